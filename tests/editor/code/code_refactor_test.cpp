// Lua rewrites of the active script: each gives its text and carets, a
// refusal its one console line and no change, and one Undo gives the text
// back exactly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_lsp_host.h"
#include "editor/code/code_refactor.h"
#include "editor/code/code_rename.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/script/script_text.h"
#include "text_editor/buffer/line_commands.h"
#include "tests/editor/code/code_script_support.h"
#include "tests/test_dirs.h"

namespace {

using Command = void (*)(EditorState*);

// A node whose properties are reached either way, dotted paths included,
// and a Vec2 that builds the same table as {x, y}.
constexpr const char* GAME_PRELUDE = R"(
node = { speed = 5, visible = true, emitter = { amount = 1 } }
function node:get_property(path)
  local v = self
  for part in path:gmatch("[^.]+") do v = v[part] end
  return v
end
function node:set_property(path, value)
  local t, last = self, nil
  for part in path:gmatch("[^.]+") do
    if last then t = t[last] end
    last = part
  end
  t[last] = value
end
function node:get_node(path) return self end
function Vec2(x, y) return { x, y } end
)";

// A scene node (self.node) whose methods read a vector argument as the
// engine's do: a table's x and y, else its [1] and [2].
const std::string NODE_PRELUDE = std::string(R"(
local function xy(v)
  local x, y = v.x, v.y
  if type(x) ~= "number" then x = v[1] end
  if type(y) ~= "number" then y = v[2] end
  return x, y
end
local Node = {}
Node.__index = Node
function Node:get_position() return self.x, self.y end
function Node:set_position(v) self.x, self.y = xy(v) end
function Node:translate(v)
  local dx, dy = xy(v)
  self.x, self.y = self.x + dx, self.y + dy
end
function Node:path_set_point(index, v) self.points[index] = { xy(v) } end
self = { node = setmetatable({ x = 0, y = 0, points = {} }, Node) }
function self:get_node(path) return self.node end
)") + CODE_TEST_VEC2_PRELUDE;

class CodeRefactor : public Code_ScriptTest {
 protected:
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
    // What parsed before still parses.
    std::string error;
    if (Script_Parses(text)) {
      EXPECT_TRUE(Script_Parses(Text(doc), &error)) << error;
    }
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

  // Runs a command on `text` the way a developer would and checks that it
  // keeps what the code does: when it changes the text, the result parses
  // and returns what the original returns (run apart, each in a fresh
  // state); otherwise it logs why and changes nothing. `changes` pins down
  // which of the two is expected.
  void Keeps(Command command, const std::string& text, Cursor at, bool changes, const std::string& prelude = "") {
    SCOPED_TRACE(text);
    Code_Doc* doc = Open(text, {at});
    ASSERT_NE(doc, nullptr);
    const size_t undo_before = doc->buffer.undo_stack.size();
    state.log.clear();
    command(&state);
    const std::string result = Text(doc);
    if (result == text) {
      EXPECT_FALSE(changes) << "refused: " << LastLog();
      EXPECT_EQ(doc->buffer.undo_stack.size(), undo_before);
      EXPECT_FALSE(LastLog().empty()) << "a refusal says why";
      return;
    }
    EXPECT_TRUE(changes) << "wrote:\n" << result;
    std::string error;
    EXPECT_TRUE(Script_Parses(result, &error)) << result << "\n" << error;
    const std::string before = RunLua(prelude, text);
    EXPECT_NE(before, "error");
    EXPECT_EQ(RunLua(prelude, result), before) << "wrote:\n" << result;
    buffer_undo(&doc->buffer);
    EXPECT_EQ(Text(doc), text);
  }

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
  // Without a method around the lines: a local function above the one that
  // calls it, where the call can see it.
  Check(Code_CmdExtractMethod, "local function f()\n  print(1)\nend\n", caret_at(1, 5, 1, 2),
        "local function new_method()\n  print(1)\nend\n\nlocal function f()\n  new_method()\nend\n", "");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].line, 5);
  EXPECT_EQ(after[0].anchor_col, 2);
  EXPECT_EQ(after[1].line, 0);
  EXPECT_EQ(after[1].anchor_col, 15);
  const char* outside = "Extract Method works on lines inside a function";
  Check(Code_CmdExtractMethod, "x = 1\ny = 2\n", caret_at(1, 0, 0, 0), "", outside);
  // A selection reaching the function's last line is refused.
  Check(Code_CmdExtractMethod, klass, caret_at(6, 3, 2, 0), "", outside);
  Check(Code_CmdExtractMethod, klass, caret_at(2, 3, 2, 3), "", "Select the lines to extract into a method");
}

