/*
 * Draws the World tab: a 340-pixel panel of world properties and a world list on the left, and a
 * map of the active world's levels scaled to fit on the right. Each edit takes a
 * `Ldtk_Doc_Checkpoint` before calling the document's change function. The code shares state
 * through `GlobalLevel` (active world, level, fit request) and `lw` (rename dialog fields and the
 * level the map's menu opened on). `world_props` returns true after toggling multiple worlds,
 * deleting a world or adding one. `LevelDefs_WorldPage` then skips the map for that frame.
 */
#include "editor/level_defs/level_defs_world.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_topics.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

// These fields persist across frames because the popups and the rename dialog are drawn on later
// frames than the clicks that open them.
Level_World_State lw;

namespace {

constexpr const char* WORLD_TOPIC = "tab.world";
constexpr const char* WORLDS = "worlds";
constexpr const char* ICON_FRAME = "\uF065";
// The array's order defines the combo indices, and index 0 ("Free") is used when the stored layout
// matches none of them.
constexpr std::string_view LDTK_WORLD_LAYOUTS[] = {"Free", "GridVania", "LinearHorizontal", "LinearVertical"};

// Makes a level the active one (through the workspace when it is there).
void open_level(int64_t index, bool frame) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // The index is checked before use, and the level's world becomes the active world before the
  // level switch.
  if (index < 0 || index >= int64_t(doc->levels.size())) return;
  GlobalLevel.world = doc->levels[size_t(index)].world;
  // With a host callback, the level is set to -1 here and the index is handed to `setLevel`;
  // otherwise the level is set directly. `frame` requests a fit of the canvas.
  if (levelDefsHost.setLevel) {
    GlobalLevel.level = -1;
    levelDefsHost.setLevel(index);
  } else {
    GlobalLevel.level = index;
  }
  if (frame) GlobalLevel.fitPending = true;
}

void open_world(int64_t world) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // This opens and frames the first level of the world in list order. A world with no levels only
  // becomes the active world.
  for (size_t i = 0; i < doc->levels.size(); ++i)
    if (doc->levels[i].world == world) {
      open_level(int64_t(i), true);
      return;
    }
  GlobalLevel.world = world;
}

int64_t world_levels(const Ldtk_Doc* doc, int64_t world) {
  return std::count_if(doc->levels.begin(), doc->levels.end(),
                       [&](const Ldtk_DocLevel& l) { return l.world == world; });
}

std::string world_name(const Ldtk_Doc* doc, int64_t world) {
  const std::string_view id = ldtk_text(doc->worlds[size_t(world)].owner, "identifier");
  return id.empty() ? "World" : std::string(id);
}

