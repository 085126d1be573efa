#pragma once
// The engine's Lua API: global tables and node methods.

struct lua_State;
struct ScriptManager;

// Registers the node-handle metatable with its methods and the global tables
// (engine/lua54/script_api.cpp lists them).
void RegisterEngineLuaBindings(lua_State* L);
// The same after storing `manager` (nil for none) in the state's extra space,
// where every engine function looks for it.
void RegisterEngineLuaBindings(lua_State* L, ScriptManager* manager);
// The registration for an editor plugin's state, without the tables a plugin
// has no use for or must not touch: `Save`, `Engine`, `Input`, `Pool`,
// `Crash` and `Tween` are nil afterwards, and so are `Scene.change_scene`,
// `Scene.reload`, `Scene.create_node`, `Scene.instantiate` and the node
// method `emit`.
void RegisterPluginLuaBindings(lua_State* L, ScriptManager* manager);
