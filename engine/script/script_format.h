#pragma once
// Lua values as short readable texts, and evaluating one console line.

#include <string>
#include <string_view>

struct lua_State;

// Appends the text in double quotes, with backslash escapes for quotes,
// backslashes, new lines and other control characters (as Lua's "%q").
void Lua_AppendQuoted(std::string* out, std::string_view text);
// Appends the text of the value at `index`; `depth` is 0 for a top-level value.
// A raising `__tostring` raises through it: call it under a protected call.
void Lua_FormatValue(std::string* out, lua_State* L, int index, int depth);

struct Lua_EvalResult {
  std::string text;
  bool ok = false;
};
// Evaluates a line as an expression, else as a statement, and formats its
// results, all under protected calls: errors become the result's text.
Lua_EvalResult Lua_Eval(lua_State* L, std::string_view line);
