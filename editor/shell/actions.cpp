#include "editor/shell/actions.h"

#include <imgui.h>

#include <cstring>

#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/scene/clipboard.h"
#include "editor/scene/hierarchy_menu.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/viewport.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/settings.h"
#include "editor/shell/status_bar.h"
#include "editor/settings/settings_window.h"
#include "editor/services/crash_prompt.h"
#include "editor/shell/shell_commands.h"
#include "editor/drive/test_drive.h"
#include "engine/base/text_case.h"

std::vector<Action> GlobalActions;
Editor_Keymap actionDefaults;

namespace {

void run_quit(EditorState* state) { Editor_RequestQuit(state); }
void open_settings(EditorState* state) { Settings_Open(state, 0); }
void run_tab_bars(EditorState*) {
  GlobalSettings.show_tab_bars = !GlobalSettings.show_tab_bars;
  if (!GlobalSettings.show_tab_bars) Dock_ApplyTabBars(&GlobalDock.space, GlobalDock.editorDockspaceID, false);
  Editor_SaveSettings();
}
bool tab_bars_shown(EditorState*) { return GlobalSettings.show_tab_bars; }
void show_game_tab(EditorState*) { rootTabs.levelActive = false; }
void show_level_tab(EditorState*) { rootTabs.levelActive = true; }
bool game_tab_shown(EditorState*) { return !rootTabs.levelActive; }
bool level_tab_shown(EditorState*) { return rootTabs.levelActive; }

// Rows that flip one switch of the editor state and show it as their check.
template <bool EditorState::*Switch>
void toggle(EditorState* state) { state->*Switch = !(state->*Switch); }
template <bool EditorState::*Switch>
bool is_on(EditorState* state) { return state->*Switch; }
// Rows that choose the viewport tool.
template <ToolMode Mode>
void use_tool(EditorState* state) { state->toolMode = Mode; }
template <ToolMode Mode>
bool tool_is(EditorState* state) { return state->toolMode == Mode; }

// Rows that choose the viewport's colour-vision preview.
template <uint8_t Mode>
void vision(EditorState*) { Viewport_ToggleVision(Mode); }
template <uint8_t Mode>
bool vision_is(EditorState*) { return viewportVision == Mode; }

}  // namespace

