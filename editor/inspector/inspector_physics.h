#pragma once
// The inspector's "Collision Shapes" section of the body and area kinds: the
// switch for editing them in the viewport, each shape's type and fields, and
// adding and removing shapes. Main thread only.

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
