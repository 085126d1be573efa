/*
 * Draws the LDtk tab for one LdtkLevelNode of the open scene and holds the panel state that the
 * viewport and the pages read. Each frame LdtkPanel_Render picks the node through
 * LdtkPanel_FindNode and stores it in lp.node. It then draws either the add-or-import prompt, or
 * the header row followed by the page list and the chosen page when the node has a project. Edits
 * to the node are preceded by Editor_RecordUndo, and only nodes that are ready get rebuilt.
 * IntGrid cell counts live in a file-local cache, which check_cells empties whenever the node,
 * project load, level, build flag or active levels differ from what the counts were taken from.
 */
#include "editor/panels/ldtk_panel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "editor/assets/import_dialog.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_ldtk.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/panels/ldtk_panel_internal.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/services/system_run.h"
#include "editor/shell/action_seams.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/osx/files.h"
#include "engine/project/project_apply.h"

// Indexed by lp.page, so the order must match the switch in pages.
const char* const LDTK_PAGE_NAMES[LDTK_PAGE_COUNT] = {"Layers", "Entities", "Collision", "Links",
                                                       "Level Fields", "Enums", "World"};
Ldtk_Panel_State lp;
// Incremented only when counts are actually taken, not on cache hits.
int64_t ldtkCellRecounts = 0;

