#pragma once
// The ray-cast node: a ray from the node that reports what it hits.

#include <string_view>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/physics_types.h"

struct Scene;

struct RaycastNode : Node {
  Vector2 direction{};  // normalised before use
  float length = 0;     // px
  bool collideWithSensors = false;
  CollisionLayers categoryLayers;
  CollisionLayers maskLayers;
  bool isColliding = false;
  float hitFraction = 0;
  Vector2 hitPoint{};  // world point of the hit, or the ray's end
  Vector2 hitNormal{};
  PhysicsShapeId hitShapeId;
  Node* hitNode = nullptr;
  Node* excludeNode = nullptr;  // a node the ray ignores
  Color rayColor{};
  Color hitColor{};
  EventSubject onHitStarted;  // "hit_started": the node hit
  EventSubject onHitEnded;    // "hit_ended": the node no longer hit
};
TOVEK_DECLARE_TYPE(RaycastNode);

// Makes a ray-cast node at (450, 260) and adds it under `parent`.
RaycastNode* RaycastNode_Create(Scene* scene, std::string_view name, Node* parent);
// The ray's hit callback (a PhysicsRayCallback whose context is the ray-cast
// node): skips sensors unless the node collides with them and the excluded
// node, records the hit and clips the ray to it, so the closest hit is left.
float Raycast_Callback(PhysicsShapeId shape, Vector2 point, Vector2 normal, float fraction, void* node);
// Casts the node's ray now and records the closest hit (or none) in its hit
// fields, raising no event; the update and scripts' immediate casts use it.
// A miss reports the ray's end as the hit point; the per-frame cast keeps the
// last normal, a script's cast (`zeroNormalOnMiss`) reports (0, 0).
void RaycastNode_Cast(RaycastNode* node, GameContext* ctx, bool zeroNormalOnMiss = false);
void RaycastNode_Update(Node* node, GameContext* ctx, float dt);
void RaycastNode_Render(Node* node, GameContext* ctx);
void RaycastNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks RAYCAST_NODE_KIND;
