/*
 * Builds and runs the editor's command table. Each row of GlobalActions holds an id, menu, label,
 * scope, up to three chords, a repeat flag, and run, enabled and checked functions, or Lua
 * references for plugin rows. Actions_Init fills the table once and records each row's chords as
 * defaults; Actions_ApplyKeymap and plugin registration lay user chords over them. Menu items and
 * Shortcuts_Dispatch both end in Action_Run, which checks enabled again, records the id as recent
 * and calls the row. Because a plugin's Lua calls may add or remove rows, row pointers are found
 * again by id after each such call.
 */
#include "editor/shell/actions.h"


#include <imgui.h>

#include <algorithm>
#include <cstring>

#include <lua.hpp>

#include "editor/level/level_editor.h"
#include "editor/assets/preview_panel.h"
#include "editor/assets/sprite_slicer.h"
#include "editor/code/code_window.h"
#include "editor/dialogs/dialogs.h"
#include "editor/level/level_rules.h"
#include "editor/level_defs/level_defs.h"
#include "editor/playtest/export_standalone.h"
#include "editor/panels/bottom_panel.h"
#include "editor/playtest/playtest.h"
#include "editor/playtest/remote_game.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/scene/align.h"
#include "editor/scene/clipboard.h"
#include "editor/scene/hierarchy_menu.h"
#include "editor/scene/guides.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/view_framing.h"
#include "editor/scene/viewport.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/settings.h"
#include "editor/shell/status_bar.h"
#include "editor/settings/file_ops.h"
#include "editor/settings/settings_window.h"
#include "editor/settings/welcome.h"
#include "editor/services/crash_prompt.h"
#include "editor/shell/shell_commands.h"
#include "editor/drive/test_drive.h"
#include "editor/services/game_processes.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/code_actions.h"
#include "editor/shell/name_prompt.h"
#include "editor/shell/palette.h"
#include "engine/base/text_case.h"
#include "engine/project/crash.h"
#include "engine/script/script_manager.h"

std::vector<Action> GlobalActions;
// Ids of run rows, most recent first and without duplicates; Action_Run keeps the list at no more
// than RECENT_ACTIONS_MAX entries.
std::vector<std::string> recentActions;
bool showShortcutsWindow = false;
// Each row's built-in chords by id, so that dropping a keymap entry falls back to them.
Editor_Keymap actionDefaults;

// False while no code editor has installed scriptCount, or when no script is open.
bool Editor_HasCode(EditorState*) { return actionSeams.scriptCount && actionSeams.scriptCount() > 0; }

