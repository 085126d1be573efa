#pragma once
// The dynamic body node: a simulated physics body whose pose and velocities
// are read back into the node every frame.

#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/physics_types.h"

struct Scene;

struct DynamicBodyNode : Node {
  PhysicsBodyId bodyId;
  std::pmr::vector<PhysicsShape> shapes{&allocator};
  Vector2 linearVelocity{};  // px/s
  float angularVelocity = 0;  // degrees/s
  float linearDamping = 0;
  float angularDamping = 0;
  float gravityScale = 0;
  float sleepThreshold = 0;  // px/s
  bool enableSleep = false;
  bool isAwake = false;
  bool fixedRotation = false;
  bool isBullet = false;
  bool allowFastRotation = false;
  Color debugColor{};
  Vector2 lastSyncedPos{};
  float lastSyncedRot = 0;
  Vector2 lastSyncedVel{};
  float lastSyncedAngVel = 0;
  float syncedParams[5] = {};  // damping, angular damping, gravity scale, sleep threshold, sleep
  bool paramsSynced = false;
  EventSubject onCollisionStarted;  // "collision_started"
  EventSubject onCollisionEnded;    // "collision_ended"
};
TOVEK_DECLARE_TYPE(DynamicBodyNode);

// Makes a dynamic body at (640, 200) with no shapes and adds it under `parent`.
DynamicBodyNode* DynamicBodyNode_Create(Scene* scene, std::string_view name, Node* parent);
void DynamicBodyNode_Update(Node* node, GameContext* ctx, float dt);
void DynamicBodyNode_Render(Node* node, GameContext* ctx);
void DynamicBodyNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks DYNAMIC_BODY_NODE_KIND;
