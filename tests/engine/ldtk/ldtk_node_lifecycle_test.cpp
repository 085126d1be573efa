#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/arena.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

const char* const TWO_WORLDS = R"({"worlds": [
  {"identifier": "A", "levels": [{"identifier": "A0"}, {"identifier": "A1"}]},
  {"identifier": "B", "levels": [{"identifier": "B0"}, {"identifier": "B1"}]}]})";
const char* const B1_GONE = R"({"worlds": [
  {"identifier": "A", "levels": [{"identifier": "A0"}]},
  {"identifier": "B", "levels": [{"identifier": "B0"}]}]})";

constexpr int64_t LIFECYCLE_SECOND = 1'000'000'000;

int64_t clock_now = 0;
int64_t lifecycle_clock() { return clock_now; }

// Sets a file's modification time without waiting for the wall clock.
void set_mod_time(const std::string& path, int64_t ns) {
  timespec times[2] = {{ns / LIFECYCLE_SECOND, ns % LIFECYCLE_SECOND}, {ns / LIFECYCLE_SECOND, ns % LIFECYCLE_SECOND}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class LdtkNodeLifecycleTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    clock_now = 100 * LIFECYCLE_SECOND;
    Time_SetClock(lifecycle_clock);
    path = dir.Write("w.ldtk", TWO_WORLDS);
    set_mod_time(path, 1000 * LIFECYCLE_SECOND);
    node = New();
  }
  void TearDown() override {
    Time_SetClock(nullptr);
    SceneTest::TearDown();
  }
  LdtkLevelNode* New() {
    auto* made = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
    EXPECT_NE(made, nullptr);
    return made;
  }
  // Saves the project file again with a later modification time.
  void Save(const char* text, int64_t modSeconds) {
    dir.Write("w.ldtk", text);
    set_mod_time(path, modSeconds * LIFECYCLE_SECOND);
  }
  // The node's settings object as the scene writer writes it.
  static std::string Config(LdtkLevelNode* level) {
    Json_Writer w;
    w.builder = "{\"project\": ";
    Json_String(&w, level->projectPath);
    w.builder.append(", \"level\": ");
    Json_String(&w, level->levelIdentifier);
    Ldtk_WriteNodeConfig(&w, level);
    w.builder.push_back('}');
    return w.builder;
  }
  TempDir dir;
  std::string path;
  LdtkLevelNode* node = nullptr;
};

// Reading the settings loads the project at the saved level and world; the
// settings come back unchanged when written again.
TEST_F(LdtkNodeLifecycleTest, ReadingTheSettingsLoadsTheProject) {
  LdtkLevelNode_SetProject(node, path, "B1");
  node->worldMode = true;
  node->collisionRules.push_back({Node_CopyString(node, "Walls"), 2, LdtkCollisionType::OneWay, 0.25f, 0});
  node->entityMappings.push_back({Node_CopyString(node, "Door"), LdtkSpawnMode::Node, Node_CopyString(node, "d.json")});
  node->layerVisibility[Node_CopyString(node, "Top")] = false;
  std::string saved = Config(node);

  struct Case {
    std::string text;
    const char* level;  // shown after the read
  };
  std::string noLevel = saved;
  noLevel.replace(noLevel.find("\"B1\""), 4, "\"\"");
  const Case cases[] = {
      {saved, "B1"},
      {noLevel, "B0"},  // the stored world picks its first level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const JsonValue* ldtk = Json_Parse(c.text, Temp_Allocator());
    ASSERT_NE(ldtk, nullptr);
    LdtkLevelNode* copy = New();
    Ldtk_ReadNodeConfig(copy, ldtk, ldtk, path);
    ASSERT_NE(copy->project, nullptr);
    ASSERT_NE(copy->level, nullptr);
    EXPECT_TRUE(copy->ownsProject);
    EXPECT_EQ(copy->level->identifier, c.level);
    EXPECT_EQ(copy->worldIdentifier, "B");
    EXPECT_EQ(copy->activeLevels.size(), 2u);  // world mode: both levels of B
    EXPECT_EQ(copy->fileModTime, 1000 * LIFECYCLE_SECOND);
    if (c.text == saved) {
      EXPECT_EQ(Config(copy), saved);
    }
  }
}

