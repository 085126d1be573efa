#pragma once
// The inspector's "Transform" section: the base fields every node has
// (position, origin, rotation, scale, layer, z index, y-sorting, pause mode,
// paused), each row editing every selected node. Main thread only.

struct EditorState;
struct Node;

// Whether the node's kind draws from an anchor (has an origin row): the
// kinds with a pivot.
bool Inspector_IsOriginKind(const Node* node);
// The section, for any node but the scene's root.
void Inspector_Transform(EditorState* state, Node* node);
