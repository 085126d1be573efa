// Quick fixes at the caret: the string literal around it, the editor's own
// fixes for a node the scene lacks and an input action the project lacks
// (with the node picker and the lightbulb), and the language server's code
// actions listed after them.

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/code/code_actions.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_window.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/project/project_config.h"
#include "engine/script/script_manager.h"
#include "tests/editor/code/code_lsp_support.h"
#include "tests/editor/code/code_window_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/open_scenes_fixture.h"
#include "text_editor/lsp/protocol.h"

namespace {

namespace fs = std::filesystem;

// The check works on the line text before the literal. It needs a dot call on a table named
// exactly Input, to a function of the engine's Input that takes an action, with the parenthesis
// right after the name or after spaces.
TEST(CodeInputActionCall, OnlyFunctionsOfTheEnginesInputTableThatTakeAnAction) {
  const struct {
    const char* prefix;
    bool call;
  } cases[] = {
      {"if Input.is_action_pressed(", true},
      {"local x = Input.is_action_down (", true},
      {"Input.get_axis(", true},             // the first of two actions
      {"Input.binding_text(", true},
      {"Input.get_action_strength(", false},  // the engine has no such function
      {"Input.is_key_pressed(", false},      // takes a key, not an action
      {"MyInput.is_action_pressed(", false},
      {"self.input.is_action_pressed(", false},
      {"is_action_pressed(", false},
      {"Input.is_action_pressed", false},
      {"Input:is_action_pressed(", false},
  };
  // Each failure is labelled with the prefix that caused it.
  for (const auto& c : cases) EXPECT_EQ(code_input_action_call(c.prefix), c.call) << c.prefix;
}

// The caret counts as inside from just after the opening quote up to the closing quote itself, so
// with quotes at 14 and 20, columns 15 to 20 are inside. The content drops the quotes and keeps
// escapes as written, and the prefix is the text before the opening quote with trailing spaces
// removed.
TEST(CodeLiteral, TheCaretIsInsideFromAfterTheOpeningQuoteToTheClosingOne) {
  struct Row {
    const char* line;
    int64_t col;
    bool found;
    const char* content;
    const char* prefix;
  };
  const std::string text = "x = get_node( \"Playr\")";  // quotes at 14 and 20
  const Row rows[] = {
      {text.c_str(), 15, true, "Playr", "x = get_node("},
      {text.c_str(), 20, true, "Playr", "x = get_node("},  // before the closing quote
      {text.c_str(), 21, false, "", ""},                   // after it
      {text.c_str(), 14, false, "", ""},                   // before the opening quote
      {"f('a', 'b')", 3, true, "a", "f("},
      {"f('a', \"b)", 8, false, "", ""},                   // never closed
      {"print(\"\")", 7, true, "", "print("},
      {"f(\"a\\\"b\", 'c')", 6, true, "a\\\"b", "f("},  // an escaped quote stays inside
      {"x = 1 -- \"b\"", 10, false, "", ""},              // quotes in a comment
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.line) + " @" + std::to_string(r.col));
    const Code_Literal lit = code_literal_at({r.line}, 0, r.col);
    EXPECT_EQ(lit.found, r.found);
    if (!r.found) continue;
    EXPECT_EQ(lit.content, r.content);
    EXPECT_EQ(lit.prefix, r.prefix);
    // start and end bound the content alone, without its quotes.
    EXPECT_EQ(lit.end - lit.start, static_cast<int64_t>(lit.content.size()));
  }
  // A line index past the end gives no literal instead of failing.
  EXPECT_FALSE(code_literal_at({"a"}, 5, 0).found);  // no such line
}

// Enemy, the node the script is attached to, is a sibling of Player and Platform under root, so a
// path from it to Player is "../Player".
constexpr const char* SCENE_TEXT =
    R"({"name": "a", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Player"},)"
    R"( {"type": "Node", "name": "Enemy"}, {"type": "Node", "name": "Platform"}]}})";

