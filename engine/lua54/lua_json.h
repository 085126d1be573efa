#pragma once
// Lua values as JSON text and back: save data, and the values of array, curve
// and gradient script properties.
//
// Writing: nil is null; integers stay integers and other numbers keep a
// decimal point or exponent (non-finite ones become null); strings end at
// their first NUL; a table whose keys are exactly 1..n (n > 0) is an array,
// any other table an object whose string and number keys become member
// names (other keys are left out). Tables nest at most 64 levels; a table met
// again inside itself is unrolled down to that depth, and past 1024 such
// re-entries in one write it is written as null. Functions, userdata and
// threads are written as null.

#include <string>
#include <string_view>

struct JsonValue;
struct lua_State;

struct Lua_JsonWrite {
  // Names what is being written in the warnings about values written as
  // null ("[Save]"); empty writes them silently.
  std::string_view warnTag;
  // The name of the written value in those warnings; members go by their keys.
  std::string_view rootName;
};

// The JSON text of the Lua value at the index.
std::string Lua_ToJSON(lua_State* L, int index, const Lua_JsonWrite& options);
// The JSON text of the Lua value at the index, encoded as in save files.
std::string lua_to_json(lua_State* L, int index);

struct Lua_JsonRead {
  // Every number becomes a Lua float, integers too; otherwise integers stay
  // integers.
  bool floatsOnly = true;
};

// Pushes a parsed JSON value: null is nil (a hole in an array; a null member
// removes an earlier one of that key), texts end at their first NUL. Raises
// a Lua error when the nesting outgrows the Lua stack.
void Lua_PushJSON(lua_State* L, const JsonValue* value, const Lua_JsonRead& options);
// Parses JSON text and pushes the decoded value; pushes nil when the text is
// not valid JSON.
void Lua_PushJSONText(lua_State* L, std::string_view text, const Lua_JsonRead& options = {});
