/*
 * Creates the ray-cast node and runs its per-frame cast, debug drawing and registry row. Each
 * update clears the hit fields and builds the ray from the node's pose, direction and length. It
 * then hands the ray to the physics world, whose callback writes the nearest accepted hit back
 * into the node. The update compares the hit node before and after the cast and raises "hit_ended"
 * and "hit_started" only when it changed. Rendering reads those same hit fields, so it shows the
 * result of the last cast.
 */
#include "engine/physics/raycast_node.h"

#include <algorithm>
#include <cmath>

#include "engine/core/kind_support.h"
#include "engine/physics/physics_nodes.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

// Fields tagged save:"false" hold the results of the last cast rather than settings.
TOVEK_RECORD(RaycastNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(direction, R"(gui:"true" min:"-1" max:"1")"),
             TOVEK_FIELD(length, R"(gui:"true" min:"1" max:"2000")"),
             TOVEK_FIELD(collideWithSensors, R"(gui:"true")"),
             TOVEK_FIELD(categoryLayers, R"(gui:"true")"),
             TOVEK_FIELD(maskLayers, R"(gui:"true")"),
             TOVEK_FIELD(isColliding, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(hitFraction, R"(gui:"true" min:"0" max:"1" save:"false")"),
             TOVEK_FIELD(hitPoint, R"(gui:"true" min:"0" max:"1280" save:"false")"),
             TOVEK_FIELD(hitNormal, R"(gui:"true" min:"-1" max:"1" save:"false")"),
             TOVEK_FIELD(hitShapeId, ""),
             TOVEK_FIELD(hitNode, ""),
             TOVEK_FIELD(excludeNode, ""),
             TOVEK_FIELD(rayColor, R"(gui:"true")"),
             TOVEK_FIELD(hitColor, R"(gui:"true")"),
             TOVEK_FIELD(onHitStarted, ""),
             TOVEK_FIELD(onHitEnded, ""));

RaycastNode* RaycastNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* ray = Kind_New<RaycastNode>(scene, name);
  if (!ray) return nullptr;
  ray->position = Vector2{450, 260};
  ray->direction = Vector2{1, 0.5f};
  ray->length = 450;
  ray->collideWithSensors = false;
  ray->categoryLayers = {};
  ray->categoryLayers.Set(CollisionLayer::Layer1);
  // Every mask bit is set, so the ray can hit shapes of any category.
  ray->maskLayers.bits = COLLISION_ALL_LAYERS;
  ray->isColliding = false;
  ray->rayColor = Color{56, 189, 248, 255};
  ray->hitColor = Color{248, 113, 113, 255};
  ray->update = RaycastNode_Update;
  ray->render = RaycastNode_Render;
  ray->onDestroy = RaycastNode_Destroy;
  EventSubject_Init(&ray->onHitStarted, ray, "hit_started");
  EventSubject_Init(&ray->onHitEnded, ray, "hit_ended");
  Kind_Place(scene, ray, parent);
  return ray;
}

namespace {

struct RayGeometry {
  Vector2 origin;
  Vector2 end;
  Vector2 translation;
};

// The direction is normalised and then turned by the node's rotation, so only `length` sets the
// reach. For example, direction (1, 0.5) with rotation 0 and length 450 becomes about (0.894,
// 0.447) and a translation of about (402, 201). A direction shorter than 0.01 falls back to (0,
// 1).
RayGeometry ray_geometry(const RaycastNode* node) {
  RayGeometry g;
  // Before the first transform pass the global position is still zero.
  g.origin = node->globalPosition.x == 0 && node->globalPosition.y == 0 ? node->position : node->globalPosition;
  Vector2 d = node->direction;
  float lsq = d.x * d.x + d.y * d.y;
  if (lsq <= 0.0001f) {
    d = Vector2{0, 1};
  } else {
    float l = std::sqrt(lsq);
    d = Vector2{d.x / l, d.y / l};
  }
  d = PhysicsRot_Apply(DegreesToRot(node->rotation), d);
  // The length is held at 1 or more, so the translation is never zero.
  float length = std::max(node->length, 1.0f);
  g.translation = Vector2{d.x * length, d.y * length};
  g.end = Vector2{g.origin.x + g.translation.x, g.origin.y + g.translation.y};
  return g;
}

}  // namespace

// Returning -1 skips the shape, and returning the hit's fraction clips the ray there, so each
// later report is nearer and the fields end with the closest hit. A missing node or an invalid
// shape returns 1 and records nothing.
float Raycast_Callback(PhysicsShapeId shape, Vector2 point, Vector2 normal, float fraction, void* context) {
  auto* node = static_cast<RaycastNode*>(context);
  PhysicsWorld* physics = node ? Physics_WorldOf(node, nullptr) : nullptr;
  if (!node || !PhysicsShape_IsValid(physics, shape)) return 1;
  if (PhysicsShape_IsSensor(physics, shape) && !node->collideWithSensors) return -1;
  Node* hit = PhysicsBody_GetNode(physics, PhysicsShape_GetBody(physics, shape));
  if (node->excludeNode && node->excludeNode == hit) return -1;
  node->isColliding = true;
  node->hitShapeId = shape;
  node->hitPoint = point;
  node->hitNormal = normal;
  node->hitFraction = fraction;
  node->hitNode = hit;
  return fraction;
}