namespace {

// Default clock for ldtkPanelNow, so focusUntil holds system-clock nanoseconds.
int64_t wall_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr const char* ICON_WORLD_MODE = "\uF009";
constexpr const char* ICON_FIT = "\uF065";
constexpr const char* ICON_RELOAD = "\uF2F9";
constexpr const char* ICON_EDIT_LEVEL = "\uF279";

// Whether `node` hangs below the scene's root.
bool in_scene(const Node* node, const Scene* scene) {
  // Walks up to the topmost ancestor. The node counts as in the scene only when that ancestor is
  // the scene root and the node is not the root itself.
  const Node* at = node;
  while (at->parent) at = at->parent;
  return at == scene->rootNode && node != scene->rootNode;
}

// A transparent 26 x 26 button with a dim glyph, its id and tooltip.
bool flat_button(const char* icon, const char* id, const char* tooltip) {
  // The three colours are pushed and popped together, so the button shows no background until it
  // is hovered.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  // The part after ## is the ImGui id, so buttons sharing a glyph stay distinct.
  const std::string label = std::string(icon) + "##" + id;
  const bool clicked = ImGui::Button(label.c_str(), ImVec2(26, 26));
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  UI_Tooltip(tooltip);
  return clicked;
}

void no_node(EditorState* state) {
  lp.node = nullptr;
  ImGui::Dummy(ImVec2(0, 8));
  UI_DimText("   No LDtk level in this scene.");
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Indent(12);
  const std::vector<std::string_view> files = Editor_ListProjectFiles(state, "", {".ldtk"});
  if (!files.empty()) {
    UI_DimText("Add one of the project's levels:");
    // Copies: adding a level may rescan the list the views point into.
    const std::vector<std::string> paths(files.begin(), files.end());
    for (const std::string& path : paths) {
      const std::string id = "ldtk.add:" + path;
      // A level added here is placed at the viewport's current target.
      if (UI_Button(std::string(LDTK_ICON_TABLE) + "  " + path, id)) Editor_AddLevel(state, path, state->viewTarget);
      ImGui::SameLine();
    }
    // Each button above is followed by SameLine, so this ends their shared row.
    ImGui::NewLine();
  } else {
    UI_DimText("Import an LDtk project (.ldtk) to get started.");
  }
  if (UI_Button(std::string(ICON_IMPORT) + "  Import LDtk Project...", "ldtk.import"))
    Asset_OpenImportDialog(state, {"ldtk"}, "Import LDtk Project");
  ImGui::Unindent(12);
}

// Why the node shows no pages.
void no_project_message(EditorState* state, LdtkLevelNode* node) {
  ImGui::Dummy(ImVec2(0, 6));
  // An empty path means no project was chosen; otherwise loading that path failed.
  const std::string text = node->projectPath.empty()
                               ? std::string("Pick an LDtk project for this node in the Inspector.")
                               : "Could not load " + std::string(node->projectPath);
  UI_DimText("   " + text);
  (void)state;
}

void world_combo(EditorState* state, LdtkLevelNode* node, LdtkProject* project) {
  // With fewer than two worlds there is nothing to choose, so no combo is drawn.
  if (project->worlds.size() < 2) return;
  ImGui::SameLine(0, 8);
  ImGui::SetNextItemWidth(130);
  const std::string preview = std::string(LDTK_ICON_FOLDER) + "  " + std::string(node->worldIdentifier);
  if (ImGui::BeginCombo("##ldtkworld", preview.c_str())) {
    for (const LdtkWorld& world : project->worlds) {
      const std::string name(world.identifier);
      if (ImGui::Selectable(name.c_str(), world.identifier == node->worldIdentifier)) {
        // The undo step is recorded even when the world turns out to have no levels and nothing
        // changes.
        Editor_RecordUndo(state, "Set LDtk world");
        LdtkWorld* found = Ldtk_GetWorld(project, name);
        // Choosing a world switches the node to that world's first level. The index is checked
        // against the project's levels, so an out-of-range index leaves the node unchanged.
        if (found && !found->levels.empty()) {
          const int64_t first = found->levels.front();
          if (first >= 0 && size_t(first) < project->levels.size())
            LdtkLevelNode_SetLevel(node, &project->levels[size_t(first)]);
        }
      }
      // One driver id per world row, so the driver can pick a world by its name.
      Drive_Item("pick:" + name);
    }
    ImGui::EndCombo();
  }
  Drive_Item("ldtk.world");
}

void level_combo(EditorState* state, LdtkLevelNode* node, LdtkProject* project) {
  ImGui::SameLine(0, 6);
  ImGui::SetNextItemWidth(150);
  Ldtk_LevelCombo(state, node, project, "##ldtklevelpick", "ldtk.level");
}

void toggle_world_mode(EditorState* state, LdtkLevelNode* node) {
  Editor_RecordUndo(state, "LDtk world mode");
  // Built content is cleared before the flag flips. A node that is not ready is only cleared here
  // and not rebuilt.
  LdtkLevelNode_ClearBuilt(node);
  node->worldMode = !node->worldMode;
  // Active levels depend on worldMode, so they are refreshed after the flip and before the build.
  LdtkLevelNode_RefreshActiveLevels(node);
  if (node->isReady) LdtkLevelNode_Build(node, ldtk_context(state));
}

// The header row; false when the node has no project (no pages).
bool header(EditorState* state, LdtkLevelNode* node) {
  ImGui::Dummy(ImVec2(0, 1));
  ImGui::AlignTextToFramePadding();
  semibold_text(std::string(LDTK_ICON_TABLE) + "  " + std::string(node->name));
  ImGui::SameLine(0, 6);
  UI_DimText(asset_rel_editor(state, node->projectPath));
  // Without a loaded project the row shows only the name, the path and a reason, and returning
  // false makes the caller skip the pages.
  LdtkProject* project = node->project;
  if (project == nullptr) {
    no_project_message(state, node);
    return false;
  }
  world_combo(state, node, project);
  level_combo(state, node, project);
  ImGui::SameLine(0, 8);
  if (UI_IconButton(ICON_WORLD_MODE, "ldtk.world-mode",
                    node->worldMode ? "World mode on: every level of the world (click for just this level)"
                                    : "World mode: show and build every level of the world at its world position",
                    26, node->worldMode))
    toggle_world_mode(state, node);
  ImGui::SameLine(0, 2);
  if (UI_IconButton(LDTK_ICON_LAYERS, "ldtk.parallax", "Parallax preview: layers move with the editor camera like in the game",
                    26, !lp.parallaxOff))
    lp.parallaxOff = !lp.parallaxOff;
  ImGui::SameLine(0, 2);
  if (UI_IconButton(LDTK_ICON_INTGRID, "ldtk.intgrid", "Show IntGrid values in their LDtk colours", 26, lp.showIntGrid))
    lp.showIntGrid = !lp.showIntGrid;
  ImGui::SameLine(0, 2);
  if (flat_button(ICON_FIT, "ldtk.fit", "Fit the level in the viewport"))
    LdtkPanel_Fit(state, node, node->activeLevels);
  ImGui::SameLine(0, 2);
  if (flat_button(ICON_RELOAD, "ldtk.reload", "Reload the .ldtk file")) {
    // Copies are taken so the arguments stay valid if SetProject replaces the node's own path and
    // level fields.
    const std::string path(node->projectPath), level(node->levelIdentifier);
    LdtkLevelNode_SetProject(node, path, level);
    // A node that was never readied builds here; a ready one rebuilt itself.
    if (!node->built) LdtkLevelNode_Build(node, ldtk_context(state));
    Editor_Log(state, Editor_LogLevel::Info, "Reloaded %s", std::string(asset_rel_editor(state, path)).c_str());
  }
  ImGui::SameLine(0, 2);
  // Disabled while no Level tab handler is installed, so the call below is only reachable with a
  // non-null pointer.
  ImGui::BeginDisabled(actionSeams.openLevelAt == nullptr);
  if (flat_button(ICON_EDIT_LEVEL, "ldtk.edit", "Edit in the Level tab"))
    actionSeams.openLevelAt(state, std::string(asset_rel_editor(state, node->projectPath)),
                            std::string(node->levelIdentifier));
  ImGui::EndDisabled();
  ImGui::SameLine(0, 2);
  if (flat_button(ICON_OPEN_EXTERNAL, "ldtk.open", "Open in LDtk")) System_Open(state, std::string(node->projectPath));
  // Level size in pixels, plus the active-level count in world mode, e.g. "512 x 256 px · 3
  // levels".
  if (node->project && node->level) {
    ImGui::SameLine(0, 8);
    char text[96];
    std::snprintf(text, sizeof text, "%lld x %lld px", (long long)node->level->pxWid, (long long)node->level->pxHei);
    std::string line = text;
    if (node->worldMode) line += " \u00B7 " + std::to_string(node->activeLevels.size()) + " levels";
    UI_DimText(line);
  }
  ImGui::Separator();
  if (node->project == nullptr) {  // the reload failed
    no_project_message(state, node);
    return false;
  }
  return true;
}

void pages(EditorState* state, LdtkLevelNode* node) {
  // Both children take the full remaining height: the navigation is 132 wide and the page fills
  // the rest.
  const float height = ImGui::GetContentRegionAvail().y;
  if (ImGui::BeginChild("##ldtk_nav", ImVec2(132, height))) {
    for (int i = 0; i < LDTK_PAGE_COUNT; ++i) {
      const std::string label = std::string(LDTK_PAGE_NAMES[i]) + "##ldtknav" + std::to_string(i);
      // The ##ldtknav suffix with the index keeps each row's id unique.
      if (ImGui::Selectable(label.c_str(), lp.page == i, 0, ImVec2(0, 24))) lp.page = i;
      Drive_Item(std::string("ldtk.page:") + LDTK_PAGE_NAMES[i]);
    }
  }
  // EndChild is called whether or not BeginChild returned true, as ImGui requires.
  ImGui::EndChild();
  ImGui::SameLine(0, 8);
  if (ImGui::BeginChild("##ldtk_page", ImVec2(0, height))) {
    switch (lp.page) {
      case 0: page_layers(state, node); break;
      case 1: page_entities(state, node); break;
      case 2: page_collision(state, node); break;
      case 3: page_links(state, node); break;
      case 4: page_level_fields(state, node); break;
      case 5: page_enums(state, node); break;
      case 6: page_world(state, node); break;
      // A page index out of range draws an empty area.
      default: break;
    }
  }
  ImGui::EndChild();
}

// --- Cell counts ----------------------------------------------------------------

struct Cell_Cache {
  // The fields down to levels record what the counts were taken from, and check_cells compares
  // every one of them.
  const LdtkLevelNode* node = nullptr;
  const LdtkProject* project = nullptr;
  // -1 when the node had no project.
  int64_t loadId = -1;
  const LdtkLevel* level = nullptr;
  bool built = false;
  std::vector<const LdtkLevel*> levels;
  // For each layer identifier, a map from IntGrid value to that value's cell count over all active
  // levels.
  std::unordered_map<std::string, std::unordered_map<int64_t, int64_t>> byLayer;
  // Non-zero cell count per layer instance, keyed by pointer, so it is valid only until
  // check_cells clears it.
  std::unordered_map<const LdtkLayerInstance*, int64_t> nonZero;
};
Cell_Cache cells;

// Drops the counts when what they were taken from changed.
void check_cells(LdtkLevelNode* node) {
  // loadId is compared only when a project exists. Levels are compared element by element, so a
  // reordered, shorter or longer list also counts as a change.
  const bool same = cells.node == node && cells.project == node->project &&
                    (node->project == nullptr || cells.loadId == node->project->loadId) &&
                    cells.level == node->level && cells.built == node->built &&
                    std::equal(cells.levels.begin(), cells.levels.end(), node->activeLevels.begin(),
                               node->activeLevels.end());
  if (same) return;
  cells.node = node;
  cells.project = node->project;
  cells.loadId = node->project ? node->project->loadId : -1;
  cells.level = node->level;
  cells.built = node->built;
  cells.levels.assign(node->activeLevels.begin(), node->activeLevels.end());
  // Emptying both maps makes the next query recount.
  cells.byLayer.clear();
  cells.nonZero.clear();
}

}  // namespace

