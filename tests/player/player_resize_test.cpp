// A game window run for real on the X server: at another size than the
// game's canvas the whole canvas shows, fitted and centred, and the pointer
// is read in canvas units; its keys go to the game and only a close request
// ends it.

#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <fstream>
#include <memory_resource>
#include <string>
#include <vector>

#include <raylib.h>

#include "engine/base/json.h"
#include "engine/scene_files/editor_link.h"
#include "lib/process/child_process.h"
#include "player/player.h"
#include "tests/player/runner_replies.h"
#include "tests/player/x11_window.h"

namespace {

using tovek::process::ChildProcess;
using tovek::process::LinePipe;

constexpr const char* TITLE = "Fitted canvas fixture";

class PlayerResize : public ::testing::Test {
 protected:
  void SetUp() override {
    tovek::process::ignore_sigpipe();
    x11 = X11_Open();
    ASSERT_NE(x11, nullptr);
    char pattern[] = "/tmp/tovek_resize_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(system(("mkdir -p " + dir + "/scenes").c_str()), 0);
    Write("project.json", std::string(R"({"name": "Fitted", "initial_scene": "main", "scenes": ["scenes/main.scene.json"],
        "window": {"title": ")") + TITLE + R"(", "width": 320, "height": 180, "virtual_width": 320,
                   "virtual_height": 180},
        "video": {"resizable": true}})");
    Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
        {"type": "TextureNode", "name": "Quarters", "texture": "quarters.png", "position": [160, 90]}]}})");
    // The canvas in four quarters: blue, green / white, red (the node's
    // middle at the canvas's).
    Image image = GenImageColor(320, 180, BLUE_ONLY);
    ImageDrawRectangle(&image, 160, 0, 160, 90, GREEN_ONLY);
    ImageDrawRectangle(&image, 0, 90, 160, 90, WHITE);
    ImageDrawRectangle(&image, 160, 90, 160, 90, RED_ONLY);
    ASSERT_TRUE(ExportImage(image, (dir + "/quarters.png").c_str()));
    UnloadImage(image);
    tovek::process::SpawnOptions options;
    options.program = TOVEK_RUNNER_EXE;
    options.args = {"--project", dir, "--user-data", dir + "/user", "--editor-link"};
    options.merge_stderr = true;
    std::string error;
    ASSERT_TRUE(runner.spawn(options, &error)) << error;
    out = LinePipe(runner.take_stdout());
    ASSERT_EQ(Next("hello"), "");
  }
  void TearDown() override {
    runner.kill();
    runner.wait(-1);
    X11_Close(x11);
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
  void Send(const std::string& line) { ASSERT_TRUE(runner.write_all(line + "\n", 10'000)); }
  std::string Next(const std::string& verb) { return Runner_NextReply(&out, &lines, verb); }
  std::string Eval(const std::string& expression) {
    Send("eval " + expression);
    return Runner_EvalText(Next("eval"));
  }
  // The game's own idea of its window size, once it matches.
  bool WaitForSize(const std::string& size) {
    for (int i = 0; i < 2000; ++i) {
      if (Eval("string.format('%.0fx%.0f', Engine.get_window_size())") == "\"" + size + "\"") return true;
    }
    return false;
  }
  static constexpr Color BLUE_ONLY{0, 0, 255, 255};
  static constexpr Color GREEN_ONLY{0, 255, 0, 255};
  static constexpr Color RED_ONLY{255, 0, 0, 255};
  X11_Session* x11 = nullptr;
  std::string dir;
  ChildProcess runner;
  LinePipe out;
  std::vector<std::string> lines;
};

}  // namespace

TEST(PlayerFitCanvas, LargestWholeFitCentred) {
  struct Case {
    Vector2 window, canvas;
    bool wholeSteps;
    Rectangle shown;
  } cases[] = {
      {{1280, 720}, {1280, 720}, false, {0, 0, 1280, 720}},
      {{640, 360}, {1280, 720}, false, {0, 0, 640, 360}},
      {{800, 360}, {1280, 720}, false, {80, 0, 640, 360}},
      {{640, 600}, {1280, 720}, false, {0, 120, 640, 360}},
      {{1920, 1080}, {320, 180}, false, {0, 0, 1920, 1080}},
      {{1000, 600}, {320, 180}, false, {0, 18, 1000, 563}},
      {{1000, 600}, {320, 180}, true, {20, 30, 960, 540}},
      {{640, 360}, {1280, 720}, true, {0, 0, 640, 360}},
      {{0, 0}, {320, 180}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Rectangle r = Player_FitCanvas(c.window, c.canvas, c.wholeSteps);
    EXPECT_EQ(r.x, c.shown.x) << c.window.x << "x" << c.window.y;
    EXPECT_EQ(r.y, c.shown.y) << c.window.x << "x" << c.window.y;
    EXPECT_EQ(r.width, c.shown.width) << c.window.x << "x" << c.window.y;
    EXPECT_EQ(r.height, c.shown.height) << c.window.x << "x" << c.window.y;
  }
}

// Resized smaller, the window shows the whole canvas (not its top-left
// part); resized wider, the canvas is centred between bars; the pointer is
// read in canvas units.
TEST_F(PlayerResize, AResizedWindowShowsTheWholeCanvas) {
  ASSERT_TRUE(WaitForSize("320x180"));
  const unsigned long window = X11_FindWindow(x11, TITLE);
  ASSERT_NE(window, 0u) << "no window titled " << TITLE;
  struct Case {
    int width, height;
    int left;  // where the canvas starts
    int pointerX, pointerY;
    const char* pointer;  // in canvas units
  } cases[] = {
      {160, 90, 0, 40, 30, "80x60"},
      {240, 90, 40, 60, 30, "40x60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    X11_Resize(x11, window, c.width, c.height);
    ASSERT_TRUE(WaitForSize(std::to_string(c.width) + "x" + std::to_string(c.height)));
    X11_MovePointer(x11, window, c.pointerX, c.pointerY);
    std::vector<uint32_t> pixels;
    auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(c.width) + size_t(x)]; };
    const int w = c.height * 16 / 9;  // the canvas's shown width
    // The window shows a frame drawn at its new size some frames after the
    // game has seen the size: frames go by (an eval each) until it does.
    for (int frame = 0; frame < 200; ++frame) {
      Eval("1");
      ASSERT_TRUE(X11_Pixels(x11, window, c.width, c.height, &pixels));
      if (at(c.left + w * 3 / 4, c.height * 3 / 4) == 0xFF0000u && at(c.left + w / 4, c.height / 4) == 0x0000FFu)
        break;
    }
    EXPECT_EQ(at(c.left + w / 4, c.height / 4), 0x0000FFu);
    EXPECT_EQ(at(c.left + w * 3 / 4, c.height / 4), 0x00FF00u);
    EXPECT_EQ(at(c.left + w / 4, c.height * 3 / 4), 0xFFFFFFu);
    EXPECT_EQ(at(c.left + w * 3 / 4, c.height * 3 / 4), 0xFF0000u);
    if (c.left > 0) {
      EXPECT_EQ(at(c.left / 2, c.height / 2), 0u);
      EXPECT_EQ(at(c.width - c.left / 2, c.height / 2), 0u);
    }
    EXPECT_EQ(Eval("string.format('%.0fx%.0f', Input.get_mouse_position())"), "\"" + std::string(c.pointer) + "\"");
  }
}

// A screen-space shader's `resolution` is the size of the picture it draws
// into, the game's canvas, also once the window is resized and the canvas is
// fitted into it: a post effect that paints yellow only at 320x180 stays
// yellow over the canvas.
TEST_F(PlayerResize, AShadersResolutionIsTheFittedCanvasAfterAResize) {
  ASSERT_EQ(system(("mkdir -p " + dir + "/shaders").c_str()), 0);
  Write("shaders/size.fs", R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform vec2 resolution;
void main() {
  finalColor = vec4(abs(resolution.x - 320.0) < 0.5 ? 1.0 : 0.0, abs(resolution.y - 180.0) < 0.5 ? 1.0 : 0.0, 0.0, 1.0);
}
)");
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "TextureNode", "name": "Quarters", "texture": "quarters.png", "position": [160, 90]},
      {"type": "PostEffectNode", "name": "Size", "material": {"shader": "shaders/size.fs"}}]}})");
  Send("reload-scene scenes/main.scene.json");
  ASSERT_EQ(Next("reloaded"), "scenes/main.scene.json");
  const unsigned long window = X11_FindWindow(x11, TITLE);
  ASSERT_NE(window, 0u) << "no window titled " << TITLE;
  struct Case {
    int width, height;
    int left;  // where the canvas starts
  } cases[] = {{320, 180, 0}, {240, 90, 40}, {160, 90, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    if (c.width != 320) X11_Resize(x11, window, c.width, c.height);
    ASSERT_TRUE(WaitForSize(std::to_string(c.width) + "x" + std::to_string(c.height)));
    const int w = c.height * 16 / 9;  // the canvas's shown width
    std::vector<uint32_t> pixels;
    auto middle = [&] { return pixels[size_t(c.height / 2) * size_t(c.width) + size_t(c.left + w / 2)]; };
    // Frames go by (an eval each) until the window shows one of its new size
    // with the effect drawn.
    for (int frame = 0; frame < 200; ++frame) {
      Eval("1");
      ASSERT_TRUE(X11_Pixels(x11, window, c.width, c.height, &pixels));
      if (middle() == 0xFFFF00u) break;
    }
    EXPECT_EQ(middle(), 0xFFFF00u);
  }
}

