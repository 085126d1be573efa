// The Settings window driven by a script in the editor under a display.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/editor_process_support.h"
#include "tests/test_dirs.h"

namespace {

// Editor_DriveTest is given this fixture's temporary-folder prefix and supplies the project, root,
// StartDriven and DriveScript used by the tests.
class SettingsDrive : public Editor_DriveTest {
 protected:
  SettingsDrive() : Editor_DriveTest("tovek_settings_drive_") {}
};

}  // namespace

// The editor runs as a child process driven by settings.drive, an exit code of 0 means the script
// finished, and the child's output is printed on failure.
TEST_F(SettingsDrive, TheProjectNameIsEditedAndSaved) {
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("settings.drive")));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  // The rename must also reach project.json on disk.
  EXPECT_NE(ReadText((project / "project.json").string()).find("\"name\": \"Renamed\""), std::string::npos)
      << child.text;
}

// welcome.drive creates My_Cool_Game under root, and the test checks each of the six folders and
// the Empty template's scene text.
TEST_F(SettingsDrive, AProjectFromTheWelcomeWindowAndNoSecondOneOverIt) {
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("welcome.drive")));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  const std::filesystem::path made = root / "My_Cool_Game";
  for (const char* folder : {"scenes", "scripts", "textures", "audio", "components", "levels"})
    EXPECT_TRUE(std::filesystem::is_directory(made / folder)) << folder;
  EXPECT_EQ(ReadText((made / "scenes/main.scene.json").string()),
            "{\"name\": \"main\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": [{\"type\": "
            "\"CameraNode\", \"name\": \"Camera\", \"position\": [640, 360], \"properties\": {\"isCurrent\": "
            "true}}]}}");
  EXPECT_NE(ReadText((made / "project.json").string()).find("\"name\": \"My Cool Game\""), std::string::npos);
}

// A line setting the global sim_marker is put at the start of ship.lua's update, so a simulated
// frame leaves a global behind, which the test's name says the simulation puts back.
TEST_F(SettingsDrive, SimulationPutsBackTheSceneAndTheGlobals) {
  const std::string ship = (project / "scripts/ship.lua").string();
  std::string text = ReadText(ship);
  const size_t update = text.find("update = function(self, dt)\n");
  ASSERT_NE(update, std::string::npos);
  // The new line goes right after the update header, indented four spaces like the function's
  // body.
  text.insert(update + std::string("update = function(self, dt)\n").size(), "    sim_marker = true\n");
  WriteText(ship, text);
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("simulate.drive")));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
}

// Every check lives in toolbar.drive, and the test asks only for a zero exit code.
TEST_F(SettingsDrive, ToolbarModesAndSettingsButtons) {
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("toolbar.drive")));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
}