int64_t (*ldtkPanelNow)() = wall_clock_ns;

void LdtkPanel_Reset() {
  // Resets both the visible panel state and the count cache.
  lp = Ldtk_Panel_State{};
  cells = Cell_Cache{};
}

int64_t LdtkPanel_CellCount(LdtkLevelNode* node, std::string_view layer, int64_t value) {
  check_cells(node);
  // The first query for a layer counts every value of it across all active levels at once; later
  // queries for any value of that layer are only lookups.
  auto found = cells.byLayer.find(std::string(layer));
  if (found == cells.byLayer.end()) {
    ++ldtkCellRecounts;
    std::unordered_map<int64_t, int64_t> counts;
    for (LdtkLevel* level : node->activeLevels) {
      if (!level) continue;
      for (const LdtkLayerInstance& instance : level->layers) {
        // Only the first instance with that identifier in each level is counted, and the break
        // skips any later one.
        if (instance.identifier != layer) continue;
        // Example: an intGrid of {0,1,1,2} adds 1 to value 0, 2 to value 1 and 1 to value 2.
        for (int64_t cell : instance.intGrid) ++counts[cell];
        break;
      }
    }
    // Stored even when empty, so a layer missing from every level is not counted again.
    found = cells.byLayer.emplace(std::string(layer), std::move(counts)).first;
  }
  auto count = found->second.find(value);
  // A value that never occurs gives 0.
  return count == found->second.end() ? 0 : count->second;
}

