/*
 * Looks up node kinds in NODE_TYPES. Lookup by type identifier goes through a hash map built on
 * first use, and lookup by name or keyword is a case-folded scan. It also creates nodes of a kind
 * chosen by name and places them in a scene.
 */
#include "engine/core/node_registry.h"

#include <absl/container/flat_hash_map.h>

#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/script_node.h"
#include "engine/base/text_case.h"


namespace {

// The rows by type identifier, made on first use (after static initialisation).
const absl::flat_hash_map<TypeId, const Node_TypeInfo*>& rows_by_type() {
  // The map is a function-local static, so NODE_TYPES is read only after static initialisation has
  // filled it; the map then stays for the rest of the process.
  static const auto* rows = [] {
    auto* map = new absl::flat_hash_map<TypeId, const Node_TypeInfo*>();
    for (const Node_TypeInfo& row : NODE_TYPES) map->emplace(row.typeId, &row);
    return map;
  }();
  return *rows;
}

}  // namespace

const Node_TypeInfo* Node_TypeInfoOf(const Node* node) {
  if (!node || !node->typeId) return nullptr;
  const auto& rows = rows_by_type();
  auto it = rows.find(node->typeId);
  return it == rows.end() ? nullptr : it->second;
}

const Node_TypeInfo* Node_TypeInfoByName(std::string_view text) {
  // Rows are tried in table order, each row's name before its keywords, and the first case-folded
  // match wins.
  for (const Node_TypeInfo& row : NODE_TYPES) {
    if (Text_EqualFold(text, row.name)) return &row;
    for (std::string_view keyword : row.keywords) {
      if (Text_EqualFold(text, keyword)) return &row;
    }
  }
  return nullptr;
}

Node* Node_CreateByTypeName(Scene* scene, std::string_view typeName, Node* parent) {
  if (!scene || !scene->manager) return nullptr;
  if (!parent) parent = scene->rootNode;
  const Node_TypeInfo* row = Node_TypeInfoByName(typeName);
  Node* node = nullptr;
  if (!row) {
    // Not an error: an unknown kind is a plain node, without a message.
    node = CreateNode<Node>(scene->manager);
    if (!node) return nullptr;
  } else {
    node = row->factory(scene, parent);
    if (!node) return nullptr;
    // Makes the node carry this row's identifier whatever the factory set, so Node_TypeInfoOf
    // later finds this same row.
    if (!node->typeId || node->typeId != row->typeId) node->typeId = row->typeId;
  }
  // `inTree` means the factory already placed or queued the node; it is reparented only when the
  // factory chose another parent, and never under itself.
  if (node->inTree) {
    // The factory placed it itself, possibly under the root.
    if (node->parent != parent) {
      if (node->parent) RemoveChild(node->parent, node);
      if (parent && parent != node) AddChild(scene->manager, parent, node);
    }
  } else {
    SceneAddNode(scene, node, parent);
  }
  Node* root = scene->rootNode;
  // A node with no game context of its own takes the root's.
  if (root && root->gameContext && !node->gameContext) node->gameContext = root->gameContext;
  return node;
}

std::string_view Node_KindName(const Node* node) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row ? row->name : "Node";
}
