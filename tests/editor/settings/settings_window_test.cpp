// The Settings window on a headless GUI: opening on a tab, Save and Cancel,
// the Plugins tab's live switches surviving Save, folder rows answered after
// the window changed, and the pages' rules without a GUI.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "editor/drive/test_drive.h"
#include "editor/services/native_dialog.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/settings/plugin_switches.h"
#include "editor/settings/settings_window.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/theme.h"
#include "editor/shell/ui_style.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Records each call the stub lifecycle receives, in order, as "start Name" or "stop Name".
std::vector<std::string> lifecycleCalls;

class SettingsWindow : public ::testing::Test {
 protected:
  // The project folder holds a project.json named Demo, and state.project is parsed from the same
  // text, so the two agree until a test changes the file.
  void SetUp() override {
    root = Test_TempDir("tovek_settings_window_");
    state.projectDir = (root / "project").string();
    WriteText(state.projectDir + "/project.json", "{\"name\": \"Demo\"}");
    Project_ParseConfig("{\"name\": \"Demo\"}", &state.project);
    GlobalSettings = Editor_DefaultSettings();
    settingsPath = (root / "settings.ini").string();
    Actions_Init();
    st = Settings_Dialog_State{};
    lifecycleCalls.clear();
    GlobalPlugins.plugins.clear();
    // The start stub marks the plugin Running, but the stop stub only records, so any Off state
    // seen after a stop comes from the caller.
    GlobalPlugins.lifecycle.start = [](EditorState*, Plugin* p) {
      lifecycleCalls.push_back("start " + p->name);
      p->state = Plugin_State::Running;
    };
    GlobalPlugins.lifecycle.stop = [](EditorState*, Plugin* p) { lifecycleCalls.push_back("stop " + p->name); };
  }
  // The plugin list, lifecycle, queued dialog answers and settingsPath are all shared, so each is
  // reset for later tests.
  void TearDown() override {
    GlobalPlugins.plugins.clear();
    GlobalPlugins.lifecycle = {};
    driveDialogAnswers.clear();
    settingsPath.clear();
    GlobalSettings = Editor_DefaultSettings();
    fs::remove_all(root);
  }
  // GlobalPlugins owns the new plugin through unique_ptr, and the returned pointer stays valid
  // until the list is cleared.
  Plugin* AddPlugin(const std::string& name, const std::string& folder, Plugin_State state0) {
    auto p = std::make_unique<Plugin>();
    p->name = name;
    p->folder = folder;
    p->state = state0;
    GlobalPlugins.plugins.push_back(std::move(p));
    return GlobalPlugins.plugins.back().get();
  }
  fs::path root;
  EditorState state;
};

}  // namespace

TEST_F(SettingsWindow, OpensOnTheCommandsTabWithCopiesOfTheFile) {
  // The window shows what project.json holds, also when it changed on disk.
  WriteText(state.projectDir + "/project.json", "{\"name\": \"On Disk\"}");
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  // "file.settings" opens on tab 0, and "file.project_settings" further down opens on tab 2.
  ASSERT_TRUE(Action_Run(&state, "file.settings"));
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_TRUE(Settings_IsOpen(&state));
  EXPECT_EQ(st.tab, 0);
  EXPECT_NE(Drive_Find("settings.page:Basic"), nullptr);
  // The window's copy comes from the file on disk, while state.project still holds "Demo".
  EXPECT_EQ(st.project.name, "On Disk");
  EXPECT_FALSE(st.project.actions.empty());  // the built-in actions fill an empty list

  ASSERT_TRUE(gui.click("settings.tab:plugins", draw));
  EXPECT_EQ(st.tab, 3);
  ASSERT_TRUE(gui.click("settings.cancel", draw));
  EXPECT_FALSE(Settings_IsOpen(&state));

  ASSERT_TRUE(Action_Run(&state, "file.project_settings"));
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(st.tab, 2);
  EXPECT_NE(Drive_Find("settings.name"), nullptr);
}

