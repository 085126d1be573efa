// The viewport's in-place editors of shapes, paths and tile maps driven by
// scripts in the editor child under a display.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class InPlaceEditDrive : public Editor_DriveTest {
 protected:
  InPlaceEditDrive() : Editor_DriveTest("tovek_in_place_drive_") {}
  // The project's main scene: a static body Wall with a 64 by 32 box at
  // (512, 320), an arched path Track at (700, 420) and an 8 by 4 tile map Map
  // of 16-pixel tiles at (560, 160).
  void EditScene() {
    std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
      "children": [
        {"type": "StaticBodyNode", "name": "Wall", "position": [512, 320], "shapes": [{"type": "Box", "size": [64, 32]}]},
        {"type": "PathNode", "name": "Track", "position": [700, 420],
         "points": [[-60, 0, 0, 0, 0, -40], [60, 0, 0, -40, 0, 0]]},
        {"type": "TileMapNode", "name": "Map", "position": [560, 160],
         "tilemap": {"tile_size": [16, 16], "map_size": [8, 4]}}]}})";
  }
  // Runs a script of tests/editor/drive/ and checks its closing count.
  void Run(const char* script, const char* summary, const char* shot) {
    EditScene();
    Editor_Child child;
    const fs::path shots = root / "shots";
    ASSERT_TRUE(StartDriven(&child, DriveScript(script), {"--shots", shots.string()}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    EXPECT_NE(child.text.find(summary), std::string::npos) << child.text;
    EXPECT_TRUE(fs::exists(shots / shot)) << child.text;
  }
};

}  // namespace

TEST_F(InPlaceEditDrive, RulersStayWhileTheInPlaceEditorsHaveTheMouse) {
  Run("in_place_rulers.drive", "in_place_rulers.drive: 5 passed, 0 failed", "02_shape-rulers.png");
}

TEST_F(InPlaceEditDrive, ShapeHandlesResizeABoxWithUndo) {
  Run("shape_edit.drive", "shape_edit.drive: 10 passed, 0 failed", "01_shape-edited.png");
}

TEST_F(InPlaceEditDrive, PathPointsInsertAndDragWithUndo) {
  Run("path_edit.drive", "path_edit.drive: 7 passed, 0 failed", "01_path-inserted.png");
}

TEST_F(InPlaceEditDrive, TilesPaintAlongAStrokeWithUndo) {
  Run("tile_paint.drive", "tile_paint.drive: 4 passed, 0 failed", "01_tiles-painted.png");
}
