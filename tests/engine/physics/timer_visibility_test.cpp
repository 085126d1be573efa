/*
 * Tests TimerNode and VisibilityNotifierNode by recording their events as strings in order. A
 * timer advances by each update's delta, raises tick with the elapsed time, then timeout once it
 * reaches its duration, and either stops or starts over. A notifier's pass tests its rectangle
 * against the camera's view or the virtual screen. It raises entered and exited only on a change
 * and may pause, disable or remove its parent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/game.h"
#include "engine/input/accessibility.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/physics/timer_node.h"
#include "engine/physics/visibility_notifier_node.h"
#include "engine/render/camera_node.h"
#include "tests/engine/test_support.h"

namespace {

// Subscriptions that write the subject's own name.
void Named(Node*, const EventValue& value, GameContext*, void* data) {
  // data points to a pair of the shared event list and the label to write. A float payload is cut
  // to three characters, so 0.5 becomes "0.5" rather than "0.500000".
  auto* pair = static_cast<std::pair<std::vector<std::string>*, std::string>*>(data);
  std::string line = pair->second;
  if (auto* f = std::get_if<float>(&value)) line += "=" + std::to_string(*f).substr(0, 3);
  pair->first->push_back(line);
}

class TimerTest : public SceneTest {
 protected:
  // The label pairs live in the fixture because the subscriptions keep pointers to them.
  TimerNode* Timer(float seconds, bool loop) {
    auto* timer = static_cast<TimerNode*>(Node_CreateByTypeName(&scene, "TimerNode", nullptr));
    TimerNode_SetDuration(timer, seconds);
    timer->loop = loop;
    tick = {&events, "tick"};
    timeout = {&events, "timeout"};
    Subscribe(&timer->onTick, Named, &tick);
    Subscribe(&timer->onExpire, Named, &timeout);
    return timer;
  }
  std::vector<std::string> events;
  std::pair<std::vector<std::string>*, std::string> tick, timeout;
};

TEST_F(TimerTest, TicksThenTimesOutInTheSameFrame) {
  TimerNode* timer = Timer(1, false);
  TimerNode_Start(timer);
  TimerNode_Update(timer, &ctx, 0.5f);
  TimerNode_Update(timer, &ctx, 0.5f);
  // The second update brings elapsed to 1.0, which raises tick and then timeout in the same
  // update, resets elapsed to 0 and stops the timer.
  EXPECT_EQ(events, (std::vector<std::string>{"tick=0.5", "tick=1.0", "timeout"}));
  EXPECT_FALSE(TimerNode_IsRunning(timer));
  EXPECT_EQ(timer->elapsed, 0);
  TimerNode_Update(timer, &ctx, 0.5f);
  EXPECT_EQ(events.size(), 3u) << "a stopped timer does nothing";
}

TEST_F(TimerTest, LoopingTimersStartOverWithoutCarry) {
  TimerNode* timer = Timer(0.3f, true);
  TimerNode_Start(timer);
  for (int i = 0; i < 3; ++i) TimerNode_Update(timer, &ctx, 0.5f);
  // Each 0.5 s update overshoots 0.3. The timer ticks at 0.5, times out and restarts from 0,
  // dropping the extra 0.2, so every tick reads 0.5 rather than 0.7.
  EXPECT_EQ(events, (std::vector<std::string>{"tick=0.5", "timeout", "tick=0.5", "timeout", "tick=0.5", "timeout"}));
  EXPECT_TRUE(TimerNode_IsRunning(timer));
}

TEST_F(TimerTest, ZeroDurationFiresOnTheFirstUpdate) {
  TimerNode* timer = Timer(0, false);
  TimerNode_Start(timer);
  TimerNode_Update(timer, &ctx, 0.016f);
  EXPECT_EQ(events.back(), "timeout");
}

TEST_F(TimerTest, StoppingKeepsElapsedAndStartingResetsIt) {
  TimerNode* timer = Timer(10, false);
  TimerNode_Start(timer);
  TimerNode_Update(timer, &ctx, 0.25f);
  TimerNode_Stop(timer);
  // Stop keeps the elapsed time, and updates while stopped do not add to it.
  EXPECT_FLOAT_EQ(TimerNode_ElapsedSeconds(timer), 0.25f);
  TimerNode_Update(timer, &ctx, 0.25f);
  EXPECT_FLOAT_EQ(TimerNode_ElapsedSeconds(timer), 0.25f);
  TimerNode_Start(timer);
  EXPECT_EQ(timer->elapsed, 0);
  TimerNode_SetLoop(timer, true);
  EXPECT_TRUE(timer->loop);
  // The update walk drives a timer like any node, and pausing it pauses the timer.
  Flush();
  Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, 0.5f);
  EXPECT_FLOAT_EQ(TimerNode_ElapsedSeconds(timer), 0.5f);
  timer->paused = true;
  Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, 0.5f);
  EXPECT_FLOAT_EQ(TimerNode_ElapsedSeconds(timer), 0.5f);
}

class VisibilityTest : public SceneTest {
 protected:
  // Gives ctx a game with a 200 × 100 virtual screen, which is the view when no camera is enabled.
  void SetUp() override {
    SceneTest::SetUp();
    game = new Game();
    game->virtualSize = Vector2{200, 100};
    ctx.game = game;
  }
  void TearDown() override {
    SceneTest::TearDown();
    delete game;
  }
  // A 10 x 10 notifier at `at` under `parent` (the root when nil).
  VisibilityNotifierNode* Notifier(Vector2 at, Node* parent = nullptr) {
    auto* n = static_cast<VisibilityNotifierNode*>(Node_CreateByTypeName(&scene, "VisibilityNotifierNode", parent));
    n->size = Vector2{10, 10};
    n->position = at;
    return n;
  }
  // The label pairs are heap objects kept in owned so they outlive the subscriptions that point to
  // them.
  void Listen(VisibilityNotifierNode* n) {
    auto* in = new std::pair<std::vector<std::string>*, std::string>(&events, "entered");
    auto* out = new std::pair<std::vector<std::string>*, std::string>(&events, "exited");
    owned.emplace_back(in);
    owned.emplace_back(out);
    Subscribe(&n->onEntered, Named, in);
    Subscribe(&n->onExited, Named, out);
  }
  // Global positions must be recomputed from the root before the pass, since notifiers are tested
  // at their global placement.
  void Pass() {
    Flush();
    Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
    Visibility_Update(&scene, &ctx);
  }
  Game* game = nullptr;
  std::vector<std::string> events;
  std::vector<std::unique_ptr<std::pair<std::vector<std::string>*, std::string>>> owned;
};

TEST_F(VisibilityTest, EdgesAndMarginsCountAsInView) {
  struct Case {
    Vector2 at;
    float margin;
    bool visible;
  };
  // The 10 × 10 rectangle is centred on the notifier, and touching counts. At x = 205 it spans 200
  // to 210 and meets the edge at 200; at 206 it starts at 201. At (100, −45) it ends at y = −40,
  // exactly inside a margin of 40.
  const Case cases[] = {
      {{100, 50}, 0, true},    // inside
      {{205, 50}, 0, true},    // touching the right edge
      {{206, 50}, 0, false},   // just outside
      {{-25, 50}, 32, true},   // 20 px outside, within the margin
      {{-25, 50}, 0, false},
      {{100, -45}, 40, true},  // above, within the margin
  };
  std::vector<VisibilityNotifierNode*> nodes;
  for (const Case& c : cases) {
    nodes.push_back(Notifier(c.at));
    nodes.back()->margin = c.margin;
  }
  Pass();
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i]->onScreen, cases[i].visible) << i;
    EXPECT_TRUE(nodes[i]->checked);
  }
}

TEST_F(VisibilityTest, NegativeScaleDoesNotShrinkTheRectangle) {
  VisibilityNotifierNode* n = Notifier(Vector2{-8, 50});
  n->scale = Vector2{-2, -2};  // 20 x 20: reaches x = 2
  Pass();
  EXPECT_TRUE(n->onScreen);
}

TEST_F(VisibilityTest, PausedParentResumesWhenSeen) {
  Node* enemy = Add("enemy");
  VisibilityNotifierNode* n = Notifier(Vector2{500, 50}, enemy);
  n->action = Visibility_Action::Pause_Parent;
  Listen(n);
  Pass();
  EXPECT_TRUE(enemy->paused);
  // The first pass only sets the state: the parent is paused without an exited event.
  EXPECT_TRUE(events.empty()) << "the first test off screen raises nothing";
  Pass();
  EXPECT_TRUE(events.empty()) << "no change, no event";
  n->position = Vector2{100, 50};
  Pass();
  EXPECT_FALSE(enemy->paused);
  EXPECT_EQ(events, (std::vector<std::string>{"entered"}));
  n->position = Vector2{500, 50};
  Pass();
  EXPECT_TRUE(enemy->paused);
  EXPECT_EQ(events, (std::vector<std::string>{"entered", "exited"}));
}

TEST_F(VisibilityTest, DisabledParentFollowsTheView) {
  Node* enemy = Add("enemy");
  VisibilityNotifierNode* n = Notifier(Vector2{500, 50}, enemy);
  n->action = Visibility_Action::Disable_Parent;
  Pass();
  EXPECT_FALSE(enemy->enabled);
  n->position = Vector2{100, 50};
  Pass();
  EXPECT_TRUE(enemy->enabled);
}

// A Remove_Parent notifier removes its parent only after it has been seen and then leaves. It
// raises no exited event when it does, and one that was never seen is kept.
TEST_F(VisibilityTest, SeenBulletsAreRemovedWithoutAnExitEvent) {
  Node* bullet = Add("bullet");
  VisibilityNotifierNode* n = Notifier(Vector2{100, 50}, bullet);
  n->action = Visibility_Action::Remove_Parent;
  Listen(n);
  Node* spawned = Add("spawned off screen");
  VisibilityNotifierNode* off = Notifier(Vector2{900, 50}, spawned);
  off->action = Visibility_Action::Remove_Parent;
  Pass();
  EXPECT_EQ(events, (std::vector<std::string>{"entered"}));
  EXPECT_FALSE(spawned->removing) << "never seen, never removed";
  n->position = Vector2{900, 50};
  Pass();
  EXPECT_TRUE(bullet->removing);
  EXPECT_EQ(events, (std::vector<std::string>{"entered"}));
}

TEST_F(VisibilityTest, TheRootIsNeverActedOn) {
  VisibilityNotifierNode* n = Notifier(Vector2{900, 50});
  n->action = Visibility_Action::Remove_Parent;
  Listen(n);
  Pass();
  n->position = Vector2{100, 50};
  Pass();
  n->position = Vector2{900, 50};
  Pass();
  // Under the root, events still fire, but the root is never removed or disabled.
  EXPECT_FALSE(scene.rootNode->removing);
  EXPECT_TRUE(scene.rootNode->enabled);
  EXPECT_EQ(events, (std::vector<std::string>{"entered", "exited"}));
}

TEST_F(VisibilityTest, TheCameraViewScalesItsShakeByTheSetting) {
  CameraNode* camera = CameraNode_Create(&scene, "camera", nullptr, &ctx);
  camera->currentPosition = Vector2{1000, 0};
  camera->currentZoom = 2;
  camera->shakeOffset = Vector2{30, 0};
  struct Case {
    float shake;
    float left;
  };
  // The 200 x 100 screen at zoom 2 shows 100 x 50 world pixels around the target.
  for (Case c : {Case{1, 980}, Case{0, 950}, Case{2, 1010}}) {
    game->access.screenShake = c.shake;
    Rectangle view = Visibility_ViewRect(&scene, &ctx);
    EXPECT_NEAR(view.x, c.left, 0.01) << c.shake;
    EXPECT_NEAR(view.width, 100, 0.01);
    EXPECT_NEAR(view.height, 50, 0.01);
  }
  camera->enabled = false;
  // With the camera disabled, the view is the virtual screen at the origin.
  Rectangle plain = Visibility_ViewRect(&scene, &ctx);
  EXPECT_EQ(plain.x, 0);
  EXPECT_EQ(plain.width, 200);
}

// The frame runs the pass after the update walk.
TEST_F(VisibilityTest, TheScenePassRunsEveryFrame) {
  VisibilityNotifierNode* n = Notifier(Vector2{100, 50});
  Listen(n);
  RunScene(&scene, &ctx, 0.016f);
  EXPECT_EQ(events, (std::vector<std::string>{"entered"}));
}

}  // namespace