// A UI label is drawn again after the game leaves its scene for another and
// comes back (as a game-over scene's Enter does), and after the editor's
// console evaluates a line in the game.
TEST_F(PlayerResize, AUiLabelIsDrawnAfterASceneChangeBackAndAnEval) {
  Write("project.json", std::string(R"({"name": "Fitted", "initial_scene": "main",
      "scenes": ["scenes/main.scene.json", "scenes/over.scene.json"],
      "window": {"title": ")") + TITLE + R"(", "width": 320, "height": 180, "virtual_width": 320, "virtual_height": 180}})");
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "UILabelNode", "name": "Score", "position": [10, 10], "layer": 6,
       "properties": {"size": [200, 26], "text": "SCORE 0", "fontSize": 18, "textColor": "#ffffffff"}}]}})");
  Write("scenes/over.scene.json", R"({"name": "over", "root": {"children": [
      {"type": "UILabelNode", "name": "Title", "position": [40, 80], "layer": 6,
       "properties": {"size": [240, 26], "text": "GAME OVER", "fontSize": 32, "textColor": "#ffffffff"}}]}})");
  Send("reload-scene scenes/main.scene.json");
  ASSERT_EQ(Next("reloaded"), "scenes/main.scene.json");
  const unsigned long window = X11_FindWindow(x11, TITLE);
  ASSERT_NE(window, 0u) << "no window titled " << TITLE;
  // Bright pixels in the label's box, once a frame shows them.
  auto label_drawn = [&] {
    std::vector<uint32_t> pixels;
    for (int frame = 0; frame < 200; ++frame) {
      Eval("1");
      if (!X11_Pixels(x11, window, 320, 180, &pixels)) return false;
      for (int y = 10; y < 36; ++y)
        for (int x = 10; x < 210; ++x)
          if ((pixels[size_t(y) * 320 + size_t(x)] & 0xFF) > 200) return true;
    }
    return false;
  };
  EXPECT_TRUE(label_drawn()) << "first shown";
  EXPECT_EQ(Eval("Scene.change_scene('scenes/over.scene.json')"), "ok");
  while (Eval("Scene.find_node('Title') ~= nil") != "true") {
  }
  EXPECT_EQ(Eval("Scene.change_scene('scenes/main.scene.json')"), "ok");
  while (Eval("Scene.find_node('Score') ~= nil") != "true") {
  }
  EXPECT_TRUE(label_drawn()) << "after the scene came back";
  EXPECT_EQ(Eval("Scene.find_node('Score'):get_text()"), "\"SCORE 0\"");
  EXPECT_EQ(Eval("Scene.find_node('Score'):set_text('SCORE ' .. 10 * 5)"), "ok");
  EXPECT_EQ(Eval("collectgarbage('collect')"), "0");
  EXPECT_TRUE(label_drawn()) << "after evaluations";
  EXPECT_EQ(Eval("Scene.find_node('Score'):get_text()"), "\"SCORE 50\"");
}

