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
