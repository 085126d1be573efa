// The command table's rows, their chords and key map, running rows, and the
// operations other parts install (recorded by a fake here).

#include "editor/shell/actions.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/code_actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/name_prompt.h"
#include "editor/shell/palette.h"
#include "editor/shell/settings.h"
#include "editor/shell/status_bar.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"

namespace {

// The ids of the built-in rows in table order; its length must equal ACTIONS_BUILTIN_COUNT, so a
// new built-in row needs its id added here at the same position.
const char* const TABLE_ORDER[] = {
    "palette.commands", "palette.files", "file.save", "file.save_as", "file.revert", "file.new_project",
    "file.open_project", "file.save_all", "file.settings", "file.project_settings", "file.export",
    "file.open_web_export", "file.export_standalone", "file.quit", "game.play", "game.play_scene", "game.stop",
    "game.pause", "game.step", "game.restart", "game.colliders", "game.simulate", "game.save_folder",
    "game.delete_save", "view.viewport", "view.code", "view.console", "debug.continue", "debug.step_over",
    "debug.step_in", "debug.step_out", "help.welcome", "help.reference", "help.level_reference",
    "help.level_shortcuts", "help.report_bug", "help.crash_folder", "help.shortcuts", "edit.undo", "edit.redo",
    "view.tab_game", "view.tab_level", "scene.new", "scene.save", "node.add", "node.copy", "node.cut", "node.paste",
    "node.duplicate", "node.delete", "node.lock", "node.editor_hide", "node.rename", "node.select_all",
    "node.deselect", "node.nudge_left", "node.nudge_right", "node.nudge_up", "node.nudge_down", "align.left",
    "align.center_x", "align.right", "align.top", "align.center_y", "align.bottom", "align.distribute_x",
    "align.distribute_y", "tool.select", "tool.move", "tool.rotate", "tool.scale", "tool.sprite_slicer", "tool.pan",
    "view.frame", "view.reset_zoom", "view.fit_scene", "view.fit_game", "view.fit_selection", "view.zoom_in",
    "view.zoom_out", "view.grid", "view.bounds", "view.camera_frames", "view.rulers", "view.clear_guides",
    "view.smart_snap", "view.colliders", "view.inspector_help", "view.tab_bars", "scene.close_tab", "scene.next_tab",
    "scene.prev_tab", "view.vision_protanopia", "view.vision_deuteranopia", "view.vision_tritanopia",
    "view.snap_grid", "view.snap_rotation", "code.reference", "code.clipboard_history", "code.copy_path",
    "code.copy_absolute_path", "code.copy_location", "code.copy_markdown", "code.wrap_if", "code.wrap_do",
    "code.wrap_function", "code.expand_selection", "code.shrink_selection", "code.skip_occurrence",
    "code.cursors_line_ends", "code.undo_cursor", "code.select_inside", "code.matching_bracket", "code.fold",
    "code.unfold", "code.fold_all", "code.unfold_all", "code.soft_wrap", "code.inlay_hints", "code.nav_back",
    "code.nav_forward", "code.next_diagnostic", "code.prev_diagnostic", "code.next_change", "code.prev_change",
    "code.outline", "code.workspace_symbols", "code.find_in_files", "code.peek_definition", "code.peek_references",
    "code.code_actions", "code.extract_local", "code.extract_method", "code.inline_variable",
    "code.toggle_property_access", "code.toggle_vec2", "code.local_history", "code.show_in_inspector", "code.save",
    "code.close", "code.reopen", "code.next_tab", "code.prev_tab", "code.undo", "code.redo", "code.cut", "code.copy",
    "code.paste", "code.select_all", "code.select_line", "code.comment", "code.indent", "code.outdent",
    "code.move_up", "code.move_down", "code.duplicate_down", "code.duplicate_up", "code.delete_line",
    "code.newline_below", "code.newline_above", "code.join_lines", "code.delete_to_line_start", "code.select_next",
    "code.select_all_occurrences", "code.cursor_above", "code.cursor_below", "code.find", "code.replace",
    "code.find_next", "code.find_prev", "code.goto_line", "code.complete", "code.signature", "code.definition",
    "code.references", "code.rename", "code.format", "code.font_bigger", "code.font_smaller", "code.font_reset",
    "tool.new_plugin", "code.new_script",
};

// What the installed operations were asked to do, in order.
std::vector<std::string> actionCalls;
// Values the fakes report: scriptCount returns openScripts, codeFocused returns codeHasFocus and
// procsDebuggerStopped returns debuggerStopped.
int openScripts = 0;
bool codeHasFocus = false;
bool debuggerStopped = false;

// One instantiation per name array, so each recorder needs no capture yet pushes its own name;
// record<stopGame> pushes "stopGame".
template <const char* Name>
void record(EditorState*) { actionCalls.push_back(Name); }
// Answers true to any of the yes-or-no queries it is installed for.
template <const char* Name>
bool yes(EditorState*) { return true; }

// Defines a char array holding its own name, e.g. RECORDER(levelSave) gives levelSave[] =
// "levelSave"; a namespace-scope array's address can be a template argument for record.
#define RECORDER(name) constexpr char name[] = #name
RECORDER(stopGame); RECORDER(togglePause); RECORDER(stepGame); RECORDER(restartGame);
RECORDER(toggleGameColliders); RECORDER(openSaveDataFolder); RECORDER(deleteSaveData); RECORDER(openWebExport);
RECORDER(exportStandalone); RECORDER(toggleSimulation); RECORDER(projectChanged); RECORDER(levelSave);
RECORDER(levelUndo); RECORDER(levelRedo); RECORDER(focusCode); RECORDER(openScriptingReference);
RECORDER(openSpriteSlicer); RECORDER(addNodeDialog);
#undef RECORDER
// Only a template argument for yes; its text is never recorded.
constexpr char any[] = "any";

// Installs a recording fake for every operation; removes them at the end.
class RecordedActions : public ::testing::Test {
 protected:
  // Rebuilds the table and resets every shared value the rows read; GlobalSettings is saved and
  // replaced by the defaults, then restored in TearDown, so every test starts from the same
  // settings.
  void SetUp() override {
    Actions_Init();
    actionCalls.clear();
    recentActions.clear();
    openScripts = 0;
    codeHasFocus = false;
    debuggerStopped = false;
    rootTabs.levelActive = false;
    savedSettings = GlobalSettings;
    GlobalSettings = Editor_DefaultSettings();
    codeFontOverride = 0;
    Action_Seams& s = actionSeams;
    // One fake serves both play rows: the flag chooses "play scene" or "play project".
    s.playRequest = [](EditorState*, bool sceneOnly) { actionCalls.push_back(sceneOnly ? "play scene" : "play project"); };
    s.stopGame = record<stopGame>;
    s.togglePause = record<togglePause>;
    s.stepGame = record<stepGame>;
    s.restartGame = record<restartGame>;
    s.toggleGameColliders = record<toggleGameColliders>;
    s.openSaveDataFolder = record<openSaveDataFolder>;
    s.deleteSaveData = record<deleteSaveData>;
    s.openWebExport = record<openWebExport>;
    s.webExportKnown = yes<any>;
    s.exportStandalone = record<exportStandalone>;
    s.toggleSimulation = record<toggleSimulation>;
    s.projectChanged = record<projectChanged>;
    s.levelSave = record<levelSave>;
    s.levelUndo = record<levelUndo>;
    s.levelRedo = record<levelRedo>;
    s.levelCanUndo = yes<any>;
    s.levelCanRedo = yes<any>;
    // Records the topic after a fixed prefix, e.g. "level reference overview".
    s.levelReference = [](EditorState*, const char* topic) { actionCalls.push_back(std::string("level reference ") + topic); };
    s.scriptCount = [] { return openScripts; };
    s.codeFocused = [] { return codeHasFocus; };
    // Records the command's number and its argument in the same text that code_call builds.
    s.codeCommand = [](EditorState*, Code_Cmd command, int argument) {
      actionCalls.push_back("code " + std::to_string(int(command)) + " " + std::to_string(argument));
    };
    s.focusCode = record<focusCode>;
    // Reports two saved scripts, which the save-all test expects to see in its log line.
    s.saveModifiedScripts = [](EditorState*) { return 2; };
    s.openScriptingReference = record<openScriptingReference>;
    s.newScriptDialog = [](EditorState*, const char* name) { actionCalls.push_back(std::string("new script ") + name); };
    s.openSpriteSlicer = record<openSpriteSlicer>;
    s.addNodeDialog = record<addNodeDialog>;
    // The debugger query is not part of actionSeams, so TearDown clears it on its own.
    procsDebuggerStopped = [] { return debuggerStopped; };
  }
  // An empty Action_Seams leaves every operation uninstalled for the tests that follow.
  void TearDown() override {
    actionSeams = Action_Seams{};
    procsDebuggerStopped = nullptr;
    GlobalSettings = savedSettings;
    codeFontOverride = 0;
    recentActions.clear();
    settingsPath.clear();
  }
  Editor_Settings savedSettings;
};

// Expected text of one code command, e.g. (StepTab, -1) gives "code " plus the enum's number plus
// " -1".
std::string code_call(Code_Cmd command, int argument) {
  return "code " + std::to_string(int(command)) + " " + std::to_string(argument);
}

}  // namespace

