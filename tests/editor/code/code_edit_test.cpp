// Typing in a code document: bracket pairs, Enter between a block opener and
// its closer, Backspace over a pair, line comments, typing runs as one undo
// step, the find bar's commands, and class names of new scripts.

#include <gtest/gtest.h>

#include <string>

#include "editor/code/code_carets.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_find_bar.h"
#include "editor/code/code_structure.h"
#include "editor/code/code_window.h"
#include "editor/shell/settings.h"
#include "editor/code/new_script.h"
#include "editor/shell/editor_state.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/line_commands.h"

namespace {

// A Lua document holding `text` with one caret at `at`.
struct Edit_Fixture {
  Code_Doc doc;
  Edit_Fixture(std::string_view text, Text_Pos at, std::string_view path = "/p/a.lua") {
    buffer_init(&doc.buffer);
    buffer_set_text(&doc.buffer, text);
    doc.language = code_language_for(path);
    doc.is_lua = doc.language.name == "lua";
    code_set_single_cursor(&doc, at);
  }
  ~Edit_Fixture() {
    Token_CacheDestroy(&doc.token_cache);
    buffer_destroy(&doc.buffer);
  }
  std::string text() const { return buffer_to_string(&doc.buffer); }
  Text_Pos caret() const { return {doc.buffer.cursors.back().line, doc.buffer.cursors.back().col}; }
};

TEST(CodeTyping, OpenerAtLineEndTypesThePairAndTheCloserStepsOver) {
  Edit_Fixture f("x = f", {0, 5});
  code_type(&f.doc, "(", true);
  EXPECT_EQ(f.text(), "x = f()");
  EXPECT_EQ(f.caret(), (Text_Pos{0, 6}));
  code_type(&f.doc, ")", true);
  EXPECT_EQ(f.text(), "x = f()");
  EXPECT_EQ(f.caret(), (Text_Pos{0, 7}));
}

TEST(CodeTyping, KeysArrivingTogetherInOneFrameFollowThePairRulesOneByOne) {
  // "(" alone auto-closes; the rest comes in one frame and steps over the
  // quote and the parenthesis that were typed for it.
  Edit_Fixture f("local a = n:", {0, 12});
  for (const char* frame : {"get_child", "(", "\"Anim\")"}) code_type(&f.doc, frame, true);
  EXPECT_EQ(f.text(), "local a = n:get_child(\"Anim\")");
  EXPECT_EQ(f.caret(), (Text_Pos{0, 29}));
  // A whole call in one frame comes out the same as typed key by key.
  Edit_Fixture g("", {0, 0});
  code_type(&g.doc, "f(x, {1, \"s\"}) -- (", true);
  Edit_Fixture h("", {0, 0});
  for (char c : std::string_view("f(x, {1, \"s\"}) -- (")) code_type(&h.doc, std::string(1, c), true);
  EXPECT_EQ(g.text(), h.text());
  EXPECT_EQ(g.text(), "f(x, {1, \"s\"}) -- (");
}

TEST(CodeTyping, PairRulesFollowWhatSurroundsTheCaret) {
  struct Row {
    const char* text;
    Text_Pos at;
    const char* typed;
    bool auto_close;
    const char* want;
  };
  const Row rows[] = {
      {"x", {0, 0}, "(", true, "(x"},                  // before a word: the opener alone
      {"f()", {0, 2}, "(", true, "f(())"},            // before a closer: the pair
      {"it", {0, 2}, "'", true, "it'"},                // a quote after a letter
      {"s = \"a  b\"", {0, 7}, "'", true, "s = \"a ' b\""},  // a quote inside a string
      {"x = ", {0, 4}, "\"", true, "x = \"\""},
      {"x = f", {0, 5}, "(", false, "x = f("},          // pairs off
      {"-- c", {0, 4}, "(", true, "-- c("},             // in a comment to the line end
  };
  for (const Row& r : rows) {
    Edit_Fixture f(r.text, r.at);
    code_type(&f.doc, r.typed, r.auto_close);
    EXPECT_EQ(f.text(), r.want) << r.text;
  }
}

TEST(CodeTyping, AnOpenerWrapsTheSelectionAndKeepsItSelected) {
  Edit_Fixture f("a bc d", {0, 2});
  Cursor& c = f.doc.buffer.cursors[0];
  c.anchor_col = 2, c.col = 4, c.has_selection = true;
  code_type(&f.doc, "{", true);
  EXPECT_EQ(f.text(), "a {bc} d");
  const Selection_Range r = selection_range(f.doc.buffer.cursors[0]);
  EXPECT_EQ(r.start, (Text_Pos{0, 3}));
  EXPECT_EQ(r.end, (Text_Pos{0, 5}));
}

TEST(CodeTyping, BackspaceBetweenAPairRemovesBoth) {
  Edit_Fixture f("f()", {0, 2});
  EXPECT_TRUE(code_delete_pair(&f.doc));
  EXPECT_EQ(f.text(), "f");
  Edit_Fixture g("(x", {0, 1});
  EXPECT_FALSE(code_delete_pair(&g.doc));
  EXPECT_EQ(g.text(), "(x");
}

TEST(CodeTyping, ATypingRunIsOneUndoStep) {
  Edit_Fixture f("", {0, 0});
  for (const char* ch : {"a", "b", "c"}) code_type(&f.doc, ch, true);
  EXPECT_EQ(f.text(), "abc");
  buffer_undo(&f.doc.buffer);
  EXPECT_EQ(f.text(), "");
}

TEST(CodeNewline, EnterBetweenThenAndEndGivesThreeLinesWithTheCaretIndented) {
  Edit_Fixture f("  if a then end", {0, 12});
  code_newline(&f.doc, 4);
  EXPECT_EQ(f.text(), "  if a then \n      \n  end");
  EXPECT_EQ(f.caret(), (Text_Pos{1, 6}));
  ASSERT_EQ(f.doc.buffer.cursors.size(), 1u);
}

TEST(CodeNewline, IndentsAfterBlockOpenersOnly) {
  struct Row {
    const char* line;
    const char* want;
  };
  const Row rows[] = {
      {"if a then", "if a then\n    "},
      {"print(x)", "print(x)\n"},                                 // a call
      {"local function f(a)", "local function f(a)\n    "},     // a function header
      {"x = 1 -- then", "x = 1 -- then\n"},                       // the comment is cut first
      {"t = {", "t = {\n    "},
  };
  for (const Row& r : rows) {
    Edit_Fixture f(r.line, {0, static_cast<int64_t>(std::string_view(r.line).size())});
    code_newline(&f.doc, 4);
    EXPECT_EQ(f.text(), r.want) << r.line;
  }
  // Other languages keep the indentation only.
  Edit_Fixture f("  if a then", {0, 11}, "/p/a.glsl");
  code_newline(&f.doc, 4);
  EXPECT_EQ(f.text(), "  if a then\n  ");
}

TEST(CodeComment, TogglesAtTheSmallestIndentationAndBack) {
  const char* text = "    a()\n        b()\n    c()";
  Edit_Fixture f(text, {0, 0});
  Cursor& c = f.doc.buffer.cursors[0];
  c.has_selection = true, c.line = 2, c.col = 7;
  EditorState state;
  code_toggle_comment(&state, &f.doc);
  EXPECT_EQ(f.text(), "    -- a()\n    --     b()\n    -- c()");
  code_toggle_comment(&state, &f.doc);
  EXPECT_EQ(f.text(), text);
}

class CodeFindCommands : public testing::Test {
 protected:
  void SetUp() override { GlobalCode.find = Code_Find{}; }
  void TearDown() override { GlobalCode.find = Code_Find{}; }
};

TEST_F(CodeFindCommands, ReplaceAllIsOneUndoStepAndLogsTheCount) {
  std::string text, want;
  for (int i = 0; i < 6; ++i) text += "foo x foo\n", want += "bar x bar\n";
  Edit_Fixture f(text, {3, 2});
  GlobalCode.find.query = "foo";
  GlobalCode.find.replace_text = "bar";
  EditorState state;
  Code_ReplaceAll(&state, &f.doc);
  EXPECT_EQ(f.text(), want);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "Replaced 12 occurrence(s)");
  EXPECT_EQ(f.caret(), (Text_Pos{0, 0}));
  buffer_undo(&f.doc.buffer);
  EXPECT_EQ(f.text(), text);
}

