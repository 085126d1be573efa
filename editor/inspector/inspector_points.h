#pragma once
// The inspector's "Points" sections of path and line nodes: one row of
// numeric fields per point (with a path point's curve handles), turning a
// path point between sharp and smooth, removing and appending points.
// Main thread only.

#include <cstddef>

struct EditorState;
struct Node;
struct PathNode;

// Turns point i of the path smooth (handles along its neighbours, a quarter
// of the way; (30, 0) when they coincide) or, when smooth, sharp.
void Path_ToggleSmooth(PathNode* path, size_t i);
void Inspector_PathPoints(EditorState* state, Node* node);
void Inspector_LinePoints(EditorState* state, Node* node);