// Init runs twice: the second call must rebuild the table, not append a second copy of the rows.
TEST(ActionTable, HoldsTheBuiltInRowsOnceInTheirOrder) {
  Actions_Init();
  Actions_Init();
  ASSERT_EQ(std::size(TABLE_ORDER), ACTIONS_BUILTIN_COUNT);
  ASSERT_EQ(GlobalActions.size(), ACTIONS_BUILTIN_COUNT);
  for (size_t i = 0; i < ACTIONS_BUILTIN_COUNT; ++i) {
    const Action& a = GlobalActions[i];
    EXPECT_EQ(a.id, TABLE_ORDER[i]) << i;
    EXPECT_FALSE(a.label.empty()) << a.id;
    EXPECT_NE(a.run, nullptr) << a.id;
    // Code-scope rows are the code editor's; three "code." rows are Global.
    const bool globalCode = a.id == "code.workspace_symbols" || a.id == "code.find_in_files" ||
                            a.id == "code.new_script";
    // Code scope exactly when the id starts with "code." (rfind at position 0 is a starts-with
    // test) and is not one of the three global code rows.
    EXPECT_EQ(a.scope == Action_Scope::Code, a.id.rfind("code.", 0) == 0 && !globalCode) << a.id;
  }
}

TEST(ActionTable, EveryDefaultChordSurvivesTheSettingsFile) {
  Actions_Init();
  // Every chord through its text: the physical Ctrl bit reads back as the
  // primary one, which is the same key on this platform.
  for (const Action& a : GlobalActions) {
    for (const Chord& c : a.chords) {
      // Key 0 marks an empty chord slot, which has no text to read back.
      if (c.key == 0) continue;
      const std::string text = Chord_Text(c);
      // Non-zero starting values, so a parse that left the fields untouched would fail the checks.
      Chord back{7, 7};
      ASSERT_TRUE(Chord_Parse(text, &back)) << a.id << " " << text;
      EXPECT_EQ(back.key, c.key) << text;
      // The Ctrl bit is expected back as the primary bit with the other bits kept, e.g. CHORD_CTRL
      // | CHORD_SHIFT reads back as CHORD_PRIMARY | CHORD_SHIFT.
      const int mods = (c.mods & CHORD_CTRL) ? (c.mods & ~CHORD_CTRL) | CHORD_PRIMARY : c.mods;
      EXPECT_EQ(back.mods, mods) << text;
    }
  }
  // The whole table as key map overrides, written and read back.
  Editor_Settings s;
  // All three slots of every row become overrides, so the parsed key map must hold one entry per
  // row.
  for (const Action& a : GlobalActions) s.keymap[a.id] = {a.chords[0], a.chords[1], a.chords[2]};
  Editor_Settings back;
  settings_from_ini(settings_to_ini(s), &back);
  ASSERT_EQ(back.keymap.size(), GlobalActions.size());
  for (const Action& a : GlobalActions) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.keymap.at(a.id)[size_t(i)].key, a.chords[i].key) << a.id << " " << i;
  }
  // Each override is written as an "id = chord" line.
  EXPECT_NE(settings_to_ini(s).find("\nfile.settings = Ctrl+Comma\n"), std::string::npos);
}

