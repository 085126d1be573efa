// Export Standalone driven in the editor under a display: the demo project
// with a Linux and a Web preset, the checkout's own runner and a stand-in web
// runner in the working folder's runner folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/project/project_config.h"
#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class ExportDrive : public Editor_DriveTest {
 protected:
  ExportDrive() : Editor_DriveTest("tovek_export_drive_") {}
};

}  // namespace

TEST_F(ExportDrive, ExportsTheLinuxAndWebPresetsAndServesTheWebFolder) {
  ProjectConfig config;
  ASSERT_TRUE(Project_ParseConfig(ReadText((project / "project.json").string()), &config));
  Export_Preset linux_preset;
  linux_preset.name = " Demo Build (EU)! ";
  linux_preset.target = Export_Target::Linux;
  linux_preset.exclude = {"project.json"};
  Export_Preset web;
  web.name = "web";
  web.target = Export_Target::Web;
  config.exportSettings.presets = {linux_preset, web};
  ASSERT_TRUE(Project_SaveConfigToFile(project.string(), &config));
  // The editor child works in home/: its "bin/runners" is a runner folder.
  const fs::path webRunner = root / "home/bin/runners/web";
  WriteText((webRunner / "index.html").string(), "<meta charset=\"utf-8\">\n<title>Game</title>\n");
  for (const char* name : {"index.js", "index.wasm", "zelc.js"}) WriteText((webRunner / name).string(), name);

  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/playtest/export.drive"));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("export.drive: 7 passed, 0 failed"), std::string::npos) << child.text;
  const fs::path out = project.string() + "_standalone";
  EXPECT_TRUE(fs::is_regular_file(out / "Demo_Build__EU__/TovekDemo.AppDir/usr/bin/game.tovek"));
  EXPECT_TRUE(fs::is_regular_file(out / "web/index.wasm"));
  fs::remove_all(out);
}
