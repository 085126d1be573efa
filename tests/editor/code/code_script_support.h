#pragma once
// A script open in the code editor from a fresh project folder, and Lua run
// apart in fresh states: what the tests of the rewriting commands compare
// before and after an edit.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_rename.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "tests/test_dirs.h"

// Stops a chunk that runs longer than its budget (a loop made endless), so
// that it fails instead of hanging the test.
inline void code_test_stop_runaway(lua_State* L, lua_Debug*) {
  int* left = static_cast<int*>(*static_cast<void**>(lua_getextraspace(L)));
  if (--*left <= 0) luaL_error(L, "ran too long");
}

// A value as text that is the same in every run: tables by their keys and
// values in key order (functions left out, as a new method is no change),
// a table marked as a Vec2 (its metatable has __vec2) as the list {x, y}
// the engine takes in its place, anything else through tostring.
inline void code_test_describe(lua_State* L, int index, std::string* out, int depth = 0) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) == LUA_TFUNCTION) {
    *out += "function";
    return;
  }
  if (lua_type(L, index) != LUA_TTABLE) {
    *out += luaL_tolstring(L, index, nullptr);
    lua_pop(L, 1);
    return;
  }
  if (depth > 4) {
    *out += "{...}";
    return;
  }
  if (lua_getmetatable(L, index)) {
    const bool vec2 = lua_getfield(L, -1, "__vec2") != LUA_TNIL;
    lua_pop(L, 2);
    if (vec2) {
      std::string x, y;
      lua_getfield(L, index, "x");
      code_test_describe(L, -1, &x, depth + 1);
      lua_getfield(L, index, "y");
      code_test_describe(L, -1, &y, depth + 1);
      lua_pop(L, 2);
      *out += "{1=" + x + ",2=" + y + ",}";
      return;
    }
  }
  std::vector<std::pair<std::string, std::string>> fields;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    if (lua_type(L, -1) != LUA_TFUNCTION) {
      std::string key, value;
      lua_pushvalue(L, -2);
      key = luaL_tolstring(L, -1, nullptr);
      lua_pop(L, 2);
      code_test_describe(L, -1, &value, depth + 1);
      fields.emplace_back(std::move(key), std::move(value));
    }
    lua_pop(L, 1);
  }
  std::sort(fields.begin(), fields.end());
  *out += "{";
  for (const auto& [key, value] : fields) *out += key + "=" + value + ",";
  *out += "}";
}

// What a chunk returns when run in a fresh Lua state after `prelude`: its
// values described as above, joined by "|", or "error" when it fails or
// runs longer than `budget` thousand instructions (`error`, when given,
// gets Lua's message).
inline std::string RunLua(const std::string& prelude, const std::string& chunk, int budget = 10000,
                          std::string* error = nullptr) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  int left = budget;
  *static_cast<void**>(lua_getextraspace(L)) = &left;
  lua_sethook(L, code_test_stop_runaway, LUA_MASKCOUNT, 1000);
  std::string out;
  if (luaL_dostring(L, prelude.c_str()) != LUA_OK) {
    out = "prelude error";
  } else if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=chunk") != LUA_OK ||
             lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
    out = "error";
    if (error != nullptr && lua_isstring(L, -1)) *error = lua_tostring(L, -1);
  } else {
    for (int i = 1; i <= lua_gettop(L); ++i) {
      code_test_describe(L, i, &out);
      out += "|";
    }
  }
  lua_close(L);
  return out;
}

// A Vec2 as the engine's: fields x and y (also read as [1] and [2]),
// arithmetic, comparison and methods, none of which a {x, y} table has.
// Its metatable is marked __vec2 for code_test_describe.
constexpr const char* CODE_TEST_VEC2_PRELUDE = R"(
local mt = { __vec2 = true }
mt.__index = function(v, k)
  if k == 1 then return rawget(v, "x") elseif k == 2 then return rawget(v, "y") end
  return mt[k]
end
mt.__add = function(a, b) return Vec2(a.x + b.x, a.y + b.y) end
mt.__eq = function(a, b) return a.x == b.x and a.y == b.y end
function mt.length(v) return math.sqrt(v.x * v.x + v.y * v.y) end
function Vec2(x, y) return setmetatable({ x = x, y = y }, mt) end
)";

inline Cursor caret_at(int64_t line, int64_t col, int64_t anchor_line, int64_t anchor_col) {
  Cursor c{};
  c.line = line, c.col = col, c.anchor_line = anchor_line, c.anchor_col = anchor_col;
  c.has_selection = line != anchor_line || col != anchor_col;
  return c;
}

// A project folder whose scripts/a.lua the tests open with the text and
// carets they need; tab width 2.
class Code_ScriptTest : public testing::Test {
 protected:
  Code_ScriptTest() {
    dir = Test_TempDir("tovek_code_refactor_");
    state.projectDir = dir.string();
    saved = GlobalSettings;
    GlobalSettings.tab_width = 2;
  }
  ~Code_ScriptTest() override {
    Code_CloseAll();
    rename_state = Code_Rename{};  // a preview built without frames would open in the next test's
    GlobalSettings = saved;
    std::filesystem::remove_all(dir);
  }
  // Opens a script holding `text` with the given carets (the last primary).
  Code_Doc* Open(const std::string& text, std::vector<Cursor> carets) {
    Code_CloseAll();
    WriteText((dir / "scripts/a.lua").string(), text);
    Code_Doc* doc = Editor_OpenScript(&state, (dir / "scripts/a.lua").string());
    EXPECT_NE(doc, nullptr);
    if (doc != nullptr) doc->buffer.cursors = std::move(carets);
    return doc;
  }
  std::string Text(Code_Doc* doc) const { return buffer_to_string(&doc->buffer); }
  std::string LastLog() const { return state.log.empty() ? std::string() : state.log.back().message; }

  std::filesystem::path dir;
  EditorState state;
  Editor_Settings saved;
};