TEST(ActionTable, ChordNamesReadBack) {
  Actions_Init();
  struct Case {
    Chord chord;
    const char* text;
  } cases[] = {
      {{ImGuiKey_Comma, CHORD_PRIMARY}, "Ctrl+Comma"},   {{ImGuiKey_LeftBracket, CHORD_PRIMARY | CHORD_ALT}, "Ctrl+Alt+["},
      {{ImGuiKey_Period, CHORD_PRIMARY}, "Ctrl+Period"}, {{ImGuiKey_Backslash, CHORD_SHIFT}, "Shift+Backslash"},
      {{ImGuiKey_F13, 0}, "F13"},                         {{ImGuiKey_Minus, CHORD_CTRL}, "Ctrl+-"},
      {{ImGuiKey_Equal, CHORD_PRIMARY}, "Ctrl+="},       {{ImGuiKey_Slash, CHORD_PRIMARY}, "Ctrl+/"},
      {{ImGuiKey_Apostrophe, 0}, "Apostrophe"},           {{ImGuiKey_Delete, 0}, "Del"},
      {{ImGuiKey_Escape, CHORD_SHIFT}, "Shift+Esc"},      {{0, CHORD_SHIFT}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Chord_Text(c.chord), c.text);
    // A chord with no key writes as "" and is not parsed.
    if (c.chord.key == 0) continue;
    Chord back;
    ASSERT_TRUE(Chord_Parse(c.text, &back)) << c.text;
    EXPECT_EQ(back.key, c.chord.key) << c.text;
  }
  // A comma written by hand still names the comma key; modifiers are never keys.
  Chord chord;
  // Lower-case modifiers and a literal comma are accepted.
  EXPECT_TRUE(Chord_Parse("ctrl+,", &chord));
  EXPECT_EQ(chord.key, ImGuiKey_Comma);
  // A lone modifier fails to parse and leaves the key at 0.
  EXPECT_FALSE(Chord_Parse("LeftCtrl", &chord));
  EXPECT_EQ(chord.key, 0);
  // A row's chords are joined by two spaces, a slash and two spaces.
  EXPECT_EQ(Action_AllShortcutsText(*Action_Find("edit.redo")), "Ctrl+Shift+Z  /  Ctrl+Y");
}

