#pragma once
// Values crossing between the engine and Lua: script property values,
// vectors and JSON texts.

#include <string>
#include <string_view>

#include <raylib.h>

#include "engine/script/script_manager.h"

struct lua_State;

// A two-component vector as {x, y} with the "Engine.Vec2" metatable.
void Lua_PushVec2(lua_State* L, Vector2 v);
// A vector argument: a table with x/y (or [1]/[2]), else two numbers at
// `index` and `index + 1`; anything else reads as 0.
Vector2 arg_xy(lua_State* L, int index);
// Pushes the JSON text decoded into Lua values; nil for text that is not JSON.
void Script_PushJSONText(lua_State* L, std::string_view text);
// The Lua value at `index` as compact JSON; false when it holds something
// JSON cannot carry (functions, userdata, cycles).
bool Script_LuaToJSON(lua_State* L, int index, std::string* out);
// Pushes a stored property value as its Lua value; `kind` is the property's
// asset kind (array/curve/gradient decode their JSON; "node" pushes nil).
void Script_PushValue(lua_State* L, const ScriptValue& value, std::string_view kind);
// Rounds to the nearest integer, halves away from zero, clamped to 64 bits.
int64_t Script_RoundToInt(double value);
