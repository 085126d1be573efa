// Tweens: passes, loops and yoyo, delays, callbacks after all writes,
// cancelling, dead and paused nodes, node pools, and the Lua `Tween` table.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_pool.h"
#include "engine/core/node_registry.h"
#include "engine/render/material.h"
#include "engine/sprites/texture_node.h"
#include "engine/sprites/tween.h"
#include "tests/engine/lua_test_support.h"

namespace {

// Fixture with a whole game: a scene, its Lua state and a sprite that most tests tween; TearDown
// terminates the game.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Quiets stderr to warnings during the test; TearDown puts Info back.
    Log_SetStderrLevel(LogLevel::Warning);
    game = new Game();
    InitializeGame(game);
    scene = GameCreateScene(game, "s", true, nullptr);
    GameRun(game, 0);
    L = game->scriptManager.L;
    node = Add("sprite");
  }
  void TearDown() override {
    GameTerminate(game);
    Log_SetStderrLevel(LogLevel::Info);
  }

  // Processing the queues right after creation makes the node live before a tween targets it.
  Node* Add(const char* kind) {
    Node* n = Node_CreateByTypeName(scene, kind, nullptr);
    ProcessNodeQueues(scene->manager, &game->gameContext);
    return n;
  }
  // Advances every tween of the game by dt, running Lua callbacks through the script manager.
  void Update(float dt) { Tween_Update(&game->tweens, &game->scriptManager, dt); }
  // Puts x in the first component and 0 in the rest; returns the tween id, 0 when no tween is
  // made.
  uint64_t To(std::string_view property, float x, float duration, Ease ease = Ease::Linear, float delay = 0,
              int64_t loops = 0, bool yoyo = false) {
    const float to[4] = {x, 0, 0, 0};
    return Tween_To(&game->tweens, node, property, to, duration, ease, delay, loops, yoyo, 0);
  }
  // Runs Lua code; "ok" or the error message.
  std::string Run(const std::string& code) { return Lua_Run(L, code); }
  // luaL_tolstring pushes a string form of any value, so two values are popped; the text is copied
  // first because it lives on the Lua stack.
  std::string Global(const char* name) {
    lua_getglobal(L, name);
    const char* text = luaL_tolstring(L, -1, nullptr);
    std::string out = text ? text : "";
    lua_pop(L, 2);
    return out;
  }
  // Makes a node handle the global name; lua_setglobal pops it.
  void SetNodeGlobal(const char* name, Node* n) {
    push_node_userdata(L, n);
    lua_setglobal(L, name);
  }

  Game* game = nullptr;
  Scene* scene = nullptr;
  lua_State* L = nullptr;
  Node* node = nullptr;
};

TEST_F(TweenTest, APassEasesFromTheValueAtItsStartAndCompletes) {
  node->position = Vector2{10, 5};
  // The target is (30, 0); x reads 20 at the first update, so half of a linear second gives 20 +
  // 0.5 × 10 = 25, and y goes from 5 to 2.5.
  uint64_t id = To("position", 30, 1.0f);
  ASSERT_NE(id, 0u);
  node->position.x = 20;  // read when the first update runs, not at creation
  Update(0.5f);
  EXPECT_FLOAT_EQ(node->position.x, 25);
  EXPECT_FLOAT_EQ(node->position.y, 2.5f);  // every component moves to the target's
  EXPECT_TRUE(Tween_IsRunning(&game->tweens, id));
  Update(0.5f);
  EXPECT_FLOAT_EQ(node->position.x, 30);
  EXPECT_FALSE(Tween_IsRunning(&game->tweens, id));
  // A duration of 0 (or less) jumps to the target at once.
  To("rotation", 90, -1);
  // Any update, however short, finishes it and removes it.
  Update(0.001f);
  EXPECT_FLOAT_EQ(node->rotation, 90);
  EXPECT_TRUE(game->tweens.tweens.empty());
  // Properties that cannot be read make no tween.
  EXPECT_EQ(To("no_such_property", 1, 1), 0u);
  EXPECT_EQ(To("enabled", 1, 1), 0u);  // booleans cannot be eased
}

