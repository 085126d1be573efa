/*
 * Implements the dynamic body node, whose physics body is simulated and which the node follows.
 * Update makes the body lazily from the node's fields. Each frame after that it pushes into the
 * body any node-side edits that differ from the last synced values, syncs the shapes, then reads
 * the simulated position, rotation, velocities and awake state back. Those read-back values become
 * the new lastSynced values. Comparing against the lastSynced fields and syncedParams is what
 * tells an edit made since the last frame apart from the simulation's own motion.
 */
#include "engine/physics/dynamic_body_node.h"

#include <cmath>
#include <cstring>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/physics/physics_nodes.h"

TOVEK_RECORD(DynamicBodyNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(bodyId, ""),
             TOVEK_FIELD(shapes, ""),
             TOVEK_FIELD(linearVelocity, R"(gui:"true" min:"-1000" max:"1000")"),
             TOVEK_FIELD(angularVelocity, R"(gui:"true" min:"-360" max:"360")"),
             TOVEK_FIELD(linearDamping, R"(gui:"true" min:"0" max:"20")"),
             TOVEK_FIELD(angularDamping, R"(gui:"true" min:"0" max:"20")"),
             TOVEK_FIELD(gravityScale, R"(gui:"true" min:"-5" max:"5")"),
             TOVEK_FIELD(sleepThreshold, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(enableSleep, R"(gui:"true")"),
             TOVEK_FIELD(isAwake, R"(gui:"true")"),
             TOVEK_FIELD(fixedRotation, R"(gui:"true")"),
             TOVEK_FIELD(isBullet, R"(gui:"true")"),
             TOVEK_FIELD(allowFastRotation, R"(gui:"true")"),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(lastSyncedPos, ""),
             TOVEK_FIELD(lastSyncedRot, ""),
             TOVEK_FIELD(lastSyncedVel, ""),
             TOVEK_FIELD(lastSyncedAngVel, ""),
             TOVEK_FIELD(syncedParams, ""),
             TOVEK_FIELD(paramsSynced, ""),
             TOVEK_FIELD(onCollisionStarted, ""),
             TOVEK_FIELD(onCollisionEnded, ""));

// The body itself is not made here; it waits for the first update with a valid world.
DynamicBodyNode* DynamicBodyNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* body = Kind_New<DynamicBodyNode>(scene, name);
  if (!body) return nullptr;
  body->position = Vector2{640, 200};
  body->linearVelocity = Vector2{0, 0};
  body->angularVelocity = 0;
  body->linearDamping = 0.05f;
  body->angularDamping = 0.05f;
  body->gravityScale = 1;
  body->sleepThreshold = 1.5f;
  body->enableSleep = true;
  body->isAwake = true;
  body->fixedRotation = false;
  body->isBullet = false;
  body->allowFastRotation = false;
  body->debugColor = Color{96, 165, 250, 255};
  body->paramsSynced = false;
  body->update = DynamicBodyNode_Update;
  body->render = DynamicBodyNode_Render;
  body->onDestroy = DynamicBodyNode_Destroy;
  EventSubject_Init(&body->onCollisionStarted, body, "collision_started");
  EventSubject_Init(&body->onCollisionEnded, body, "collision_ended");
  Kind_Place(scene, body, parent);
  return body;
}

