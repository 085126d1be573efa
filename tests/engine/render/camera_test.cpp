// The camera node's following, smoothing, limits and shake, the advanced
// cameras it shows, and pixel snapping of the views it gives.

#include <cmath>
#include <memory>
#include <tuple>

#include <raylib.h>
#include <raymath.h>

#include "engine/core/game.h"
#include "engine/input/accessibility.h"

#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/project/project_apply.h"
#include "engine/resources/shared_texture.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/pixel_snap.h"
#include "engine/render/render_kinds.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Gives each test a scene with a CameraNode already created and flushed. Host is reset in both
// SetUp and TearDown so one test's advanced-camera host record never carries into the next.
// renderPixel is reset on teardown because several tests switch pixel snapping on globally.
class CameraTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // ctx.scene is set before the camera is created, because CameraNode_Create is handed &ctx.
    ctx.scene = &scene;
    host = Camera_Host{};
    camera = CameraNode_Create(&scene, "Camera", nullptr, &ctx);
    Flush();
  }
  void TearDown() override {
    host = Camera_Host{};
    renderPixel = Render_PixelSettings{};
    SceneTest::TearDown();
  }

  // Flushes first so the node exists in the tree, then writes both local and global position. Step
  // never runs a transform pass, so the camera reads exactly the globalPosition given here.
  Node* Target(Vector2 at) {
    Node* node = Add("Target");
    Flush();
    node->position = node->globalPosition = at;
    return node;
  }

  // Created at the root by its registered type name. Tests that compare equal priorities rely on
  // creation order, so the name only labels the node.
  AdvancedCameraNode* Advanced(const char* name, int64_t priority) {
    auto* adv = static_cast<AdvancedCameraNode*>(Node_CreateByTypeName(&scene, "AdvancedCameraNode", nullptr));
    Node_SetName(adv, name);
    adv->priority = priority;
    Flush();
    return adv;
  }

  // Calls CameraNode_Update directly, frames times, with no hierarchy update. Global positions
  // therefore stay exactly as the test wrote them.
  void Step(float dt, int frames = 1) {
    for (int i = 0; i < frames; ++i) CameraNode_Update(camera, &ctx, dt);
  }

  CameraNode* camera = nullptr;
};

// 200 frames at 60 fps (about 3.3 s) with a 0.2 s smooth time and a very high speed cap must
// approach 100 from below and end within 0.01 of it.
TEST(CameraSmoothing, SmoothDampReachesTheTargetWithoutOvershoot) {
  float velocity = 0, x = 0;
  for (int i = 0; i < 200; ++i) {
    x = Camera_SmoothDamp(&velocity, x, 100, 0.2f, 100000, 1.0f / 60);
    ASSERT_LE(x, 100.0f);
  }
  EXPECT_NEAR(x, 100, 0.01);
  // An overshooting step lands on the target and stops.
  velocity = 5000;
  // A speed of 5000 over 0.1 s would carry 99 far past 100, so the step is expected to stop
  // exactly at 100 and zero the velocity.
  EXPECT_EQ(Camera_SmoothDamp(&velocity, 99, 100, 0.2f, 100000, 0.1f), 100.0f);
  EXPECT_EQ(velocity, 0.0f);
}

// The spring stays finite for every damping ratio and frame rate, and
// settles at the target whenever it is damped at all.
class SpringDampCases : public ::testing::TestWithParam<std::tuple<float, int>> {};

// Runs 30 seconds of frames. A ratio of 0 is passed as 0.0001, so the undamped case only has to
// stay finite and bounded. Starting at 0 with the target at 100, a swing whose energy never grows
// reaches at most 200, hence the 200.5 bound.
TEST_P(SpringDampCases, StaysFiniteAndSettlesWhenDamped) {
  auto [ratio, fps] = GetParam();
  float dt = 1.0f / (float)fps, x = 0, v = 0, maxAbs = 0;
  for (int i = 0; i < fps * 30; ++i) {
    Camera_SpringStep(&x, &v, 100, 15, std::max(ratio, 0.0001f), dt);
    ASSERT_TRUE(std::isfinite(x) && std::isfinite(v)) << "frame " << i;
    maxAbs = std::max(maxAbs, std::fabs(x));
  }
  // Never further from the target than where it started (energy never grows).
  EXPECT_LE(maxAbs, 200.5f);
  if (ratio > 0) {
    EXPECT_NEAR(x, 100, 0.5);
    EXPECT_NEAR(v, 0, 0.5);
  }
}