// Rotation 0→10 over 1 s after a 0.5 s delay, with 2 loops, i.e. three passes; without yoyo each
// pass restarts from 0, with yoyo the second runs back to 0.
TEST_F(TweenTest, LoopsYoyoAndDelay) {
  struct Case {
    bool yoyo;
    std::vector<float> want;  // rotation after each half pass
  };
  const Case cases[] = {
      {false, {5, 10, 5, 10, 5, 10, 10}},
      {true, {5, 10, 5, 0, 5, 10, 10}},
  };
  for (const Case& c : cases) {
    node->rotation = 0;
    To("rotation", 10, 1, Ease::Linear, 0.5f, 2, c.yoyo);
    Update(0.25f);
    EXPECT_FLOAT_EQ(node->rotation, 0) << "still waiting";
    Update(0.25f);  // the delay runs out: this frame already moves by its whole dt
    EXPECT_FLOAT_EQ(node->rotation, 2.5f);
    // A further 0.25 s gives 5, half the first pass; each later step is half a pass.
    Update(0.25f);
    std::vector<float> got{node->rotation};
    for (int i = 0; i < 6; ++i) {
      Update(0.5f);
      got.push_back(node->rotation);
    }
    EXPECT_EQ(got, c.want) << "yoyo " << c.yoyo;
    // After the third pass the value stays at 10 and the tween is removed.
    EXPECT_TRUE(game->tweens.tweens.empty());
  }
  // For ever: never completes.
  To("rotation", 10, 0.1f, Ease::Linear, 0, -1, true);
  for (int i = 0; i < 100; ++i) Update(0.1f);
  EXPECT_EQ(game->tweens.tweens.size(), 1u);
}

