// Lua rewrites of the active script: each gives its text and carets, a
// refusal its one console line and no change, and one Undo gives the text
// back exactly.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_refactor.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "tests/test_dirs.h"

namespace {

namespace fs = std::filesystem;

using Command = void (*)(EditorState*);

Cursor caret_at(int64_t line, int64_t col, int64_t anchor_line, int64_t anchor_col) {
  Cursor c{};
  c.line = line, c.col = col, c.anchor_line = anchor_line, c.anchor_col = anchor_col;
  c.has_selection = line != anchor_line || col != anchor_col;
  return c;
}

class CodeRefactor : public testing::Test {
 protected:
  CodeRefactor() {
    dir = Test_TempDir("tovek_code_refactor_");
    state.projectDir = dir.string();
    saved = GlobalSettings;
    GlobalSettings.tab_width = 2;
  }
  ~CodeRefactor() override {
    Code_CloseAll();
    GlobalSettings = saved;
    fs::remove_all(dir);
  }
  // Opens a script holding `text` with the given carets (the last primary).
  Code_Doc* Open(const std::string& text, std::vector<Cursor> carets) {
    Code_CloseAll();
    WriteText((dir / "scripts/a.lua").string(), text);
    Code_Doc* doc = Editor_OpenScript(&state, (dir / "scripts/a.lua").string());
    EXPECT_NE(doc, nullptr);
    if (doc != nullptr) doc->buffer.cursors = std::move(carets);
    return doc;
  }
  std::string Text(Code_Doc* doc) const { return buffer_to_string(&doc->buffer); }
  std::string LastLog() const { return state.log.empty() ? std::string() : state.log.back().message; }

  // Runs a command on `text` and checks the result: `want` empty means a
  // refusal logging `message` with nothing changed; otherwise the new text,
  // which one Undo takes back exactly.
  void Check(Command command, const std::string& text, Cursor at, const std::string& want, const std::string& message) {
    SCOPED_TRACE(text);
    Code_Doc* doc = Open(text, {at});
    ASSERT_NE(doc, nullptr);
    const size_t undo_before = doc->buffer.undo_stack.size();
    state.log.clear();
    command(&state);
    if (want.empty()) {
      EXPECT_EQ(Text(doc), text);
      EXPECT_EQ(doc->buffer.undo_stack.size(), undo_before);
      EXPECT_EQ(LastLog(), message);
      return;
    }
    EXPECT_EQ(Text(doc), want);
    if (!message.empty()) {
      EXPECT_EQ(LastLog(), message);
    }
    after = doc->buffer.cursors;
    for (const Cursor& c : doc->buffer.cursors) {
      ASSERT_LT(c.line, static_cast<int64_t>(doc->buffer.lines.size()));
      EXPECT_LE(c.col, static_cast<int64_t>(doc->buffer.lines[static_cast<size_t>(c.line)].size()));
    }
    buffer_undo(&doc->buffer);
    EXPECT_EQ(Text(doc), text);
  }

  fs::path dir;
  EditorState state;
  Editor_Settings saved;
  std::vector<Cursor> after;  // the carets the last changing command left
};

TEST_F(CodeRefactor, ExtractLocalDeclaresTheTrimmedExpressionAndSelectsBothNames) {
  // Either direction of the selection gives the same result.
  for (const Cursor at : {caret_at(0, 11, 0, 6), caret_at(0, 6, 0, 11)}) {
    Check(Code_CmdExtractLocal, "  x = a + b\n", at, "  local value = a + b\n  x = value\n", "");
    const std::vector<Cursor>& cs = after;
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[0].anchor_col, 8);
    EXPECT_EQ(cs[0].col, 13);
    EXPECT_EQ(cs[1].line, 1);  // the primary: the name where the expression was
    EXPECT_EQ(cs[1].anchor_col, 6);
    EXPECT_EQ(cs[1].col, 11);
  }
  // Blanks inside the selection go with it.
  Check(Code_CmdExtractLocal, "print(1, a + b )", caret_at(0, 15, 0, 8), "local value = a + b\nprint(1,value)", "");
  const char* refusal = "Select an expression on one line to extract it";
  Check(Code_CmdExtractLocal, "x = a + b", caret_at(0, 5, 0, 5), "", refusal);
  Check(Code_CmdExtractLocal, "x = a\ny = b", caret_at(1, 2, 0, 2), "", refusal);
}

TEST_F(CodeRefactor, ExtractMethodMovesTheLinesBelowTheFunction) {
  const std::string klass =
      "local Player = {}\nfunction Player:update(dt)\n  local a = 1\n  local b = 2\n\n  print(a + b)\nend\nreturn Player\n";
  // A drag ending at column 0 of the "end" line takes the four lines above it.
  Check(Code_CmdExtractMethod, klass, caret_at(6, 0, 2, 0),
        "local Player = {}\nfunction Player:update(dt)\n  self:new_method()\nend\n\n"
        "function Player:new_method()\n  local a = 1\n  local b = 2\n\n  print(a + b)\nend\nreturn Player\n",
        "");
  const std::vector<Cursor>& cs = after;
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].line, 2);
  EXPECT_EQ(cs[0].anchor_col, 7);
  EXPECT_EQ(cs[0].col, 17);
  EXPECT_EQ(cs[1].line, 5);
  EXPECT_EQ(cs[1].anchor_col, 16);
  EXPECT_EQ(cs[1].col, 26);
  // Without a returned class: a local function.
  Check(Code_CmdExtractMethod, "local function f()\n  print(1)\nend\n", caret_at(1, 5, 1, 2),
        "local function f()\n  new_method()\nend\n\nlocal function new_method()\n  print(1)\nend\n", "");
  const char* outside = "Extract Method works on lines inside a function";
  Check(Code_CmdExtractMethod, "x = 1\ny = 2\n", caret_at(1, 0, 0, 0), "", outside);
  // A selection reaching the function's last line is refused.
  Check(Code_CmdExtractMethod, klass, caret_at(6, 3, 2, 0), "", outside);
  Check(Code_CmdExtractMethod, klass, caret_at(2, 3, 2, 3), "", "Select the lines to extract into a method");
}