namespace {

void run_quit(EditorState* state) { Editor_RequestQuit(state); }
void open_settings(EditorState* state) { Settings_Open(state, 0); }
// Turning tab bars off also applies it to the existing dock space at once, while turning them on
// only flips the setting; either way the setting is saved at once.
void run_tab_bars(EditorState*) {
  GlobalSettings.show_tab_bars = !GlobalSettings.show_tab_bars;
  if (!GlobalSettings.show_tab_bars) Dock_ApplyTabBars(&GlobalDock.space, GlobalDock.editorDockspaceID, false);
  Editor_SaveSettings();
}
bool tab_bars_shown(EditorState*) { return GlobalSettings.show_tab_bars; }
// rootTabs.levelActive decides where undo and redo go and which rows in_scope lets take shortcuts.
void show_game_tab(EditorState*) { rootTabs.levelActive = false; }
void show_level_tab(EditorState*) { rootTabs.levelActive = true; }
bool game_tab_shown(EditorState*) { return !rootTabs.levelActive; }
bool level_tab_shown(EditorState*) { return rootTabs.levelActive; }

// Rows that flip one switch of the editor state and show it as their check.
template <bool EditorState::*Switch>
void toggle(EditorState* state) { state->*Switch = !(state->*Switch); }
// A pointer-to-member template argument makes one plain function per switch, so each row stores an
// ordinary function pointer with no captured state.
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
// Compares the viewport's current vision mode with N, so at most one of the three vision rows
// shows a check.
template <uint8_t Mode>
bool vision_is(EditorState*) { return viewportVision == Mode; }

// Rows that call an operation installed later (action_seams.h).
template <State_Proc Action_Seams::*Proc>
void seam(EditorState* state) { Seam_Call(actionSeams.*Proc, state); }
// An unset seam answers false, so its row shows disabled or unchecked.
template <State_Query Action_Seams::*Query>
bool ask(EditorState* state) { return Seam_Ask(actionSeams.*Query, state); }

// Play-testing.
bool can_play(EditorState* state) { return !state->gameRunning && !state->building; }
// SceneOnly is true for Play Current Scene and false for Play Project; nothing happens while no
// play hook is installed.
template <bool SceneOnly>
void play(EditorState* state) {
  if (actionSeams.playRequest) actionSeams.playRequest(state, SceneOnly);
}
bool game_running(EditorState* state) { return state->gameRunning; }
// procsDebuggerStopped is a function pointer that may be unset, in which case no script counts as
// stopped.
bool debugger_paused(EditorState*) { return procsDebuggerStopped && procsDebuggerStopped(); }
// Pause and Step: the game runs, its live link is up, no script is stopped.
bool game_linked(EditorState* state) {
  // Pause and Step are sent over the live link, so they need it connected; while a script is
  // stopped at a breakpoint the Debug rows apply instead.
  return state->gameRunning && RemoteGame_Connected() && !debugger_paused(state);
}
bool game_paused(EditorState* state) { return state->gameRunning && Seam_Ask(actionSeams.gamePaused, state); }
// Restart is offered while the game runs, or after any play since start-up, but never during a
// build.
bool can_restart(EditorState* state) {
  return !state->building && (state->gameRunning || Seam_Ask(actionSeams.playedSinceStart, state));
}
bool not_building(EditorState* state) { return !state->building; }
// Sends the command word to the running game. The word is a template argument, and a string
// literal cannot be one, hence the named constexpr arrays below.
template <const char* Command>
void debugger(EditorState*) { RemoteGame_Send(Command); }
constexpr char CONTINUE[] = "continue", STEP_OVER[] = "step-over", STEP_IN[] = "step-in", STEP_OUT[] = "step-out";

// Files and projects.
void new_project(EditorState*) { Prompt_Open(Prompt_Kind::NewProject, "../my_game"); }
void new_plugin(EditorState*) { Prompt_Open(Prompt_Kind::NewPlugin, "My Plugin"); }
void new_script(EditorState* state) {
  if (actionSeams.newScriptDialog) actionSeams.newScriptDialog(state, "new_script");
}
template <const char* Topic>
void level_reference(EditorState* state) {
  if (actionSeams.levelReference) actionSeams.levelReference(state, Topic);
}
constexpr char OVERVIEW[] = "overview", SHORTCUTS[] = "shortcuts";
void show_shortcuts(EditorState*) { showShortcutsWindow = true; }
void focus_code(EditorState* state) { Seam_Call(actionSeams.focusCode, state); }

// Undo and redo act on the level document while the Level tab is shown.
void undo(EditorState* state) {
  // On the Level tab the level editor's seam is used, and it does nothing while uninstalled; on
  // the Game tab the scene history is used.
  if (rootTabs.levelActive) Seam_Call(actionSeams.levelUndo, state);
  else Editor_Undo(state);
}
void redo(EditorState* state) {
  if (rootTabs.levelActive) Seam_Call(actionSeams.levelRedo, state);
  else Editor_Redo(state);
}
// Follows the same routing as undo and redo, so the greyed state belongs to the document the row
// would act on.
bool can_undo(EditorState* state) {
  return rootTabs.levelActive ? Seam_Ask(actionSeams.levelCanUndo, state) : Editor_CanUndo(state);
}
bool can_redo(EditorState* state) {
  return rootTabs.levelActive ? Seam_Ask(actionSeams.levelCanRedo, state) : Editor_CanRedo(state);
}


}  // namespace

