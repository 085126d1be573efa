#pragma once
// Node tags: short texts in insertion order, without duplicates, compared
// exactly; scripts test and search for them.

#include <memory_resource>
#include <string_view>
#include <vector>

struct Node;
struct Scene;

// Adds the tag trimmed of surrounding white space; false for an empty tag or
// one the node has already.
bool Node_AddTag(Node* node, std::string_view tag);
// Removes the exact text (no trimming); false when the node does not have it.
bool Node_RemoveTag(Node* node, std::string_view tag);
bool Node_HasTag(const Node* node, std::string_view tag);
// Every node of the scene with the tag, in tree pre-order (temporary memory).
std::pmr::vector<Node*> Scene_FindByTag(Scene* scene, std::string_view tag);
