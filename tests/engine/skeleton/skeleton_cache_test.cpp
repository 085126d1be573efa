/*
 * Checks Skeleton_LoadFile's cache on a real Game with files written to a scratch project
 * directory. Loads are shared by file and atlas, counted with Skeleton_CacheRefs and released one
 * Skeleton_Release per load. Failures are logged once and, with hot reload on, retried when the
 * file appears or changes. SetUp starts the resource manager and points the asset manager at the
 * scratch directory; TearDown shuts it down and restores the log level.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/script/script_hot_reload.h"
#include "engine/skeleton/skeleton_cache.h"
#include "engine/skeleton/skeleton_data.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/skeleton/dragonbones_samples.h"
#include "tests/engine/skeleton/spine_samples.h"
#include "tests/engine/test_support.h"

namespace {

class SkeletonCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only errors reach stderr during a test; warnings are counted through LogCapture instead.
    Log_SetStderrLevel(LogLevel::Error);
    ResourceManager_Init(&game->resourceManager);
    game->gameContext.game = game.get();
    AssetManager_SetProjectDir(&game->assetManager, dir.path());
  }
  void TearDown() override {
    ResourceManager_Terminate(&game->resourceManager);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }
  ScratchDir dir;
  std::unique_ptr<Game> game = std::make_unique<Game>();
  LogCapture log;
};

}  // namespace

TEST_F(SkeletonCacheTest, FilesAreLoadedOnceAndShared) {
  WriteText(dir / "rigs/hero.json", std::string(SPINE_38));
  WriteText(dir / "rigs/hero.atlas.txt", std::string(SPINE_ATLAS));
  Skeleton_Data* first = Skeleton_LoadFile(game.get(), "rigs/hero.json", "", "");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->skins[0].attachments->size(), 4u);  // the atlas next to it was read
  // Same path and atlas: the same pointer comes back and the count rises to 2.
  Skeleton_Data* second = Skeleton_LoadFile(game.get(), "rigs/hero.json", "", "");
  EXPECT_EQ(second, first);
  EXPECT_EQ(Skeleton_CacheRefs(first), 2);
  // Another atlas is another load.
  WriteText(dir / "other.atlas", "page.png\n");
  // An explicit atlas makes a separate load; its one page has no regions, so no attachments.
  Skeleton_Data* third = Skeleton_LoadFile(game.get(), "rigs/hero.json", "other.atlas", "");
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third, first);
  EXPECT_TRUE(third->skins[0].attachments->empty());
  // The count reaches 0 only after the last of first's two loads is released.
  Skeleton_Release(game.get(), third);
  Skeleton_Release(game.get(), second);
  EXPECT_EQ(Skeleton_CacheRefs(first), 1);
  Skeleton_Release(game.get(), first);
  EXPECT_EQ(Skeleton_CacheRefs(first), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning, "skeleton"), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Skeleton"), 0);
}

TEST_F(SkeletonCacheTest, MissingAndBrokenFilesAreReported) {
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "x.json", "", ""), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Skeleton file not found: x.json"), 1);
  // The first 200 characters of SPINE_38 are truncated JSON, so reading fails.
  WriteText(dir / "broken.json", std::string(SPINE_38.substr(0, 200)));
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "broken.json", "", ""), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Could not read the skeleton broken.json"), 1);
  // Asked again (every frame, by every node): no second report.
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "broken.json", "", ""), nullptr);
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "x.json", "", ""), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Could not read the skeleton broken.json"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Skeleton file not found: x.json"), 1);
}

// Fake clock in nanoseconds, advanced by hand.
int64_t cacheNow = 1'000'000'000;

// A missing file is reported once and read no more until hot reload sees it
// appear: then it loads without a restart. A file fixed after a failed read
// loads the same way.
TEST_F(SkeletonCacheTest, AFailedFileIsTriedAgainWhenItAppearsOrChanges) {
  // Replaces the clock until it is reset with nullptr at the end of this test.
  Time_SetClock([] { return cacheNow; });
  game->scriptManager.hotReload = true;
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "hero.json", "", ""), nullptr);
  WriteText(dir / "hero.json", std::string(SPINE_38));
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "hero.json", "", ""), nullptr);  // within the interval: not read
  // A full interval later, the next call checks again and finds the file.
  cacheNow += SCRIPT_HOT_RELOAD_INTERVAL_NS;
  Skeleton_Data* hero = Skeleton_LoadFile(game.get(), "hero.json", "", "");
  EXPECT_NE(hero, nullptr);
  Skeleton_Release(game.get(), hero);

  WriteText(dir / "bad.json", "{");
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "bad.json", "", ""), nullptr);
  cacheNow += SCRIPT_HOT_RELOAD_INTERVAL_NS;
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "bad.json", "", ""), nullptr);  // unchanged: not read again
  WriteText(dir / "bad.json", std::string(SPINE_38));
  // Moves the modification time forward so the rewrite counts as a change.
  SetModTime(dir / "bad.json", time(nullptr) + 5);
  cacheNow += SCRIPT_HOT_RELOAD_INTERVAL_NS;
  Skeleton_Data* fixed = Skeleton_LoadFile(game.get(), "bad.json", "", "");
  EXPECT_NE(fixed, nullptr);
  Skeleton_Release(game.get(), fixed);
  // Both failures are still reported once each.
  EXPECT_EQ(log.Count(LogLevel::Warning, "Skeleton file not found: hero.json"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Could not read the skeleton bad.json"), 1);
  Time_SetClock(nullptr);
}

TEST_F(SkeletonCacheTest, DragonBonesFilesFindTheirTextureAtlas) {
  WriteText(dir / "rigs/knight_ske.json", std::string(DB_SKE));
  WriteText(dir / "rigs/knight_tex.json", std::string(DB_TEX));
  // knight_tex.json sits beside knight_ske.json and supplies the regions; the texture png is never
  // written, which logs one error but does not fail the load.
  Skeleton_Data* knight = Skeleton_LoadFile(game.get(), "rigs/knight_ske.json", "", "Knight");
  ASSERT_NE(knight, nullptr);
  EXPECT_EQ(knight->name, "Knight");
  EXPECT_NE(knight->skins[0].attachments->find("1/head"), knight->skins[0].attachments->end());
  EXPECT_EQ(log.Count(LogLevel::Error, "Texture not found: rigs/knight_tex.png"), 1);
  // Found by its "armature" key whatever its name.
  WriteText(dir / "dragon.json", std::string(DB_SKE));
  Skeleton_Data* dragon = Skeleton_LoadFile(game.get(), "dragon.json", "", "");
  ASSERT_NE(dragon, nullptr);
  EXPECT_EQ(dragon->name, "Dragon");
  // The same file with another armature name is another load; Wizard is absent, so it fails and
  // logs once.
  EXPECT_EQ(Skeleton_LoadFile(game.get(), "dragon.json", "", "Wizard"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Could not read the skeleton dragon.json"), 1);
  Skeleton_Release(game.get(), dragon);
  Skeleton_Release(game.get(), knight);
}
