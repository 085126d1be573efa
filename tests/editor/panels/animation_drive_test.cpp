// The Animation tab driven by a script in the editor child under a display.

#include <gtest/gtest.h>

#include <raylib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class AnimationDrive : public Editor_DriveTest {
 protected:
  AnimationDrive() : Editor_DriveTest("tovek_animation_drive_") {}
};

// An empty player and one with an eight-frame walk playing frames 3 to 6,
// whose position track moves it from (100, 100).
constexpr const char* SCENE = R"({"name": "main", "root": {"type": "Node", "name": "root", "children": [
  {"type": "AnimationPlayerNode", "name": "Empty", "position": [300, 300]},
  {"type": "AnimationPlayerNode", "name": "Hero", "position": [100, 100], "animations": [
    {"name": "run", "frames": []},
    {"name": "walk", "loop": true, "fps": 8, "start": 2, "end": 5, "frames": [
      "textures/walk/f0.png", "textures/walk/f1.png", "textures/walk/f2.png", "textures/walk/f3.png",
      "textures/walk/f4.png", "textures/walk/f5.png", "textures/walk/f6.png", "textures/walk/f7.png"],
     "tracks": [{"property": "position", "keys": [[0, 100, 100, 0, 0], [3, 300, 100, 0, 0, "out_quad"]]}]}]}]}})";

}  // namespace

// A new animation, a frame deletion moving the range, a refused rename, a
// dropped frame dragged to the front and a preview put back on another
// selection.
TEST_F(AnimationDrive, TheAnimationTabEditsThePlayer) {
  fs::create_directories(project / "textures/walk");
  for (int i = 0; i < 8; ++i) {
    Image image = GenImageColor(16, 16, Color{(unsigned char)(30 * i), 120, 200, 255});
    ImageDrawRectangle(&image, 2 * i, 4, 4, 8, RAYWHITE);
    ASSERT_TRUE(ExportImage(image, (project / ("textures/walk/f" + std::to_string(i) + ".png")).c_str()));
    UnloadImage(image);
  }
  std::ofstream(project / "scenes/main.scene.json") << SCENE;
  Editor_Child child;
  const fs::path shots = root / "shots";
  const fs::path script = fs::path(TOVEK_SOURCE_DIR) / "tests/editor/panels/animation_tab.drive";
  ASSERT_TRUE(StartDriven(&child, script, {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("animation_tab.drive: 21 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_animation-tab.png"));
}
