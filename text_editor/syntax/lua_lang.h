#pragma once
// The Lua line tokenizer. Line states: 0 normal code, 100 + k inside a long
// comment of level k, 200 + k inside a long string of level k.

#include "text_editor/syntax/tokenizer.h"

int64_t tokenize_lua_line(std::string_view line, int64_t state, std::vector<Token>& tokens);
bool is_lua_builtin(std::string_view name);
// Restart points and resumed tokenizing of Lua lines.
extern const Line_Resume LUA_LINE_RESUME;