TEST_F(CodeRefactor, InlineVariableReplacesReadsUntilTheNameIsAssignedAgain) {
  // Fields, methods, strings, comments and calls are not uses; a longer
  // name that begins with it is another variable.
  Check(Code_CmdInlineVariable,
        "local count = 3\nprint(count, obj.count, obj:count(), \"count\") -- count\nlocal y = count(1)\nlocal countdown = count\n"
        "print(count)\n",
        caret_at(0, 2, 0, 2),
        "print(3, obj.count, obj:count(), \"count\") -- count\nlocal y = (3)(1)\nlocal countdown = 3\nprint(3)\n",
        "Inlined count at 4 use(s)");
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

TEST_F(CodeRefactor, InlineVariableRefusesANameThatIsWrittenAgainInItsScope) {
  struct Row {
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      // Declared again in an inner block: the later read would find a global.
      {"function f(x)\n  local speed = 10\n  do\n    local speed = 20\n    x = speed\n  end\n  return x, speed\nend\n",
       "Cannot inline speed: it is assigned or declared again on line 4"},
      {"local speed = 10\nspeed = speed + 1\nprint(speed)\n",
       "Cannot inline speed: it is assigned or declared again on line 2"},
      {"local speed = 10\nlocal a, speed = 1, 2\n", "Cannot inline speed: it is assigned or declared again on line 2"},
      {"local speed = 10\nfor speed = 1, 3 do print(speed) end\n",
       "Cannot inline speed: it is assigned or declared again on line 2"},
      {"local speed = 10\nlocal f = function(speed) return speed end\n",
       "Cannot inline speed: it is assigned or declared again on line 2"},
      // What the value reads changes before a use.
      {"local speed = base * 2\nbase = 0\nprint(speed)\n", "Cannot inline speed: base changes on line 2 before a use"},
  };
  for (const Row& r : rows) {
    const std::string text = r.text;
    const int64_t line = text.starts_with("function") ? 1 : 0;
    Check(Code_CmdInlineVariable, text, caret_at(line, 2, line, 2), "", r.message);
  }
  // A table field of the same name is no assignment, and a change after the
  // last use is harmless.
  Check(Code_CmdInlineVariable, "local speed = base\nlocal t = { speed = speed }\nbase = 1\n", caret_at(0, 0, 0, 0),
        "local t = { speed = base }\nbase = 1\n", "Inlined speed at 1 use(s)");
}

TEST_F(CodeRefactor, ExtractMethodHandsItsVariablesOverAndRefusesJumps) {
  // A method: the function's parameters it reads become parameters, a local
  // it declares and the caller reads later comes back as a result, and a
  // variable of the caller it assigns comes back too.
  Check(Code_CmdExtractMethod,
        "local P = {}\nfunction P:update(dt)\n  local n = 0\n  local speed = self.v * dt\n  n = n + 1\n"
        "  print(speed, n)\nend\nreturn P\n",
        caret_at(5, 0, 3, 0),
        "local P = {}\nfunction P:update(dt)\n  local n = 0\n  local speed\n  n, speed = self:new_method(dt, n)\n"
        "  print(speed, n)\nend\n\nfunction P:new_method(dt, n)\n  local speed = self.v * dt\n  n = n + 1\n"
        "  return n, speed\nend\nreturn P\n",
        "");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].line, 4);
  EXPECT_EQ(after[0].anchor_col, 18);
  EXPECT_EQ(after[1].line, 8);
  EXPECT_EQ(after[1].anchor_col, 11);
  // A function of a returned table is no method: self is a parameter like
  // any other, and the local function goes above the return statement.
  Check(Code_CmdExtractMethod,
        "return {\n  update = function(self, dt)\n    local x = self.x + dt\n    self.x = x\n  end,\n}\n",
        caret_at(3, 0, 2, 0),
        "local function new_method(self, dt)\n  local x = self.x + dt\n  return x\nend\n\nreturn {\n"
        "  update = function(self, dt)\n    local x = new_method(self, dt)\n    self.x = x\n  end,\n}\n",
        "");
  const char* jumps = "Extract Method cannot move a return, break, goto or ... into a new function";
  Check(Code_CmdExtractMethod, "function f(a)\n  if a then\n    return 1\n  end\n  print(a)\nend\n",
        caret_at(4, 0, 1, 0), "", jumps);
  Check(Code_CmdExtractMethod, "function f(t)\n  for _, v in ipairs(t) do\n    if v then break end\n  end\nend\n",
        caret_at(3, 0, 2, 0), "", jumps);
  // A whole loop with its break is fine.
  Check(Code_CmdExtractMethod, "function f(t)\n  for _, v in ipairs(t) do\n    if v then break end\n  end\nend\n",
        caret_at(4, 0, 1, 0),
        "local function new_method(t)\n  for _, v in ipairs(t) do\n    if v then break end\n  end\nend\n\n"
        "function f(t)\n  new_method(t)\nend\n",
        "");
  // A return of a function written inside the lines stays with it.
  Check(Code_CmdExtractMethod, "function f(t)\n  table.sort(t, function(a, b) return a < b end)\nend\n",
        caret_at(2, 0, 1, 0),
        "local function new_method(t)\n  table.sort(t, function(a, b) return a < b end)\nend\n\n"
        "function f(t)\n  new_method(t)\nend\n",
        "");
  Check(Code_CmdExtractMethod, "function f(a)\n  if a then\n    print(a)\n  end\nend\n", caret_at(3, 0, 1, 0), "",
        "Select whole statements to extract them: the selection cuts a block");

  // A variable assigned in a list with field or index targets comes back
  // wherever it stands in the list; a table whose field is assigned is only
  // handed over.
  struct Row {
    const char* text;
    Cursor at;
    const char* want;     // "": refused
    const char* message;  // the refusal
  };
  const char* keeps = "Extract Method cannot hand over n: a function written in the caller keeps it";
  const Row rows[] = {
      {"function f(a)\n  local b = 0\n  b, a.x = 1, 2\n  print(b)\nend\n", caret_at(3, 0, 2, 0),
       "local function new_method(b, a)\n  b, a.x = 1, 2\n  return b\nend\n\n"
       "function f(a)\n  local b = 0\n  b = new_method(b, a)\n  print(b)\nend\n",
       ""},
      {"function f(a)\n  local b = 0\n  a.x, b = 1, 2\n  print(b)\nend\n", caret_at(3, 0, 2, 0),
       "local function new_method(a, b)\n  a.x, b = 1, 2\n  return b\nend\n\n"
       "function f(a)\n  local b = 0\n  b = new_method(a, b)\n  print(b)\nend\n",
       ""},
      {"function f(a)\n  local b = 0\n  b, a[b + 1] = 1, 2\n  print(b)\nend\n", caret_at(3, 0, 2, 0),
       "local function new_method(b, a)\n  b, a[b + 1] = 1, 2\n  return b\nend\n\n"
       "function f(a)\n  local b = 0\n  b = new_method(b, a)\n  print(b)\nend\n",
       ""},
      // A function of the caller keeps n as an upvalue: the lines would
      // change a copy of it, or a function in them would keep the copy.
      {"function f()\n  local n = 0\n  local show = function() print(n) end\n  n = n + 1\n  show()\nend\n",
       caret_at(5, 0, 3, 0), "", keeps},
      {"function f()\n  local n = 0\n  local get = function() return n end\n  n = 5\n  print(get())\nend\n",
       caret_at(3, 0, 2, 0), "", keeps},
      {"function f()\n  local n = 0\n  local inc = function() n = n + 1 end\n  inc()\n  print(n)\nend\n",
       caret_at(3, 0, 1, 0), "", keeps},
      // An upvalue that nothing assigns is the same value in the copy.
      {"function f(t)\n  local k = 2\n  t.cb = function() return k end\nend\n", caret_at(3, 0, 2, 0),
       "local function new_method(t, k)\n  t.cb = function() return k end\nend\n\n"
       "function f(t)\n  local k = 2\n  new_method(t, k)\nend\n",
       ""},
  };
  for (const Row& r : rows) Check(Code_CmdExtractMethod, r.text, r.at, r.want, r.message);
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
  // The node is a local set from get_node: a table named node may be a plain one.
  const std::string own = "local node = self:get_node(\"a\")\n";
  for (const Row& r : rows)
    Check(Code_CmdTogglePropertyAccess, own + r.text, caret_at(1, 30, 1, 30), *r.want ? own + r.want : "",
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
    const char* want;     // "": refused
    const char* message;  // of a refusal; nullptr: the caret's
  };
  const char* const escapes =
      "Cannot toggle: the value goes on beyond a local of its own line (to a call, a return, a field or another name), "
      "where {x, y} and Vec2(x, y) may be read differently";
  const Row rows[] = {
      {"local p = Vec2(3, 4)", 10, "local p = {3, 4}", nullptr},
      {"local p = Vec2(3, 4)", 20, "local p = {3, 4}", nullptr},
      {"local p = {3, 4}", 12, "local p = Vec2(3, 4)", nullptr},
      {"local p = { 3, 4 }", 12, "local p = Vec2(3, 4)", nullptr},
      {"local p = Vec2(f(1), 2)", 11, "local p = {f(1), 2}", nullptr},
      // The inner table is the one examined; held in a field, it goes on.
      {"t = {a = {1, 2}}", 11, "", escapes},
      {"p = Vec2(3, 4)", 4, "", escapes},
      {"p = {1, 2, 3}", 6, "", nullptr},
      {"p = {}", 5, "", nullptr},
      {"", 0, "", nullptr},
  };
  for (const Row& r : rows)
    Check(Code_CmdToggleVec2, r.text, caret_at(0, r.col, 0, r.col), r.want,
          *r.want ? "" : r.message ? r.message : "Put the caret in a {x, y} table or a Vec2(x, y)");
  // A caret beyond the shortened line is held at its end.
  Code_Doc* doc = Open("local p = Vec2(3, 4)", {caret_at(0, 20, 0, 20), caret_at(0, 10, 0, 10)});
  ASSERT_NE(doc, nullptr);
  Code_CmdToggleVec2(&state);
  EXPECT_EQ(Text(doc), "local p = {3, 4}");
  EXPECT_EQ(doc->buffer.cursors.front().col, 16);
}

