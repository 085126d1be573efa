#pragma once
// Script property values crossing between the engine and Lua. Vectors are
// engine/lua54/lua_args.h's, JSON texts engine/lua54/lua_json.h's.

#include <string_view>

#include "engine/script/script_manager.h"

struct lua_State;

// Pushes a stored property value as its Lua value; `kind` is the property's
// asset kind (array/curve/gradient decode their JSON, every number a float;
// "node" pushes nil).
void Script_PushValue(lua_State* L, const ScriptValue& value, std::string_view kind);
// Rounds to the nearest integer, halves away from zero, clamped to 64 bits.
int64_t Script_RoundToInt(double value);
