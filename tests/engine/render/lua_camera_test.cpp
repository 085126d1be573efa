// The Camera table and the camera, advanced-camera, path and follower
// methods of nodes in Lua.

#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/path_follow_node.h"
#include "engine/render/path_node.h"
#include "tests/engine/lua_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Starts the script state with the host record cleared but creates no camera. Tests can then see
// the answers given when no camera exists.
class LuaCameraTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ctx.scene = &scene;
    host = Camera_Host{};
    StartScripts();
  }
  void TearDown() override {
    host = Camera_Host{};
    SceneTest::TearDown();
  }
  // Makes the node reachable from Lua as the global `name`.
  void Expose(const char* name, Node* node) {
    push_node_userdata(scripts.L, node);
    lua_setglobal(scripts.L, name);
  }
  // Returns "ok" when the chunk runs without error, as the tests expect.
  std::string Run(const std::string& code) { return Lua_Run(scripts.L, code); }
  Node* Placed(const char* name, Vector2 at) {
    Node* node = Add(name);
    Flush();
    node->position = node->globalPosition = at;
    return node;
  }
  // Creates and flushes a camera, which the Camera table then acts on, and exposes it to Lua as
  // `cam` for the node methods.
  CameraNode* MakeCamera() {
    CameraNode* camera = CameraNode_Create(&scene, "Camera", nullptr, &ctx);
    Flush();
    Expose("cam", camera);
    return camera;
  }
};

// Counts every key of the Camera table with pairs, so adding or removing a member changes the
// count.
TEST_F(LuaCameraTest, CameraTableHasItsTwentyFourMembers) {
  EXPECT_EQ(Eval("(function() local n = 0 for _ in pairs(Camera) do n = n + 1 end return n end)()"), "24");
  for (const char* name : {"get_target_position", "screen_to_world", "get_visible_world_bounds", "add_trauma", "get_active"})
    EXPECT_EQ(Eval(std::string("type(Camera.") + name + ")"), "function") << name;
}

TEST_F(LuaCameraTest, WithoutACameraTheAnswersAreNeutral) {
  EXPECT_EQ(Eval("Camera.get_zoom()"), "1.0");
  // With no camera the visible bounds are a 1280 × 720 area at the origin, and screen_to_world
  // returns its input.
  EXPECT_EQ(Eval("table.concat({Camera.get_visible_world_bounds()}, ',')"), "0.0,0.0,1280.0,720.0");
  EXPECT_EQ(Eval("table.concat({Camera.screen_to_world(3, 4)}, ',')"), "3.0,4.0");
  EXPECT_EQ(Eval("#Camera.get_targets()"), "0");
  // Setters with no camera still return without error.
  EXPECT_EQ(Run("Camera.set_zoom(3); Camera.shake(1); Camera.add_trauma(1)"), "ok");
  EXPECT_EQ(Eval("Camera.get_active()"), "nil");
  // A receiver that is no camera answers like the table without a camera.
  Expose("plain", Placed("Plain", {0, 0}));
  EXPECT_EQ(Eval("plain:camera_get_zoom()"), "1.0");
  EXPECT_EQ(Eval("plain:camera_is_shaking()"), "false");
}

// 99 is held to the maximum zoom of 10. With smoothZoom off, the current zoom changes at once as
// well.
TEST_F(LuaCameraTest, ZoomIsClampedAndAppliedAtOnceWithoutSmoothing) {
  CameraNode* camera = MakeCamera();
  camera->smoothZoom = false;
  ASSERT_EQ(Run("Camera.set_zoom(99)"), "ok");
  EXPECT_EQ(camera->targetZoom, 10);
  EXPECT_EQ(camera->currentZoom, 10);
  ASSERT_EQ(Run("cam:camera_set_zoom(2)"), "ok");
  EXPECT_EQ(Eval("cam:camera_get_zoom()"), "2.0");
}

// On a group the follow mode is kept. A single-target camera switches to Manual. Both two numbers
// and an {x, y} table are accepted.
TEST_F(LuaCameraTest, TargetPositionOnAGroupKeepsTheMode) {
  CameraNode* camera = MakeCamera();
  camera->followMode = CameraFollowMode::MultiTarget;
  ASSERT_EQ(Run("Camera.set_target_position(5, 6)"), "ok");
  EXPECT_EQ(camera->followMode, CameraFollowMode::MultiTarget);
  EXPECT_EQ(camera->targetPosition.y, 6);
  camera->followMode = CameraFollowMode::SingleTarget;
  ASSERT_EQ(Run("Camera.set_target_position({x = 1, y = 2})"), "ok");
  EXPECT_EQ(camera->followMode, CameraFollowMode::Manual);
  EXPECT_EQ(Eval("table.concat({Camera.get_target_position()}, ',')"), "1.0,2.0");
}