TEST_F(CodeFindCommands, ReplaceUsesGroupsOfTheSelectedMatch) {
  Edit_Fixture f("ab", {0, 0});
  GlobalCode.find = Code_Find{};
  GlobalCode.find.query = "(a)(b)";
  GlobalCode.find.use_regex = true;
  GlobalCode.find.replace_text = "$2$1$3 $x$";
  Code_CmdFindStep(&f.doc, +1);  // selects the match
  EXPECT_EQ(f.text(), "ab");
  Code_CmdReplaceCurrent(&f.doc);
  EXPECT_EQ(f.text(), "ba $x$");
}

TEST_F(CodeFindCommands, StepsWrapAround) {
  Edit_Fixture f("x a x a x", {0, 0});
  GlobalCode.find.query = "x";
  std::vector<int64_t> starts;
  for (int i = 0; i < 4; ++i) {
    Code_CmdFindStep(&f.doc, +1);
    starts.push_back(selection_range(f.doc.buffer.cursors[0]).start.col);
  }
  EXPECT_EQ(starts, (std::vector<int64_t>{0, 4, 8, 0}));
  Code_CmdFindStep(&f.doc, -1);
  EXPECT_EQ(selection_range(f.doc.buffer.cursors[0]).start.col, 8);
}

TEST_F(CodeFindCommands, SearchesAgainOnlyWhenTheTextQueryOrOptionsChange) {
  Edit_Fixture f("x a x\na x", {0, 0});
  GlobalCode.find.query = "x";
  const int64_t before = GlobalCode.find.found.runs;
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(code_find_all(&f.doc).size(), 3u);
  EXPECT_EQ(GlobalCode.find.found.runs, before + 1);
  buffer_insert_text(&f.doc.buffer, 1, 0, "x", buffer_begin_group(&f.doc.buffer));
  EXPECT_EQ(code_find_all(&f.doc).size(), 4u);
  GlobalCode.find.query = "a";
  EXPECT_EQ(code_find_all(&f.doc).size(), 2u);
  GlobalCode.find.use_regex = true;
  GlobalCode.find.query = "\\ba";  // not the "a" of "xa"
  EXPECT_EQ(code_find_all(&f.doc).size(), 1u);
  EXPECT_EQ(code_find_all(&f.doc).size(), 1u);
  EXPECT_EQ(GlobalCode.find.found.runs, before + 4);
}

