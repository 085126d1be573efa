#pragma once
// Running node methods from Lua in tests: code whose results come back as
// one line of text, globals for nodes, and the check that a family of
// methods gives its neutral results on anything but its own node kind.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "tests/engine/lua_test_support.h"

struct LuaMethodCase {
  const char* method;
  const char* neutral;  // the results as Lua_Results shows them; "" for none
};

// Makes the node reachable from Lua as the global `name`.
inline void Lua_Global(lua_State* L, const char* name, Node* node) {
  push_node_userdata(L, node);
  lua_setglobal(L, name);
}

// Queues `node` (made in `scene`), takes its handle as the global `name` and
// frees the node again, leaving the global a dead handle. `flush` runs the
// node queues.
template <typename Flush>
void Lua_GlobalFreed(lua_State* L, const char* name, Scene* scene, Node* node, Flush flush) {
  flush();
  Lua_Global(L, name, node);
  remove_tree(scene->manager, node);
  flush();
  ASSERT_FALSE(Node_IsAlive(node));
}

// Each method, found through the handle in global `via`, called on each of
// `selves` (globals or Lua values) with a few numbers as arguments, must give
// its neutral results and raise nothing.
inline void Lua_ExpectNeutral(lua_State* L, const char* via, const std::vector<LuaMethodCase>& cases,
                              const std::vector<std::string>& selves) {
  for (const LuaMethodCase& c : cases) {
    for (const std::string& self : selves) {
      std::string code = std::string(via) + "." + c.method + "(" + self + ", 1, 2, 3)";
      EXPECT_EQ(Lua_Results(L, code), c.neutral) << code;
    }
  }
}
