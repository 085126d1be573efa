// Show in Inspector: the node that runs the active script, and the property
// the caret names in its text, flashed on that node.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_inspect.h"
#include "editor/inspector/prop_label.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace {

// Three sibling Nodes under one root; the tests rely on Runner coming before Second, so Runner is
// the expected owner of a.lua whenever the selection does not name one of them.
constexpr const char* INSPECT_SCENE_TEXT =
    R"({"name": "a", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Data"},)"
    R"( {"type": "Node", "name": "Runner"}, {"type": "Node", "name": "Second"}]}})";

constexpr const char* INSPECT_SCRIPT =
    "return {\n"
    "  properties = { speed = { type = 'float', default = 1 } },\n"
    "  ready = function(self)\n"
    "    self.node:get_property(\"position\")\n"
    "    print('speed')\n"
    "    self.speed = self.speedy\n"
    "    self.node.rotation = 1\n"
    "  end,\n"
    "}\n";

// Hosts scene "a" and writes three scripts. Data runs data.lua, while Runner and Second both run
// a.lua, so choosing an owner has two candidates and one decoy.
class CodeShowInInspector : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_code_inspect_", INSPECT_SCENE_TEXT, {"a"});
    std::filesystem::create_directories(root / "scripts");
    std::ofstream(root / "scripts/a.lua") << INSPECT_SCRIPT;
    std::ofstream(root / "scripts/data.lua") << "return {}\n";
    std::ofstream(root / "scripts/b.lua") << "return {}\n";
    scene = Open("a");
    ASSERT_NE(scene, nullptr);
    data = Scene_FindNodeByName(scene, "Data");
    runner = Scene_FindNodeByName(scene, "Runner");
    second = Scene_FindNodeByName(scene, "Second");
    ASSERT_TRUE(data && runner && second);
    ScriptManager* scripts = &state.game->scriptManager;
    ASSERT_NE(Script_AttachToNode(data, "scripts/data.lua", {}, scripts), nullptr);
    ASSERT_NE(Script_AttachToNode(runner, "scripts/a.lua", {}, scripts), nullptr);
    ASSERT_NE(Script_AttachToNode(second, "scripts/a.lua", {}, scripts), nullptr);
    // inspFlash is shared between tests; it is reset here and in TearDown so that a flash left by
    // an earlier test cannot satisfy a check.
    inspFlash = {};
  }
  void TearDown() override {
    Code_CloseAll();
    inspFlash = {};
    HostedScenesTest::TearDown();
  }
  // An empty log yields "", so a command that refuses without logging compares equal to an empty
  // expected message.
  std::string LastLog() const { return state.log.empty() ? std::string() : state.log.back().message; }
  // Copies exactly nameLen bytes from the flash name.
  std::string Flashed() const { return std::string(inspFlash.name, inspFlash.nameLen); }

  Scene* scene = nullptr;
  Node* data = nullptr;
  Node* runner = nullptr;
  Node* second = nullptr;
};

// With nothing selected the owner is Runner. Selecting Second makes Second the owner. Selecting
// Data, which runs data.lua, falls back to Runner. A script no node runs has no owner.
TEST_F(CodeShowInInspector, TheOwnerIsTheSelectedNodeElseTheFirstRunningTheScript) {
  Code_Doc* doc = Editor_OpenScript(&state, "scripts/a.lua");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(code_script_owner(&state, doc), runner);  // "data.lua" is not "a.lua"
  state.selected = second;
  state.selection = {second};
  EXPECT_EQ(code_script_owner(&state, doc), second);
  state.selected = data;
  state.selection = {data};
  EXPECT_EQ(code_script_owner(&state, doc), runner);
  Code_Doc* other = Editor_OpenScript(&state, "scripts/b.lua");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(code_script_owner(&state, other), nullptr);
  // b.lua was opened last, and the command acts on it, as the logged path shows. It fails, flashes
  // nothing and leaves the selection on Data.
  Code_CmdShowInInspector(&state);
  EXPECT_EQ(LastLog(), "No node in this scene runs scripts/b.lua");
  EXPECT_EQ(inspFlash.node, nullptr);
  EXPECT_EQ(state.selected, data);
}