TEST_F(CodeFindCommands, ReplaceSeesTheTextAroundTheMatch) {
  Edit_Fixture f("ba a", {0, 0});
  GlobalCode.find.query = "\\Ba";
  GlobalCode.find.use_regex = true;
  GlobalCode.find.replace_text = "[$0]";
  Code_CmdFindStep(&f.doc, +1);
  Code_CmdReplaceCurrent(&f.doc);
  EXPECT_EQ(f.text(), "b[a] a");
}

TEST(ScriptClassName, JoinsWordsAndNeverStartsWithADigit) {
  const std::pair<const char*, const char*> rows[] = {
      {"player_controller", "PlayerController"}, {"enemy-ai", "EnemyAi"}, {"player_2", "Player2"},
      {"a__b", "AB"}, {"myHUD", "MyHUD"}, {"3d_view", "_3dView"}, {"", ""}};
  for (const auto& [name, want] : rows) EXPECT_EQ(script_class_name(name), want) << name;
}

}  // namespace

namespace {

TEST(CodeLineCommands, JoinLinesLeavesOneSpaceAtTheJoin) {
  struct Row {
    const char* text;
    std::vector<int64_t> caret_lines;
    const char* want;
  };
  const Row rows[] = {
      {"a   \n    b", {0}, "a b"},
      {"a\n   \nc", {0}, "a\nc"},                   // a blank next line: no space
      {"1\n2\n3\n4\n5\n6", {1, 4}, "1\n2 3\n4\n5 6"},  // carets on lines 2 and 5
      {"x\ny", {1}, "x\ny"},                         // the last line is left alone
  };
  for (const Row& r : rows) {
    Edit_Fixture f(r.text, {r.caret_lines[0], 0});
    for (size_t i = 1; i < r.caret_lines.size(); ++i) {
      Cursor c{};
      c.line = c.anchor_line = r.caret_lines[i];
      f.doc.buffer.cursors.push_back(c);
    }
    EditorState state;
    code_join_lines(&state, &f.doc);
    EXPECT_EQ(f.text(), r.want) << r.text;
    buffer_undo(&f.doc.buffer);
    EXPECT_EQ(f.text(), r.text) << "one undo step: " << r.text;
  }
  Edit_Fixture f("ab  \n  cd", {0, 1});
  EditorState state;
  code_join_lines(&state, &f.doc);
  EXPECT_EQ(f.caret(), (Text_Pos{0, 2}));
}

// Toggle Comment, Move Line and Duplicate Line take lines and put them
// only where they start and end outside strings and comments that run over
// several lines: no code goes into one, no text of one comes out as code.
TEST(CodeLineCommands, LineEditsStayOutOfMultiLineStringsAndComments) {
  using Command = void (*)(EditorState*, Code_Doc*);
  const Command comment = [](EditorState* s, Code_Doc* d) { code_toggle_comment(s, d); };
  const Command up = [](EditorState* s, Code_Doc* d) { code_move_lines(s, d, -1); };
  const Command down = [](EditorState* s, Code_Doc* d) { code_move_lines(s, d, +1); };
  const Command duplicate = [](EditorState* s, Code_Doc* d) { code_duplicate_lines(s, d, true); };
  const Command indent = [](EditorState* s, Code_Doc* d) {
    code_edit_keeping_lua_valid(s, d, [](Buffer* b, int64_t) { buffer_indent(b, false); }, "indent refused");
  };
  const std::string comment_no = "Cannot toggle comments on lines of a multi-line string or comment";
  const std::string move_no = "Cannot move lines into or out of a multi-line string or comment";
  const std::string duplicate_no = "Cannot duplicate lines of a multi-line string or comment";
  const char* const string_lines = "local a = 1\nlocal s = [[\nx\n]]\nlocal b = 2\nreturn s\n";
  const char* const level_two = "local s = [==[\na ]] b\n]==]\nprint(s)\n";
  const char* const long_comment = "--[[\nc\n]]\nprint(1)\nprint(2)\n";
  const char* const continued = "local s = \"a\\\nb\"\nprint(s)\n";
  const char* const skipped = "local s = 'a\\z\n\n   b'\nprint(s)\n";
  struct Row {
    Command command;
    const char* text;
    int64_t first, last;  // the lines selected (one line: a caret)
    const char* want;     // nullptr: the text stays and `message` is logged
    std::string message;
  };
  const Row rows[] = {
      // Inside a long string, on its last line, on the line that opens it.
      {comment, string_lines, 2, 2, nullptr, comment_no},
      {comment, string_lines, 3, 3, nullptr, comment_no},
      {comment, string_lines, 1, 1, nullptr, comment_no},
      {comment, level_two, 1, 1, nullptr, comment_no},
      {comment, continued, 1, 1, nullptr, comment_no},
      {comment, skipped, 2, 2, nullptr, comment_no},
      {comment, long_comment, 1, 1, nullptr, comment_no},
      // The whole statement, the string with it.
      {comment, string_lines, 1, 3, "local a = 1\n-- local s = [[\n-- x\n-- ]]\nlocal b = 2\nreturn s\n", ""},
      {comment, "local a = 1\n-- local s = [[\n-- x\n-- ]]\nreturn a\n", 1, 3,
       "local a = 1\nlocal s = [[\nx\n]]\nreturn a\n", ""},
      // Uncommenting one line would open a long string taking in the code below.
      {comment, "-- print [[\nlocal y = 1\n-- ]]\nreturn y\n", 0, 0, nullptr,
       "Cannot uncomment: the lines would open a multi-line string or comment"},
      // Code around long strings is moved and commented as before.
      {comment, "local s = [[x]]\nreturn s\n", 0, 0, "-- local s = [[x]]\nreturn s\n", ""},
      {comment, string_lines, 4, 4, "local a = 1\nlocal s = [[\nx\n]]\n-- local b = 2\nreturn s\n", ""},
      // Moving a line over the first or last line of a long string, or out
      // of and into a comment or a continued string.
      {down, string_lines, 0, 0, nullptr, move_no},
      {up, string_lines, 4, 4, nullptr, move_no},
      {up, string_lines, 2, 2, nullptr, move_no},
      {down, level_two, 1, 1, nullptr, move_no},
      {up, level_two, 3, 3, nullptr, move_no},
      {up, long_comment, 3, 3, nullptr, move_no},
      {down, long_comment, 1, 1, nullptr, move_no},
      {up, continued, 2, 2, nullptr, move_no},
      {down, continued, 0, 0, nullptr, move_no},
      // Selections reaching into or out of a comment.
      {down, long_comment, 1, 3, nullptr, move_no},
      {down, "print(1)\nprint(2)\n--[[\nc\n]]\n", 0, 1, nullptr, move_no},
      {up, "local s = [[\nx\n]]\nprint(1)\nprint(2)\n", 2, 4, nullptr, move_no},
      // The whole statement moves; lines after a string closes move.
      {down, string_lines, 1, 3, "local a = 1\nlocal b = 2\nlocal s = [[\nx\n]]\nreturn s\n", ""},
      {up, string_lines, 1, 3, "local s = [[\nx\n]]\nlocal a = 1\nlocal b = 2\nreturn s\n", ""},
      {up, long_comment, 4, 4, "--[[\nc\n]]\nprint(2)\nprint(1)\n", ""},
      {down, "local s = [[x]]\nlocal t = 1\nreturn s, t\n", 0, 0, "local t = 1\nlocal s = [[x]]\nreturn s, t\n", ""},
      // Copies of lines inside or at the edge of a string go into it.
      {duplicate, string_lines, 2, 2, nullptr, duplicate_no},
      {duplicate, string_lines, 3, 3, nullptr, duplicate_no},
      {duplicate, continued, 0, 0, nullptr, duplicate_no},
      {duplicate, string_lines, 1, 3,
       "local a = 1\nlocal s = [[\nx\n]]\nlocal s = [[\nx\n]]\nlocal b = 2\nreturn s\n", ""},
      // Indenting changes the text of a string, not that of a long comment.
      {indent, continued, 1, 1, nullptr, "indent refused"},
      {indent, level_two, 1, 1, nullptr, "indent refused"},
      {indent, long_comment, 1, 1, "--[[\n    c\n]]\nprint(1)\nprint(2)\n", ""},
  };
  for (const Row& r : rows) {
    Edit_Fixture f(r.text, {r.first, 0});
    if (r.last > r.first) {
      Cursor& c = f.doc.buffer.cursors[0];
      c.has_selection = true, c.line = r.last + 1, c.col = 0;
    }
    EditorState state;
    r.command(&state, &f.doc);
    const std::string logged = state.log.empty() ? std::string() : state.log.back().message;
    EXPECT_EQ(f.text(), r.want ? r.want : r.text) << r.text << " lines " << r.first << ".." << r.last;
    EXPECT_EQ(logged, r.message) << r.text << " lines " << r.first << ".." << r.last;
  }
}

TEST(CodeLineCommands, DeleteToLineStartCutsUpToTheRightmostCaret) {
  Edit_Fixture f("abcdef\nxy", {0, 2});
  Cursor c{};
  c.line = c.anchor_line = 0;
  c.col = c.anchor_col = 4;
  f.doc.buffer.cursors.push_back(c);
  code_delete_to_line_start(&f.doc);
  EXPECT_EQ(f.text(), "ef\nxy");
  ASSERT_EQ(f.doc.buffer.cursors.size(), 1u);
  EXPECT_EQ(f.caret(), (Text_Pos{0, 0}));
}

}  // namespace

