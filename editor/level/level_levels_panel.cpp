/*
 * Draws the Levels list of the Level tab and carries out its edits. level_levels_panel draws a
 * title row with help, add and delete buttons, a world combo when the project has several worlds,
 * a filter box, and then one row per level of the active world; each row has a context menu to
 * open, frame, rename, duplicate, reorder or delete. Every document edit records an undo
 * checkpoint with Ldtk_Doc_Checkpoint before it changes anything. Renaming is split across frames:
 * the row menu fills renameBuf and sets renamePrompt, level_rename_prompt then opens the modal,
 * and its confirmation calls level_rename_confirm. Filter texts live in a file-level map keyed by
 * list name.
 */
#include "editor/level/level_levels_panel.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory_resource>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_navigation.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

// The help topic passed to every tooltip and help link here; it is also recorded as the hovered
// area's topic.
constexpr const char* LEVELS_PANEL_TOPIC = "panel.levels";
// ImGui builds the popup's ID from the part after "###", so the shown title can change without
// changing the ID.
constexpr const char* RENAME_POPUP = "Rename Level###LevelRename";

// The remembered text of each list's filter box, for the whole run.
std::map<std::string, std::string, std::less<>> filters;

// When no levelReference action is installed, the help button and menu item do nothing.
void levels_open_reference(EditorState* state) {
  if (actionSeams.levelReference) actionSeams.levelReference(state, LEVELS_PANEL_TOPIC);
}

// Counts the document's levels whose world equals `world`; deleting is allowed only while this is
// at least 2.
int64_t levels_in_world(int64_t world) {
  int64_t count = 0;
  for (const Ldtk_DocLevel& level : lv().doc->levels) count += level.world == world ? 1 : 0;
  return count;
}

// The smallest multiple of `step` not below `x` (x itself below a step of 2).
int64_t round_up(int64_t x, int64_t step) {
  if (step < 2) return x;
  // Division truncates toward zero, so one comparison settles the round-up for either sign: x=300,
  // step=256 gives q=1, 256<300, so 512; x=512 stays 512; x=-300 gives q=-1 and stays -256.
  const int64_t q = x / step;
  return (q * step < x ? q + 1 : q) * step;
}

// Also drops the inspected entity pointer and both drag flags, so no selection state outlives a
// deleted level.
void clear_selection() {
  Level_State& l = lv();
  l.selection = Ldtk_Selection{};
  l.inspectedEntity = nullptr;
  l.selMoveDrag = l.selRectDrag = false;
}

