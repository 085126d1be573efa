// The Settings window driven by a script in the editor under a display.

#include <gtest/gtest.h>

#include "tests/editor/editor_process_support.h"

namespace {

class SettingsDrive : public Editor_DriveTest {
 protected:
  SettingsDrive() : Editor_DriveTest("tovek_settings_drive_") {}
};

}  // namespace

TEST_F(SettingsDrive, TheProjectNameIsEditedAndSaved) {
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("settings.drive")));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(ReadText((project / "project.json").string()).find("\"name\": \"Renamed\""), std::string::npos)
      << child.text;
}
