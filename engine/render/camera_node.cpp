/*
 * Runs a 2D follow camera. On each update it either shows the highest-priority advanced camera or
 * works out its own goal: one followed node, a weighted group, or a list of cinematic points. It
 * then bends that goal with dead zones, magnets, rooms, mouse and limits, and smooths position,
 * offset, rotation and zoom before adding shake. CameraNode_Init sets the defaults and hooks;
 * Create makes the node the scene's camera, and Ready resolves the follow path and snaps to the
 * target so nothing glides in. CameraNode_View turns the smoothed state into a raylib Camera2D,
 * and the registry hooks save and load the follow path and the older zoom block.
 */
#include "engine/render/camera_node.h"
#include "engine/input/accessibility.h"

#include <algorithm>
#include <cmath>

#include <raymath.h>

#include "engine/core/events.h"
#include "engine/core/game.h"
#include "engine/core/signals.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/render/noise.h"
#include "engine/render/pixel_snap.h"
#include "engine/core/scene.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/base/json_writer.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/base/json.h"

// The shake types are used as flags in a BitSet (see Camera_DefaultShakeTypes and shake), so
// several can be active at once; the other enums pick a single mode.
TOVEK_ENUM(CameraFollowMode, TOVEK_MEMBER(CameraFollowMode, Static), TOVEK_MEMBER(CameraFollowMode, SingleTarget),
           TOVEK_MEMBER(CameraFollowMode, MultiTarget), TOVEK_MEMBER(CameraFollowMode, Manual))
TOVEK_ENUM(CameraDragType, TOVEK_MEMBER(CameraDragType, None), TOVEK_MEMBER(CameraDragType, SmoothDamp),
           TOVEK_MEMBER(CameraDragType, SpringDamp), TOVEK_MEMBER(CameraDragType, LookAhead),
           TOVEK_MEMBER(CameraDragType, AutoSpeed))
TOVEK_ENUM(CameraShakePreset, TOVEK_MEMBER(CameraShakePreset, Custom), TOVEK_MEMBER(CameraShakePreset, Gunshot),
           TOVEK_MEMBER(CameraShakePreset, Earthquake), TOVEK_MEMBER(CameraShakePreset, Handheld),
           TOVEK_MEMBER(CameraShakePreset, Explosion), TOVEK_MEMBER(CameraShakePreset, Impact),
           TOVEK_MEMBER(CameraShakePreset, Rumble), TOVEK_MEMBER(CameraShakePreset, Vibration),
           TOVEK_MEMBER(CameraShakePreset, Wobbly))
TOVEK_ENUM(CameraShakeType, TOVEK_MEMBER(CameraShakeType, Vertical), TOVEK_MEMBER(CameraShakeType, Horizontal),
           TOVEK_MEMBER(CameraShakeType, Random), TOVEK_MEMBER(CameraShakeType, Perlin),
           TOVEK_MEMBER(CameraShakeType, Rotate), TOVEK_MEMBER(CameraShakeType, Circular),
           TOVEK_MEMBER(CameraShakeType, Zoom))
TOVEK_ENUM(CameraRoomSide, TOVEK_MEMBER(CameraRoomSide, Left), TOVEK_MEMBER(CameraRoomSide, Right),
           TOVEK_MEMBER(CameraRoomSide, Top), TOVEK_MEMBER(CameraRoomSide, Bottom))
TOVEK_ENUM(CameraMagnetShape, TOVEK_MEMBER(CameraMagnetShape, Circle), TOVEK_MEMBER(CameraMagnetShape, Rectangle))
TOVEK_ENUM(CameraMagnetMode, TOVEK_MEMBER(CameraMagnetMode, Attract), TOVEK_MEMBER(CameraMagnetMode, Repel))

