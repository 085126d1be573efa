// Node methods on the scene tree: finding, listing, adding, removing and
// destroying nodes. They need the node's scene; a node outside one counts as
// missing.
#include <lua.hpp>

#include <vector>

#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_pool.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/lua54/lua_args.h"
#include "engine/script/lua_node.h"
#include "engine/script/script_manager.h"

int lua_node_get_node(lua_State* L) {
  Scene* scene = nullptr;
  // This lookup also yields the node's scene. A node outside any scene comes back null and is
  // treated as missing.
  Node* node = Lua_SceneNodeArg(L, 1, &scene);
  if (!node || lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  std::string_view path = lua_tostring(L, 2);
  // The path is resolved relative to this node, using the scene's node manager.
  Node* found = Node_ResolvePath(scene->manager, node, path);
  if (!found) {
    // The warning is keyed by the path, so repeated lookups of the same missing path do not flood
    // the log.
    script_warn_once(L, path, "get_node: no node at \"%.*s\" from %.*s", (int)path.size(), path.data(),
                     (int)node->name.size(), node->name.data());
  }
  push_node_userdata(L, found);
  return 1;
}

int lua_node_get_parent(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = Lua_SceneNodeArg(L, 1, &scene);
  push_node_userdata(L, node ? node->parent : nullptr);
  return 1;
}

int lua_node_get_children(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = Lua_SceneNodeArg(L, 1, &scene);
  if (!node) {
    lua_newtable(L);
    return 1;
  }
  // The loop runs over a copy of the children, so changes to node->children while handles are
  // pushed do not disturb it.
  std::vector<Node*> children(node->children.begin(), node->children.end());
  lua_createtable(L, (int)children.size(), 0);
  lua_Integer i = 1;
  for (Node* child : children) {
    push_node_userdata(L, child);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

int lua_node_get_child(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = Lua_SceneNodeArg(L, 1, &scene);
  std::string_view name;
  if (!node || !Lua_TextArg(L, 2, &name)) {
    lua_pushnil(L);
    return 1;
  }
  for (Node* child : node->children) {
    // Null entries are skipped. When several children share the name, the first in order is
    // returned.
    if (child && child->name == name) {
      push_node_userdata(L, child);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

int lua_node_add_child(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = Lua_SceneNodeArg(L, 1, &scene);
  Node* child = Lua_NodeArg(L, 2);
  // Only the parent must be in a scene; the child may come from anywhere, and AddChild uses the
  // parent's scene manager.
  if (node && child) AddChild(scene->manager, node, child);
  return 0;
}

int lua_node_remove_child(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = Lua_SceneNodeArg(L, 1, &scene);
  Node* child = Lua_NodeArg(L, 2);
  if (node && child) RemoveChild(node, child);
  return 0;
}

int lua_node_destroy(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = Lua_SceneNodeArg(L, 1, &scene);
  // The removing flag makes a second destroy call on the same node do nothing.
  if (!node || node->removing) return 0;
  // An enabled node from a pool is parked back into its pool instead of being removed. The pool's
  // active count drops by one but never below zero.
  if (node->pool && node->enabled) {
    if (node->pool->active > 0) --node->pool->active;
    pool_park(node->pool, node, node->gameContext, true);
    return 0;
  }
  // Every other node is removed together with its whole subtree through the scene's manager.
  remove_tree(scene->manager, node);
  return 0;
}