TEST_F(RecordedActions, RowsCallTheOperationsTheirOwnersInstall) {
  EditorState state;
  Scene scene{};
  Node root{}, a{}, b{}, c{};
  scene.rootNode = &root;
  state.scene = &scene;
  state.selected = &a;
  state.selection = {&a, &b, &c};
  struct Case {
    const char* id;
    std::string want;
    // Optional step run before the row: marking the game as running so stop and restart are
    // enabled, or making the level tab active so undo, redo and save go to the level operations.
    void (*setup)(EditorState*) = nullptr;
  } cases[] = {
      {"game.play", "play project"},
      {"game.play_scene", "play scene"},
      {"game.stop", "stopGame", [](EditorState* s) { s->gameRunning = true; }},
      {"game.restart", "restartGame", [](EditorState* s) { s->gameRunning = true; }},
      {"game.colliders", "toggleGameColliders"},
      {"game.simulate", "toggleSimulation"},
      {"game.save_folder", "openSaveDataFolder"},
      {"game.delete_save", "deleteSaveData"},
      {"file.open_web_export", "openWebExport"},
      {"file.export_standalone", "exportStandalone"},
      {"help.reference", "openScriptingReference"},
      {"help.level_reference", "level reference overview"},
      {"help.level_shortcuts", "level reference shortcuts"},
      {"node.add", "addNodeDialog"},
      {"tool.sprite_slicer", "openSpriteSlicer"},
      {"code.workspace_symbols", code_call(Code_Cmd::WorkspaceSymbols, 0)},
      {"code.new_script", "new script new_script"},
      {"edit.undo", "levelUndo", [](EditorState*) { rootTabs.levelActive = true; }},
      {"edit.redo", "levelRedo", [](EditorState*) { rootTabs.levelActive = true; }},
      {"file.save", "levelSave", [](EditorState*) { rootTabs.levelActive = true; }},
  };
  for (const Case& k : cases) {
    actionCalls.clear();
    // Reset before every case so one case's setup does not carry into the next.
    rootTabs.levelActive = false;
    state.gameRunning = false;
    if (k.setup) k.setup(&state);
    EXPECT_TRUE(Action_Run(&state, k.id)) << k.id;
    // Each row must call exactly one operation, exactly once.
    EXPECT_EQ(actionCalls, std::vector<std::string>{k.want}) << k.id;
  }
  rootTabs.levelActive = false;
  // Without their operations the rows do nothing and do not fail.
  actionSeams = Action_Seams{};
  actionCalls.clear();
  for (const Case& k : cases) Action_Run(&state, k.id);
  EXPECT_TRUE(actionCalls.empty());
}