TOVEK_RECORD(CameraNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(isCurrent, R"(gui:"true")"),
             TOVEK_FIELD(targetLayers, ""),
             TOVEK_FIELD(followMode, R"(gui:"true")"),
             TOVEK_FIELD(dragType, R"(gui:"true")"),
             TOVEK_FIELD(followTarget, ""),
             TOVEK_FIELD(followResolved, ""),
             TOVEK_FIELD(target, ""),
             TOVEK_FIELD(targets, ""),
             TOVEK_FIELD(targetPosition, R"(gui:"true")"),
             TOVEK_FIELD(currentPosition, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(currentVelocity, ""),
             TOVEK_FIELD(targetVelocity, ""),
             TOVEK_FIELD(prevTargetPos, ""),
             TOVEK_FIELD(smoothDrag, R"(gui:"true")"),
             TOVEK_FIELD(smoothDragSpeed, R"(gui:"true")"),
             TOVEK_FIELD(springConstant, R"(gui:"true" min:"1" max:"100")"),
             TOVEK_FIELD(dampingRatio, R"(gui:"true" min:"0.1" max:"5")"),
             TOVEK_FIELD(predictionTime, R"(gui:"true")"),
             TOVEK_FIELD(maxDistance, R"(gui:"true")"),
             TOVEK_FIELD(offset, R"(gui:"true")"),
             TOVEK_FIELD(smoothOffset, R"(gui:"true")"),
             TOVEK_FIELD(smoothOffsetSpeed, R"(gui:"true" min:"0.1" max:"20")"),
             TOVEK_FIELD(currentOffset, ""),
             TOVEK_FIELD(currentOffsetVelocity, ""),
             TOVEK_FIELD(screenOffset, R"(gui:"true")"),
             TOVEK_FIELD(customScreenOffset, ""),
             TOVEK_FIELD(currentRotation, R"(gui:"true" min:"-360" max:"360" save:"false")"),
             TOVEK_FIELD(targetRotation, R"(gui:"true" min:"-360" max:"360")"),
             TOVEK_FIELD(allowRotation, R"(gui:"true")"),
             TOVEK_FIELD(smoothRotation, R"(gui:"true")"),
             TOVEK_FIELD(smoothRotationSpeed, R"(gui:"true" min:"0.1" max:"20")"),
             TOVEK_FIELD(currentRotationVelocity, ""),
             TOVEK_FIELD(zoom, R"(gui:"true" min:"0.01" max:"50")"),
             TOVEK_FIELD(currentZoom, ""),
             TOVEK_FIELD(targetZoom, R"(gui:"true" min:"0.01" max:"50")"),
             TOVEK_FIELD(smoothZoom, R"(gui:"true")"),
             TOVEK_FIELD(smoothZoomSpeed, R"(gui:"true" min:"0.1" max:"20")"),
             TOVEK_FIELD(currentZoomVelocity, ""),
             TOVEK_FIELD(minZoom, R"(gui:"true" min:"0.01" max:"10")"),
             TOVEK_FIELD(maxZoom, R"(gui:"true" min:"0.1" max:"50")"),
             TOVEK_FIELD(autoZoom, R"(gui:"true")"),
             TOVEK_FIELD(zoomMargin, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(hasLimits, R"(gui:"true")"),
             TOVEK_FIELD(smoothLimit, R"(gui:"true")"),
             TOVEK_FIELD(leftLimit, R"(gui:"true")"),
             TOVEK_FIELD(rightLimit, R"(gui:"true")"),
             TOVEK_FIELD(topLimit, R"(gui:"true")"),
             TOVEK_FIELD(bottomLimit, R"(gui:"true")"),
             TOVEK_FIELD(useHMargins, R"(gui:"true")"),
             TOVEK_FIELD(useVMargins, R"(gui:"true")"),
             TOVEK_FIELD(leftMargin, R"(gui:"true" min:"0" max:"0.5")"),
             TOVEK_FIELD(rightMargin, R"(gui:"true" min:"0" max:"0.5")"),
             TOVEK_FIELD(topMargin, R"(gui:"true" min:"0" max:"0.5")"),
             TOVEK_FIELD(bottomMargin, R"(gui:"true" min:"0" max:"0.5")"),
             TOVEK_FIELD(enableMouseFollow, R"(gui:"true")"),
             TOVEK_FIELD(mouseInfluence, R"(gui:"true")"),
             TOVEK_FIELD(shakePreset, R"(gui:"true")"),
             TOVEK_FIELD(shakeTypes, R"(gui:"true")"),
             TOVEK_FIELD(isShaking, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(shakeSpeed, R"(gui:"true")"),
             TOVEK_FIELD(shakeIntensity, R"(gui:"true")"),
             TOVEK_FIELD(shakeTrauma, R"(gui:"true")"),
             TOVEK_FIELD(shakeAttack, ""),
             TOVEK_FIELD(shakeDuration, ""),
             TOVEK_FIELD(shakeDecay, ""),
             TOVEK_FIELD(shakeElapsed, ""),
             TOVEK_FIELD(shakeEndless, ""),
             TOVEK_FIELD(shakeOffset, ""),
             TOVEK_FIELD(shakeRotation, ""),
             TOVEK_FIELD(shakeZoom, ""),
             TOVEK_FIELD(rooms, ""),
             TOVEK_FIELD(magnets, ""),
             TOVEK_FIELD(cinematics, ""),
             TOVEK_FIELD(playingCinematic, ""),
             TOVEK_FIELD(activeCinematicId, ""),
             TOVEK_FIELD(currentCinematicIndex, ""),
             TOVEK_FIELD(cinematicHoldTimer, ""),
             TOVEK_FIELD(viewportSize, ""));

// The default shake mix is a horizontal sine, a vertical cosine and random jitter that is
// re-rolled every frame; shake() adds up the offsets of every type that is set.
BitSet<CameraShakeType> Camera_DefaultShakeTypes() {
  BitSet<CameraShakeType> types;
  types.Set(CameraShakeType::Vertical);
  types.Set(CameraShakeType::Horizontal);
  types.Set(CameraShakeType::Random);
  return types;
}

// Resets every field to a known default and installs the update, ready and destroy hooks; Create
// calls it before the node is named or added, so values loaded later from a scene override these.
void CameraNode_Init(CameraNode* c) {
  c->isCurrent = true;
  c->targetLayers.bits = 0x7F;  // Layer1 to Layer7; Layer8 is drawn over the view
  c->followMode = CameraFollowMode::SingleTarget;
  c->dragType = CameraDragType::SmoothDamp;
  c->followTarget = {};
  c->followResolved = false;
  c->target = NodeRef{};
  c->targets.clear();
  c->targetPosition = Vector2{0, 0};
  c->currentPosition = Vector2{0, 0};
  c->currentVelocity = Vector2{0, 0};
  c->targetVelocity = Vector2{0, 0};
  c->prevTargetPos = Vector2{0, 0};
  c->smoothDrag = true;
  // Despite the name, smoothDragSpeed is passed to SmoothDamp as the smooth time in seconds, so a
  // larger value makes the camera lag further behind.
  c->smoothDragSpeed = Vector2{0.2f, 0.2f};
  c->springConstant = 15;
  c->dampingRatio = 1;
  c->predictionTime = Vector2{0.5f, 0.5f};
  c->maxDistance = Vector2{100000, 100000};
  c->offset = Vector2{0, 0};
  c->smoothOffset = true;
  c->smoothOffsetSpeed = 0.2f;
  c->currentOffset = Vector2{0, 0};
  c->currentOffsetVelocity = Vector2{0, 0};
  // Half of the default 1280x720 viewport; View only reads it when customScreenOffset is true and
  // otherwise centres on the size it is given.
  c->screenOffset = Vector2{640, 360};
  c->customScreenOffset = false;
  c->currentRotation = 0;
  c->targetRotation = 0;
  c->allowRotation = true;
  c->smoothRotation = true;
  c->smoothRotationSpeed = 0.2f;
  c->currentRotationVelocity = 0;
  // All three zooms start equal; Ready and read_camera copy targetZoom into the others, so
  // targetZoom is the value that decides the starting zoom.
  c->zoom = 1;
  c->currentZoom = 1;
  c->targetZoom = 1;
  c->smoothZoom = true;
  c->smoothZoomSpeed = 0.2f;
  c->currentZoomVelocity = 0;
  c->minZoom = 0.1f;
  c->maxZoom = 10;
  c->autoZoom = true;
  c->zoomMargin = 0.1f;
  c->hasLimits = false;
  c->smoothLimit = true;
  // These bounds only act when hasLimits is set; limit_axis centres the view on any axis whose
  // range is narrower than the view.
  c->leftLimit = -1000000;
  c->rightLimit = 1000000;
  c->topLimit = -1000000;
  c->bottomLimit = 1000000;
  c->useHMargins = false;
  c->useVMargins = false;
  // Margins are fractions of half the view per side: at 0.25 the followed point can drift 75% of
  // the half view from centre before the camera moves.
  c->leftMargin = c->rightMargin = c->topMargin = c->bottomMargin = 0.25f;
  c->enableMouseFollow = false;
  c->mouseInfluence = Vector2{0.2f, 0.2f};
  c->shakePreset = CameraShakePreset::Custom;
  c->shakeTypes = Camera_DefaultShakeTypes();
  c->isShaking = false;
  // With attack 0, duration 0.3 and decay 0.3, a non-endless shake at full trauma holds for 0.3 s
  // and fades out over the next 0.3 s.
  c->shakeSpeed = 15;
  c->shakeIntensity = 10;
  c->shakeTrauma = 1;
  c->shakeAttack = 0;
  c->shakeDuration = 0.3f;
  c->shakeDecay = 0.3f;
  c->shakeElapsed = 0;
  c->shakeEndless = false;
  c->shakeOffset = Vector2{0, 0};
  c->shakeRotation = 0;
  c->shakeZoom = 0;
  c->rooms.clear();
  c->magnets.clear();
  c->cinematics.clear();
  c->playingCinematic = false;
  c->activeCinematicId = {};
  c->currentCinematicIndex = 0;
  c->cinematicHoldTimer = 0;
  // Update replaces this default each frame with the game's virtual size, or with the render size
  // when a window exists.
  c->viewportSize = Vector2{1280, 720};
  c->rotation = 0;
  c->update = CameraNode_Update;
  c->ready = CameraNode_Ready;
  c->onDestroy = CameraNode_Destroy;
}

// Returns null when there is no scene, no manager, or node creation fails. The new camera always
// becomes scene->camera, so the most recently created camera is the current one. The scene's own
// addNode hook is preferred over SceneAddNode when one is set.
CameraNode* CameraNode_Create(Scene* scene, std::string_view name, Node* parent, GameContext* ctx) {
  if (!scene || !scene->manager) return nullptr;
  CameraNode* camera = CreateNode<CameraNode>(scene->manager);
  if (!camera) return nullptr;
  CameraNode_Init(camera);
  Node_SetName(camera, name);
  // A context already on the node wins over the one passed in.
  if (ctx && !camera->gameContext) camera->gameContext = ctx;
  camera->isCurrent = true;
  scene->camera = camera;
  if (scene->addNode) scene->addNode(scene, camera, parent);
  else SceneAddNode(scene, camera, parent);
  return camera;
}

// --- Smoothing -----------------------------------------------------------------

float Camera_SmoothDamp(float* velocity, float current, float target, float smoothTime, float maxSpeed, float dt) {
  // The smooth time is floored so omega = 2 / t0 never divides by zero. Example: current 0, target
  // 10, time 0.2, dt 1/60, velocity 0 gives omega 10 and e ≈ 0.847, a result of about 0.12 and a
  // new velocity of about 14.1.
  float t0 = std::max(smoothTime, 0.0001f);
  float omega = 2.0f / t0;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  // maxSpeed times the smooth time caps how far away the goal is allowed to be; callers here pass
  // 100000, so in practice there is no cap.
  float maxChange = maxSpeed * t0;
  float change = std::clamp(current - target, -maxChange, maxChange);
  float goal = current - change;
  float temp = (*velocity + omega * change) * dt;
  float result = goal + (change + temp) * e;
  // When the step would carry past the target, the function returns the target exactly and zeroes
  // velocity, so the motion never oscillates around the goal.
  if ((target > current) == (result > target)) {
    *velocity = 0;
    return target;
  }
  *velocity = (*velocity - omega * temp) * e;
  return result;
}

float Camera_AdaptiveSmoothDamp(float* velocity, float current, float target, float dt) {
  // The smooth time is 0.3 s at rest and shrinks linearly as speed grows, reaching its 0.05 s
  // floor from about 83.3 units/s; at a speed of 50 it is 0.15 s. The velocity from the previous
  // step decides it before SmoothDamp updates that velocity.
  float t0 = std::max(0.05f, 0.3f * (1.0f - std::fabs(*velocity) / 100.0f));
  return Camera_SmoothDamp(velocity, current, target, t0, 100000.0f, dt);
}

// A non-positive or NaN k makes the point drift at constant velocity. Example with k 15, ratio 1,
// moving from 0 toward 10 at rest over 1/60 s: the position becomes about 0.02 and the velocity
// about 2.3.
void Camera_SpringStep(float* position, float* velocity, float target, float k, float ratio, float dt) {
  // x'' = -k x - c x' with x measured from the target and c = 2 ratio sqrt(k):
  // the closed-form solution over the step, in double precision.
  double x0 = (double)*position - target, v0 = *velocity, t = dt;
  double x, v;
  if (!(k > 0)) {
    x = x0 + v0 * t;
    v = v0;
  } else {
    // The natural frequency is sqrt(k); a negative damping ratio is treated as zero, which gives
    // undamped oscillation.
    double w = std::sqrt((double)k), z = std::max((double)ratio, 0.0);
    // Within 1e-4 of critical damping the repeated-root form is used, because the underdamped
    // branch would divide by a damped frequency close to zero.
    if (std::fabs(z - 1.0) < 1e-4) {
      double e = std::exp(-w * t), b = v0 + w * x0;
      x = e * (x0 + b * t);
      v = e * (b - w * (x0 + b * t));
    } else if (z < 1.0) {
      // Underdamped: a decaying sine and cosine at the damped frequency, with b chosen so the
      // start velocity matches v0.
      double wd = w * std::sqrt(1.0 - z * z), decay = z * w;
      double e = std::exp(-decay * t), c = std::cos(wd * t), s = std::sin(wd * t);
      double b = (v0 + decay * x0) / wd;
      x = e * (x0 * c + b * s);
      v = e * ((b * wd - decay * x0) * c - (x0 * wd + decay * b) * s);
    } else {
      // Overdamped: two real negative roots; c1 and c2 solve x(0) = x0 and x'(0) = v0.
      double root = w * std::sqrt(z * z - 1.0);
      double r1 = -z * w + root, r2 = -z * w - root;
      double c1 = (v0 - r2 * x0) / (r1 - r2), c2 = x0 - c1;
      double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
      x = c1 * e1 + c2 * e2;
      v = c1 * r1 * e1 + c2 * r2 * e2;
    }
  }
  *position = (float)(target + x);
  *velocity = (float)v;
}

// --- View -----------------------------------------------------------------------

float Camera_ScreenShake(const GameContext* ctx) { return Access_Of(ctx).screenShake; }

// The view target is the smoothed position plus the smoothed offset. s scales the shake offset and
// shake rotation but not the shake zoom, and Pixel_SnapCamera may adjust the result before it is
// returned.
Camera2D CameraNode_View(const CameraNode* c, float s, Vector2 size) {
  Camera2D view{};
  view.offset = c->customScreenOffset ? c->screenOffset : Vector2{size.x / 2, size.y / 2};
  view.target = Vector2{c->currentPosition.x + c->currentOffset.x + s * c->shakeOffset.x,
                        c->currentPosition.y + c->currentOffset.y + s * c->shakeOffset.y};
  view.rotation = c->currentRotation + s * c->shakeRotation;
  // Shake zoom is signed and can pull the sum down, so the zoom is floored at 0.001 to stay
  // positive.
  view.zoom = std::max(c->currentZoom + c->shakeZoom, 0.001f);
  Pixel_SnapCamera(&view);
  return view;
}

// --- Following ------------------------------------------------------------------

namespace {

// Prefers the scene of the caller's context, falls back to the node's own context, and returns
// null when neither has one.
Scene* context_scene(CameraNode* camera, GameContext* ctx) {
  if (ctx && ctx->scene) return ctx->scene;
  return camera->gameContext ? camera->gameContext->scene : nullptr;
}

// With a scene, the position is recomputed from the node hierarchy; otherwise the cached
// globalPosition is used.
Vector2 world_position(Node* node, GameContext* ctx) {
  return ctx && ctx->scene ? Node_ComputeWorldPosition(node) : node->globalPosition;
}

// Both the target and current positions jump to the followed point so the camera starts there
// without gliding. prevTargetPos holds the point without the offset, so follow() reads zero
// velocity until the node moves.
void start_following(CameraNode* c, Node* followed, Vector2 p) {
  c->target = NodeRef_Make(followed);
  c->followMode = CameraFollowMode::SingleTarget;
  c->targetPosition = c->currentPosition = Vector2Add(p, c->offset);
  c->prevTargetPos = p;
}

}  // namespace

// This runs once per path: a lookup that fails leaves followResolved false, and Update retries
// every frame until the node exists. A path that resolves to the camera itself is refused.
void CameraNode_ResolveFollowTarget(CameraNode* c, GameContext* ctx) {
  if (c->followResolved || c->followTarget.empty()) return;
  Scene* scene = context_scene(c, ctx);
  if (!scene) return;
  Node* found = Node_ResolvePath(scene->manager, c, c->followTarget);
  if (!found || found == c) return;
  c->followResolved = true;
  start_following(c, found, Node_ComputeWorldPosition(found));
}

// The relative path is stored so write_camera can save it. Unlike start_following, only the target
// moves, so the camera smooths over to the new node. A null manager or node clears the path and
// marks it resolved so an old path is not looked up again; only SingleTarget falls back to Static.
void CameraNode_SetFollowTarget(CameraNode* c, NodeManager* manager, Node* followed) {
  if (manager && followed) {
    std::pmr::string path = Node_RelativePath(c, followed, std::pmr::get_default_resource());
    c->followTarget = Node_CopyString(c, path);
    c->followResolved = true;
    c->target = NodeRef_Make(followed);
    c->followMode = CameraFollowMode::SingleTarget;
    c->targetPosition = Vector2Add(followed->globalPosition, c->offset);
    c->prevTargetPos = followed->globalPosition;
    return;
  }
  c->followTarget = {};
  c->followResolved = true;
  c->target = NodeRef{};
  if (c->followMode == CameraFollowMode::SingleTarget) c->followMode = CameraFollowMode::Static;
}

void CameraNode_Ready(Node* node, GameContext* ctx) {
  auto* c = static_cast<CameraNode*>(node);
  // A current camera takes the scene's camera slot, so among several current cameras the last one
  // to become ready wins.
  if (c->isCurrent && ctx && ctx->scene) ctx->scene->camera = c;
  CameraNode_ResolveFollowTarget(c, ctx);
  if (Node* followed = NodeRef_Resolve(&c->target)) {
    Vector2 p = world_position(followed, ctx);
    c->targetPosition = c->currentPosition = Vector2Add(p, c->offset);
    c->prevTargetPos = p;
  } else if (c->targets.empty() && c->targetPosition.x == 0 && c->targetPosition.y == 0) {
    c->targetPosition = c->currentPosition = c->globalPosition;
  }
  // Offset, rotation and zoom start settled at their targets, so the first update has nothing left
  // to ease.
  c->currentOffset = c->offset;
  c->currentRotation = c->rotation = c->targetRotation;
  c->currentZoom = c->zoom = c->targetZoom;
}

// --- Update ---------------------------------------------------------------------

Camera_Host host;

namespace {

// Limits one axis of a point to keep a view of half size `half` inside
// [lo, hi]; a range narrower than the view centres it.
float limit_axis(float value, float lo, float hi, float half) {
  // Example: lo 0, hi 1000 and half 320 clamp the value into [320, 680]; with hi 500 the range is
  // narrower than 640, so the result is 250.
  if (hi - lo >= 2 * half) return std::clamp(value, lo + half, hi - half);
  return (lo + hi) / 2;
}

// Half the view in world units is half the viewport divided by zoom (1280 wide at zoom 2 gives
// 320). currentZoom is used, so the bounds track the zoom while it is still easing.
void apply_limits(const CameraNode* c, Vector2* p) {
  float z = std::max(c->currentZoom, 0.001f);
  p->x = limit_axis(p->x, c->leftLimit, c->rightLimit, c->viewportSize.x * 0.5f / z);
  p->y = limit_axis(p->y, c->topLimit, c->bottomLimit, c->viewportSize.y * 0.5f / z);
}

// Shows the highest advanced camera; false when the scene has none and the
// camera goes on with its own following.
bool host_advanced(CameraNode* c, GameContext* ctx, float dt) {
  // Disabled candidates and those being removed are skipped. Because of >=, the last of several
  // advanced cameras with equal priority wins.
  NodeManager* manager = ctx && ctx->scene ? ctx->scene->manager : nullptr;
  AdvancedCameraNode* candidate = nullptr;
  if (manager) {
    for (Node* node : manager->advCameras) {
      auto* adv = Node_As<AdvancedCameraNode>(node);
      if (!adv || !adv->enabled || adv->removing) continue;
      if (!candidate || adv->priority >= candidate->priority) candidate = adv;
    }
  }
  if (!candidate) {
    // When nothing is left to show, this camera releases the host record, so a later candidate
    // cuts in without a blend.
    if (NodeRef_Resolve(&host.camera) == c) host = Camera_Host{};
    return false;
  }
  // One later in node order has not worked out its view yet.
  AdvCam_Start(candidate, ctx);
  // host is one record shared at file scope; it names the camera that shows an advanced camera,
  // the one shown, and where the blend started.
  bool hosting = NodeRef_Resolve(&host.camera) == c;
  Node* shown = NodeRef_Resolve(&host.active);
  // A non-null pointer that no longer resolves means the shown camera was destroyed; a blend from
  // it still runs.
  bool had = host.active.ptr != nullptr;
  if (!hosting || shown != candidate) {
    float duration = 0;
    // The first take-over cuts in with a duration of 0. Switching away from a live advanced camera
    // sends it onInactive and blends over the new candidate's blendTime.
    if (!hosting) {
      host.camera = NodeRef_Make(c);
    } else if (shown) {
      auto* old = static_cast<AdvancedCameraNode*>(shown);
      old->active = false;
      Notify(&old->onInactive, old, EventValue{}, ctx);
      duration = candidate->blendTime;
    } else if (had) {
      duration = candidate->blendTime;
    }
    // The blend starts from whatever this camera shows at the moment of the switch.
    host.fromPosition = c->currentPosition;
    host.fromZoom = c->currentZoom;
    host.fromRotation = c->currentRotation;
    host.blendElapsed = 0;
    host.blendDuration = duration;
    host.blendEase = candidate->blendEase;
    host.active = NodeRef_Make(candidate);
    candidate->active = true;
    Notify(&candidate->onActive, candidate, EventValue{}, ctx);
  }
  host.blendElapsed += dt;
  // Once the blend time has passed, or when there is no blend, t is 1. Example: a blend time of
  // 0.5 s with linear easing gives t 0.5 after 0.25 s. The candidate's lookAt, zoom and rotation
  // are read live, so a moving candidate is tracked during the blend.
  float t = host.blendDuration > 0 && host.blendElapsed < host.blendDuration
                ? Ease_Apply(host.blendEase, host.blendElapsed / host.blendDuration)
                : 1.0f;
  Vector2 position = Vector2Lerp(host.fromPosition, candidate->lookAt, t);
  float zoom = host.fromZoom + (candidate->curZoom - host.fromZoom) * t;
  float rotation = host.fromRotation + (candidate->globalRotation - host.fromRotation) * t;
  // Current and target values are both written, so the camera's own following resumes from the
  // shown view when hosting ends.
  c->targetPosition = c->currentPosition = position;
  c->currentZoom = c->targetZoom = zoom;
  c->currentRotation = c->targetRotation = rotation;
  c->currentOffset = Vector2{0, 0};
  if (candidate->trauma <= 0) {
    c->shakeOffset = Vector2{0, 0};
    c->shakeRotation = 0;
  } else {
    // Trauma is raised to an exponent of at least 1, so shake falls off faster than trauma does:
    // trauma 0.5 with exponent 2 gives 0.25.
    float a = std::pow(candidate->trauma, std::max(candidate->traumaExponent, 1.0f));
    // The three noise channels use different seeds and y offsets so x, y and rotation do not move
    // in step.
    double u = (double)candidate->noiseT * candidate->shakeFrequency;
    c->shakeOffset = Vector2{candidate->shakeIntensity * a * Noise_Simplex2(1, u, 0),
                             candidate->shakeIntensity * a * Noise_Simplex2(2, u, 7)};
    c->shakeRotation = Noise_Simplex2(3, u, 13) * candidate->shakeRotation * a;
  }
  c->shakeZoom = 0;
  return true;
}

// dt is at least 0.0001 (see CameraNode_Update), so 1/dt is finite. When the followed node cannot
// be resolved, targetPosition stays as it was and the camera holds its last goal.
void follow(CameraNode* c, float dt) {
  if (c->followMode == CameraFollowMode::SingleTarget) {
    Node* followed = NodeRef_Resolve(&c->target);
    if (!followed) return;
    Vector2 p = followed->globalPosition;
    c->targetVelocity = Vector2Scale(Vector2Subtract(p, c->prevTargetPos), 1.0f / dt);
    c->prevTargetPos = p;
    c->targetPosition = Vector2Add(p, c->offset);
    // LookAhead leads the goal by velocity times predictionTime: at 200 units/s and 0.5 s it leads
    // by 100.
    if (c->dragType == CameraDragType::LookAhead) {
      c->targetPosition.x += c->targetVelocity.x * c->predictionTime.x;
      c->targetPosition.y += c->targetVelocity.y * c->predictionTime.y;
    }
    return;
  }
  // Static and Manual modes leave the goal untouched here.
  if (c->followMode != CameraFollowMode::MultiTarget || c->targets.empty()) return;
  // The ±1e9 seeds let the first enabled member set the bounds.
  Vector2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f}, sum{}, velocitySum{}, weight{};
  for (CameraTarget& member : c->targets) {
    if (!member.enabled) continue;
    Node* node = NodeRef_Resolve(&member.node);
    // A member without a live node uses its stored position; the member offset is added in both
    // cases.
    Vector2 q = Vector2Add(node ? node->globalPosition : member.position, member.offset);
    member.velocity = Vector2Scale(Vector2Subtract(q, member.prevPosition), 1.0f / dt);
    member.prevPosition = q;
    // Each member pads the bounds by its radius on every side, so it stays framed rather than just
    // its centre.
    lo = Vector2Min(lo, Vector2SubtractValue(q, member.radius));
    hi = Vector2Max(hi, Vector2AddValue(q, member.radius));
    // influence weights each axis separately; the goal is the weighted mean of the member
    // positions.
    sum = Vector2Add(sum, Vector2Multiply(q, member.influence));
    velocitySum = Vector2Add(velocitySum, Vector2Multiply(member.velocity, member.influence));
    weight = Vector2Add(weight, member.influence);
  }
  // When the weight on either axis totals zero, for example because every member is disabled, the
  // goal and velocity stay unchanged.
  if (weight.x > 0 && weight.y > 0) {
    c->targetPosition = Vector2Divide(sum, weight);
    c->targetVelocity = Vector2Divide(velocitySum, weight);
  }
  // Example: members spanning 1000x400 with a margin of 0.1 give 1100x440; on a 1280x720 viewport
  // the fit is min(1.164, 1.636) = 1.164, then clamped to [minZoom, maxZoom].
  if (c->autoZoom && hi.x > lo.x && hi.y > lo.y) {
    Vector2 size = Vector2Scale(Vector2Subtract(hi, lo), 1 + c->zoomMargin);
    if (size.x > 0 && size.y > 0) {
      float fit = std::min(c->viewportSize.x / size.x, c->viewportSize.y / size.y);
      c->targetZoom = std::clamp(fit, c->minZoom, c->maxZoom);
    }
  }
}

// Moves one axis of the target so it stays between the dead-zone edges.
float dead_zone_axis(float target, float current, float half, float loMargin, float hiMargin) {
  // The edges are offsets from the camera centre: half 320 with margins of 0.25 gives -240 and
  // 240. A target 300 ahead returns current + 60, which puts it exactly on the edge.
  float lo = loMargin * half - half, hi = half - hiMargin * half;
  float d = target - current;
  if (d < lo) return current + (d - lo);
  if (d > hi) return current + (d - hi);
  return current;
}

// Magnets apply in list order, and each one sees the goal as moved by the ones before it.
void apply_magnets(CameraNode* c, Vector2* t, float dt) {
  for (const CameraMagnet& m : c->magnets) {
    if (!m.enabled) continue;
    Vector2 v = Vector2Subtract(m.position, *t);
    float dist = Vector2Length(v);
    bool inside = m.shape == CameraMagnetShape::Rectangle
                      ? std::fabs(v.x) <= m.size.x / 2 && std::fabs(v.y) <= m.size.y / 2
                      : dist <= m.radius;
    if (!inside) continue;
    // A full-force attractor snaps the goal onto the magnet. A full-force repeller pushes the goal
    // out along the line to a distance equal to the radius; rectangles use the radius here too.
    if (m.useFullForce) {
      if (m.mode == CameraMagnetMode::Attract) *t = m.position;
      else if (dist > 0.001f) *t = Vector2Subtract(*t, Vector2Scale(v, (m.radius - dist) / dist));
      continue;
    }
    // At the centre the direction is undefined, so the partial force is skipped.
    if (dist <= 0.001f) continue;
    Vector2 direction = Vector2Scale(v, (m.mode == CameraMagnetMode::Repel ? -1.0f : 1.0f) / dist);
    // The pull is strongest at the centre and zero at the radius, which is floored at 1. Example:
    // force 2 at half the radius with dt 1/60 moves the goal about 0.83 units per frame.
    float f = std::clamp(dist / std::max(m.radius, 1.0f), 0.0f, 1.0f);
    *t = Vector2Add(*t, Vector2Scale(direction, m.force * (1 - f) * 50 * dt));
  }
}

void apply_rooms(CameraNode* c, Vector2* t) {
  for (const CameraRoom& room : c->rooms) {
    const Rectangle& r = room.rect;
    // Edges count as inside. A room only constrains a goal already within its rectangle.
    if (!room.enabled || t->x < r.x || t->x > r.x + r.width || t->y < r.y || t->y > r.y + r.height) continue;
    // targetZoom is used, so the walls match the zoom the camera is heading for. The half view is
    // computed before this room's own zoom override.
    float z = std::max(c->targetZoom, 0.001f);
    float hw = c->viewportSize.x * 0.5f / z, hh = c->viewportSize.y * 0.5f / z;
    // Each closed side keeps the whole view inside the room by holding the goal at least half a
    // view away from that wall.
    if (!room.openSides.Has(CameraRoomSide::Left) && t->x < r.x + hw) t->x = r.x + hw;
    if (!room.openSides.Has(CameraRoomSide::Right) && t->x > r.x + r.width - hw) t->x = r.x + r.width - hw;
    if (!room.openSides.Has(CameraRoomSide::Top) && t->y < r.y + hh) t->y = r.y + hh;
    if (!room.openSides.Has(CameraRoomSide::Bottom) && t->y > r.y + r.height - hh) t->y = r.y + r.height - hh;
    if (room.zoom > 0) c->targetZoom = room.zoom;
  }
}

void smooth_position(CameraNode* c, Vector2 t, float dt) {
  // With smoothing off or drag None, the camera snaps to the goal and drops its velocity, so
  // smoothing restarts from rest later.
  if (!c->smoothDrag || c->dragType == CameraDragType::None) {
    c->currentPosition = t;
    c->currentVelocity = Vector2{0, 0};
    return;
  }
  Vector2& p = c->currentPosition;
  Vector2& v = c->currentVelocity;
  switch (c->dragType) {
    case CameraDragType::SpringDamp: {
      float ratio = std::max(c->dampingRatio, 0.0001f);
      Camera_SpringStep(&p.x, &v.x, t.x, c->springConstant, ratio, dt);
      Camera_SpringStep(&p.y, &v.y, t.y, c->springConstant, ratio, dt);
      break;
    }
    // LookAhead damps five times faster than the default branch (0.04 s at the default 0.2), since
    // its goal already leads the target.
    case CameraDragType::LookAhead:
      p.x = Camera_SmoothDamp(&v.x, p.x, t.x, 0.2f * c->smoothDragSpeed.x, 100000.0f, dt);
      p.y = Camera_SmoothDamp(&v.y, p.y, t.y, 0.2f * c->smoothDragSpeed.y, 100000.0f, dt);
      break;
    case CameraDragType::AutoSpeed:
      p.x = Camera_AdaptiveSmoothDamp(&v.x, p.x, t.x, dt);
      p.y = Camera_AdaptiveSmoothDamp(&v.y, p.y, t.y, dt);
      break;
    // SmoothDamp, and any drag type not listed above, uses smoothDragSpeed directly as the smooth
    // time.
    default:
      p.x = Camera_SmoothDamp(&v.x, p.x, t.x, c->smoothDragSpeed.x, 100000.0f, dt);
      p.y = Camera_SmoothDamp(&v.y, p.y, t.y, c->smoothDragSpeed.y, 100000.0f, dt);
      break;
  }
}

// A uniform number in [0, 1) with 24 bits of resolution.
float random_unit() { return (float)GetRandomValue(0, 0xFFFFFF) / 16777216.0f; }

// Shake strength k ramps up linearly over the attack, holds at trauma for the duration (or for as
// long as the shake is endless), then fades linearly over the decay. Example: attack 0, duration
// 0.3, decay 0.3, trauma 1 at t 0.45 gives k 0.5, squared to 0.25, for a 2.5-unit amplitude at
// intensity 10.
void shake(CameraNode* c, float dt) {
  if (!c->isShaking) return;
  c->shakeElapsed += dt;
  float t = c->shakeElapsed, k;
  if (c->shakeAttack > 0 && t < c->shakeAttack) k = t / c->shakeAttack * c->shakeTrauma;
  else if (c->shakeEndless || t < c->shakeAttack + c->shakeDuration) k = c->shakeTrauma;
  else if (c->shakeDecay > 0 && t < c->shakeAttack + c->shakeDuration + c->shakeDecay)
    k = std::max(0.0f, (1 - (t - c->shakeAttack - c->shakeDuration) / c->shakeDecay) * c->shakeTrauma);
  else {
    // The final frame runs with k 0 and writes zero shake; the early return above then leaves
    // those zeros in place.
    c->isShaking = false;
    c->shakeElapsed = 0;
    k = 0;
  }
  // Squaring k makes weak trauma shake much less than linearly.
  float a = k * k, speed = c->shakeSpeed, intensity = c->shakeIntensity;
  Vector2 offset{};
  float rotation = 0, zoom = 0;
  const BitSet<CameraShakeType>& types = c->shakeTypes;
  if (types.Has(CameraShakeType::Horizontal)) offset.x = std::sin(speed * t * 10) * intensity * a;
  // Vertical uses a cosine shifted by 100 seconds of phase, so the two axes do not trace a simple
  // line.
  if (types.Has(CameraShakeType::Vertical)) offset.y = std::cos((t + 100) * speed * 10) * intensity * a;
  if (types.Has(CameraShakeType::Random)) {
    offset.x += (2 * random_unit() - 1) * intensity * a;
    offset.y += (2 * random_unit() - 1) * intensity * a;
  }
  if (types.Has(CameraShakeType::Perlin)) {
    // Each axis samples simplex noise with its own seed along time times speed, giving smooth
    // rather than jittery motion.
    offset.x += Noise_Simplex2(1337, (double)speed * t, 0) * intensity * a;
    offset.y += Noise_Simplex2(7331, (double)speed * t, 0) * intensity * a;
  }
  if (types.Has(CameraShakeType::Rotate)) rotation = intensity * 0.5f * std::sin(speed * t * 8) * a;
  if (types.Has(CameraShakeType::Circular)) {
    offset.x += std::cos(speed * t * 8) * intensity * a;
    offset.y += std::sin(speed * t * 8) * intensity * a;
  }
  if (types.Has(CameraShakeType::Zoom)) zoom = intensity * 0.02f * std::sin(speed * t * 12) * a;
  c->shakeOffset = offset;
  c->shakeRotation = rotation;
  c->shakeZoom = zoom;
}

}  // namespace

// Order matters: clean up references, size the viewport, try the advanced-camera host, choose the
// goal, shape it, smooth, shake, then write the node transform.
void CameraNode_Update(Node* node, GameContext* ctx, float rawDt) {
  auto* c = static_cast<CameraNode*>(node);
  if (!c || !c->enabled) return;
  // dt is floored so the 1/dt velocity estimates in follow stay finite on a zero-length frame.
  float dt = std::max(rawDt, 0.0001f);
  if (!c->followResolved && !c->followTarget.empty()) CameraNode_ResolveFollowTarget(c, ctx);
  if (c->target.ptr && !NodeRef_Resolve(&c->target)) c->target = NodeRef{};
  // The loop walks backwards so erasing does not skip the next member. Members without a node
  // reference are fixed points and are kept.
  for (size_t i = c->targets.size(); i-- > 0;) {
    CameraTarget& member = c->targets[i];
    if (member.node.ptr && !NodeRef_Resolve(&member.node)) c->targets.erase(c->targets.begin() + (ptrdiff_t)i);
  }
  // Falls back to the render size when no virtual size is set, and keeps the previous size without
  // a window.
  Game* game = ctx ? ctx->game : nullptr;
  if (game && game->virtualSize.x > 0) c->viewportSize = game->virtualSize;
  else if (Game_HasWindow()) c->viewportSize = Vector2{(float)GetRenderWidth(), (float)GetRenderHeight()};

  // While hosting, all of the camera's own following, smoothing and shake is skipped, and position
  // and rotation are not written.
  if (host_advanced(c, ctx, dt)) return;

  // An out-of-range index, such as the -1 written at the end of a sequence, counts as not playing.
  bool cinematic = c->playingCinematic && c->currentCinematicIndex >= 0 &&
                   c->currentCinematicIndex < (int64_t)c->cinematics.size();
  if (cinematic) {
    const CameraCinematicPoint& point = c->cinematics[(size_t)c->currentCinematicIndex];
    c->targetPosition = point.position;
    c->targetZoom = point.zoom;
    c->targetRotation = point.rotation;
    // The hold timer only counts while the camera is within 5 units of the point.
    if (Vector2Distance(c->currentPosition, point.position) < 5) {
      c->cinematicHoldTimer += dt;
      if (c->cinematicHoldTimer >= point.holdTime) {
        int64_t next = -1;
        // The next point is the next entry with the same id, so several sequences can share one
        // list.
        for (size_t i = (size_t)c->currentCinematicIndex + 1; i < c->cinematics.size(); ++i) {
          if (c->cinematics[i].id == c->activeCinematicId) {
            next = (int64_t)i;
            break;
          }
        }
        if (next >= 0) {
          c->currentCinematicIndex = next;
        } else {
          c->playingCinematic = false;
          c->activeCinematicId = {};
          c->currentCinematicIndex = -1;
        }
        c->cinematicHoldTimer = 0;
      }
    }
  } else {
    follow(c, dt);
  }

  Vector2 t = c->targetPosition;
  // Dead zones only apply when following a single target outside a cinematic.
  if (c->followMode == CameraFollowMode::SingleTarget && !cinematic && (c->useHMargins || c->useVMargins)) {
    float z = std::max(c->currentZoom, 0.001f);
    if (c->useHMargins)
      t.x = dead_zone_axis(t.x, c->currentPosition.x, c->viewportSize.x / z * 0.5f, c->leftMargin, c->rightMargin);
    if (c->useVMargins)
      t.y = dead_zone_axis(t.y, c->currentPosition.y, c->viewportSize.y / z * 0.5f, c->topMargin, c->bottomMargin);
  }
  // The dead zone moves the heading itself; what follows bends only this
  // frame's goal.
  c->targetPosition = t;
  apply_magnets(c, &t, dt);
  apply_rooms(c, &t);
  if (c->enableMouseFollow && Game_HasWindow()) {
    Vector2 mouse = Vector2Subtract(GetMousePosition(), Vector2Scale(c->viewportSize, 0.5f));
    t = Vector2Add(t, Vector2Multiply(mouse, c->mouseInfluence));
  }
  // The goal is limited before smoothing, and the result is limited again after it, since a spring
  // can overshoot past the goal.
  if (c->hasLimits) apply_limits(c, &t);

  smooth_position(c, t, dt);
  if (c->hasLimits) apply_limits(c, &c->currentPosition);

  if (c->smoothOffset) {
    c->currentOffset.x =
        Camera_SmoothDamp(&c->currentOffsetVelocity.x, c->currentOffset.x, c->offset.x, c->smoothOffsetSpeed, 100000.0f, dt);
    c->currentOffset.y =
        Camera_SmoothDamp(&c->currentOffsetVelocity.y, c->currentOffset.y, c->offset.y, c->smoothOffsetSpeed, 100000.0f, dt);
  } else {
    c->currentOffset = c->offset;
    c->currentOffsetVelocity = Vector2{0, 0};
  }
  if (c->allowRotation) {
    if (c->smoothRotation) {
      // d is the shortest signed turn in [-180, 180): a target of 350 from 10 gives -20, so the
      // camera turns back to -10 instead of going round by 340. currentRotation itself is never
      // wrapped.
      float d = std::fmod(std::fmod(c->targetRotation - c->currentRotation, 360.0f) + 540.0f, 360.0f) - 180.0f;
      c->currentRotation = Camera_SmoothDamp(&c->currentRotationVelocity, c->currentRotation, c->currentRotation + d,
                                             c->smoothRotationSpeed, 100000.0f, dt);
    } else {
      c->currentRotation = c->targetRotation;
      c->currentRotationVelocity = 0;
    }
  }
  float zoom = c->smoothZoom ? Camera_SmoothDamp(&c->currentZoomVelocity, c->currentZoom, c->targetZoom,
                                                 c->smoothZoomSpeed, 100000.0f, dt)
                             : c->targetZoom;
  if (!c->smoothZoom) c->currentZoomVelocity = 0;
  // The upper bound is max(minZoom, maxZoom), so std::clamp never receives a lower bound above its
  // upper one.
  c->currentZoom = c->zoom = std::clamp(zoom, c->minZoom, std::max(c->minZoom, c->maxZoom));

  shake(c, dt);

  // The node's own transform includes offset and shake, so children and anything reading position
  // see the shown view.
  c->position = Vector2Add(Vector2Add(c->currentPosition, c->currentOffset), c->shakeOffset);
  c->rotation = c->currentRotation + c->shakeRotation;
}

void CameraNode_Destroy(Node* node, GameContext* ctx) {
  auto* camera = static_cast<CameraNode*>(node);
  // Clears the scene's camera slot only if it still points at this camera.
  if (ctx && ctx->scene && ctx->scene->camera == camera) ctx->scene->camera = nullptr;
  // The lists live in the node's arena; emptying them is all that is left.
  camera->targets = std::pmr::vector<CameraTarget>(&camera->allocator);
  camera->rooms = std::pmr::vector<CameraRoom>(&camera->allocator);
  camera->magnets = std::pmr::vector<CameraMagnet>(&camera->allocator);
  camera->cinematics = std::pmr::vector<CameraCinematicPoint>(&camera->allocator);
}

// --- Registry row -------------------------------------------------------------

namespace {

// The default factory names the node "Camera" and, through Create, makes it the scene's camera.
Node* factory_camera(Scene* scene, Node* parent) { return CameraNode_Create(scene, "Camera", parent); }

// The kind block: the "follow" target's path.
void write_camera(Json_Writer* w, Node* node, bool* first) {
  auto* camera = static_cast<CameraNode*>(node);
  // An empty path writes nothing, so unfollowed cameras save no follow key.
  if (!camera->followTarget.empty()) {
    Json_Key(w, "follow", first);
    Json_String(w, camera->followTarget);
  }
}

void read_camera(Node* node, const JsonValue* record, GameContext* ctx) {
  auto* camera = static_cast<CameraNode*>(node);
  // The camera starts at rest at its target.
  camera->zoom = camera->targetZoom;
  camera->currentZoom = camera->targetZoom;
  camera->currentPosition = camera->targetPosition;
  // The scene being read is the context's (scene loading sets it first); of
  // several current cameras the last one read wins.
  if (camera->isCurrent && ctx && ctx->scene) ctx->scene->camera = camera;
  // A missing key yields an empty path and leaves any existing path alone. A path that is read is
  // marked unresolved so Ready or Update looks the node up.
  std::string_view follow = sj_string(record, "follow", "");
  if (!follow.empty()) {
    camera->followTarget = Node_CopyString(camera, follow);
    camera->followResolved = false;
  }
}

// The "camera" block of older scene files: the zoom, kept within the limits.
void read_legacy_camera(Node* node, const JsonValue* record) {
  auto* camera = static_cast<CameraNode*>(node);
  const JsonValue* block = sb_block_of(record, "camera");
  if (!block) return;
  // A missing zoom defaults to 1 and NaN is replaced by 1, so it can never reach the comparisons
  // below.
  float zoom = sj_float(block, "zoom", 1);
  if (std::isnan(zoom)) zoom = 1;
  if (zoom > camera->maxZoom) zoom = camera->maxZoom;
  if (zoom < camera->minZoom) zoom = camera->minZoom;
  camera->targetZoom = zoom;
  // With smooth zoom, only the target is set and the camera eases to it; otherwise it snaps at
  // once.
  if (!camera->smoothZoom) {
    camera->zoom = zoom;
    camera->currentZoom = zoom;
    camera->currentZoomVelocity = 0;
  }
}

// The legacy reader looks up the "camera" block in the scene record.
constexpr std::string_view CAMERA_KEYWORDS[] = {"camera"};

}  // namespace

// Binds the camera kind to its factory, keyword, block writer and readers, and its script type
// name in the node registry.
constexpr Node_KindHooks CAMERA_NODE_KIND{
    .factory = factory_camera,
    .keywords = CAMERA_KEYWORDS,
    .writeBlock = write_camera,
    .readBlock = read_camera,
    .readLegacyBlock = read_legacy_camera,
    .scriptTypeName = "CameraNode",
};