// Four ratios times three frame rates gives twelve cases.
INSTANTIATE_TEST_SUITE_P(Ratios, SpringDampCases,
                         ::testing::Combine(::testing::Values(0.0f, 0.1f, 1.0f, 5.0f), ::testing::Values(10, 30, 144)));

// Here the ratio of 0 reaches the camera unclamped. 300 frames at 30 fps is 10 s, and only
// finiteness is checked.
TEST_F(CameraTest, SpringDampCameraWithRatioZeroStaysFinite) {
  camera->dragType = CameraDragType::SpringDamp;
  camera->dampingRatio = 0;
  camera->followMode = CameraFollowMode::Manual;
  camera->targetPosition = Vector2{500, -300};
  Step(1.0f / 30, 300);
  EXPECT_TRUE(std::isfinite(camera->currentPosition.x) && std::isfinite(camera->currentPosition.y));
}

// The follow path is relative to the camera. With smoothDrag off, the camera jumps straight onto
// the target, and its own position.y follows too.
TEST_F(CameraTest, FollowsItsTargetAndDropsItWhenFreed) {
  Node* target = Target(Vector2{300, 200});
  camera->followTarget = Node_CopyString(camera, "../Target");
  camera->smoothDrag = false;
  Step(1.0f / 60);
  EXPECT_TRUE(camera->followResolved);
  EXPECT_EQ(camera->currentPosition.x, 300);
  EXPECT_EQ(camera->position.y, 200);
  target->globalPosition = Vector2{310, 200};
  Step(0.5f);
  // The target moved 10 pixels over a 0.5 s step: 10 / 0.5 = 20.
  EXPECT_EQ(camera->targetVelocity.x, 20);
  SceneRemoveNode(&scene, target);
  Flush();
  Step(1.0f / 60);
  EXPECT_EQ(NodeRef_Resolve(&camera->target), nullptr);
  // Once the target is freed, the reference resolves to null and the last known x, 310, is kept as
  // the target position.
  EXPECT_EQ(camera->targetPosition.x, 310);
}

// Three equally weighted members at x 0, 100 and 200 average to 100; autoZoom is off so only
// position matters. After b is freed, the list shrinks in place, keeping a before c. The mean of 0
// and 200 is still 100.
TEST_F(CameraTest, GroupMemberThatDiesLeavesTheGroupKeepingTheOrder) {
  Node* a = Target(Vector2{0, 0});
  Node* b = Target(Vector2{100, 0});
  Node* c = Target(Vector2{200, 0});
  camera->followMode = CameraFollowMode::MultiTarget;
  for (Node* n : {a, b, c}) {
    CameraTarget member;
    member.node = NodeRef_Make(n);
    member.influence = Vector2{1, 1};
    member.enabled = true;
    camera->targets.push_back(member);
  }
  camera->autoZoom = false;
  Step(1.0f / 60);
  EXPECT_EQ(camera->targetPosition.x, 100);
  SceneRemoveNode(&scene, b);
  Flush();
  Step(1.0f / 60);
  ASSERT_EQ(camera->targets.size(), 2u);
  EXPECT_EQ(NodeRef_Resolve(&camera->targets[0].node), a);
  EXPECT_EQ(NodeRef_Resolve(&camera->targets[1].node), c);
  EXPECT_EQ(camera->targetPosition.x, 100);
}

TEST_F(CameraTest, DeadZoneLetsTheTargetMoveInsideTheMargins) {
  Node* target = Target(Vector2{0, 0});
  camera->target = NodeRef_Make(target);
  camera->followMode = CameraFollowMode::SingleTarget;
  camera->smoothDrag = false;
  camera->useHMargins = true;
  Step(1.0f / 60);
  // Half view 640, margins 0.25: the target may stray 480 pixels.
  target->globalPosition = Vector2{400, 0};
  Step(1.0f / 60);
  EXPECT_EQ(camera->currentPosition.x, 0);
  target->globalPosition = Vector2{500, 0};
  Step(1.0f / 60);
  // With a half view of 640 and margins of 0.25, the target may stray 480 pixels. At x 500 the
  // camera moves just enough to keep it on that edge: 500 − 480 = 20.
  EXPECT_EQ(camera->currentPosition.x, 20);
}

