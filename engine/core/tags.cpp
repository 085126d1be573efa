/*
 * Adds, removes, tests and searches node tags kept in each node's `tags` list. Adding trims the
 * text and refuses duplicates, while removing and testing compare the exact text. Scene searches
 * walk from the scene's root through every descendant.
 */
#include "engine/core/tags.h"

#include <algorithm>

#include "engine/base/text_case.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"

namespace {

// The node is tested before its children, and children are visited in array order, which gives
// pre-order. Each tree level takes one level of recursion.
void walk(Node* node, std::string_view tag, std::pmr::vector<Node*>& list) {
  if (Node_HasTag(node, tag)) list.push_back(node);
  for (Node* child : node->children) walk(child, tag, list);
}

}  // namespace

bool Node_AddTag(Node* node, std::string_view tag) {
  tag = Text_Trim(tag);
  // The duplicate check uses the trimmed text, so " hit " is refused on a node that already has
  // "hit".
  if (!node || tag.empty() || Node_HasTag(node, tag)) return false;
  node->tags.push_back(Node_CopyString(node, tag));
  return true;
}

bool Node_RemoveTag(Node* node, std::string_view tag) {
  if (!node) return false;
  // There is no trimming here, so " hit " does not remove "hit".
  auto it = std::find(node->tags.begin(), node->tags.end(), tag);
  if (it == node->tags.end()) return false;
  node->tags.erase(it);
  return true;
}

bool Node_HasTag(const Node* node, std::string_view tag) {
  return node && std::find(node->tags.begin(), node->tags.end(), tag) != node->tags.end();
}

std::pmr::vector<Node*> Scene_FindByTag(Scene* scene, std::string_view tag) {
  std::pmr::vector<Node*> list(Temp_Allocator());
  if (scene && scene->rootNode) walk(scene->rootNode, tag, list);
  return list;
}