// A selection of the first `needle` on line `line` of `text`.
Cursor select_in(const std::string& text, int64_t line, const std::string& needle) {
  size_t at = 0;
  for (int64_t l = 0; l < line; ++l) at = text.find('\n', at) + 1;
  const std::string row = text.substr(at, text.find('\n', at) - at);
  const int64_t col = static_cast<int64_t>(row.find(needle));
  EXPECT_GE(col, 0) << needle;
  return caret_at(line, col + static_cast<int64_t>(needle.size()), line, col);
}

struct Keep_Row {
  const char* text;
  int64_t line;
  bool changes;
};

TEST_F(CodeRefactor, InlineVariableKeepsWhatTheCodeDoesOrRefuses) {
  const Keep_Row rows[] = {
      // Calls of the local are uses; a function value moves into its one use right after.
      {"local double = function(v) return v * 2 end\nreturn double(4)\n", 0, true},
      {"local up = string.upper\nreturn up(\"ab\")\n", 0, true},
      // A call between two uses of a global's field could change it.
      {"local up = string.upper\nlocal a = up(\"ab\")\nlocal b = up(\"cd\")\nreturn a .. b\n", 0, false},
      // An attributed name is the name.
      {"local k <const> = 5\nreturn k + 1\n", 0, true},
      // A value that calls runs once: not twice, not never, not in a loop.
      {"local n = 0\nlocal function f() n = n + 1 return n end\nlocal v = f()\nreturn v, v\n", 2, false},
      {"local calls = 0\nlocal function f() calls = calls + 1 return 1 end\nlocal v = f()\nreturn calls\n", 2, false},
      {"local function f() return 2 end\nlocal v = f()\nlocal s = 0\nfor i = 1, 3 do s = s + v end\nreturn s\n", 1, false},
      {"local n = 1\nlocal function f() n = n + 1 return n end\nlocal v = f()\nreturn n + v\n", 2, false},
      {"local function f(...)\n  local first = ...\n  return first\nend\nreturn f(7, 8)\n", 1, true},
      {"local t = {}\nt.x = 1\nreturn t.x\n", 0, false},
      // An upvalue changed by a call in between, or read later by a closure.
      {"local a = 1\nlocal function bump() a = 99 end\nlocal v = a\nbump()\nreturn v\n", 2, false},
      {"local a = 1\nlocal v = a\nlocal get = function() return v end\na = 99\nreturn get()\n", 1, false},
      // Locals no other function assigns stay what they were across calls.
      {"local a, b = 2, 3\nlocal v = a\nlocal s = tostring(v)\nreturn s, v\n", 1, true},
      // An operator may run a metamethod: not twice.
      {"local a, b = 2, 3\nlocal v = a * b\nlocal s = tostring(v)\nreturn s, v\n", 1, false},
      // Constants go anywhere, in parentheses where the syntax asks for them.
      {"local step = 2\nlocal s = 0\nfor i = 1, 3 do s = s + step end\nreturn s\n", 0, true},
      {"local s = \"ab\"\nreturn s:upper(), s\n", 0, true},
      {"local n = 5\nreturn n..\"x\"\n", 0, true},
      // The else branch is outside the local's scope.
      {"local r\nif true then\n  local x = 1\n  r = x\nelse\n  r = x\nend\nreturn r\n", 2, true},
      {"local c <close> = nil\nreturn c\n", 0, false},
      // A value in parentheses at the start of a line would call the line above.
      {"local s = \"ab\"\nlocal t = {}\ns:upper()\nreturn 1\n", 0, false},
  };
  for (const Keep_Row& r : rows) Keeps(Code_CmdInlineVariable, r.text, caret_at(r.line, 0, r.line, 0), r.changes);
}

