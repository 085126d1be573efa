#pragma once
// The engine's Lua API: global tables and node methods.

struct lua_State;

// Registers the node-handle metatable with its methods and the global tables.
void RegisterEngineLuaBindings(lua_State* L);

int lua_node_add_tag(lua_State* L);
int lua_node_remove_tag(lua_State* L);
int lua_node_has_tag(lua_State* L);
int lua_node_get_tags(lua_State* L);
int lua_scene_find_by_tag(lua_State* L);