const std::vector<std::string> SCRIPT = {
    "local Enemy = {}",
    "function Enemy:ready()",
    "  local p = self.node:get_node(\"Playr\")",
    "  local q = self.node:find_node(\"Playr\")",
    "  local r = self.node:get_node(\"../Player\")",
    "  if Input.is_action_pressed(\"dash\") then end",
    "  local s = Input.get_action_strength(\"zoom\")",
    "  local e = Input.is_action_pressed(\"\")",
    "  local j = Input.is_action_pressed(\"jump\")",
    "  local t = self.node:get_child(\"Platformer\")",
    "  local b = Input.binding_text(\"zoom\")",
    "  local m = Mouse.is_action_pressed(\"dash\")",
    "end",
    "return Enemy",
};

// The column just inside the first quote after `needle` on a script line.
int64_t inside(int64_t line, const std::string& needle) {
  // Finds the needle, then the first quote after it, and returns the column one past that quote,
  // the first inside the literal.
  const std::string& text = SCRIPT[static_cast<size_t>(line)];
  return static_cast<int64_t>(text.find('"', text.find(needle))) + 1;
}

class CodeActionsScene : public Code_HostedScenesTest {
 protected:
  // The script is written and attached to Enemy in the opened scene before the document opens,
  // because the tests below expect node names to be looked up in that scene and paths to be
  // written from that node.
  void SetUp() override {
    HostScenes("tovek_code_actions_", SCENE_TEXT, {"a"});
    std::string text;
    for (const std::string& l : SCRIPT) text += l + "\n";
    WriteText((root / "scripts/enemy.lua").string(), text);
    scene = Open("a");
    ASSERT_NE(scene, nullptr);
    Node* enemy = Scene_FindNodeByName(scene, "Enemy");
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(Script_AttachToNode(enemy, "scripts/enemy.lua", {}, &state.game->scriptManager), nullptr);
    doc = Editor_OpenScript(&state, "scripts/enemy.lua");
    ASSERT_NE(doc, nullptr);
  }
  // With the caret at `col` of line 2: the fix's node picker, filtered by
  // typing `filter`, chooses its first row with Enter.
  void PickOnLine2(int64_t col, const char* filter) {
    Gui_Headless gui(1000, 700);
    const auto draw = [&] { Draw(); };
    // A first frame draws the window before the caret is set and the command runs.
    gui.frame(draw);
    code_set_single_cursor(doc, {2, col});
    Code_CmdCodeActions(&state);
    // Exactly one fix must be offered before it is picked.
    ASSERT_EQ(Titles().size(), 1u);
    // Two frames let the popup appear before its first row is chosen.
    gui.frame(draw);
    gui.frame(draw);
    ASSERT_TRUE(PickFirstAction(gui, filter));
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    // Collects the titles of the fixes held in acts.fixes, in their stored order.
    for (const Code_Fix& f : acts.fixes) out.push_back(f.title);
    return out;
  }

  Scene* scene = nullptr;
  Code_Doc* doc = nullptr;
};