// The limits span only 400 pixels horizontally against a 1280-wide view, so x is centred at (0 +
// 400) / 2 = 200 whatever the target. Vertically 0..5000 is wide enough, so y 10 is pushed until
// the top edge sits on 0: 0 + 360 = 360.
TEST_F(CameraTest, LimitsNarrowerThanTheViewCentreTheCamera) {
  camera->followMode = CameraFollowMode::Manual;
  camera->smoothDrag = false;
  camera->hasLimits = true;
  camera->leftLimit = 0;
  camera->rightLimit = 400;  // narrower than 1280
  camera->topLimit = 0;
  camera->bottomLimit = 5000;
  camera->targetPosition = Vector2{-900, 10};
  Step(1.0f / 60);
  EXPECT_EQ(camera->currentPosition.x, 200);
  EXPECT_EQ(camera->currentPosition.y, 360);
}

// From 350 to 10 the short way is +20 through 360 rather than −340. The result is left unwrapped
// at 370 instead of becoming 10.
TEST_F(CameraTest, RotationTurnsTheShortWay) {
  camera->followMode = CameraFollowMode::Static;
  camera->currentRotation = 350;
  camera->targetRotation = 10;
  Step(1.0f / 60);
  EXPECT_GT(camera->currentRotation, 350);
  Step(1.0f / 60, 200);
  EXPECT_NEAR(camera->currentRotation, 370, 0.01);
}

TEST_F(CameraTest, ShakeHoldsFadesAndStops) {
  camera->followMode = CameraFollowMode::Static;
  camera->isShaking = true;
  camera->shakeTypes = {};
  camera->shakeTypes.Set(CameraShakeType::Circular);
  // Circular gives |offset| = intensity × envelope².
  Step(0.1f);
  EXPECT_NEAR(Vector2Length(camera->shakeOffset), 10, 1e-3);
  Step(0.25f);  // t = 0.35: faded by 1/6
  float k = 1 - 0.05f / 0.3f;
  EXPECT_NEAR(Vector2Length(camera->shakeOffset), 10 * k * k, 1e-3);
  Step(0.3f);  // t = 0.65: past the decay
  EXPECT_FALSE(camera->isShaking);
  EXPECT_EQ(camera->shakeElapsed, 0);
}

// The point at x −5000 lies beyond the left limit of −10, so the clamped camera can never arrive.
// After 120 frames (2 s) the cinematic is still playing and still on point 0.
TEST_F(CameraTest, CinematicPointNeverReachedIsNeverLeft) {
  camera->followMode = CameraFollowMode::Static;
  camera->smoothDrag = false;
  camera->hasLimits = true;
  camera->leftLimit = -10;
  camera->rightLimit = 10000;
  camera->topLimit = -10000;
  camera->bottomLimit = 10000;
  CameraCinematicPoint point;
  point.id = "intro";
  point.position = Vector2{-5000, 0};  // beyond the limits
  point.zoom = 1;
  camera->cinematics.push_back(point);
  camera->playingCinematic = true;
  camera->activeCinematicId = "intro";
  Step(1.0f / 60, 120);
  EXPECT_TRUE(camera->playingCinematic);
  EXPECT_EQ(camera->currentCinematicIndex, 0);
}