int64_t LdtkPanel_LayerCells(LdtkLevelNode* node, const LdtkLayerInstance* layer) {
  check_cells(node);
  auto found = cells.nonZero.find(layer);
  if (found != cells.nonZero.end()) return found->second;
  ++ldtkCellRecounts;
  // Zero is treated as an empty cell, e.g. {0,3,0,1} gives 2.
  const int64_t n = std::count_if(layer->intGrid.begin(), layer->intGrid.end(), [](int64_t v) { return v != 0; });
  cells.nonZero.emplace(layer, n);
  return n;
}

// --- Shared helpers ---------------------------------------------------------------

GameContext* ldtk_context(EditorState* state) { return Editor_GameContext(state); }

void ldtk_rebuild(EditorState* state, LdtkLevelNode* node) {
  LdtkLevelNode_ClearBuilt(node);
  // Only a ready node is rebuilt; any other is left cleared.
  if (node->isReady) LdtkLevelNode_Build(node, ldtk_context(state));
}

void hint(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_FAINT);
  // A wrap position of 0 wraps text at the window's right edge.
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void semibold_text(std::string_view text) {
  // Falls back to the current font when the bold font is not loaded. Push and Pop use the same
  // check, so they always stay paired.
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD]);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PopFont();
}

void swatch(std::string_view id, ImVec4 color, float size) {
  // The ##sw_ label keeps the button textless while giving each swatch its own id.
  const std::string label = "##sw_" + std::string(id);
  ImGui::ColorButton(label.c_str(), color, ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                     ImVec2(size, size));
}