void Actions_Init() {
  if (!GlobalActions.empty()) return;
  constexpr Action_Scope GLOBAL = Action_Scope::Global, SCENE = Action_Scope::Scene;
  constexpr int P = CHORD_PRIMARY, SHIFT = CHORD_SHIFT, ALT = CHORD_ALT, CTRL = CHORD_CTRL;
  GlobalActions = {
      {"file.save", "File", "Save", GLOBAL, {{ImGuiKey_S, P}}, false, Editor_SaveCurrentScene},
      {"file.revert", "File", "Revert Scene", GLOBAL, {}, false, Editor_RevertScene, Editor_CanRevert},
      {"file.save_all", "File", "Save All (Scenes and Scripts)", GLOBAL, {{ImGuiKey_S, P | ALT}}, false,
       Editor_SaveAll},
      {"file.quit", "File", "Quit", Action_Scope::Global, {{ImGuiKey_Q, CHORD_PRIMARY}}, false, run_quit},
      {"view.viewport", "View", "Focus Viewport", GLOBAL, {{ImGuiKey_1, P}}, false, View_FocusViewport},
      {"view.console", "View", "Focus Console", GLOBAL, {{ImGuiKey_J, P}}, false, View_FocusConsole},
      {"edit.undo", "Edit", "Undo", Action_Scope::Global, {{ImGuiKey_Z, CHORD_PRIMARY}}, true, Editor_Undo,
       Editor_CanUndo},
      {"edit.redo", "Edit", "Redo", Action_Scope::Global,
       {{ImGuiKey_Z, CHORD_PRIMARY | CHORD_SHIFT}, {ImGuiKey_Y, CHORD_PRIMARY}}, true, Editor_Redo, Editor_CanRedo},
      {"node.add", "Edit", "Add Node...", SCENE, {{ImGuiKey_A, P}}, false, Hier_RequestAddNode, Editor_HasScene},
      {"node.copy", "Edit", "Copy", SCENE, {{ImGuiKey_C, P}}, false, Editor_CopySelection, Editor_CanModify},
      {"node.cut", "Edit", "Cut", SCENE, {{ImGuiKey_X, P}}, false, Editor_CutSelection, Editor_CanModify},
      {"node.paste", "Edit", "Paste", SCENE, {{ImGuiKey_V, P}}, false, Editor_PasteNodes, Editor_CanPaste},
      {"node.duplicate", "Edit", "Duplicate", SCENE, {{ImGuiKey_D, P}}, false, SceneHierarchy_DuplicateSelected,
       Editor_CanModify},
      {"node.delete", "Edit", "Delete", SCENE, {{ImGuiKey_Delete, 0}, {ImGuiKey_Backspace, 0}}, false,
       SceneHierarchy_DeleteSelected, Editor_CanModify},
      {"node.lock", "Edit", "Lock in Viewport", SCENE, {{ImGuiKey_L, P}}, false, Editor_ToggleViewLock,
       Editor_CanModify, Editor_PrimaryLocked},
      {"node.editor_hide", "Edit", "Hide in Editor", SCENE, {{ImGuiKey_H, P | SHIFT}}, false, Editor_ToggleViewHidden,
       Editor_CanModify, Editor_PrimaryHidden},
      {"node.rename", "Edit", "Rename Node", SCENE, {{ImGuiKey_F2, 0}}, false, Editor_BeginRename, Editor_CanModify},
      {"node.select_all", "Edit", "Select All Nodes", SCENE, {{ImGuiKey_A, P | SHIFT}}, false, Editor_SelectAllNodes,
       Editor_HasScene},
      {"node.deselect", "Edit", "Deselect", SCENE, {{ImGuiKey_Escape, 0}}, false, Editor_Deselect,
       Editor_HasSelection},
      {"node.nudge_left", "Edit", "Nudge Left", SCENE, {{ImGuiKey_LeftArrow, 0}, {ImGuiKey_LeftArrow, SHIFT}}, true,
       Editor_NudgeLeft, Editor_CanModify},
      {"node.nudge_right", "Edit", "Nudge Right", SCENE, {{ImGuiKey_RightArrow, 0}, {ImGuiKey_RightArrow, SHIFT}},
       true, Editor_NudgeRight, Editor_CanModify},
      {"node.nudge_up", "Edit", "Nudge Up", SCENE, {{ImGuiKey_UpArrow, 0}, {ImGuiKey_UpArrow, SHIFT}}, true,
       Editor_NudgeUp, Editor_CanModify},
      {"node.nudge_down", "Edit", "Nudge Down", SCENE, {{ImGuiKey_DownArrow, 0}, {ImGuiKey_DownArrow, SHIFT}}, true,
       Editor_NudgeDown, Editor_CanModify},
      {"tool.select", "Tools", "Select Tool", SCENE, {{ImGuiKey_Q, 0}}, false, use_tool<ToolMode::Select>, nullptr,
       tool_is<ToolMode::Select>},
      {"tool.move", "Tools", "Move Tool", SCENE, {{ImGuiKey_W, 0}}, false, use_tool<ToolMode::Translate>, nullptr,
       tool_is<ToolMode::Translate>},
      {"tool.rotate", "Tools", "Rotate Tool", SCENE, {{ImGuiKey_E, 0}}, false, use_tool<ToolMode::Rotate>, nullptr,
       tool_is<ToolMode::Rotate>},
      {"tool.scale", "Tools", "Scale Tool", SCENE, {{ImGuiKey_R, 0}}, false, use_tool<ToolMode::Scale>, nullptr,
       tool_is<ToolMode::Scale>},
      {"tool.pan", "Tools", "Pan Tool", SCENE, {{ImGuiKey_T, 0}}, false, use_tool<ToolMode::Pan>, nullptr,
       tool_is<ToolMode::Pan>},
      {"view.frame", "View", "Frame Selection", SCENE, {{ImGuiKey_F, 0}}, false, View_FrameSelection,
       Editor_HasSelection},
      {"view.reset_zoom", "View", "Reset Zoom (100%)", SCENE, {{ImGuiKey_0, P}}, false, View_ResetZoom},
      {"view.zoom_in", "View", "Zoom In", SCENE, {{ImGuiKey_Equal, P}}, true, View_ZoomIn},
      {"view.zoom_out", "View", "Zoom Out", SCENE, {{ImGuiKey_Minus, P}}, true, View_ZoomOut},
      {"view.grid", "View", "Show Grid", SCENE, {{ImGuiKey_G, SHIFT}}, false, toggle<&EditorState::showGrid>,
       nullptr, is_on<&EditorState::showGrid>},
      {"view.bounds", "View", "Show Bounds & Colliders", SCENE, {}, false, toggle<&EditorState::showBounds>, nullptr,
       is_on<&EditorState::showBounds>},
      {"view.camera_frames", "View", "Show Camera Frames", SCENE, {}, false, toggle<&EditorState::showCameraFrames>,
       nullptr, is_on<&EditorState::showCameraFrames>},
      {"view.rulers", "View", "Rulers & Guides", SCENE, {{ImGuiKey_R, P | SHIFT}}, false,
       toggle<&EditorState::showRulers>, nullptr, is_on<&EditorState::showRulers>},
      {"view.smart_snap", "View", "Smart Snapping", SCENE, {}, false, toggle<&EditorState::smartSnap>, nullptr,
       is_on<&EditorState::smartSnap>},
      {"view.inspector_help", "View", "Inspector Help", GLOBAL, {}, false, toggle<&EditorState::showInspectorHelp>,
       nullptr, is_on<&EditorState::showInspectorHelp>},
      {"view.tab_bars", "View", "Show Tab Bars", Action_Scope::Global, {}, false, run_tab_bars, nullptr,
       tab_bars_shown},
      {"help.report_bug", "Help", "Report a Bug...", Action_Scope::Global, {}, false, CrashReports_ReportBug},
      {"help.crash_folder", "Help", "Open Crash Reports Folder", Action_Scope::Global, {}, false,
       CrashReports_OpenCrashFolder},
      {"view.tab_game", "View", "Game Tab", Action_Scope::Global, {{ImGuiKey_1, CHORD_PRIMARY | CHORD_SHIFT}}, false,
       show_game_tab, nullptr, game_tab_shown},
      {"view.tab_level", "View", "Level Tab (LDtk level editor)", Action_Scope::Global,
       {{ImGuiKey_2, CHORD_PRIMARY | CHORD_SHIFT}}, false, show_level_tab, nullptr, level_tab_shown},
      {"scene.close_tab", "Scene", "Close Scene Tab", SCENE, {{ImGuiKey_W, P}}, false, SceneTabs_CloseCurrent,
       SceneTabs_CanClose},
      {"scene.next_tab", "Scene", "Next Scene Tab", SCENE,
       {{ImGuiKey_PageDown, CTRL}, {ImGuiKey_Tab, CTRL}, {ImGuiKey_RightArrow, P | ALT}}, false, SceneTabs_Next},
      {"scene.prev_tab", "Scene", "Previous Scene Tab", SCENE,
       {{ImGuiKey_PageUp, CTRL}, {ImGuiKey_Tab, CTRL | SHIFT}, {ImGuiKey_LeftArrow, P | ALT}}, false,
       SceneTabs_Prev},
      {"view.vision_protanopia", "View", "Colour Vision: Protanopia", SCENE, {}, false, vision<1>, nullptr,
       vision_is<1>},
      {"view.vision_deuteranopia", "View", "Colour Vision: Deuteranopia", SCENE, {}, false, vision<2>, nullptr,
       vision_is<2>},
      {"view.vision_tritanopia", "View", "Colour Vision: Tritanopia", SCENE, {}, false, vision<3>, nullptr,
       vision_is<3>},
      {"view.snap_grid", "View", "Snap to Grid", SCENE, {{ImGuiKey_S, SHIFT}}, false, toggle<&EditorState::snapToGrid>,
       nullptr, is_on<&EditorState::snapToGrid>},
      {"view.snap_rotation", "View", "Snap Rotation", SCENE, {}, false, toggle<&EditorState::snapRotation>, nullptr,
       is_on<&EditorState::snapRotation>},
      {"file.settings", "File", "Settings...", GLOBAL, {{ImGuiKey_Comma, P}}, false, open_settings},
      {"file.project_settings", "File", "Project Settings...", GLOBAL, {}, false, ProjectSettingsDialog_Open},
  };
  for (const Action& a : GlobalActions) actionDefaults[a.id] = {a.chords[0], a.chords[1], a.chords[2]};
}

