/*
 * Maps the Level tab's keys to editor actions through one table of key, modifier set, repeat flag
 * and action. Each frame the dispatcher first handles F1, then finishes any Ctrl+S still waiting
 * on a text field, then reads the table under the modifiers held. With Ctrl or Cmd held it reads
 * only the Cmd or CmdShift rows. Otherwise it reads the Alt rows, then the Shift rows, then the
 * plain rows. A row whose action returns false lets the search go on, so a key whose condition
 * fails can fall to a later row. The Ctrl+S taken from a text field spans several frames through
 * one file-level state value.
 */
#include "editor/level/level_keys.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/level/level_commands.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_history.h"
#include "editor/level/level_navigation.h"
#include "editor/level/level_palettes.h"
#include "editor/level/level_project.h"
#include "editor/level/level_search.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/console_log.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_select.h"

namespace {

// Which modifiers a row is read under.
enum class Key_Mods : uint8_t { Cmd, CmdShift, Alt, Shift, Plain };

// One table row: the key, the modifier set it is read under, and whether a held key fires again on
// repeat (only undo, redo and the plain arrows do).
struct Level_Key {
  ImGuiKey key;
  Key_Mods mods;
  bool repeat;
  // Acts; false when the row's condition does not hold (no match).
  bool (*run)(EditorState* state);
};

bool toggle(bool* flag) {
  *flag = !*flag;
  return true;
}

template <Level_Tool T>
bool tool(EditorState*) {
  lv().tool = T;
  return true;
}

template <Level_Panel_Tab T>
bool tab(EditorState*) {
  Level_RequestPanelTab(T);
  return true;
}

// Takes the Nth value of the active IntGrid layer as the paint value. There is no match when no
// layer is active, when the layer is of another type, or when it has fewer than N values: for
// example key 3 on a layer with two values, and the search goes on.
template <int N>
bool digit(EditorState*) {
  const Ldtk_LayerDefCache* def = level_active_layer();
  if (!def || def->type != LdtkLayerType::IntGrid || int64_t(def->intGridValues.size()) < N) return false;
  lv().intGridValue = def->intGridValues[N - 1].value;
  return true;
}

// A running pick is ended and the selection is kept; only without a pick is the selection cleared.
bool escape(EditorState*) {
  if (levelPick.active) return level_pick_end(), true;
  level_clear_selection();
  return true;
}

// No match when no layer is active or the active layer has no tileset.
bool save_tiles(EditorState*) {
  Ldtk_DocLayer* layer = nullptr;
  level_active_layer(&layer);
  const Ldtk_TilesetCache* tileset = layer ? Ldtk_Doc_LayerTileset(lv().doc, layer) : nullptr;
  if (!tileset) return false;
  palette_save_selection(tileset->uid);
  return true;
}

// Whether the active level has a layer for some part of the clipboard (of the
// copied layer's definition; for entities one that holds entities).
bool level_keys_paste_has_layer() {
  const Level_State& l = lv();
  if (!l.doc || l.level < 0 || size_t(l.level) >= l.doc->levels.size()) return false;
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  // Whether some layer of the level has definition uid defUid; for entities that layer must also
  // hold an entityInstances array.
  auto has = [&](int64_t defUid, bool entities) {
    for (const Ldtk_DocLayer& layer : level.layers) {
      const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(l.doc, layer);
      if (!def || def->uid != defUid) continue;
      const LdtkJson* list = LdtkJson_Get(layer.instance, "entityInstances");
      if (!entities || (list && list->kind == LdtkJson_Kind::Array)) return true;
    }
    return false;
  };
  for (const Ldtk_ClipLayer& cells : l.clipboard.layers)
    if (has(cells.layerDefUid, false)) return true;
  for (const Ldtk_ClipEntity& entity : l.clipboard.entities)
    if (has(entity.layerDefUid, true)) return true;
  return false;
}

// With a non-empty clipboard and a valid active level that has no matching layer, the warning
// still counts as a match, so the editor's shortcuts are skipped this frame; otherwise
// level_key_paste's result decides.
bool level_keys_paste(EditorState* state) {
  const Level_State& l = lv();
  if (!l.clipboard.layers.empty() || !l.clipboard.entities.empty()) {
    if (l.doc && l.level >= 0 && size_t(l.level) < l.doc->levels.size() && !level_keys_paste_has_layer()) {
      Level_Notice(state, Editor_LogLevel::Warn, "Nothing to paste: this level has no layer of the copied layers");
      return true;
    }
  }
  return level_key_paste();
}

// Ctrl+S while a text field is being edited: the field first takes an Enter,
// so an Enter-to-apply box applies its text as Enter would (and a field that
// applies when left is left); a multi-line field, where Enter would break the
// line, is let go instead. The save follows once the field has acted.
enum class Save_After_Field : uint8_t { None, ReleaseEnter, Save };
// ReleaseEnter once an Enter press has been injected into a field; Save when the save is due on
// the next dispatch; None otherwise.
Save_After_Field levelKeysSaveAfterField = Save_After_Field::None;

// Only rows of the held modifier set are tried, in table order. Ctrl+Shift+Z and Ctrl+Y redo and
// Ctrl+Z undoes. X and Y toggle bits 1 and 2 of the tile flip, so both can be on (value 3). Cmd or
// Shift with PageUp/PageDown moves depth, while plain PageUp/PageDown goes to a depth.
const Level_Key KEYS[] = {
    {ImGuiKey_S, Key_Mods::Cmd, false, [](EditorState* s) { return LevelEditor_Save(s), true; }},
    {ImGuiKey_R, Key_Mods::Cmd, false, [](EditorState* s) { return LevelCommands_Run(s, "Manual", false), true; }},
    {ImGuiKey_K, Key_Mods::Cmd, false, [](EditorState*) { return LevelSearch_Open(), true; }},
    {ImGuiKey_F, Key_Mods::Cmd, false, [](EditorState*) { return LevelSearch_Open(), true; }},
    {ImGuiKey_PageUp, Key_Mods::Cmd, false, [](EditorState*) { return level_move_depth(1), true; }},
    {ImGuiKey_PageDown, Key_Mods::Cmd, false, [](EditorState*) { return level_move_depth(-1), true; }},
    {ImGuiKey_Z, Key_Mods::CmdShift, true, [](EditorState* s) { return level_redo(s), true; }},
    {ImGuiKey_Y, Key_Mods::Cmd, true, [](EditorState* s) { return level_redo(s), true; }},
    {ImGuiKey_Z, Key_Mods::Cmd, true, [](EditorState* s) { return level_undo(s), true; }},
    {ImGuiKey_A, Key_Mods::Cmd, false, [](EditorState*) { return level_key_select_all(false); }},
    {ImGuiKey_A, Key_Mods::CmdShift, false, [](EditorState*) { return level_key_select_all(true); }},
    {ImGuiKey_C, Key_Mods::Cmd, false, [](EditorState*) { return level_key_copy(false); }},
    {ImGuiKey_X, Key_Mods::Cmd, false, [](EditorState*) { return level_key_copy(true); }},
    {ImGuiKey_V, Key_Mods::Cmd, false, level_keys_paste},
    {ImGuiKey_D, Key_Mods::Cmd, false, [](EditorState*) { return level_key_duplicate(); }},
    {ImGuiKey_R, Key_Mods::Alt, false, [](EditorState*) { return toggle(&lv().autoTilesHidden); }},
    {ImGuiKey_LeftArrow, Key_Mods::Alt, false, [](EditorState*) { return level_goto_neighbour(-1, 0), true; }},
    {ImGuiKey_RightArrow, Key_Mods::Alt, false, [](EditorState*) { return level_goto_neighbour(1, 0), true; }},
    {ImGuiKey_UpArrow, Key_Mods::Alt, false, [](EditorState*) { return level_goto_neighbour(0, -1), true; }},
    {ImGuiKey_DownArrow, Key_Mods::Alt, false, [](EditorState*) { return level_goto_neighbour(0, 1), true; }},
    {ImGuiKey_PageUp, Key_Mods::Shift, false, [](EditorState*) { return level_move_depth(1), true; }},
    {ImGuiKey_PageDown, Key_Mods::Shift, false, [](EditorState*) { return level_move_depth(-1), true; }},
    {ImGuiKey_A, Key_Mods::Shift, false, [](EditorState*) { return toggle(&lv().singleLayer); }},
    {ImGuiKey_E, Key_Mods::Shift, false, [](EditorState*) { return toggle(&lv().selectEmpty); }},
    {ImGuiKey_H, Key_Mods::Shift, false, [](EditorState*) { return toggle(&lv().detailsHidden); }},
    {ImGuiKey_W, Key_Mods::Shift, false, [](EditorState*) {
       level_fit_world();
       Level_RequestPanelTab(Level_Panel_Tab::World);
       return true;
     }},
    {ImGuiKey_R, Key_Mods::Shift, false, [](EditorState*) { return toggle(&lv().tileRandom); }},
    {ImGuiKey_T, Key_Mods::Shift, false, [](EditorState*) { return toggle(&lv().tileStack); }},
    {ImGuiKey_S, Key_Mods::Shift, false, save_tiles},
    {ImGuiKey_B, Key_Mods::Plain, false, tool<Level_Tool::Brush>},
    {ImGuiKey_R, Key_Mods::Plain, false, tool<Level_Tool::Rect>},
    {ImGuiKey_E, Key_Mods::Plain, false, tool<Level_Tool::Erase>},
    {ImGuiKey_F, Key_Mods::Plain, false, tool<Level_Tool::Fill>},
    {ImGuiKey_I, Key_Mods::Plain, false, tool<Level_Tool::Pick>},
    {ImGuiKey_V, Key_Mods::Plain, false, tool<Level_Tool::Select>},
    {ImGuiKey_M, Key_Mods::Plain, false, tool<Level_Tool::Move_Level>},
    {ImGuiKey_Tab, Key_Mods::Plain, false, [](EditorState*) { return toggle(&lv().zen); }},
    {ImGuiKey_PageUp, Key_Mods::Plain, false, [](EditorState*) { return level_goto_depth(1), true; }},
    {ImGuiKey_PageDown, Key_Mods::Plain, false, [](EditorState*) { return level_goto_depth(-1), true; }},
    {ImGuiKey_P, Key_Mods::Plain, false, tab<Level_Panel_Tab::Project>},
    {ImGuiKey_L, Key_Mods::Plain, false, tab<Level_Panel_Tab::Layers>},
    {ImGuiKey_U, Key_Mods::Plain, false, tab<Level_Panel_Tab::Enums>},
    {ImGuiKey_T, Key_Mods::Plain, false, tab<Level_Panel_Tab::Tilesets>},
    {ImGuiKey_C, Key_Mods::Plain, false, tab<Level_Panel_Tab::Level>},
    {ImGuiKey_G, Key_Mods::Plain, false, [](EditorState*) { return toggle(&lv().showGrid); }},
    {ImGuiKey_X, Key_Mods::Plain, false, [](EditorState*) { return lv().tileFlip ^= 1, true; }},
    {ImGuiKey_Y, Key_Mods::Plain, false, [](EditorState*) { return lv().tileFlip ^= 2, true; }},
    {ImGuiKey_Home, Key_Mods::Plain, false, [](EditorState*) { return lv().fitPending = true; }},
    {ImGuiKey_Delete, Key_Mods::Plain, false, [](EditorState*) { return level_key_delete(); }},
    {ImGuiKey_Backspace, Key_Mods::Plain, false, [](EditorState*) { return level_key_delete(); }},
    {ImGuiKey_Escape, Key_Mods::Plain, false, escape},
    {ImGuiKey_LeftArrow, Key_Mods::Plain, true, [](EditorState*) { return level_key_arrow(-1, 0); }},
    {ImGuiKey_RightArrow, Key_Mods::Plain, true, [](EditorState*) { return level_key_arrow(1, 0); }},
    {ImGuiKey_UpArrow, Key_Mods::Plain, true, [](EditorState*) { return level_key_arrow(0, -1); }},
    {ImGuiKey_DownArrow, Key_Mods::Plain, true, [](EditorState*) { return level_key_arrow(0, 1); }},
    {ImGuiKey_1, Key_Mods::Plain, false, digit<1>},
    {ImGuiKey_2, Key_Mods::Plain, false, digit<2>},
    {ImGuiKey_3, Key_Mods::Plain, false, digit<3>},
    {ImGuiKey_4, Key_Mods::Plain, false, digit<4>},
    {ImGuiKey_5, Key_Mods::Plain, false, digit<5>},
    {ImGuiKey_6, Key_Mods::Plain, false, digit<6>},
    {ImGuiKey_7, Key_Mods::Plain, false, digit<7>},
    {ImGuiKey_8, Key_Mods::Plain, false, digit<8>},
    {ImGuiKey_9, Key_Mods::Plain, false, digit<9>},
};

// Runs the first row whose modifiers are a or b, whose key was pressed this frame (repeats
// counting as the row says) and whose action returns true. Every call in this file passes the same
// set twice.
bool try_rows(EditorState* state, Key_Mods a, Key_Mods b) {
  for (const Level_Key& row : KEYS) {
    if (row.mods != a && row.mods != b) continue;
    if (!ImGui::IsKeyPressed(row.key, row.repeat)) continue;
    if (row.run(state)) return true;
  }
  return false;
}

}  // namespace

