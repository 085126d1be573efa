#pragma once
// The inspector's "LDtk Level" section: the .ldtk project of a level node,
// opening it in LDtk, its world and level, world mode, and the bottom
// panel's LDtk tab for layers, entities and collisions. Main thread only.

#include <string_view>

struct EditorState;
struct Node;
struct LdtkLevelNode;
struct LdtkProject;

void Inspector_LdtkLevel(EditorState* state, Node* node);
// A combo of the levels of the node's world; a pick sets the node's level
// under one "Set LDtk level" undo step. `id` is the GUI id, `item` the
// automation id of the combo; each level is "pick:<name>".
void Ldtk_LevelCombo(EditorState* state, LdtkLevelNode* node, LdtkProject* project, const char* id,
                     std::string_view item);