Action* Action_Find(const std::string& id) {
  for (Action& a : GlobalActions)
    if (a.id == id) return &a;
  return nullptr;
}

bool Action_Enabled(EditorState* state, const Action& action) { return !action.enabled || action.enabled(state); }

bool Action_Checked(EditorState* state, const Action& action) { return action.checked && action.checked(state); }

bool Action_Run(EditorState* state, const std::string& id) {
  Action* a = Action_Find(id);
  if (!a || !a->run || !Action_Enabled(state, *a)) return false;
  a->run(state);
  return true;
}

std::string Chord_Text(const Chord& chord) {
  if (chord.key == 0) return {};
  std::string text;
  if (chord.mods & (CHORD_PRIMARY | CHORD_CTRL)) text += "Ctrl+";
  if (chord.mods & CHORD_ALT) text += "Alt+";
  if (chord.mods & CHORD_SHIFT) text += "Shift+";
  const int key = chord.key;
  switch (key) {
    case ImGuiKey_LeftArrow: return text + "Left";
    case ImGuiKey_RightArrow: return text + "Right";
    case ImGuiKey_UpArrow: return text + "Up";
    case ImGuiKey_DownArrow: return text + "Down";
    case ImGuiKey_Delete: return text + "Del";
    case ImGuiKey_Escape: return text + "Esc";
    case ImGuiKey_Comma: return text + ",";
    case ImGuiKey_Minus: return text + "-";
    case ImGuiKey_Slash: return text + "/";
    case ImGuiKey_Equal: return text + "=";
    case ImGuiKey_LeftBracket: return text + "[";
    case ImGuiKey_RightBracket: return text + "]";
    default: break;
  }
  if (key >= ImGuiKey_0 && key <= ImGuiKey_9) return text + char('0' + (key - ImGuiKey_0));
  if (key >= ImGuiKey_A && key <= ImGuiKey_Z) return text + char('A' + (key - ImGuiKey_A));
  // Tab, Backspace, Space, Enter, the function keys and the rest go by
  // their names in the GUI's key table.
  return text + ImGui::GetKeyName(ImGuiKey(key));
}