TEST_F(CodeRefactor, ExtractLocalKeepsWhatTheCodeDoesOrRefuses) {
  struct Row {
    const char* text;
    int64_t line;
    const char* selected;
    bool changes;
  };
  const Row rows[] = {
      // Only a whole operand.
      {"local a, b, c = 2, 3, 4\nreturn a + b * c\n", 1, "a + b", false},
      {"local a, b, c = 2, 3, 4\nreturn a + b * c\n", 1, "b * c", true},
      {"local function f() return 1, 2 end\nreturn f()\n", 1, "f()", false},
      // A fresh name that shadows nothing.
      {"local value = 100\nlocal a = 3\nreturn value + a * 2\n", 2, "a * 2", true},
      // Not a loop or elseif condition, not the right side of and/or.
      {"local i = 0\nwhile i < 3 do i = i + 1 end\nreturn i\n", 1, "i < 3", false},
      {"local a = 2\nlocal r\nif a == 1 then r = 1\nelseif a + 1 == 3 then r = 2 end\nreturn r\n", 3, "a + 1", false},
      {"local x = nil\nlocal r = x and x.y\nreturn r\n", 1, "x.y", false},
      {"local x = nil\nlocal r = x or 5 + 1\nreturn r\n", 1, "5 + 1", false},
      // Not out of a body on the header's line, not out of a string.
      {"local function f(v) return v * 2 end\nreturn f(3)\n", 0, "v * 2", false},
      {"local s = 0\nfor i = 1, 3 do s = s + i end\nreturn s\n", 1, "s + i", false},
      {"local s = \"a + b\"\nreturn s\n", 0, "a + b", false},
      // Not past a call that runs before it now.
      {"local n = 1\nlocal function bump() n = n + 1 return 0 end\nlocal r = bump() + n * 2\nreturn r\n", 2, "n * 2", false},
      {"local function g() return 5 end\nlocal x = 1 + g()\nreturn x\n", 1, "g()", true},
      {"local t = {1, 2}\nlocal n = #t + 1\nreturn n\n", 1, "#t + 1", true},
      // Not out of a statement begun on the line above.
      {"local a, b, c = 1, 2, 3\nlocal x = a\n  + b * c\nreturn x\n", 2, "b * c", false},
      // Blanks that kept two words apart stay.
      {"local x = false\nlocal y = not x\nreturn y\n", 1, " x", true},
  };
  for (const Row& r : rows) Keeps(Code_CmdExtractLocal, r.text, select_in(r.text, r.line, r.selected), r.changes);
}

TEST_F(CodeRefactor, ExtractMethodKeepsWhatTheCodeDoesOrRefuses) {
  struct Row {
    const char* text;
    int64_t first, last;  // whole lines selected
    bool changes;
  };
  const Row rows[] = {
      // The outer x read by "local x = x + 10" is handed over.
      {"local function f(x)\n  local x = x + 10\n  return x\nend\nreturn f(5)\n", 1, 1, true},
      // Parameters of a header written over two lines.
      {"local function f(a,\n    b)\n  local s = a + b\n  return s\nend\nreturn f(1, 2)\n", 2, 2, true},
      {"local function f(a,\n    b)\n  local s = a + b\n  return s\nend\nreturn f(1, 2)\n", 1, 2, false},
      // Lines of a long string are text.
      {"local function f()\n  local s = [[\nline one\nline two]]\n  return s\nend\nreturn f()\n", 2, 3, false},
      // A <close> local would be closed when the new function returns.
      {"local log = {}\nlocal function f()\n  do\n    local h <close> = setmetatable({}, {__close = function() "
       "log[#log + 1] = \"closed\" end})\n    log[#log + 1] = \"body\"\n  end\n  return table.concat(log, \",\")\nend\n"
       "return f()\n",
       3, 4, false},
      {"local P = {}\nfunction P:go(dt)\n  local n = dt * 2\n  n = n + 1\n  return n\nend\nreturn P:go(3)\n", 3, 3, true},
  };
  for (const Row& r : rows) Keeps(Code_CmdExtractMethod, r.text, caret_at(r.last + 1, 0, r.first, 0), r.changes);
}

TEST_F(CodeRefactor, TheTogglesWriteLuaThatParsesAndDoesTheSameOrRefuse) {
  struct Row {
    Command command;
    const char* text;
    int64_t col;  // on line 0
    bool changes;
  };
  const Row rows[] = {
      {Code_CmdTogglePropertyAccess, "node:set_property(\"speed\", 7) -- (was 5)\nreturn node.speed\n", 0, true},
      {Code_CmdTogglePropertyAccess, "node:set_property(\"visible\", 1, false)\nreturn node.visible\n", 0, false},
      {Code_CmdTogglePropertyAccess, "local a, b = 1, node:set_property(\"speed\", 2)\nreturn node.speed\n", 0, false},
      {Code_CmdTogglePropertyAccess, "local s = \"node.speed\"\nreturn s\n", 0, false},
      {Code_CmdTogglePropertyAccess, "local s = node:get_property(\"speed\") * 2\nreturn s\n", 0, true},
      {Code_CmdTogglePropertyAccess, "local s = node:get_property(\"spe\\\"ed\")\nreturn s\n", 0, false},
      // A global named node may be a plain table, without get_property.
      {Code_CmdTogglePropertyAccess, "node.speed = 9 -- faster\nreturn node.speed\n", 0, false},
      {Code_CmdTogglePropertyAccess, "local a, b = 1, node.speed\nreturn b\n", 0, false},
      {Code_CmdTogglePropertyAccess, "node:set_property(\"emitter.amount\", 5)\nreturn node.emitter.amount\n", 0, true},
      {Code_CmdToggleVec2, "local p = {x = 1, y = 2}\nreturn p.x\n", 12, false},
      // An index, a field, an operator, a comparison or a method call on the
      // value (or on the local holding it): a table and a Vec2 answer them differently.
      {Code_CmdToggleVec2, "local p = {3, 4}\nreturn p[1] + p[2]\n", 12, false},
      {Code_CmdToggleVec2, "local p = Vec2(3, 4)\nreturn p[1] + p[2]\n", 12, false},
      {Code_CmdToggleVec2, "local q = Vec2(3, 4)\nreturn type(q)\n", 12, true},
      {Code_CmdToggleVec2, "local r = select(1, table.unpack{1, 2})\nreturn r\n", 33, false},  // a call's argument
      {Code_CmdToggleVec2, "local p = Vec2(1, 2)[1]\nreturn p\n", 12, false},
  };
  for (const Row& r : rows) Keeps(r.command, r.text, caret_at(0, r.col, 0, r.col), r.changes, GAME_PRELUDE);
}

