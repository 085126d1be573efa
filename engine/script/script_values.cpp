/*
 * Converts stored script property values into Lua values, and rounds script numbers to integers.
 * String values are read according to the property's kind, so the same stored text can become
 * decoded JSON, nil or a plain Lua string.
 */
#include "engine/script/script_values.h"

#include <lua.hpp>

#include <cmath>

#include "engine/base/numbers.h"
#include "engine/lua54/lua_args.h"
#include "engine/lua54/lua_json.h"

// For example, 2.5 gives 3 and -2.5 gives -3. Values beyond the int64 range are clamped instead of
// overflowing.
int64_t Script_RoundToInt(double value) {
  return Float_ToInt64Saturated(std::round(value));  // halves away from zero
}

void Script_PushValue(lua_State* L, const ScriptValue& value, std::string_view kind) {
  switch (value.type) {
    case ScriptPropertyType::Float: lua_pushnumber(L, value.valFloat); break;
    case ScriptPropertyType::Int: lua_pushinteger(L, value.valInt); break;
    case ScriptPropertyType::String:
      // Array, curve and gradient values are stored as JSON text, so they are decoded here instead
      // of being passed on as strings.
      if (kind == "array" || kind == "curve" || kind == "gradient") {
        Lua_PushJSONText(L, value.valString);
      } else if (kind == "node") {
        // The stored text of a node property is not resolved here, so Lua sees nil.
        lua_pushnil(L);
      } else {
        lua_pushlstring(L, value.valString.data(), value.valString.size());
      }
      break;
    case ScriptPropertyType::Boolean: lua_pushboolean(L, value.valBool); break;
    case ScriptPropertyType::Color:
      // A color becomes a table with indices 1 to 4, each a Lua float; for example, valColor {1,
      // 0.5, 0, 1} becomes {1, 0.5, 0, 1}.
      lua_createtable(L, 4, 0);
      for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, value.valColor[i]);
        lua_rawseti(L, -2, i + 1);
      }
      break;
    case ScriptPropertyType::Vector2: Lua_PushVec2(L, {value.valVec2[0], value.valVec2[1]}); break;
  }
}
