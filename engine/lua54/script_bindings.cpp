/*
 * Registers the engine Lua API on a state by handing it to ScriptApi_Register.
 */
#include "engine/lua54/script_bindings.h"

#include "engine/lua54/script_api.h"

void RegisterEngineLuaBindings(lua_State* L) { ScriptApi_Register(L); }
