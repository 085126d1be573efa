/*
 * Tests the scripted node pool through Lua. The fixture writes a one-node component file into a
 * fresh temporary folder and gives its path to scripts as the global BULLET. Each test runs Lua
 * with Run or Eval, then checks the scene's nodes, the log and Pool.stats. From the expectations,
 * stats returns three values: taken, parked and total. For example, after two takes it returns
 * 2,0,2, and after prewarming 64 it returns 0,64,64.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/test_support.h"
#include "engine/core/node_pool.h"

class PoolTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    StartScripts();
    // Pool calls made from scripts act on this fixture's scene. The tests then look for their
    // nodes and pools there.
    scripts.context.scene = &scene;
    // mkdtemp overwrites the trailing XXXXXX in place, so the buffer must be writable and the
    // created path is read back from it.
    char pattern[] = "/tmp/tovek_pool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any script reads it.
    std::ofstream(dir + "/bullet.component.json") << R"({"type": "Node", "name": "Bullet"})";
    lua_pushstring(scripts.L, (dir + "/bullet.component.json").c_str());
    lua_setglobal(scripts.L, "BULLET");
  }
  void TearDown() override {
    SceneTest::TearDown();
    // The folder is removed only after the base teardown has finished with the scene.
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
  }
  std::string dir;
};

TEST_F(PoolTest, CapStopsTakesQuietly) {
  LogCapture log;
  Run("Pool.set_max(BULLET, 2); a = Pool.take(BULLET); b = Pool.take(BULLET); c = Pool.take(BULLET)");
  EXPECT_EQ(Eval("a ~= nil and b ~= nil and c == nil"), "true");
  // select(n, ...) keeps the values from the nth one on, and concatenation takes the first of
  // them. Each part therefore calls stats again and picks the next value.
  EXPECT_EQ(Eval("select(1, Pool.stats(BULLET)) .. ',' .. select(2, Pool.stats(BULLET)) .. ',' .. select(3, Pool.stats(BULLET))"), "2,0,2");
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 0);
  Run("Pool.set_max(BULLET, -5)");
  EXPECT_EQ(Eval("Pool.take(BULLET) ~= nil"), "true");  // no cap any more
}

TEST_F(PoolTest, PrewarmParksInstancesAndStatsOfUnusedIsZero) {
  Run("Pool.prewarm(BULLET, 64)");
  EXPECT_EQ(Eval("table.concat({Pool.stats(BULLET)}, ',')"), "0,64,64");
  // Prewarm fills the pool up to the count instead of adding to it. Asking for 10 when 64 are
  // parked changes nothing.
  Run("Pool.prewarm(BULLET, 10)");
  EXPECT_EQ(Eval("table.concat({Pool.stats(BULLET)}, ',')"), "0,64,64");
  EXPECT_EQ(Eval("table.concat({Pool.stats('never.component.json')}, ',')"), "0,0,0");
  EXPECT_EQ(scene.pools.size(), 1u);  // stats made no pool
  // Pool keys are compared as exact strings.
  EXPECT_EQ(Eval("table.concat({Pool.stats(BULLET:upper())}, ',')"), "0,0,0");  // letter case matters
}

TEST_F(PoolTest, TakeReleaseTakeReusesTheNode) {
  Run("a = Pool.take(BULLET, nil, {x = 5, y = 6})");
  Flush();
  Node* node = Scene_FindNodeByName(&scene, "Bullet");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->position.x, 5);
  EXPECT_TRUE(node->poolSpawn);
  EXPECT_TRUE(node->transient);
  // A release succeeds only for a taken instance. The parked node is disabled rather than
  // destroyed.
  EXPECT_EQ(Eval("Pool.release(a)"), "true");
  EXPECT_EQ(Eval("Pool.release(a)"), "false");  // already parked
  EXPECT_FALSE(node->enabled);
  // Position may be given as two numbers here or as a table above. The parked node is handed back,
  // so a and b now name the same node.
  Run("b = Pool.take(BULLET, nil, 7, 8)");
  EXPECT_EQ(EvalNode("b"), node);
  EXPECT_EQ(EvalNode("a"), node);
  EXPECT_EQ(Eval("table.concat({Pool.stats(BULLET)}, ',')"), "1,0,1");
  EXPECT_EQ(node->position.y, 8);
}

TEST_F(PoolTest, MissingComponentWarnsWithTheScriptPosition) {
  LogCapture log;
  Run("x = Pool.take('nowhere.component.json')");
  EXPECT_EQ(Eval("x == nil"), "true");
  EXPECT_EQ(log.Count(LogLevel::Warning, "Pool.take: no component \"nowhere.component.json\""), 1);
  // Lua names a chunk run from a string as [string "..."]. This check proves the warning carries
  // the caller's position.
  EXPECT_EQ(log.Count(LogLevel::Warning, "[string \"x = Pool.take"), 1);
}

TEST_F(PoolTest, RemovingATakenInstanceParksItAndRemovingAParkedOneEndsIt) {
  Run("a = Pool.take(BULLET)");
  Flush();
  Node* node = Scene_FindNodeByName(&scene, "Bullet");
  // The first removal of a taken instance parks it, and the node stays alive.
  SceneRemoveNode(&scene, node);
  Flush();
  EXPECT_TRUE(Node_IsAlive(node));
  EXPECT_EQ(Eval("table.concat({Pool.stats(BULLET)}, ',')"), "0,1,1");
  SceneRemoveNode(&scene, node);
  Flush();
  EXPECT_FALSE(Node_IsAlive(node));
  EXPECT_EQ(Eval("table.concat({Pool.stats(BULLET)}, ',')"), "0,0,0");
}

// Counts that are no integers are reported and ignored, never raised.
TEST_F(PoolTest, NonIntegerCountsWarnAndChangeNothing) {
  // The cap is set first so that the final prewarm of 5.0 can show the cap also limits prewarming.
  Run("Pool.set_max(BULLET, 3)");
  const std::pair<const char*, const char*> cases[] = {
      {"Pool.prewarm(BULLET, 2.5)", "Pool.prewarm: the count must be an integer, not a fraction; ignored"},
      {"Pool.prewarm(BULLET, 'many')", "Pool.prewarm: the count must be an integer, not string; ignored"},
      {"Pool.prewarm(BULLET, {})", "Pool.prewarm: the count must be an integer, not table; ignored"},
      {"Pool.set_max(BULLET, 0.5)", "Pool.set_max: the max must be an integer, not a fraction; ignored"},
      {"Pool.set_max(BULLET, true)", "Pool.set_max: the max must be an integer, not boolean; ignored"},
  };
  for (auto [code, warning] : cases) {
    // A fresh capture per case makes each count belong to that single call.
    LogCapture log;
    Run(code);
    EXPECT_EQ(log.Count(LogLevel::Warning, warning), 1) << code;
    EXPECT_EQ(log.Count(LogLevel::Warning, "[string \"Pool."), 1) << code;  // the calling line
  }
  EXPECT_EQ(Eval("table.concat({Pool.stats(BULLET)}, ',')"), "0,0,0");
  Run("Pool.prewarm(BULLET, 5.0)");  // a whole number is an integer
  EXPECT_EQ(Eval("table.concat({Pool.stats(BULLET)}, ',')"), "0,3,3");  // the cap of 3 held
}
