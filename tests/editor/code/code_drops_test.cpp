// The text helpers behind drops into scripts: snake-case names, Lua's
// keywords, the indentation of a blank line and method headers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_drops.h"
#include "editor/code/code_edit.h"
#include "text_editor/buffer/buffer.h"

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

// An event's connect snippet dropped on the blank line under a method
// header: indented one unit deeper, the caret on its empty body line, undone
// in two steps (the indent, then the snippet).
TEST(CodeDrops, ASnippetOnABlankLineTakesTheBlocksIndentAndTheCaretGoesInside) {
  Code_Doc doc;
  buffer_init(&doc.buffer);
  buffer_set_text(&doc.buffer, "function P:ready()\n\nend\n");
  code_insert_block(&doc, 1, 0, "self.node:connect(\"hit\", function(value, source)\n\nend)");
  EXPECT_EQ(buffer_to_string(&doc.buffer),
            "function P:ready()\n    self.node:connect(\"hit\", function(value, source)\n        \n    end)\nend\n");
  EXPECT_EQ(doc.buffer.cursors.back().line, 2);
  EXPECT_EQ(doc.buffer.cursors.back().col, 8);
  buffer_undo(&doc.buffer);
  buffer_undo(&doc.buffer);
  EXPECT_EQ(buffer_to_string(&doc.buffer), "function P:ready()\n\nend\n");
  Token_CacheDestroy(&doc.token_cache);
  buffer_destroy(&doc.buffer);
}

}  // namespace