// Each row puts the caret on a literal and checks the fixes and the lightbulb. A relative path
// from the script's node gets none, and so do an unknown Input function, a table other than Input,
// an empty name and a built-in action such as jump.
TEST_F(CodeActionsScene, EngineFixesAndTheLightbulbFollowTheLiteralAtTheCaret) {
  struct Row {
    int64_t line, col;
    const char* title;  // "": no fix
    bool bulb;
  };
  const Row rows[] = {
      {2, inside(2, "get_node"), "No node \"Playr\" in this scene - pick one...", true},
      {3, inside(3, "find_node"), "No node \"Playr\" in this scene - pick one...", true},
      {4, inside(4, "get_node"), "", false},  // a path from the script's node
      {5, inside(5, "pressed"), "Add input action \"dash\" to Project Settings", true},
      {6, inside(6, "strength"), "", false},  // no such function in the engine
      {10, inside(10, "binding_text"), "Add input action \"zoom\" to Project Settings", true},
      {11, inside(11, "pressed"), "", false},  // not the engine's Input
      {7, inside(7, "pressed"), "", false},       // an empty name
      {8, inside(8, "pressed"), "", false},       // a built-in action
      {2, inside(2, "get_node") + 6, "", false},  // after the closing quote
  };
  Gui_Headless gui(1000, 700);
  for (const Row& r : rows) {
    SCOPED_TRACE(SCRIPT[static_cast<size_t>(r.line)] + " @" + std::to_string(r.col));
    code_set_single_cursor(doc, {r.line, r.col});
    Code_CmdCodeActions(&state);
    // An empty title in a row stands for no fix at all.
    EXPECT_EQ(Titles(), *r.title ? std::vector<std::string>{r.title} : std::vector<std::string>{});
    gui.frame([&] { Draw(); });
    EXPECT_EQ(Drive_Find("code.lightbulb") != nullptr, r.bulb);
    // Escape pressed in one frame and released in the next closes the popup, so each row starts
    // without one.
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    gui.frame([&] { Draw(); });
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    gui.frame([&] { Draw(); });
    EXPECT_EQ(Drive_Find("code.actions"), nullptr);
  }
  // No scene: no node fix.
  code_set_single_cursor(doc, {2, inside(2, "get_node")});
  // With no open scene there is nothing to look node names up in, so no node fix is offered; the
  // scene is restored afterwards.
  Scene* open = state.scene;
  state.scene = nullptr;
  Code_CmdCodeActions(&state);
  EXPECT_TRUE(acts.fixes.empty());
  state.scene = open;
}

// A quoted name on a line inside a long comment or long string opened
// above is no literal: no fix, no lightbulb. After a line comment, or once
// the long bracket has closed, the same line is code again.
TEST_F(CodeActionsScene, AQuotedNameInsideALongCommentOrStringOffersNoFix) {
  const std::string call = "  local p = self.node:get_node(\"Playr\")";
  struct Row {
    std::string text;
    bool fix;
  };
  const Row rows[] = {
      {"--[[ notes\n" + call + "\n]]\n", false},
      {"local s = [[\n" + call + "\n]]\n", false},
      {"--[==[ a ]] b\n" + call + "\n]==]\n", false},
      {"-- [[ a line comment\n" + call + "\n", true},
      {"--[[ closed ]]\n" + call + "\n", true},
  };
  Gui_Headless gui(1000, 700);
  const auto draw = [&] { Draw(); };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    buffer_set_text(&doc->buffer, r.text);
    // Two past the opening quote puts the caret after the P of Playr, well inside the literal.
    const int64_t col = static_cast<int64_t>(call.find('"')) + 2;
    code_set_single_cursor(doc, {1, col});
    // Both forms of code_literal_at, the one given the document and the one given its lines alone,
    // must agree about the long brackets above.
    EXPECT_EQ(code_literal_at(doc, 1, col).found, r.fix);
    EXPECT_EQ(code_literal_at(doc->buffer.lines, 1, col).found, r.fix);
    Code_CmdCodeActions(&state);
    EXPECT_EQ(Titles().size(), r.fix ? 1u : 0u);
    gui.frame(draw);
    EXPECT_EQ(Drive_Find("code.lightbulb") != nullptr, r.fix);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    gui.frame(draw);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    gui.frame(draw);
  }
}