void Actions_Init() {
  // The scene panel's side of the seams: the Add Node request and the
  // component documents. Filled on every call, so that seams emptied since
  // the table was built are there again; one already set is kept.
  if (!actionSeams.addNodeDialog) actionSeams.addNodeDialog = Hier_RequestAddNode;
  if (!actionSeams.openComponent) actionSeams.openComponent = Hier_OpenComponent;
  if (!actionSeams.selectAsset) actionSeams.selectAsset = Editor_SelectAsset;
  if (!actionSeams.nodePicked) actionSeams.nodePicked = PreviewPanel_OnNodeSelected;
  if (!actionSeams.openSpriteSlicer) actionSeams.openSpriteSlicer = [](EditorState*) { Slicer_Open(); };
  // The height the Default layout gives the bottom panel.
  if (!dockBottomHeight) dockBottomHeight = BottomPanel_ReadableHeight;
  // The Level Panel's definition pages.
  if (!LevelDefs_Page) LevelDefs_Install();
  // Unlike the guarded installs above, LevelRules_Install runs on every call.
  LevelRules_Install();
  // Everything below runs only while the table is empty, so later calls keep the rows, their
  // applied keymap and any plugin commands.
  if (!GlobalActions.empty()) return;
  // The code editor's side.
  Code_InstallSeams();
  Dialogs_InstallSeams();
  LevelEditor_InstallSeams();
  // The timeline and the state-machine graph take Delete, copy and paste.
  if (!actionSeams.graphFocused) actionSeams.graphFocused = [] { return animTimelineFocused || stateGraphFocused; };
  Playtest_InstallHooks();
  Export_InstallHooks();
  // Scene rows take shortcuts only on the Game tab and only while neither text nor code has focus
  // (see in_scope).
  constexpr Action_Scope GLOBAL = Action_Scope::Global, SCENE = Action_Scope::Scene;
  // P and CTRL are separate bits: both need Control held in Shortcuts_Pick, but a CTRL chord
  // scores higher there, and Chord_Parse produces only P.
  constexpr int P = CHORD_PRIMARY, SHIFT = CHORD_SHIFT, ALT = CHORD_ALT, CTRL = CHORD_CTRL;
  // Row fields in order: id, menu, label, scope, chords with unused slots as zero keys, repeat
  // while held, run, then optional enabled and checked. Order matters on score ties. F8 matches
  // both Stop Game (score 10) and Continue (11), so Continue is asked first and wins while a
  // script is stopped; otherwise Stop Game runs if the game is running.
  GlobalActions = {
      {"palette.commands", "View", "Command Palette", GLOBAL, {{ImGuiKey_P, P | SHIFT}, {ImGuiKey_F1, 0}}, false,
       Palette_OpenCommands},
      {"palette.files", "View", "Go to File", GLOBAL, {{ImGuiKey_P, P}}, false, Palette_OpenFiles},
      {"file.save", "File", "Save", GLOBAL, {{ImGuiKey_S, P}}, false, Editor_SaveCurrentScene},
      {"file.save_as", "File", "Save As...", GLOBAL, {{ImGuiKey_S, P | SHIFT}}, false, Editor_SaveAsActive},
      {"file.revert", "File", "Revert Scene", GLOBAL, {}, false, Editor_RevertScene, Editor_CanRevert},
      {"file.new_project", "File", "New Project...", GLOBAL, {}, false, new_project},
      {"file.open_project", "File", "Open Project...", GLOBAL, {{ImGuiKey_O, P | SHIFT}}, false,
       Editor_OpenProjectDialog},
      {"file.save_all", "File", "Save All (Scenes and Scripts)", GLOBAL, {{ImGuiKey_S, P | ALT}}, false,
       Editor_SaveAll},
      {"file.settings", "File", "Settings...", GLOBAL, {{ImGuiKey_Comma, P}}, false, open_settings},
      {"file.project_settings", "File", "Project Settings...", GLOBAL, {}, false, ProjectSettingsDialog_Open},
      {"file.export", "File", "Export .tovek Package...", GLOBAL, {}, false, Toolbar_ExportTovek},
      {"file.open_web_export", "File", "Open Web Export in Browser", GLOBAL, {}, false,
       seam<&Action_Seams::openWebExport>, ask<&Action_Seams::webExportKnown>},
      {"file.export_standalone", "File", "Export Standalone Game...", GLOBAL, {}, false,
       seam<&Action_Seams::exportStandalone>, not_building},
      {"file.quit", "File", "Quit", GLOBAL, {{ImGuiKey_Q, P}}, false, run_quit},
      {"game.play", "Game", "Play Project", GLOBAL, {{ImGuiKey_F5, 0}}, false, play<false>, can_play},
      {"game.play_scene", "Game", "Play Current Scene", GLOBAL, {{ImGuiKey_F6, 0}}, false, play<true>, can_play},
      {"game.stop", "Game", "Stop Game", GLOBAL, {{ImGuiKey_F5, SHIFT}, {ImGuiKey_F8, 0}}, false,
       seam<&Action_Seams::stopGame>, game_running},
      {"game.pause", "Game", "Pause Game", GLOBAL, {{ImGuiKey_F9, 0}}, false, seam<&Action_Seams::togglePause>,
       game_linked, game_paused},
      {"game.step", "Game", "Step One Frame", GLOBAL, {{ImGuiKey_F9, SHIFT}}, false, seam<&Action_Seams::stepGame>,
       game_linked},
      {"game.restart", "Game", "Restart Game", GLOBAL, {{ImGuiKey_F5, P | SHIFT}}, false,
       seam<&Action_Seams::restartGame>, can_restart},
      {"game.colliders", "Game", "Show Colliders in Game", GLOBAL, {}, false,
       seam<&Action_Seams::toggleGameColliders>, nullptr, ask<&Action_Seams::gameColliders>},
      {"game.simulate", "Game", "Simulate in Editor", GLOBAL, {{ImGuiKey_F7, 0}}, false,
       seam<&Action_Seams::toggleSimulation>, nullptr, is_on<&EditorState::simulating>},
      {"game.save_folder", "Game", "Open Save Data Folder", GLOBAL, {}, false, seam<&Action_Seams::openSaveDataFolder>},
      {"game.delete_save", "Game", "Delete Save Data", GLOBAL, {}, false, seam<&Action_Seams::deleteSaveData>},
      {"view.viewport", "View", "Focus Viewport", GLOBAL, {{ImGuiKey_1, P}}, false, View_FocusViewport},
      {"view.code", "View", "Focus Code Editor", GLOBAL, {{ImGuiKey_2, P}}, false, focus_code, Editor_HasCode},
      {"view.console", "View", "Focus Console", GLOBAL, {{ImGuiKey_J, P}}, false, View_FocusConsole},
      {"debug.continue", "Debug", "Continue", GLOBAL, {{ImGuiKey_F8, 0}}, false, debugger<CONTINUE>, debugger_paused},
      {"debug.step_over", "Debug", "Step Over", GLOBAL, {{ImGuiKey_F10, 0}}, false, debugger<STEP_OVER>,
       debugger_paused},
      {"debug.step_in", "Debug", "Step Into", GLOBAL, {{ImGuiKey_F11, 0}}, false, debugger<STEP_IN>, debugger_paused},
      {"debug.step_out", "Debug", "Step Out", GLOBAL, {{ImGuiKey_F11, SHIFT}}, false, debugger<STEP_OUT>,
       debugger_paused},
      {"help.welcome", "Help", "Welcome", GLOBAL, {}, false, Welcome_Open},
      {"help.reference", "Help", "Scripting Reference", GLOBAL, {}, false, seam<&Action_Seams::openScriptingReference>},
      {"help.level_reference", "Help", "Level Editor Reference", GLOBAL, {}, false, level_reference<OVERVIEW>},
      {"help.level_shortcuts", "Help", "Level Editor Shortcuts", GLOBAL, {}, false, level_reference<SHORTCUTS>},
      {"help.report_bug", "Help", "Report a Bug...", GLOBAL, {}, false, CrashReports_ReportBug},
      {"help.crash_folder", "Help", "Open Crash Reports Folder", GLOBAL, {}, false, CrashReports_OpenCrashFolder},
      {"help.shortcuts", "Help", "Keyboard Shortcuts", GLOBAL, {{ImGuiKey_K, P | SHIFT}}, false, show_shortcuts},
      // Undo and redo stay Global so that they reach the level document on
      // the Level tab, where only Global rows take shortcuts.
      {"edit.undo", "Edit", "Undo", GLOBAL, {{ImGuiKey_Z, P}}, true, undo, can_undo},
      {"edit.redo", "Edit", "Redo", GLOBAL, {{ImGuiKey_Z, P | SHIFT}, {ImGuiKey_Y, P}}, true, redo, can_redo},
      {"view.tab_game", "View", "Game Tab", GLOBAL, {{ImGuiKey_1, P | SHIFT}}, false, show_game_tab, nullptr,
       game_tab_shown},
      {"view.tab_level", "View", "Level Tab (LDtk level editor)", GLOBAL, {{ImGuiKey_2, P | SHIFT}}, false,
       show_level_tab, nullptr, level_tab_shown},
      {"scene.new", "File", "New Scene", SCENE, {{ImGuiKey_N, P}}, false, Toolbar_NewScene},
      {"scene.save", "File", "Save Scene", SCENE, {}, false, Toolbar_SaveScene, Editor_HasScene},
      {"node.add", "Edit", "Add Node...", SCENE, {{ImGuiKey_A, P}}, false, seam<&Action_Seams::addNodeDialog>,
       Editor_HasScene},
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
      {"align.left", "Align", "Align Left Edges", SCENE, {}, false, Editor_AlignLeft, Editor_HasMultiSelection},
      {"align.center_x", "Align", "Align Horizontal Centers", SCENE, {}, false, Editor_AlignCenterX,
       Editor_HasMultiSelection},
      {"align.right", "Align", "Align Right Edges", SCENE, {}, false, Editor_AlignRight, Editor_HasMultiSelection},
      {"align.top", "Align", "Align Top Edges", SCENE, {}, false, Editor_AlignTop, Editor_HasMultiSelection},
      {"align.center_y", "Align", "Align Vertical Centers", SCENE, {}, false, Editor_AlignCenterY,
       Editor_HasMultiSelection},
      {"align.bottom", "Align", "Align Bottom Edges", SCENE, {}, false, Editor_AlignBottom, Editor_HasMultiSelection},
      {"align.distribute_x", "Align", "Distribute Horizontally", SCENE, {}, false, Editor_DistributeX,
       Editor_CanDistribute},
      {"align.distribute_y", "Align", "Distribute Vertically", SCENE, {}, false, Editor_DistributeY,
       Editor_CanDistribute},
      {"tool.select", "Tools", "Select Tool", SCENE, {{ImGuiKey_Q, 0}}, false, use_tool<ToolMode::Select>, nullptr,
       tool_is<ToolMode::Select>},
      {"tool.move", "Tools", "Move Tool", SCENE, {{ImGuiKey_W, 0}}, false, use_tool<ToolMode::Translate>, nullptr,
       tool_is<ToolMode::Translate>},
      {"tool.rotate", "Tools", "Rotate Tool", SCENE, {{ImGuiKey_E, 0}}, false, use_tool<ToolMode::Rotate>, nullptr,
       tool_is<ToolMode::Rotate>},
      {"tool.scale", "Tools", "Scale Tool", SCENE, {{ImGuiKey_R, 0}}, false, use_tool<ToolMode::Scale>, nullptr,
       tool_is<ToolMode::Scale>},
      {"tool.sprite_slicer", "Tools", "Sprite Sheet Slicer...", GLOBAL, {}, false,
       seam<&Action_Seams::openSpriteSlicer>},
      {"tool.pan", "Tools", "Pan Tool", SCENE, {{ImGuiKey_T, 0}}, false, use_tool<ToolMode::Pan>, nullptr,
       tool_is<ToolMode::Pan>},
      {"view.frame", "View", "Frame Selection", SCENE, {{ImGuiKey_F, 0}}, false, View_FrameSelection,
       Editor_HasSelection},
      {"view.reset_zoom", "View", "Reset Zoom (100%)", SCENE, {{ImGuiKey_0, P}}, false, View_ResetZoom},
      {"view.fit_scene", "View", "Fit Scene to View", SCENE, {{ImGuiKey_Home, 0}}, false, Viewport_FitScene},
      {"view.fit_game", "View", "Fit Game View", SCENE, {{ImGuiKey_Home, SHIFT}}, false, Viewport_FitGameView},
      {"view.fit_selection", "View", "Fit Selection", SCENE, {{ImGuiKey_F, SHIFT}}, false, Viewport_FitSelection,
       Editor_HasSelection},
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
      {"view.clear_guides", "View", "Clear Guides", SCENE, {}, false, Editor_ClearGuides, Editor_HasGuides},
      {"view.smart_snap", "View", "Smart Snapping", SCENE, {}, false, toggle<&EditorState::smartSnapping>, nullptr,
       is_on<&EditorState::smartSnapping>},
      {"view.colliders", "View", "Show All Colliders", SCENE, {}, false, toggle<&EditorState::showAllColliders>,
       nullptr, is_on<&EditorState::showAllColliders>},
      {"view.inspector_help", "View", "Inspector Help", GLOBAL, {}, false, toggle<&EditorState::showInspectorHelp>,
       nullptr, is_on<&EditorState::showInspectorHelp>},
      {"view.tab_bars", "View", "Show Tab Bars", GLOBAL, {}, false, run_tab_bars, nullptr, tab_bars_shown},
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
  };
  // The code editor's rows, from "code.reference" to "code.font_reset", sit
  // among the Global rows that follow.
  CodeActions_Append(&GlobalActions);
  // Appended after the code rows, so they lose to them on score ties.
  GlobalActions.push_back({"tool.new_plugin", "Tools", "New Plugin...", GLOBAL, {}, false, new_plugin});
  GlobalActions.push_back({"code.new_script", "Code", "New Script", GLOBAL, {}, false, new_script});
  // Defaults are taken once every row exists and before any keymap is applied, so they hold the
  // built-in chords.
  for (const Action& a : GlobalActions) actionDefaults[a.id] = {a.chords[0], a.chords[1], a.chords[2]};
}

