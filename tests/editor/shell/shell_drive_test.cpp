// The editor shell driven by a script, run as a child under a display: the
// Workspaces menu with its name prompt, the View menu's tab bars and layouts,
// and the settings file's theme at start-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/editor/editor_process_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class ShellDrive : public Editor_DriveTest {
 protected:
  ShellDrive() : Editor_DriveTest("tovek_shell_drive_") {}
};

}  // namespace

TEST_F(ShellDrive, WorkspaceIsSavedFromThePromptLoadedAndDeleted) {
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("workspaces.drive")));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  const std::string& out = child.text;
  const size_t saved = out.find("Saved workspace Tiles"), loaded = out.find("Workspace Tiles"),
               deleted = out.find("Deleted workspace Tiles");
  EXPECT_NE(saved, std::string::npos) << out;
  EXPECT_NE(loaded, std::string::npos) << out;
  EXPECT_NE(deleted, std::string::npos) << out;
  EXPECT_LT(saved, deleted) << out;
  // Driven runs keep their workspaces in the project, never in the user's folder.
  EXPECT_TRUE(fs::is_directory(project / ".editor_workspaces")) << out;
  EXPECT_FALSE(fs::exists(project / ".editor_workspaces/Tiles.ini")) << out;
  EXPECT_FALSE(fs::exists(root / "home/.config/tovek_editor/workspaces")) << out;
}

TEST_F(ShellDrive, ShowTabBarsAndTheAnimationLayoutAsTheViewMenuGivesThem) {
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("view_layout.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_TRUE(fs::exists(shots / "02_tab-bars-off.png")) << child.text;
}

// At UI scale 1.5 the toolbar, the bottom tabs, the mixer and the shortcuts
// window are drawn with their texts whole (the screenshots show them), and
// the last bottom tab is still clicked.
TEST_F(ShellDrive, ScaledTextsKeepTheirWidth) {
  std::ofstream(project / ".editor_settings.ini") << "[general]\nui_scale = 1.5\n";
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("ui_scale.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("ui_scale.drive: 3 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "03_shortcuts.png")) << child.text;
}

TEST_F(ShellDrive, TheSettingsThemeIsAppliedAtStartAndTheFileIsRewrittenInItsLayout) {
  // A driven run keeps its settings in the project.
  std::ofstream(project / ".editor_settings.ini") << "[theme]\nname = Mine\nbg_panel = #eef0f3\n";
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("theme_at_start.drive")));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  const std::string settings = ReadText((project / ".editor_settings.ini").string());
  EXPECT_EQ(settings.rfind("; Tovek editor settings (Settings in the editor writes this file)\n\n[general]\n", 0), 0u)
      << settings;
  EXPECT_NE(settings.find("\n[theme]\nname = Mine\nbg_app = #111317ff\nbg_panel = #eef0f3ff\n"), std::string::npos)
      << settings;
}

TEST_F(ShellDrive, TheSettingsFileIsRewrittenAtStartInTheCurrentLayout) {
  std::ofstream(project / ".editor_settings.ini")
      << "[general]\nautosave_minutes = 2.9\nsnap_to_grid = yes\nui_scale = big\n"
         "[code]\nshow_whitespace = ALL\n"
         "[recent_projects]\n0 = /p/zero\n1 = /p/one\n3 = /p/three\n"
         "[keymap]\nfile.save = ctrl+k, , nonsense, shift+f2, alt+x, ctrl+y\n";
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("settings_at_start.drive")));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  const std::string settings = ReadText((project / ".editor_settings.ini").string());
  for (const std::string line : {"\nui_scale = 1.00\n", "\nautosave_minutes = 2\n", "\nsnap_to_grid = true\n",
                                 "\nshow_whitespace = selection\n", "\nfile.save = Ctrl+K, Shift+F2, Alt+X\n"})
    EXPECT_NE(settings.find(line), std::string::npos) << line << settings;
  const std::string recent =
      "\n[recent_projects]\n0 = " + fs::weakly_canonical(project).string() + "\n1 = /p/zero\n2 = /p/one\n\n";
  EXPECT_NE(settings.find(recent), std::string::npos) << settings;
}

TEST_F(ShellDrive, MenuItemsAndShortcutsRunTheirCommands) {
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("commands.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_shortcuts-window.png")) << child.text;
}

// Keys, modifiers and clicks reach the editor through the GUI backend's one
// ordered queue, as the window system delivers them within a frame.
TEST_F(ShellDrive, ModifiersPressedWithinOneFrameHoldForTheKeysBetweenThem) {
  RunDriven(DriveScript("keys_in_order.drive"), 11);
}

// Slow frames played by the clock: one press of a shortcut runs it once, and
// a held key repeats at the keyboard's delay and rate.
TEST_F(ShellDrive, AShortcutFiresOncePerPressAndRepeatsByTheClockOnSlowFrames) {
  RunDriven(DriveScript("key_repeat.drive"), 11);
}

// A pile of keys handed out over frames: a shortcut among them acts between
// the keys before and after it, and a key whose release waits in the pile
// does not repeat on slow frames.
TEST_F(ShellDrive, KeysPiledUpBeforeAFrameActInTheOrderTheyCame) { RunDriven(DriveScript("keys_backlog.drive"), 8); }

// Chords sent to the editor's shown window through the X server of a screen
// of the test's own, while the editor idles and while it is busy.
TEST_F(ShellDrive, ChordsFromTheWindowSystemActWhetherTheEditorIdlesOrIsBusy) {
  Test_Screen screen;
  ASSERT_TRUE(screen.start(1600, 900)) << "cannot start Xvfb";
  const fs::path drive = Drive_WithProgram(DriveScript("keys_window.drive"), "$KEYS", TOVEK_X11_KEYS, root);
  Editor_Child child;
  ASSERT_TRUE(child.start({"--project", project.string(), "--drive", drive.string(), "--shots", (root / "shots").string()},
                          home(), {"DISPLAY=" + screen.display}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("keys_window.drive: 26 passed, 0 failed"), std::string::npos) << child.text;
}

TEST_F(ShellDrive, AClickOnAPanelGivesItTheKeyboard) { RunDriven(DriveScript("click_focus.drive"), 11); }
