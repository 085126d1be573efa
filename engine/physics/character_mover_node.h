#pragma once
// The character mover node: a kinematic capsule moved and slid along the
// planes it touches, by its built-in platformer movement or by a script.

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

enum class CharacterMoverMode : int64_t { BuiltIn, Script };
TOVEK_DECLARE_TYPE(CharacterMoverMode);

// One plane found by the mover's query: where it pushes and how hard.
using CharacterCollisionPlane = PhysicsCollisionPlane;

inline constexpr int CHARACTER_MAX_PLANES = 16;

struct CharacterMoverNode : Node {
  PhysicsBodyId bodyId;  // kinematic proxy body
  std::pmr::vector<PhysicsShape> shapes{&allocator};
  float radius = 0;  // capsule radius (px)
  float height = 0;  // distance between the cap centres (px)
  // The radius and height the first round shape last agreed with (see
  // CharacterMoverNode_SyncShape); off until they first agreed.
  bool shapeSynced = false;
  float syncedRadius = 0;
  float syncedHeight = 0;
  Vector2 velocity{};
  float targetSpeedX = 0;
  float maxSpeed = 0;
  float acceleration = 0;
  float jumpSpeed = 0;
  float gravityScale = 0;
  float pushLimit = 0;
  bool clipVelocity = false;
  bool enableKeyboardInput = false;
  bool isGrounded = false;
  CollisionLayers categoryLayers;
  CollisionLayers maskLayers;
  Color debugColor{};
  CharacterMoverMode controlMode = CharacterMoverMode::BuiltIn;
  bool isOnFloor = false;
  bool isOnWall = false;
  bool isOnCeiling = false;
  Vector2 floorNormal{};
  Vector2 wallNormal{};
  Vector2 lastMotion{};
  Node* floorNode = nullptr;
  Vector2 floorLastPos{};
  PhysicsShapeId floorShape;
  float frameDelta = 0;
  CharacterCollisionPlane collisionPlanes[CHARACTER_MAX_PLANES] = {};
  int64_t planeCount = 0;
  EventSubject onCollisionStarted;  // "collision_started"
  EventSubject onCollisionEnded;    // "collision_ended"
};
TOVEK_DECLARE_TYPE(CharacterMoverNode);

// Makes a mover at (540, 300) with one capsule shape and adds it under `parent`.
CharacterMoverNode* CharacterMoverNode_Create(Scene* scene, std::string_view name, Node* parent);
struct PhysicsWorld;
struct PhysicsPlaneResult;
// Makes the kinematic proxy body when there is none and the world is valid;
// every shape takes the mover's layers and is attached.
void CharacterMoverNode_EnsureProxyBody(CharacterMoverNode* node, PhysicsWorld* physics);
// Moves the mover by velocity x dt, sliding along the planes it touches (with
// the moving floor it stands on), and updates the floor, wall and ceiling
// flags. True when any collision plane was found.
bool CharacterMoverNode_MoveAndSlide(CharacterMoverNode* node, GameContext* ctx, float dt);
// The plane query's callback (context: the mover): stores up to 16 planes of
// solid shapes not on the mover's own body; always goes on.
bool CharacterMover_PlaneResultCallback(PhysicsShapeId shape, const PhysicsPlaneResult* result, void* node);
// Keeps `radius` and `height` and the first shape, when it is a circle or a
// capsule, the same: a change of the fields since they last agreed (the
// inspector, a script, a live edit) goes into the shape, else the shape's
// size is taken into the fields. The first time, the shape wins.
void CharacterMoverNode_SyncShape(CharacterMoverNode* node);
void CharacterMoverNode_Update(Node* node, GameContext* ctx, float dt);
void CharacterMoverNode_Render(Node* node, GameContext* ctx);
void CharacterMoverNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks CHARACTER_MOVER_NODE_KIND;