// The shake factor 0.5 halves the offset of 4: 10.3 + 2 = 12.3. The offset is half of the
// 1280-wide screen.
TEST_F(CameraTest, ViewScalesShakeByTheScreenShakeFactorAndSnaps) {
  camera->currentPosition = Vector2{10.3f, 7.75f};
  camera->shakeOffset = Vector2{4, 0};
  camera->currentZoom = 2;
  Camera2D view = CameraNode_View(camera, 0.5f);
  EXPECT_FLOAT_EQ(view.target.x, 12.3f);
  EXPECT_EQ(view.offset.x, 640);
  // At zoom 2 one screen pixel is 0.5 world units. So 10.3 (20.6 pixels) rounds to 10.5, and 7.75
  // (15.5 pixels) rounds to 8.0.
  renderPixel.pixel_snap = true;
  view = CameraNode_View(camera, 0);
  EXPECT_EQ(view.target.x, 10.5f);
  EXPECT_EQ(view.target.y, 8.0f);
  // The scene's drawing view takes the factor from the camera's game.
  auto game = std::make_unique<Game>();
  game->access.screenShake = 0;
  GameContext gameCtx = ctx;
  gameCtx.game = game.get();
  camera->gameContext = &gameCtx;
  Render_Camera drawn;
  // The game sets screenShake to 0, so the drawn view drops the shake entirely. Pixel snap is
  // still on, giving 10.5.
  ASSERT_TRUE(Render_SceneCamera(&scene, Vector2{1280, 720}, &drawn));
  EXPECT_EQ(drawn.view.target.x, 10.5f);
  // gameCtx is a local, so the camera is pointed back at ctx before it goes out of scope.
  camera->gameContext = &ctx;
}

// One pixel-snap input with the target and offset expected after snapping.
struct SnapCase {
  bool on;
  float zoom;
  Vector2 target, offset;
  Vector2 wantTarget, wantOffset;
};

class PixelSnapCases : public ::testing::TestWithParam<SnapCase> {};

TEST_P(PixelSnapCases, SnapsTargetToScreenPixels) {
  const SnapCase& c = GetParam();
  // The setting is global, so it is switched off again right after the call. Rotation 15 and zoom
  // must come through untouched.
  renderPixel.pixel_snap = c.on;
  Camera2D camera{c.offset, c.target, 15, c.zoom};
  Pixel_SnapCamera(&camera);
  renderPixel.pixel_snap = false;
  EXPECT_EQ(camera.target.x, c.wantTarget.x);
  EXPECT_EQ(camera.target.y, c.wantTarget.y);
  EXPECT_EQ(camera.offset.x, c.wantOffset.x);
  EXPECT_EQ(camera.offset.y, c.wantOffset.y);
  EXPECT_EQ(camera.rotation, 15);
  EXPECT_EQ(camera.zoom, c.zoom);
}

// At zoom 2, the target snaps to half units and the offset to whole pixels, rounding halves away
// from zero (640.5 to 641, −2.5 to −3). At zoom 0, the target snaps to whole units as at zoom 1
// (3.5 to 4, −3.5 to −4). With snapping off, nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixelSnapCases,
    ::testing::Values(SnapCase{true, 2, {10.3f, 7.75f}, {640.5f, -2.5f}, {10.5f, 8.0f}, {641, -3}},
                      SnapCase{true, 0, {3.5f, -3.5f}, {0, 0}, {4, -4}, {0, 0}},
                      SnapCase{false, 2, {10.3f, 7.75f}, {640.5f, 0.25f}, {10.3f, 7.75f}, {640.5f, 0.25f}}));

// smooth_camera only takes effect while pixel_snap is on. Turning pixel_snap on also sets the
// texture-wide Texture_PixelSnap flag. Both globals are reset at the end.
TEST(PixelOptions, ProjectVideoOptionsReachTheRenderer) {
  ProjectConfig config;
  config.pixel_snap = false;
  config.smooth_camera = true;  // only counts with pixel_snap
  config.integer_scaling = true;
  Project_ApplyPixelOptions(nullptr, &config);
  EXPECT_FALSE(renderPixel.pixel_snap);
  EXPECT_FALSE(renderPixel.smooth_camera);
  EXPECT_TRUE(renderPixel.integer_scaling);
  config.pixel_snap = true;
  Project_ApplyPixelOptions(nullptr, &config);
  EXPECT_TRUE(renderPixel.pixel_snap && renderPixel.smooth_camera && Texture_PixelSnap);
  renderPixel = Render_PixelSettings{};
  Texture_PixelSnap = false;
}