// Choosing the first row opens the node picker. Typing "pla" leaves Player and Platform, matching
// regardless of case, and Enter writes the first one, Player: as a path from the script's node for
// get_node, and as the bare name for find_node and get_child.
TEST_F(CodeActionsScene, ThePickerFilteredByTypingWritesThePathFromTheScriptsNodeOnEnter) {
  struct Row {
    int64_t line;
    const char* call;
    const char* want;
  };
  const Row rows[] = {
      {2, "get_node", "  local p = self.node:get_node(\"../Player\")"},
      {3, "find_node", "  local q = self.node:find_node(\"Player\")"},
      {9, "get_child", "  local t = self.node:get_child(\"Player\")"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    Gui_Headless gui(1000, 700);
    const auto draw = [&] { Draw(); };
    gui.frame(draw);
    code_set_single_cursor(doc, {r.line, inside(r.line, r.call)});
    Code_CmdCodeActions(&state);
    gui.frame(draw);
    gui.frame(draw);
    ASSERT_TRUE(gui.click("code.action:0", draw));
    EXPECT_TRUE(acts.picking);
    EXPECT_NE(Drive_Find("code.action-filter"), nullptr);
    EXPECT_NE(Drive_Find("code.action-node:Enemy"), nullptr);
    gui.frame(draw);  // the field takes the keyboard
    ASSERT_TRUE(acts.filter_active);
    ImGui::GetIO().AddInputCharactersUTF8("pla");
    gui.frame(draw);
    gui.frame(draw);
    EXPECT_STREQ(acts.filter, "pla");
    EXPECT_EQ(Drive_Find("code.action-node:Enemy"), nullptr);
    EXPECT_NE(Drive_Find("code.action-node:Player"), nullptr);
    EXPECT_NE(Drive_Find("code.action-node:Platform"), nullptr);
    // A second caret at the line's end stays inside a shortened line.
    Cursor end{};
    // The extra caret sits at the end of the line. The get_child row shortens that line from
    // Platformer to Player, so the caret's column has to stay within the new length.
    end.line = end.anchor_line = r.line;
    end.col = end.anchor_col = static_cast<int64_t>(SCRIPT[static_cast<size_t>(r.line)].size());
    doc->buffer.cursors.insert(doc->buffer.cursors.begin(), end);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
    gui.frame(draw);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
    gui.frame(draw);
    EXPECT_EQ(doc->buffer.lines[static_cast<size_t>(r.line)], r.want);
    for (const Cursor& c : doc->buffer.cursors) EXPECT_LE(c.col, static_cast<int64_t>(std::string(r.want).size()));
    EXPECT_EQ(Drive_Find("code.actions"), nullptr);
    // One undo restores the original line, so the rewrite is a single undo step.
    buffer_undo(&doc->buffer);
    EXPECT_EQ(doc->buffer.lines[static_cast<size_t>(r.line)], SCRIPT[static_cast<size_t>(r.line)]);
  }
}

// Only a plain string that is get_node's whole argument is offered, and the
// picked path replaces the whole literal, quoted for Lua.
TEST_F(CodeActionsScene, ThePickerOnlyRewritesAPlainWholeArgumentAndWritesValidLua) {
  // A literal holding an escaped quote, or one that is only part of a concatenated argument, is
  // not offered a fix.
  const char* no_fix[] = {
      "  local p = self.node:get_node(\"Pl\\\"ayr\")",
      "  local p = self.node:get_node(\"Playr\" .. \"x\")",
  };
  for (const char* line : no_fix) {
    SCOPED_TRACE(line);
    doc->buffer.lines[2] = line;
    code_set_single_cursor(doc, {2, static_cast<int64_t>(std::string(line).find('"')) + 2});
    Code_CmdCodeActions(&state);
    EXPECT_TRUE(Titles().empty());
  }
  // A single-quoted literal with quotes in a trailing comment; column 34 lies inside 'Playr',
  // whose opening quote is at 31.
  doc->buffer.lines[2] = "  local p = self.node:get_node('Playr') -- \"x\"";
  PickOnLine2(34, "player");
  // The rewrite replaces the whole literal with a double-quoted one and leaves the comment as it
  // was.
  EXPECT_EQ(doc->buffer.lines[2], "  local p = self.node:get_node(\"../Player\") -- \"x\"");
}

TEST_F(CodeActionsScene, ThePopupClosesWhenAnotherScriptBecomesActive) {
  WriteText((root / "scripts/other.lua").string(), "return {}\n");
  Gui_Headless gui(1000, 700);
  const auto draw = [&] { Draw(); };
  code_set_single_cursor(doc, {2, inside(2, "get_node")});
  Code_CmdCodeActions(&state);
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("code.actions"), nullptr);
  ASSERT_NE(Editor_OpenScript(&state, "scripts/other.lua"), nullptr);
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("code.actions"), nullptr);
  EXPECT_EQ(doc->buffer.lines[2], SCRIPT[2]);
}

