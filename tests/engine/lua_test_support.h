#pragma once
// Running Lua code in tests and reading its results as text.

#include <lua.hpp>

#include <string>

// Runs `code` (an expression list, or statements that may end in a return)
// and gives its results joined by ", " (each through tostring); "error: ..."
// when it raised or did not compile.
inline std::string Lua_Results(lua_State* L, const std::string& code) {
  auto chunk = [](const std::string& body) {
    return "local function show(...) local out = {} for i = 1, select('#', ...) do out[i] = tostring((select(i, ...))) "
           "end return table.concat(out, ', ') end return show((function() " +
           body + "\n end)())";
  };
  int top = lua_gettop(L);
  std::string out;
  // An expression list first; what does not compile as one runs as statements.
  bool loaded = luaL_loadstring(L, chunk("return " + code).c_str()) == LUA_OK;
  if (!loaded) {
    lua_settop(L, top);
    loaded = luaL_loadstring(L, chunk(code).c_str()) == LUA_OK;
  }
  if (!loaded || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    out = std::string("error: ") + lua_tostring(L, -1);
  } else {
    out = lua_tostring(L, -1);
  }
  lua_settop(L, top);
  return out;
}

// A Lua expression's (first) value through tostring; "error: ..." when it
// raised or did not compile. The stack is left as it was.
inline std::string Lua_Value(lua_State* L, const std::string& expr) {
  int top = lua_gettop(L);
  std::string code = "return tostring(" + expr + ")";
  std::string out = luaL_dostring(L, code.c_str()) == LUA_OK ? lua_tostring(L, -1)
                                                             : std::string("error: ") + lua_tostring(L, -1);
  lua_settop(L, top);
  return out;
}

// Runs a chunk of statements; gives "ok", or the error it raised or the
// compile error. The stack is left as it was.
inline std::string Lua_Run(lua_State* L, const std::string& code) {
  int top = lua_gettop(L);
  std::string out = "ok";
  if (luaL_dostring(L, code.c_str()) != LUA_OK) out = lua_tostring(L, -1);
  lua_settop(L, top);
  return out;
}