// The row's own chords become its defaults, then a keymap entry for its id replaces them. A row
// already holding the id is overwritten in place, so no duplicate is added. The returned pointer
// lasts only until the table next changes.
Action* Actions_AddPluginCommand(Action row) {
  const std::array<Chord, 3> chords = {row.chords[0], row.chords[1], row.chords[2]};
  actionDefaults[row.id] = chords;
  const auto own = GlobalSettings.keymap.find(row.id);
  if (own != GlobalSettings.keymap.end())
    for (int i = 0; i < 3; ++i) row.chords[i] = own->second[size_t(i)];
  if (Action* same = Action_Find(row.id)) {
    *same = std::move(row);
    return same;
  }
  GlobalActions.push_back(std::move(row));
  return &GlobalActions.back();
}

// Removes every row the plugin owns; erasing shifts the later rows, so any Action* held elsewhere
// may then point at a different row.
void Actions_RemovePlugin(const Plugin* plugin) {
  if (plugin == nullptr) return;
  std::erase_if(GlobalActions, [plugin](const Action& a) { return a.plugin == plugin; });
}

// A linear search that returns the first row with the id, or null.
Action* Action_Find(const std::string& id) {
  for (Action& a : GlobalActions)
    if (a.id == id) return &a;
  return nullptr;
}