TEST_F(SettingsWindow, SaveWritesTheProjectAndSettingsAndCloses) {
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  // Edits go into the copies in st, and only Save moves them into state.project and
  // GlobalSettings, writing project.json and settings.ini.
  Settings_Open(&state, 2);
  gui.frame(draw);
  gui.frame(draw);
  st.project.name = "Renamed";
  st.settings.autosave_minutes = 5;
  ASSERT_TRUE(gui.click("settings.save", draw));
  EXPECT_FALSE(Settings_IsOpen(&state));
  EXPECT_EQ(state.project.name, "Renamed");
  EXPECT_EQ(GlobalSettings.autosave_minutes, 5);
  EXPECT_NE(ReadText(state.projectDir + "/project.json").find("\"Renamed\""), std::string::npos);
  EXPECT_NE(ReadText(settingsPath).find("autosave_minutes = 5"), std::string::npos);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "Saved settings (startup scene main)");
}

TEST_F(SettingsWindow, SaveThatCannotWriteTheProjectKeepsTheWindowAndAppliesNothing) {
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  Settings_Open(&state, 0);
  // The project folder is moved to a nested path that does not exist after opening, so writing
  // project.json fails.
  state.projectDir = (root / "gone/deeper").string();
  st.settings.autosave_minutes = 7;
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("settings.save", draw));
  EXPECT_TRUE(Settings_IsOpen(&state));
  // GlobalSettings keeps its default of 0, since the failed Save applies none of the edited
  // settings.
  EXPECT_EQ(GlobalSettings.autosave_minutes, 0);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "Failed to write " + state.projectDir + "/project.json");
}

TEST_F(SettingsWindow, APluginSwitchedOffOnThePluginsTabStaysOffAfterSave) {
  Plugin* p = AddPlugin("Tiles", (root / "home/plugins/tiles").string(), Plugin_State::Running);
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  Settings_Open(&state, 3);
  gui.frame(draw);
  gui.frame(draw);
  // The switch stops the plugin at once, before Save, which shows as the single stop call.
  ASSERT_TRUE(gui.click("plugins.enabled", draw));
  EXPECT_EQ(p->state, Plugin_State::Off);
  EXPECT_EQ(lifecycleCalls, std::vector<std::string>{"stop Tiles"});
  ASSERT_TRUE(gui.click("plugins.trust.toggle", draw));  // "Allow"
  ASSERT_TRUE(gui.click("settings.save", draw));
  // Save records the plugin's folder in plugins_off and sets the trust entry under the project's
  // trust key.
  EXPECT_EQ(GlobalSettings.plugins_off.count(p->folder), 1u);
  EXPECT_TRUE(GlobalSettings.plugin_trust.at(Plugins_TrustKey(&state)));
  const std::string file = ReadText(settingsPath);
  // In settings.ini the folder is written as "folder = true" under a [plugins_off] section.
  EXPECT_NE(file.find("[plugins_off]\n" + p->folder + " = true\n"), std::string::npos) << file;
}

TEST_F(SettingsWindow, TheCodeEditorPagesSwitchesAreKeptBySave) {
  // The starting values are kept, since each click flips a switch and Save must keep the flipped
  // values.
  const bool wrap = GlobalSettings.soft_wrap, hints = GlobalSettings.inlay_hints;
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  Settings_Open(&state, 1);
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("settings.soft-wrap", draw));
  ASSERT_TRUE(gui.click("settings.inlay-hints", draw));
  ASSERT_TRUE(gui.click("settings.save", draw));
  EXPECT_EQ(GlobalSettings.soft_wrap, !wrap);
  EXPECT_EQ(GlobalSettings.inlay_hints, !hints);
}