TEST_F(CodeRefactor, ToggleVec2RefusesWhereTheValueMeetsAnOperatorAnIndexOrAMethod) {
  struct Row {
    const char* text;
    int64_t col;  // on line 0
    bool changes;
  };
  const Row rows[] = {
      {"local a = Vec2(3, 4) + Vec2(1, 1)\nreturn a.x\n", 12, false},
      {"local a = Vec2(3, 4)\nreturn a.x\n", 12, false},
      {"local a = Vec2(3, 4)\nreturn a:length()\n", 12, false},
      {"local a = {3, 4}\nreturn a == Vec2(3, 4)\n", 11, false},
      {"local a = -Vec2(3, 4)\nreturn a\n", 13, false},
      {"local a = (Vec2(3, 4)).x\nreturn a\n", 13, false},
      // Passed on as it is: both forms do.
      {"local q = Vec2(3, 4)\nreturn type(q)\n", 12, true},
      {"local t = {}\nt.p = {3, 4}\nreturn #t.p\n", 0, false},  // no table at the caret
      // A call last in the list gives any number of values.
      {"local p = {1, math.max(2, 3)}\nreturn type(p)\n", 11, false},
      {"local p = Vec2(1, math.max(2, 3))\nreturn type(p)\n", 11, false},
      {"local p = {1, (math.max(2, 3))}\nreturn type(p)\n", 11, true},
      {"local function keep(v) return v ~= nil end\nreturn keep({3, 4})\n", 0, false},
  };
  for (const Row& r : rows) Keeps(Code_CmdToggleVec2, r.text, caret_at(0, r.col, 0, r.col), r.changes, CODE_TEST_VEC2_PRELUDE);
  // Passed to a call, the value may be read as either form.
  Keeps(Code_CmdToggleVec2, "local function keep(v) return v ~= nil end\nreturn keep({3, 4})\n", caret_at(1, 14, 1, 14),
        false, CODE_TEST_VEC2_PRELUDE);
}

// A goto that jumps back to a label runs the lines between again, as a loop
// does: a value moved out of them, or into them, would be computed a
// different number of times.
TEST_F(CodeRefactor, AGotoBackToALabelMakesALoopForInlineAndExtractLocal) {
  const std::string inline_text =
      "local a = 1\nlocal v = a * 2\nlocal s = 0\n::top::\ns = s + v\na = a + 1\nif a < 4 then goto top end\nreturn s\n";
  Keeps(Code_CmdInlineVariable, inline_text, caret_at(1, 0, 1, 0), false);
  // The label comes before the declaration: it is computed again anyway.
  const std::string again = "local a, s = 1, 0\n::top::\nlocal v = a * 2\ns = s + v\na = a + 1\nif a < 4 then goto top end\nreturn s\n";
  Keeps(Code_CmdInlineVariable, again, caret_at(2, 0, 2, 0), true);
  const std::string extract = "local i, s = 0, 0\n::top:: s = s + i * 2\ni = i + 1\nif i < 3 then goto top end\nreturn s\n";
  Keeps(Code_CmdExtractLocal, extract, select_in(extract, 1, "i * 2"), false);
  const std::string below = "local i, s = 0, 0\n::top::\ns = s + i * 2\ni = i + 1\nif i < 3 then goto top end\nreturn s\n";
  Keeps(Code_CmdExtractLocal, below, select_in(below, 2, "i * 2"), true);
}

// The prefix of an assignment target or of a callee is read before the
// value: a call moved ahead of it must not be able to change it.
TEST_F(CodeRefactor, ACallMovedAheadOfWhatItsStatementReadsFirstIsRefused) {
  struct Row {
    Command command;
    const char* text;
    int64_t line;
    const char* selected;  // Extract Local; nullptr: the caret at the line's start
    bool changes;
  };
  const Row rows[] = {
      {Code_CmdExtractLocal,
       "local a = {b = {}}\nlocal old = a.b\nlocal function f() a.b = {} return 5 end\na.b.c = f()\nreturn old.c, a.b.c\n", 3,
       "f()", false},
      {Code_CmdExtractLocal, "local t, k = {}, 1\nlocal function f() k = 2 return 7 end\nt[k] = f()\nreturn t[1], t[2]\n", 2,
       "f()", false},
      {Code_CmdExtractLocal,
       "local t = {}\nfunction t.f(x) return x + 1 end\nlocal function g() t.f = function(x) return x * 10 end return 2 end\n"
       "local r = t.f(g())\nreturn r\n",
       3, "g()", false},
      {Code_CmdInlineVariable,
       "local t, k = {}, 1\nlocal function f() k = 2 return 7 end\nlocal v = f()\nt[k] = v\nreturn t[1], t[2]\n", 2, nullptr,
       false},
      {Code_CmdInlineVariable,
       "local a = {b = {}}\nlocal old = a.b\nlocal function f() a.b = {} return 5 end\nlocal v = f()\na.b.c = v\n"
       "return old.c, a.b.c\n",
       3, nullptr, false},
      // Nothing a call could change: still fine.
      {Code_CmdExtractLocal, "local a = {b = {}}\nlocal function g() return 5 end\na.b.c = g()\nreturn a.b.c\n", 2, "g()",
       true},
      {Code_CmdExtractLocal,
       "local t = {}\nfunction t.f(x) return x + 1 end\nlocal function g() return 2 end\nlocal r = t.f(g(), 1)\nreturn r\n",
       3, "g()", true},
      {Code_CmdInlineVariable, "local x\nlocal function f() return 7 end\nlocal v = f()\nx = v\nreturn x\n", 2, nullptr,
       true},
      // A target is read when the value is stored, after the call on the right.
      {Code_CmdExtractLocal, "local t, k = {}, 1\nlocal function f() k = 2 return 7 end\nt[k] = f()\nreturn t[1], t[2]\n", 2,
       "k", false},
      {Code_CmdInlineVariable,
       "local t, k = {}, 1\nlocal function f() k = 2 return 7 end\nlocal v = k\nt[v] = f()\nreturn t[1], t[2]\n", 2, nullptr,
       false},
  };
  for (const Row& r : rows) {
    const std::string text = r.text;
    Keeps(r.command, text, r.selected ? select_in(text, r.line, r.selected) : caret_at(r.line, 0, r.line, 0), r.changes);
  }
}