TEST_F(TweenTest, CallbacksRunAfterEveryTweenIsWrittenAndMayStartTweens) {
  Node* other = Add("sprite");
  SetNodeGlobal("a", node);
  SetNodeGlobal("b", other);
  ASSERT_EQ(Run(R"(
    seen = ""
    Tween.to(a, "rotation", 10, 0.1, "linear", {on_complete = function(n)
      seen = seen .. "a:" .. tostring(b:get_rotation()) .. " "
      Tween.to(n, "rotation", 0, 0.1, "linear")
    end})
    Tween.to(b, "rotation", 20, 0.1, "linear", {on_complete = function(n) seen = seen .. "b " end})
    Tween.to(b, "scale", {3, 3}, 0.1, "linear", {on_complete = function(n) error("boom") end})
  )"), "ok");
  // All three complete now; values are written before any callback runs, so a's callback already
  // reads 20 for b.
  Update(0.1f);
  EXPECT_EQ(Global("seen"), "a:20.0 b ");  // a's callback saw b already written
  // The callback that raised does not undo the scale write, and b's callback still ran.
  EXPECT_FLOAT_EQ(other->scale.x, 3);
  EXPECT_EQ(game->tweens.tweens.size(), 1u);  // the one the callback started
  Update(0.1f);
  EXPECT_FLOAT_EQ(node->rotation, 0);
}

TEST_F(TweenTest, CancelledDeadAndPausedNodesNeverCallBack) {
  Node* other = Add("sprite");
  SetNodeGlobal("a", node);
  SetNodeGlobal("b", other);
  ASSERT_EQ(Run(R"(
    called = 0
    local cb = {on_complete = function() called = called + 1 end}
    ida = Tween.to(a, "rotation", 10, 0.1, nil, cb)
    idb = Tween.to(a, "position", {1, 1}, 0.1, nil, cb)
    idc = Tween.to(b, "rotation", 10, 0.1, nil, cb)
    r1 = Tween.cancel(ida)
    r2 = Tween.cancel(ida)
    r3 = Tween.is_running(idb)
    r4 = Tween.cancel_all(a, "scale")
    r5 = Tween.cancel_all(a)
    r6 = Tween.cancel_all("not a node")
  )"), "ok");
  // Traced: the first cancel of ida succeeds and the second finds nothing; idb runs; cancel_all(a,
  // "scale") matches none, cancel_all(a) removes only idb, and a value that is not a node gives 0.
  EXPECT_EQ(Global("r1") + Global("r2") + Global("r3") + Global("r4") + Global("r5") + Global("r6"),
            "truefalsetrue010");
  // A paused node's tween is kept but not advanced.
  other->pausedNow = true;
  Update(1);
  EXPECT_FLOAT_EQ(other->rotation, 0);
  EXPECT_EQ(game->tweens.tweens.size(), 1u);
  other->pausedNow = false;
  remove_tree(scene->manager, other);
  ProcessNodeQueues(scene->manager, &game->gameContext);
  // With the node removed and the queues processed, this update drops its tween without calling
  // back.
  Update(1);
  EXPECT_TRUE(game->tweens.tweens.empty());
  EXPECT_EQ(Global("called"), "0");
}

TEST_F(TweenTest, ScriptValuesEasesAndColours) {
  Node* sprite = node;
  SetNodeGlobal("s", sprite);
  ASSERT_EQ(Run(R"(
    red = Tween.to(s, "tint", {1, 0, 0}, 1)
    bad = Tween.to(s, "rotation", 5, 1, "In_sine")
    none = Tween.to(nil, "rotation", 5, 1)
    moved = Tween.to(s, "position", s:get_position() + Vec2(3, 4), 1, "linear")
    e1 = Tween.ease("no_such_curve", 0.25)
    e2 = Tween.ease("in_quad", 0.5)
    e3 = Tween.ease(42, 0.25)
  )"), "ok");
  // A nil node makes no tween and returns 0.
  EXPECT_EQ(Global("none"), "0");
  // An unknown curve name and a number for the name both give t back unchanged; in_quad gives 0.5²
  // = 0.25.
  EXPECT_EQ(Global("e1"), "0.25");
  EXPECT_EQ(Global("e2"), "0.25");
  EXPECT_EQ(Global("e3"), "0.25");
  // Three tweens: red, bad and moved.
  ASSERT_EQ(game->tweens.tweens.size(), 3u);
  EXPECT_EQ(game->tweens.tweens[2].to[0], 3);  // an engine vector gives x and y
  EXPECT_EQ(game->tweens.tweens[2].to[1], 4);
  const Tween& red = game->tweens.tweens[0];
  // Colour components given from 0 to 1 are stored from 0 to 255.
  EXPECT_EQ(red.to[0], 255);
  EXPECT_EQ(red.to[1], 0);
  EXPECT_EQ(red.to[3], 255);  // a colour without alpha is opaque
  EXPECT_EQ(red.ease, Ease::Out_Quad);  // no ease given
  EXPECT_EQ(game->tweens.tweens[1].ease, Ease::Out_Quad);  // an unknown name
  static_cast<TextureNode*>(sprite)->tint = Color{255, 255, 255, 255};
  // After the full second the tint reaches its target from white, whatever the ease.
  Update(1);
  Color tint = static_cast<TextureNode*>(sprite)->tint;
  EXPECT_EQ(tint.r, 255);
  EXPECT_EQ(tint.g, 0);
  EXPECT_EQ(tint.a, 255);
}

TEST_F(TweenTest, ShaderParametersStartFromZerosWhenUnset) {
  const float to[4] = {1, 2, 3, 4};
  ASSERT_NE(Tween_To(&game->tweens, node, "shader:glow", to, 1, Ease::Linear, 0, 0, false, 0), 0u);
  // The unset parameter starts at zeros, so halfway each component is half its target: 1 gives
  // 0.5, 4 gives 2.
  Update(0.5f);
  float value[4];
  ASSERT_TRUE(Material_GetParam(node, "glow", &game->gameContext, value));
  EXPECT_FLOAT_EQ(value[0], 0.5f);
  EXPECT_FLOAT_EQ(value[3], 2);
}

TEST_F(TweenTest, ParkingAPooledNodeCancelsItsTweens) {
  Node_Pool pool;
  To("rotation", 10, 1);
  Node* other = Add("sprite");
  const float to[4] = {10, 0, 0, 0};
  Tween_To(&game->tweens, other, "rotation", to, 1, Ease::Linear, 0, 0, false, 0);
  // Parking node removes its rotation tween; the other node's tween stays.
  pool_park(&pool, node, &game->gameContext, false);
  ASSERT_EQ(game->tweens.tweens.size(), 1u);
  EXPECT_EQ(game->tweens.tweens[0].node, other);
}

}  // namespace
