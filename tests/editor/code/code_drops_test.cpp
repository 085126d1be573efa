// The text helpers behind drops into scripts: snake-case names, Lua's
// keywords, the indentation of a blank line and method headers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/code/code_drops.h"

namespace {

TEST(CodeDrops, SnakeCaseNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"PlayerSprite", "player_sprite"}, {"HUDLabel", "hudlabel"}, {"Level2Boss", "level2_boss"},
      {"2D Camera", "_2_d_camera"},      {"enemy_1", "enemy_1"},   {"a - b", "a___b"},
      {"\xC3\xA9\xC3\xA8", ""},          {"Door", "door"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(snake_ident(name), want) << name;
  EXPECT_TRUE(code_lua_keyword("end"));
  EXPECT_TRUE(code_lua_keyword("self"));
  EXPECT_FALSE(code_lua_keyword("door"));
}

TEST(CodeDrops, BlankLineIndentFollowsTheCodeAbove) {
  const std::vector<std::string> lines = {"\tfor i = 1, 3 do", "", "  end", "   ", "", "function A:b(x)", ""};
  EXPECT_EQ(code_blank_line_indent(lines, 1), "\t\t");
  EXPECT_EQ(code_blank_line_indent(lines, 4), "  ");
  EXPECT_EQ(code_blank_line_indent(lines, 6), "    ");
  EXPECT_EQ(code_blank_line_indent(lines, 0), "");
}

TEST(CodeDrops, OnlyColonHeadersAreMethods) {
  const std::vector<std::string> lines = {"  function Player:on_hit(d)  ", "function Player.on_hit(d)", "function f()",
                                          "function :x()", "function P:(x)"};
  EXPECT_EQ(code_method_at(lines, 0), (std::pair<std::string, std::string>{"Player", "on_hit"}));
  for (int64_t line : {1, 2, 3, 4, 9}) EXPECT_EQ(code_method_at(lines, line).second, "") << line;
}

}  // namespace
