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
#include "engine/scene_files/scene_blocks.h"

class BlockTest : public SceneTest {
 protected:
  template <typename T>
  T* Make(const char* type) {
    Node* node = Node_CreateByTypeName(&scene, type, nullptr);
    EXPECT_NE(Node_As<T>(node), nullptr) << type;
    return static_cast<T*>(node);
  }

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

  static bool Has(const std::string& text, const std::string& needle) {
    return text.find(needle) != std::string::npos;
  }
};
