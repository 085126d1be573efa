/*
 * Registers the node and scene API that Lua sees: a metatable for node handles with equality,
 * string conversion and tag methods, and a global Scene table with tag lookup. Each bound function
 * resolves its node argument through the handle, so a handle whose node has died reads as null. In
 * that case the function answers false, an empty table or "Node(dead)" instead of raising an
 * error. Handles get these methods only once RegisterEngineLuaBindings has created the metatable
 * that push_node_userdata sets by name.
 */
#include "engine/script_bindings.h"

#include <lua.hpp>

#include "engine/node.h"
#include "engine/node_pool.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/script_manager.h"
#include "engine/tags.h"

namespace {

// Returns null both for a value that is not a node handle and for a handle whose node is no longer
// alive.
Node* node_arg(lua_State* L, int index) {
  Node* node = nullptr;
  if (!to_node_userdata(L, index, &node)) return nullptr;
  return node;
}

// Accepts numbers as well as strings. lua_tolstring converts a number argument to a string in
// place on the stack, so the tag 5 is read as "5".
bool text_arg(lua_State* L, int index, std::string_view* out) {
  size_t len = 0;
  if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER) return false;
  const char* s = lua_tolstring(L, index, &len);
  *out = std::string_view(s, len);
  return true;
}

// Two handles are equal only when both resolve to the same live node, so two handles of a dead
// node compare unequal.
int node_eq(lua_State* L) {
  Node* a = node_arg(L, 1);
  Node* b = node_arg(L, 2);
  lua_pushboolean(L, a && a == b);
  return 1;
}

int node_tostring(lua_State* L) {
  Node* node = node_arg(L, 1);
  if (!node) {
    lua_pushliteral(L, "Node(dead)");
  } else {
    // The name is copied into a std::string so that %s gets null-terminated text.
    lua_pushfstring(L, "%s(%s)", Node_TypeName(node), std::string(node->name).c_str());
  }
  return 1;
}

const luaL_Reg NODE_METHODS[] = {
    {"add_tag", lua_node_add_tag},
    {"remove_tag", lua_node_remove_tag},
    {"has_tag", lua_node_has_tag},
    {"get_tags", lua_node_get_tags},
    {nullptr, nullptr},
};

const luaL_Reg SCENE_FUNCTIONS[] = {
    {"find_by_tag", lua_scene_find_by_tag},
    {nullptr, nullptr},
};

}  // namespace

// __index is set to a method table, so node:add_tag(...) finds its function there. The metatable
// stays in the registry under its name after it is popped.
void RegisterEngineLuaBindings(lua_State* L) {
  luaL_newmetatable(L, "Tovek.Node");
  lua_pushcfunction(L, node_eq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, node_tostring);
  lua_setfield(L, -2, "__tostring");
  luaL_newlib(L, NODE_METHODS);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);

  luaL_newlib(L, SCENE_FUNCTIONS);
  lua_setglobal(L, "Scene");

  Pool_RegisterLua(L);
}

int lua_node_add_tag(lua_State* L) {
  Node* node = node_arg(L, 1);
  std::string_view tag;
  lua_pushboolean(L, node && text_arg(L, 2, &tag) && Node_AddTag(node, tag));
  return 1;
}

int lua_node_remove_tag(lua_State* L) {
  Node* node = node_arg(L, 1);
  std::string_view tag;
  lua_pushboolean(L, node && text_arg(L, 2, &tag) && Node_RemoveTag(node, tag));
  return 1;
}

int lua_node_has_tag(lua_State* L) {
  Node* node = node_arg(L, 1);
  std::string_view tag;
  lua_pushboolean(L, node && text_arg(L, 2, &tag) && Node_HasTag(node, tag));
  return 1;
}

// Returns an empty table for a dead node or a non-node argument. Otherwise the tags are listed
// from index 1 in the node's own tag order.
int lua_node_get_tags(lua_State* L) {
  Node* node = node_arg(L, 1);
  lua_newtable(L);
  if (!node) return 1;
  lua_Integer i = 1;
  for (std::string_view tag : node->tags) {
    lua_pushlstring(L, tag.data(), tag.size());
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

// Returns an empty table when the argument is not text, or when there is no manager, current
// scene, scene node manager or root node. Otherwise each match becomes a node handle, numbered
// from 1.
int lua_scene_find_by_tag(lua_State* L) {
  std::string_view tag;
  bool hasTag = text_arg(L, 1, &tag);
  lua_newtable(L);
  ScriptManager* manager = ScriptManager_FromState(L);
  SceneManager* scenes = manager ? manager->context.sceneManager : nullptr;
  Scene* scene = scenes ? scenes->currentScene : nullptr;
  if (!hasTag || !scene || !scene->manager || !scene->rootNode) return 1;
  lua_Integer i = 1;
  for (Node* node : Scene_FindByTag(scene, tag)) {
    push_node_userdata(L, node);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}
