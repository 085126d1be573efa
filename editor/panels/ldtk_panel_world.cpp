// The LDtk tab's read-mostly pages: Level Fields (each shown level's values),
// Enums (values and where each enum is used) and World (world mode and a
// clickable map of the world's levels at the current level's depth).

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/panels/ldtk_panel_internal.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"

// Builds a grid with a row for each level field the project defines and a column for each active
// level, and fills each cell with that level's value, or "-" when the value is missing.
void page_level_fields(EditorState* state, LdtkLevelNode* node) {
  (void)state;
  LdtkProject* project = node->project;
  if (project->levelFieldDefs.empty()) {
    UI_DimText("This project defines no level fields (LDtk: Project > Level fields).");
    return;
  }
  hint("Lua: level:ldtk_get_level_field(name [, level]) / level:ldtk_get_level_fields([level]).");
  // There is one value column per active level, so the table has 2 + n columns.
  const int n = int(node->activeLevels.size());
  // ScrollX lets many level columns scroll sideways instead of being squeezed.
  if (!ImGui::BeginTable("##ldtk_lfields", 2 + n,
                         ImGuiTableFlags_ScrollX | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                             ImGuiTableFlags_SizingStretchProp))
    return;
  ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthStretch, 0.2f);
  ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthStretch, 0.18f);
  // The value columns share a weight of 0.62, so with n = 2 each gets 0.31. This loop, and its
  // division by n, runs only when n > 0; a null level gets an empty header.
  for (const LdtkLevel* level : node->activeLevels) {
    const std::string name = level ? std::string(level->identifier) : std::string();
    ImGui::TableSetupColumn(name.c_str(), ImGuiTableColumnFlags_WidthStretch, 0.62f / float(n));
  }
  ImGui::TableHeadersRow();
  for (const LdtkFieldDef& def : project->levelFieldDefs) {
    const std::string name(def.identifier);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(name.c_str());
    Drive_Item("ldtk.field:" + name);
    ImGui::TableSetColumnIndex(1);
    UI_DimText(def.typeName);
    for (int i = 0; i < n; ++i) {
      ImGui::TableSetColumnIndex(2 + i);
      // The value is looked up by identifier, and the first match is used.
      const LdtkLevel* level = node->activeLevels[size_t(i)];
      const LdtkFieldInstance* value = nullptr;
      if (level) {
        for (const LdtkFieldInstance& f : level->fields) {
          if (f.identifier == def.identifier) {
            value = &f;
            break;
          }
        }
      }
      if (value) field_value_cell(project, value);
      else UI_DimText("-");
    }
  }
  ImGui::EndTable();
}

// For each enum, gathers where it is used: entity fields, level fields and tilesets whose tag
// source is this enum. It then prints the name, the uses and one chip per value.
void page_enums(EditorState* state, LdtkLevelNode* node) {
  (void)state;
  LdtkProject* project = node->project;
  if (project->enums.empty()) {
    UI_DimText("This project has no enums.");
    return;
  }
  hint("Enum fields reach scripts as the value's id (a string). Lua: level:ldtk_get_enum(name), "
       "level:ldtk_get_tile_enums(layer, x, y).");
  for (const LdtkEnumDef& def : project->enums) {
    const std::string name(def.identifier);
    ImGui::PushID(name.c_str());
    // The list is rebuilt from the definitions on every frame.
    std::vector<std::string> uses;
    for (const LdtkEntityDef& entity : project->entityDefs) {
      for (const LdtkFieldDef& field : entity.fields) {
        // Fields are matched by enumName against the enum's identifier, whereas tilesets below are
        // matched by uid.
        if (field.enumName == def.identifier)
          uses.push_back(std::string(entity.identifier) + "." + std::string(field.identifier));
      }
    }
    for (const LdtkFieldDef& field : project->levelFieldDefs) {
      if (field.enumName == def.identifier) uses.push_back("level." + std::string(field.identifier));
    }
    for (const LdtkTilesetDef& set : project->tilesets) {
      if (set.tagsSourceEnumUid != def.uid) continue;
      // The tiles that carry at least one tag.
      const int64_t tagged = std::count_if(set.enumTags.begin(), set.enumTags.end(),
                                           [](const auto& entry) { return !entry.second.empty(); });
      // With five tiles tagged, the entry reads "tags of tileset X (5 tiles)".
      uses.push_back("tags of tileset " + std::string(set.identifier) + " (" + std::to_string(tagged) + " tiles)");
    }
    ImGui::Dummy(ImVec2(0, 2));
    semibold_text(name + (def.external ? "  (external)" : ""));
    Drive_Item("ldtk.enum:" + name);
    if (!uses.empty()) {
      std::string joined;
      // Joins with ", ", so {"A.b", "level.c"} becomes "A.b, level.c".
      for (const std::string& use : uses) joined += (joined.empty() ? "" : ", ") + use;
      ImGui::SameLine(0, 8);
      UI_DimText("used by " + joined);
    }
    bool first = true;
    // Puts all the value chips on one line, 14 px apart; only the first is not preceded by
    // SameLine.
    for (const LdtkEnumValue& value : def.values) {
      if (!first) ImGui::SameLine(0, 14);
      first = false;
      enum_chip(project, def.identifier, value.id);
    }
    ImGui::PopID();
  }
}

