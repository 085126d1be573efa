#pragma once
// The link between node kinds and their physics bodies.

#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/physics/physics_types.h"

// The body of a body or area node (its kind's `body` hook), or nil for other
// kinds. Pausing switches only the bodies of the static, dynamic and
// character kinds; with `includeAreas` area bodies count too.
PhysicsBodyId* Node_PhysicsBody(Node* node, bool includeAreas);
// Enables or disables the node's body in the current physics world; a body is
// only enabled while its node is enabled too.
void Node_SetPhysicsEnabled(Node* node, bool enabled);

// The `body` hook of a kind T with the fields `bodyId` and `shapes`.
template <typename T, bool AREA = false>
Node_Body PhysicsNode_Body(Node* node) {
  auto* body = static_cast<T*>(node);
  return Node_Body{&body->bodyId, &body->shapes, AREA};
}
