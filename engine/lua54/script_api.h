#pragma once
// The engine Lua API as tables of rows: node methods in the "Engine.Node"
// metatable and the members of each global table, in registration order.
// Adding a function to the API is adding its row here.

#include <span>
#include <string_view>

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

// What one function takes and gives, for the editor's annotation file:
//   signature  "x: number, y: number" — parameters ("name?: type" when
//              optional, "...: type" for any number), then " -> " and the
//              results ("type" or "name: type", comma-separated); further
//              forms of the parameters follow " ;; " (they share the results).
//   doc        one line saying what it does.
// `owner` is "Node" for node methods, the global's name for a table's
// members and "_G" for global functions.
struct Lua_ApiSignature {
  const char* owner;
  const char* name;
  const char* signature;
  const char* doc;
};
std::span<const Lua_ApiSignature> ScriptApi_Signatures();
// The row of one function; nil when the function has none.
const Lua_ApiSignature* ScriptApi_Signature(std::string_view owner, std::string_view name);

// Whether a function of the API only reads: the game, its scene and nodes
// stay as they are. `owner` as in the signatures ("Node" for the node
// metatable's fields, a global's name for a table's members). The editor's
// plugins call the others on the edited scene only inside an undoable edit.
bool ScriptApi_OnlyReads(std::string_view owner, std::string_view name);

// RegisterEngineLuaBindings (script_bindings.h) registers these rows.
