#pragma once
// A seeded generator of damaged LDtk files: truncations, flipped bytes and
// values of the wrong JSON kind.

#include <gtest/gtest.h>

#include <memory_resource>
#include <random>
#include <string>

#include "engine/ldtk/ldtk_project.h"
#include "tests/engine/ldtk/ldtk_fixtures.h"

// The end of the JSON value that starts at `at` (strings, nesting); the text
// end when it is unbalanced.
inline size_t ValueEnd(const std::string& text, size_t at) {
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (depth == 0) return i + 1;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == '\n')) {
      return i;
    }
  }
  return text.size();
}

inline std::string Mutate(const std::string& text, std::mt19937* rng) {
  static const char* const kinds[] = {"null", "\"#zz\"", "-7.5", "[]", "{}", "true", "-1e300", "1e9",
                                      "[1, \"x\", null, {}]", "{\"cx\": \"a\"}", "\"\"", "[[[[]]]]"};
  std::string out = text;
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(*rng); };
  switch (pick(3)) {
    case 0:  // truncated
      out.resize(pick(out.size()));
      break;
    case 1:  // a few flipped bytes
      for (size_t n = 1 + pick(4); n > 0; --n) out[pick(out.size())] ^= (char)(1u << pick(8));
      break;
    default:  // values of the wrong kind
      for (size_t n = 1 + pick(3); n > 0; --n) {
        size_t key = out.find("\": ", pick(out.size()));
        if (key == std::string::npos) continue;
        size_t start = key + 3;
        out.replace(start, ValueEnd(out, start) - start, kinds[pick(std::size(kinds))]);
      }
      break;
  }
  return out;
}

// The fixture project with one of its two files damaged (by turns), loaded
// from `files` (kept by the caller while the project lives); none when the
// damage refuses it. What the loader tells the error stream is dropped.
inline LdtkProject* LoadDamagedFixture(int round, std::mt19937* rng, LdtkFiles* files) {
  *files = LdtkFixtureFiles();
  std::string& target = files->files[round % 2 ? "game/world.ldtk" : "game/proj/Start.ldtkl"];
  target = Mutate(target, rng);
  testing::internal::CaptureStderr();
  LdtkProject* p =
      Ldtk_LoadProjectFromFile("game/world.ldtk", std::pmr::new_delete_resource(), &LdtkFiles::Read, files);
  testing::internal::GetCapturedStderr();
  return p;
}