TEST_F(SettingsWindow, PluginSwitchesFollowTrustAndOrigin) {
  // own lies inside the project folder and user outside it, and that decides which of them waits
  // for trust.
  Plugin* own = AddPlugin("Own", state.projectDir + "/plugins/own", Plugin_State::Blocked);
  Plugin* user = AddPlugin("User", (root / "home/plugins/user").string(), Plugin_State::Off);
  // The plugins_off entry for user is removed once the plugin is switched back on.
  GlobalSettings.plugins_off[user->folder] = true;
  // A user plugin starts whatever the project's trust.
  Plugin_SetOff(&state, user, false);
  EXPECT_EQ(user->state, Plugin_State::Running);
  EXPECT_EQ(GlobalSettings.plugins_off.count(user->folder), 0u);
  // A project plugin waits for the project's trust.
  Plugin_SetOff(&state, own, true);
  // Switched off and on again, own stays Blocked until Plugins_SetTrust gives the project trust,
  // which then starts it.
  Plugin_SetOff(&state, own, false);
  EXPECT_EQ(own->state, Plugin_State::Blocked);
  Plugins_SetTrust(&state, true);
  EXPECT_EQ(own->state, Plugin_State::Running);
  // Reload does nothing to a plugin that is off.
  Plugin_SetOff(&state, own, true);
  lifecycleCalls.clear();
  // The log is cleared first, so any start or stop from Reload would show.
  Plugin_Reload(&state, own);
  EXPECT_TRUE(lifecycleCalls.empty());
}

TEST_F(SettingsWindow, FolderAnswerFindsItsFieldByIdOrNothing) {
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  Settings_Open(&state, 2);
  // Page 4 of the project tab holds the export folder row clicked below.
  st.projectPage = 4;
  gui.frame(draw);
  gui.frame(draw);
  const std::string chosen = (root / "out").string();
  fs::create_directories(chosen);
  // The queued answer stands in for the user's choice and reaches the field only when
  // NativeDialog_Poll runs.
  driveDialogAnswers.push_back({chosen});
  ASSERT_TRUE(gui.click("settings.export-dir.browse", draw));
  // The window reopens before the answer is delivered: the new copy's field
  // takes it.
  Settings_Open(&state, 2);
  gui.frame(draw);
  NativeDialog_Poll(&state);
  EXPECT_EQ(st.project.exportSettings.output_dir, chosen);
  // The chosen folder is also remembered as the export dialog's folder.
  EXPECT_EQ(GlobalSettings.export_dir, chosen);

  // Closed before the answer: nothing is written anywhere.
  driveDialogAnswers.push_back({(root / "elsewhere").string()});
  ASSERT_TRUE(gui.click("settings.export-dir.browse", draw));
  ASSERT_TRUE(gui.click("settings.cancel", draw));
  NativeDialog_Poll(&state);
  EXPECT_EQ(st.project.exportSettings.output_dir, chosen);
  // browseTarget, which names the field waiting for an answer, is cleared by the close.
  EXPECT_TRUE(browseTarget.empty());
}

TEST_F(SettingsWindow, EscapeEndsARecordingBeforeItClosesTheWindow) {
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  Settings_Open(&state, 0);
  // General page 1 holds the keymap rows with their record buttons.
  st.generalPage = 1;
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("settings.key-record:file.save", draw));
  EXPECT_EQ(st.recording, "file.save");
  ImGuiIO& io = ImGui::GetIO();
  auto press = [&](ImGuiKey key) {
    io.AddKeyEvent(key, true);
    gui.frame(draw);
    io.AddKeyEvent(key, false);
    gui.frame(draw);
  };
  // The first Escape ends the recording only, and the window stays open.
  press(ImGuiKey_Escape);
  EXPECT_TRUE(st.recording.empty());
  EXPECT_TRUE(Settings_IsOpen(&state));
  // A recorded key with Ctrl held replaces only the first chord. (The row
  // lies below the visible part of the list; its button was clicked above.)
  st.recording = "edit.redo";
  // Ctrl is sent both as the modifier and as the left Ctrl key, held around the K press and
  // released before one more frame.
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_LeftCtrl, true);
  press(ImGuiKey_K);
  io.AddKeyEvent(ImGuiKey_LeftCtrl, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  gui.frame(draw);
  // edit.redo starts as "Ctrl+Shift+Z  /  Ctrl+Y", and only its first chord became Ctrl+K.
  EXPECT_EQ(keymap_text(st.settings.keymap.at("edit.redo")), "Ctrl+K  /  Ctrl+Y");
  // With nothing recording, Escape now closes the window.
  press(ImGuiKey_Escape);
  EXPECT_FALSE(Settings_IsOpen(&state));
}