namespace {

// A tile of a loaded tileset drawn size x size; false when it cannot be.
bool tile_image(LdtkProject* project, const LdtkTileRect& tile, float size) {
  // A tile without a rectangle draws nothing, and the caller then draws its fallback.
  if (!tile.has) return false;
  for (const LdtkTilesetDef& set : project->tilesets) {
    if (set.uid != tile.tilesetUid) continue;
    // The size check keeps the UV division below from dividing by zero.
    if (!set.textureLoaded || set.texture.width == 0 || set.texture.height == 0) return false;
    const float w = float(set.texture.width), h = float(set.texture.height);
    // UVs are the tile rectangle divided by the texture size. For example, x 16 and width 16 in a
    // 64-wide texture give u from 0.25 to 0.5.
    ImGui::Image(ImTextureRef(ImTextureID(set.texture.id)), ImVec2(size, size),
                 ImVec2(tile.rect.x / w, tile.rect.y / h),
                 ImVec2((tile.rect.x + tile.rect.width) / w, (tile.rect.y + tile.rect.height) / h));
    return true;
  }
  // No tileset has the tile's uid.
  return false;
}

}  // namespace

bool ldtk_tile_image(LdtkProject* project, const LdtkTileRect& tile, float size) {
  return tile_image(project, tile, size);
}

void enum_chip(LdtkProject* project, std::string_view enumName, std::string_view valueId) {
  const LdtkEnumValue* value = nullptr;
  for (const LdtkEnumDef& def : project->enums) {
    // Only the first enum with that name is searched; a missing value leaves value null.
    if (def.identifier != enumName) continue;
    for (const LdtkEnumValue& v : def.values) {
      if (v.id == valueId) {
        value = &v;
        break;
      }
    }
    break;
  }
  // Falls back to a colour swatch when the value is unknown or its tile cannot be drawn, and an
  // unknown value gets a neutral grey.
  if (!value || !tile_image(project, value->tile, 14)) {
    const ImVec4 color = value ? color_of(value->color) : ImVec4(160 / 255.0f, 160 / 255.0f, 170 / 255.0f, 1);
    swatch("chip_" + std::string(enumName) + "_" + std::string(valueId), color, 10);
  }
  ImGui::SameLine(0, 4);
  ImGui::TextUnformatted(valueId.data(), valueId.data() + valueId.size());
}

