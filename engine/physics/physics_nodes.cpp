#include "engine/physics/physics_nodes.h"

#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body_node.h"

PhysicsBodyId* Node_PhysicsBody(Node* node, bool includeAreas) {
  // A node is a physics body by its destroy procedure; the body is the first
  // field of each of these kinds.
  if (!node || !node->onDestroy) return nullptr;
  if (node->onDestroy == StaticBodyNode_Destroy) return &static_cast<StaticBodyNode*>(node)->bodyId;
  if (node->onDestroy == DynamicBodyNode_Destroy) return &static_cast<DynamicBodyNode*>(node)->bodyId;
  if (node->onDestroy == CharacterMoverNode_Destroy) return &static_cast<CharacterMoverNode*>(node)->bodyId;
  if (includeAreas && node->onDestroy == AreaNode_Destroy) return &static_cast<AreaNode*>(node)->bodyId;
  return nullptr;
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
