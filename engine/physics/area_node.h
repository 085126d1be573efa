#pragma once
// The area node: sensor shapes that report bodies entering and leaving.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/physics_types.h"

struct Scene;

struct AreaNode : Node {
  PhysicsBodyId bodyId;  // static body
  std::pmr::vector<PhysicsShape> shapes{&allocator};  // forced to sensors
  std::pmr::vector<Node*> overlappingNodes{&allocator};
  int64_t overlapCount = 0;
  bool hasOverlaps = false;
  EventSubject onBodyEntered;  // "body_entered": the entering node
  EventSubject onBodyExited;   // "body_exited": the leaving node, or empty
  Color debugColor{};
  Color activeColor{};
  Vector2 lastSyncedPos{};
  float lastSyncedRot = 0;
};
TOVEK_DECLARE_TYPE(AreaNode);

// Makes an area at (640, 460) with no shapes and adds it under `parent`.
AreaNode* AreaNode_Create(Scene* scene, std::string_view name, Node* parent);
// Makes the static body when there is none and the context's game has a
// world, every shape made a sensor first. True when the body exists.
bool AreaNode_EnsureBody(AreaNode* node, GameContext* ctx);
// Appends a sensor copy of the shape; with a context the body is made, and the
// new shape attached when it exists.
bool AreaNode_AddShape(AreaNode* node, const PhysicsShape& shape, GameContext* ctx);
void AreaNode_Update(Node* node, GameContext* ctx, float dt);
void AreaNode_Render(Node* node, GameContext* ctx);
void AreaNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks AREA_NODE_KIND;