// The curves camera blends ease by: held to 0 .. 1, NaN as 0.
TEST(CameraBlendEasing, CurvesMapTheirProgress) {
  // Out_Cubic at 0.5 gives 1 − 0.5³ = 0.875, and In_Out_Quart at 0.25 gives 8 × 0.25⁴ = 0.03125.
  // Constant stays 0 until progress reaches 1. In_Back at 1.5 is held to 1, Out_Elastic at −2 is
  // held to 0, and NaN gives 0.
  struct Case {
    Ease ease;
    float x, want;
  } cases[] = {{Ease::Linear, 0.3f, 0.3f},   {Ease::In_Out_Sine, 0.5f, 0.5f}, {Ease::In_Quad, 0.5f, 0.25f},
               {Ease::Out_Cubic, 0.5f, 0.875f}, {Ease::In_Out_Quart, 0.25f, 0.03125f}, {Ease::Constant, 0.5f, 0},
               {Ease::Constant, 1, 1},        {Ease::Out_Bounce, 1, 1},          {Ease::In_Expo, 0, 0},
               {Ease::In_Back, 1.5f, 1},      {Ease::Out_Elastic, -2, 0},        {Ease::In_Sine, NAN, 0}};
  for (const Case& c : cases) EXPECT_NEAR(Ease_Apply(c.ease, c.x), c.want, 1e-5) << EASE_NAMES[(int)c.ease] << " " << c.x;
}

// --- Advanced cameras ---------------------------------------------------------

TEST_F(CameraTest, FramedAdvancedCameraFollowsOnlyPastTheDeadZone) {
  // The dead zone's half size is 192 × 108, and its edges count as inside. Each move starts from
  // the previous lookAt. From (8, 0), the target at (0, 120) leaves x alone and pushes y to 120 −
  // 108 = 12. From (8, 12), the target at (−190, −100) pulls x to −190 + 192 = 2 and y to −100 +
  // 108 = 8.
  Node* target = Target(Vector2{0, 0});
  AdvancedCameraNode* adv = Advanced("Framed", 0);
  adv->followMode = AdvCam_Follow::Framed;
  adv->followTarget = Node_CopyString(adv, "Target");
  AdvancedCameraNode_Update(adv, &ctx, 1.0f / 60);
  EXPECT_EQ(adv->lookAt.x, 0);
  struct Move {
    Vector2 to;
    Vector2 want;
  };
  // 1280 × 0.3 / 2 = 192 and 720 × 0.3 / 2 = 108.
  for (Move m : {Move{{192, 108}, {0, 0}}, Move{{-192, -108}, {0, 0}}, Move{{200, 0}, {8, 0}},
                 Move{{0, 120}, {8, 12}}, Move{{-190, -100}, {2, 8}}}) {
    target->position = m.to;
    AdvancedCameraNode_Update(adv, &ctx, 1.0f / 60);
    EXPECT_NEAR(adv->lookAt.x, m.want.x, 1e-3) << m.to.x << "," << m.to.y;
    EXPECT_NEAR(adv->lookAt.y, m.want.y, 1e-3) << m.to.x << "," << m.to.y;
  }
}

// Event callback that counts calls into the int passed as its user pointer.
void count_active(Node*, const EventValue&, GameContext*, void* counter) { ++*static_cast<int*>(counter); }

