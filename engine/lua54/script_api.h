#pragma once
// The engine Lua API as tables of rows: node methods in the "Engine.Node"
// metatable and the members of each global table, in registration order.
// Adding a function to the API is adding its row here.

#include <span>

struct lua_State;
using lua_CFunction = int (*)(lua_State*);

struct Lua_ApiRow {
  const char* name;
  lua_CFunction fn;
};

struct Lua_ApiTable {
  const char* global;
  std::span<const Lua_ApiRow> members;
};

// The node metatable's fields, metamethods included.
std::span<const Lua_ApiRow> ScriptApi_NodeMethods();
// The global tables built from rows, in registration order.
std::span<const Lua_ApiTable> ScriptApi_Tables();
// Global functions (`print`).
std::span<const Lua_ApiRow> ScriptApi_GlobalFunctions();

// RegisterEngineLuaBindings (script_bindings.h) registers these rows.
