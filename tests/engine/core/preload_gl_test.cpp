// Preloading a scene's assets with a window (hidden; under a virtual X server
// in CI) and no audio device: sounds and music are taken from the resource
// manager, images are read from disk or from the open package.
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/decoder.h"
#include "engine/core/game.h"
#include "engine/core/scene_flow.h"
#include "engine/text/text_font.h"
#include "tests/engine/resource_test_support.h"

namespace {

class PreloadGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(64, 64, "preload test");
  }
  static void TearDownTestSuite() {
    if (IsWindowReady()) CloseWindow();
  }

  void SetUp() override {
    ASSERT_TRUE(IsWindowReady());
    ASSERT_FALSE(IsAudioDeviceReady());
    Log_SetStderrLevel(LogLevel::Fatal);
    game = new Game();
    InitializeGame(game);
    current = GameCreateScene(game, "current", true, nullptr);
    target = GameCreateScene(game, "target", false, nullptr);
    GameRun(game, 0);
  }
  void TearDown() override {
    GameTerminate(game);
    Decode_Shutdown();
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }

  // Frame steps until every item has started (each step starts at least one
  // whatever the time budget).
  void StartAll() {
    Scene_Preload* preload = game->preloads.at(target);
    while (preload->next < preload->items.size()) Scene_FlowPreloadStep(game);
  }

  Preload_Item& Item(size_t i) { return game->preloads.at(target)->items.at(i); }

  ScratchDir dir;
  Game* game = nullptr;
  Scene* current = nullptr;
  Scene* target = nullptr;
};

TEST_F(PreloadGlTest, SoundsAndMusicAreHeldUntilReleased) {
  ASSERT_TRUE(WriteWav(dir / "sfx/boom.wav", 2205, 22050, 100));
  game->assetManager.projectDir = dir.path();
  game->resourceManager.projectDir = dir.path();
  target->sourceJson = R"({"root": {"children": [
      {"type": "SoundNode", "audio": "sfx/boom.wav"},
      {"type": "MusicNode", "audio": "sfx/boom.wav"},
      {"type": "SoundNode", "audio": "sfx/none.wav"}]}})";
  Scene_PreloadBegin(game, target);
  StartAll();
  EXPECT_EQ(Scene_PreloadProgress(game, target), 1);
  ResourceManager* rm = &game->resourceManager;
  ASSERT_EQ(Item(0).held, &rm->audioSounds[0]);
  EXPECT_EQ(rm->audioSounds[0].filePath, dir / "sfx/boom.wav");
  EXPECT_EQ(rm->audioSounds[0].refCount, 1);
  ASSERT_EQ(Item(1).held, &rm->audioMusic[0]);
  EXPECT_EQ(rm->audioMusic[0].refCount, 1);
  EXPECT_EQ(Item(2).held, nullptr);  // missing: finished, holding nothing
  EXPECT_TRUE(Item(2).finished);

  Scene_PreloadRelease(game, target);
  EXPECT_TRUE(rm->audioSounds[0].filePath.empty());
  EXPECT_TRUE(rm->audioMusic[0].filePath.empty());
}

TEST_F(PreloadGlTest, ImagesMissingOnDiskAreReadFromThePackage) {
  ScratchDir source;
  ASSERT_TRUE(WriteImage(source / "img/packed.png", 4, 4, RED));
  game->assetManager.package_ = PackFolder(source.path(), dir / "game.tovek");
  ASSERT_NE(game->assetManager.package_, nullptr);
  game->resourceManager.package_ = game->assetManager.package_.get();
  target->sourceJson = R"({"root": {"children": [
      {"type": "TextureNode", "texture": "img/packed.png"},
      {"type": "TextureNode", "texture": "img/none.png"}]}})";
  Scene_PreloadBegin(game, target);
  StartAll();
  ASSERT_NE(Item(0).job, nullptr);  // handed to the decoder from the package's bytes
  EXPECT_EQ(Item(0).job->path, "img/packed.png");
  EXPECT_FALSE(Item(0).finished);
  EXPECT_EQ(Item(1).job, nullptr);  // in neither: finished at once
  EXPECT_TRUE(Item(1).finished);
  EXPECT_EQ(Scene_PreloadProgress(game, target), 0.5f);
  Scene_PreloadRelease(game, target);  // the job is abandoned; the decoder frees it
}

TEST_F(PreloadGlTest, FontsAreWarmedInTheEngineFontCache) {
  std::error_code ec;
  std::filesystem::create_directories(dir / "fonts", ec);
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "fonts/body.ttf", ec);
  ASSERT_FALSE(ec) << ec.message();
  game->assetManager.projectDir = dir.path();
  target->sourceJson = R"({"root": {"children": [
      {"type": "TextNode", "properties": {"font": "fonts/body.ttf", "fontSize": 30}}]}})";
  Text_UnloadFonts();
  Scene_PreloadBegin(game, target);
  ASSERT_EQ(Text_FontCount(), 0u);
  StartAll();
  EXPECT_TRUE(Item(0).finished);
  EXPECT_EQ(Item(0).held, nullptr);
  ASSERT_EQ(Text_FontCount(), 1u);
  // The scene's text asks for the font already loaded from the project.
  Text_Font* font = Text_GetFont("fonts/body.ttf", 30, false, &game->gameContext);
  EXPECT_EQ(Text_FontCount(), 1u);
  EXPECT_FALSE(font->useUIFont);
  EXPECT_EQ(font->baseSize, 30);
  Scene_PreloadRelease(game, target);
}

}  // namespace
