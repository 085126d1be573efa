/*
 * Checks the ASCII case helpers in table form: case-insensitive equality, suffix and substring
 * tests, lower-casing and snake-case conversion. Bytes outside ASCII letters must pass through
 * unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/base/text_case.h"

namespace {

// Only ASCII letters fold. '[' and '{', like '@' and '`', differ by the same 0x20 bit as letter
// case but are not equal. Bytes above 0x7F compare as raw bytes, and the length includes embedded
// NULs. Each pair is checked both ways, so the result must not depend on argument order.
TEST(TextCase, EqualFoldTable) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"Always", "always", true},
      {"ALWAYS", "always", true},
      {"circle", "CiRcLe", true},
      {"always", "alway", false},
      {"always", "alwayz", false},
      {"a1_-", "A1_-", true},
      {"[", "{", false},             // only letters fold: '[' is not 'Z' + 1 folded
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},  // bytes past ASCII compare as they are
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text_EqualFold(c.a, c.b), c.equal) << "'" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(Text_EqualFold(c.b, c.a), c.equal) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

// The suffix is compared ignoring case. An empty suffix matches any text, including empty text. A
// suffix longer than the text ("ase" against ".ase") never matches, and it must sit at the very
// end.
TEST(TextCase, EndsWithFoldTable) {
  struct Case {
    std::string_view text, suffix;
    bool ends;
  };
  const Case cases[] = {
      {"game.TOVEK", ".tovek", true}, {"game.tovek", ".TOVEK", true}, {"a.Ase", ".ase", true},
      {"a.aseprite", ".ase", false},  {"ase", ".ase", false},         {"x", "", true},
      {"", "", true},                 {"", ".png", false},            {"pic.png.bak", ".png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Text_EndsWithFold(c.text, c.suffix), c.ends) << c.text << " / " << c.suffix;
}

// Only ASCII letters change. The two bytes of É stay as they are while the following 'Z' becomes
// 'z'.
TEST(TextCase, LowerTable) {
  struct Case {
    std::string_view text, lower;
  };
  const Case cases[] = {
      {"", ""}, {".PNG", ".png"}, {"MiXeD 42!", "mixed 42!"}, {"\xC3\x89Z", "\xC3\x89z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text_Lower(c.text), c.lower) << c.text;
}

// An empty needle is found in any text, even empty text. "aaB" with "ab" needs a match that begins
// after a failed partial match at position 0.
TEST(TextCase, ContainsFoldTable) {
  struct Case {
    std::string_view text, needle;
    bool found;
  };
  const Case cases[] = {
      {"BigEnemy", "enemy", true}, {"enemy", "enemy", true}, {"Enem", "enemy", false}, {"x", "", true},
      {"", "", true},              {"", "a", false},         {"aaB", "ab", true},       {"Boss_2", "s_2", true},
      {"abc", "abd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Text_ContainsFold(c.text, c.needle), c.found) << c.text << " / " << c.needle;
}

}  // namespace

// Words split at spaces and punctuation, which become single underscores, and before a capital
// that follows a lower-case letter or digit ("node2D" gives "node2_d"). A run of capitals such as
// "HUD" stays one word.
TEST(TextCase, SnakeCaseTable) {
  struct Case {
    const char* name;
    const char* snake;
  };
  const Case cases[] = {{"PlayerShip", "player_ship"}, {"My Node 2", "my_node_2"}, {"Glow Orb", "glow_orb"},
                        {"HUD", "hud"},                {"node2D", "node2_d"},     {"a-b.c", "a_b_c"},
                        {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(Text_SnakeCase(c.name), c.snake) << c.name;
}
