#include "engine/physics/physics_nodes.h"

#include "engine/physics/physics_world.h"

PhysicsBodyId* Node_PhysicsBody(Node* node, bool includeAreas) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (!row || !row->body) return nullptr;
  Node_Body parts = row->body(node);
  return includeAreas || !parts.area ? parts.body : nullptr;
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
