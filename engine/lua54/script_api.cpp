#include "engine/lua54/script_api.h"

#include <lua.hpp>

#include "engine/lua54/lua_crash.h"
#include "engine/lua54/lua_engine.h"
#include "engine/lua54/lua_node.h"
#include "engine/lua54/lua_pool.h"
#include "engine/lua54/lua_save.h"
#include "engine/lua54/lua_scene.h"
#include "engine/lua54/lua_tween.h"
#include "engine/lua54/script_bindings.h"
#include "engine/script/script_events.h"
#include "engine/script/script_manager.h"

namespace {

const Lua_ApiRow NODE_METHODS[] = {
    {"get_type", lua_node_get_type},
    {"get_name", lua_node_get_name},
    {"set_name", lua_node_set_name},
    {"get_position", lua_node_get_position},
    {"set_position", lua_node_set_position},
    {"translate", lua_node_translate},
    {"get_rotation", lua_node_get_rotation},
    {"set_rotation", lua_node_set_rotation},
    {"rotate", lua_node_rotate},
    {"get_scale", lua_node_get_scale},
    {"set_scale", lua_node_set_scale},
    {"get_node", lua_node_get_node},
    {"get_global_position", lua_node_get_global_position},
    {"get_global_rotation", lua_node_get_global_rotation},
    {"is_enabled", lua_node_is_enabled},
    {"set_enabled", lua_node_set_enabled},
    {"is_visible", lua_node_is_visible},
    {"set_visible", lua_node_set_visible},
    {"add_tag", lua_node_add_tag},
    {"remove_tag", lua_node_remove_tag},
    {"has_tag", lua_node_has_tag},
    {"get_tags", lua_node_get_tags},
    {"get_parent", lua_node_get_parent},
    {"get_children", lua_node_get_children},
    {"get_child", lua_node_get_child},
    {"add_child", lua_node_add_child},
    {"remove_child", lua_node_remove_child},
    {"destroy", lua_node_destroy},
    {"queue_free", lua_node_destroy},
    {"set_property", lua_node_set_property},
    {"get_script", lua_node_get_script},
    {"set_paused", lua_node_set_paused},
    {"is_paused", lua_node_is_paused},
    {"set_pause_mode", lua_node_set_pause_mode},
    {"get_property", lua_node_get_property},
    {"connect", lua_node_connect},
    {"disconnect", lua_node_disconnect},
    {"emit", lua_node_emit},
    {"__index", lua_node_index},
    {"__newindex", lua_node_newindex},
    {"__tostring", lua_node_tostring},
    {"__eq", lua_node_eq},
};

const Lua_ApiRow ENGINE_MEMBERS[] = {
    {"get_fps", lua_engine_get_fps},
    {"get_delta_time", lua_engine_get_delta_time},
    {"get_time", lua_engine_get_time},
    {"get_window_size", lua_engine_get_window_size},
    {"get_virtual_size", lua_engine_get_virtual_size},
    {"set_paused", lua_engine_set_paused},
    {"is_paused", lua_engine_is_paused},
    {"set_fullscreen", lua_engine_set_fullscreen},
    {"is_fullscreen", lua_engine_is_fullscreen},
    {"quit", lua_engine_quit},
};

const Lua_ApiRow SCENE_MEMBERS[] = {
    {"find_by_tag", lua_scene_find_by_tag},
    {"get_name", lua_scene_get_name},
    {"change_scene", lua_scene_change_scene},
};

const Lua_ApiRow POOL_MEMBERS[] = {
    {"take", lua_pool_take},
    {"release", lua_pool_release},
    {"prewarm", lua_pool_prewarm},
    {"set_max", lua_pool_set_max},
    {"stats", lua_pool_stats},
};

const Lua_ApiRow SAVE_MEMBERS[] = {
    {"set", lua_save_set},
    {"get", lua_save_get},
    {"has", lua_save_has},
    {"delete", lua_save_delete},
    {"keys", lua_save_keys},
    {"clear", lua_save_clear},
    {"flush", lua_save_flush},
    {"slot", lua_save_slot},
    {"path", lua_save_path},
};

const Lua_ApiRow CRASH_MEMBERS[] = {
    {"pending", lua_crash_pending},
    {"dismiss", lua_crash_dismiss},
    {"note", lua_crash_note},
    {"dir", lua_crash_dir},
};

const Lua_ApiRow LOG_MEMBERS[] = {
    {"info", lua_log_info},
    {"warn", lua_log_warn},
    {"error", lua_log_error},
};

const Lua_ApiRow TWEEN_MEMBERS[] = {
    {"to", lua_tween_to},
    {"cancel", lua_tween_cancel},
    {"cancel_all", lua_tween_cancel_all},
    {"is_running", lua_tween_is_running},
    {"ease", lua_tween_ease},
};

const Lua_ApiTable TABLES[] = {
    {"Engine", ENGINE_MEMBERS},
    {"Scene", SCENE_MEMBERS},
    {"Pool", POOL_MEMBERS},
    {"Save", SAVE_MEMBERS},
    {"Crash", CRASH_MEMBERS},
    {"Log", LOG_MEMBERS},
    {"Tween", TWEEN_MEMBERS},
};

const Lua_ApiRow GLOBAL_FUNCTIONS[] = {
    {"print", lua_log_info},
};

void set_rows(lua_State* L, std::span<const Lua_ApiRow> rows) {
  for (const Lua_ApiRow& row : rows) {
    lua_pushcfunction(L, row.fn);
    lua_setfield(L, -2, row.name);
  }
}

}  // namespace

std::span<const Lua_ApiRow> ScriptApi_NodeMethods() { return NODE_METHODS; }
std::span<const Lua_ApiTable> ScriptApi_Tables() { return TABLES; }
std::span<const Lua_ApiRow> ScriptApi_GlobalFunctions() { return GLOBAL_FUNCTIONS; }

// Fills the "Engine.Node" metatable only when it is new in this state, then
// builds every global table afresh and sets the global functions.
void RegisterEngineLuaBindings(lua_State* L) {
  if (ScriptManager* manager = ScriptManager_FromState(L)) {
    lua_pushlightuserdata(L, manager);
    lua_setfield(L, LUA_REGISTRYINDEX, "__Engine_ScriptManager");
  }
  if (luaL_newmetatable(L, "Engine.Node")) set_rows(L, NODE_METHODS);
  lua_pop(L, 1);
  for (const Lua_ApiTable& table : TABLES) {
    lua_createtable(L, 0, (int)table.members.size());
    set_rows(L, table.members);
    lua_setglobal(L, table.global);
  }
  for (const Lua_ApiRow& row : GLOBAL_FUNCTIONS) {
    lua_pushcfunction(L, row.fn);
    lua_setglobal(L, row.name);
  }
}