// Each frame updates the advanced cameras before the host camera.
TEST_F(CameraTest, HostsTheHighestAdvancedCameraAndBlendsOnSwitch) {
  AdvancedCameraNode* a = Advanced("A", 0);
  AdvancedCameraNode* b = Advanced("B", 0);
  a->followMode = b->followMode = AdvCam_Follow::None;
  a->position = a->globalPosition = Vector2{100, 0};
  b->position = b->globalPosition = Vector2{500, 0};
  b->blendEase = Ease::Linear;
  b->blendTime = 1;
  int aInactive = 0, bActive = 0;
  Subscribe(&a->onInactive, count_active, &aInactive);
  Subscribe(&b->onActive, count_active, &bActive);
  auto frame = [&](float dt) {
    AdvancedCameraNode_Update(a, &ctx, dt);
    AdvancedCameraNode_Update(b, &ctx, dt);
    CameraNode_Update(camera, &ctx, dt);
  };
  // Equal priority: the later one is shown, at once.
  frame(0.1f);
  EXPECT_TRUE(b->active);
  EXPECT_FALSE(a->active);
  EXPECT_EQ(camera->currentPosition.x, 500);
  EXPECT_EQ(bActive, 1);
  // A takes over and blends over its own blend time.
  a->priority = 5;
  a->blendTime = 0.4f;
  a->blendEase = Ease::Linear;
  frame(0.1f);
  EXPECT_TRUE(a->active);
  EXPECT_FALSE(b->active);
  EXPECT_EQ(aInactive, 0);
  // A blends over its own 0.4 s, linearly. After 0.1 s the progress is 0.25: 500 − 400 × 0.25 =
  // 400. A was never active before, so its onInactive count stays 0.
  EXPECT_NEAR(camera->currentPosition.x, 500 - 400 * 0.25f, 1e-3);
  frame(0.1f);
  EXPECT_NEAR(camera->currentPosition.x, 500 - 400 * 0.5f, 1e-3);
  // 0.6 s in total exceeds the 0.4 s blend, so the camera lands exactly on A at 100.
  frame(0.3f);
  EXPECT_EQ(camera->currentPosition.x, 100);
  // No advanced camera left: the host record is cleared.
  a->enabled = b->enabled = false;
  frame(0.1f);
  EXPECT_EQ(NodeRef_Resolve(&host.camera), nullptr);
}

// B, at priority 3, takes over from A with a 2 s blend, so after 0.1 s the host is still short of
// 800. Snapping ends the blend, and the next host update lands on 800.
TEST_F(CameraTest, SnapDuringABlendEndsIt) {
  AdvancedCameraNode* a = Advanced("A", 0);
  a->followMode = AdvCam_Follow::None;
  a->globalPosition = Vector2{0, 0};
  AdvancedCameraNode_Update(a, &ctx, 0.1f);
  CameraNode_Update(camera, &ctx, 0.1f);
  AdvancedCameraNode* b = Advanced("B", 3);
  b->followMode = AdvCam_Follow::None;
  b->globalPosition = Vector2{800, 0};
  b->blendTime = 2;
  AdvancedCameraNode_Update(b, &ctx, 0.1f);
  CameraNode_Update(camera, &ctx, 0.1f);
  EXPECT_LT(camera->currentPosition.x, 800);
  AdvCam_Snap(b, &ctx);
  CameraNode_Update(camera, &ctx, 0.1f);
  EXPECT_EQ(camera->currentPosition.x, 800);
}

// A at 4 is already the highest, so its priority is unchanged. B at 2 is raised to 5, one above A.
TEST_F(CameraTest, MakeActiveRaisesPriorityOnlyWhenNeeded) {
  AdvancedCameraNode* a = Advanced("A", 4);
  AdvancedCameraNode* b = Advanced("B", 2);
  AdvCam_MakeActive(a, scene.manager);
  EXPECT_EQ(a->priority, 4);
  AdvCam_MakeActive(b, scene.manager);
  EXPECT_EQ(b->priority, 5);
}

// With no scene camera, updating an advanced camera creates a new transient one named CameraHost.
// It is not the fixture's camera.
TEST_F(CameraTest, AdvancedCameraMakesAHostCameraWhenTheSceneHasNone) {
  scene.camera = nullptr;
  AdvancedCameraNode* a = Advanced("A", 0);
  AdvancedCameraNode_Update(a, &ctx, 0.1f);
  ASSERT_NE(scene.camera, nullptr);
  EXPECT_NE(scene.camera, camera);
  EXPECT_EQ(scene.camera->name, "CameraHost");
  EXPECT_TRUE(scene.camera->transient);
}