TEST_F(CodeRefactor, ExtractMethodKeepsSelfInAFunctionOfAMethodAndTakesAFreshName) {
  struct Row {
    const char* text;
    int64_t first, last;
    bool changes;
  };
  const Row rows[] = {
      {"local C = {v = 3, out = 0}\nfunction C:m()\n  local f = function()\n    self.out = self.v * 2\n  end\n  f()\n"
       "  return self.out\nend\nreturn C:m()\n",
       3, 3, true},
      {"local C = {v = 3, out = 0}\nfunction C:m()\n  local function helper()\n    self.out = self.v * 2\n  end\n"
       "  helper()\n  return self.out\nend\nreturn C:m()\n",
       3, 3, true},
      // The lines of a long string in the lines keep their text.
      {"local function f()\n  local s = [[a\nb]]\n  return s\nend\nreturn f()\n", 1, 2, true},
      // q is handed over and declared again, p assigned: declaring q before
      // the call would hand over the new, empty q.
      {"local function f(p, q)\n  p = q + 1\n  local q = p * 2\n  return p, q\nend\nreturn f(1, 2)\n", 1, 2, false},
      // A method of that name is there already: the new one takes another.
      {"local C = {v = 1}\nfunction C:new_method() return 100 end\nfunction C:m()\n  local x = self.v + 1\n"
       "  return x + self:new_method()\nend\nreturn C:m()\n",
       3, 3, true},
  };
  for (const Row& r : rows) Keeps(Code_CmdExtractMethod, r.text, caret_at(r.last + 1, 0, r.first, 0), r.changes);
  // Two extractions in a row give two methods.
  const std::string twice = "local C = {v = 1}\nfunction C:m()\n  local a = self.v + 1\n  local b = a * 2\n  return b\nend\n"
                            "return C:m()\n";
  Code_Doc* doc = Open(twice, {caret_at(3, 0, 2, 0)});
  ASSERT_NE(doc, nullptr);
  Code_CmdExtractMethod(&state);
  doc->buffer.cursors = {caret_at(4, 0, 3, 0)};
  const std::string once = Text(doc);
  Code_CmdExtractMethod(&state);
  EXPECT_NE(Text(doc), once) << LastLog();
  EXPECT_NE(Text(doc).find("new_method2"), std::string::npos) << Text(doc);
  EXPECT_EQ(RunLua("", Text(doc)), RunLua("", twice)) << Text(doc);
}

// The line commands that rewrite code refuse, with a console line, what
// would no longer parse or would do something else.
TEST_F(CodeRefactor, WrapAndJoinLinesKeepWhatTheCodeDoesOrRefuse) {
  using Wrap = void (*)(EditorState*);
  const Wrap wrap_do = [](EditorState* s) { code_wrap_block(s, Code_ActiveDoc(), 1, 2); };
  const Wrap wrap_if = [](EditorState* s) { code_wrap_block(s, Code_ActiveDoc(), 0, 2); };
  const Wrap join = [](EditorState* s) { code_join_lines(s, Code_ActiveDoc()); };
  const Wrap duplicate = [](EditorState* s) {
    code_edit_keeping_lua_valid(s, Code_ActiveDoc(), [](Buffer* b, int64_t) { buffer_duplicate_lines(b, true); });
  };
  struct Row {
    Wrap command;
    const char* text;
    int64_t first, last;
    bool changes;
  };
  const Row rows[] = {
      // A local read after the lines would become a global.
      {wrap_do, "local a = 1\nlocal b = a + 1\nreturn a + b\n", 0, 1, false},
      // ... or the outer variable of the same name.
      {wrap_do, "local b = 5\nlocal b = 2\nreturn b\n", 1, 1, false},
      {wrap_do, "local t = {}\nt.x = 1\nt.y = 2\nreturn t.x + t.y\n", 1, 2, true},
      // Across an else or a label the result would not parse.
      {wrap_do, "local r\nif true then\n  r = 1\nelse\n  r = 2\nend\nreturn r\n", 2, 4, false},
      {wrap_if, "local i = 0\n::top::\ni = i + 1\nif i < 3 then goto top end\nreturn i\n", 1, 2, false},
      {wrap_do, "local s = [[a\nb]]\nreturn s\n", 1, 1, false},
      {join, "local a = 1 -- one\nlocal b = 2\nreturn a + b\n", 0, 0, false},
      {join, "local s = [[a\nb]]\nreturn s\n", 0, 0, false},
      {join, "local a = 1\nlocal b = 2 -- two\nreturn a + b\n", 0, 0, true},
      {join, "-- one\n-- two\nreturn 1\n", 0, 0, true},
      // The lines of a long string keep their text (no indentation added).
      {wrap_do, "local t = {}\nt.s = [[a\nb]]\nreturn t.s\n", 1, 2, true},
      // Nothing may follow a return in its block.
      {duplicate, "local a = 1\nreturn a\n", 1, 1, false},
      {duplicate, "local a = 1\nlocal b = 2\nreturn a + b\n", 1, 1, true},
  };
  for (const Row& r : rows)
    Keeps(r.command, r.text,
          r.command == join || r.command == duplicate ? caret_at(r.first, 0, r.first, 0)
                                                       : caret_at(r.last + 1, 0, r.first, 0),
          r.changes);
  Check(join, "local a = 1 -- one\nlocal b = 2\nreturn a + b\n", caret_at(0, 0, 0, 0), "",
        "Cannot join line 1: it ends in a -- comment, which would take in the code of the next line");
  Check(wrap_do, "local a = 1\nlocal b = a + 1\nreturn a + b\n", caret_at(2, 0, 0, 0), "",
        "Cannot wrap: a is declared in these lines and used after them (line 3)");
}

tovek::lsp::TextEdit edit_at(const std::string& key, int64_t line, int64_t from, int64_t to, const std::string& text) {
  tovek::lsp::TextEdit e;
  e.key = key;
  e.range.start = {line, from};
  e.range.end = {line, to};
  e.newText = text;
  return e;
}

