#pragma once
// The inspector's "Tags" section: the primary node's tags as removable chips,
// an input and a pick list of the scene's tags; adds and removals reach every
// selected node. Main thread only.

#include <string>
#include <vector>

struct EditorState;
struct Node;
struct Scene;

// Every tag of every node of the scene, each once, sorted byte-wise.
std::vector<std::string> scene_tags(const Scene* scene);
// Adds or removes a tag on every selected node (the primary alone when
// nothing living is selected) under one undo step.
void Inspector_AddTag(EditorState* state, Node* primary, std::string_view tag);
void Inspector_RemoveTag(EditorState* state, Node* primary, std::string_view tag);
void Inspector_Tags(EditorState* state, Node* node);
