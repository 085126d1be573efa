#pragma once
// The inspector's physics sections: "Collision Shapes" of the body and area
// kinds (the switch for editing them in the viewport, each shape's type and
// fields, adding and removing shapes) and "Joint Bodies" of a joint (the two
// bodies it ties, picked among the scene's bodies). Main thread only.

#include <string>
#include <string_view>

#include "engine/physics/physics_shape.h"

struct EditorState;
struct Node;

// Whether a shape field has a row for a shape of that type ("type" never:
// the combo edits it).
bool Shape_FieldShown(PhysicsShapeType type, std::string_view field);
// A body's new shape: a 64 by 64 box (a sensor on an area).
PhysicsShape Shape_New(Node* body);
// The section, for a body or area; nothing for other kinds.
void Inspector_CollisionShapes(EditorState* state, Node* node);
// Whether a node can be a joint's body: static, dynamic or character (an
// area cannot).
bool Joint_BodyCandidate(Node* node);
// A body picker's preview: the resolved body's name, "missing: <path>" when
// the path leads nowhere, else "Parent" for body A and "None" for body B.
std::string Joint_BodyPreview(const Node* resolved, std::string_view path, bool bodyA);
// The "Joint Bodies" section, for a joint; nothing for other kinds.
void Inspector_JointBodies(EditorState* state, Node* node);