TEST(SettingsKeymap, RecordClearResetAndConflicts) {
  Actions_Init();
  // A fresh Editor_Settings has no keymap entries, so every action starts from its built-in
  // chords.
  Editor_Settings s;
  keymap_record(&s, "edit.redo", Chord{ImGuiKey_P, CHORD_PRIMARY | CHORD_SHIFT});
  EXPECT_EQ(keymap_text(keymap_effective(s, "edit.redo")), "Ctrl+Shift+P  /  Ctrl+Y");
  // An entry holding an empty list means no chords at all, while a missing entry falls back to the
  // built-in chords.
  s.keymap["edit.redo"] = {};
  EXPECT_EQ(keymap_text(keymap_effective(s, "edit.redo")), "");
  s.keymap.erase("edit.redo");
  EXPECT_EQ(keymap_text(keymap_effective(s, "edit.redo")), "Ctrl+Shift+Z  /  Ctrl+Y");

  const Action* undo = Action_Find("edit.undo");      // Global, Ctrl+Z
  const Action* frame = Action_Find("view.frame");    // Scene, F
  const Action* select = Action_Find("tool.select");  // Scene, Q
  ASSERT_TRUE(undo && frame && select);
  // A Global command is marked by any command's chord in effect.
  EXPECT_EQ(keymap_conflict(*undo, Chord{ImGuiKey_F, 0}), frame);
  // Two Scene commands with one chord are marked too.
  EXPECT_EQ(keymap_conflict(*select, Chord{ImGuiKey_F, 0}), frame);
  EXPECT_EQ(keymap_conflict(*frame, Chord{ImGuiKey_F, 0}), nullptr);  // its own chord
  // Alt+F11 is used by no action, so there is no conflict.
  EXPECT_EQ(keymap_conflict(*undo, Chord{ImGuiKey_F11, CHORD_ALT}), nullptr);
}

// global_name_problem returns an empty string for a good name, and a repeated name is reported
// only for the later row.
TEST(SettingsGlobals, NameChecksInRowOrder) {
  struct Case {
    std::vector<std::string> names;
    size_t row;
    const char* problem;
  } cases[] = {
      {{"9lives"}, 0, "Not a valid Lua name (letters, digits, _)"},
      {{"lives9"}, 0, ""},
      {{"_private"}, 0, ""},
      {{"caf\xc3\xa9"}, 0, "Not a valid Lua name (letters, digits, _)"},
      {{""}, 0, "Not a valid Lua name (letters, digits, _)"},
      {{"Save", "Save"}, 0, ""},
      {{"Save", "Save"}, 1, "Another global has this name"},
      {{"", ""}, 1, "Another global has this name"},
  };
  for (const Case& c : cases) {
    std::vector<Global_Script> globals;
    for (const std::string& n : c.names) globals.push_back({n, "scripts/a.lua"});
    // The failure message names the row's name.
    EXPECT_EQ(global_name_problem(globals, c.row), c.problem) << c.names[c.row];
  }
}

TEST(SettingsGlobals, AddTakesTheFirstUnusedScript) {
  std::vector<Global_Script> globals;
  const std::vector<std::string> scripts = {"scripts/game_state.lua", "scripts/2d-audio.lua"};
  // Each add picks the first script no global uses yet and names the global after the file's stem.
  // "2d-audio" becomes "_2d_audio", with the hyphen turned into an underscore and an underscore
  // put before the leading digit.
  global_add(&globals, scripts);
  global_add(&globals, scripts);
  global_add(&globals, scripts);  // both used: the first again
  ASSERT_EQ(globals.size(), 3u);
  EXPECT_EQ(globals[0].name, "game_state");
  EXPECT_EQ(globals[1].name, "_2d_audio");
  EXPECT_EQ(globals[1].script, "scripts/2d-audio.lua");
  EXPECT_EQ(globals[2].script, "scripts/game_state.lua");
  EXPECT_EQ(global_name_problem(globals, 2), "Another global has this name");
  std::vector<Global_Script> none;
  // With no scripts at all, the global is named "Global" and has an empty script path.
  global_add(&none, {});
  EXPECT_EQ(none[0].name, "Global");
  EXPECT_EQ(none[0].script, "");
}