// Two integer boxes share the width with a 4-px gap. Step 0 hides ImGui's +/- buttons. The
// function is true when Enter was pressed in either box, and both values come back in `pair`.
bool world_pair(const char* id, int32_t pair[2]) {
  const float w = (ImGui::GetContentRegionAvail().x - 4) / 2;
  bool committed = false;
  ImGui::SetNextItemWidth(w);
  committed |= ImGui::InputInt(Text_Format("##%s.x", id).c_str(), &pair[0], 0, 0, ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item(Text_Format("%s.x", id));
  ImGui::SameLine(0, 4);
  ImGui::SetNextItemWidth(w);
  committed |= ImGui::InputInt(Text_Format("##%s.y", id).c_str(), &pair[1], 0, 0, ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item(Text_Format("%s.y", id));
  return committed;
}

void rename_world(Ldtk_Doc* doc, int64_t world, std::string_view text) {
  // The checkpoint comes first. The new identifier is made unique by `Ldtk_Doc_UniqueWorldName`
  // with this world passed in, and the table of contents is updated before the mark.
  Ldtk_Doc_Checkpoint(doc, -1, "Rename World");
  if (!doc->multiWorlds || world < 0 || world >= int64_t(doc->worlds.size())) return;
  LdtkJson_SetStr(doc->worlds[size_t(world)].owner, "identifier",
                  Ldtk_Doc_UniqueWorldName(doc, text, world, &doc->allocator), &doc->allocator);
  Ldtk_Doc_UpdateToc(doc);
  Ldtk_Doc_Mark(doc);
}

void rename_dialog(Ldtk_Doc* doc) {
  // The flag is read before `defs_dialog_request` receives it, so focus goes to the box on the
  // frame the dialog is requested.
  const bool opening = lw.renameRequest;
  defs_dialog_request(&lw.renameRequest, "Rename World###LevelRenameWorld");
  if (!defs_dialog_begin("Rename World###LevelRenameWorld")) return;
  if (opening || ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(300);
  const bool entered = ImGui::InputText("##wrename", &lw.renameName, ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("defs.world.rename.name");
  level_tip("The world's new identifier", WORLDS);
  const bool ok = UI_PrimaryButton("Rename", "defs.world.rename.ok");
  ImGui::SameLine();
  const bool cancel = UI_Button("Cancel", "defs.world.rename.cancel");
  level_tip("Keep the name", WORLDS);
  // Enter and the Rename button both commit; Cancel and Escape close without a change.
  if (ok || entered) {
    rename_world(doc, lw.renameWorld, lw.renameName);
    ImGui::CloseCurrentPopup();
  } else if (cancel || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void world_map(Ldtk_Doc* doc) {
  const int64_t world = GlobalLevel.world;
  // The bounding box covers the active world's levels. With no levels, `maxX` stays at -1e9, and
  // the test below skips the map.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    if (doc->levels[i].world != world) continue;
    const Ldtk_LevelXY at = Ldtk_Doc_LevelPos(doc, int64_t(i)), size = Ldtk_Doc_LevelSize(doc, int64_t(i));
    minX = std::min(minX, double(at.x));
    minY = std::min(minY, double(at.y));
    maxX = std::max(maxX, double(at.x + size.x));
    maxY = std::max(maxY, double(at.y + size.y));
  }
  if (maxX <= minX) return;
  const ImVec2 region = ImGui::GetContentRegionAvail();
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  // The invisible button spans the whole region so hovering works anywhere on the map. It is at
  // least 1x1 because ImGui rejects a zero size.
  ImGui::InvisibleButton("##map", ImVec2(std::max(region.x, 1.0f), std::max(region.y, 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  Drive_Item("defs.world.map");
  const bool hovered = ImGui::IsItemHovered();
  // A uniform scale fits the box inside the region with an 8-px margin on each side. For a 416x216
  // region and an 800x400 box, the scale is min(0.5, 0.5) = 0.5.
  const double scale = std::min((region.x - 16) / (maxX - minX), (region.y - 16) / (maxY - minY));
  const ImVec2 origin(corner.x + 8, corner.y + 8);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    if (doc->levels[i].world != world) continue;
    const Ldtk_LevelXY at = Ldtk_Doc_LevelPos(doc, int64_t(i)), size = Ldtk_Doc_LevelSize(doc, int64_t(i));
    const ImVec2 a(origin.x + float((double(at.x) - minX) * scale), origin.y + float((double(at.y) - minY) * scale));
    const ImVec2 b(a.x + float(double(size.x) * scale), a.y + float(double(size.y) * scale));
    // The hit test is half-open, so a pixel on a shared edge belongs to only one level.
    const bool over = hovered && mouse.x >= a.x && mouse.x < b.x && mouse.y >= a.y && mouse.y < b.y;
    const LdtkJson* level = doc->levels[i].level;
    const std::string_view bg = ldtk_text(level, "__bgColor", "#696A79");
    // An empty or missing background colour uses "#696A79".
    const Color c = Ldtk_ParseHexColor(bg.empty() ? "#696A79" : bg, BLACK);
    // Levels are drawn at alpha 204 (80%) and fully opaque under the mouse.
    draw->AddRectFilled(a, b, IM_COL32(c.r, c.g, c.b, over ? 255 : 204), 2);
    if (int64_t(i) == GlobalLevel.level) {
      draw->AddRect(a, b, ImGui::GetColorU32(UI_ACCENT), 2, 0, 2);
    } else {
      const float alpha = UI_THEME_LIGHT ? 0.4f : 0.25f;
      draw->AddRect(a, b, ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], alpha)), 2);
    }
    const std::string name(ldtk_text(level, "identifier"));
    // Names are drawn only in rectangles wider than 40 px.
    if (b.x - a.x > 40) draw->AddText(ImVec2(a.x + 4, a.y + 2), ImGui::GetColorU32(UI_TEXT), name.c_str());
    Drive_ItemRect("defs.world.level:" + name, true, a, b);
    if (!over) continue;
    UI_Tooltip(Text_Format("%s (%dx%d): click to open it; right-click for more", name.c_str(), int(size.x),
                           int(size.y)));
    level_tip("", WORLD_TOPIC);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) open_level(int64_t(i), true);
    // The right-clicked index is kept in `lw.menuLevel`, because the popup is drawn on later
    // frames.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
      lw.menuLevel = int64_t(i);
      ImGui::OpenPopup("##mapctx");
    }
  }
  if (!ImGui::BeginPopup("##mapctx")) return;
  const int64_t index = lw.menuLevel;
  // The index is checked again, since the level list can change while the menu is open.
  if (index >= 0 && index < int64_t(doc->levels.size())) {
    UI_DimText(ldtk_text(doc->levels[size_t(index)].level, "identifier"));
    if (ctx_item(ICON_FOLDER_OPEN, "Open", "Make it the active level", true)) open_level(index, false);
    if (ctx_item(ICON_FRAME, "Frame", "Open it and fit it in the canvas", true)) open_level(index, true);
    if (ctx_item(DEFS_ICON_CLONE, "Duplicate", "Copy the level with its content, next to it", true)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Level");
      const int64_t copy = Ldtk_Doc_DuplicateLevel(doc, index);
      if (copy >= 0) open_level(copy, false);
    }
    const int64_t levelWorld = doc->levels[size_t(index)].world;
    // Delete is disabled when the level is the last one in its world.
    if (ctx_item(DEFS_ICON_TRASH, "Delete", "Delete the level (undo brings it back; not a world's last level)",
                 world_levels(doc, levelWorld) > 1)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Delete Level");
      Ldtk_Doc_RemoveLevel(doc, index);
      // Removal shifts indices. If the active index falls out of range or now points into another
      // world, the first level of the active world is opened instead.
      const int64_t active = GlobalLevel.level;
      const bool keeps = active >= 0 && active < int64_t(doc->levels.size()) &&
                         doc->levels[size_t(active)].world == GlobalLevel.world;
      if (!keeps) open_world(GlobalLevel.world);
      defs_after_defs();
    }
    ImGui::Separator();
    if (ctx_item(DEFS_ICON_HELP, "Help", "The World tab in the reference", true)) defs_ref_open(WORLD_TOPIC);
  }
  ImGui::EndPopup();
}

}  // namespace

bool world_props() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // The world index is clamped into range. `LevelDefs_WorldPage` returns early when there are no
  // worlds, so the range is never empty here.
  const int64_t world = std::clamp<int64_t>(GlobalLevel.world, 0, int64_t(doc->worlds.size()) - 1);
  LdtkJson* owner = doc->worlds[size_t(world)].owner;
  UI_PanelTitle(ICON_GLOBE, doc->multiWorlds ? world_name(doc, world) : "World",
                doc->multiWorlds ? Text_Format("%d worlds", int(doc->worlds.size())) : "",
                ImGui::GetContentRegionAvail().x - 30);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 26);
  if (UI_IconButton(DEFS_ICON_HELP, "defs.world.help", "", 26)) defs_ref_open(WORLD_TOPIC);
  level_tip("The World tab in the reference", WORLD_TOPIC);
  if (UI_BeginProps("##world_t")) {
    UI_PropLabel("Multiple worlds");
    bool multi = doc->multiWorlds;
    const bool toggled = ImGui::Checkbox("##multi", &multi);
    Drive_Item("defs.world.multi");
    level_tip("Several worlds in one project (LDtk's MultiWorlds flag): the levels and world settings move to a "
              "worlds list",
              WORLDS);
    if (toggled) {
      // Turning multiple worlds on is always allowed; turning it off needs fewer than two worlds.
      // Otherwise a warning is logged, and the checkbox shows the stored flag again next frame.
      // The table is ended before the early return.
      if (multi || doc->worlds.size() < 2) {
        Ldtk_Doc_Checkpoint(doc, -1, "Multiple Worlds");
        Ldtk_Doc_SetMultiWorlds(doc, multi);
        ImGui::EndTable();
        return true;
      }
      Editor_Log(&GlobalEditor, Editor_LogLevel::Warn, "Delete the other worlds first");
    }
    if (doc->multiWorlds) {
      UI_PropLabel("Name");
      std::string name(ldtk_text(owner, "identifier"));
      // The world is renamed only on Enter, through `rename_world`.
      if (ImGui::InputText("##wname", &name, ImGuiInputTextFlags_EnterReturnsTrue)) rename_world(doc, world, name);
      Drive_Item("defs.world.name");
      level_tip("The world's identifier (Enter applies)", WORLDS);
    }
    UI_PropLabel("Layout");
    const std::string_view layout = ldtk_text(owner, "worldLayout", "Free");
    int current = 0;
    for (int i = 0; i < 4; ++i)
      if (LDTK_WORLD_LAYOUTS[i] == layout) current = i;
    const std::vector<std::string> items(std::begin(LDTK_WORLD_LAYOUTS), std::end(LDTK_WORLD_LAYOUTS));
    bool picked = false;
    const int chosen = UI_Combo("defs.world.layout", current, items, false, &picked);
    level_tip("Free: levels anywhere. GridVania: on a grid. Linear: in a row / column, in the level list's order.",
              WORLD_TOPIC);
    // `chosen` indexes the layout names. The GridVania row below follows `current`, the layout
    // read at the start of the frame, so it appears one frame after GridVania is picked.
    if (picked) {
      Ldtk_Doc_Checkpoint(doc, -1, "World Layout");
      Ldtk_Doc_SetWorldLayout(doc, world, LDTK_WORLD_LAYOUTS[chosen]);
    }
    if (LDTK_WORLD_LAYOUTS[current] == "GridVania") {
      UI_PropLabel("World grid");
      int32_t grid[2] = {int32_t(ldtk_int(owner, "worldGridWidth", 256)), int32_t(ldtk_int(owner, "worldGridHeight", 256))};
      // The grid is stored only when both values are positive; a missing key reads as 256.
      if (world_pair("defs.world.grid", grid) && grid[0] > 0 && grid[1] > 0) {
        Ldtk_Doc_Checkpoint(doc, -1, "World Grid");
        Ldtk_Doc_SetWorldInt(doc, world, "worldGridWidth", grid[0]);
        Ldtk_Doc_SetWorldInt(doc, world, "worldGridHeight", grid[1]);
      }
      level_tip("The grid cell size levels snap to (width, height; Enter applies)", WORLD_TOPIC);
    }
    UI_PropLabel("New level size");
    int32_t size[2] = {int32_t(ldtk_int(owner, "defaultLevelWidth", 256)),
                       int32_t(ldtk_int(owner, "defaultLevelHeight", 256))};
    // The default level size also needs both values positive to be stored, and also defaults to
    // 256.
    if (world_pair("defs.world.levelsize", size) && size[0] > 0 && size[1] > 0) {
      Ldtk_Doc_Checkpoint(doc, -1, "New Level Size");
      Ldtk_Doc_SetWorldInt(doc, world, "defaultLevelWidth", size[0]);
      Ldtk_Doc_SetWorldInt(doc, world, "defaultLevelHeight", size[1]);
    }
    level_tip("The size of levels added to this world (pixels; Enter applies)", WORLD_TOPIC);
    UI_PropLabel("Levels");
    UI_DimText(std::to_string(world_levels(doc, world)));
    ImGui::EndTable();
  }
  if (doc->multiWorlds) {
    UI_DimText("Worlds");
    for (size_t w = 0; w < doc->worlds.size(); ++w) {
      const std::string name = world_name(doc, int64_t(w));
      const std::string label = Text_Format("%s  %s (%d levels)##w%d", ICON_GLOBE, name.c_str(),
                                            int(world_levels(doc, int64_t(w))), int(w));
      // The "##w<index>" suffix keeps selectables unique when two worlds share a name.
      if (ImGui::Selectable(label.c_str(), int64_t(w) == world, 0, ImVec2(0, 22))) open_world(int64_t(w));
      Drive_Item("defs.world:" + name);
      level_tip(Text_Format("%s: click to open it; right-click for more", name.c_str()), WORLDS);
      if (!ImGui::BeginPopupContextItem(Text_Format("##wctx%d", int(w)).c_str())) continue;
      bool ended = false;
      if (ctx_item(ICON_FOLDER_OPEN, "Open", "Show this world's levels", true)) open_world(int64_t(w));
      if (ctx_item(ICON_RENAME, "Rename...", "Change its identifier", true)) {
        lw.renameWorld = int64_t(w);
        // The rename dialog starts with the current identifier, cut to 127 characters.
        lw.renameName = std::string(ldtk_text(doc->worlds[w].owner, "identifier").substr(0, 127));
        lw.renameRequest = true;
      }
      if (ctx_item(DEFS_ICON_TRASH, "Delete", "Delete the world and its levels (undo brings it back; not the last world)",
                   doc->worlds.size() >= 2)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Delete World");
        const int64_t active = world;
        if (Ldtk_Doc_RemoveWorld(doc, int64_t(w))) {
          // Removing a world before the active one shifts the active index down. For example, with
          // active 2, deleting world 0 gives 1. The result is clamped into the shorter list.
          const int64_t next = std::clamp<int64_t>(int64_t(w) < active ? active - 1 : active, 0,
                                                   int64_t(doc->worlds.size()) - 1);
          open_world(next);
          ended = true;
        }
      }
      // After a deletion, the Help item is skipped. The popup is still ended, and the function
      // returns so nothing more reads the changed list.
      if (!ended) {
        ImGui::Separator();
        if (ctx_item(DEFS_ICON_HELP, "Help", "Worlds in the reference", true)) defs_ref_open(WORLDS);
      }
      ImGui::EndPopup();
      if (ended) return true;
    }
  }
  if (UI_Button(Text_Format("%s  World", DEFS_ICON_PLUS), "defs.world.add")) {
    Ldtk_Doc_Checkpoint(doc, -1, "Add World");
    // The new world is opened right away, and the frame ends early.
    open_world(Ldtk_Doc_AddWorld(doc));
    return true;
  }
  level_tip("Add a world with one level (turns multiple worlds on)", WORLDS);
  rename_dialog(doc);
  UI_DimText("Move levels with the Move tool (M); resize them by");
  UI_DimText("dragging the handles around the active level.");
  return false;
}

void LevelDefs_WorldPage() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // Nothing is drawn without worlds.
  if (doc->worlds.empty()) return;
  ImGui::BeginChild("##world_props", ImVec2(340, 0));
  const bool ended = world_props();
  ImGui::EndChild();
  // The map is skipped on a frame when `world_props` changed the world list.
  if (ended) return;
  ImGui::SameLine(0, 8);
  ImGui::BeginChild("##world_map", ImVec2(0, 0), ImGuiChildFlags_Borders);
  world_map(doc);
  ImGui::EndChild();
}