TEST_F(LdtkNodeLifecycleTest, ReadingSettingsOfAMissingProjectKeepsThem) {
  LogCapture log;
  const std::string missing = dir / "gone.ldtk";
  std::string text = "{\"project\": \"gone.ldtk\", \"level\": \"L\", \"world\": \"W\", \"world_mode\": true}";
  const JsonValue* ldtk = Json_Parse(text, Temp_Allocator());
  Ldtk_ReadNodeConfig(node, ldtk, ldtk, missing);
  EXPECT_EQ(node->project, nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "[LDtk] Failed to load project: " + missing), 1);
  EXPECT_EQ(node->levelIdentifier, "L");
  EXPECT_EQ(node->worldIdentifier, "W");
  EXPECT_TRUE(node->worldMode);
}

// Each save is reloaded once, at most every half second; the level, world and
// settings stay; a half-saved file keeps what is shown and is retried.
TEST_F(LdtkNodeLifecycleTest, ChangesAreReloadedAndHalfSavedFilesKeepTheLevel) {
  LogCapture log;
  EXPECT_FALSE(LdtkLevelNode_CheckForChanges(node));  // no project
  LdtkLevelNode_SetProject(node, path, "B1");
  node->collisionRules.push_back({Node_CopyString(node, "Walls"), 2, LdtkCollisionType::Solid, 0.5f, 0.2f});
  node->worldMode = true;
  const int64_t firstLoad = node->project->loadId;
  EXPECT_FALSE(LdtkLevelNode_CheckForChanges(node));  // unchanged file
  const std::string reloaded = "[LDtk] Reloaded " + path;
  const std::string failed = "[LDtk] Failed to load project: " + path;

  struct Step {
    const char* save;      // text saved before the step, or none
    int64_t modSeconds;    // its modification time
    int64_t advanceMs;     // clock advance before the check
    bool reloads;
    const char* level;     // shown afterwards
    int reloadLogs;
    int failLogs;
  };
  const Step steps[] = {
      {TWO_WORLDS, 2000, 500, true, "B1", 1, 0},
      {nullptr, 0, 0, false, "B1", 1, 0},              // checked just now
      {TWO_WORLDS, 3000, 400, false, "B1", 1, 0},      // not half a second yet
      {nullptr, 0, 100, true, "B1", 2, 0},
      {TWO_WORLDS, 3000, 600, false, "B1", 2, 0},      // the same time
      {TWO_WORLDS, 2500, 600, true, "B1", 3, 0},       // older: restored from a backup
      {"{\"worlds\": [", 4000, 600, false, "B1", 3, 1},  // half saved
      {nullptr, 0, 600, false, "B1", 3, 2},            // retried
      {B1_GONE, 5000, 600, true, "B0", 4, 2},          // the level is picked again
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(i);
    if (s.save) Save(s.save, s.modSeconds);
    clock_now += s.advanceMs * 1'000'000;
    int64_t loadId = node->project->loadId;
    EXPECT_EQ(LdtkLevelNode_CheckForChanges(node), s.reloads);
    ASSERT_NE(node->project, nullptr);
    ASSERT_NE(node->level, nullptr);
    EXPECT_EQ(node->project->loadId != loadId, s.reloads);
    EXPECT_EQ(node->level->identifier, s.level);
    EXPECT_EQ(node->levelIdentifier, s.level);
    EXPECT_EQ(node->worldIdentifier, "B");
    EXPECT_TRUE(node->worldMode);
    EXPECT_EQ(node->collisionRules.size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Info, reloaded), s.reloadLogs);
    EXPECT_EQ(log.Count(LogLevel::Error, failed), s.failLogs);
  }
  EXPECT_NE(node->project->loadId, firstLoad);  // a new project (its memory may be the old one's)
  EXPECT_EQ(node->fileModTime, 5000 * LIFECYCLE_SECOND);
  EXPECT_EQ(node->lastFileCheck, clock_now);

  std::remove(path.c_str());  // not on disk, as in a packaged game
  clock_now += LIFECYCLE_SECOND;
  EXPECT_FALSE(LdtkLevelNode_CheckForChanges(node));
  EXPECT_NE(node->project, nullptr);
}

