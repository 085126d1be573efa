#pragma once
// Shared helpers for engine tests: capturing log lines, and a scene with a
// game context and (optionally) a script manager.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/script/script_manager.h"
#include "tests/engine/lua_test_support.h"

struct LogLine {
  LogLevel level;
  std::string text;
};

// Collects every log line while it lives.
class LogCapture {
 public:
  LogCapture() { id_ = Log_AddSink(&LogCapture::sink, this); }
  ~LogCapture() { Log_RemoveSink(id_); }
  const std::vector<LogLine>& lines() const { return lines_; }
  int Count(LogLevel level, const std::string& needle) const {
    return (int)std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
      return l.level == level && l.text.find(needle) != std::string::npos;
    });
  }
  int CountAtLeast(LogLevel level) const {
    return (int)std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level >= level; });
  }
  void Clear() { lines_.clear(); }

 private:
  static void sink(LogLevel level, std::string_view text, void* self) {
    static_cast<LogCapture*>(self)->lines_.push_back({level, std::string(text)});
  }
  LogSinkId id_;
  std::vector<LogLine> lines_;
};

// Every node of the subtree under `node`, parents before their children.
inline void Tree_Preorder(Node* node, std::vector<Node*>* out) {
  out->push_back(node);
  for (Node* c : node->children) Tree_Preorder(c, out);
}

// The names of a list of nodes, in order.
inline std::vector<std::string> Tree_Names(const std::pmr::vector<Node*>& nodes) {
  std::vector<std::string> out;
  for (Node* n : nodes) out.emplace_back(n->name);
  return out;
}

// Whether `node` is `ancestor` or lies under it.
inline bool Tree_Inside(const Node* node, const Node* ancestor) {
  for (const Node* n = node; n; n = n->parent) {
    if (n == ancestor) return true;
  }
  return false;
}

// A loaded, empty scene with a context; scripts when asked for.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Warning);
    ctx.sceneManager = &sceneManager;
    InitializeScene(&scene);
    Scene_Load(&scene, &ctx);
    sceneManager.currentScene = &scene;
  }
  void TearDown() override {
    TerminateScene(&sceneManager, &scene);
    if (scripts.L) ScriptManager_Destroy(&scripts);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }

  void StartScripts() {
    ASSERT_TRUE(ScriptManager_Init(&scripts, nullptr));
    scripts.context = ctx;
    ctx.scriptManager = &scripts;
  }

  // Runs Lua code that returns a table and attaches it to the node as its
  // script, already ready.
  ScriptInstance* AttachScript(Node* node, const std::string& code, const std::string& path = "test.lua") {
    lua_State* L = scripts.L;
    if (luaL_dostring(L, code.c_str()) != LUA_OK) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
      return nullptr;
    }
    ScriptInstance* instance = ScriptInstance_AttachTable(&scripts, node, path);
    if (instance) instance->isReady = true;
    return instance;
  }

  // A plain node named `name`, queued under `parent` (the root when nil).
  Node* Add(const char* name, Node* parent = nullptr) {
    Node* node = CreateNode<Node>(scene.manager);
    Node_SetName(node, name);
    SceneAddNode(&scene, node, parent);
    return node;
  }

  void Flush() { ProcessNodeQueues(scene.manager, &ctx); }

  // Runs a chunk of statements; an error fails the test.
  void Run(const std::string& code) { EXPECT_EQ(Lua_Run(scripts.L, code), "ok") << code; }

  // Evaluates a Lua expression and gives it as a string.
  std::string Eval(const std::string& expr) { return Lua_Value(scripts.L, expr); }

  // Evaluates a Lua expression that gives a node handle and gives its node
  // (nil for anything else). Handles are compared through their nodes: two
  // handles of one node are distinct values in Lua.
  Node* EvalNode(const std::string& expr) {
    lua_State* L = scripts.L;
    std::string code = "return " + expr;
    Node* node = nullptr;
    if (luaL_dostring(L, code.c_str()) != LUA_OK) ADD_FAILURE() << lua_tostring(L, -1);
    else to_node_userdata(L, -1, &node);
    lua_pop(L, 1);
    return node;
  }

  SceneManager sceneManager;
  GameContext ctx;
  Scene scene;
  ScriptManager scripts;
};
