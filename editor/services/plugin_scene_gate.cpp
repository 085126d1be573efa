#include "editor/services/plugin_scene_gate.h"

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/services/plugin_api.h"
#include "editor/services/plugin_bounded.h"
#include "editor/services/plugin_extend.h"
#include "editor/services/plugin_upkeep.h"
#include "engine/lua54/script_api.h"

namespace {

// The plugins whose Editor.edit functions run now, innermost last.
std::vector<const Plugin*> sceneEditors;

bool scene_changes_allowed(const Plugin* plugin) {
  return std::find(sceneEditors.begin(), sceneEditors.end(), plugin) != sceneEditors.end() ||
         PluginOverlays_DragRecorded(plugin);
}

[[noreturn]] void refuse_scene_change(lua_State* L, std::string_view what) {
  api_fail(L, std::string(what) + ": a plugin changes the scene only inside Editor.edit");
}

// Raises the refusal unless the plugin in the closure's upvalue 3 may change
// the scene now.
void check_scene_change(lua_State* L) {
  if (scene_changes_allowed(static_cast<const Plugin*>(lua_touserdata(L, lua_upvalueindex(3))))) return;
  if (lua_type(L, lua_upvalueindex(2)) == LUA_TSTRING) refuse_scene_change(L, lua_tostring(L, lua_upvalueindex(2)));
  // A node's __newindex: the refusal names the field.
  size_t len = 0;
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &len) : nullptr;
  refuse_scene_change(L, key ? "setting node." + std::string(key, std::min<size_t>(len, 64))
                             : std::string("setting a node's field"));
}

// The engine's function in upvalue 1, a C function without upvalues of its
// own, run in this call when the plugin may change the scene. Upvalue 2
// names it in the refusal (nil: a node's __newindex), upvalue 3 is the
// plugin.
int scene_gated_direct(lua_State* L) {
  check_scene_change(L);
  return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

// The same for any other function: called.
int scene_gated_call(lua_State* L) {
  check_scene_change(L);
  return PluginBounded_CallOriginal(L);
}

// Wraps every function of the table on top of the stack that does not only
// read; `owner` names the table as ScriptApi_OnlyReads does, `prefix` the
// functions in a refusal.
void scene_gate_table(lua_State* L, const Plugin* plugin, const char* owner, const std::string& prefix) {
  const int table = lua_gettop(L);
  std::vector<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, table)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION &&
        !ScriptApi_OnlyReads(owner, lua_tostring(L, -2)))
      names.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  for (const std::string& name : names) {
    lua_getfield(L, table, name.c_str());
    bool direct = lua_tocfunction(L, -1) != nullptr;
    if (direct && lua_getupvalue(L, -1, 1) != nullptr) {
      lua_pop(L, 1);
      direct = false;
    }
    if (name == "__newindex") lua_pushnil(L);
    else lua_pushstring(L, (prefix + name).c_str());
    lua_pushlightuserdata(L, const_cast<Plugin*>(plugin));
    lua_pushcclosure(L, direct ? scene_gated_direct : scene_gated_call, 3);
    lua_setfield(L, table, name.c_str());
  }
}

}  // namespace

void PluginSceneGate_Install(lua_State* L, const Plugin* plugin) {
  const int top = lua_gettop(L);
  if (luaL_getmetatable(L, "Engine.Node") == LUA_TTABLE) scene_gate_table(L, plugin, "Node", "");
  lua_settop(L, top);
  for (const char* global : {"Camera", "Scene"}) {
    if (lua_getglobal(L, global) == LUA_TTABLE) scene_gate_table(L, plugin, global, std::string(global) + ".");
    lua_settop(L, top);
  }
}

void PluginSceneGate_Edit(lua_State* L) {
  sceneEditors.push_back(PluginAPI_PluginOf(L));
  // Protected, so that no way out of the function (an error caught further
  // out, a coroutine that dies of one) leaves the changes allowed. The
  // error is raised again as it was, with the traceback of where it was
  // raised noted for the plugin's call to report.
  lua_pushcfunction(L, Plugin_NoteTraceback);
  lua_insert(L, -2);
  const int status = lua_pcall(L, 0, 0, -2);
  lua_remove(L, status == LUA_OK ? -1 : -2);
  sceneEditors.pop_back();
  if (status != LUA_OK) lua_error(L);
}

void PluginSceneGate_Check(lua_State* L, const char* what) {
  if (!scene_changes_allowed(PluginAPI_PluginOf(L))) refuse_scene_change(L, what);
}