// set_target moves targetPosition at once to b's x of 20. Adding a to a camera that follows one
// node makes a group with b first. Weight 2 becomes influence.x.
TEST_F(LuaCameraTest, AddingToACameraThatFollowsOneNodeMakesAGroup) {
  CameraNode* camera = MakeCamera();
  Expose("a", Placed("A", {10, 0}));
  Expose("b", Placed("B", {20, 0}));
  ASSERT_EQ(Run("Camera.set_target(b)"), "ok");
  EXPECT_EQ(camera->targetPosition.x, 20);
  ASSERT_EQ(Run("Camera.add_target(a, {weight = 2, radius = 10})"), "ok");
  ASSERT_EQ(camera->targets.size(), 2u);
  EXPECT_EQ(camera->followMode, CameraFollowMode::MultiTarget);
  EXPECT_EQ(EvalNode("Camera.get_targets()[1]"), EvalNode("b"));
  EXPECT_EQ(EvalNode("Camera.get_targets()[2]"), EvalNode("a"));
  EXPECT_EQ(camera->targets[1].influence.x, 2);
  // Adding a member again replaces its entry, so the count stays 2. Leaving weight out resets
  // influence.x to 1.
  ASSERT_EQ(Run("cam:camera_add_target(a, {weight_y = 3})"), "ok");
  ASSERT_EQ(camera->targets.size(), 2u);
  EXPECT_EQ(camera->targets[1].influence.x, 1);
  EXPECT_EQ(camera->targets[1].influence.y, 3);
  // Removing every member leaves the camera static; removing the followed
  // node clears it even when it is not in the group.
  ASSERT_EQ(Run("Camera.remove_target(a); cam:camera_remove_target(b)"), "ok");
  EXPECT_EQ(camera->followMode, CameraFollowMode::Static);
  EXPECT_EQ(Eval("Camera.get_target()"), "nil");
}

// shake with only an intensity uses a 0.5 s duration and 0.3 s decay. A second argument sets the
// duration.
TEST_F(LuaCameraTest, ShakeDefaultsToHalfASecond) {
  CameraNode* camera = MakeCamera();
  camera->shakeElapsed = 0.2f;
  ASSERT_EQ(Run("Camera.shake(0.6)"), "ok");
  EXPECT_TRUE(camera->isShaking);
  EXPECT_FLOAT_EQ(camera->shakeIntensity, 0.6f);
  EXPECT_FLOAT_EQ(camera->shakeDuration, 0.5f);
  EXPECT_FLOAT_EQ(camera->shakeDecay, 0.3f);
  EXPECT_FLOAT_EQ(camera->shakeElapsed, 0.2f);  // a running envelope keeps its clock
  ASSERT_EQ(Run("cam:camera_shake(2, 1.5)"), "ok");
  EXPECT_FLOAT_EQ(camera->shakeDuration, 1.5f);
  ASSERT_EQ(Run("Camera.stop_shake()"), "ok");
  EXPECT_EQ(Eval("Camera.is_shaking()"), "false");
}

// The limits take left, right, top and bottom in that order. At zoom 2, world x 110 is 10 units
// right of centre: 640 + 10 × 2 = 660. The bounds are x, y, width and height: 1280/2 by 720/2
// around (100, 50), which gives −220, −130, 640, 360.
TEST_F(LuaCameraTest, LimitsAndConversionsUseTheView) {
  CameraNode* camera = MakeCamera();
  ASSERT_EQ(Run("Camera.set_limits(-10, 10, -20, 20)"), "ok");
  EXPECT_TRUE(camera->hasLimits);
  EXPECT_EQ(camera->rightLimit, 10);
  EXPECT_EQ(camera->topLimit, -20);
  camera->currentPosition = Vector2{100, 50};
  camera->currentZoom = 2;
  EXPECT_EQ(Eval("table.concat({Camera.screen_to_world(640, 360)}, ',')"), "100.0,50.0");
  EXPECT_EQ(Eval("table.concat({Camera.world_to_screen(110, 50)}, ',')"), "660.0,360.0");
  EXPECT_EQ(Eval("table.concat({Camera.get_visible_world_bounds()}, ',')"), "-220.0,-130.0,640.0,360.0");
}

