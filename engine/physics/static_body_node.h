#pragma once
// The static body node: an immovable physics body with its collision shapes.

#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/physics_types.h"

struct Scene;

struct StaticBodyNode : Node {
  PhysicsBodyId bodyId;  // made on the first update
  std::pmr::vector<PhysicsShape> shapes{&allocator};
  Color debugColor{};
  bool oneWay = false;
  bool oneWayApplied = false;  // last value given to the one-way registry
  Vector2 lastSyncedPos{};
  float lastSyncedRot = 0;
  EventSubject onCollisionStarted;  // "collision_started"
  EventSubject onCollisionEnded;    // "collision_ended"
};
TOVEK_DECLARE_TYPE(StaticBodyNode);

// Makes a static body at (640, 620) with no shapes and adds it under `parent`.
StaticBodyNode* StaticBodyNode_Create(Scene* scene, std::string_view name, Node* parent);
// Makes the body when there is none and the context's game has a world: a
// static body at the node's global pose with every shape attached. True when
// the body exists.
bool StaticBodyNode_EnsureBody(StaticBodyNode* node, GameContext* ctx);
// Appends a copy of the shape (pre-solve events on for a one-way body); with
// a context the body is made, and the new shape attached when it exists.
bool StaticBodyNode_AddShape(StaticBodyNode* node, const PhysicsShape& shape, GameContext* ctx);
void StaticBodyNode_Update(Node* node, GameContext* ctx, float dt);
void StaticBodyNode_Render(Node* node, GameContext* ctx);
void StaticBodyNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks STATIC_BODY_NODE_KIND;