bool Chord_Parse(std::string_view text, Chord* chord) {
  *chord = Chord{};
  int mods = 0;
  size_t at = 0;
  while (true) {
    const size_t plus = text.find('+', at);
    const std::string part = Text_Lower(text.substr(at, plus == std::string_view::npos ? std::string_view::npos : plus - at));
    if (plus == std::string_view::npos) {
      // The key: Tab and the keys after it up to F12, by the name Chord_Text gives.
      for (int key = ImGuiKey_Tab; key <= ImGuiKey_F12; ++key) {
        const std::string name = Chord_Text(Chord{key, 0});
        if (!part.empty() && Text_Lower(name) == part) {
          *chord = Chord{key, mods};
          return true;
        }
      }
      return false;
    }
    if (part == "cmd" || part == "ctrl" || part == "primary") mods |= CHORD_PRIMARY;
    else if (part == "shift") mods |= CHORD_SHIFT;
    else if (part == "alt" || part == "opt") mods |= CHORD_ALT;
    else return false;
    at = plus + 1;
  }
}

void Actions_ApplyKeymap(const Editor_Keymap& keymap) {
  Editor_Keymap& defaults = actionDefaults;
  if (defaults.empty()) {
    for (const Action& a : GlobalActions) defaults[a.id] = {a.chords[0], a.chords[1], a.chords[2]};
  }
  for (Action& a : GlobalActions) {
    const auto own = keymap.find(a.id);
    const auto builtIn = defaults.find(a.id);
    const std::array<Chord, 3> chords =
        own != keymap.end() ? own->second : builtIn != defaults.end() ? builtIn->second : std::array<Chord, 3>{};
    for (int i = 0; i < 3; ++i) a.chords[i] = chords[i];
  }
}

