#pragma once
// An arena for LdtkJson trees in tests, and parsing and writing shorthands.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/base/arena.h"
#include "engine/ldtk_doc/ldtk_json.h"

struct LdtkTestArena {
  Arena arena{};
  ArenaResource resource{&arena};
  LdtkTestArena() { arena.minBlockSize = 1 << 20; }
  ~LdtkTestArena() { Arena_Destroy(&arena); }
  std::pmr::memory_resource* get() { return &resource; }
  // Parses text that must be valid JSON.
  LdtkJson* Parse(std::string_view text) {
    LdtkJson* root = LdtkJson_Parse(text, get());
    EXPECT_NE(root, nullptr) << text;
    return root;
  }
};

inline std::string Ldtk_Compact(const LdtkJson* node) { return LdtkJson_ToString(node, LdtkJson_Style::Compact); }
inline std::string Ldtk_Minified(const LdtkJson* node) { return LdtkJson_ToString(node, LdtkJson_Style::Minified); }

// A sample project saved by LDtk itself, read whole.
inline std::string Ldtk_SamplePath(const char* name) { return std::string(TOVEK_LDTK_SAMPLES) + "/" + name; }

#include "engine/ldtk_doc/ldtk_doc.h"

// A document that goes with the object.
struct LdtkTestDoc {
  Ldtk_Doc* doc = nullptr;
  LdtkTestDoc() = default;
  explicit LdtkTestDoc(std::string_view text, std::string_view path = "game/world.ldtk")
      : doc(Ldtk_Doc_LoadFromMemory(text, path, std::pmr::new_delete_resource())) {}
  explicit LdtkTestDoc(Ldtk_Doc* loaded) : doc(loaded) {}
  LdtkTestDoc(const LdtkTestDoc&) = delete;
  LdtkTestDoc& operator=(const LdtkTestDoc&) = delete;
  ~LdtkTestDoc() { Ldtk_Doc_Destroy(doc); }
  Ldtk_Doc* operator->() const { return doc; }
  std::pmr::memory_resource* allocator() const { return &doc->allocator; }
  // A JSON value of the document by a path of keys.
  LdtkJson* At(std::initializer_list<std::string_view> keys) const {
    LdtkJson* node = doc->root;
    for (std::string_view key : keys) node = LdtkJson_Get(node, key);
    return node;
  }
};

// Entity `n` of the first layer of level `level`.
inline LdtkJson* Ldtk_TestEntity(const LdtkTestDoc& doc, size_t n, size_t level = 0) {
  return LdtkJson_Arr(doc->levels[level].layers[0].instance, "entityInstances")[n];
}
