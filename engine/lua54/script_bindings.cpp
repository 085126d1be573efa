#include "engine/lua54/script_bindings.h"

#include <lua.hpp>

#include "engine/project/crash_pending.h"
#include "engine/core/node.h"
#include "engine/core/node_pool.h"
#include "engine/project/save.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/lua54/script_api.h"
#include "engine/script/script_manager.h"
#include "engine/core/tags.h"

namespace {

Node* node_arg(lua_State* L, int index) {
  Node* node = nullptr;
  if (!to_node_userdata(L, index, &node)) return nullptr;
  return node;
}

bool text_arg(lua_State* L, int index, std::string_view* out) {
  size_t len = 0;
  if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER) return false;
  const char* s = lua_tolstring(L, index, &len);
  *out = std::string_view(s, len);
  return true;
}

}  // namespace

void RegisterEngineLuaBindings(lua_State* L) {
  ScriptApi_Register(L);
  Pool_RegisterLua(L);
  Save_RegisterLua(L);
  Crash_RegisterLua(L);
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

int lua_scene_find_by_tag(lua_State* L) {
  std::string_view tag;
  bool hasTag = text_arg(L, 1, &tag);
  lua_newtable(L);
  ScriptManager* manager = ScriptManager_FromState(L);
  Scene* scene = manager ? Script_SceneOf(&manager->context) : nullptr;
  if (!hasTag || !scene || !scene->manager || !scene->rootNode) return 1;
  lua_Integer i = 1;
  for (Node* node : Scene_FindByTag(scene, tag)) {
    push_node_userdata(L, node);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}