namespace {

// A plugin row's enabled or checked answer: its Lua function's result, or
// `absent` when it has none or its plugin does not run. The call's time is
// the plugin's drawing time (plugin_budget.h); once that is used up for the
// frame, a row that is only shown is not asked (disabled and unchecked),
// while one the user chose (`always`) still is.
bool plugin_bool(EditorState* state, const Action& action, int ref, bool absent, bool always) {
  Plugin* plugin = action.plugin;
  // A missing reference, or a plugin that is not running or has no Lua state, gives the caller's
  // absent value without touching the budget.
  if (ref < 0 || plugin == nullptr || plugin->state != Plugin_State::Running || plugin->lua == nullptr ||
      plugin->lua->L == nullptr)
    return absent;
  if (!PluginBudget_DrawBegin(plugin, always)) return false;
  lua_State* L = plugin->lua->L;
  // The function is pushed from the registry by its reference and called with no arguments and one
  // result; when the call fails the answer stays false.
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  const std::string label = action.label;  // the call may move the rows
  bool answer = false;
  if (Plugin_Call(state, plugin, 0, 1, label)) {
    answer = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
  }
  // Reached on both success and failure, so each DrawBegin is closed.
  PluginBudget_DrawEnd();
  return answer;
}

// Whether the row may run now that the user chose it (a pressed shortcut,
// a chosen command).
bool enabled_to_run(EditorState* state, const Action& action) {
  // Plugin rows are asked with always set, so a chosen command is still checked past the frame's
  // budget; a plugin that is not running counts as enabled, and Action_Run then skips the call.
  if (action.plugin != nullptr) return plugin_bool(state, action, action.enabledRef, true, true);
  return !action.enabled || action.enabled(state);
}

}  // namespace