// The modal prompts of the Level tab open centred and sized to their content.
void centre_next_popup() {
  // The pivot (0.5, 0.5) puts the window's centre on the viewport's centre; ImGuiCond_Appearing
  // applies it only when the popup appears, so the user can move it afterwards.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

void title_row(EditorState* state) {
  Level_State& l = lv();
  UI_PanelTitle("\uF0AC", "Levels", Text_Format("%d", int(l.doc->levels.size())), 0);
  const float right = ImGui::GetWindowContentRegionMax().x - 82;
  ImGui::SameLine();
  ImGui::SetCursorPosX(right);
  if (UI_HeaderButton("\uF059", "level.help.levels")) levels_open_reference(state);
  level_tip("About the Levels panel", LEVELS_PANEL_TOPIC);
  // Shift held at the click places the level at once through level_add_next; otherwise only
  // addingLevel is set and a prompt is logged.
  if (UI_HeaderButton("\uF067", "level.add")) {
    if (ImGui::GetIO().KeyShift) {
      level_add_next();
    } else {
      l.addingLevel = true;
      Editor_Log(state, Editor_LogLevel::Info, "Click where the new level goes (Esc cancels)");
    }
  }
  level_tip("Add a level: click where it goes in the canvas (Shift+click: right next to the active one)", LEVELS_PANEL_TOPIC);
  // level_delete_level refuses an invalid index or a world's last level, so this button can be
  // pressed at any time.
  if (UI_HeaderButton("\uF1F8", "level.remove")) level_delete_level(l.level);
  level_tip("Delete the active level (undo brings it back)", LEVELS_PANEL_TOPIC);
}

// Does nothing unless the document has several worlds; a world with an empty identifier is listed
// as "World <index>".
void world_combo() {
  Level_State& l = lv();
  if (!l.doc->multiWorlds) return;
  std::vector<std::string> names;
  for (size_t i = 0; i < l.doc->worlds.size(); ++i) {
    const std::string_view id = ldtk_text(l.doc->worlds[i].owner, "identifier");
    names.push_back(id.empty() ? Text_Format("World %d", int(i)) : std::string(id));
  }
  ImGui::SetNextItemWidth(-1);
  bool changed = false;
  const int chosen = UI_Combo("level.world", int(l.world), names, false, &changed);
  level_tip("The world whose levels the list and the canvas show", "worlds");
  // Choosing the world already shown changes nothing.
  if (!changed || chosen == int(l.world)) return;
  l.world = chosen;
  // Activates the first level of the chosen world in list order; when that world has no level,
  // l.level is left as it was but the world still switches.
  for (size_t i = 0; i < l.doc->levels.size(); ++i) {
    if (l.doc->levels[i].world != chosen) continue;
    // l.level is reset to -1 before LevelEditor_SetLevel here, as it is after a duplicate, an add
    // and a world repair, so the call starts with no active level.
    l.level = -1;
    LevelEditor_SetLevel(int64_t(i));
    break;
  }
  l.fitPending = true;
}

// The context menu of row `index`; true when the level list changed.
bool row_menu(EditorState* state, int64_t index) {
  Level_State& l = lv();
  // The popup ID carries the row index, so each row opens its own menu.
  if (!ImGui::BeginPopupContextItem(Text_Format("##lvlctx%d", int(index)).c_str())) return false;
  const int64_t count = int64_t(l.doc->levels.size());
  const int64_t world = l.doc->levels[size_t(index)].world;
  bool changed = false;
  if (ctx_item("\uF07C", "Open", "Make it the active level", true)) LevelEditor_SetLevel(index);
  if (ctx_item("\uF065", "Frame", "Open it and fit it in the canvas", true)) {
    LevelEditor_SetLevel(index);
    l.fitPending = true;
  }
  ImGui::Separator();
  if (ctx_item("\uF044", "Rename...", "Change its identifier (external level files are renamed too)", true)) {
    l.renameLevel = index;
    l.renamePrompt = true;
    // The buffer is cleared first and the identifier copied in at most size-1 characters, so the
    // text always ends in a NUL even when the identifier is longer.
    l.renameBuf.fill('\0');
    const std::string_view id = ldtk_text(l.doc->levels[size_t(index)].level, "identifier");
    std::copy_n(id.begin(), std::min<size_t>(id.size(), l.renameBuf.size() - 1), l.renameBuf.begin());
  }
  if (ctx_item("\uF24D", "Duplicate", "Copy the level with its content, next to it", true)) {
    Ldtk_Doc_Checkpoint(l.doc, -1, "Duplicate Level");
    const int64_t copy = Ldtk_Doc_DuplicateLevel(l.doc, index);
    // A negative result means nothing was copied; `changed` is still set, so the list ends this
    // frame either way.
    if (copy >= 0) {
      l.level = -1;
      LevelEditor_SetLevel(copy);
    }
    changed = true;
  }
  // A level can only move past a neighbour of the same world, so reordering never carries a level
  // across a world boundary.
  const bool up = index > 0 && l.doc->levels[size_t(index - 1)].world == world;
  const bool down = index + 1 < count && l.doc->levels[size_t(index + 1)].world == world;
  // Both items are drawn by one loop over -1 and +1; the level's new index from
  // Ldtk_Doc_MoveLevelOrder becomes the active level.
  for (const int64_t step : {int64_t(-1), int64_t(1)}) {
    const bool first = step < 0;
    if (!ctx_item(first ? "\uF062" : "\uF063", first ? "Move up" : "Move down",
                  first ? "Earlier in the list (the order of linear layouts)" : "Later in the list",
                  first ? up : down))
      continue;
    Ldtk_Doc_Checkpoint(l.doc, -1, "Reorder Levels");
    l.level = Ldtk_Doc_MoveLevelOrder(l.doc, index, step);
    changed = true;
  }
  ImGui::Separator();
  // Disabled for a world's last level, the same rule level_delete_level checks.
  if (ctx_item("\uF1F8", "Delete", "Delete the level (undo brings it back; not a world's last level)",
               levels_in_world(world) >= 2))
    changed = level_delete_level(index);
  ImGui::Separator();
  if (ctx_item("\uF059", "Help", "The Levels panel in the reference", true)) levels_open_reference(state);
  ImGui::EndPopup();
  return changed;
}

// One row of the list; true when the level list changed (the list ends).
bool level_row(EditorState* state, int64_t index) {
  Level_State& l = lv();
  const Ldtk_DocLevel& level = l.doc->levels[size_t(index)];
  const std::string id(ldtk_text(level.level, "identifier"));
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(l.doc, index);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const Color c = Ldtk_ParseHexColor(ldtk_text(level.level, "__bgColor", "#696A79"), Color{0x69, 0x6A, 0x79, 255});
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + 4, at.y + 5), ImVec2(at.x + 14, at.y + 15),
                                            IM_COL32(c.r, c.g, c.b, 255), 2);
  ImGui::SetCursorScreenPos(ImVec2(at.x + 20, at.y));
  // The "##lvl<index>" suffix keeps rows with equal identifiers apart.
  const std::string label = Text_Format("%s%s##lvl%d", id.c_str(), level.dirty ? " *" : "", int(index));
  if (ImGui::Selectable(label.c_str(), index == l.level, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0, 20))) {
    LevelEditor_SetLevel(index);
    // Selectable reports the click of a double-click too, so a double-click both activates the
    // level and asks the canvas to fit it.
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) l.fitPending = true;
  }
  Drive_Item("level.pick:" + id);
  level_tip(Text_Format("%s - %dx%d px. Double-click to frame it; right-click for more.", id.c_str(), int(size.x),
                        int(size.y)),
            LEVELS_PANEL_TOPIC);
  const float rowWidth = ImGui::GetItemRectSize().x;
  // After a change, indices (and the `level` reference above) may no longer match the document, so
  // the row returns before using them again.
  if (row_menu(state, index)) return true;
  const std::string sizeText = Text_Format("%dx%d", int(size.x), int(size.y));
  const float sizeWidth = ImGui::CalcTextSize(sizeText.c_str()).x;
  // The name is measured with the dirty marker whether or not it is shown, so the size shows or
  // hides the same for clean and dirty levels. Example: row 200 px, name 80, size text 50: 120 >
  // 66, so the size is drawn.
  const float nameWidth = ImGui::CalcTextSize((id + " *").c_str()).x;
  if (rowWidth - nameWidth > sizeWidth + 16) {
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - sizeWidth - 4);
    UI_DimText(sizeText);
  }
  return false;
}

}  // namespace

