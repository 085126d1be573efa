#pragma once
// A scene fixture for kind-block tests: make a node of a kind, write its block
// as a record of its own, parse a record, read a block into a node.

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/test_support.h"
#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/core/node_registry.h"
#include "engine/physics/physics_nodes.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/core/game.h"
#include "tests/engine/resource_test_support.h"

class BlockTest : public SceneTest {
 protected:
  template <typename T>
  T* Make(const char* type) {
    Node* node = Node_CreateByTypeName(&scene, type, nullptr);
    EXPECT_NE(Node_As<T>(node), nullptr) << type;
    return static_cast<T*>(node);
  }


 public:
  // The node's kind block as a record of its own: "{", the keys, "}".
  static std::string Write(Node* node) {
    Json_Writer w;
    w.builder.push_back('{');
    w.depth = 1;
    bool first = true;
    write_kind_block(&w, node, &first);
    w.depth = 0;
    Json_NewLine(&w);
    w.builder.push_back('}');
    return w.builder;
  }

  static const JsonValue* Parse(const std::string& text) {
    JsonError error;
    const JsonValue* value = Json_Parse(text, Temp_Allocator(), &error);
    EXPECT_NE(value, nullptr) << error.message << "\n" << text;
    return value;
  }

 protected:
  // The reader's kind-block steps: the block, then the body shapes.
  void Read(Node* node, const std::string& text, GameContext* context = nullptr) {
    const JsonValue* record = Parse(text);
    read_kind_block(node, record, context);
    read_body_shapes(node, record);
  }

  // Written, read into a fresh node of the same kind and written again: the
  // second text equals the first. Gives the first.
  template <typename T>
  std::string RoundTrip(T* node, const char* type) {
    std::string text = Write(node);
    T* copy = Make<T>(type);
    Read(copy, text);
    EXPECT_EQ(Write(copy), text) << type;
    return text;
  }

 public:
  static bool Has(const std::string& text, const std::string& needle) {
    return text.find(needle) != std::string::npos;
  }
};

// Kind blocks read with a game: a project folder of its own (no window, no
// audio device), so that blocks load their files through the game's
// resources.
class GameBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_FALSE(dir.path().empty());
    game = new Game();
    InitializeGame(game);
    game->assetManager.projectDir = dir.path();
    game->resourceManager.projectDir = dir.path();
    scene = GameCreateScene(game, "blocks", true, nullptr);
    GameRun(game, 0);
    ASSERT_TRUE(scene->isLoaded);
  }
  void TearDown() override {
    GameTerminate(game);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }

  GameContext* ctx() { return &game->gameContext; }
  ResourceManager* resources() { return &game->resourceManager; }

  template <typename T>
  T* Make(const char* type) {
    Node* node = Node_CreateByTypeName(scene, type, nullptr);
    EXPECT_NE(Node_As<T>(node), nullptr) << type;
    return static_cast<T*>(node);
  }

  // The record's kind block read into the node with the game's context.
  void Read(Node* node, const std::string& text) {
    const JsonValue* record = BlockTest::Parse(text);
    read_kind_block(node, record, ctx());
  }

  ScratchDir dir;
  Game* game = nullptr;
  Scene* scene = nullptr;
};