void field_value_cell(LdtkProject* project, const LdtkFieldInstance* field) {
  // Only a single non-null enum value shows as a chip; arrays and nulls fall through to the text
  // form.
  if (!field->isNull && !field->enumName.empty() && !field->isArray) {
    enum_chip(project, field->enumName, field->valueString);
    return;
  }
  if (!field->isNull && field->typeName.starts_with("Color")) {
    char id[40];
    // The field's address makes the swatch id unique per field.
    std::snprintf(id, sizeof id, "fc_%p", static_cast<const void*>(field));
    swatch(id, color_of(field->valueColor), 12);
    ImGui::SameLine(0, 4);
  }
  const std::pmr::string text = Ldtk_FieldValueText(field, Temp_Allocator());
  // Null values are drawn dim.
  if (field->isNull) UI_DimText(text);
  else ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void edit_text(EditorState* state, LdtkLevelNode* node, std::string_view id, const char* placeholder,
               std::string_view* value) {
  // Text longer than 127 bytes is cut to fit the buffer, and the edit works on that cut copy.
  char buffer[128];
  const size_t n = std::min(value->size(), sizeof buffer - 1);
  std::copy_n(value->data(), n, buffer);
  buffer[n] = 0;
  ImGui::SetNextItemWidth(130);
  const std::string label = "##" + std::string(id);
  const bool changed = ImGui::InputTextWithHint(label.c_str(), placeholder, buffer, sizeof buffer);
  // Undo is recorded once when editing starts, not on each keystroke.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "LDtk link rule");
  Drive_Item(id);
  // Stored through Node_CopyString because buffer is local and ends with this call.
  if (changed) *value = Node_CopyString(node, buffer);
}

// --- The panel --------------------------------------------------------------------

LdtkLevelNode* LdtkPanel_FindNode(EditorState* state) {
  Scene* scene = state->scene;
  if (!scene || !scene->manager) return nullptr;
  // The selection, or the nearest ancestor of it that is a level node, wins.
  for (Node* at = state->selected; at; at = at->parent) {
    if (auto* level = Node_As<LdtkLevelNode>(at)) return level;
  }
  // The last shown node is kept while it is alive and still attached to this scene, so deselecting
  // does not switch levels.
  if (lp.node && Node_IsAlive(lp.node) && lp.node->parent && in_scene(lp.node, scene)) return lp.node;
  // Otherwise the first level node in the manager's list is used.
  for (Node* node : scene->manager->nodes) {
    if (auto* level = Node_As<LdtkLevelNode>(node)) return level;
  }
  return nullptr;
}

void LdtkPanel_Render(EditorState* state) {
  LdtkLevelNode* node = LdtkPanel_FindNode(state);
  // Stored every frame, including null when no node is found.
  lp.node = node;
  if (!node) {
    no_node(state);
    return;
  }
  // Pages are drawn only when the header found a project.
  if (header(state, node)) pages(state, node);
}

void LdtkPanel_Fit(EditorState* state, LdtkLevelNode* node, std::span<LdtkLevel* const> levels) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  const Vector2 p = node->globalPosition, s = node->globalScale;
  for (const LdtkLevel* level : levels) {
    if (!level) continue;
    Vector2 corner = p;
    // In world mode each level's corner is offset by its world position times the node's scale;
    // otherwise every level shares the node's position.
    if (node->worldMode) corner = Vector2{p.x + float(level->worldX) * s.x, p.y + float(level->worldY) * s.y};
    const float w = float(level->pxWid) * s.x, h = float(level->pxHei) * s.y;
    // min and max keep the box ordered when the scale is negative.
    const float ax = std::min(corner.x, corner.x + w), bx = std::max(corner.x, corner.x + w);
    const float ay = std::min(corner.y, corner.y + h), by = std::max(corner.y, corner.y + h);
    if (!any) x0 = ax, y0 = ay, x1 = bx, y1 = by;
    else x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
    any = true;
  }
  const float w = x1 - x0, h = y1 - y0;
  // A box of zero width and height leaves the view unchanged.
  if (!any || (w <= 0 && h <= 0)) return;
  float vw = state->viewportSize.x, vh = state->viewportSize.y;
  // A viewport with no size yet is treated as 800 x 450.
  if (vw <= 0 || vh <= 0) vw = 800, vh = 450;
  // The zoom leaves an 8% margin and is held to 0.1..10. For example, a 1000 x 500 box in 800 x
  // 450 gives min(0.8, 0.9) × 0.92 = 0.736.
  state->viewZoom = std::clamp(std::min(vw / std::max(w, 1.0f), vh / std::max(h, 1.0f)) * 0.92f, 0.1f, 10.0f);
  state->viewTarget = Vector2{(x0 + x1) / 2, (y0 + y1) / 2};
}

void Ldtk_FocusEntity(EditorState* state, LdtkLevelNode* node, const LdtkLevel* level,
                      const LdtkEntityInstance* entity) {
  lp.focusIid = std::string(entity->iid);
  // 2'000'000'000 ns keeps the highlight for two seconds.
  lp.focusUntil = ldtkPanelNow() + 2'000'000'000;
  // px is taken at the entity's pivot, and shifting by size × (0.5 − pivot) gives its centre. For
  // example, px.x 100, size 32 and pivot 0 give 116.
  Vector2 c{entity->px.x + entity->size.x * (0.5f - entity->pivot.x),
            entity->px.y + entity->size.y * (0.5f - entity->pivot.y)};
  // World mode adds the level's world offset before the node's transform is applied.
  if (node->worldMode && level) c = Vector2{c.x + float(level->worldX), c.y + float(level->worldY)};
  state->viewTarget = Vector2{node->globalPosition.x + c.x * node->globalScale.x,
                              node->globalPosition.y + c.y * node->globalScale.y};
}

std::string_view Ldtk_HighlightedIid(int64_t nowNs) {
  // The comparison is inclusive, so the entity is still highlighted at exactly focusUntil.
  return nowNs <= lp.focusUntil ? std::string_view(lp.focusIid) : std::string_view();
}