void level_levels_panel(EditorState* state) {
  Level_State& l = lv();
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) lref.areaTopic = LEVELS_PANEL_TOPIC;
  title_row(state);
  if (!l.doc) return;
  world_combo();
  ImGui::Separator();
  const std::string filter = level_filter_box("levels", "Filter levels");
  if (ImGui::BeginChild("##level_list")) {
    // Only levels of the active world that pass the filter get a row; PushID(i) keeps each row's
    // widgets apart, and the loop stops as soon as a row changes the level list.
    for (size_t i = 0; i < l.doc->levels.size(); ++i) {
      if (l.doc->levels[i].world != l.world) continue;
      if (!level_filter_match(filter, ldtk_text(l.doc->levels[i].level, "identifier"))) continue;
      ImGui::PushID(int(i));
      const bool changed = level_row(state, int64_t(i));
      ImGui::PopID();
      if (changed) break;
    }
  }
  ImGui::EndChild();
}

void level_rename_prompt(EditorState* state) {
  Level_State& l = lv();
  // The popup is opened here rather than from the row menu, so OpenPopup and BeginPopupModal use
  // the same ID stack, which ImGui needs to match them.
  if (l.renamePrompt) {
    ImGui::OpenPopup(RENAME_POPUP);
    l.renamePrompt = false;
  }
  centre_next_popup();
  if (!ImGui::BeginPopupModal(RENAME_POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(300);
  // With EnterReturnsTrue this is true only when Enter is pressed, not on every edit.
  const bool enter = ImGui::InputText("##rename_level", l.renameBuf.data(), l.renameBuf.size(),
                                      ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("level.rename.name");
  level_tip("Letters, digits and _ (other characters become _)", LEVELS_PANEL_TOPIC);
  bool close = false;
  // The prompt closes after a confirmation even when level_rename_confirm refuses the name; the
  // refusal is shown as a notice.
  if (UI_PrimaryButton("Rename", "level.rename.ok") || enter) {
    level_rename_confirm(state);
    close = true;
  }
  level_tip("Rename the level (its external file too)", LEVELS_PANEL_TOPIC);
  ImGui::SameLine();
  if (UI_Button("Cancel", "level.rename.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  level_tip("Keep the name", LEVELS_PANEL_TOPIC);
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void level_rename_confirm(EditorState* state) {
  Level_State& l = lv();
  // A stale renameLevel (for example after a delete) is ignored.
  if (!l.doc || l.renameLevel < 0 || l.renameLevel >= int64_t(l.doc->levels.size())) return;
  std::pmr::monotonic_buffer_resource scratch;
  // `name` points into `scratch`, so it is valid only within this call.
  const std::string_view name = Ldtk_Doc_CleanIdentifier(l.doc, std::string_view(l.renameBuf.data()), &scratch);
  // A name another level has is refused before any undo step is recorded.
  for (size_t i = 0; i < l.doc->levels.size(); ++i) {
    // The level being renamed is skipped, so keeping its own name is not refused.
    if (int64_t(i) == l.renameLevel || ldtk_text(l.doc->levels[i].level, "identifier") != name) continue;
    Level_Notice(state, Editor_LogLevel::Warn, "A level is already called %.*s", int(name.size()), name.data());
    return;
  }
  // The checkpoint is recorded before the rename, so a rename that then fails still leaves an undo
  // step.
  Ldtk_Doc_Checkpoint(l.doc, l.renameLevel, "Rename Level");
  if (!Ldtk_Doc_RenameLevel(l.doc, l.renameLevel, name))
    Level_Notice(state, Editor_LogLevel::Warn, "A level is already called %.*s", int(name.size()), name.data());
}

std::string level_filter_box(std::string_view listName, std::string_view hint) {
  std::string& stored = filters.try_emplace(std::string(listName)).first->second;
  std::array<char, 64> buffer{};
  // The box holds at most 63 characters plus the NUL; `stored` changes only when the user edits
  // the box.
  std::copy_n(stored.begin(), std::min<size_t>(stored.size(), 63), buffer.begin());
  const std::string shown = Text_Format("\uF002  %.*s", int(hint.size()), hint.data());
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputTextWithHint(Text_Format("##filter_%.*s", int(listName.size()), listName.data()).c_str(),
                               shown.c_str(), buffer.data(), buffer.size()))
    stored = buffer.data();
  Drive_Item(Text_Format("filter:%.*s", int(listName.size()), listName.data()));
  level_tip("Show only the items whose name contains this", LEVELS_PANEL_TOPIC);
  // Trimmed and lower-cased here, so level_filter_match only needs to lower-case the name.
  return Text_Lower(Text_Trim(stored));
}

bool level_filter_match(std::string_view filter, std::string_view name) {
  // A case-insensitive substring test; an empty filter lets every name pass.
  return filter.empty() || Text_Lower(name).find(filter) != std::string::npos;
}

void level_filters_clear() { filters.clear(); }

void level_add_next() {
  Level_State& l = lv();
  if (!l.doc) return;
  const LdtkJson* owner = ldtk_world_owner(l.doc, l.world);
  // Reads a number from the world's owner object, truncated to an integer; 256 when the key is
  // missing or not a number.
  auto whole = [&](std::string_view key) {
    const LdtkJson* value = LdtkJson_Get(owner, key);
    return value && value->kind == LdtkJson_Kind::Number ? int64_t(value->number) : int64_t(256);
  };
  const int64_t width = whole("defaultLevelWidth"), height = whole("defaultLevelHeight");
  int64_t step = 1;
  // Only a GridVania world snaps new levels to its grid width (at least 1); with step 1 round_up
  // leaves x unchanged.
  if (ldtk_text(owner, "worldLayout") == "GridVania") step = std::max<int64_t>(1, whole("worldGridWidth"));
  int64_t x = 0, y = 0;
  const int64_t count = int64_t(l.doc->levels.size());
  // Without a valid active level the search starts at (0, 0); otherwise at the active level's
  // right edge, rounded up to the grid, on its row.
  if (l.level >= 0 && l.level < count) {
    const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, l.level), size = Ldtk_Doc_LevelSize(l.doc, l.level);
    x = round_up(pos.x + size.x, step);
    y = pos.y;
  }
  // Each round finds one same-world level the new rectangle overlaps and jumps past its right
  // edge. The interval tests are strict, so touching edges do not count. Example: active level
  // 0..300 with step 256 starts at 512; a level at 512..768 moves it to 768. y never changes, and
  // the search gives up after 10000 rounds.
  for (int round = 0; round < 10000; ++round) {
    int64_t hit = -1;
    for (int64_t i = 0; i < count && hit < 0; ++i) {
      if (l.doc->levels[size_t(i)].world != l.world) continue;
      const Ldtk_LevelXY p = Ldtk_Doc_LevelPos(l.doc, i), s = Ldtk_Doc_LevelSize(l.doc, i);
      if (x < p.x + s.x && p.x < x + width && y < p.y + s.y && p.y < y + height) hit = i;
    }
    if (hit < 0) break;
    const Ldtk_LevelXY p = Ldtk_Doc_LevelPos(l.doc, hit), s = Ldtk_Doc_LevelSize(l.doc, hit);
    x = round_up(p.x + s.x, step);
  }
  Ldtk_Doc_Checkpoint(l.doc, -1, "Add Level");
  const int64_t added = Ldtk_Doc_AddLevel(l.doc, l.world, x, y, width, height);
  // Applied after the add, so the new level gets the world's automatic identifier.
  Ldtk_Doc_ApplyAutoLevelIdentifiers(l.doc, l.world);
  l.level = -1;
  LevelEditor_SetLevel(added);
  // Falls back to the first level when LevelEditor_SetLevel left none active.
  if (l.level < 0) l.level = 0;
}

bool level_delete_level(int64_t level) {
  Level_State& l = lv();
  if (!l.doc || level < 0 || level >= int64_t(l.doc->levels.size())) return false;
  // A world keeps at least one level.
  if (levels_in_world(l.doc->levels[size_t(level)].world) < 2) return false;
  Ldtk_Doc_Checkpoint(l.doc, -1, "Delete Level");
  Ldtk_Doc_RemoveLevel(l.doc, level);
  // Runs after the removal so the active level and world indices are repaired before the selection
  // and layer are reset.
  level_keep_world_level();
  clear_selection();
  level_pick_default_layer();
  return true;
}