TEST(SettingsGeneral, SceneListedOnce) {
  ProjectConfig p;
  p.scenes = {"scenes/a.scene.json"};
  ensure_scene_listed(&p, "scenes/a.scene.json");
  // A scene already listed is not added again, and a new one goes at the end.
  ensure_scene_listed(&p, "scenes/b.scene.json");
  EXPECT_EQ(p.scenes, (std::vector<std::string>{"scenes/a.scene.json", "scenes/b.scene.json"}));
}

TEST_F(SettingsWindow, CancelPutsBackTheSavedThemeAndKeepsTheSettings) {
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  // Applying the saved theme first gives a panel color to compare once Cancel is clicked.
  Theme_Apply(GlobalSettings.theme);
  const ImVec4 saved = UI_BG_PANEL;
  Settings_Open(&state, 0);
  // General page 2 holds the theme editor.
  st.generalPage = 2;
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("theme.preset:Light", draw));  // the theme editor previews at once
  EXPECT_NE(UI_BG_PANEL.x, saved.x);
  st.settings.grid_size = 8;
  ASSERT_TRUE(gui.click("settings.cancel", draw));
  EXPECT_EQ(UI_BG_PANEL.x, saved.x);
  // Cancel also drops the edited grid size, so the default 32 stays, and no settings file is
  // written.
  EXPECT_EQ(GlobalSettings.grid_size, 32.0f);
  EXPECT_FALSE(fs::exists(settingsPath));
}

TEST_F(SettingsWindow, TextRowsShowAndKeepAtMost255Bytes) {
  Gui_Headless gui(1600, 900);
  std::string value(300, 'x');
  auto draw = [&] {
    ImGui::Begin("rows");
    // The field is bound straight to value, which starts at 300 bytes, more than the field holds.
    text_field("row", &value, "");
    ImGui::End();
  };
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(value.size(), 300u);  // not edited: kept whole
  ASSERT_TRUE(gui.click("row", draw));
  // The field holds the first 255 bytes; an edit stores what it shows.
  ImGui::GetIO().AddKeyEvent(ImGuiKey_End, true);
  gui.frame(draw);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_End, false);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Backspace, true);
  gui.frame(draw);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Backspace, false);
  gui.frame(draw);
  // The field held 255 bytes, End then Backspace removed one, and the 254 shown were stored.
  EXPECT_EQ(value, std::string(254, 'x'));
}

TEST_F(SettingsWindow, PluginDetailsAndStates) {
  // A Failed plugin with a version, two permission flags and an error, so the details page has
  // each of them to show.
  Plugin* p = AddPlugin("Tiles", (root / "home/plugins/tiles").string(), Plugin_State::Failed);
  p->version = "1.2";
  p->permissions = PLUGIN_RUNS_PROGRAMS | PLUGIN_USES_NETWORK;
  p->lastError = "boom";
  Gui_Headless gui(1600, 900);
  auto draw = [&] { ProjectSettingsDialog_Render(&state); };
  Settings_Open(&state, 3);
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_NE(Drive_Find("plugins.item:tiles"), nullptr);
  EXPECT_NE(Drive_Find("plugins.state"), nullptr);
  // Reload of a failed plugin stops and starts it.
  ASSERT_TRUE(gui.click("plugins.reload", draw));
  EXPECT_EQ(lifecycleCalls, (std::vector<std::string>{"stop Tiles", "start Tiles"}));
  EXPECT_EQ(p->state, Plugin_State::Running);
  // A rescan that finds nothing shows the empty text.
  GlobalPlugins.plugins.clear();
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("plugins.item:tiles"), nullptr);
  // The rescan button is still drawn when the list is empty.
  EXPECT_NE(Drive_Find("plugins.rescan"), nullptr);
}