// The answer used for drawing: a row with no enabled function is always enabled, and a plugin row
// reads false once the frame's budget is spent.
bool Action_Enabled(EditorState* state, const Action& action) {
  if (action.plugin != nullptr) return plugin_bool(state, action, action.enabledRef, true, false);
  return !action.enabled || action.enabled(state);
}

// Unchecked when the row has no checked function; for plugin rows, also while the plugin is not
// running.
bool Action_Checked(EditorState* state, const Action& action) {
  if (action.plugin != nullptr) return plugin_bool(state, action, action.checkedRef, false, false);
  return action.checked && action.checked(state);
}

bool Action_Run(EditorState* state, Action* action) {
  if (action == nullptr) return false;
  // A plugin's enabled function may add or remove rows: the row is found
  // again by its id.
  const std::string id = action->id;
  // The assignment finds the row again after enabled_to_run, whose plugin call may have moved
  // rows; a row removed meanwhile makes the run return false.
  if (!enabled_to_run(state, *action) || (action = Action_Find(id)) == nullptr) return false;
  Crash_Note("action " + action->id);
  // Moves the id to the front: running a over [b, a, c] gives [a, b, c], and a new id pushes the
  // oldest off once the cap is reached.
  auto& recent = recentActions;
  const auto seen = std::find(recent.begin(), recent.end(), action->id);
  if (seen != recent.end()) recent.erase(seen);
  recent.insert(recent.begin(), action->id);
  if (recent.size() > RECENT_ACTIONS_MAX) recent.resize(RECENT_ACTIONS_MAX);
  // A built-in row with no run function still counts as run and is recorded as recent.
  if (action->plugin == nullptr) {
    if (action->run) action->run(state);
    return true;
  }
  // For plugin rows the result is true whatever the plugin's state; the Lua call is skipped while
  // the plugin is not running or the row has no run reference.
  Plugin* plugin = action->plugin;
  if (plugin->state == Plugin_State::Running && plugin->lua != nullptr && plugin->lua->L != nullptr &&
      action->runRef >= 0) {
    lua_rawgeti(plugin->lua->L, LUA_REGISTRYINDEX, action->runRef);
    // The run may add commands, moving the rows: the label is copied first.
    const std::string label = action->label;
    Plugin_Call(state, plugin, 0, 0, label);
  }
  return true;
}

// An unknown id gives a null row, so the run returns false.
bool Action_Run(EditorState* state, const std::string& id) { return Action_Run(state, Action_Find(id)); }

// Builds the label shown in menus: empty when there is no key; CHORD_PRIMARY and CHORD_CTRL both
// print "Ctrl", in the order Ctrl, Alt, Shift, so {S, P | SHIFT} gives "Ctrl+Shift+S".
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
    case ImGuiKey_Comma: return text + "Comma";
    case ImGuiKey_Minus: return text + "-";
    case ImGuiKey_Slash: return text + "/";
    case ImGuiKey_Equal: return text + "=";
    case ImGuiKey_LeftBracket: return text + "[";
    case ImGuiKey_RightBracket: return text + "]";
    default: break;
  }
  // ImGuiKey's digits and letters each form one run, so ImGuiKey_7 maps to '7' and ImGuiKey_C to
  // 'C'.
  if (key >= ImGuiKey_0 && key <= ImGuiKey_9) return text + char('0' + (key - ImGuiKey_0));
  if (key >= ImGuiKey_A && key <= ImGuiKey_Z) return text + char('A' + (key - ImGuiKey_A));
  // Tab, Backspace, Space, Enter, the function keys and the rest go by
  // their names in the GUI's key table.
  return text + ImGui::GetKeyName(ImGuiKey(key));
}

