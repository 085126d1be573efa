#pragma once
// The link between node kinds and their physics bodies.

#include "engine/core/node.h"
#include "engine/physics/physics_types.h"

// The body of a body or area node (the first field after the node base), or
// nil for other kinds. Pausing switches only the bodies of the static,
// dynamic and character kinds; with `includeAreas` area bodies count too.
PhysicsBodyId* Node_PhysicsBody(Node* node, bool includeAreas);
// Enables or disables the node's body in the current physics world; a body is
// only enabled while its node is enabled too.
void Node_SetPhysicsEnabled(Node* node, bool enabled);
