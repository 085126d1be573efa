/*
 * Drives a virtual camera node each frame: it finds its followed nodes by path or name, turns
 * their world positions into a wanted look point and zoom for the follow mode, applies axis locks
 * and smooth damping, then clamps the look point inside bounds taken from a rectangle, a node's
 * extents or the LDtk level under the target. State carried between frames (lookAt, velocity,
 * targetVel, lastTarget, limitCur, limitWant, hasLimit) makes order matter: start seeds it before
 * the first velocity measurement, and the bounds step reads the zoom set earlier in the same
 * update. AdvCam_Preview runs one update on an undamped copy to predict the pose, and AdvCam_Snap
 * writes that prediction back. The rest sets up the node kind, its defaults and events, and raises
 * priority.
 */
#include "engine/render/advanced_camera_node.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <raymath.h>

#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/core/game_api.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/path_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/render/visual_support.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

// Registers each member of the three enums by name, in the order of their declarations, so their
// values can be written and shown by name.
TOVEK_ENUM(AdvCam_Follow, TOVEK_MEMBER(AdvCam_Follow, None), TOVEK_MEMBER(AdvCam_Follow, Glued),
           TOVEK_MEMBER(AdvCam_Follow, Simple), TOVEK_MEMBER(AdvCam_Follow, Group), TOVEK_MEMBER(AdvCam_Follow, Path),
           TOVEK_MEMBER(AdvCam_Follow, Framed))
TOVEK_ENUM(AdvCam_Axis, TOVEK_MEMBER(AdvCam_Axis, None), TOVEK_MEMBER(AdvCam_Axis, X), TOVEK_MEMBER(AdvCam_Axis, Y),
           TOVEK_MEMBER(AdvCam_Axis, XY))
TOVEK_ENUM(AdvCam_Limits, TOVEK_MEMBER(AdvCam_Limits, None), TOVEK_MEMBER(AdvCam_Limits, Rect),
           TOVEK_MEMBER(AdvCam_Limits, Node), TOVEK_MEMBER(AdvCam_Limits, LdtkLevel))