void RaycastNode_Cast(RaycastNode* node, GameContext* ctx, bool zeroNormalOnMiss) {
  if (!node) return;
  // These resets make a miss read as not colliding, with fraction 1 and no shape or node. They
  // happen even when there is no valid world.
  node->isColliding = false;
  node->hitFraction = 1;
  node->hitShapeId = {};
  node->hitNode = nullptr;
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (PhysicsWorld_IsValid(physics)) {
    RayGeometry g = ray_geometry(node);
    // The end point is preset so that a miss reports the ray's end. The normal keeps its last
    // value unless the caller asked for it to be zeroed.
    node->hitPoint = g.end;
    if (zeroNormalOnMiss) node->hitNormal = Vector2{0, 0};
    PhysicsFilter filter{node->categoryLayers.bits, node->maskLayers.bits, 0};
    PhysicsWorld_CastRay(physics, g.origin, g.translation, filter, Raycast_Callback, node);
  }
}

void RaycastNode_Update(Node* n, GameContext* ctx, float) {
  auto* node = static_cast<RaycastNode*>(n);
  if (!node->enabled || !ctx || !ctx->game) return;
  // The previous hit must be read before the cast, which overwrites hitNode.
  Node* previous = node->isColliding ? node->hitNode : nullptr;
  RaycastNode_Cast(node, ctx);
  Node* current = node->isColliding ? node->hitNode : nullptr;
  // The same node hit in both frames raises nothing. A switch from A to B raises "hit_ended" for A
  // and then "hit_started" for B.
  if (current == previous) return;
  // The liveness checks cover a previous node destroyed since the last frame and a ray node
  // removed by an "hit_ended" handler.
  if (previous && Node_IsAlive(previous)) Notify(&node->onHitEnded, node, EventValue{previous}, ctx);
  if (current && Node_IsAlive(node)) Notify(&node->onHitStarted, node, EventValue{current}, ctx);
}

void RaycastNode_Render(Node* n, GameContext* ctx) {
  auto* node = static_cast<RaycastNode*>(n);
  if (!IsWindowReady() || PhysicsNode_DebugHidden(ctx)) return;
  // The geometry is rebuilt from the current pose, so the drawn origin and end follow the node
  // even if it moved after the cast.
  RayGeometry g = ray_geometry(node);
  DrawCircleV(g.origin, 4, node->rayColor);
  // A hit draws a solid line up to the hit, a faint rest of the ray, a dot at the hit and the
  // normal as a 20 px line.
  if (node->isColliding) {
    DrawLineEx(g.origin, node->hitPoint, 2, node->hitColor);
    Color faint = node->rayColor;
    faint.a = 80;
    DrawLineEx(node->hitPoint, g.end, 1, faint);
    DrawCircleV(node->hitPoint, 5, node->hitColor);
    Vector2 tip{node->hitPoint.x + node->hitNormal.x * 20, node->hitPoint.y + node->hitNormal.y * 20};
    DrawLineEx(node->hitPoint, tip, 2, Color{253, 249, 0, 255});
  } else {
    DrawLineEx(g.origin, g.end, 2, node->rayColor);
  }
}

void RaycastNode_Destroy(Node* n, GameContext*) {
  auto* node = static_cast<RaycastNode*>(n);
  DestroySubject(&node->onHitStarted);
  DestroySubject(&node->onHitEnded);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_raycast(Scene* scene, Node* parent) { return RaycastNode_Create(scene, "Raycast", parent); }

constexpr std::string_view RAYCAST_KEYWORDS[] = {"raycast"};

// The "raycast" block of older scene files.
void read_legacy_raycast_block(Node* node, const JsonValue* record) {
  auto* ray = static_cast<RaycastNode*>(node);
  const JsonValue* block = sb_block_of(record, "raycast");
  if (!block) return;
  Vector2 direction;
  if (sj_pair(Json_Get(block, "direction"), &direction)) ray->direction = direction;
  sb_set_number(block, "length", &ray->length);
}

}  // namespace

// The row has no block writer or reader; only the legacy "raycast" block is read here.
constexpr Node_KindHooks RAYCAST_NODE_KIND{
    .factory = factory_raycast,
    .keywords = RAYCAST_KEYWORDS,
    .readLegacyBlock = read_legacy_raycast_block,
    .scriptTypeName = "RaycastNode",
};