// A running game reloads only with hot reload on; a disabled node neither
// reloads nor raises "level_loaded".
TEST_F(LdtkNodeLifecycleTest, UpdateReloadsWithHotReloadAndRaisesLevelLoaded) {
  static std::vector<std::string> loaded;
  loaded.clear();
  Subscribe(&node->onLevelLoaded, [](Node*, const EventValue& value, GameContext*, void*) {
    loaded.emplace_back(std::get<std::string_view>(value));
  }, nullptr);
  Game game{};
  ctx.game = &game;
  LdtkLevelNode_SetProject(node, path, "A1");
  Node* spawned = Add("spawned", node);
  Flush();
  node->enabled = true;
  spawned->isReady = false;
  node->spawnedEntities.push_back(spawned);
  node->pendingLoaded = true;  // as after a build

  Save(TWO_WORLDS, 2000);
  clock_now += LIFECYCLE_SECOND;
  int64_t loadId = node->project->loadId;
  LdtkLevelNode_Update(node, &ctx, 0);
  EXPECT_EQ(node->project->loadId, loadId);  // hot reload off
  EXPECT_TRUE(loaded.empty());               // the spawned node is not ready
  game.scriptManager.hotReload = true;
  node->enabled = false;
  LdtkLevelNode_Update(node, &ctx, 0);
  EXPECT_EQ(node->project->loadId, loadId);  // disabled
  node->enabled = true;
  spawned->isReady = true;
  LdtkLevelNode_Update(node, &ctx, 0);
  EXPECT_NE(node->project->loadId, loadId);
  EXPECT_TRUE(loaded.empty());  // the reload cleared what was built
  EXPECT_FALSE(node->pendingLoaded);
  EXPECT_TRUE(node->spawnedEntities.empty());  // the reload released the spawned node
  EXPECT_TRUE(spawned->removing);
  Flush();

  spawned = Add("spawned again", node);
  Flush();
  spawned->isReady = false;
  node->spawnedEntities.push_back(spawned);
  node->pendingLoaded = true;
  LdtkLevelNode_Update(node, &ctx, 0);
  EXPECT_TRUE(loaded.empty());
  SceneRemoveNode(&scene, spawned);  // a removed node no longer holds it back
  Flush();
  node->enabled = false;
  LdtkLevelNode_Update(node, &ctx, 0);
  EXPECT_TRUE(loaded.empty());
  node->enabled = true;
  LdtkLevelNode_Update(node, &ctx, 0);
  LdtkLevelNode_Update(node, &ctx, 0);
  EXPECT_EQ(loaded, std::vector<std::string>{"A1"});
  ctx.game = nullptr;
}

TEST_F(LdtkNodeLifecycleTest, DestroyFreesOnlyAnOwnedProject) {
  LdtkProject* shared = Ldtk_LoadProjectFromFile(path, std::pmr::new_delete_resource(), Ldtk_AssetReader, nullptr);
  ASSERT_NE(shared, nullptr);
  node->project = shared;
  node->ownsProject = false;
  node->collisionRules.push_back({});
  node->layerVisibility[Node_CopyString(node, "Top")] = true;
  Subscribe(&node->onLevelLoaded, [](Node*, const EventValue&, GameContext*, void*) {}, nullptr);
  LdtkLevelNode_Destroy(node, &ctx);
  EXPECT_EQ(node->project, nullptr);
  EXPECT_EQ(node->collisionRules.capacity(), 0u);
  EXPECT_TRUE(node->layerVisibility.empty());
  EXPECT_TRUE(node->onLevelLoaded.listeners.empty());
  EXPECT_EQ(shared->worlds.size(), 2u);  // still whole (checked by ASan)
  Ldtk_DestroyProject(shared);

  LdtkLevelNode* owner = New();
  LdtkLevelNode_SetProject(owner, path, "");
  ASSERT_TRUE(owner->ownsProject);
  LdtkLevelNode_Destroy(owner, &ctx);  // freed here (a leak would show under ASan)
  EXPECT_EQ(owner->project, nullptr);
  EXPECT_FALSE(owner->ownsProject);
}

}  // namespace
