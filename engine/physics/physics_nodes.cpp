#include "engine/physics/physics_nodes.h"

#include <cmath>

#include "engine/core/game.h"
#include "engine/physics/physics_world.h"

PhysicsBodyId* Node_PhysicsBody(Node* node, bool includeAreas) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (!row || !row->body) return nullptr;
  Node_Body parts = row->body(node);
  return includeAreas || !parts.area ? parts.body : nullptr;
}

std::pmr::vector<PhysicsShape>* Node_PhysicsShapes(Node* node) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row && row->body ? row->body(node).shapes : nullptr;
}

void Node_SetPhysicsEnabled(Node* node, bool enabled) {
  PhysicsBodyId* body = Node_PhysicsBody(node, true);
  PhysicsWorld* physics = Physics_Current();
  if (!body || !PhysicsBody_IsValid(physics, *body)) return;
  if (enabled && node->enabled) {
    if (!PhysicsBody_IsEnabled(physics, *body)) PhysicsBody_Enable(physics, *body);
  } else if (PhysicsBody_IsEnabled(physics, *body)) {
    PhysicsBody_Disable(physics, *body);
  }
}

// --- What the body, area and mover kinds share ----------------------------------

void PhysicsNode_SetBodyEnabled(PhysicsWorld* physics, PhysicsBodyId body, bool enabled) {
  if (!PhysicsBody_IsValid(physics, body)) return;
  if (PhysicsBody_IsEnabled(physics, body) == enabled) return;
  if (enabled) PhysicsBody_Enable(physics, body);
  else PhysicsBody_Disable(physics, body);
}

PhysicsBodyId PhysicsNode_CreateBody(PhysicsWorld* physics, PhysicsBodyType type, Node* node) {
  PhysicsBodyDef def;
  def.type = type;
  def.position = node->globalPosition;
  def.rotation = node->globalRotation;
  def.node = node;
  return PhysicsBody_CreateDef(physics, def);
}

bool PhysicsNode_FollowNode(PhysicsWorld* physics, PhysicsBodyId body, Node* node, Vector2* lastPos, float* lastRot,
                            float threshold) {
  float dx = node->globalPosition.x - lastPos->x, dy = node->globalPosition.y - lastPos->y;
  if (std::sqrt(dx * dx + dy * dy) <= threshold && std::fabs(node->globalRotation - *lastRot) <= threshold) {
    return false;
  }
  PhysicsBody_SetTransform(physics, body, node->globalPosition, node->globalRotation);
  *lastPos = node->globalPosition;
  *lastRot = node->globalRotation;
  return true;
}

void PhysicsNode_AttachShapes(PhysicsWorld* physics, PhysicsBodyId body, Node* node,
                              std::pmr::vector<PhysicsShape>& shapes) {
  for (PhysicsShape& shape : shapes) PhysicsShape_AttachToBody(&shape, physics, body, node, node->globalScale);
}

void PhysicsNode_SyncShapes(PhysicsWorld* physics, PhysicsBodyId body, Node* node,
                            std::pmr::vector<PhysicsShape>& shapes) {
  for (PhysicsShape& shape : shapes) PhysicsShape_SyncToBox2D(&shape, physics, body, node, node->globalScale);
}

bool PhysicsNode_EnsureStaticBody(Node* node, GameContext* ctx, PhysicsBodyId* body,
                                  std::pmr::vector<PhysicsShape>& shapes, Vector2* lastPos, float* lastRot) {
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (PhysicsBody_IsValid(physics, *body)) return true;
  if (!ctx || !ctx->game || !PhysicsWorld_IsValid(physics)) return false;
  *body = PhysicsNode_CreateBody(physics, PhysicsBodyType::Static, node);
  *lastPos = node->globalPosition;
  *lastRot = node->globalRotation;
  PhysicsNode_AttachShapes(physics, *body, node, shapes);
  return PhysicsBody_IsValid(physics, *body);
}

void PhysicsNode_AttachAdded(Node* node, GameContext* ctx, PhysicsBodyId body, PhysicsShape* added,
                             bool (*ensure)(Node* node, GameContext* ctx)) {
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (PhysicsBody_IsValid(physics, body)) {
    PhysicsShape_AttachToBody(added, physics, body, node, node->globalScale);
  } else if (ctx) {
    ensure(node, ctx);
  }
}

bool PhysicsNode_DebugHidden(const GameContext* ctx) {
  return ctx && ctx->game && !ctx->game->physicsWorld.drawPhysicsDebug;
}

void PhysicsNode_DrawShapes(const std::pmr::vector<PhysicsShape>& shapes, Color color, const Node* node) {
  for (const PhysicsShape& shape : shapes) {
    PhysicsShape_DrawDebug(shape, color, node->globalPosition, node->globalRotation, node->globalScale);
  }
}

void PhysicsNode_DestroyBody(Node* node, GameContext* ctx, PhysicsBodyId* body) {
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (PhysicsBody_IsValid(physics, *body)) PhysicsBody_Destroy(physics, *body);
  *body = PhysicsBodyId{};
}