// The text is split on '+': every part before the last must be a modifier, and the last part is
// the key, matched without regard to case against Chord_Text's own names, so "Ctrl+Shift+S" parses
// back to {S, PRIMARY | SHIFT}. The chord is cleared first, so a failed parse leaves it empty.
bool Chord_Parse(std::string_view text, Chord* chord) {
  *chord = Chord{};
  int mods = 0;
  size_t at = 0;
  while (true) {
    const size_t plus = text.find('+', at);
    // The last part runs to the end of the text; every part is lowercased before it is compared.
    const std::string part = Text_Lower(text.substr(at, plus == std::string_view::npos ? std::string_view::npos : plus - at));
    if (plus == std::string_view::npos) {
      // The key: any keyboard key but the modifiers, by the name Chord_Text
      // gives it; "," is the comma key too.
      if (part.empty()) return false;
      // A trailing '+' as in "Ctrl+" gives an empty key and fails above, while "Ctrl+," works
      // through this case as well as through the name "Comma".
      if (part == ",") {
        *chord = Chord{ImGuiKey_Comma, mods};
        return true;
      }
      // Tries each named keyboard key below the gamepad range except the modifier keys, comparing
      // lowercased Chord_Text names; "f5" matches ImGuiKey_F5, and the first match wins.
      for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_GamepadStart; ++key) {
        if (key >= ImGuiKey_LeftCtrl && key <= ImGuiKey_RightSuper) continue;
        if (Text_Lower(Chord_Text(Chord{key, 0})) == part) {
          *chord = Chord{key, mods};
          return true;
        }
      }
      return false;
    }
    // "ctrl", "cmd" and "primary" all set the primary bit; a repeated modifier sets the same bit
    // again, and an unknown one fails the whole parse.
    if (part == "cmd" || part == "ctrl" || part == "primary") mods |= CHORD_PRIMARY;
    else if (part == "shift") mods |= CHORD_SHIFT;
    else if (part == "alt" || part == "opt") mods |= CHORD_ALT;
    else return false;
    // Continues after the '+'; a text that starts with '+' gives an empty first part, which is an
    // unknown modifier and fails.
    at = plus + 1;
  }
}

// Joins the set chords with "  /  ", skipping empty slots; Redo gives "Ctrl+Shift+Z  /  Ctrl+Y".
std::string Action_AllShortcutsText(const Action& action) {
  std::string text;
  for (const Chord& c : action.chords) {
    if (c.key == 0) continue;
    if (!text.empty()) text += "  /  ";
    text += Chord_Text(c);
  }
  return text;
}

// Each row takes its keymap entry if there is one, else its recorded defaults, else no chords, so
// removing an id from the keymap restores its built-in chords. When no defaults were recorded they
// are taken from the rows as they stand.
void Actions_ApplyKeymap(const Editor_Keymap& keymap) {
  if (actionDefaults.empty()) {
    for (const Action& a : GlobalActions) actionDefaults[a.id] = {a.chords[0], a.chords[1], a.chords[2]};
  }
  for (Action& a : GlobalActions) {
    const auto own = keymap.find(a.id);
    const auto builtIn = actionDefaults.find(a.id);
    const std::array<Chord, 3> chords = own != keymap.end()           ? own->second
                                        : builtIn != actionDefaults.end() ? builtIn->second
                                                                          : std::array<Chord, 3>{};
    for (int i = 0; i < 3; ++i) a.chords[i] = chords[size_t(i)];
  }
}

// Only the first chord is shown. Checked is asked before enabled, and the row is found again
// between the two because a plugin's function may move rows; a row that has vanished draws
// disabled, and a click runs by id, which checks enabled again.
void Actions_MenuItem(EditorState* state, const std::string& id, const char* label) {
  Action* a = Action_Find(id);
  if (!a) return;
  const std::string text = label ? label : a->label;
  const std::string shortcut = Chord_Text(a->chords[0]);
  // Asked only here, where the row is drawn; a plugin's function may move
  // the rows, so nothing of the row is kept across the calls.
  const bool checked = Action_Checked(state, *a);
  a = Action_Find(id);
  const bool enabled = a && Action_Enabled(state, *a);
  if (Drive_MenuItem(text.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), checked, enabled))
    Action_Run(state, id);
}