namespace {

float distance(Vector2 a, Vector2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

void create_body(DynamicBodyNode* node, PhysicsWorld* physics) {
  PhysicsBodyDef def;
  def.type = PhysicsBodyType::Dynamic;
  def.position = node->globalPosition;
  def.rotation = node->globalRotation;
  def.linearVelocity = node->linearVelocity;
  def.angularVelocity = node->angularVelocity;
  def.linearDamping = node->linearDamping;
  def.angularDamping = node->angularDamping;
  def.gravityScale = node->gravityScale;
  def.enableSleep = node->enableSleep;
  def.isAwake = node->isAwake;
  def.fixedRotation = node->fixedRotation;
  def.isBullet = node->isBullet;
  def.node = node;
  // sleepThreshold and allowFastRotation have no Box2D 2.4.1 counterpart.
  node->bodyId = PhysicsBody_CreateDef(physics, def);
  // Clearing paramsSynced makes the first push_edits write damping, gravity scale and sleep to the
  // new body.
  node->paramsSynced = false;
  // The synced values match what the body was created with, so the first push_edits finds no
  // transform or velocity edit.
  node->lastSyncedPos = node->globalPosition;
  node->lastSyncedRot = node->globalRotation;
  node->lastSyncedVel = node->linearVelocity;
  node->lastSyncedAngVel = node->angularVelocity;
  PhysicsNode_AttachShapes(physics, node->bodyId, node, node->shapes);
}

void push_edits(DynamicBodyNode* node, PhysicsWorld* physics) {
  PhysicsBodyId body = node->bodyId;
  // Only a change over 0.5 px or 0.5 degrees is pushed: a 0.3 px nudge is not, while a 2 px move
  // resets the body's transform and wakes it.
  if (distance(node->globalPosition, node->lastSyncedPos) > 0.5f ||
      std::fabs(node->globalRotation - node->lastSyncedRot) > 0.5f) {
    PhysicsBody_SetTransform(physics, body, node->globalPosition, node->globalRotation);
    // Waking the body makes a sleeping body act on the new transform or velocity.
    PhysicsBody_SetAwake(physics, body, true);
  }
  if (distance(node->linearVelocity, node->lastSyncedVel) > 0.5f) {
    PhysicsBody_SetLinearVelocity(physics, body, node->linearVelocity);
    PhysicsBody_SetAwake(physics, body, true);
  }
  if (std::fabs(node->angularVelocity - node->lastSyncedAngVel) > 0.5f) {
    PhysicsBody_SetAngularVelocity(physics, body, node->angularVelocity);
    PhysicsBody_SetAwake(physics, body, true);
  }
  // The parameters are packed so that one memcmp against syncedParams detects a change in any of
  // them. A change to sleepThreshold alone also re-sends the four setters below.
  float params[5] = {node->linearDamping, node->angularDamping, node->gravityScale, node->sleepThreshold,
                     node->enableSleep ? 1.0f : 0.0f};
  if (!node->paramsSynced || std::memcmp(params, node->syncedParams, sizeof params) != 0) {
    PhysicsBody_SetLinearDamping(physics, body, node->linearDamping);
    PhysicsBody_SetAngularDamping(physics, body, node->angularDamping);
    PhysicsBody_SetGravityScale(physics, body, node->gravityScale);
    PhysicsBody_EnableSleep(physics, body, node->enableSleep);
    std::memcpy(node->syncedParams, params, sizeof params);
    node->paramsSynced = true;
  }
  // Fixed rotation and bullet are compared with the body's own current state rather than with a
  // synced copy.
  if (PhysicsBody_IsFixedRotation(physics, body) != node->fixedRotation) {
    PhysicsBody_SetFixedRotation(physics, body, node->fixedRotation);
  }
  if (PhysicsBody_IsBullet(physics, body) != node->isBullet) PhysicsBody_SetBullet(physics, body, node->isBullet);
}

void read_back(DynamicBodyNode* node, PhysicsWorld* physics) {
  Vector2 p = PhysicsBody_GetPosition(physics, node->bodyId);
  PhysicsRot q = PhysicsBody_GetRotation(physics, node->bodyId);
  // The rotation is turned into degrees in [0, 360): an atan2 result of -90 degrees becomes 270.
  float angle = std::atan2(q.s, q.c) * PHYSICS_RAD_TO_DEG;
  if (angle < 0) angle += 360;
  // Covers an angle that lands exactly on 360 after the wrap, keeping the range half-open.
  if (angle >= 360) angle -= 360;
  Physics_SetWorldTransform(node, p, angle);
  node->linearVelocity = PhysicsBody_GetLinearVelocity(physics, node->bodyId);
  node->angularVelocity = PhysicsBody_GetAngularVelocity(physics, node->bodyId);
  node->isAwake = PhysicsBody_IsAwake(physics, node->bodyId);
  // Recording the read-back state as synced means the next frame sees only edits made by others as
  // changes.
  node->lastSyncedPos = node->globalPosition;
  node->lastSyncedRot = node->globalRotation;
  node->lastSyncedVel = node->linearVelocity;
  node->lastSyncedAngVel = node->angularVelocity;
}

}  // namespace

void DynamicBodyNode_Update(Node* n, GameContext* ctx, float) {
  auto* node = static_cast<DynamicBodyNode*>(n);
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (!node->enabled) {
    PhysicsNode_SetBodyEnabled(physics, node->bodyId, false);
    return;
  }
  // A body is made only with a game and a valid world, so an editor context without them leaves
  // the node bodiless.
  if (!PhysicsBody_IsValid(physics, node->bodyId) && ctx && ctx->game && PhysicsWorld_IsValid(physics)) {
    create_body(node, physics);
  }
  if (!PhysicsBody_IsValid(physics, node->bodyId)) return;
  PhysicsNode_SetBodyEnabled(physics, node->bodyId, true);
  // Edits are pushed before the read-back; in the other order, the read-back would overwrite them
  // with the simulated state.
  push_edits(node, physics);
  PhysicsNode_SyncShapes(physics, node->bodyId, node, node->shapes);
  read_back(node, physics);
}

void DynamicBodyNode_Render(Node* n, GameContext* ctx) {
  auto* node = static_cast<DynamicBodyNode*>(n);
  if (PhysicsNode_DebugHidden(ctx)) return;
  PhysicsNode_DrawShapes(node->shapes, node->debugColor, node);
}

// The event subjects are destroyed before the body.
void DynamicBodyNode_Destroy(Node* n, GameContext* ctx) {
  auto* node = static_cast<DynamicBodyNode*>(n);
  DestroySubject(&node->onCollisionStarted);
  DestroySubject(&node->onCollisionEnded);
  PhysicsNode_DestroyBody(node, ctx, &node->bodyId);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_dynamic_body(Scene* scene, Node* parent) {
  return DynamicBodyNode_Create(scene, "DynamicBody", parent);
}

constexpr std::string_view DYNAMIC_BODY_KEYWORDS[] = {"dynamicbody", "dynamic_body"};

}  // namespace

// --- Older scene files ----------------------------------------------------------

namespace {

// The "physics" block: body settings and one shape.
void read_legacy_dynamic_body_block(Node* node, const JsonValue* record) {
  auto* body = static_cast<DynamicBodyNode*>(node);
  const JsonValue* block = sb_block_of(record, "physics");
  if (!block) return;
  sb_set_number(block, "gravity_scale", &body->gravityScale);
  sb_set_bool(block, "fixed_rotation", &body->fixedRotation);
  sb_set_number(block, "linear_damping", &body->linearDamping);
  sb_set_number(block, "angular_damping", &body->angularDamping);
  // After the body settings, one shape is appended from the same block, with a default size of 32
  // by 32.
  PhysicsNode_AppendLegacyShape(node, body->shapes, block, false, Vector2{32, 32});
}

}  // namespace

// Registers the dynamic body's factory, keywords, shape block writer and readers, and script type
// name.
constexpr Node_KindHooks DYNAMIC_BODY_NODE_KIND{
    .factory = factory_dynamic_body,
    .keywords = DYNAMIC_BODY_KEYWORDS,
    .writeBlock = PhysicsNode_WriteShapes,
    .readBlock = PhysicsNode_ReadShapes,
    .readLegacyBlock = read_legacy_dynamic_body_block,
    .scriptTypeName = "DynamicBodyNode",
    .body = PhysicsNode_Body<DynamicBodyNode>,
};