TEST_F(CodeShowInInspector, TheCaretPicksTheFlashedPropertyOrSaysWhy) {
  Code_Doc* doc = Editor_OpenScript(&state, "scripts/a.lua");
  ASSERT_NE(doc, nullptr);
  struct Case {
    const char* what;
    int64_t line, column;
    const char* flashed;  // nullptr: no flash
    const char* log;      // the newest console line after the command
  };
  const std::string hint = "Put the caret on self.<property>, self.node.<field> or a get_property path";
  const Case cases[] = {
      {"inside a get_property path", 3, 30, "position", ""},
      {"a quoted word passed to print", 4, 13, nullptr, hint.c_str()},
      {"an exported property after self.", 5, 11, "script.speed", ""},
      {"a longer name than an exported one", 5, 25, nullptr, "speedy is not an exported property of scripts/a.lua"},
      {"a field after self.node.", 6, 16, "rotation", ""},
      {"after the closing quote", 3, 37, nullptr, ""},
  };
  // Each case starts from no flash, no log, no selection and one caret, so a case cannot pass on
  // what the previous one left.
  for (const Case& c : cases) {
    inspFlash = {};
    state.log.clear();
    state.selected = nullptr;
    state.selection.clear();
    doc->buffer.cursors.assign(1, Cursor{});
    doc->buffer.cursors.back().line = c.line;
    doc->buffer.cursors.back().col = c.column;
    Code_CmdShowInInspector(&state);
    // A flash must also select Runner. Nothing is selected beforehand, so the owner comes from the
    // fallback.
    if (c.flashed != nullptr) {
      EXPECT_EQ(inspFlash.node, runner) << c.what;
      EXPECT_EQ(Flashed(), c.flashed) << c.what;
      EXPECT_EQ(state.selected, runner) << c.what;
      EXPECT_TRUE(Inspector_FlashActive(runner, c.flashed)) << c.what;
    } else {
      // A refusal neither flashes nor changes the empty selection. The last case expects no log
      // line at all.
      EXPECT_EQ(inspFlash.node, nullptr) << c.what;
      EXPECT_EQ(state.selected, nullptr) << c.what;
    }
    EXPECT_EQ(LastLog(), c.log) << c.what;
  }
}

// Find in Script: a declaration anywhere wins over an earlier "self." use
// ("name == value" counts, "name_2 =" does not); the found name ends
// selected alone in the opened script.
TEST_F(CodeShowInInspector, FindInScriptPrefersADeclarationAndSelectsTheName) {
  struct Case {
    std::vector<std::string> lines;
    const char* name;
    // -1 means not found, and the position outputs are then left unchecked.
    int64_t line, col;  // -1: not found
  };
  const Case cases[] = {
      {{"x = self.door", "\tdoor = 1"}, "door", 1, 1},
      {{"  door == 2"}, "door", 0, 2},
      {{"door_2 = 1", "f(self.door)"}, "door", 1, 7},
      {{"door_2 = 1", "doorway = 2"}, "door", -1, -1},
      {{"door"}, "door", -1, -1},
      {{"self.door = 1"}, "", -1, -1},
  };
  for (const Case& c : cases) {
    int64_t line = -1, col = -1;
    // The return value must be true exactly when the case expects a position.
    EXPECT_EQ(code_find_property(c.lines, c.name, &line, &col), c.line >= 0) << c.lines[0];
    if (c.line >= 0) {
      EXPECT_EQ(line, c.line) << c.lines[0];
      EXPECT_EQ(col, c.col) << c.lines[0];
    }
  }
  ASSERT_TRUE(Code_FindInScript(&state, runner, "speed"));
  Code_Doc* doc = Code_ActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(doc->path.find("scripts/a.lua"), std::string::npos);
  ASSERT_EQ(doc->buffer.cursors.size(), 1u);
  const Cursor& caret = doc->buffer.cursors[0];
  // Anchor at col 9 and caret at col 14 select exactly the five bytes of "speed", with the caret
  // at its end.
  EXPECT_EQ(std::vector<int64_t>({caret.anchor_line, caret.anchor_col, caret.line, caret.col}),
            std::vector<int64_t>({5, 9, 5, 14}));
  EXPECT_TRUE(caret.has_selection);
  EXPECT_FALSE(Code_FindInScript(&state, runner, "missing"));
}

// A dragged property label's payload: texts cut to their fields, lengths
// beside them, the bytes after the texts zero.
TEST(PropPayload, TextsAreCutToTheirFieldsWithTheirLengths) {
  // 200 and 300 bytes exceed the fields, which the checks show hold 128 path bytes and 256 value
  // bytes.
  const std::string longPath(200, 'p'), longValue(300, 'v');
  const Prop_Payload cut = Prop_MakePayload(nullptr, longPath, longValue);
  EXPECT_EQ(cut.pathLength, 128);
  EXPECT_EQ(cut.valueLength, 256);
  EXPECT_EQ(Prop_PayloadPath(cut), std::string(128, 'p'));
  EXPECT_EQ(Prop_PayloadValue(cut), std::string(256, 'v'));
  const Prop_Payload small = Prop_MakePayload(nullptr, "script.speed", "Vec2(1, 2)");
  EXPECT_EQ(Prop_PayloadPath(small), "script.speed");
  EXPECT_EQ(Prop_PayloadValue(small), "Vec2(1, 2)");
  // Index 12 is just past the 12 bytes of "script.speed", and index 10 is just past "Vec2(1, 2)".
  // Both must be zero.
  EXPECT_EQ(small.path[12], 0);
  EXPECT_EQ(small.value[10], 0);
}

}  // namespace