// A rename, a code action or a format from the language server goes through
// the same check as the refactorings; a rename also needs a Lua name that
// takes no other variable's place.
TEST_F(CodeRefactor, TheLanguageServersEditsGoThroughTheSameCheck) {
  EXPECT_EQ(code_rename_name_refusal("speed"), "");
  for (const char* bad : {"end", "1x", "a-b", ""})
    EXPECT_EQ(code_rename_name_refusal(bad),
              "Not renamed: \"" + std::string(bad) +
                  "\" is not a Lua name (letters, digits and _, not beginning with a digit, not a keyword)");
  const std::string text = "local value = 1\nlocal speed = 2\nreturn value, speed, tostring(3)\n";
  struct Row {
    const char* name;
    const char* message;  // "": renamed
  };
  const Row rows[] = {
      {"size", ""},
      {"print", ""},  // a local may take the name of a global the script does not use
      {"speed", "Not renamed: speed already stands for something else where value is used, so the script would do something else (in scripts/a.lua)"},
      {"tostring", "Not renamed: tostring already stands for something else where value is used, so the script would do something else (in scripts/a.lua)"},
      {"then", "Not renamed: \"then\" is not a Lua name (letters, digits and _, not beginning with a digit, not a keyword) (in scripts/a.lua)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Code_Doc* doc = Open(text, {caret_at(0, 0, 0, 0)});
    ASSERT_NE(doc, nullptr);
    state.log.clear();
    Code_RenamePreviewOpen({edit_at(doc->path, 0, 6, 11, r.name), edit_at(doc->path, 2, 7, 12, r.name)});
    code_rename_apply(&state);
    if (*r.message) {
      EXPECT_EQ(Text(doc), text);
      EXPECT_EQ(LastLog(), r.message);
    } else {
      EXPECT_EQ(RunLua("", Text(doc)), RunLua("", text)) << Text(doc);
      EXPECT_EQ(LastLog(), "Renamed 2 occurrence(s) in 1 file(s)");
    }
  }
  // A code action whose edit would leave the script unparsable edits nothing.
  Code_Doc* doc = Open("local function f()\n  return 1\nend\nreturn f()\n", {caret_at(0, 0, 0, 0)});
  ASSERT_NE(doc, nullptr);
  state.log.clear();
  EXPECT_EQ(code_apply_edit_list(&state, {edit_at(doc->path, 2, 0, 3, "")}, nullptr), 0);
  EXPECT_EQ(Text(doc), "local function f()\n  return 1\nend\nreturn f()\n");
  EXPECT_EQ(LastLog().rfind("Not changed: the result would not be valid Lua (", 0), 0u) << LastLog();
  // A format that would take a line into a comment is not applied; one that
  // only moves blanks is.
  const std::string commented = "local a = 1 -- one\nlocal b = 2\nreturn a + b\n";
  doc = Open(commented, {caret_at(0, 0, 0, 0)});
  ASSERT_NE(doc, nullptr);
  const std::vector<tovek::lsp::TextEdit> kept = GlobalCode.lsp.client.edits;
  GlobalCode.lsp.client.edits = {edit_at("", 0, 18, 18, " "), edit_at("", 1, 0, 0, "")};
  GlobalCode.lsp.client.edits[0].range.end = {1, 0};
  EXPECT_FALSE(code_apply_format_edits(&state, doc));
  EXPECT_EQ(Text(doc), commented);
  EXPECT_EQ(LastLog(), "Not formatted: the formatter's edits would change what the script does");
  GlobalCode.lsp.client.edits = {edit_at("", 1, 0, 0, "  ")};
  EXPECT_TRUE(code_apply_format_edits(&state, doc));
  EXPECT_EQ(Text(doc), "local a = 1 -- one\n  local b = 2\nreturn a + b\n");
  GlobalCode.lsp.client.edits = kept;
}

}  // namespace

