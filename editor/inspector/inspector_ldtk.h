#pragma once
// The inspector's "LDtk Level" section: the .ldtk project of a level node,
// opening it in LDtk, its world and level, world mode, and the bottom
// panel's LDtk tab for layers, entities and collisions. Main thread only.

struct EditorState;
struct Node;

void Inspector_LdtkLevel(EditorState* state, Node* node);