TEST_F(CodeActionsScene, AFailedProjectWriteLogsAnErrorAndKeepsTheActions) {
  // With project.json as a folder the write fails. The action must then not be added to the
  // project, an error must be the last log entry, and no success message may appear.
  fs::create_directories(root / "project.json");  // a folder: the file cannot be written
  code_set_single_cursor(doc, {5, inside(5, "pressed")});
  Code_CmdCodeActions(&state);
  Gui_Headless gui(1000, 700);
  const auto draw = [&] { Draw(); };
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("code.action:0", draw));
  EXPECT_TRUE(state.project.actions.empty());
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error);
  for (const LogEntry& e : state.log) EXPECT_EQ(e.message.find("Added input action"), std::string::npos);
}

// With the stand-in server ready.
class CodeActionsServer : public Code_LspFixture {
 protected:
  // The LSP is pumped every frame before drawing, so answers are read between frames.
  void Draw() {
    Code_LspFrame(&state);
    code_test_draw_window(&state);
  }
  void TearDown() override {
    Code_ActionsShutdown();
    Code_LspFixture::TearDown();
  }
  // Builds a one-line LSP range on `line` from character `from` to `to`.
  static Json Range(int line, int from, int to) {
    return {{"start", {{"line", line}, {"character", from}}}, {"end", {{"line", line}, {"character", to}}}};
  }
  // Builds a quickfix action whose edit maps each file URI to its text edits.
  static Json Action(const std::string& title, const Json& changes) {
    return {{"title", title}, {"kind", "quickfix"}, {"edit", {{"changes", changes}}}};
  }
};

// The scripted server answers with one editing fix and one command-only action; the engine's own
// fix for the undefined "dash" must be listed above the server's.
TEST_F(CodeActionsServer, TheEngineRowComesFirstAndAddsTheActionToTheProject) {
  dir = Test_TempDir("tovek_code_actions_server_");
  const std::string main = (dir / "main.lua").string();
  const Json fix = Action("Disable diagnostic", {{tovek::lsp::file_uri(main), Json::array({{{"range", Range(0, 0, 0)},
                                                                                            {"newText", "-- off\n"}}})}});
  const Json command_only = {{"title", "Run a command"}, {"command", {{"title", "x"}, {"command", "x"}}}};
  Start({{"textDocument/codeAction", Json::array({{{"result", Json::array({fix, command_only})}}})}},
        {{"main.lua", "if Input.is_action_pressed(\"dash\") then end\n"}});
  // A fatal failure inside Start stops only Start, so the test has to return on its own.
  if (HasFatalFailure()) return;
  // Column 29 is inside "dash", whose opening quote is at 27.
  code_set_single_cursor(doc, {0, 29});
  Code_CmdCodeActions(&state);
  // The request is answered asynchronously, so frames are pumped until the answer has been taken.
  EXPECT_TRUE(acts.waiting);
  Gui_Headless gui(1000, 700);
  const auto draw = [&] { Draw(); };
  ASSERT_TRUE(Pump([&] {
    gui.frame(draw);
    return !acts.waiting;
  }));
  gui.frame(draw);
  EXPECT_NE(Drive_Find("code.action:0"), nullptr);  // the engine's
  EXPECT_NE(Drive_Find("code.action:1"), nullptr);  // the server's
  EXPECT_EQ(Drive_Find("code.action:2"), nullptr);  // a command alone is never listed
  const Drive_Rect* engine_row = Drive_Find("code.action:0");
  const Drive_Rect* server_row = Drive_Find("code.action:1");
  EXPECT_LT(engine_row->min.y, server_row->min.y);
  ASSERT_TRUE(gui.click("code.action:0", draw));
  EXPECT_TRUE(HasLog(Editor_LogLevel::Info, "Added input action \"dash\" (give it keys in Project Settings > Input)"));
  ProjectConfig written;
  ASSERT_TRUE(Project_ParseConfig(ReadText((dir / "project.json").string()), &written));
  // The written file holds 17 actions: dash is appended last, with no bindings, after the 16
  // already there, and the editor's copy matches.
  ASSERT_EQ(written.actions.size(), 17u);
  EXPECT_EQ(written.actions.front().name, "move_up");
  EXPECT_EQ(written.actions.back().name, "dash");
  EXPECT_TRUE(written.actions.back().bindings.empty());
  EXPECT_EQ(state.project.actions.size(), 17u);
  // Defined now: no fix offered for it any more.
  Code_CmdCodeActions(&state);
  EXPECT_TRUE(acts.fixes.empty());
}