// Escape belongs to the game (the default input map binds it to "pause"): it
// never closes the window, while the window's close request still ends the
// game through its teardown.
TEST_F(PlayerResize, EscapeGoesToTheGameAndOnlyClosingTheWindowQuits) {
  ASSERT_TRUE(WaitForSize("320x180"));
  const unsigned long window = X11_FindWindow(x11, TITLE);
  ASSERT_NE(window, 0u) << "no window titled " << TITLE;
  // Frames go by (an eval each) until the game holds "pause" as it should.
  auto pause_becomes = [&](const char* wanted) {
    for (int frame = 0; frame < 2000; ++frame) {
      if (runner.try_wait()) return false;  // the game has ended
      if (Eval("Input.is_action_down('pause')") == wanted) return true;
    }
    return false;
  };
  ASSERT_TRUE(X11_SendKey(x11, window, "Escape", true));
  ASSERT_TRUE(pause_becomes("true")) << "Escape did not reach the game as pause";
  ASSERT_TRUE(X11_SendKey(x11, window, "Escape", false));
  ASSERT_TRUE(pause_becomes("false")) << "Escape's release did not reach the game";
  EXPECT_EQ(Eval("40 + 2"), "42");
  ASSERT_FALSE(runner.try_wait()) << "Escape ended the game with " << runner.exit_code();

  X11_RequestClose(x11, window);
  ASSERT_TRUE(runner.wait(30'000)) << "the window's close request did not end the game";
  EXPECT_EQ(runner.exit_code(), 0);
}