// The prompt rows fill the shared prompt with their kind and default text; both are reset
// afterwards so they stay out of later tests.
TEST_F(RecordedActions, PromptRowsAndSaveAllCountScripts) {
  EditorState state;
  EXPECT_TRUE(Action_Run(&state, "file.new_project"));
  EXPECT_EQ(prompt.kind, Prompt_Kind::NewProject);
  EXPECT_STREQ(prompt.text, "../my_game");
  EXPECT_TRUE(Action_Run(&state, "tool.new_plugin"));
  EXPECT_EQ(prompt.kind, Prompt_Kind::NewPlugin);
  EXPECT_STREQ(prompt.text, "My Plugin");
  prompt = Name_Prompt{};
  EXPECT_TRUE(Action_Run(&state, "file.save_all"));
  ASSERT_FALSE(state.log.empty());
  // The script count comes from the saveModifiedScripts fake.
  EXPECT_EQ(state.log.back().message, "Saved 0 scene(s) and 2 script(s)");
  EXPECT_TRUE(Action_Run(&state, "help.shortcuts"));
  EXPECT_TRUE(showShortcutsWindow);
  showShortcutsWindow = false;
  EXPECT_TRUE(Action_Run(&state, "palette.files"));
  EXPECT_TRUE(pal.open);
  EXPECT_EQ(pal.mode, Palette_Mode::Files);
  pal = Palette_State{};
}