// Two answers are scripted. The first is held back until the second request is answered, so it
// arrives stale.
TEST_F(CodeActionsServer, AServerFixEditsTwoFilesAsOneUndoStepEachAndOlderAnswersAreIgnored) {
  dir = Test_TempDir("tovek_code_actions_edits_");
  const std::string a = (dir / "a.lua").string(), b = (dir / "b.lua").string();
  const Json old_answer = Action("Old fix", {{tovek::lsp::file_uri(a), Json::array({{{"range", Range(0, 0, 0)},
                                                                                   {"newText", "old"}}})}});
  // The ranges select "value": characters 6 to 11 of "local value = 1", 7 to 12 of "return value"
  // and 10 to 15 of "local x = value".
  const Json two_files = Action("Rename in both", {{tovek::lsp::file_uri(a), Json::array({{{"range", Range(0, 6, 11)},
                                                                                         {"newText", "speed"}},
                                                                                        {{"range", Range(1, 7, 12)},
                                                                                         {"newText", "speed"}}})},
                                                   {tovek::lsp::file_uri(b), Json::array({{{"range", Range(0, 10, 15)},
                                                                                         {"newText", "speed"}}})}});
  // The first answer is held back until the second request is answered.
  Start({{"textDocument/codeAction", Json::array({{{"hold", true}, {"result", Json::array({old_answer})}},
                                                  {{"result", Json::array({two_files})}}})}},
        {{"a.lua", "local value = 1\nreturn value\n"}, {"b.lua", "local x = value\n"}});
  if (HasFatalFailure()) return;
  code_set_single_cursor(doc, {0, 8});
  Gui_Headless gui(1000, 700);
  const auto draw = [&] { Draw(); };
  Code_CmdCodeActions(&state);
  // This frame skips Code_LspFrame, so no answer can be read yet and the popup shows no rows.
  gui.frame([&] {  // no answer read yet
    code_test_draw_window(&state);
  });
  EXPECT_TRUE(acts.waiting);
  EXPECT_EQ(Drive_Find("code.action:0"), nullptr);  // "Looking for fixes..."
  // A second request is sent while the first is pending, and only its answer may be used.
  Code_CmdCodeActions(&state);
  ASSERT_TRUE(Pump([&] {
    gui.frame(draw);
    return !acts.waiting && Drive_Find("code.action:0") != nullptr;
  }));
  ASSERT_EQ(GlobalCode.lsp.client.code_actions.size(), 1u);
  ASSERT_TRUE(gui.click("code.action:0", draw));
  EXPECT_TRUE(HasLog(Editor_LogLevel::Info, "Applied: Rename in both"));
  // Applying the edit opens b.lua as a second document, and each document undoes its part in one
  // step.
  ASSERT_EQ(GlobalCode.docs.size(), 2u);
  Code_Doc* other = GlobalCode.docs[1].get();
  EXPECT_EQ(buffer_to_string(&doc->buffer), "local speed = 1\nreturn speed\n");
  EXPECT_EQ(buffer_to_string(&other->buffer), "local x = speed\n");
  buffer_undo(&doc->buffer);
  buffer_undo(&other->buffer);
  EXPECT_EQ(buffer_to_string(&doc->buffer), "local value = 1\nreturn value\n");
  EXPECT_EQ(buffer_to_string(&other->buffer), "local x = value\n");
  // The held answer came after the latest one: it was not taken.
  ASSERT_TRUE(Pump([&] { return GlobalCode.lsp.client.pending.empty(); }));
  ASSERT_EQ(GlobalCode.lsp.client.code_actions.size(), 1u);
  EXPECT_EQ(GlobalCode.lsp.client.code_actions[0].title, "Rename in both");
}