namespace {

// The find-bar rows that stay live while the find bar has the keyboard; every other Code row is
// blocked then.
bool code_find_action(const std::string& id) {
  for (const char* allowed : {"code.find", "code.find_next", "code.find_prev", "code.replace", "code.save"})
    if (id == allowed) return true;
  return false;
}

// Whether the row may take part in this frame's dispatch.
bool in_scope(const Action& a, const Shortcut_Frame& f) {
  // Text focus blocks Scene and Global rows, but code-editor focus, which is also text focus,
  // still lets Global rows through: a plain text field leaves no row in scope, code focus allows
  // Code and Global rows, and no focus allows Scene and Global rows.
  const bool sceneBlocked = f.textFocus || f.codeFocus;
  const bool globalAllowed = !f.textFocus || f.codeFocus;
  // On the Level tab only Global rows take part, minus the four ids listed below.
  if (f.levelTab) {
    if (a.scope != Action_Scope::Global || !globalAllowed) return false;
    for (const char* held : {"view.code", "file.revert", "file.save_as", "view.viewport"})
      if (a.id == held) return false;
    return true;
  }
  switch (a.scope) {
    case Action_Scope::Code: return f.codeFocus && (!f.findFocus || code_find_action(a.id));
    // While the timeline or the state-machine graph has the keyboard, "node." rows step aside, so
    // Delete, copy and paste reach the graph.
    case Action_Scope::Scene: return !sceneBlocked && !(f.graphFocus && a.id.rfind("node.", 0) == 0);
    case Action_Scope::Global: return globalAllowed;
  }
  return false;
}

// repeat is the row's flag, so rows such as nudge and zoom fire again while the key is held.
bool gui_pressed(int key, bool repeat) { return ImGui::IsKeyPressed(ImGuiKey(key), repeat); }

}  // namespace

Action* Shortcuts_Pick(EditorState* state, const Shortcut_Frame& f) {
  // The rows whose chord is pressed, best first; only those are asked
  // whether they are enabled, best first, until one is.
  struct Candidate {
    int score;
    size_t row;
  };
  std::vector<Candidate> pressed;
  for (size_t i = 0; i < GlobalActions.size(); ++i) {
    const Action& a = GlobalActions[i];
    if (!in_scope(a, f)) continue;
    int best = 0;
    for (const Chord& c : a.chords) {
      // Modifiers must match exactly: Shift, Alt and Control held must equal the chord's, so
      // holding Ctrl+Shift+Z does not fire a plain Ctrl+Z row.
      if (c.key == 0 || !f.pressed || !f.pressed(c.key, a.repeat)) continue;
      const bool ctrlWanted = (c.mods & (CHORD_PRIMARY | CHORD_CTRL)) != 0;
      if (f.shift != ((c.mods & CHORD_SHIFT) != 0) || f.alt != ((c.mods & CHORD_ALT) != 0) || f.ctrl != ctrlWanted)
        continue;
      // Score: 10, or 20 when the chord names the literal Control key and it is held, plus 5 for
      // Code rows and 1 for debug rows; a row keeps the best score among its chords.
      int score = ((c.mods & CHORD_CTRL) && f.ctrl) ? 20 : 10;
      if (a.scope == Action_Scope::Code) score += 5;
      if (a.id.rfind("debug.", 0) == 0) score += 1;  // enabled: a script is stopped
      best = std::max(best, score);
    }
    if (best > 0) pressed.push_back({best, i});
  }
  // The higher score first, the earlier row on a tie.
  std::stable_sort(pressed.begin(), pressed.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // Ids are copied because the enabled calls below may reallocate GlobalActions, which would leave
  // the stored indexes pointing at other rows.
  std::vector<std::string> ids;
  for (const Candidate& c : pressed) ids.push_back(GlobalActions[c.row].id);
  // A plugin's enabled function may add or remove rows: each is found by
  // its id when it is asked.
  for (const std::string& id : ids) {
    Action* a = Action_Find(id);
    // The second Action_Find picks the row up again after enabled_to_run; the first enabled
    // candidate wins, so a disabled higher-scored row lets a lower one take the key.
    if (a && enabled_to_run(state, *a) && (a = Action_Find(id)) != nullptr) return a;
  }
  return nullptr;
}

void Shortcuts_Dispatch(EditorState* state) {
  // Nothing dispatches while any popup is open at any level, so the popup gets the keys.
  if (GlobalActions.empty() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    return;
  const ImGuiIO& io = ImGui::GetIO();
  Shortcut_Frame f;
  // Each focus flag is false while its seam is not installed.
  f.codeFocus = actionSeams.codeFocused && actionSeams.codeFocused();
  f.findFocus = actionSeams.findFocused && actionSeams.findFocused();
  f.graphFocus = actionSeams.graphFocused && actionSeams.graphFocused();
  f.textFocus = io.WantTextInput;
  f.levelTab = rootTabs.levelActive;
  // Control is read from the left and right Control keys directly; Shift and Alt come from ImGui's
  // io flags.
  f.ctrl = ImGui::IsKeyDown(ImGuiKey_LeftCtrl) || ImGui::IsKeyDown(ImGuiKey_RightCtrl);
  f.shift = io.KeyShift;
  f.alt = io.KeyAlt;
  // Shortcuts_Pick reads keys only through this pointer; here it is ImGui's key-press query.
  f.pressed = gui_pressed;
  // The picked row goes through Action_Run, which asks enabled once more before running it.
  if (Action* a = Shortcuts_Pick(state, f)) Action_Run(state, a);
}