namespace {

TEST(CodeStructure, MatchingBracketJumpsBetweenPartnersAndOutOfArguments) {
  //                 0123456789012345678
  Edit_Fixture f("f(a[1], \")\", {b})", {0, 17});
  Code_CmdMatchingBracket(&f.doc);  // just after ")"
  EXPECT_EQ(f.caret(), (Text_Pos{0, 1}));
  Code_CmdMatchingBracket(&f.doc);  // at "("
  EXPECT_EQ(f.caret(), (Text_Pos{0, 16}));
  code_set_single_cursor(&f.doc, {0, 7});  // inside the arguments, at no bracket
  Code_CmdMatchingBracket(&f.doc);
  EXPECT_EQ(f.caret(), (Text_Pos{0, 16}));  // the ")" in the string is passed over
}

TEST(CodeStructure, PairsFollowEditsAcrossLines) {
  Edit_Fixture f("t = {\n  a = (1),\n}", {0, 0});
  const Code_Structure& s = code_structure(&f.doc);
  ASSERT_EQ(s.pairs.size(), 2u);
  EXPECT_EQ(s.pairs[0].close, (Text_Pos{2, 0}));
  buffer_insert_text(&f.doc.buffer, 1, 0, "[", buffer_begin_group(&f.doc.buffer));
  const Code_Structure& again = code_structure(&f.doc);
  ASSERT_EQ(again.pairs.size(), 3u);
  EXPECT_FALSE(again.pairs[1].matched);  // "[" has no closer
  EXPECT_TRUE(again.pairs[0].matched);
}

}  // namespace