bool LevelKeys_Dispatch(EditorState* state) {
  if (!Level_TabShown()) return false;
  // The empty id with these flags matches any open popup at any level, which then keeps the
  // keyboard.
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsKeyPressed(ImGuiKey_F1, false)) {
    // The topic is the first non-empty of the hovered topic, the area topic, the last hovered
    // topic and the last area topic, else overview. F1 is read before the text-input check, so it
    // works inside a text field, and it counts as handled even with no reference action set.
    std::string_view topic = !lref.hoverTopic.empty() ? lref.hoverTopic : lref.areaTopic;
    if (topic.empty()) topic = !lref.lastHoverTopic.empty() ? lref.lastHoverTopic : lref.lastAreaTopic;
    if (topic.empty()) topic = "overview";
    if (actionSeams.levelReference) actionSeams.levelReference(state, std::string(topic).c_str());
    return true;
  }
  const bool cmd = io.KeySuper || io.KeyCtrl;
  switch (levelKeysSaveAfterField) {
    case Save_After_Field::ReleaseEnter:  // the field saw the Enter in this frame's input
      // The field took the injected press last frame. Enter is released now, and returning true
      // keeps every other key out of this frame.
      ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
      levelKeysSaveAfterField = Save_After_Field::Save;
      return true;
    case Save_After_Field::Save:
      // The state is reset before saving, and this frame's keys are then read as usual.
      levelKeysSaveAfterField = Save_After_Field::None;
      if (GlobalLevel.doc) LevelEditor_Save(state);
      break;
    case Save_After_Field::None: break;
  }
  // Only Ctrl+S without Shift or Alt, while a text field has the keyboard. Without a text field,
  // Ctrl+S reaches the Cmd S row instead.
  if (io.WantTextInput && GlobalLevel.doc && cmd && !io.KeyShift && !io.KeyAlt &&
      ImGui::IsKeyPressed(ImGuiKey_S, false)) {
    const ImGuiInputTextState* field = ImGui::GetInputTextState(ImGui::GetActiveID());
    if (field && !(field->Flags & ImGuiInputTextFlags_Multiline)) {
      // A single-line field gets an Enter press so it acts as on Enter; the release follows the
      // next frame and the save the frame after. For example, a press in frame 10 gives the
      // release in 11 and the save in 12.
      ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
      levelKeysSaveAfterField = Save_After_Field::ReleaseEnter;
    } else {
      // A multi-line field, or an active id with no text state, is deactivated instead, and the
      // save runs next frame.
      ImGui::ClearActiveID();
      levelKeysSaveAfterField = Save_After_Field::Save;
    }
    return true;
  }
  // From here a text field holding the keyboard, or no open project, turns off every table row.
  if (io.WantTextInput || !GlobalLevel.doc) return false;
  // The result returns either way, so Ctrl plus a key never falls through to the Alt, Shift or
  // plain rows.
  if (cmd) return try_rows(state, io.KeyShift ? Key_Mods::CmdShift : Key_Mods::Cmd, io.KeyShift ? Key_Mods::CmdShift : Key_Mods::Cmd);
  // On no Alt or Shift match the search falls through to the plain rows, so Shift+B or Alt+B still
  // selects the Brush tool.
  if (io.KeyAlt && try_rows(state, Key_Mods::Alt, Key_Mods::Alt)) return true;
  if (io.KeyShift && try_rows(state, Key_Mods::Shift, Key_Mods::Shift)) return true;
  return try_rows(state, Key_Mods::Plain, Key_Mods::Plain);
}