// Rows the server gave for main.lua must not be shown for another document.
TEST_F(CodeActionsServer, WithoutANewRequestOnlyTheEditorsOwnFixesShow) {
  dir = Test_TempDir("tovek_code_actions_stale_");
  const Json fix = Action("Server fix", {{tovek::lsp::file_uri((dir / "main.lua").string()),
                                          Json::array({{{"range", Range(0, 0, 0)}, {"newText", "x"}}})}});
  Start({{"textDocument/codeAction", Json::array({{{"result", Json::array({fix})}}})}},
        {{"main.lua", "local a = 1\n"}, {"notes.txt", "Input.is_action_pressed(\"dash\")\n"}});
  if (HasFatalFailure()) return;
  Gui_Headless gui(1000, 700);
  const auto draw = [&] { Draw(); };
  Code_CmdCodeActions(&state);
  ASSERT_TRUE(Pump([&] {
    gui.frame(draw);
    return Drive_Find("code.action:0") != nullptr;
  }));
  // A document the server is not told about: no request, no stored rows.
  Code_Doc* notes = Editor_OpenScript(&state, (dir / "notes.txt").string());
  ASSERT_NE(notes, nullptr);
  // Column 26 lies inside "dash", whose opening quote is at 24.
  code_set_single_cursor(notes, {0, 26});
  // notes.txt is not a document the server is told about, so no request goes out and waiting stays
  // false.
  Code_CmdCodeActions(&state);
  EXPECT_FALSE(acts.waiting);
  gui.frame(draw);
  gui.frame(draw);
  // Only the editor's own input-action row is listed; the server's earlier row is not reused.
  EXPECT_NE(Drive_Find("code.action:0"), nullptr);
  EXPECT_EQ(Drive_Find("code.action:1"), nullptr);
}

// get_node on another node than the script's: the path goes from that node
// when the text names it from self.node, and no fix is offered when it does
// not (no path could be written).
TEST_F(CodeActionsScene, ThePickerWritesThePathFromTheNodeTheCallIsMadeOn) {
  // Called on get_parent(), the call runs on root, so Player is written by its name alone.
  doc->buffer.lines[2] = "  local p = self.node:get_parent():get_node(\"Playr\")";
  PickOnLine2(static_cast<int64_t>(doc->buffer.lines[2].find('"')) + 2, "player");
  EXPECT_EQ(doc->buffer.lines[2], "  local p = self.node:get_parent():get_node(\"Player\")");
  // An unknown variable, or a parent read as a field rather than through get_parent(), names no
  // node the path could start from, so no fix is offered.
  for (const char* line : {"  local p = other:get_node(\"Playr\")", "  local p = self.node.parent:get_node(\"Playr\")"}) {
    SCOPED_TRACE(line);
    doc->buffer.lines[2] = line;
    code_set_single_cursor(doc, {2, static_cast<int64_t>(std::string(line).find('"')) + 2});
    Code_CmdCodeActions(&state);
    EXPECT_TRUE(Titles().empty());
  }
}

}  // namespace