TEST_F(CodeRefactor, InlineVariableReplacesReadsUntilTheNameIsAssignedAgain) {
  // Fields, methods, strings, comments and calls are not uses; the scan
  // stops at a line declaring a name that begins with it, where only the
  // read after "=" is replaced.
  Check(Code_CmdInlineVariable,
        "local count = 3\nprint(count, obj.count, obj:count(), \"count\") -- count\ncount(1)\nlocal countdown = count\n"
        "print(count)\n",
        caret_at(0, 2, 0, 2),
        "print(3, obj.count, obj:count(), \"count\") -- count\ncount(1)\nlocal countdown = 3\nprint(count)\n",
        "Inlined count at 2 use(s)");
  Check(Code_CmdInlineVariable, "local v = a + b\nx = v * 2", caret_at(0, 0, 0, 0), "x = (a + b) * 2",
        "Inlined v at 1 use(s)");
  Check(Code_CmdInlineVariable, "local count = 3\nx = 1", caret_at(0, 0, 0, 0), "x = 1", "Inlined count at 0 use(s)");
  // On the last line the declaration leaves the line empty.
  Check(Code_CmdInlineVariable, "x = 1\nlocal count = 3", caret_at(1, 0, 1, 0), "x = 1\n", "Inlined count at 0 use(s)");
  // The innermost block ends the scope.
  Check(Code_CmdInlineVariable, "function f()\n  local k = self.speed\n  print(k)\nend\nprint(k)\n", caret_at(1, 4, 1, 4),
        "function f()\n  print(self.speed)\nend\nprint(k)\n", "Inlined k at 1 use(s)");
  Check(Code_CmdInlineVariable, "local a, b = 1, 2", caret_at(0, 0, 0, 0), "", "Inline works on a single local");
  Check(Code_CmdInlineVariable, "local f", caret_at(0, 0, 0, 0), "",
        "Put the caret on a `local name = value` line to inline it");
}

TEST_F(CodeRefactor, TogglePropertyAccessSwitchesTheFirstFormThatApplies) {
  struct Row {
    const char* text;
    const char* want;  // "": refused
  };
  const Row rows[] = {
      {"  self.node:set_property(\"speed\", 10)", "  self.node.speed = 10"},
      {"  node.speed = 10  ", "  node:set_property(\"speed\", 10)"},
      {"local s = node:get_property(\"speed\") * 2", "local s = node.speed * 2"},
      {"local s = node.speed * 2", "local s = node:get_property(\"speed\") * 2"},
      {"x = node:get_property(\"emitter.amount\")", ""},
      {"node:set_property(\"emitter.amount\", 5)", "node.emitter.amount = 5"},
      {"player.x = 5", ""},
      {"self.node.position = v", "self.node:set_property(\"position\", v)"},
      {"node.jump()", ""},
      {"local p = node.position", "local p = node:get_property(\"position\")"},
  };
  for (const Row& r : rows)
    Check(Code_CmdTogglePropertyAccess, r.text, caret_at(0, 30, 0, 30), r.want,
          *r.want ? "" : "No get_property / set_property call or node field on this line");
  // The caret keeps its column, held inside the shorter line.
  Check(Code_CmdTogglePropertyAccess, "node:set_property(\"a\", 1)", caret_at(0, 25, 0, 25), "node.a = 1", "");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.back().col, 10);
}

TEST_F(CodeRefactor, ToggleVec2SwitchesACallAndATwoElementTable) {
  struct Row {
    const char* text;
    int64_t col;
    const char* want;  // "": refused
  };
  const Row rows[] = {
      {"p = Vec2(3, 4)", 4, "p = {3, 4}"},
      {"p = Vec2(3, 4)", 14, "p = {3, 4}"},
      {"p = {3, 4}", 6, "p = Vec2(3, 4)"},
      {"p = { 3, 4 }", 6, "p = Vec2(3, 4)"},
      {"p = Vec2(f(1), 2)", 5, "p = {f(1}, 2)"},
      {"t = {a = {1, 2}}", 11, "t = {a = Vec2(1, 2)}"},
      {"p = {1, 2, 3}", 6, ""},
      {"p = {}", 5, ""},
      {"", 0, ""},
  };
  for (const Row& r : rows)
    Check(Code_CmdToggleVec2, r.text, caret_at(0, r.col, 0, r.col), r.want,
          *r.want ? "" : "Put the caret in a {x, y} table or a Vec2(x, y)");
  // A caret beyond the shortened line is held at its end.
  Code_Doc* doc = Open("p = Vec2(3, 4)", {caret_at(0, 14, 0, 14), caret_at(0, 4, 0, 4)});
  ASSERT_NE(doc, nullptr);
  Code_CmdToggleVec2(&state);
  EXPECT_EQ(Text(doc), "p = {3, 4}");
  EXPECT_EQ(doc->buffer.cursors.front().col, 10);
}

}  // namespace