// The group is the follow target plus each name in the comma list, with spaces trimmed. The name
// Missing matches no node. The centre of (100, 0) and (300, 40) is (200, 20). After both members
// are freed, the last look point is kept rather than falling back to the camera's own (−500,
// −500).
TEST_F(CameraTest, GroupThatLosesItsTargetsKeepsLooking) {
  Node* a = Target(Vector2{100, 0});
  Node* b = Target(Vector2{300, 40});
  Node_SetName(b, "Other");
  AdvancedCameraNode* adv = Advanced("Group", 0);
  adv->followMode = AdvCam_Follow::Group;
  adv->followTarget = Node_CopyString(adv, "Target");
  adv->followTargets = Node_CopyString(adv, " Other , Missing");
  adv->globalPosition = Vector2{-500, -500};
  AdvancedCameraNode_Update(adv, &ctx, 0.1f);
  AdvancedCameraNode_Update(adv, &ctx, 0.1f);
  EXPECT_EQ(adv->lookAt.x, 200);
  EXPECT_EQ(adv->lookAt.y, 20);
  SceneRemoveNode(&scene, a);
  SceneRemoveNode(&scene, b);
  Flush();
  AdvancedCameraNode_Update(adv, &ctx, 0.1f);
  EXPECT_EQ(adv->lookAt.x, 200);  // not its own position
  EXPECT_EQ(adv->lookAt.y, 20);
}

// Whichever of the two comes first in node order, the first frames show the
// advanced camera's own view.
TEST_F(CameraTest, TheHostShowsTheAdvancedCameraFromTheFirstFrameInEitherOrder) {
  // Each pass empties the scene of cameras and resets the host. It then creates the host camera
  // before or after the advanced camera. Every frame runs the real global-position pass and
  // hierarchy update, and the view must show zoom 2 at (300, 200) from frame 1.
  for (bool cameraFirst : {true, false}) {
    SCOPED_TRACE(cameraFirst ? "camera first" : "advanced camera first");
    SceneRemoveNode(&scene, camera);
    for (Node* node : scene.manager->advCameras) SceneRemoveNode(&scene, node);
    Flush();
    host = Camera_Host{};
    if (cameraFirst) camera = CameraNode_Create(&scene, "Camera", nullptr, &ctx);
    AdvancedCameraNode* adv = Advanced("Adv", 0);
    adv->followMode = AdvCam_Follow::None;
    adv->position = Vector2{300, 200};
    adv->zoom = 2;
    if (!cameraFirst) camera = CameraNode_Create(&scene, "Camera", nullptr, &ctx);
    Flush();
    for (int frame = 1; frame <= 3; ++frame) {
      Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
      Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, 1.0f / 60);
      Camera2D view = CameraNode_View(camera, 1);
      EXPECT_EQ(view.zoom, 2) << "frame " << frame;
      EXPECT_EQ(view.target.x, 300) << "frame " << frame;
      EXPECT_EQ(view.target.y, 200) << "frame " << frame;
    }
  }
}

// The target at (5000, 5000) is clamped to the right edge: 2000 − 640 = 1360. The rectangle is
// only 400 tall against a 720 view, so y is centred at 200. The first rectangle applies at once.
TEST_F(CameraTest, RectLimitsCentreAndEaseIn) {
  AdvancedCameraNode* a = Advanced("A", 0);
  a->followMode = AdvCam_Follow::None;
  a->globalPosition = Vector2{5000, 5000};
  a->limitMode = AdvCam_Limits::Rect;
  float rect[4] = {0, 0, 2000, 400};  // narrower than 720 vertically
  std::copy(rect, rect + 4, a->limitRect);
  AdvancedCameraNode_Update(a, &ctx, 0.1f);
  EXPECT_EQ(a->lookAt.x, 2000 - 640);
  EXPECT_EQ(a->lookAt.y, 200);
  // A new rectangle eases in by min(3 dt / limitBlend, 1) each frame.
  a->limitRect[2] = 3000;
  AdvancedCameraNode_Update(a, &ctx, 0.1f);
  EXPECT_NEAR(a->limitCur[2], 2000 + 1000 * 0.75f, 1e-3);
}

