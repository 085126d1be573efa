// The text helpers behind drops into scripts: snake-case names, Lua's
// keywords, the indentation of a blank line and method headers; and scene
// nodes dropped into a script attached to a node of the open scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_drops.h"
#include "editor/code/code_edit.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "tests/editor/scene/open_scenes_fixture.h"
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

// Enemy runs scripts/enemy.lua; Player is its sibling.
class CodeNodeDrops : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_code_node_drops_",
               R"({"name": "a", "root": {"type": "Node", "name": "root", "children": [)"
               R"({"type": "TextureNode", "name": "Player"}, {"type": "Node", "name": "Enemy"}]}})",
               {"a"});
    scene = Open("a");
    ASSERT_NE(scene, nullptr);
    enemy = Scene_FindNodeByName(scene, "Enemy");
    player = Scene_FindNodeByName(scene, "Player");
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(player, nullptr);
  }
  void TearDown() override {
    Code_CloseAll();
    HostedScenesTest::TearDown();
  }
  // Opens scripts/enemy.lua holding `text`, attached to Enemy.
  Code_Doc* Script(const std::string& text) {
    Code_CloseAll();
    WriteText((root / "scripts/enemy.lua").string(), text);
    if (enemy->scriptInstance == nullptr) {
      EXPECT_NE(Script_AttachToNode(enemy, "scripts/enemy.lua", {}, &state.game->scriptManager), nullptr);
    }
    Code_Doc* doc = Editor_OpenScript(&state, "scripts/enemy.lua");
    EXPECT_NE(doc, nullptr);
    state.log.clear();
    return doc;
  }
  std::string LastLog() const { return state.log.empty() ? std::string() : state.log.back().message; }

  Scene* scene = nullptr;
  Node* enemy = nullptr;
  Node* player = nullptr;
};

// self.node is the script's node only where self is the script's own: in a
// method of the class it returns, or a function written inside one.
TEST_F(CodeNodeDrops, AReferenceThroughSelfGoesOnlyWhereSelfIsTheScriptsOwn) {
  const std::string text =
      "local Helper = {}\nfunction Helper:go()\n\nend\nlocal Enemy = {}\nfunction Enemy:ready()\n"
      "  local f = function()\n\n  end\nend\nreturn Enemy\n";
  Code_Doc* doc = Script(text);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(Code_DropNode(&state, doc, {2, 0}, player));
  EXPECT_EQ(buffer_to_string(&doc->buffer), text);
  EXPECT_EQ(LastLog(),
            "Nothing inserted: drop the node inside a method (function Enemy:name), where self.node is the script's node");
  // In a closure of the script's method, self is the method's.
  EXPECT_TRUE(Code_DropNode(&state, doc, {7, 0}, player)) << LastLog();
  EXPECT_EQ(doc->buffer.lines[8], "      local player = self.node:get_node(\"../Player\")");
}

// The typed local takes a name that neither a variable of its function nor
// a key of the properties table has; a node property a key the table lacks,
// whatever the form its keys are written in.
TEST_F(CodeNodeDrops, DroppedNamesTakeNoNameTheScriptAlreadyUses) {
  Code_Doc* doc = Script("local Enemy = {}\nEnemy.properties = {\n  player={type=\"node\"},\n}\nfunction Enemy:ready()\n"
                         "  local player = 5\n\n  print(player)\nend\nreturn Enemy\n");
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(Code_DropNode(&state, doc, {6, 0}, player)) << LastLog();
  EXPECT_EQ(doc->buffer.lines[7], "  local player_2 = self.node:get_node(\"../Player\")");
  ASSERT_TRUE(code_add_node_property(&state, doc, 1, player)) << LastLog();
  EXPECT_EQ(doc->buffer.lines[2], "  player_2 = { type = \"node\" }, -- Player");
  EXPECT_EQ(LastLog(), "Added the node property player_2: save the script to set it to Player");
  doc = Script("local Enemy = {}\nEnemy.properties = {\n  player = { type = \"node\" },\n}\nfunction Enemy:ready()\n\n"
               "end\nreturn Enemy\n");
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(Code_DropNode(&state, doc, {5, 0}, player)) << LastLog();
  EXPECT_EQ(doc->buffer.lines[6], "    local player_2 = self.node:get_node(\"../Player\")");
}

// A node dropped on a line of a string or comment that runs over several
// lines, or on the line that opens one, writes nothing into it; below the
// line that closes it the drop writes as before.
TEST_F(CodeNodeDrops, NothingIsWrittenIntoAMultiLineStringOrComment) {
  const std::string head = "local Enemy = {}\nfunction Enemy:ready()\n";
  const std::string tail = "  print(s)\nend\nreturn Enemy\n";
  const std::string refusal = "Nothing inserted: the drop line is inside a multi-line string or comment";
  struct Row {
    const char* body;  // lines 2 on
    Text_Pos at;
  };
  const Row rows[] = {
      {"  local s = [[\n\n  ]]\n", {3, 0}},             // a blank line of a long string
      {"  local s = [==[\n  \n  ]] ]==]\n", {3, 2}},     // of a level-2 one
      {"  local s = 1 --[[\n\n  ]]\n", {3, 0}},          // of a long comment
      {"  local s = 'a\\z\n\n  b'\n", {3, 0}},           // skipped by \z
      {"  local s = \"a\\\n  b\"\n", {3, 2}},            // a continued string's next line
      {"  local s = [[\n  y = \n  ]]\n", {3, 6}},        // "y = " of a string's text
      {"  local s = [[abc\n  ]]\n", {2, 0}},             // the line that opens one
      {"  local s = [[abc\n  ]]\n", {3, 2}},             // the line that closes it
  };
  for (const Row& r : rows) {
    const std::string text = head + r.body + tail;
    Code_Doc* doc = Script(text);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(Code_DropNode(&state, doc, r.at, player)) << r.body;
    EXPECT_EQ(buffer_to_string(&doc->buffer), text);
    EXPECT_EQ(LastLog(), refusal) << r.body;
  }
  // A node property under a properties header that is the text of a string.
  const std::string text = "local Enemy = {}\nlocal help = [[\nEnemy.properties = {\n]]\nreturn Enemy\n";
  Code_Doc* doc = Script(text);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(code_add_node_property(&state, doc, 2, player));
  EXPECT_EQ(buffer_to_string(&doc->buffer), text);
  EXPECT_EQ(LastLog(), refusal);
  // Below the string the blank line takes the typed local.
  doc = Script(head + "  local s = [[abc\n  ]]\n\n" + tail);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(Code_DropNode(&state, doc, {4, 0}, player)) << LastLog();
  EXPECT_EQ(doc->buffer.lines[5], "  local player = self.node:get_node(\"../Player\")");
}

}  // namespace