// Code a metatable runs (an index, an operator, a comparison, a length) keeps
// its count and its order among what else runs; a {x, y} or Vec2 value that
// other code may read, or a field toggled on what may be a plain table, is
// refused.
TEST_F(CodeRefactor, RewritesKeepMetamethodRunsAndValuesThatEscapeOrRefuse) {
  struct Row {
    Command command;
    const char* text;
    int64_t line, col;
    bool changes;
    const char* prelude;
  };
  const std::string counted_index =
      "local n = 0\nlocal t = setmetatable({}, {__index = function() n = n + 1 return 5 end})\n";
  const std::string concat =
      "local log = {}\nlocal mt = {__concat = function(a, b) log[#log + 1] = a.name return a.name end}\n"
      "local a = setmetatable({name = \"a\"}, mt)\nlocal b = setmetatable({name = \"b\"}, mt)\n";
  const std::string eq =
      "local n = 0\nlocal mt = {__eq = function() n = n + 1 return true end}\n"
      "local a, b = setmetatable({}, mt), setmetatable({}, mt)\n";
  const std::string len = "local n = 0\nlocal t = setmetatable({}, {__len = function() n = n + 1 return 3 end})\n";
  const std::string order =
      "local log = {}\nlocal t = setmetatable({}, {__index = function(_, k) log[#log + 1] = k return 1 end})\n";
  const std::string callee =
      "local s = \"\"\nlocal obj = setmetatable({}, {__index = function(_, k) s = s .. k return function(x) return x end end})\n"
      "local function f() s = s .. \"f\" return 1 end\n";
  const std::string rows_text[] = {
      counted_index + "local v = t.k\nreturn n\n",                       // no use: the run is lost
      counted_index + "local v = t.k\nif n > 5 then return v end\nreturn n\n",  // into a branch
      concat + "local v = a .. \"1\"\nlocal w = b .. \"2\"\nreturn v .. w, table.concat(log, \",\")\n",
      eq + "local v = a == b\nreturn v, v, n\n",  // two uses: two runs
      len + "local v = #t\nlocal c = n\nreturn v, c\n",
      order + "local v = t.first\nreturn t.second + v, table.concat(log, \",\")\n",
      callee + "local v = f()\nreturn obj.m(v), s\n",
      // A metamethod between may change a global the value reads.
      "g = 1\nlocal t = setmetatable({}, {__index = function() g = 2 return 0 end})\nlocal v = g\nlocal w = t.k\n"
      "return v, w\n",
  };
  const Row rows[] = {
      {Code_CmdInlineVariable, rows_text[0].c_str(), 2, 0, false, ""},
      {Code_CmdInlineVariable, rows_text[1].c_str(), 2, 0, false, ""},
      {Code_CmdInlineVariable, rows_text[2].c_str(), 4, 0, false, ""},
      {Code_CmdInlineVariable, rows_text[3].c_str(), 3, 0, false, ""},
      {Code_CmdInlineVariable, rows_text[4].c_str(), 2, 0, false, ""},
      {Code_CmdInlineVariable, rows_text[5].c_str(), 2, 0, false, ""},
      {Code_CmdInlineVariable, rows_text[6].c_str(), 3, 0, false, ""},
      {Code_CmdInlineVariable, rows_text[7].c_str(), 2, 0, false, ""},
      {Code_CmdInlineVariable, "g = 1\nlocal v = g\nreturn -v, 2 * 3\n", 1, 0, true, ""},
      // Values that run no code go to every use; one that may, to its one use right after.
      {Code_CmdInlineVariable, "local n = 5\nreturn n + 1, n\n", 0, 0, true, ""},
      {Code_CmdInlineVariable, "local s = \"x\"\nreturn s .. s\n", 0, 0, true, ""},
      {Code_CmdInlineVariable, "local n = (2 + 1) * 3\nlocal m = n\nreturn n, m\n", 0, 0, true, ""},
      // An error it raises stays where it was, before what comes next.
      {Code_CmdInlineVariable, "local ok = pcall(function()\n  local n = 1 // 0\n  if false then return n end\nend)\nreturn ok\n",
       1, 0, false, ""},
      {Code_CmdInlineVariable, "local b = 2\nlocal a = b\nreturn a, a + 1\n", 1, 0, true, ""},
      {Code_CmdInlineVariable, "local t = {k = 1}\nlocal v = t.k\nreturn v + 1\n", 1, 0, true, ""},
      {Code_CmdInlineVariable, "local t = {k = 1}\nlocal v = t.k\nreturn v, v\n", 1, 0, false, ""},
      {Code_CmdInlineVariable, "local function f() return 2 end\nlocal v = f()\nreturn tostring(v)\n", 1, 0, true, ""},
      // A Vec2 that goes to a call, a field or another name.
      {Code_CmdToggleVec2, "local function sum(v) return v.x + v.y end\nreturn sum(Vec2(3, 4))\n", 1, 12, false,
       CODE_TEST_VEC2_PRELUDE},
      {Code_CmdToggleVec2, "local p = Vec2(3, 4)\nlocal q = p\nreturn q.x\n", 0, 12, false, CODE_TEST_VEC2_PRELUDE},
      {Code_CmdToggleVec2, "local t = {}\nt.p = Vec2(3, 4)\nreturn t.p.x\n", 1, 8, false, CODE_TEST_VEC2_PRELUDE},
      {Code_CmdToggleVec2, "local p = Vec2(1, 2)\np.x = p.x + 1\nreturn p.x\n", 0, 12, false, CODE_TEST_VEC2_PRELUDE},
      {Code_CmdToggleVec2, "local p = {1, 2}\nlocal kind = type(p)\nreturn kind\n", 0, 12, true, CODE_TEST_VEC2_PRELUDE},
      // A whole argument of a node method that takes a Vec2 there: the engine reads both forms alike.
      {Code_CmdToggleVec2, "self.node:set_position({10, 20})\nreturn self.node:get_position()\n", 0, 24, true,
       NODE_PRELUDE.c_str()},
      {Code_CmdToggleVec2, "self.node:set_position(Vec2(10, 20))\nreturn self.node:get_position()\n", 0, 24, true,
       NODE_PRELUDE.c_str()},
      {Code_CmdToggleVec2, "local n = self:get_node(\"a\")\nn:translate(Vec2(1, 2))\nreturn n:get_position()\n", 1, 14,
       true, NODE_PRELUDE.c_str()},
      {Code_CmdToggleVec2, "self.node:path_set_point(1, {3, 4})\nreturn self.node.points\n", 0, 29, true,
       NODE_PRELUDE.c_str()},
      {Code_CmdToggleVec2, "local x = 5\nself:get_node(\"a\"):translate({x, x * 2})\nreturn self.node:get_position()\n", 1,
       32, true, NODE_PRELUDE.c_str()},
      // The same method where it takes no Vec2, a receiver that may be a plain table, a call between.
      {Code_CmdToggleVec2, "self.node:path_set_point({1, 2}, {3, 4})\nreturn self.node.points\n", 0, 26, false,
       NODE_PRELUDE.c_str()},
      {Code_CmdToggleVec2,
       "local t = {}\nfunction t:set_position(v) t.v = v end\nt:set_position(Vec2(1, 2))\nreturn t.v.x\n", 2, 16, false,
       NODE_PRELUDE.c_str()},
      {Code_CmdToggleVec2,
       "local function sum(v) return {v.x + v.y, 0} end\nlocal n = self:get_node(\"a\")\n"
       "n:set_position(sum(Vec2(1, 2)))\nreturn n:get_position()\n",
       2, 20, false, NODE_PRELUDE.c_str()},
      {Code_CmdToggleVec2, "local n = {}\nn = self:get_node(\"a\")\nn:translate(Vec2(1, 2))\nreturn n:get_position()\n", 2,
       14, false, NODE_PRELUDE.c_str()},
      // Field access on a table named node that is no node.
      {Code_CmdTogglePropertyAccess, "local node = {speed = 1}\nnode.speed = 2\nreturn node.speed\n", 1, 0, false, GAME_PRELUDE},
      {Code_CmdTogglePropertyAccess, "local node = {speed = 1}\nreturn node.speed\n", 1, 8, false, GAME_PRELUDE},
      {Code_CmdTogglePropertyAccess, "local function f(node) node.speed = 3 return node.speed end\nreturn f({speed = 1})\n",
       0, 0, false, GAME_PRELUDE},
      {Code_CmdTogglePropertyAccess, "local node = node:get_node(\"a\")\nnode = {speed = 1}\nreturn node.speed\n", 2, 8,
       false, GAME_PRELUDE},
      {Code_CmdTogglePropertyAccess,
       "local own_node = node:get_node(\"a\")\nown_node.speed = 2\nreturn own_node.speed, node.speed\n", 1, 0, true,
       GAME_PRELUDE},
      {Code_CmdTogglePropertyAccess, "local node = node:get_node(\"a\")\nreturn node.speed\n", 1, 8, true, GAME_PRELUDE},
  };
  for (const Row& r : rows) Keeps(r.command, r.text, caret_at(r.line, r.col, r.line, r.col), r.changes, r.prelude);
  // The console says why.
  Check(Code_CmdInlineVariable, "local v = t.k\nprint(1)\nprint(v)\n", caret_at(0, 0, 0, 0), "",
        "Cannot inline v: its value has an operator, an index or a field, which a metatable may answer with code, and "
        "other code runs before its use");
  Check(Code_CmdInlineVariable, "local v = g\nlocal w = t.k\nreturn v\n", caret_at(0, 0, 0, 0), "",
        "Cannot inline v: an operator, index or field before a use may run code (a metamethod) that changes what its "
        "value reads");
  Check(Code_CmdToggleVec2, "local p = Vec2(1, 2)\np.x = p.x + 1\n", caret_at(0, 12, 0, 12), "",
        "Cannot toggle: line 2 uses p, which {x, y} and Vec2(x, y) may answer differently (only type(p) reads both "
        "alike)");
  Check(Code_CmdToggleVec2, "self.node:set_position({10, 20})", caret_at(0, 24, 0, 24),
        "self.node:set_position(Vec2(10, 20))", "");
  Check(Code_CmdToggleVec2, "self.node:set_position(Vec2(10, 20))", caret_at(0, 24, 0, 24),
        "self.node:set_position({10, 20})", "");
  Check(Code_CmdTogglePropertyAccess, "local node = {}\nnode.speed = 2\n", caret_at(1, 0, 1, 0), "",
        "Cannot toggle: the receiver is not known to be a node (self.node, or a local set from get_node, find_node, "
        "get_child or get_parent); a plain table has no get_property");
  Check(Code_CmdTogglePropertyAccess, "function C:go()\n  self.node.speed = 2\nend\n", caret_at(1, 2, 1, 2),
        "function C:go()\n  self.node:set_property(\"speed\", 2)\nend\n", "");
}
