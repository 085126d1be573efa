#pragma once
// The link between node kinds and their physics bodies.

#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/physics_world.h"

#include <memory_resource>
#include <vector>

#include <raylib.h>

// The body of a body or area node (its kind's `body` hook), or nil for other
// kinds. Pausing switches only the bodies of the static, dynamic and
// character kinds; with `includeAreas` area bodies count too.
PhysicsBodyId* Node_PhysicsBody(Node* node, bool includeAreas);
// The shape list of a body, area or character node (its kind's `body`
// hook); nil for other kinds.
std::pmr::vector<PhysicsShape>* Node_PhysicsShapes(Node* node);
// Enables or disables the node's body in the current physics world; a body is
// only enabled while its node is enabled too.
void Node_SetPhysicsEnabled(Node* node, bool enabled);
// The bodies of a pooled node and its subtree: parked ones leave the
// simulation; taken ones start again at rest where their nodes now stand.
void Physics_PoolBodies(Node* node, bool taken);

// The `body` hook of a kind T with the fields `bodyId` and `shapes`.
template <typename T, bool AREA = false>
Node_Body PhysicsNode_Body(Node* node) {
  auto* body = static_cast<T*>(node);
  return Node_Body{&body->bodyId, &body->shapes, AREA};
}

// --- What the body, area and mover kinds share ----------------------------------

// Disables a valid, enabled body, or enables a valid, disabled one.
void PhysicsNode_SetBodyEnabled(PhysicsWorld* physics, PhysicsBodyId body, bool enabled);
// A body of the type at the node's global pose, carrying the node.
PhysicsBodyId PhysicsNode_CreateBody(PhysicsWorld* physics, PhysicsBodyType type, Node* node);
// Moves the body to the node's global pose when the node has moved more than
// `threshold` pixels or degrees since the last time; true when it did.
bool PhysicsNode_FollowNode(PhysicsWorld* physics, PhysicsBodyId body, Node* node, Vector2* lastPos, float* lastRot,
                            float threshold);
void PhysicsNode_AttachShapes(PhysicsWorld* physics, PhysicsBodyId body, Node* node,
                              std::pmr::vector<PhysicsShape>& shapes);
void PhysicsNode_SyncShapes(PhysicsWorld* physics, PhysicsBodyId body, Node* node,
                            std::pmr::vector<PhysicsShape>& shapes);
// The static body of a static-body or area node: made when there is none and
// the context's game has a world, at the node's global pose (recorded in
// lastPos / lastRot) with every shape attached. True when the body exists.
bool PhysicsNode_EnsureStaticBody(Node* node, GameContext* ctx, PhysicsBodyId* body,
                                  std::pmr::vector<PhysicsShape>& shapes, Vector2* lastPos, float* lastRot);
// Attaches a shape just appended to `shapes`: with a context the body is made
// first (`ensure`, which attaches every shape), else the shape alone is
// attached when the body exists.
void PhysicsNode_AttachAdded(Node* node, GameContext* ctx, PhysicsBodyId body, PhysicsShape* added,
                             bool (*ensure)(Node* node, GameContext* ctx));
// True when a game is running with physics debug drawing off.
bool PhysicsNode_DebugHidden(const GameContext* ctx);
void PhysicsNode_DrawShapes(const std::pmr::vector<PhysicsShape>& shapes, Color color, const Node* node);
// The node's body destroyed (when valid) and the handle cleared.
void PhysicsNode_DestroyBody(Node* node, GameContext* ctx, PhysicsBodyId* body);
// The world a body kind's body lives in: its context's game's, else the
// current world.
inline PhysicsWorld* PhysicsNode_World(const Node* node, const GameContext* ctx) { return Physics_WorldOf(node, ctx); }

// --- The "shapes" block of the body kinds' scene records -----------------------

struct Json_Writer;
struct JsonValue;
// The `writeBlock` and `readBlock` hooks of the body, area and mover kinds.
void PhysicsNode_WriteShapes(Json_Writer* w, Node* node, bool* first);
void PhysicsNode_ReadShapes(Node* node, const JsonValue* record, GameContext* ctx);
// Replaces the node's shapes with the record's "shapes" when it has them.
void read_body_shapes(Node* node, const JsonValue* record);
// Appends the one shape of an older block's "shape" object (a circle or a
// box, the engine's defaults for everything it does not name).
void PhysicsNode_AppendLegacyShape(Node* node, std::pmr::vector<PhysicsShape>& shapes, const JsonValue* block,
                                   bool isSensor, Vector2 defaultSize);
