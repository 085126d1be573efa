/*
 * Tests scene changes through timed transitions and minimum-time loading screens, the preload that
 * scans a scene's JSON for asset paths and starts loading them within a per-frame time budget, and
 * the decoder jobs that finish on the main thread. The fixture replaces the frame clock with
 * `stepping_clock`, so every time reading is under the test's control. It creates a game whose
 * current scene is `a` and a second scene `b` that is not current, then runs one frame before each
 * test. TearDown terminates the game and clears the fake clock.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/test_support.h"
#include "engine/core/decoder.h"
#include "engine/core/game.h"
#include "engine/core/scene_flow.h"
#include "engine/base/ticker.h"

namespace {

// The clock the frame reads: it moves by `clockStep` at every reading, and
// stands still unless a test says otherwise.
int64_t clockNow = 0;
int64_t clockStep = 0;
int64_t stepping_clock() { return clockNow += clockStep; }

}  // namespace

class SceneFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Warning);
    // The clock starts at one second in nanoseconds, the unit the time-budget cases step in.
    clockNow = 1'000'000'000;
    clockStep = 0;
    Time_SetClock(stepping_clock);
    game = new Game();
    InitializeGame(game);
    a = GameCreateScene(game, "a", true, nullptr);
    b = GameCreateScene(game, "b", false, nullptr);
    // This first frame makes `a` the loaded current scene, which the no-assets test relies on when
    // it checks that a's progress is 1.
    GameRun(game, 0.016f);
  }
  void TearDown() override {
    GameTerminate(game);
    Temp_FreeAll();
    Time_SetClock(nullptr);
  }
  // Renders each preload item as kind:path:size. Going by the expected lists, the size is the font
  // size for fonts and 0 for other kinds.
  std::vector<std::string> Items(Scene* s) {
    std::vector<std::string> out;
    for (const Preload_Item& item : game->preloads[s]->items) {
      out.push_back(std::to_string((int)item.kind) + ":" + item.path + ":" + std::to_string((int)item.size));
    }
    return out;
  }
  Game* game;
  Scene* a;
  Scene* b;
};

TEST_F(SceneFlowTest, TransitionSwitchesOnceCoveredAndThenReveals) {
  // A duration of 0.01 s is shorter than one 0.016 s frame, so the next frame finishes covering,
  // switches scenes, resets t to 0 and starts revealing, and the frame after that ends the
  // transition.
  Game_ChangeSceneWith(game, b, Transition_Kind::Fade, BLACK, 0.01f);
  EXPECT_TRUE(game->transition.active);
  EXPECT_TRUE(game->transition.covering);
  GameRun(game, 0.016f);  // covered: the switch happens in this frame
  EXPECT_EQ(game->sceneManager.currentScene, b);
  EXPECT_FALSE(game->transition.covering);
  EXPECT_EQ(game->transition.t, 0);
  GameRun(game, 0.016f);
  EXPECT_FALSE(game->transition.active);
}

TEST_F(SceneFlowTest, ANewChangeReplacesACoveringTransition) {
  Scene* c = GameCreateScene(game, "c", false, nullptr);
  // With a one-second wipe, the screen is still covering after 0.1 s. The new 0.05 s fade replaces
  // the wipe and completes within the next 0.1 s frame, so `c` becomes current.
  Game_ChangeSceneWith(game, b, Transition_Kind::WipeLeft, BLACK, 1);
  GameRun(game, 0.1f);
  Game_ChangeSceneWith(game, c, Transition_Kind::Fade, BLACK, 0.05f);
  GameRun(game, 0.1f);
  EXPECT_EQ(game->sceneManager.currentScene, c);
  Game_ChangeSceneWith(game, nullptr, Transition_Kind::Fade, BLACK, 1);  // nothing happens
  EXPECT_FALSE(game->transition.covering);
}

TEST_F(SceneFlowTest, LoadingScreenStaysItsMinimumTimeWithoutOverlay) {
  Scene* screen = GameCreateScene(game, "loading", false, nullptr);
  // The transition takes 0 s and the loading screen must stay at least 0.5 s. Showing time is
  // counted from the second frame: 0.4 s after the third frame keeps the screen, and 0.6 s after
  // the fourth frame passes the minimum and switches to b.
  Game_ChangeSceneVia(game, b, screen, Transition_Kind::Fade, RED, 0, 0.5f);
  EXPECT_EQ(game->loading.color.a, 255);
  GameRun(game, 0.2f);
  EXPECT_EQ(game->sceneManager.currentScene, screen);
  GameRun(game, 0.2f);
  GameRun(game, 0.2f);
  EXPECT_EQ(game->sceneManager.currentScene, screen);  // 0.4 s shown
  GameRun(game, 0.2f);
  EXPECT_EQ(game->sceneManager.currentScene, b);
  EXPECT_FALSE(game->loading.active);
}

TEST_F(SceneFlowTest, PreloadFindsEachAssetOnce) {
  // mkdtemp fills the X's in place, which gives the component file a private directory and an
  // absolute path that the scene JSON can name.
  char pattern[] = "/tmp/tovek_flow_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::ofstream(dir + "/c.component.json") << R"({"texture": "img/a.png", "audio": "sfx/boom.wav"})";
  b->sourceJson = R"({"root": {"children": [
      {"type": "TextureNode", "texture": "img/a.png"},
      {"type": "SoundNode", "audio": "sfx/boom.wav"},
      {"type": "MusicNode", "audio": "sfx/boom.wav"},
      {"component": ")" + dir + R"(/c.component.json"},
      {"properties": {"icon": "ui/Icon.PNG", "font": "f.ttf"}},
      {"properties": {"font": "f.ttf", "fontSize": 24}},
      {"properties": {"font": "f.ttf", "fontSize": "x"}},
      {"frames": ["f1.png", 3, "f2.png"], "tilemap": {"tileset": "tiles.png"}, "sheet": "s.png"}]}})";
  Scene_PreloadBegin(game, b);
  // img/a.png appears once although the scene and the component both name it. sfx/boom.wav appears
  // as kinds 1 and 2 because a sound and a music node each use it. f.ttf appears once, with 24
  // from the only numeric fontSize. The number 3 in frames yields no item.
  EXPECT_EQ(Items(b), (std::vector<std::string>{"0:img/a.png:0", "1:sfx/boom.wav:0", "2:sfx/boom.wav:0",
                                                "0:ui/Icon.PNG:0", "3:f.ttf:24", "0:s.png:0", "0:f1.png:0",
                                                "0:f2.png:0", "0:tiles.png:0"}));
  EXPECT_EQ(Scene_PreloadProgress(game, b), 0);
  GameRun(game, 0.016f);  // no window: every item finishes with nothing held
  EXPECT_EQ(Scene_PreloadProgress(game, b), 1);
  // Releasing the preload removes the scene's entry from game->preloads altogether, which is what
  // the count of 0 checks.
  Scene_PreloadRelease(game, b);
  EXPECT_EQ(game->preloads.count(b), 0u);
  ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

TEST_F(SceneFlowTest, SceneWithoutAssetsIsCompleteAtOnceAndDeepNestingIsNotSearched) {
  std::string deep = R"({"texture": "deep.png"})";
  for (int i = 0; i < 70; ++i) deep = "[" + deep + "]";
  // The texture sits inside 70 nested arrays, so finding no items confirms that the search stops
  // short of that depth.
  b->sourceJson = R"({"root": {}, "x": )" + deep + "}";
  Scene_PreloadBegin(game, b);
  EXPECT_EQ(Scene_PreloadProgress(game, b), 1);
  EXPECT_EQ(Scene_PreloadProgress(game, a), 1);  // loaded
  // A null scene reports 0, unlike a scene that has nothing to load.
  EXPECT_EQ(Scene_PreloadProgress(game, nullptr), 0);
}

// Items are started while no more than 4 ms have passed since the frame's
// preload step began; the budget is tested before each item.
TEST_F(SceneFlowTest, PreloadStartsItemsWithinItsTimeBudget) {
  struct Case {
    int64_t stepNs;  // clock advance at each reading
    float progressAfterOneFrame;
  } cases[] = {{0, 1.0f}, {1'000'000, 0.8f}, {3'000'000, 0.2f}};
  for (const Case& c : cases) {
    // Each case gets its own scene name so that its preload entry is kept apart from the others.
    Scene* s = GameCreateScene(game, "s" + std::to_string(c.stepNs), false, nullptr);
    s->sourceJson = R"({"root": {"children": [{"texture": "1.png"}, {"texture": "2.png"}, {"texture": "3.png"},
        {"texture": "4.png"}, {"texture": "5.png"}]}})";
    Scene_PreloadBegin(game, s);
    ASSERT_EQ(game->preloads[s]->items.size(), 5u);
    clockStep = c.stepNs;
    Scene_FlowPreloadStep(game);  // no window: a started item is finished at once
    // The clock is stopped again, so the second step's budget test always passes and the remaining
    // items start.
    clockStep = 0;
    EXPECT_FLOAT_EQ(Scene_PreloadProgress(game, s), c.progressAfterOneFrame) << c.stepNs;
    Scene_FlowPreloadStep(game);  // time stands still: the rest start
    EXPECT_EQ(Scene_PreloadProgress(game, s), 1) << c.stepNs;
    Scene_PreloadRelease(game, s);
  }
}

TEST(Decoder, JobsReleasedWhileDecodingAreFreedWithoutATexture) {
  // These raylib calls encode an 8x8 PNG in memory, which gives the decoder valid input, while the
  // three-byte vector gives it input it cannot decode.
  Image image = GenImageColor(8, 8, RED);
  int size = 0;
  unsigned char* png = ExportImageToMemory(image, ".png", &size);
  UnloadImage(image);
  std::vector<uint8_t> bytes(png, png + size);
  MemFree(png);
  Decode_Job* kept = Decode_Submit("a.png", bytes);
  Decode_Job* dropped = Decode_Submit("b.png", bytes);
  Decode_Job* corrupt = Decode_Submit("c.png", std::vector<uint8_t>{1, 2, 3});
  // The job is marked abandoned before the decoder has finished, which is the case the test name
  // describes.
  dropped->abandoned = true;
  Decode_WaitIdle();
  EXPECT_FALSE(kept->uploaded);  // decoded, waiting for the main thread
  // Collecting moves decoded jobs onto the main thread: the kept job reports its 8-pixel width,
  // and the undecodable job is marked uploaded with a width of 0.
  EXPECT_EQ(Decode_Collect(4, nullptr, nullptr), 0);
  EXPECT_TRUE(kept->uploaded);
  EXPECT_EQ(kept->size[0], 8);
  EXPECT_TRUE(corrupt->uploaded);
  EXPECT_EQ(corrupt->size[0], 0);
  EXPECT_EQ(kept->texture, nullptr);  // no window: no texture
  Decode_Shutdown();                  // frees everything still listed
  EXPECT_EQ(Decode_JobCount(), 0u);
  EXPECT_FALSE(Decode_Started());
}