void Editor_AddLevel(EditorState* state, std::string_view path, Vector2 position) {
  if (!state->scene) return;
  // viewTarget is set to the requested position only around Editor_CreateNode, then restored, so
  // the view itself does not move.
  const Vector2 saved = state->viewTarget;
  state->viewTarget = position;
  std::string stem(Path_Base(path));
  // Drops the extension but keeps a name that starts with its only dot whole, e.g. World.ldtk
  // gives World.
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  Node* made = Editor_CreateNode(state, "LdtkLevelNode", stem);
  state->viewTarget = saved;
  auto* node = Node_As<LdtkLevelNode>(made);
  if (!node) return;
  // The node gets the resolved path, while the log line shows the path as given.
  const std::string readable = Project_ResolveAssetPath(state->game ? &state->game->gameContext : nullptr, path);
  LdtkLevelNode_SetProject(node, readable, "");
  // Readied as the nodes of an opened scene are, so that it builds its
  // entities, colliders and links now (and again on each reload).
  Scene_CallReady(state->scene, node, ldtk_context(state));
  Editor_Log(state, Editor_LogLevel::Info, "Added LDtk level %s", std::string(path).c_str());
}

// --- Queries ----------------------------------------------------------------------

bool LdtkPanel_DriveQuery(EditorState* state, std::string_view key, std::string* answer) {
  LdtkLevelNode* node = LdtkPanel_FindNode(state);
  // ldtk.page is answered before the node check, so it works without a level.
  if (key == "ldtk.page") {
    *answer = lp.page >= 0 && lp.page < LDTK_PAGE_COUNT ? LDTK_PAGE_NAMES[lp.page] : "";
    return true;
  }
  if (!node) {
    *answer = "<no level>";
    return true;
  }
  // Sets the answer and reports the key as known.
  auto text = [&](std::string value) {
    *answer = std::move(value);
    return true;
  };
  if (key == "ldtk.node") return text(std::string(node->name));
  if (key == "ldtk.world") return text(std::string(node->worldIdentifier));
  if (key == "ldtk.level") return text(node->level ? std::string(node->level->identifier) : std::string());
  if (key == "ldtk.world-mode") return text(node->worldMode ? "true" : "false");
  if (key == "ldtk.active-levels") return text(std::to_string(node->activeLevels.size()));
  if (key == "ldtk.rules") return text(std::to_string(node->collisionRules.size()));
  if (key == "ldtk.link-rules") return text(std::to_string(node->linkRules.size()));
  if (key == "ldtk.links") return text(std::to_string(node->links.size()));
  if (key == "ldtk.spawned") return text(std::to_string(node->spawnedEntities.size()));
  if (key == "ldtk.focus") return text(lp.focusIid);
  if (key.starts_with("ldtk.mapping:")) {
    // 13 is the length of "ldtk.mapping:", so the rest is the entity identifier.
    const LdtkEntityMapping m = LdtkLevelNode_EntityMapping(node, key.substr(13));
    static constexpr const char* MODES[] = {"auto", "component", "node", "none"};
    const int64_t mode = int64_t(m.mode);
    // A mode outside 0..3 gives an empty word. The spaces around the result are trimmed below, so
    // auto with no component gives "auto".
    std::string out = std::string(mode >= 0 && mode < 4 ? MODES[mode] : "") + " " + std::string(m.component);
    const size_t first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
    return text(first == std::string::npos ? std::string() : out.substr(first, last - first + 1));
  }
  if (key.starts_with("ldtk.collision:")) {
    // 15 is the length of "ldtk.collision:", and the rest must be layer:value with exactly one
    // colon.
    const std::string_view rest = key.substr(15);
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos)
      return text("<layer:value>");
    // atoll gives 0 for a value that is not a number.
    const int64_t value = std::atoll(std::string(rest.substr(colon + 1)).c_str());
    return text(Ldtk_CollisionWord(LdtkLevelNode_CollisionRule(node, rest.substr(0, colon), value).type));
  }
  if (key.starts_with("ldtk.layer-visible:")) {
    if (!node->level) return text("");
    // 19 is the length of "ldtk.layer-visible:", so the rest is the layer identifier.
    const LdtkLayerInstance* layer = Ldtk_GetLayer(node->level, key.substr(19));
    if (!layer) return text("<no layer>");
    return text(LdtkLevelNode_LayerVisible(node, layer) ? "true" : "false");
  }
  // An unknown key returns false and leaves the answer unchanged.
  return false;
}
