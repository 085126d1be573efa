#pragma once
// Members of the Lua `Save` table: the store of the current save slot.

struct lua_State;

int lua_save_set(lua_State* L);
int lua_save_get(lua_State* L);
int lua_save_has(lua_State* L);
int lua_save_delete(lua_State* L);
int lua_save_keys(lua_State* L);
int lua_save_clear(lua_State* L);
int lua_save_flush(lua_State* L);
int lua_save_slot(lua_State* L);
int lua_save_path(lua_State* L);
