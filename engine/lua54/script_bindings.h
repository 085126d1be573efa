#pragma once
// The engine's Lua API: global tables and node methods.

struct lua_State;

// Registers the node-handle metatable with its methods and the global tables
// (engine/lua54/script_api.cpp lists them).
void RegisterEngineLuaBindings(lua_State* L);