TEST_F(RecordedActions, EnabledTestsOfThePlayAndDebuggerRows) {
  EditorState state;
  struct Case {
    const char* id;
    bool running, building, linked, stopped, want;
  } cases[] = {
      {"game.play", false, false, false, false, true},       {"game.play", true, false, false, false, false},
      {"game.play_scene", false, true, false, false, false}, {"game.stop", false, false, false, false, false},
      {"game.pause", true, false, true, false, true},        {"game.pause", true, false, false, false, false},
      {"game.step", true, false, true, true, false},         {"game.restart", false, true, false, false, false},
      {"debug.continue", true, false, true, true, true},     {"debug.step_in", true, false, true, false, false},
      {"code.next_diagnostic", true, false, true, true, false}, {"code.next_diagnostic", true, false, true, false, true},
      {"file.export_standalone", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    state.gameRunning = c.running;
    state.building = c.building;
    // Linked means a live remote link: a writer value of 1 and connected; -1 and not connected
    // means no link.
    remote.writer = c.linked ? 1 : -1;
    remote.connected = c.linked;
    debuggerStopped = c.stopped;
    // From the table: building disables play, restart and export; pause needs the link; step and
    // next diagnostic turn off while the debugger is stopped, and continue turns on.
    EXPECT_EQ(Action_Enabled(&state, *Action_Find(c.id)), c.want) << c.id;
  }
  remote.writer = -1;
  remote.connected = false;
}

TEST_F(RecordedActions, F8ContinuesAPausedScriptWhateverHasFocus) {
  EditorState state;
  state.gameRunning = true;
  remote.writer = 1;
  remote.connected = true;
  // Static so that the captureless pressed lambda can read it.
  static int pressedKey = 0;
  Shortcut_Frame f;
  f.pressed = [](int key, bool) { return key == pressedKey; };
  pressedKey = ImGuiKey_F8;
  struct Case {
    bool stopped, codeFocus;
    const char* want;
  } cases[] = {
      {false, false, "game.stop"},
      {false, true, "code.next_diagnostic"},
      {true, false, "debug.continue"},
      {true, true, "debug.continue"},
  };
  // F8 is shared: while a script is stopped it always continues it; otherwise it stops the game,
  // or moves to the next diagnostic when the code editor has focus.
  for (const Case& c : cases) {
    debuggerStopped = c.stopped;
    f.codeFocus = c.codeFocus;
    // Code rows also need an open script, so focus comes with one.
    openScripts = c.codeFocus ? 1 : 0;
    const Action* got = Shortcuts_Pick(&state, f);
    EXPECT_EQ(got ? got->id : "(none)", c.want) << c.stopped << c.codeFocus;
  }
  remote.writer = -1;
  remote.connected = false;
}

TEST_F(RecordedActions, CodeRowsNeedAnOpenScript) {
  EditorState state;
  const std::pair<const char*, std::string> rows[] = {
      {"code.reference", code_call(Code_Cmd::Reference, 0)},
      {"code.copy_location", code_call(Code_Cmd::CopyPath, 2)},
      {"code.wrap_do", code_call(Code_Cmd::Wrap, 1)},
      {"code.next_tab", code_call(Code_Cmd::StepTab, 1)},
      {"code.prev_tab", code_call(Code_Cmd::StepTab, -1)},
      {"code.cut", code_call(Code_Cmd::Copy, 1)},
      {"code.copy", code_call(Code_Cmd::Copy, 0)},
      {"code.duplicate_up", code_call(Code_Cmd::Duplicate, 0)},
      {"code.newline_above", code_call(Code_Cmd::InsertLine, 1)},
      {"code.find_prev", code_call(Code_Cmd::FindStep, -1)},
      {"code.format", code_call(Code_Cmd::Format, 0)},
  };
  // With no open script a code row calls nothing; with one it makes exactly its command, e.g.
  // code.cut sends Copy with 1 and code.copy sends Copy with 0.
  for (const auto& [id, want] : rows) {
    actionCalls.clear();
    openScripts = 0;
    Action_Run(&state, id);
    EXPECT_TRUE(actionCalls.empty()) << id;
    openScripts = 1;
    EXPECT_TRUE(Action_Run(&state, id));
    EXPECT_EQ(actionCalls, std::vector<std::string>{want}) << id;
  }
  // Go to Line opens the palette's line mode; Inlay Hints flips its setting.
  EXPECT_TRUE(Action_Run(&state, "code.goto_line"));
  // Go to Line opens the palette in line mode with ":" as its query.
  EXPECT_EQ(pal.mode, Palette_Mode::Line);
  EXPECT_STREQ(pal.query, ":");
  pal = Palette_State{};
  EXPECT_TRUE(Action_Run(&state, "code.inlay_hints"));
  // The defaults set in SetUp have inlay hints on, so one run turns them off.
  EXPECT_FALSE(GlobalSettings.inlay_hints);
  // Saving with the code editor focused saves the script, not the scene.
  codeHasFocus = true;
  actionCalls.clear();
  EXPECT_TRUE(Action_Run(&state, "file.save"));
  EXPECT_EQ(actionCalls, std::vector<std::string>{code_call(Code_Cmd::Save, 0)});
  codeHasFocus = false;
  actionCalls.clear();
  // Without code focus and with the level tab inactive, save reports a project change.
  EXPECT_TRUE(Action_Run(&state, "file.save"));
  EXPECT_EQ(actionCalls, std::vector<std::string>{"projectChanged"});
}

TEST_F(RecordedActions, FontRowsStepFromTheSettingsSize) {
  EditorState state;
  openScripts = 1;
  struct Case {
    float fontSize, from;
    const char* id;
    float want;
  } cases[] = {
      {14, 0, "code.font_bigger", 15}, {14, 0, "code.font_smaller", 13}, {20, 0, "code.font_bigger", 21},
      {20, 0, "code.font_smaller", 19}, {14, 32, "code.font_bigger", 32}, {14, 9, "code.font_smaller", 9},
      {14, 17, "code.font_bigger", 18}, {40, 0, "code.font_bigger", 32}, {14, 17, "code.font_reset", 0},
  };
  // Each step is 1 from the override, or from the settings size when the override is 0, kept
  // within 9 to 32: size 14 with no override gives 15, size 40 gives 32, and reset clears the
  // override to 0.
  for (const Case& c : cases) {
    GlobalSettings.font_size = c.fontSize;
    codeFontOverride = c.from;
    EXPECT_TRUE(Action_Run(&state, c.id));
    EXPECT_FLOAT_EQ(codeFontOverride, c.want) << c.id << " from " << c.from << " size " << c.fontSize;
  }
  // The settings' size becomes the override unless it is the built-in 14.
  GlobalSettings.font_size = 14.5f;
  Editor_ApplySettings(&state);
  EXPECT_FLOAT_EQ(codeFontOverride, 14.5f);
  GlobalSettings.font_size = 14;
  Editor_ApplySettings(&state);
  EXPECT_FLOAT_EQ(codeFontOverride, 0);
}

// Running a row puts it at the front of the recent list with no duplicate: grid, bounds, grid
// leaves grid then bounds.
TEST_F(RecordedActions, RunningKeepsTheRecentListAndDisabledRowsLeaveNoTrace) {
  EditorState state;
  EXPECT_TRUE(Action_Run(&state, "view.grid"));
  EXPECT_TRUE(Action_Run(&state, "view.bounds"));
  EXPECT_TRUE(Action_Run(&state, "view.grid"));
  EXPECT_EQ(recentActions, (std::vector<std::string>{"view.grid", "view.bounds"}));
  // A disabled row is not run and not added to the list.
  EXPECT_FALSE(Action_Run(&state, "game.stop"));  // no game runs
  EXPECT_EQ(recentActions.size(), 2u);
  const char* thirteen[] = {"tool.select", "tool.move", "tool.rotate", "tool.scale", "tool.pan",
                            "view.camera_frames", "view.rulers", "view.smart_snap", "view.colliders",
                            "view.snap_grid", "view.snap_rotation", "view.inspector_help", "view.reset_zoom"};
  // Thirteen more rows make fifteen distinct ids; the list keeps the newest RECENT_ACTIONS_MAX,
  // and ending at tool.move means the oldest three were dropped.
  for (const char* id : thirteen) EXPECT_TRUE(Action_Run(&state, id)) << id;
  ASSERT_EQ(recentActions.size(), RECENT_ACTIONS_MAX);
  EXPECT_EQ(recentActions.front(), "view.reset_zoom");
  EXPECT_EQ(recentActions.back(), "tool.move");
}

TEST_F(RecordedActions, PluginRowsAreAddedReplacedAndRemoved) {
  EditorState state;
  Plugin plugin;  // not running: its rows are recorded but run nothing
  // The override is set before b is added, so the key map applies to b as soon as it is added.
  GlobalSettings.keymap["plugin.p.b"] = {Chord{ImGuiKey_B, CHORD_ALT}, Chord{}, Chord{}};
  Action a{"plugin.p.a", "Plugin", "A", Action_Scope::Global, {{ImGuiKey_F13, 0}}};
  a.plugin = &plugin;
  Action b{"plugin.p.b", "Plugin", "B", Action_Scope::Scene, {{ImGuiKey_F14, 0}}};
  b.plugin = &plugin;
  Actions_AddPluginCommand(a);
  Actions_AddPluginCommand(b);
  a.label = "A again";
  // Adding an id that already exists replaces that row in place, so the table grows by two, not
  // three.
  Actions_AddPluginCommand(a);
  ASSERT_EQ(GlobalActions.size(), ACTIONS_BUILTIN_COUNT + 2);
  EXPECT_EQ(GlobalActions[ACTIONS_BUILTIN_COUNT].label, "A again");  // replaced in its place
  EXPECT_EQ(Action_Find("plugin.p.b")->chords[0].key, ImGuiKey_B);   // the key map's override
  // The row's own chords are kept as its defaults beside the override.
  EXPECT_EQ(actionDefaults.at("plugin.p.b")[0].key, ImGuiKey_F14);
  GlobalSettings.keymap.clear();
  // An empty key map puts every row back to its default chords.
  Actions_ApplyKeymap(GlobalSettings.keymap);
  EXPECT_EQ(Action_Find("plugin.p.b")->chords[0].key, ImGuiKey_F14);
  EXPECT_TRUE(Action_Enabled(&state, *Action_Find("plugin.p.a")));  // no enabled function
  EXPECT_FALSE(Action_Checked(&state, *Action_Find("plugin.p.a")));
  EXPECT_TRUE(Action_Run(&state, "plugin.p.a"));
  EXPECT_EQ(recentActions.front(), "plugin.p.a");
  // Removing the plugin drops every row it added.
  Actions_RemovePlugin(&plugin);
  EXPECT_EQ(GlobalActions.size(), ACTIONS_BUILTIN_COUNT);
  // The defaults entries are erased here so they do not carry into later tests.
  actionDefaults.erase("plugin.p.a");
  actionDefaults.erase("plugin.p.b");
}
