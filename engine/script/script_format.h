#pragma once
// Lua values as short readable texts, and evaluating one console line.

#include <string>
#include <string_view>

struct lua_State;

// Appends the text of the value at `index`; `depth` is 0 for a top-level value.
void Lua_FormatValue(std::string* out, lua_State* L, int index, int depth);

struct Lua_EvalResult {
  std::string text;
  bool ok = false;
};
// Evaluates a line as an expression, else as a statement.
Lua_EvalResult Lua_Eval(lua_State* L, std::string_view line);