namespace {

// The draw list takes packed colours, so the style's ImVec4 colours are converted here.
ImU32 u32(ImVec4 c) { return ImGui::ColorConvertFloat4ToU32(c); }

}  // namespace

// Draws the world's header and the world-mode toggle. It then draws a scaled map of the levels at
// the current level's worldDepth, with one invisible button per level for hover and click, and
// finally a side column about the hovered or current level.
void page_world(EditorState* state, LdtkLevelNode* node) {
  LdtkProject* project = node->project;
  LdtkLevel* current = node->level;
  // Draws nothing without a project or a current level, or when the level's world index falls
  // outside project->worlds.
  if (!project || !current || current->world < 0 || size_t(current->world) >= project->worlds.size()) return;
  const LdtkWorld& world = project->worlds[size_t(current->world)];
  ImGui::AlignTextToFramePadding();
  ImGui::Text("%s  %s", LDTK_ICON_FOLDER, std::string(world.identifier).c_str());
  ImGui::SameLine(0, 8);
  std::string facts = std::string(world.layout) + " layout \u00B7 " + std::to_string(world.levels.size()) + " levels";
  // The world count is added only when the project has at least two worlds.
  if (project->worlds.size() >= 2) facts += " \u00B7 " + std::to_string(project->worlds.size()) + " worlds in the project";
  UI_DimText(facts);
  ImGui::SameLine();
  // Checkbox edits this copy, so the node changes only through the steps below.
  bool worldMode = node->worldMode;
  if (ImGui::Checkbox("World mode", &worldMode)) {
    Editor_RecordUndo(state, "LDtk world mode");
    // The built content is cleared before the flag flips, and the active levels are recomputed
    // under the new mode. A rebuild follows only when the node is ready.
    if (worldMode != node->worldMode) {
      LdtkLevelNode_ClearBuilt(node);
      node->worldMode = worldMode;
      LdtkLevelNode_RefreshActiveLevels(node);
      if (node->isReady) LdtkLevelNode_Build(node, ldtk_context(state));
    }
  }
  Drive_Item("ldtk.world-mode-check");
  UI_Tooltip("Show and build every level of this world at its world position");

  std::vector<LdtkLevel*> mapped;
  // world.levels holds indices into project->levels, and any index out of range is skipped.
  for (int64_t index : world.levels) {
    if (index < 0 || size_t(index) >= project->levels.size()) continue;
    LdtkLevel* level = &project->levels[size_t(index)];
    if (level->worldDepth == current->worldDepth) mapped.push_back(level);
  }
  // Computes the bounding box of the mapped levels in world pixels: the first level sets it and
  // each later one widens it. With no mapped levels it stays all zero.
  float left = 0, top = 0, right = 0, bottom = 0;
  for (size_t i = 0; i < mapped.size(); ++i) {
    const LdtkLevel* l = mapped[i];
    const float x0 = float(l->worldX), y0 = float(l->worldY), x1 = x0 + float(l->pxWid), y1 = y0 + float(l->pxHei);
    if (i == 0) left = x0, top = y0, right = x1, bottom = y1;
    else left = std::min(left, x0), top = std::min(top, y0), right = std::max(right, x1), bottom = std::max(bottom, y1);
  }
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Leaves 220 px on the right for the side column, with a floor of 160 x 80.
  const ImVec2 canvas(std::max(avail.x - 220, 160.0f), std::max(avail.y - 8, 80.0f));
  // Picks one scale so the box fits both ways. A 1000 x 500 box on a 500 x 400 canvas gives
  // min(0.5, 0.8) = 0.5. The max(..., 1) keeps an empty or zero-width box from dividing by zero.
  const float scale = std::min(canvas.x / std::max(right - left, 1.0f), canvas.y / std::max(bottom - top, 1.0f));
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(origin, ImVec2(origin.x + canvas.x, origin.y + canvas.y), u32(UI_BG_APP), 4);
  const LdtkLevel* hovered = nullptr;
  LdtkLevel* clicked = nullptr;
  for (LdtkLevel* level : mapped) {
    // Each level is placed by its offset from the box's top-left times the scale.
    const ImVec2 a(origin.x + (float(level->worldX) - left) * scale, origin.y + (float(level->worldY) - top) * scale);
    const ImVec2 b(a.x + float(level->pxWid) * scale, a.y + float(level->pxHei) * scale);
    ImGui::SetCursorScreenPos(a);
    const std::string id = "##map_" + std::string(level->iid);
    // The button is kept at least 2 px on each side, so tiny levels remain clickable.
    if (ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(b.x - a.x, 2.0f), std::max(b.y - a.y, 2.0f))))
      clicked = level;
    Drive_Item("ldtk.map:" + std::string(level->identifier));
    const bool over = ImGui::IsItemHovered();
    if (over) hovered = level;
    Color bg = level->bgColor;
    // The level's own colour is drawn at a fixed alpha of 200.
    bg.a = 200;
    draw->AddRectFilled(a, b, IM_COL32(bg.r, bg.g, bg.b, bg.a));
    // The current level gets a 2 px accent outline, a hovered level a 2 px text-coloured one, and
    // the rest a faint 1 px outline.
    if (level == current) draw->AddRect(a, b, u32(UI_ACCENT), 0, 0, 2);
    else if (over) draw->AddRect(a, b, u32(UI_TEXT), 0, 0, 2);
    else draw->AddRect(a, b, u32(UI_TEXT_FAINT), 0, 0, 1);
    // A name is drawn only when the rectangle is wider than 40 px.
    if (b.x - a.x > 40) {
      const std::string label(level->identifier);
      draw->AddText(ImVec2(a.x + 4, a.y + 3), u32(UI_TEXT), label.c_str());
    }
  }
  // The click is acted on after the whole map is drawn. In world mode it frames only that level;
  // otherwise it switches the node to it, with undo, unless it is already the current level.
  if (clicked) {
    if (node->worldMode) {
      LdtkLevel* one[] = {clicked};
      LdtkPanel_Fit(state, node, one);
    } else if (clicked != node->level) {
      Editor_RecordUndo(state, "Set LDtk level");
      LdtkLevelNode_SetLevel(node, clicked);
    }
  }
  // The side facts: the hovered level, else the node's.
  const LdtkLevel* shown = hovered ? hovered : node->level;
  // The side column starts 12 px right of the canvas, level with its top.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + canvas.x + 12, origin.y));
  ImGui::BeginGroup();
  if (shown) {
    semibold_text(shown->identifier);
    char text[128];
    // The long long casts match %lld, whatever the field types are.
    std::snprintf(text, sizeof text, "%lld x %lld at %lld, %lld", (long long)shown->pxWid, (long long)shown->pxHei,
                  (long long)shown->worldX, (long long)shown->worldY);
    UI_DimText(text);
    if (!shown->neighbours.empty()) {
      UI_DimText("Neighbours:");
      // Each neighbour is found by iid with a linear search over all levels, and a neighbour that
      // isn't found is left out.
      for (const LdtkNeighbour& n : shown->neighbours) {
        const auto found = std::find_if(project->levels.begin(), project->levels.end(),
                                        [&](const LdtkLevel& l) { return l.iid == n.levelIid; });
        if (found == project->levels.end()) continue;
        ImGui::Text("  %s  %s", std::string(n.dir).c_str(), std::string(found->identifier).c_str());
      }
    }
  }
  // The hint follows the mode, because a click frames a level in world mode and opens it
  // otherwise.
  UI_DimText(node->worldMode ? "Click a level to frame it" : "Click a level to open it");
  ImGui::EndGroup();
}