// The level rectangles of a platformer sample's free-layout world, its level
// node at (100, 50) in world mode.
class CameraLdtkTest : public CameraTest {
 protected:
  // Writes a four-level project, loads it into a world-mode level node and places that node at
  // (100, 50) after the flush. Every level rectangle is therefore shifted by (100, 50). The glued
  // camera at zoom 4 sees 1280/4 × 720/4 = 320 × 180, so the half view is 160 × 90.
  void SetUp() override {
    CameraTest::SetUp();
    std::string path = dir.Write("platformer.ldtk", R"({"worldLayout": "Free", "levels": [
      {"identifier": "Your_typical_2D_platformer", "worldX": 0, "worldY": 0, "pxWid": 848, "pxHei": 336},
      {"identifier": "Top", "worldX": 352, "worldY": -352, "pxWid": 672, "pxHei": 352},
      {"identifier": "Bottom", "worldX": 80, "worldY": 336, "pxWid": 464, "pxHei": 256},
      {"identifier": "World_Level_3", "worldX": 848, "worldY": 0, "pxWid": 304, "pxHei": 320}]})");
    levels = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
    Node_SetName(levels, "Levels");
    levels->worldMode = true;
    LdtkLevelNode_SetProject(levels, path, "Top");
    Flush();
    levels->position = levels->globalPosition = Vector2{100, 50};
    levels->globalScale = Vector2{1, 1};
    target = Target(Vector2{0, 0});
    adv = Advanced("Adv", 0);
    adv->followMode = AdvCam_Follow::Glued;
    adv->followTarget = Node_CopyString(adv, "Target");
    adv->zoom = 4;  // a 320 x 180 view
    adv->limitMargin = 0;
  }
  TempDir dir;
  LdtkLevelNode* levels = nullptr;
  Node* target = nullptr;
  AdvancedCameraNode* adv = nullptr;
};

// limitBlend 0 makes each new level rectangle apply at once.
TEST_F(CameraLdtkTest, LevelLimitsAreTheRectangleOfTheLevelHoldingTheTarget) {
  ASSERT_EQ(levels->activeLevels.size(), 4u);
  adv->limitMode = AdvCam_Limits::LdtkLevel;
  adv->limitBlend = 0;
  struct Case {
    Vector2 at;
    const char* level;
    float rect[4];  // Top: (352, -352) + (100, 50), 672 x 352
    Vector2 look;
  } cases[] = {
      {{460, -290}, "Top", {452, -302, 1124, 50}, {612, -212}},
      {{1120, 40}, "Top", {452, -302, 1124, 50}, {964, -40}},
      {{452, 50}, "Your_typical_2D_platformer", {100, 50, 948, 386}, {452, 140}},  // top edge inclusive
      {{1300, 500}, "Your_typical_2D_platformer", {100, 50, 948, 386}, {788, 296}},  // in no level: kept
  };
  for (const Case& c : cases) {
    target->position = target->globalPosition = c.at;
    AdvancedCameraNode_Update(adv, &ctx, 0.1f);
    ASSERT_NE(adv->limitLevel, nullptr);
    EXPECT_EQ(adv->limitLevel->identifier, c.level) << c.at.x << "," << c.at.y;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(adv->limitCur[i], c.rect[i]) << c.level << " " << i;
    EXPECT_EQ(adv->lookAt.x, c.look.x) << c.at.x << "," << c.at.y;
    EXPECT_EQ(adv->lookAt.y, c.look.y) << c.at.x << "," << c.at.y;
  }
}

// The union spans from x 100 to 100 + 1152, where World_Level_3 ends at 848 + 304. It spans y from
// −352 + 50 to 50 + 592, where Bottom ends at 336 + 256. The far-off target is clamped to (100 +
// 160, 642 − 90).
TEST_F(CameraLdtkTest, ANodeLimitNamingALevelNodeIsTheUnionOfItsLevels) {
  adv->limitMode = AdvCam_Limits::Node;
  adv->limitNode = Node_CopyString(adv, "Levels");
  target->position = target->globalPosition = Vector2{-5000, 5000};
  AdvancedCameraNode_Update(adv, &ctx, 0.1f);
  ASSERT_TRUE(adv->hasLimit);
  const float want[4] = {100, -302, 100 + 1152, 50 + 592};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(adv->limitCur[i], want[i]) << i;
  EXPECT_EQ(adv->lookAt.x, 100 + 160);
  EXPECT_EQ(adv->lookAt.y, 642 - 90);
}

}  // namespace