namespace {

std::vector<std::string> selections(const Code_Doc& doc) {
  std::vector<std::string> out;
  for (const Cursor& c : doc.buffer.cursors) {
    const Selection_Range r = selection_range(c);
    out.push_back(std::to_string(r.start.line) + ":" + std::to_string(r.start.col) + "-" + std::to_string(r.end.col));
  }
  return out;
}

TEST(CodeOccurrences, SelectNextSelectsTheWordThenAddsCaretsWrappingAround) {
  Edit_Fixture f("ab x ab\nab", {0, 5});
  Code_CmdSelectNextOccurrence(&f.doc);  // the word under the caret
  EXPECT_EQ(selections(f.doc), (std::vector<std::string>{"0:5-7"}));
  Code_CmdSelectNextOccurrence(&f.doc);
  Code_CmdSelectNextOccurrence(&f.doc);  // wraps to the first
  EXPECT_EQ(selections(f.doc), (std::vector<std::string>{"0:5-7", "1:0-2", "0:0-2"}));
  Code_CmdSelectNextOccurrence(&f.doc);  // every match is taken
  EXPECT_EQ(f.doc.buffer.cursors.size(), 3u);
}

TEST(CodeOccurrences, SelectAllFromAWordIsWholeWord) {
  Edit_Fixture f("ab abc ab", {0, 0});
  Code_CmdSelectAllOccurrences(&f.doc);
  EXPECT_EQ(selections(f.doc), (std::vector<std::string>{"0:0-2", "0:7-9"}));
}

// Each caret as "line:col", or "anchor>caret" when it selects.
std::string carets(const Code_Doc& doc) {
  std::string out;
  for (const Cursor& c : doc.buffer.cursors) {
    if (!out.empty()) out += ' ';
    const std::string at = std::to_string(c.line) + ":" + std::to_string(c.col);
    if (c.has_selection) out += std::to_string(c.anchor_line) + ":" + std::to_string(c.anchor_col) + ">";
    out += at;
  }
  return out;
}

TEST(CodeCarets, AddCursorBelowKeepsTheVisualColumnAcrossATabAndUndoCursorTakesItBack) {
  Edit_Fixture f("abcdefgh\n\tabcdef", {0, 6});
  Code_CmdAddCursor(&f.doc, +1, 4);
  EXPECT_EQ(carets(f.doc), "0:6 1:3");  // visual column 6 is byte 3 after the tab
  Code_CmdUndoCursor(&f.doc);
  EXPECT_EQ(carets(f.doc), "0:6");
  Code_CmdUndoCursor(&f.doc);  // nothing saved: nothing changes
  EXPECT_EQ(carets(f.doc), "0:6");
}

TEST(CodeCarets, AddCursorAboveTheFirstLineDoesNothingAndSavesNothing) {
  Edit_Fixture f("ab\ncd", {0, 1});
  Code_CmdAddCursor(&f.doc, -1, 4);
  EXPECT_EQ(carets(f.doc), "0:1");
  EXPECT_TRUE(f.doc.cursor_history.empty());
}

TEST(CodeCarets, UndoCursorClampsASavedCaretIntoShorterText) {
  Edit_Fixture f("abcdef\nxy", {0, 6});
  code_cursor_history_push(&f.doc);
  buffer_set_text(&f.doc.buffer, "ab");
  code_set_single_cursor(&f.doc, {0, 0});
  Code_CmdUndoCursor(&f.doc);
  EXPECT_EQ(carets(f.doc), "0:2");
}

TEST(CodeCarets, CursorsToLineEndsLeaveOutALastLineSelectedOnlyAtItsStart) {
  Edit_Fixture f("a\nbb\nccc\ndddd\neeeee\nffffff\n", {5, 0});
  Cursor& c = f.doc.buffer.cursors[0];
  c.anchor_line = 2, c.anchor_col = 3, c.has_selection = true;
  Code_CmdCursorsAtLineEnds(&f.doc);
  EXPECT_EQ(carets(f.doc), "2:3 3:4 4:5");
  Code_CmdUndoCursor(&f.doc);
  EXPECT_EQ(carets(f.doc), "2:3>5:0");
}

TEST(CodeCarets, SkipOccurrenceMovesTheSelectionToTheNextMatch) {
  Edit_Fixture f("ab ab ab", {0, 2});
  Cursor& c = f.doc.buffer.cursors[0];
  c.anchor_col = 0, c.has_selection = true;
  Code_CmdSkipOccurrence(&f.doc);
  EXPECT_EQ(carets(f.doc), "0:3>0:5");
}

TEST(CodeCarets, ExpandSelectionGrowsOutwardAndShrinkWalksBack) {
  Edit_Fixture f("function f()\n  call(x, \"ab cd\")\n  y()\nend\n", {1, 12});
  const char* const steps[] = {
      "1:11>1:13",  // the word
      "1:11>1:16",  // inside the quotes
      "1:10>1:17",  // the string
      "1:7>1:17",   // the arguments
      "1:6>1:18",   // with the parentheses
      "1:2>1:18",   // the line without its indentation
      "1:0>2:5",    // the block's inner lines
      "0:0>3:3",    // the block
      "0:0>4:0",    // the document
  };
  for (const char* want : steps) {
    Code_CmdExpandSelection(&f.doc);
    EXPECT_EQ(carets(f.doc), want);
  }
  Code_CmdExpandSelection(&f.doc);  // nothing larger
  EXPECT_EQ(carets(f.doc), "0:0>4:0");
  for (size_t i = std::size(steps) - 1; i-- > 0;) {
    Code_CmdShrinkSelection(&f.doc);
    EXPECT_EQ(carets(f.doc), steps[i]);
  }
  Code_CmdShrinkSelection(&f.doc);
  EXPECT_EQ(carets(f.doc), "1:12");
  EXPECT_TRUE(f.doc.expand_history.empty());
}

TEST(CodeCarets, ExpandAfterAHandMadeSelectionStartsAgain) {
  Edit_Fixture f("x = f(ab)", {0, 7});
  Code_CmdExpandSelection(&f.doc);
  EXPECT_EQ(carets(f.doc), "0:6>0:8");
  code_set_single_cursor(&f.doc, {0, 0});
  Code_CmdShrinkSelection(&f.doc);  // the selection changed: nothing to walk back to
  EXPECT_EQ(carets(f.doc), "0:0");
  EXPECT_TRUE(f.doc.expand_history.empty());
}

TEST(CodeCarets, SelectInsideTakesTheInnermostQuotesThenBrackets) {
  Edit_Fixture f("t = {a, \"xy\"}", {0, 10});
  Code_CmdSelectInside(&f.doc);
  EXPECT_EQ(carets(f.doc), "0:9>0:11");
  Code_CmdSelectInside(&f.doc);
  EXPECT_EQ(carets(f.doc), "0:5>0:12");
  Code_CmdSelectInside(&f.doc);  // nothing encloses the braces' inside
  EXPECT_EQ(carets(f.doc), "0:5>0:12");
}

TEST(CodeStatusLine, ShowsTheFirstCaretsColumnWithTabsExpanded) {
  const int saved = GlobalSettings.tab_width;
  GlobalSettings.tab_width = 4;
  struct Row {
    const char* text;
    Text_Pos first;
    const char* want;
  };
  const Row rows[] = {
      {"\tx", {0, 1}, "Ln 1, Col 5"},   // after one tab
      {"\tx", {0, 0}, "Ln 1, Col 1"},   // the line start
      {"ab\tx", {0, 3}, "Ln 1, Col 5"},  // a tab after two characters
      {"a\n\xC3\xA9t", {1, 2}, "Ln 2, Col 2"},  // one character of two bytes
  };
  for (const Row& r : rows) {
    Edit_Fixture f(r.text, r.first);
    Cursor second = f.doc.buffer.cursors[0];  // a later caret does not count
    second.line = 0, second.col = 0;
    f.doc.buffer.cursors.push_back(second);
    EXPECT_EQ(Code_StatusPosition(f.doc), r.want) << r.text;
  }
  GlobalSettings.tab_width = saved;
}

}  // namespace
