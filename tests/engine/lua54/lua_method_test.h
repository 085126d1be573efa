#pragma once
// A scene with scripts for testing `Engine.Node` methods from real Lua: the
// method table as the global `M`, `show(...)` joining results as text, and
// the values no method may act on (a plain node, a freed node's handle, a
// number, nil) to check neutral results with.

#include <lua.hpp>

#include <string>
#include <string_view>

#include "engine/core/node_registry.h"
#include "tests/engine/lua54/lua_method_support.h"
#include "tests/engine/test_support.h"

// Runs a chunk under pcall; gives "ok" or the error message.
inline std::string Protected(lua_State* L, const std::string& code) {
  int top = lua_gettop(L);
  std::string out = "ok";
  if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    out = message ? message : "(no message)";
  }
  lua_settop(L, top);
  return out;
}

class LuaMethodTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    StartScripts();
    lua_getfield(scripts.L, LUA_REGISTRYINDEX, "Engine.Node");
    lua_setglobal(scripts.L, "M");
    ASSERT_EQ(Run("function show(...) local t = table.pack(...) for i = 1, t.n do t[i] = tostring(t[i]) end "
                  "return table.concat(t, ',', 1, t.n) end"),
              "ok");
  }

  std::string Run(const std::string& code) { return Protected(scripts.L, code); }

  // The global `name` set to a handle of the node.
  void Global(const char* name, Node* node) { Lua_Global(scripts.L, name, node); }

  // A node of the kind under the root, flushed into the scene, as global `name`.
  template <typename T>
  T* Make(std::string_view kind, const char* name) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(&scene, kind, nullptr));
    EXPECT_NE(node, nullptr) << kind;
    Node_SetName(node, name);
    Flush();
    Global(name, node);
    return node;
  }

  // The globals `plain` (a plain node) and `dead` (the handle of a node that
  // has been freed).
  void MakeNeutralTargets() {
    Global("plain", Add("plain"));
    Global("dead", Add("dead"));
    Flush();
    ASSERT_EQ(Run("dead:destroy()"), "ok");
    Flush();
    ASSERT_EQ(Eval("M.get_type(dead)"), "Unknown");
  }

  // The values that count as no node of a method's kind, as Lua expressions.
  static constexpr const char* NEUTRAL_TARGETS[] = {"plain", "dead", "42", "nil"};

  // Evaluates `expr` once for each neutral target bound to the global `T`,
  // expecting `want` each time.
  void ExpectNeutral(const std::string& expr, const std::string& want) {
    for (const char* target : NEUTRAL_TARGETS) {
      ASSERT_EQ(Run(std::string("T = ") + target), "ok");
      EXPECT_EQ(Eval(expr), want) << expr << " with " << target;
    }
  }
};