void Actions_MenuItem(EditorState* state, const std::string& id, const char* label) {
  Action* a = Action_Find(id);
  if (!a) return;
  const std::string shortcut = Chord_Text(a->chords[0]);
  if (Drive_MenuItem(label ? label : a->label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(),
                     Action_Checked(state, *a), Action_Enabled(state, *a)))
    Action_Run(state, id);
}

namespace {

bool code_find_action(const std::string& id) {
  for (const char* allowed : {"code.find", "code.find_next", "code.find_prev", "code.replace", "code.save"})
    if (id == allowed) return true;
  return false;
}

// Whether the row may take part in this frame's dispatch.
bool in_scope(const Action& a, const Shortcut_Frame& f) {
  const bool sceneBlocked = f.textFocus || f.codeFocus;
  const bool globalAllowed = !f.textFocus || f.codeFocus;
  if (f.levelTab) {
    if (a.scope != Action_Scope::Global || !globalAllowed) return false;
    for (const char* held : {"view.code", "file.revert", "file.save_as", "view.viewport"})
      if (a.id == held) return false;
    return true;
  }
  switch (a.scope) {
    case Action_Scope::Code: return f.codeFocus && (!f.findFocus || code_find_action(a.id));
    case Action_Scope::Scene: return !sceneBlocked && !(f.graphFocus && a.id.rfind("node.", 0) == 0);
    case Action_Scope::Global: return globalAllowed;
  }
  return false;
}

bool gui_pressed(int key, bool repeat) { return ImGui::IsKeyPressed(ImGuiKey(key), repeat); }

}  // namespace

Action* Shortcuts_Pick(EditorState* state, const Shortcut_Frame& f) {
  Action* best = nullptr;
  int bestScore = 0;
  for (Action& a : GlobalActions) {
    if (!in_scope(a, f) || !Action_Enabled(state, a)) continue;
    for (const Chord& c : a.chords) {
      if (c.key == 0 || !f.pressed || !f.pressed(c.key, a.repeat)) continue;
      const bool ctrlWanted = (c.mods & (CHORD_PRIMARY | CHORD_CTRL)) != 0;
      if (f.shift != ((c.mods & CHORD_SHIFT) != 0) || f.alt != ((c.mods & CHORD_ALT) != 0) || f.ctrl != ctrlWanted)
        continue;
      int score = ((c.mods & CHORD_CTRL) && f.ctrl) ? 20 : 10;
      if (a.scope == Action_Scope::Code) score += 5;
      if (score > bestScore) best = &a, bestScore = score;
    }
  }
  return best;
}

void Shortcuts_Dispatch(EditorState* state) {
  if (GlobalActions.empty() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    return;
  const ImGuiIO& io = ImGui::GetIO();
  Shortcut_Frame f;
  // The code editor, the level tab and the graph panels report their focus
  // here once they exist.
  f.textFocus = io.WantTextInput;
  f.levelTab = rootTabs.levelActive;
  f.ctrl = ImGui::IsKeyDown(ImGuiKey_LeftCtrl) || ImGui::IsKeyDown(ImGuiKey_RightCtrl);
  f.shift = io.KeyShift;
  f.alt = io.KeyAlt;
  f.pressed = gui_pressed;
  if (Action* a = Shortcuts_Pick(state, f)) Action_Run(state, a->id);
}
