/*
 * Creates the static body node: a physics body that follows the node's pose and carries shapes
 * stored on the node. The body is made lazily by StaticBodyNode_EnsureBody, either on the first
 * enabled update or when a shape is added with a context. After that, each update keeps the body's
 * enabled flag, pose, one-way state and shapes in step with the node. bodyId, lastSyncedPos and
 * lastSyncedRot are shared by the ensure, follow and sync helpers.
 */
#include "engine/physics/static_body_node.h"

#include <cmath>
#include <new>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/physics/physics_nodes.h"

TOVEK_RECORD(StaticBodyNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(bodyId, ""),
             TOVEK_FIELD(shapes, ""),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(oneWay, R"(gui:"true")"),
             TOVEK_FIELD(oneWayApplied, ""),
             TOVEK_FIELD(lastSyncedPos, ""),
             TOVEK_FIELD(lastSyncedRot, ""),
             TOVEK_FIELD(onCollisionStarted, ""),
             TOVEK_FIELD(onCollisionEnded, ""));

StaticBodyNode* StaticBodyNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* body = Kind_New<StaticBodyNode>(scene, name);
  if (!body) return nullptr;
  body->position = Vector2{640, 620};
  body->debugColor = Color{74, 222, 128, 255};
  body->oneWay = false;
  body->oneWayApplied = false;
  body->update = StaticBodyNode_Update;
  body->render = StaticBodyNode_Render;
  body->onDestroy = StaticBodyNode_Destroy;
  EventSubject_Init(&body->onCollisionStarted, body, "collision_started");
  EventSubject_Init(&body->onCollisionEnded, body, "collision_ended");
  Kind_Place(scene, body, parent);
  return body;
}

// A null node returns false without touching the world.
bool StaticBodyNode_EnsureBody(StaticBodyNode* node, GameContext* ctx) {
  return node && PhysicsNode_EnsureStaticBody(node, ctx, &node->bodyId, node->shapes, &node->lastSyncedPos,
                                              &node->lastSyncedRot);
}

namespace {
// This adapter gives PhysicsNode_AttachAdded the Node* form it takes, so it can make the body on
// demand.
bool ensure_static_body(Node* node, GameContext* ctx) {
  return StaticBodyNode_EnsureBody(static_cast<StaticBodyNode*>(node), ctx);
}
}  // namespace

bool StaticBodyNode_AddShape(StaticBodyNode* node, const PhysicsShape& shape, GameContext* ctx) {
  if (!node) return false;
  PhysicsShape* added = PhysicsShape_Append(node, node->shapes, shape);
  if (!added) return false;
  // Shapes added later need the flag too. The update rewrites the flags only when oneWay changes
  // or the body moves.
  if (node->oneWay) added->enablePreSolveEvents = true;
  PhysicsNode_AttachAdded(node, ctx, node->bodyId, added, ensure_static_body);
  return true;
}

void StaticBodyNode_Update(Node* n, GameContext* ctx, float) {
  auto* node = static_cast<StaticBodyNode*>(n);
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  // A disabled node only switches its body off; the body and its id are kept for re-enabling.
  if (!node->enabled) {
    PhysicsNode_SetBodyEnabled(physics, node->bodyId, false);
    return;
  }
  // Without a body, for example with no world yet, there is nothing to sync this frame.
  if (!StaticBodyNode_EnsureBody(node, ctx)) return;
  PhysicsNode_SetBodyEnabled(physics, node->bodyId, true);
  bool moved = PhysicsNode_FollowNode(physics, node->bodyId, node, &node->lastSyncedPos, &node->lastSyncedRot, 0.01f);
  // The one-way state is reapplied when the flag changes, or when a one-way body moved, because
  // its up direction depends on rotation.
  if (node->oneWay != node->oneWayApplied || (node->oneWay && moved)) {
    for (PhysicsShape& shape : node->shapes) shape.enablePreSolveEvents = node->oneWay;
    float r = node->globalRotation;
    // The global rotation is in degrees: 0 gives (0, -1), and 90 gives (sin 90, -cos 90) = (1, 0).
    Vector2 up = r == 0 ? Vector2{0, -1} : Vector2{std::sin(r * PHYSICS_DEG_TO_RAD), -std::cos(r * PHYSICS_DEG_TO_RAD)};
    Physics_SetOneWay(node, node->oneWay, physics, up);
    node->oneWayApplied = node->oneWay;
  }
  PhysicsNode_SyncShapes(physics, node->bodyId, node, node->shapes);
}

void StaticBodyNode_Render(Node* n, GameContext* ctx) {
  auto* node = static_cast<StaticBodyNode*>(n);
  if (PhysicsNode_DebugHidden(ctx)) return;
  PhysicsNode_DrawShapes(node->shapes, node->debugColor, node);
}

void StaticBodyNode_Destroy(Node* n, GameContext* ctx) {
  auto* node = static_cast<StaticBodyNode*>(n);
  // The one-way registration is cleared before the body is destroyed.
  Physics_SetOneWay(node, false, nullptr, Vector2{0, -1});
  DestroySubject(&node->onCollisionStarted);
  DestroySubject(&node->onCollisionEnded);
  PhysicsNode_DestroyBody(node, ctx, &node->bodyId);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_static_body(Scene* scene, Node* parent) { return StaticBodyNode_Create(scene, "StaticBody", parent); }

constexpr std::string_view STATIC_BODY_KEYWORDS[] = {"staticbody", "static_body"};

}  // namespace

// --- Older scene files ----------------------------------------------------------

namespace {

// The "physics" block: one shape.
void read_legacy_static_body_block(Node* node, const JsonValue* record) {
  if (const JsonValue* block = sb_block_of(record, "physics")) {
    PhysicsNode_AppendLegacyShape(node, static_cast<StaticBodyNode*>(node)->shapes, block, false, Vector2{64, 64});
  }
}

}  // namespace

// Shapes are saved and loaded by the shared physics shape block helpers.
constexpr Node_KindHooks STATIC_BODY_NODE_KIND{
    .factory = factory_static_body,
    .keywords = STATIC_BODY_KEYWORDS,
    .writeBlock = PhysicsNode_WriteShapes,
    .readBlock = PhysicsNode_ReadShapes,
    .readLegacyBlock = read_legacy_static_body_block,
    .scriptTypeName = "StaticBodyNode",
    .body = PhysicsNode_Body<StaticBodyNode>,
};
