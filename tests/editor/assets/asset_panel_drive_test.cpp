// The Assets and Preview panels driven by a script in the editor child under
// a display.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <raylib.h>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

// Each test below uses the root and project paths that Editor_DriveTest provides; this fixture
// only passes it the prefix string.
class AssetPanelDrive : public Editor_DriveTest {
 protected:
  AssetPanelDrive() : Editor_DriveTest("tovek_asset_panel_drive_") {}
};

}  // namespace

TEST_F(AssetPanelDrive, FoldersPreviewImportSettingsAndImportResults) {
  fs::create_directories(project / "textures");
  // A 64 x 32 checkerboard of 8-pixel squares becomes textures/a.png. expected.json holds the same
  // four-line sidecar text that the window-free Texture tab test checks byte for byte for bilinear
  // with mipmaps.
  const Image image = GenImageChecked(64, 32, 8, 8, RED, BLUE);
  ASSERT_TRUE(ExportImage(image, (project / "textures/a.png").c_str()));
  UnloadImage(image);
  std::ofstream(root / "expected.json") << "{\n  \"filter\": \"bilinear\",\n  \"mipmaps\": true\n}\n";
  fs::create_directories(root / "outside");
  // x.wav holds just eleven bytes that begin with RIFF, not a whole wave, while pic.png below is a
  // real 8 x 8 image.
  std::ofstream(root / "outside/x.wav") << "RIFF1234567";
  const Image pic = GenImageColor(8, 8, GREEN);
  ASSERT_TRUE(ExportImage(pic, (root / "outside/pic.png").c_str()));
  UnloadImage(pic);
  Editor_Child child;
  // Screenshots go to root/shots, and the child's full output is added to each failure message so
  // a failed step can be read there.
  ASSERT_TRUE(StartDriven(&child, DriveScript("assets_panel.drive"), {"--shots", (root / "shots").string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  // The exact tally string is matched, so a script that ran fewer checks fails here even with no
  // failures.
  EXPECT_NE(child.text.find("assets_panel.drive: 14 passed, 0 failed"), std::string::npos) << child.text;
}

// The Preview panel's scene and script tables at the panel's default width
// (the screenshots show every column whole, scrolling sideways).
TEST_F(AssetPanelDrive, PreviewTablesKeepTheirColumnsWhole) {
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("preview_tables.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("preview_tables.drive: 1 passed, 0 failed"), std::string::npos) << child.text;
  // Only the existence of the script-table screenshot is asserted here.
  EXPECT_TRUE(fs::exists(shots / "02_preview-script.png")) << child.text;
}

TEST_F(AssetPanelDrive, SlicerPicksCellsSavesThePresetAndCreatesAPlayer) {
  fs::create_directories(project / "textures");
  // A 128 x 64 checkerboard of 16-pixel squares, which is 8 squares across and 4 down.
  const Image image = GenImageChecked(128, 64, 16, 16, RED, BLUE);
  ASSERT_TRUE(ExportImage(image, (project / "textures/hero.png").c_str()));
  UnloadImage(image);
  // preset.txt holds one indented JSON member line for slice, not a whole object.
  std::ofstream(root / "preset.txt") << "  \"slice\": {\"grid\": [8, 2], \"margin\": [0, 0], \"spacing\": [0, 0]}\n";
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, DriveScript("slicer.drive"), {"--shots", (root / "shots").string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("slicer.drive: 7 passed, 0 failed"), std::string::npos) << child.text;
}

TEST_F(AssetPanelDrive, NewShaderFromTheAddMenuAndRunGameFromPackage) {
  // The .tovek ending makes this file a Package asset, and its contents are just the word package.
  std::ofstream(root / "game.tovek") << "package";
  const fs::path player = root / "player.sh";
  // The script writes every argument it gets into project/launched.txt. The path is single-quoted
  // so any spaces in it reach the redirection intact.
  std::ofstream(player) << "#!/bin/sh\necho \"$@\" > '" << (project / "launched.txt").string() << "'\n";
  // owner_all includes the owner's execute bit, and the script could not be launched without it.
  fs::permissions(player, fs::perms::owner_all);
  Editor_Child child;
  // This script is addressed from the source tree rather than through DriveScript. TOVEK_GAME_BIN
  // in the child's environment names player.sh.
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/assets/asset_add_run.drive", {},
                          {"TOVEK_GAME_BIN=" + player.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  // No pass count is pinned here: any tally ending in zero failures passes.
  EXPECT_NE(child.text.find(" 0 failed"), std::string::npos) << child.text;
}