// The conversions centre on the virtual screen, as drawing does.
TEST_F(LuaCameraTest, ConversionsCentreOnTheVirtualScreen) {
  // With a game present, its virtual size sets the screen centre. At 960 × 540 the point (480,
  // 270) maps to the camera position. context.game is cleared before the game object is destroyed.
  CameraNode* camera = MakeCamera();
  camera->currentPosition = Vector2{100, 50};
  auto game = std::make_unique<Game>();
  scripts.context.game = game.get();
  struct Case {
    Vector2 size;
    const char* centre;
    const char* world;
  } cases[] = {{{1280, 720}, "Camera.screen_to_world(640, 360)", "Camera.world_to_screen(100, 50)"},
               {{960, 540}, "Camera.screen_to_world(480, 270)", "Camera.world_to_screen(100, 50)"}};
  for (const Case& c : cases) {
    game->virtualSize = c.size;
    EXPECT_EQ(Eval(std::string("table.concat({") + c.centre + "}, ',')"), "100.0,50.0") << c.size.x;
    char screen[32];
    std::snprintf(screen, sizeof screen, "%.1f,%.1f", c.size.x / 2, c.size.y / 2);
    EXPECT_EQ(Eval(std::string("table.concat({") + c.world + "}, ',')"), screen) << c.size.x;
  }
  scripts.context.game = nullptr;
}

// The node method adds trauma directly. Camera.add_trauma reaches only the advanced camera being
// shown. After one host update it is active, and 0.25 + 5 is held to 1.
TEST_F(LuaCameraTest, TraumaReachesTheShownAdvancedCamera) {
  MakeCamera();
  auto* adv = static_cast<AdvancedCameraNode*>(Node_CreateByTypeName(&scene, "AdvancedCameraNode", nullptr));
  Flush();
  Expose("adv", adv);
  ASSERT_EQ(Run("adv:add_trauma(0.25)"), "ok");
  EXPECT_FLOAT_EQ(adv->trauma, 0.25f);
  ASSERT_EQ(Run("Camera.add_trauma(0.5)"), "ok");  // not shown yet
  EXPECT_FLOAT_EQ(adv->trauma, 0.25f);
  CameraNode_Update(scene.camera, &ctx, 0.1f);
  EXPECT_EQ(Eval("adv:is_active()"), "true");
  EXPECT_EQ(EvalNode("Camera.get_active()"), adv);
  ASSERT_EQ(Run("Camera.add_trauma(5)"), "ok");
  EXPECT_FLOAT_EQ(adv->trauma, 1);
}

// A new path has two points, and indices start at 1, so index 0 returns nothing. After setting the
// second point to 80 the length is 80. The offset (30, 9) projects to 30 along the line, and
// point_at returns a position and a tangent.
TEST_F(LuaCameraTest, PathPointsAndFollowers) {
  auto* path = static_cast<PathNode*>(Node_CreateByTypeName(&scene, "PathNode", nullptr));
  Flush();
  auto* follower = static_cast<PathFollowNode*>(Node_CreateByTypeName(&scene, "PathFollowNode", path));
  Flush();
  path->globalScale = Vector2{1, 1};
  Expose("path", path);
  Expose("f", follower);
  EXPECT_EQ(Eval("path:path_point_count()"), "2");
  EXPECT_EQ(Eval("select('#', path:path_get_point(0))"), "0");
  EXPECT_EQ(Eval("path:path_get_point(1).x"), "-100.0");
  ASSERT_EQ(Run("path:path_clear(); path:path_add_point({x = 0, y = 0}); path:path_add_point({x = 50, y = 0})"), "ok");
  ASSERT_EQ(Run("path:path_set_point(2, {x = 80, y = 0})"), "ok");
  EXPECT_EQ(Eval("path:path_length()"), "80.0");
  EXPECT_EQ(Eval("path:path_closest_offset(30, 9)"), "30.0");
  EXPECT_EQ(Eval("(function() local p, t = path:path_point_at(20) return p.x .. ',' .. t.x end)()"), "20.0,1.0");
  // A ratio of 0.25 of the 80-long path puts progress and the follower's x at 20. restart clears
  // finished and returns to the start.
  ASSERT_EQ(Run("f:follow_set_ratio(0.25)"), "ok");
  EXPECT_FLOAT_EQ(follower->progress, 20);
  EXPECT_FLOAT_EQ(follower->position.x, 20);
  EXPECT_EQ(Eval("f:follow_ratio()"), "0.25");
  follower->finished = true;
  ASSERT_EQ(Run("f:follow_restart()"), "ok");
  EXPECT_FALSE(follower->finished);
  EXPECT_EQ(follower->position.x, 0);
  ASSERT_EQ(Run("path:path_remove_point(1)"), "ok");
  EXPECT_EQ(Eval("path:path_point_count()"), "1");
  // Called on the follower rather than a path, path_length returns 0.
  EXPECT_EQ(Eval("f:path_length()"), "0.0");  // not a path: nothing
}

}  // namespace