TOVEK_RECORD(AdvancedCameraNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(priority, R"(gui:"true" min:"-100" max:"100")"),
             TOVEK_FIELD(followMode, R"(gui:"true")"),
             TOVEK_FIELD(followTarget, R"(gui:"true")"),
             TOVEK_FIELD(followTargets, R"(gui:"true")"),
             TOVEK_FIELD(followPath, R"(gui:"true")"),
             TOVEK_FIELD(followOffset, R"(gui:"true" min:"-2000" max:"2000")"),
             TOVEK_FIELD(damping, R"(gui:"true" min:"0" max:"5")"),
             TOVEK_FIELD(axisLock, R"(gui:"true")"),
             TOVEK_FIELD(lookahead, R"(gui:"true" min:"0" max:"2")"),
             TOVEK_FIELD(deadZone, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(zoom, R"(gui:"true" min:"0.05" max:"20")"),
             TOVEK_FIELD(autoZoom, R"(gui:"true")"),
             TOVEK_FIELD(autoZoomMin, R"(gui:"true" min:"0.05" max:"20")"),
             TOVEK_FIELD(autoZoomMax, R"(gui:"true" min:"0.05" max:"20")"),
             TOVEK_FIELD(autoZoomMargin, R"(gui:"true" min:"0" max:"2000")"),
             TOVEK_FIELD(limitMode, R"(gui:"true")"),
             TOVEK_FIELD(limitRect, R"(gui:"true")"),
             TOVEK_FIELD(limitNode, R"(gui:"true")"),
             TOVEK_FIELD(limitMargin, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(limitBlend, R"(gui:"true" min:"0" max:"5")"),
             TOVEK_FIELD(blendTime, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(blendEase, R"(gui:"true")"),
             TOVEK_FIELD(snapToPixel, R"(gui:"true")"),
             TOVEK_FIELD(shakeIntensity, R"(gui:"true" min:"0" max:"500")"),
             TOVEK_FIELD(shakeRotation, R"(gui:"true" min:"0" max:"45")"),
             TOVEK_FIELD(shakeDecay, R"(gui:"true" min:"0" max:"20")"),
             TOVEK_FIELD(shakeFrequency, R"(gui:"true" min:"0.1" max:"100")"),
             TOVEK_FIELD(traumaExponent, R"(gui:"true" min:"1" max:"4")"),
             TOVEK_FIELD(trauma, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(active, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(lookAt, ""),
             TOVEK_FIELD(velocity, ""),
             TOVEK_FIELD(curZoom, ""),
             TOVEK_FIELD(lastTarget, ""),
             TOVEK_FIELD(targetVel, ""),
             TOVEK_FIELD(limitCur, ""),
             TOVEK_FIELD(limitWant, ""),
             TOVEK_FIELD(hasLimit, ""),
             TOVEK_FIELD(limitLevel, ""),
             TOVEK_FIELD(noiseT, ""),
             TOVEK_FIELD(started, ""),
             TOVEK_FIELD(previewOf, ""),
             TOVEK_FIELD(onActive, ""),
             TOVEK_FIELD(onInactive, ""));

// The node managers keep these nodes in a list of their own.
static const bool advanced_camera_node_listed =
    (NodeManager_RegisterListKind(TypeId_Of<AdvancedCameraNode>(), NodeManager_List::AdvCameras), true);

namespace {

// Strips leading and trailing spaces, tabs, CR and LF; an empty or all-whitespace text gives an
// empty view, which callers treat as naming nothing.
std::string_view trim_path_text(std::string_view text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  // The length counts both ends: for "  Player \n" first is 2 and the last non-space index is 7,
  // giving 6 characters, "Player".
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Null when either the context or its scene is null, so every lookup built on it finds nothing.
NodeManager* context_manager(GameContext* ctx) { return ctx && ctx->scene ? ctx->scene->manager : nullptr; }


// A level's rectangle under its level node (minimum x, minimum y, maximum x,
// maximum y): the level's world position in world mode, else the node's own
// corner, scaled by the node's global scale and moved by its global position.
void level_rect(const LdtkLevelNode* node, const LdtkLevel* level, float out[4]) {
  Vector2 scale = node->globalScale;
  // In world mode the level's world offset is scaled together with its size, so a level at x 512
  // under scale 2 starts 1024 units right of the node.
  Vector2 origin = node->worldMode ? Vector2{(float)level->worldX, (float)level->worldY} : Vector2{0, 0};
  Vector2 a = Vector2Add(Vector2Multiply(origin, scale), node->globalPosition);
  Vector2 b = Vector2Add(a, Vector2{(float)level->pxWid * scale.x, (float)level->pxHei * scale.y});
  // min and max reorder the corners, so a negative scale still yields minimum edges before maximum
  // edges.
  out[0] = std::min(a.x, b.x);
  out[1] = std::min(a.y, b.y);
  out[2] = std::max(a.x, b.x);
  out[3] = std::max(a.y, b.y);
}

// The bounds a node gives (minimum x, minimum y, maximum x, maximum y).
bool node_bounds(Node* node, float out[4]) {
  // A region spans its global position plus its size, with no scale applied.
  if (auto* region = Node_As<NavigationRegionNode>(node)) {
    out[0] = region->globalPosition.x;
    out[1] = region->globalPosition.y;
    out[2] = region->globalPosition.x + region->size.x;
    out[3] = region->globalPosition.y + region->size.y;
    return true;
  }
  // Only the first shape counts; a body without shapes gives no bounds.
  if (auto* body = Node_As<StaticBodyNode>(node)) {
    if (body->shapes.empty()) return false;
    const PhysicsShape& shape = body->shapes[0];
    bool box = shape.type == PhysicsShapeType::Box || shape.type == PhysicsShapeType::RoundedBox;
    // Boxes use half their size; any other shape type is bounded by its radius on both axes. A
    // circle of radius 10 at scale (2, -1) gives half-extents (20, 10) once fabs removes the sign.
    Vector2 half = box ? Vector2Scale(shape.size, 0.5f) : Vector2{shape.radius, shape.radius};
    Vector2 centre = Vector2Add(body->globalPosition, Vector2Multiply(shape.offset, body->globalScale));
    half = Vector2{std::fabs(half.x * body->globalScale.x), std::fabs(half.y * body->globalScale.y)};
    out[0] = centre.x - half.x;
    out[1] = centre.y - half.y;
    out[2] = centre.x + half.x;
    out[3] = centre.y + half.y;
    return true;
  }
  if (auto* map = Node_As<TileMapNode>(node)) {
    // A zero scale on an axis counts as 1, so the map keeps its extent on that axis.
    Vector2 scale{map->globalScale.x != 0 ? map->globalScale.x : 1, map->globalScale.y != 0 ? map->globalScale.y : 1};
    Vector2 far{(float)(map->mapSize[0] * map->tileSize[0]) * scale.x, (float)(map->mapSize[1] * map->tileSize[1]) * scale.y};
    // Only the far corner is rotated about the position: 10 by 10 tiles of 16 units at 90 degrees
    // rotate (160, 160) to (-160, 160), so x spans from 160 left of the position up to it.
    Vector2 a = map->globalPosition, b = Vector2Add(a, Vector2Rotate(far, map->globalRotation * DEG2RAD));
    out[0] = std::min(a.x, b.x);
    out[1] = std::min(a.y, b.y);
    out[2] = std::max(a.x, b.x);
    out[3] = std::max(a.y, b.y);
    return true;
  }
  // Unions all active levels: the first rectangle is written straight into out, later ones into
  // rect and then merged.
  if (auto* level = Node_As<LdtkLevelNode>(node); level && !level->activeLevels.empty()) {
    float rect[4];
    for (size_t i = 0; i < level->activeLevels.size(); ++i) {
      level_rect(level, level->activeLevels[i], i == 0 ? out : rect);
      if (i == 0) continue;
      out[0] = std::min(out[0], rect[0]);
      out[1] = std::min(out[1], rect[1]);
      out[2] = std::max(out[2], rect[2]);
      out[3] = std::max(out[3], rect[3]);
    }
    return true;
  }
  return false;
}

// The first level rectangle holding `point` (minimum edges inclusive, maximum
// edges exclusive) among the enabled level nodes of the scene, in node order,
// and their active levels in order.
LdtkLevel* level_at(NodeManager* manager, Vector2 point, float out[4]) {
  if (!manager) return nullptr;
  for (Node* node : manager->nodes) {
    auto* levels = Node_As<LdtkLevelNode>(node);
    // Disabled level nodes and those being removed are passed over.
    if (!levels || !levels->enabled || levels->removing) continue;
    for (LdtkLevel* level : levels->activeLevels) {
      level_rect(levels, level, out);
      // The test is half-open so a point on a shared edge belongs to one level only: with levels
      // [0, 256) and [256, 512), x 256 falls in the second.
      if (point.x >= out[0] && point.x < out[2] && point.y >= out[1] && point.y < out[3]) return level;
    }
  }
  return nullptr;
}

}  // namespace

Node* advcam_node(AdvancedCameraNode* camera, NodeManager* manager, std::string_view text) {
  text = trim_path_text(text);
  if (text.empty() || !manager) return nullptr;
  Node* start = camera;
  // A preview copy resolves paths from the camera it copies, so relative paths match the live
  // camera; if that camera no longer resolves, nothing is found.
  if (camera->previewOf.ptr) {
    start = NodeRef_Resolve(&camera->previewOf);
    if (!start) return nullptr;
  }
  if (Node* found = Node_ResolvePath(manager, start, text)) return found;
  // A text containing a slash that failed as a path is never retried as a plain name.
  if (text.find('/') != std::string_view::npos) return nullptr;
  // Name search runs in manager order, skipping null entries and nodes being removed.
  for (Node* node : manager->nodes) {
    if (node && !node->removing && node->name == text) return node;
  }
  return nullptr;
}

namespace {

// Seeds the state the first update needs. With a target and any follow mode but None, lookAt jumps
// to target plus offset and lastTarget is set, so the first measured target velocity is zero
// instead of a jump from the origin.
void start(AdvancedCameraNode* c, const Vector2* target) {
  c->lookAt = c->globalPosition;
  c->curZoom = c->zoom;
  c->started = true;
  if (target && c->followMode != AdvCam_Follow::None) {
    c->lookAt = Vector2Add(*target, c->followOffset);
    c->lastTarget = *target;
  }
}

}  // namespace

void AdvCam_Start(AdvancedCameraNode* camera, GameContext* ctx) {
  if (!camera || camera->started) return;
  // Only followTarget is consulted here, not the group members.
  Node* first = advcam_node(camera, context_manager(ctx), camera->followTarget);
  Vector2 target = first ? Node_ComputeWorldPosition(first) : Vector2{};
  start(camera, first ? &target : nullptr);
}

void AdvancedCameraNode_Update(Node* node, GameContext* ctx, float rawDt) {
  auto* c = static_cast<AdvancedCameraNode*>(node);
  // The floor keeps the division by dt in the velocity measurement finite on a zero or negative
  // frame time.
  float dt = std::max(rawDt, 0.0001f);
  Game* game = ctx ? ctx->game : nullptr;
  Vector2 view = Game_VirtualSize(game);
  NodeManager* manager = context_manager(ctx);
  bool preview = c->previewOf.ptr != nullptr;
  // If the scene has no camera to display virtual ones, a transient host camera is created;
  // preview copies skip this so predicting never adds nodes.
  if (ctx && ctx->scene && !preview && !ctx->scene->camera) {
    if (CameraNode* made = CameraNode_Create(ctx->scene, "CameraHost", nullptr, ctx)) made->transient = true;
  }

  // This frame's target points.
  std::vector<Vector2> points;
  // followTarget comes first; if it does not resolve, the first group member becomes p0.
  if (Node* first = advcam_node(c, manager, c->followTarget)) points.push_back(Node_ComputeWorldPosition(first));
  // Entries are split at commas and trimmed by advcam_node, so "A, B,,C" yields A, B and C; empty
  // or unknown entries add nothing.
  if (c->followMode == AdvCam_Follow::Group) {
    std::string_view rest = c->followTargets;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view entry = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (Node* member = advcam_node(c, manager, entry)) points.push_back(Node_ComputeWorldPosition(member));
    }
  }
  bool hasPoint = !points.empty();
  Vector2 p0 = hasPoint ? points[0] : Vector2{};

  if (!c->started) start(c, hasPoint ? &p0 : nullptr);
  if (hasPoint) {
    Vector2 measured = Vector2Scale(Vector2Subtract(p0, c->lastTarget), 1.0f / dt);
    // Target velocity is an exponential average moving min(8·dt, 1) of the way to the measured
    // value each frame, about 13% per frame at 60 fps.
    c->targetVel = Vector2Add(c->targetVel, Vector2Scale(Vector2Subtract(measured, c->targetVel), std::min(8 * dt, 1.0f)));
    c->lastTarget = p0;
  }

  Vector2 want = c->lookAt;
  float wantZoom = c->zoom;
  // Without a point every mode but Path falls back to None, which keeps lookAt where it is unless
  // the camera's own mode is None, where it tracks its own position.
  AdvCam_Follow mode = hasPoint || c->followMode == AdvCam_Follow::Path ? c->followMode : AdvCam_Follow::None;
  switch (mode) {
    case AdvCam_Follow::None:
      if (c->followMode == AdvCam_Follow::None) want = c->globalPosition;
      break;
    case AdvCam_Follow::Glued: want = p0; break;
    case AdvCam_Follow::Simple:
      // Lookahead is in seconds of target velocity: a velocity of (100, 0) with lookahead 0.5 aims
      // 50 units ahead.
      want = Vector2Add(Vector2Add(p0, c->followOffset), Vector2Scale(c->targetVel, c->lookahead));
      break;
    case AdvCam_Follow::Group: {
      // Group aims at the centre of the box around all points.
      Vector2 lo = p0, hi = p0;
      for (Vector2 p : points) {
        lo = Vector2Min(lo, p);
        hi = Vector2Max(hi, p);
      }
      want = Vector2Add(Vector2Scale(Vector2Add(lo, hi), 0.5f), c->followOffset);
      if (c->autoZoom) {
        // Example: view 320×180, spread 400×100 and margin 120 give size 640×340 and fit min(0.5,
        // 0.53) = 0.5; the upper clamp bound is at least autoZoomMin so std::clamp never gets an
        // inverted range.
        Vector2 size = Vector2AddValue(Vector2Subtract(hi, lo), 2 * c->autoZoomMargin);
        float fit = std::min(view.x / std::max(size.x, 1.0f), view.y / std::max(size.y, 1.0f));
        wantZoom = std::clamp(fit, c->autoZoomMin, std::max(c->autoZoomMin, c->autoZoomMax));
      }
      break;
    }
    case AdvCam_Follow::Path:
      if (auto* path = Node_As<PathNode>(advcam_node(c, manager, c->followPath))) {
        // Picks the path point closest to the target, or to the current look point when there is
        // no target.
        float s = PathNode_ClosestOffset(path, hasPoint ? p0 : c->lookAt);
        Vector2 local, tangent;
        PathNode_SampleLocal(path, s, &local, &tangent);
        want = Vector2Add(Visual_LocalToWorld(path, local), c->followOffset);
      }
      break;
    case AdvCam_Follow::Framed: {
      // Dead-zone half-size in world units: view width 320 at zoom 2 with deadZone 0.3 gives 24;
      // the camera moves only by how far the target lies beyond that box edge.
      float z = std::max(c->curZoom, 0.01f);
      Vector2 h{view.x / z * c->deadZone.x * 0.5f, view.y / z * c->deadZone.y * 0.5f};
      Vector2 d = Vector2Subtract(Vector2Add(p0, c->followOffset), c->lookAt);
      auto axis = [](float look, float dd, float hh) {
        if (dd > hh) return look + (dd - hh);
        if (dd < -hh) return look + (dd + hh);
        return look;
      };
      want = Vector2{axis(c->lookAt.x, d.x, h.x), axis(c->lookAt.y, d.y, h.y)};
      break;
    }
  }
  // A locked axis keeps the current look value, so no mode moves it.
  if (c->axisLock == AdvCam_Axis::X || c->axisLock == AdvCam_Axis::XY) want.x = c->lookAt.x;
  if (c->axisLock == AdvCam_Axis::Y || c->axisLock == AdvCam_Axis::XY) want.y = c->lookAt.y;

  // Damping runs per axis with no speed cap; Glued ignores damping and jumps.
  if (c->damping > 0 && c->followMode != AdvCam_Follow::Glued) {
    float maxSpeed = std::numeric_limits<float>::max();
    c->lookAt.x = Camera_SmoothDamp(&c->velocity.x, c->lookAt.x, want.x, c->damping, maxSpeed, dt);
    c->lookAt.y = Camera_SmoothDamp(&c->velocity.y, c->lookAt.y, want.y, c->damping, maxSpeed, dt);
  } else {
    c->lookAt = want;
  }
  // Auto-zoom in Group eases by min(6·dt, 1) per frame; every other case takes the wanted zoom at
  // once.
  if (c->followMode == AdvCam_Follow::Group && c->autoZoom) c->curZoom += (wantZoom - c->curZoom) * std::min(6 * dt, 1.0f);
  else c->curZoom = wantZoom;

  // Bounds.
  float raw[4] = {};
  // keepWant reuses the previous wanted bounds when the level mode finds no level.
  bool hasRaw = false, keepWant = false;
  switch (c->limitMode) {
    case AdvCam_Limits::Rect:
      std::copy(c->limitRect, c->limitRect + 4, raw);
      hasRaw = true;
      break;
    case AdvCam_Limits::Node:
      if (Node* limit = advcam_node(c, manager, c->limitNode)) hasRaw = node_bounds(limit, raw);
      break;
    case AdvCam_Limits::LdtkLevel:
      // Between levels the bounds already in effect stay.
      if (LdtkLevel* level = level_at(manager, hasPoint ? p0 : c->lookAt, raw)) {
        c->limitLevel = level;
        hasRaw = true;
      } else {
        // The previous bounds are only reused if some were in effect.
        keepWant = c->hasLimit;
      }
      break;
    case AdvCam_Limits::None: break;
  }
  if (hasRaw || keepWant) {
    float wanted[4];
    if (hasRaw) {
      // The margin shrinks the bounds inward; a negative margin grows them.
      wanted[0] = raw[0] + c->limitMargin;
      wanted[1] = raw[1] + c->limitMargin;
      wanted[2] = raw[2] - c->limitMargin;
      wanted[3] = raw[3] - c->limitMargin;
    } else {
      std::copy(c->limitWant, c->limitWant + 4, wanted);
    }
    // New bounds (hasLimit false) or a zero limitBlend apply at once; otherwise limitBlend 0.4 at
    // 60 fps moves about 12.5% of the way per frame.
    float blend = c->hasLimit && c->limitBlend > 0 ? std::min(dt / c->limitBlend * 3, 1.0f) : 1.0f;
    for (int i = 0; i < 4; ++i) {
      c->limitCur[i] += (wanted[i] - c->limitCur[i]) * blend;
      // At a full blend the wanted value is written exactly, leaving no float residue.
      if (blend >= 1.0f) c->limitCur[i] = wanted[i];
      c->limitWant[i] = wanted[i];
    }
    c->hasLimit = true;
    float z = std::max(c->curZoom, 0.01f);
    float hx = view.x / z * 0.5f, hy = view.y / z * 0.5f;
    // A view wider than the bounds is centred on them; otherwise lookAt is clamped so the view
    // edges stay inside: bounds 0..1000 with view 320 at zoom 1 allow 160..840.
    if (2 * hx > c->limitCur[2] - c->limitCur[0]) c->lookAt.x = (c->limitCur[0] + c->limitCur[2]) / 2;
    else c->lookAt.x = std::clamp(c->lookAt.x, c->limitCur[0] + hx, c->limitCur[2] - hx);
    if (2 * hy > c->limitCur[3] - c->limitCur[1]) c->lookAt.y = (c->limitCur[1] + c->limitCur[3]) / 2;
    else c->lookAt.y = std::clamp(c->lookAt.y, c->limitCur[1] + hy, c->limitCur[3] - hy);
  } else {
    c->hasLimit = false;
  }
  // Rounding runs after clamping, so the stored look point is whole.
  if (c->snapToPixel) c->lookAt = Vector2{std::round(c->lookAt.x), std::round(c->lookAt.y)};
  // Trauma falls linearly by shakeDecay per second and stops at 0: 1.0 at decay 1.5 is gone after
  // about 0.67 s.
  c->trauma = std::max(0.0f, c->trauma - c->shakeDecay * dt);
  c->noiseT += dt;
}

AdvCam_PreviewResult AdvCam_Preview(AdvancedCameraNode* camera, GameContext* ctx) {
  // A copy that shares nothing the update could change: its events are left
  // empty and it is never registered as a node.
  AdvancedCameraNode copy;
  // Only fields the update or the result read are copied; the copy's events stay empty.
  copy.name = camera->name;
  copy.parent = camera->parent;
  copy.globalPosition = camera->globalPosition;
  copy.globalRotation = camera->globalRotation;
  copy.globalScale = camera->globalScale;
  copy.enabled = camera->enabled;
  copy.typeId = camera->typeId;
#define TOVEK_COPY(field) copy.field = camera->field
  TOVEK_COPY(priority); TOVEK_COPY(followMode); TOVEK_COPY(followTarget); TOVEK_COPY(followTargets);
  TOVEK_COPY(followPath); TOVEK_COPY(followOffset); TOVEK_COPY(axisLock); TOVEK_COPY(lookahead);
  TOVEK_COPY(deadZone); TOVEK_COPY(zoom); TOVEK_COPY(autoZoom); TOVEK_COPY(autoZoomMin); TOVEK_COPY(autoZoomMax);
  TOVEK_COPY(autoZoomMargin); TOVEK_COPY(limitMode); TOVEK_COPY(limitNode); TOVEK_COPY(limitMargin);
  TOVEK_COPY(blendTime); TOVEK_COPY(blendEase); TOVEK_COPY(snapToPixel); TOVEK_COPY(shakeIntensity);
  TOVEK_COPY(shakeRotation); TOVEK_COPY(shakeDecay); TOVEK_COPY(shakeFrequency); TOVEK_COPY(traumaExponent);
  TOVEK_COPY(trauma); TOVEK_COPY(active); TOVEK_COPY(lookAt); TOVEK_COPY(curZoom); TOVEK_COPY(lastTarget);
  TOVEK_COPY(limitLevel); TOVEK_COPY(noiseT);
#undef TOVEK_COPY
  std::copy(camera->limitRect, camera->limitRect + 4, copy.limitRect);
  std::copy(camera->limitCur, camera->limitCur + 4, copy.limitCur);
  std::copy(camera->limitWant, camera->limitWant + 4, copy.limitWant);
  // Cleared on the copy: it starts afresh, undamped, with no eased bounds.
  copy.started = false;
  copy.damping = 0;
  copy.limitBlend = 0;
  copy.hasLimit = false;
  copy.velocity = Vector2{0, 0};
  copy.targetVel = Vector2{0, 0};
  copy.previewOf = NodeRef_Make(camera);
  // started is false, so start seeds lookAt at the target; with damping and limit blend at zero
  // this single minimal step gives the settled pose and bounds at once.
  AdvancedCameraNode_Update(&copy, ctx, 0.0001f);
  // For Framed the look point is then set to the target plus offset, replacing what the update
  // left, including any bounds clamp.
  if (copy.followMode == AdvCam_Follow::Framed) {
    if (Node* followed = advcam_node(&copy, context_manager(ctx), copy.followTarget))
      copy.lookAt = Vector2Add(Node_ComputeWorldPosition(followed), copy.followOffset);
  }
  AdvCam_PreviewResult result;
  result.hasLimit = copy.hasLimit;
  result.lookAt = copy.lookAt;
  result.zoom = copy.curZoom;
  std::copy(copy.limitCur, copy.limitCur + 4, result.bounds);
  return result;
}

// Writes the predicted pose and bounds into the live camera and zeroes damping velocity, so no
// earlier motion carries on after the jump.
void AdvCam_Snap(AdvancedCameraNode* camera, GameContext* ctx) {
  AdvCam_PreviewResult preview = AdvCam_Preview(camera, ctx);
  camera->lookAt = preview.lookAt;
  camera->curZoom = preview.zoom;
  std::copy(preview.bounds, preview.bounds + 4, camera->limitCur);
  std::copy(preview.bounds, preview.bounds + 4, camera->limitWant);
  camera->hasLimit = preview.hasLimit;
  camera->velocity = Vector2{0, 0};
  if (NodeRef_Resolve(&host.active) == camera) host.blendElapsed = host.blendDuration;
}

// The highest priority is taken over the other cameras in the manager's advanced-camera list; with
// none, nothing changes. Others at 3 and 7 lift priority 5 to 8, while 10 stays 10.
void AdvCam_MakeActive(AdvancedCameraNode* camera, NodeManager* manager) {
  if (!manager) return;
  bool others = false;
  int64_t highest = 0;
  for (Node* node : manager->advCameras) {
    auto* other = Node_As<AdvancedCameraNode>(node);
    if (!other || other == camera) continue;
    highest = others ? std::max(highest, other->priority) : other->priority;
    others = true;
  }
  if (others) camera->priority = std::max(camera->priority, highest + 1);
}

void AdvancedCameraNode_Destroy(Node* node, GameContext*) {
  auto* camera = static_cast<AdvancedCameraNode*>(node);
  DestroySubject(&camera->onActive);
  DestroySubject(&camera->onInactive);
}

// --- Registry row -------------------------------------------------------------

namespace {

// Sets non-zero defaults and attaches the update and destroy hooks and both events before the node
// is placed in the scene.
Node* factory_adv_camera(Scene* scene, Node* parent) {
  auto* node = Kind_New<AdvancedCameraNode>(scene, "AdvancedCamera");
  if (!node) return nullptr;
  node->followMode = AdvCam_Follow::Simple;
  node->zoom = 1;
  node->autoZoomMin = 0.25f;
  node->autoZoomMax = 2;
  node->autoZoomMargin = 120;
  node->deadZone = Vector2{0.3f, 0.3f};
  node->blendEase = Ease::In_Out_Sine;
  node->limitBlend = 0.4f;
  node->blendTime = 0.8f;
  node->shakeIntensity = 24;
  node->shakeRotation = 2;
  node->shakeDecay = 1.5f;
  node->shakeFrequency = 12;
  node->traumaExponent = 2;
  node->update = AdvancedCameraNode_Update;
  node->onDestroy = AdvancedCameraNode_Destroy;
  EventSubject_Init(&node->onActive, node, "became_active");
  EventSubject_Init(&node->onInactive, node, "became_inactive");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view ADVANCED_CAMERA_KEYWORDS[] = {"advanced camera", "virtual camera"};

}  // namespace

// The registry row: the factory plus the search keywords and script type name for this kind.
constexpr Node_KindHooks ADVANCED_CAMERA_NODE_KIND{
    .factory = factory_adv_camera,
    .keywords = ADVANCED_CAMERA_KEYWORDS,
    .scriptTypeName = "AdvancedCameraNode",
};
