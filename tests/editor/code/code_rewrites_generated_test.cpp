// Every command that rewrites Lua code, checked against Lua itself on
// generated programs: small random programs (locals, upvalues, closures,
// methods with self, loops, goto and labels, multiple assignment, varargs,
// table fields, node properties, Vec2 values, metatables whose metamethods
// print, long strings and comments of any level, string escapes over
// lines, <close> variables, / and //, print, error and pcall, calls inside
// conditions, blank lines) get each command at random selections, and every
// result must be refused with a console line, or parse and keep what the
// command promises. Each run is a fresh Lua state under an instruction
// budget, and what a run did is its returned values, everything it printed
// in order (the metamethods print, so their order and count is seen) and,
// when it fails, its error message. Messages are compared without Lua's
// "chunk:LINE:" position: Extract Local and Method, Wrap and drops move
// lines on purpose, and an error raised from a moved line is still the same
// error. A program whose own run fails must fail the same way after a
// rewrite meant to keep its meaning.
//
// What each command must keep:
// - Extract Local and Method, Inline Variable, the two toggles, Wrap, Join
//   Lines, Indent, Outdent, Format, rename (in one script or across two)
//   and a node dropped on a blank line: what the program does.
// - Toggle Comment: the lines it covers turn into comments and nothing else
//   changes (every token that starts on another line, strings and comments
//   taken whole over their lines, stays as it was), and toggling the same
//   lines again gives the original back exactly.
// - Move Line: the text is the original with the covered lines moved one
//   line, every token (strings and comments whole) is kept, and moving them
//   back gives the original exactly.
// - Duplicate: the text is the original with the covered lines copied below
//   them.
// - A node dropped elsewhere and the server's code actions (arbitrary
//   edits): only that the result parses.
// Every result that changed parses, and one Undo gives the original back.
//
// CI runs a fixed slice. A longer run, with its own seed (one command):
//   TOVEK_REWRITE_PROGRAMS=5000 TOVEK_REWRITE_SEED=7 build/tests/editor/editor_tests
//     --gtest_filter='CodeRewritesGenerated.*'
// (TOVEK_REWRITE_EDITS sets the edits per program, 12 by default;
// TOVEK_REWRITE_VERBOSE=1 prints every refusal's console line). The run
// prints what it did and, per command, the first cases that broke.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "editor/code/code_actions.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_drops.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_git.h"
#include "editor/code/code_lsp_host.h"
#include "editor/code/code_refactor.h"
#include "editor/code/code_rename.h"
#include "editor/code/code_window.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/console_log.h"
#include "engine/base/text_case.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "engine/script/script_text.h"
#include "engine/sprites/texture_node.h"
#include "tests/editor/code/code_script_support.h"
#include "tests/editor/code/code_window_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/open_scenes_fixture.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/syntax/lua_lang.h"

namespace {

// splitmix64: the same cases from the same seed on every machine.
struct Rewrite_Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(below(static_cast<int>(v.size())))];
  }
};

// What the generated programs find in their world: a node with properties
// reached either way, and a Vec2 that answers operators, fields and methods
// as the engine's does (a {x, y} table does not).
// The second script of the project, scripts/lib.lua, which the programs
// reach as `lib` (a cross-file rename edits both).
const std::string REWRITE_LIB = R"(local L = {}
L.base = 3
function L.bump(x)
  print("lib", x)
  return x + L.base
end
return L
)";

// `lib` as the programs find it when scripts/lib.lua holds `text`.
std::string rewrite_lib_prelude(const std::string& text) { return "lib = (function()\n" + text + "\nend)()\n"; }

const std::string REWRITE_PRELUDE = std::string(R"(
node = { speed = 5 }
function node:get_property(path) return self[path] end
function node:set_property(path, value) self[path] = value end
Scene = { find_node = function(name) return { name = name } end }
)") + CODE_TEST_VEC2_PRELUDE + rewrite_lib_prelude(REWRITE_LIB);

// What a run did: the values it returned, what it printed (one line per
// print, in order) and its error message, without Lua's "chunk:LINE: "
// position (see the top of the file).
struct Rewrite_Run {
  std::string values, log, error;
  bool failed = false;
  // Two runs that ran past the budget count as the same, however far each
  // got.
  bool operator==(const Rewrite_Run& o) const {
    if (failed && o.failed && error.ends_with("ran too long") && o.error.ends_with("ran too long")) return true;
    return values == o.values && log == o.log && error == o.error && failed == o.failed;
  }
  std::string said() const {
    std::string out = failed ? "error \"" + error + "\"" : "returns " + values;
    size_t cut = 0;
    for (int lines = 0; lines < 40 && cut != std::string::npos; ++lines) cut = log.find('\n', cut + 1);
    return out + (log.empty() ? "" : ", printed:\n" + log.substr(0, cut) + (cut < log.size() ? "\n..." : ""));
  }
};

// What a state's extra space points to: the instruction budget (in
// thousands) and the run that print writes to.
struct Rewrite_Budget {
  int left;
  Rewrite_Run* run;
};

int rewrite_print(lua_State* L) {
  Rewrite_Run* run = static_cast<Rewrite_Budget*>(*static_cast<void**>(lua_getextraspace(L)))->run;
  if (run->log.size() > 100000) return 0;  // a loop made endless: the budget stops it
  for (int i = 1, n = lua_gettop(L); i <= n; ++i) {
    if (i > 1) run->log += '\t';
    code_test_describe(L, i, &run->log);
  }
  run->log += '\n';
  return 0;
}

// Stops a run past its budget; from then on every instruction fails, so a
// program whose pcall catches the first failure still stops.
void rewrite_stop_runaway(lua_State* L, lua_Debug*) {
  auto* budget = static_cast<Rewrite_Budget*>(*static_cast<void**>(lua_getextraspace(L)));
  if (--budget->left > 0) return;
  lua_sethook(L, rewrite_stop_runaway, LUA_MASKCOUNT, 1);
  luaL_error(L, "ran too long");
}

std::string rewrite_without_position(const std::string& message) {
  static const std::regex position("chunk:[0-9]+: ");
  return std::regex_replace(message, position, "");
}

// Runs `chunk` after `prelude` in a fresh state whose print writes to the
// run's log; `budget` thousand instructions.
Rewrite_Run rewrite_run(const std::string& prelude, const std::string& chunk, int budget = 10000) {
  Rewrite_Run run;
  Rewrite_Budget left{budget, &run};
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  *static_cast<void**>(lua_getextraspace(L)) = &left;
  lua_sethook(L, rewrite_stop_runaway, LUA_MASKCOUNT, 1000);
  lua_pushcfunction(L, rewrite_print);
  lua_setglobal(L, "print");
  if (luaL_dostring(L, prelude.c_str()) != LUA_OK) {
    run.failed = true;
    run.error = "prelude: " + std::string(lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
  } else if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=chunk") != LUA_OK ||
             lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
    run.failed = true;
    std::string message;
    code_test_describe(L, -1, &message);
    run.error = rewrite_without_position(message);
  } else {
    for (int i = 1; i <= lua_gettop(L); ++i) {
      code_test_describe(L, i, &run.values);
      run.values += "|";
    }
  }
  lua_close(L);
  run.log = rewrite_without_position(run.log);  // a message caught by pcall and printed
  return run;
}

// A random program that runs to its end and returns what it computed.
class Program_Gen {
 public:
  explicit Program_Gen(Rewrite_Rng* rng) : r_(*rng) {}

  std::string build() {
    emit("local C = {v = 3, n = 0, items = {}}");
    emit("local t = {x = 1, y = 2, 10, 20, 30}");
    emit("local g = 1");
    emit("local function two(x) return x + 1, x * 2 end");
    emit("local function keep(v) return v and 1 or 0 end");
    emit("local function vkind(v) return getmetatable(v) and 1 or 0 end");
    // Metamethods that print: their order and count show in the log.
    emit("local mm = {}");
    emit("function mm.__index(_, k) print(\"index\", k) return 2 end");
    emit("function mm.__newindex(_, k, v) print(\"newindex\", k, v) end");
    emit("function mm.__add(a, b) print(\"add\") return 3 end");
    emit("function mm.__len() print(\"len\") return 4 end");
    emit("function mm.__concat() print(\"concat\") return \"mc\" end");
    emit("function mm.__eq() print(\"eq\") return true end");
    emit("function mm.__lt() print(\"lt\") return false end");
    emit("function mm.__call(_, x) print(\"call\", x) return x end");
    emit("local M, M2 = setmetatable({}, mm), setmetatable({}, mm)");
    emit("local function pass(...) return ... end");
    emit("local va = select(\"#\", ...)");
    scopes_.push_back({});
    scopes_.back().nums = {"g"};
    for (int m = 0, n = 1 + r_.below(2); m < n; ++m) {
      const std::string name = fresh("m");
      emit("function C:" + name + "(a)");
      open_function(true, {"a"});
      statements(1 + r_.below(3));
      emit("return " + num());
      close_function();
      methods_.push_back(name);
    }
    emit("local function helper(a, ...)");
    open_function(false, {"a"});
    varargs_ = true;
    emit("local extra = select(\"#\", ...)");
    scopes_.back().nums.push_back("extra");
    if (r_.chance(50)) {
      emit("local v1, v2 = ...");
      emit("a = a + (v1 or 0) + (v2 or 0)");
    }
    statements(1 + r_.below(2));
    emit("return a + extra");
    varargs_ = false;
    close_function();
    helper_ = true;
    statements(r_.below(3));  // some at the top level, outside any block
    emit("local function run(p, q)");
    open_function(false, {"p", "q"});
    statements(4 + r_.below(7));
    std::string ret;
    for (int i = 0; i < 3; ++i) ret += (i ? ", " : "") + var();
    emit("return " + ret);
    close_function();
    emit("local r1, r2, r3 = run(2, 5)");
    emit("return r1, r2, r3, g, t, C.n, C.v, node.speed");
    std::string text;
    for (const std::string& l : lines_) text += l + "\n";
    return text;
  }

 private:
  struct Scope {
    std::vector<std::string> nums, counters, vecs, fns;  // counters are read, never assigned
  };

  void emit(const std::string& line) { lines_.push_back(std::string(static_cast<size_t>(indent_ * 2), ' ') + line); }
  std::string fresh(const char* prefix) { return prefix + std::to_string(++counter_); }
  void open_block() {
    ++indent_;
    scopes_.push_back({});
  }
  void close_block(const std::string& closer = "end") {
    scopes_.pop_back();
    --indent_;
    emit(closer);
  }
  void open_function(bool method, std::vector<std::string> params) {
    saved_.push_back({in_method_, loops_, varargs_});
    in_method_ = method || in_method_;
    loops_ = 0;
    varargs_ = false;  // set by the caller for a function with "..."
    open_block();
    scopes_.back().nums = std::move(params);
  }
  void close_function(const std::string& closer = "end") {
    close_block(closer);
    in_method_ = saved_.back().in_method;
    loops_ = saved_.back().loops;
    varargs_ = saved_.back().varargs;
    saved_.pop_back();
  }
  template <typename F>
  std::vector<std::string> all(F member) const {
    std::vector<std::string> out;
    for (const Scope& s : scopes_)
      for (const std::string& n : s.*member) out.push_back(n);
    return out;
  }
  std::string var() {
    std::vector<std::string> v = all(&Scope::nums);
    if (r_.chance(20))
      for (const std::string& c : all(&Scope::counters)) v.push_back(c);
    return v.empty() ? std::to_string(r_.below(9)) : r_.pick(v);
  }
  std::string literal() { return std::to_string(r_.below(10)); }
  std::string cond() {
    switch (r_.below(10)) {
      case 5: return "keep(" + var() + ") == 1";
      case 6: return "two(" + var() + ") > " + literal();
      case 7: return "M.k > " + literal();
      case 8: {
        const std::vector<std::string> fns = all(&Scope::fns);
        return (fns.empty() ? std::string("lib.bump") : r_.pick(fns)) + "(" + var() + ") > " + literal();
      }
      case 9: return "(M < M2) or " + var() + " < " + literal();
      case 0: return var() + " > " + literal();
      case 1: return var() + " == " + literal();
      case 2: return "not (" + var() + " < " + var() + ")";
      case 3: return var() + " ~= " + var();
      default: return var() + " % 2 == 0 and " + var() + " < 20";
    }
  }
  std::string num(int d = 0) {
    const int kinds = d > 1 ? 3 : 25;
    switch (r_.below(kinds)) {
      case 0: return literal();
      case 1:
      case 2: return var();
      case 3: return var() + " + " + num(d + 1);
      case 4: return "(" + num(d + 1) + ") * " + std::to_string(1 + r_.below(3));
      case 5: {
        static const std::vector<std::string> fields = {"t.x", "t[1]", "C.v", "#t", "t.y", "node.speed"};
        return in_method_ && r_.chance(40) ? "self.n" : r_.pick(fields);
      }
      case 6:
        if (helper_ && !varargs_) return "helper(" + num(d + 1) + ", " + num(d + 1) + ")";
        return var();
      case 7: {
        const std::vector<std::string> fns = all(&Scope::fns);
        return fns.empty() ? var() : r_.pick(fns) + "(" + num(d + 1) + ")";
      }
      case 8: return "math.max(" + num(d + 1) + ", " + num(d + 1) + ")";
      case 9: return var() + " % 7";
      case 10: return "(" + cond() + " and " + num(d + 1) + " or " + num(d + 1) + ")";
      case 11: return "two(" + num(d + 1) + ")";
      case 12: {
        const std::vector<std::string> vecs = all(&Scope::vecs);
        return vecs.empty() ? var() : r_.pick(vecs) + "[" + std::to_string(1 + r_.below(2)) + "]";
      }
      case 13: {
        static const std::vector<std::string> reads = {"M.k", "M.n", "#M", "(M == M2 and 1 or 0)", "lib.base",
                                                       "#(\"a\\\"b\\\\\\65\\x41\\u{48}\")"};
        return r_.pick(reads);
      }
      case 14: return "(M + " + num(d + 1) + ")";
      case 15: return "M(" + num(d + 1) + ")";
      case 16: return "(" + num(d + 1) + ") // " + std::to_string(1 + r_.below(3));
      case 17: return "(" + num(d + 1) + ") / " + std::to_string(2 + r_.below(2));
      case 18: return "pass(" + num(d + 1) + ", " + num(d + 1) + ")";
      case 19: return "select(2, " + num(d + 1) + ", " + num(d + 1) + ")";
      case 20: return "#(" + var() + " .. M)";
      case 21: return "lib.bump(" + num(d + 1) + ")";
      case 22:
        if (varargs_) return "(select(\"#\", ...) + " + num(d + 1) + ")";
        return "va";
      default: return "keep(" + var() + ")";
    }
  }
  // A variable to assign: a visible number, sometimes an upvalue; never a
  // loop's counter, so that every loop ends.
  std::string target() {
    const std::vector<std::string> v = all(&Scope::nums);
    return v.empty() ? "g" : r_.pick(v);
  }

  void statements(int n) {
    for (int i = 0; i < n; ++i) statement();
  }
  void body(int most) {
    statements(1 + r_.below(most));
  }
  void statement() {
    const bool deep = indent_ > 4;
    const int kind = r_.below(deep ? 6 : 43);
    switch (kind) {
      case 0: {
        // Sometimes shadowing a visible name.
        const std::vector<std::string> nums = all(&Scope::nums);
        const std::string name = !nums.empty() && r_.chance(15) ? r_.pick(nums) : fresh("n");
        emit("local " + name + " = " + num());
        scopes_.back().nums.push_back(name);
        return;
      }
      case 1: {
        const std::string a = fresh("n"), b = fresh("n");
        emit("local " + a + ", " + b + " = " + (r_.chance(50) ? "two(" + num(1) + ")" : num(1) + ", " + num(1)));
        scopes_.back().nums.push_back(a);
        scopes_.back().nums.push_back(b);
        return;
      }
      case 2: emit(target() + " = " + num()); return;
      case 3: {
        const std::string a = target(), b = target();
        emit(a + ", " + b + " = " + (r_.chance(50) ? b + ", " + a : num(1) + ", " + num(1)));
        return;
      }
      case 4: {
        static const std::vector<std::string> fields = {"t.x", "t[2]", "C.v", "node.speed", "t.y"};
        emit((in_method_ && r_.chance(40) ? std::string("self.n") : r_.pick(fields)) + " = " + num() +
             (r_.chance(15) ? " -- set" : ""));
        return;
      }
      case 5: emit("C.n = C.n + 1"); return;
      case 6: {
        emit("if " + cond() + " then");
        open_block();
        body(2);
        if (r_.chance(50)) {
          scopes_.pop_back();
          --indent_;
          emit(r_.chance(30) ? "elseif " + cond() + " then" : "else");
          open_block();
          body(2);
        }
        close_block();
        return;
      }
      case 7: {
        const std::string i = fresh("i");
        emit("for " + i + " = 1, " + std::to_string(1 + r_.below(3)) + " do");
        open_block();
        here_nums().push_back(i);
        ++loops_;
        body(3);
        if (r_.chance(20)) emit("if " + cond() + " then break end");
        --loops_;
        close_block();
        return;
      }
      case 8: {
        const std::string w = fresh("w");
        emit("local " + w + " = 0");
        scopes_.back().counters.push_back(w);
        emit("while " + w + " < " + std::to_string(1 + r_.below(3)) + (r_.chance(30) ? " and (" + cond() + ")" : "") +
             " do");
        open_block();
        emit(w + " = " + w + " + 1");
        ++loops_;
        body(2);
        --loops_;
        close_block();
        return;
      }
      case 9: {
        const std::string k = fresh("k");
        emit("local " + k + " = 0");
        scopes_.back().counters.push_back(k);
        emit("repeat");
        open_block();
        emit(k + " = " + k + " + 1");
        ++loops_;
        body(2);
        --loops_;
        close_block("until " + k + " >= " + std::to_string(1 + r_.below(3)));
        return;
      }
      case 10: {
        // A loop made of a label and a goto back to it.
        const std::string k = fresh("k"), label = fresh("l");
        emit("local " + k + " = 0");
        scopes_.back().counters.push_back(k);
        emit("::" + label + "::");
        emit(k + " = " + k + " + 1");
        body(3);
        emit("if " + k + " < " + std::to_string(2 + r_.below(2)) + " then goto " + label + " end");
        return;
      }
      case 11: {
        // goto continue in a loop.
        const std::string i = fresh("i"), label = fresh("c");
        emit("for " + i + " = 1, 3 do");
        open_block();
        here_nums().push_back(i);
        emit("if " + i + " == " + std::to_string(1 + r_.below(3)) + " then goto " + label + " end");
        ++loops_;
        body(2);
        --loops_;
        emit("::" + label + "::");
        close_block();
        return;
      }
      case 12: {
        emit("do");
        open_block();
        body(3);
        close_block();
        return;
      }
      case 13: {
        // A closure reading, and maybe changing, its upvalues.
        const std::string f = fresh("f");
        emit("local " + f + " = function(a)");
        open_function(false, {"a"});
        if (r_.chance(60)) emit(target() + " = " + num(1));
        if (r_.chance(30)) body(2);
        emit("return a + " + var());
        close_function();
        scopes_.back().fns.push_back(f);
        return;
      }
      case 14: {
        if (!methods_.empty() && !in_method_) {
          emit(target() + " = C:" + r_.pick(methods_) + "(" + num(1) + ")");
          return;
        }
        if (helper_ && !varargs_) {
          emit(target() + " = helper(" + num(1) + ", " + num(1) + ", " + num(1) + ")");
          return;
        }
        emit(target() + " = " + num());
        return;
      }
      case 15: {
        switch (r_.below(3)) {
          case 0: emit(target() + " = node:get_property(\"speed\")"); return;
          case 1: emit("node:set_property(\"speed\", " + num(1) + ")"); return;
          default: emit(target() + " = node.speed"); return;
        }
      }
      case 16: {
        const std::string p = fresh("p");
        emit("local " + p + " = " + (r_.chance(50) ? "Vec2(" + num(1) + ", " + num(1) + ")" : "{" + num(1) + ", " + num(1) + "}"));
        scopes_.back().vecs.push_back(p);
        if (r_.chance(30)) emit(target() + " = vkind(" + p + ")");
        return;
      }
      case 17: {
        const std::vector<std::string> vecs = all(&Scope::vecs);
        if (vecs.empty()) return statement();
        const std::string p = r_.pick(vecs);
        switch (r_.below(6)) {
          case 4: emit(target() + " = vkind(" + p + ")"); return;
          case 5: {
            // The value goes on under another name.
            const std::string q = fresh("q");
            emit("local " + q + " = " + p);
            emit(target() + " = vkind(" + q + ") + " + q + "[1]");
            return;
          }
          case 0: emit(target() + " = keep(" + p + ")"); return;
          case 1: emit(target() + " = " + p + "[1] + " + p + "[2]"); return;
          case 2: emit("t.v = " + p); return;
          default: emit(target() + " = (Vec2(1, 2) == Vec2(" + num(1) + ", 2)) and 1 or 0"); return;
        }
      }
      case 18: {
        // A call that changes a variable its statement's target reads first.
        const std::string k = fresh("k"), b = fresh("b");
        emit("local " + k + " = 1");
        scopes_.back().nums.push_back(k);
        emit("local function " + b + "() " + k + " = " + k + " + 1 return " + k + " end");
        emit("t[" + k + "] = " + b + "()");
        return;
      }
      case 19: emit("C.items[C.n] = C:" + (methods_.empty() ? std::string("m0") : r_.pick(methods_)) + "(1)");
        if (methods_.empty() || in_method_) lines_.pop_back();
        return;
      case 20: {
        const std::string s = fresh("s");
        emit("local " + s + " = [[ab");
        lines_.push_back("cd]]");
        emit(target() + " = #" + s);
        return;
      }
      case 21:
        if (loops_ > 0) emit("if " + cond() + " then break end");
        else emit(target() + " = " + num());
        return;
      case 22: emit("t.x, " + target() + " = " + num(1) + ", " + num(1)); return;
      case 23:
        if (varargs_) {
          emit(target() + " = select(\"#\", ...) + " + num(1));
          return;
        }
        emit("-- " + fresh("note"));
        return;
      case 24: {
        const std::string a = fresh("n");
        emit("local " + a + " = " + num());
        scopes_.back().nums.push_back(a);
        // Now and then something that prints between the value and its use.
        if (r_.chance(40)) emit("print(\"" + fresh("mid") + "\")");
        emit(target() + " = " + a + " * 2");
        return;
      }
      case 25: {
        // A call that replaces the table its statement's target goes through.
        const std::string o = fresh("o"), f = fresh("r");
        emit("local " + o + " = {sub = {}}");
        emit("local function " + f + "() " + o + ".sub = {} return " + literal() + " end");
        emit(o + ".sub.v = " + f + "()");
        emit(target() + " = " + o + ".sub.v or 0");
        return;
      }
      case 26: {
        // A long comment over lines, and two statements on one line.
        emit("--[[ " + fresh("note"));
        lines_.push_back("  " + target() + " = 1 ]]");
        const std::string a = target(), b = target();
        emit(a + " = " + num(1) + "; " + b + " = " + a + " + 1");
        return;
      }
      case 27: {
        const std::string a = fresh("n");
        emit("local " + a + " <const> = " + num(1));
        scopes_.back().counters.push_back(a);  // read only
        return;
      }
      case 28: emit("t[\"y\"] = " + num() + " + (two(" + var() + "))"); return;
      case 29: {
        // A method written with a dot and an explicit self.
        if (in_method_ || methods_.empty()) return statement();
        emit(target() + " = C." + r_.pick(methods_) + "(C, " + num(1) + ")");
        return;
      }
      case 30: {
        const std::string s = fresh("s");
        emit("local " + s + " = \"v\" .. " + var());
        emit(target() + " = #" + s + " + #(" + s + " .. \"x\")");
        return;
      }
      case 31: emit("print(\"" + fresh("p") + "\", " + num() + ")"); return;
      case 32: {
        // A call that may fail, under pcall; what failed is printed.
        const std::string ok = fresh("ok"), e = fresh("e"), arg = num(1);
        emit("local " + ok + ", " + e + " = pcall(function(a)");
        open_function(false, {"a"});
        body(2);
        emit("if " + cond() + " then error(\"" + fresh("stop") + "\", 0) end");
        emit("return a");
        close_function("end, " + arg + ")");
        emit(target() + " = " + ok + " and 1 or 0");
        if (r_.chance(50)) emit("print(" + ok + ", " + e + ")");
        return;
      }
      case 33: {
        // A variable closed on leaving its block.
        emit("do");
        open_block();
        emit("local " + fresh("c") + " <close> = setmetatable({}, {__close = function() print(\"" + fresh("closed") +
             "\") end})");
        body(2);
        close_block();
        return;
      }
      case 34: {
        // Long strings of a level over lines, some with a blank line in them.
        const std::string s = fresh("s");
        switch (r_.below(3)) {
          case 0:
            emit("local " + s + " = [==[a]]b");
            lines_.push_back("]=]");
            lines_.push_back("]==]");
            break;
          case 1:
            emit("local " + s + " = [[ab");
            lines_.push_back("");
            lines_.push_back("cd]]");
            break;
          default:
            emit("local " + s + " = [=[");
            lines_.push_back("  x = 1 -- ]]");
            lines_.push_back("]=] .. \"e\"");
            break;
        }
        emit(r_.chance(50) ? target() + " = #" + s : "print(" + s + ")");
        return;
      }
      case 35: {
        // A long comment of a level, with closers of other levels in it.
        emit("--[==[ " + fresh("note"));
        lines_.push_back("  " + target() + " = 1 ]] ]=]");
        lines_.push_back("]==]");
        return;
      }
      case 36: {
        // Escapes, and strings that go on over lines.
        const std::string s = fresh("s");
        switch (r_.below(3)) {
          case 0: emit("local " + s + " = \"a\\\"b\\\\c\\65\\x41\\u{48}\\t'\""); break;
          case 1:
            emit("local " + s + " = 'it\\'s \"q\" \\z");
            lines_.push_back("      more'");
            break;
          default:
            emit("local " + s + " = \"ab\\");
            lines_.push_back("cd\"");
            break;
        }
        emit(r_.chance(50) ? target() + " = #" + s : "print(" + s + ")");
        return;
      }
      case 37:
        // The program stops here now and then: it must stop the same way
        // after every rewrite that keeps its meaning.
        if (r_.chance(25)) {
          emit("if " + cond() + " then error(" + (r_.chance(70) ? "\"" + fresh("stop") + "\"" : "{code = " + literal() + "}") +
               (r_.chance(30) ? ", 2" : "") + ") end");
          return;
        }
        emit("print(\"at\", " + var() + ", " + var() + ")");
        return;
      case 38:
        // Blank lines, where a node may be dropped.
        emit("");
        if (r_.chance(50)) lines_.push_back("");
        return;
      case 39:
        if (varargs_ || saved_.empty()) {
          switch (r_.below(3)) {
            case 0: emit("print(\"va\", ...)"); return;
            case 1: {
              const std::string k = fresh("packed");
              emit("local " + k + " = {...}");
              emit(target() + " = #" + k + " + select(\"#\", ...)");
              return;
            }
            default: emit(target() + " = pass(...) or " + num(1)); return;
          }
        }
        emit(target() + " = pass(" + num(1) + ")");
        return;
      case 40:
        switch (r_.below(3)) {
          case 0: emit("M." + std::string(r_.chance(50) ? "k" : "w") + " = " + num()); return;
          case 1: emit("print(M == M2, #M, M .. \"s\")"); return;
          default: emit(target() + " = M(" + num() + ") + lib.bump(" + num(1) + ")"); return;
        }
      case 41:
        if (r_.chance(30)) {
          // A plain table that happens to be named node: no get_property.
          emit("do");
          open_block();
          emit("local node = {speed = " + literal() + "}");
          emit(target() + " = node.speed + 1");
          close_block();
          return;
        }
        emit("lib.base = " + num());
        return;
      default: {
        const std::string a = fresh("n");
        emit("local " + a + " = " + num(1) + " -- " + fresh("why"));
        scopes_.back().nums.push_back(a);
        return;
      }
    }
  }
  std::vector<std::string>& here_nums() { return scopes_.back().nums; }

  Rewrite_Rng& r_;
  std::vector<std::string> lines_;
  std::vector<Scope> scopes_;
  std::vector<std::string> methods_;
  struct Saved {
    bool in_method;
    int loops;
    bool varargs;
  };
  std::vector<Saved> saved_;
  int indent_ = 0, counter_ = 0, loops_ = 0;
  bool in_method_ = false, helper_ = false, varargs_ = false;
};

// What a command must keep (see the top of the file): what the program does,
// the promise of a line command, or only that the result parses.
enum class Rewrite_Keep { Values, Comment, Move, Duplicate, Parses };

struct Rewrite_Command {
  const char* name;
  Rewrite_Keep keep;
  bool says_why;  // a refusal always writes a console line (line commands may do nothing at an edge)
};

const Rewrite_Command REWRITES[] = {
    {"extract_local", Rewrite_Keep::Values, true},    {"extract_method", Rewrite_Keep::Values, true},
    {"inline_variable", Rewrite_Keep::Values, true},  {"toggle_property", Rewrite_Keep::Values, true},
    {"toggle_vec2", Rewrite_Keep::Values, true},      {"wrap_do", Rewrite_Keep::Values, true},
    {"wrap_if", Rewrite_Keep::Values, true},          {"wrap_function", Rewrite_Keep::Values, true},
    {"join_lines", Rewrite_Keep::Values, false},      {"indent", Rewrite_Keep::Values, false},
    {"outdent", Rewrite_Keep::Values, false},         {"rename", Rewrite_Keep::Values, false},
    {"rename_files", Rewrite_Keep::Values, false},    {"format", Rewrite_Keep::Values, false},
    {"toggle_comment", Rewrite_Keep::Comment, false}, {"move_line", Rewrite_Keep::Move, false},
    {"duplicate", Rewrite_Keep::Duplicate, false},    {"drop_node", Rewrite_Keep::Values, true},
    {"code_action", Rewrite_Keep::Parses, false},
};

struct Rewrite_Token {
  int64_t line, start, end;
  std::string text;
  TokenKind kind;
};

// The code tokens of a text (the line states followed, comments left out).
std::vector<Rewrite_Token> rewrite_tokens(const std::vector<std::string>& lines) {
  std::vector<Rewrite_Token> out;
  std::vector<Token> tokens;
  int64_t state = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    state = tokenize_lua_line(lines[l], state, tokens);
    for (const Token& t : tokens) {
      const std::string text = lines[l].substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start));
      if (t.kind == TokenKind::Comment || text.find_first_not_of(" \t") == std::string::npos) continue;
      out.push_back({static_cast<int64_t>(l), t.start, t.end, text, t.kind});
    }
  }
  return out;
}

// The tokens of a text with strings and comments whole: one that goes on
// over lines (a long string or comment) is one token, its lines joined by
// "\n", at the line where it starts. Blanks between tokens are left out.
struct Rewrite_Whole {
  int64_t line;
  TokenKind kind;
  std::string text;
  bool operator==(const Rewrite_Whole&) const = default;
};

std::vector<Rewrite_Whole> rewrite_whole_tokens(const std::vector<std::string>& lines) {
  std::vector<Rewrite_Whole> out;
  std::vector<Token> tokens;
  int64_t state = 0;
  bool open = false;  // the last token goes on in this line
  for (size_t l = 0; l < lines.size(); ++l) {
    const int64_t next = tokenize_lua_line(lines[l], state, tokens);
    for (const Token& t : tokens) {
      const std::string text = lines[l].substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start));
      if (open) {
        out.back().text += "\n" + text;
        open = false;
      } else if (text.find_first_not_of(" \t") != std::string::npos) {
        out.push_back({static_cast<int64_t>(l), t.kind, text});
      }
    }
    if (open) out.back().text += "\n";  // an empty line inside it
    open = next != 0 && !out.empty();
    state = next;
  }
  return out;
}

// The whole tokens that start outside lines first..last.
std::vector<Rewrite_Whole> rewrite_tokens_outside(const std::vector<Rewrite_Whole>& tokens, int64_t first, int64_t last) {
  std::vector<Rewrite_Whole> out;
  for (const Rewrite_Whole& t : tokens)
    if (t.line < first || t.line > last) out.push_back(t);
  return out;
}

std::vector<std::string> rewrite_lines(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

tovek::lsp::TextEdit rewrite_edit(const std::string& key, int64_t l0, int64_t c0, int64_t l1, int64_t c1, std::string text) {
  tovek::lsp::TextEdit e;
  e.key = key;
  e.range.start = {l0, c0};
  e.range.end = {l1, c1};
  e.newText = std::move(text);
  return e;
}

class CodeRewritesGenerated : public Code_ScriptTest {
 protected:
  void SetUp() override {
    kept_seams = actionSeams;
    kept_report = editorRuntimeReport;
    Code_InstallSeams();
    run = actionSeams.codeCommand;
    kept_edits = GlobalCode.lsp.client.edits;
    // Thousands of scripts open and close here: no git reads them.
    kept_git = codeGitProgram;
    codeGitProgram = (dir / "no-git").string();
  }
  void TearDown() override {
    actionSeams = kept_seams;
    editorRuntimeReport = kept_report;
    GlobalCode.lsp.client.edits = kept_edits;
    codeGitProgram = kept_git;
  }

  struct Outcome {
    bool changed = false;
    std::string result;     // the new text
    std::string message;    // the last console line
    std::string fault;      // what went wrong with the edit itself (its undo)
    std::string prelude;    // what the result runs after, besides REWRITE_PRELUDE
    std::string reference;  // for a wrap in a function: the original without the lines
    std::string selection;
    Rewrite_Keep keep = Rewrite_Keep::Values;
    int64_t first = 0, last = 0;  // a line command's covered lines
    int dir = 0;                  // Move Line: -1 up, +1 down
    std::string lib;              // a cross-file rename: scripts/lib.lua afterwards
  };

  // Applies the command at a random selection to `text`.
  Outcome Apply(const Rewrite_Command& command, const std::string& text, Rewrite_Rng& r) {
    Outcome o;
    o.keep = command.keep;
    const std::vector<std::string> lines = rewrite_lines(text);
    const int64_t n = static_cast<int64_t>(lines.size()) - 1;  // the last line is empty
    const std::vector<Rewrite_Token> tokens = rewrite_tokens(lines);
    const auto indent_of = [&](int64_t l) {
      const std::string& t = lines[static_cast<size_t>(l)];
      const size_t k = t.find_first_not_of(' ');
      return k == std::string::npos ? int64_t{1000} : static_cast<int64_t>(k);
    };
    // Mostly whole statements at one level (a block ends where the
    // indentation falls back), else any run of lines.
    const auto line_range = [&](int64_t* first, int64_t* last) {
      *first = r.below(static_cast<int>(n));
      *last = std::min<int64_t>(n - 1, *first + r.below(4));
      if (r.chance(30)) return;
      const int64_t level = indent_of(*first);
      const std::string head(Text_Trim(lines[static_cast<size_t>(*first)]));
      if (level == 0 || head.starts_with("end") || head.starts_with("else") || head.starts_with("until")) return;
      std::vector<int64_t> ends;
      for (int64_t l = *first; l < n && indent_of(l) >= level; ++l) {
        const std::string next(Text_Trim(lines[static_cast<size_t>(l + 1)]));
        if (indent_of(l + 1) <= level && !next.starts_with("else") && !next.starts_with("until") &&
            !(indent_of(l + 1) == level && next.starts_with("end")))
          ends.push_back(l);
      }
      if (!ends.empty()) *last = ends[static_cast<size_t>(r.below(std::min(static_cast<int>(ends.size()), 4)))];
    };
    Cursor at = caret_at(0, 0, 0, 0);
    const std::string name = command.name;
    if (name == "extract_local") {
      // Mostly a run of tokens with its brackets closed that starts an
      // operand, else any run of up to six tokens, now and then loose columns.
      size_t i = static_cast<size_t>(r.below(static_cast<int>(tokens.size())));
      for (int tries = 0; tries < 20 && r.chance(80); ++tries) {
        const Rewrite_Token& t = tokens[i];
        if (t.kind == TokenKind::Identifier || t.kind == TokenKind::Number || t.kind == TokenKind::Function ||
            t.kind == TokenKind::Builtin || t.text == "(" || t.text == "#" || t.text == "{")
          break;
        i = static_cast<size_t>(r.below(static_cast<int>(tokens.size())));
      }
      std::vector<size_t> closed;
      int depth = 0;
      for (size_t j = i; j < tokens.size() && tokens[j].line == tokens[i].line && depth >= 0; ++j) {
        const std::string& w = tokens[j].text;
        depth += (w == "(" || w == "[" || w == "{") ? 1 : (w == ")" || w == "]" || w == "}") ? -1 : 0;
        if (depth == 0) closed.push_back(j);
      }
      size_t j = closed.empty() ? i : closed[static_cast<size_t>(r.below(static_cast<int>(closed.size())))];
      if (r.chance(20)) {
        j = i;
        for (int k = r.below(6); k > 0 && j + 1 < tokens.size() && tokens[j + 1].line == tokens[i].line; --k) ++j;
      }
      const Rewrite_Token& a = tokens[i];
      at = caret_at(a.line, tokens[j].end, a.line, a.start);
      if (r.chance(5)) at = caret_at(a.line, a.start + r.below(8), a.line, a.start);
    } else if (name == "inline_variable") {
      std::vector<int64_t> locals;
      for (int64_t l = 0; l < n; ++l)
        if (Text_Trim(lines[static_cast<size_t>(l)]).starts_with("local ")) locals.push_back(l);
      const int64_t l = !locals.empty() && r.chance(85) ? r.pick(locals) : r.below(static_cast<int>(n));
      at = caret_at(l, 0, l, 0);
    } else if (name == "toggle_property" || name == "toggle_vec2") {
      std::vector<const Rewrite_Token*> spots;
      for (const Rewrite_Token& t : tokens)
        if (name == "toggle_vec2" ? t.text == "{" || t.text == "Vec2"
                                   : t.text == "node" || t.text == "get_property" || t.text == "set_property")
          spots.push_back(&t);
      const Rewrite_Token* t = !spots.empty() && r.chance(90) ? r.pick(spots) : &tokens[static_cast<size_t>(r.below(static_cast<int>(tokens.size())))];
      at = caret_at(t->line, t->start + r.below(static_cast<int>(t->end - t->start) + 1), t->line, 0);
      at.anchor_col = at.col;
      at.has_selection = false;
    } else if (name == "join_lines") {
      const int64_t l = r.below(static_cast<int>(n));
      at = caret_at(l, 0, l, 0);
    } else if (name == "rename" || name == "rename_files" || name == "format" || name == "code_action" ||
               name == "drop_node") {
      // Set up below.
    } else {
      int64_t first = 0, last = 0;
      line_range(&first, &last);
      at = r.chance(80) ? caret_at(last + 1, 0, first, 0) : caret_at(last, static_cast<int64_t>(lines[static_cast<size_t>(last)].size()), first, 0);
      if (first == last && r.chance(30)) at = caret_at(first, 0, first, 0);
      // The lines a line command takes: the last is left out when the
      // selection ends at its column 0.
      o.first = first;
      o.last = last > first && at.col == 0 && at.line == last ? last - 1 : last;
      o.selection = std::to_string(first + 1) + ".." + std::to_string(last + 1);
      if (name == "wrap_function") {
        std::string ref;
        for (int64_t l = 0; l < static_cast<int64_t>(lines.size()); ++l)
          if (l < first || l > last) ref += lines[static_cast<size_t>(l)] + (l + 1 < static_cast<int64_t>(lines.size()) ? "\n" : "");
        o.reference = ref;
      }
    }
    if (o.selection.empty())
      o.selection = std::to_string(at.anchor_line + 1) + ":" + std::to_string(at.anchor_col) + "-" +
                    std::to_string(at.line + 1) + ":" + std::to_string(at.col);
    // The script opens once per program; each edit is undone before the next.
    Code_Doc* doc = Code_ActiveDoc();
    if (doc == nullptr || Text(doc) != text) doc = Open(text, {at});
    if (doc == nullptr) return o;
    doc->buffer.cursors = {at};
    state.log.clear();
    const size_t undo_before = doc->buffer.undo_stack.size();
    if (name == "extract_local") Code_CmdExtractLocal(&state);
    else if (name == "extract_method") Code_CmdExtractMethod(&state);
    else if (name == "inline_variable") Code_CmdInlineVariable(&state);
    else if (name == "toggle_property") Code_CmdTogglePropertyAccess(&state);
    else if (name == "toggle_vec2") Code_CmdToggleVec2(&state);
    else if (name == "wrap_do") run(&state, Code_Cmd::Wrap, 1);
    else if (name == "wrap_if") run(&state, Code_Cmd::Wrap, 0);
    else if (name == "wrap_function") run(&state, Code_Cmd::Wrap, 2);
    else if (name == "join_lines") run(&state, Code_Cmd::JoinLines, 0);
    else if (name == "indent") run(&state, Code_Cmd::Indent, 0);
    else if (name == "outdent") run(&state, Code_Cmd::Outdent, 0);
    else if (name == "toggle_comment") run(&state, Code_Cmd::ToggleComment, 0);
    else if (name == "move_line") run(&state, Code_Cmd::MoveLines, o.dir = r.chance(50) ? 1 : -1);
    else if (name == "duplicate") run(&state, Code_Cmd::Duplicate, r.below(2));
    else if (name == "rename") Rename(doc, tokens, r, &o);
    else if (name == "rename_files") RenameFiles(doc, tokens, r, &o);
    else if (name == "drop_node") DropNode(doc, lines, r, &o);
    else if (name == "format") Format(doc, lines, tokens, r, &o);
    else if (name == "code_action") CodeAction(doc, tokens, r, &o);
    o.result = Text(doc);
    o.changed = o.result != text || (!o.lib.empty() && o.lib != REWRITE_LIB);
    o.message = LastLog();
    if (name == "wrap_if" && o.changed) {
      // The placeholder condition holds, as a condition the user types would.
      const std::string& header = doc->buffer.lines[static_cast<size_t>(doc->buffer.cursors.front().line)];
      const size_t a = header.find("if "), b = header.find(" then");
      if (a != std::string::npos && b != std::string::npos) o.prelude = header.substr(a + 3, b - a - 3) + " = true\n";
    }
    if (o.changed && o.fault.empty()) {
      if (o.keep == Rewrite_Keep::Comment) o.fault = CommentFault(doc, text, lines, at, o);
      else if (o.keep == Rewrite_Keep::Move) o.fault = MoveFault(doc, text, lines, o);
      else if (o.keep == Rewrite_Keep::Duplicate) o.fault = DuplicateFault(lines, o);
    }
    if (doc->buffer.undo_stack.size() != undo_before) {
      // Changed, or an edit that wrote the same text: one Undo gives the original.
      // (A cross-file rename may leave this script alone and edit the other.)
      buffer_undo(&doc->buffer);
      if (Text(doc) != text) o.fault = "one Undo did not give the original back:\n" + Text(doc);
    } else if (o.result != text) {
      o.fault = "changed the text without an undo step";
    }
    if (name == "rename_files") {
      if (Code_Doc* lib = LibDoc(); lib != nullptr && !lib->buffer.undo_stack.empty()) {
        buffer_undo(&lib->buffer);
        if (Text(lib) != REWRITE_LIB) o.fault = "one Undo did not give scripts/lib.lua back:\n" + Text(lib);
      }
      Code_CloseAll();  // scripts/lib.lua is written again for the next one
    }
    return o;
  }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
  }

  // Runs a line command once more on the result, then takes it back.
  std::string Again(Code_Doc* doc, const Outcome& o, Cursor at, Code_Cmd cmd, int arg, std::string* fault) {
    const size_t steps = doc->buffer.undo_stack.size();
    doc->buffer.cursors = {at};
    run(&state, cmd, arg);
    const std::string again = Text(doc);
    if (doc->buffer.undo_stack.size() != steps) buffer_undo(&doc->buffer);
    if (Text(doc) != o.result) *fault = "Undo of the command run again did not give its first result back";
    return again;
  }

  // The covered lines became comments and nothing else changed; toggled
  // again, they come back.
  std::string CommentFault(Code_Doc* doc, const std::string& text, const std::vector<std::string>& was, const Cursor& at,
                           const Outcome& o) {
    const std::vector<std::string> now = rewrite_lines(o.result);
    if (now.size() != was.size()) return "changed the number of lines";
    const std::vector<Rewrite_Whole> before = rewrite_whole_tokens(was), after = rewrite_whole_tokens(now);
    if (rewrite_tokens_outside(before, o.first, o.last) != rewrite_tokens_outside(after, o.first, o.last))
      return "changed code, a string or a comment that starts outside the lines it toggles";
    if (o.result.size() > text.size())
      for (const Rewrite_Whole& t : after)
        if (t.line >= o.first && t.line <= o.last && t.kind != TokenKind::Comment)
          return "left code in a line it commented out: " + t.text;
    std::string fault;
    const std::string again = Again(doc, o, at, Code_Cmd::ToggleComment, 0, &fault);
    if (fault.empty() && again != text) fault = "toggled again, gave:\n" + again;
    return fault;
  }

  // The covered lines moved by one line, every token kept whole; moved back,
  // they give the original.
  std::string MoveFault(Code_Doc* doc, const std::string& text, const std::vector<std::string>& was, const Outcome& o) {
    const int64_t f = o.first, l = o.last, n = static_cast<int64_t>(was.size());
    std::vector<std::string> want = was;
    if (o.dir < 0 && f > 0) std::rotate(want.begin() + f - 1, want.begin() + f, want.begin() + l + 1);
    if (o.dir > 0 && l + 1 < n) std::rotate(want.begin() + f, want.begin() + l + 1, want.begin() + l + 2);
    if (joined(want) != o.result) return "did not move lines " + std::to_string(f + 1) + ".." + std::to_string(l + 1);
    const auto kept = [](std::vector<Rewrite_Whole> tokens) {
      std::vector<std::pair<TokenKind, std::string>> out;
      for (const Rewrite_Whole& t : tokens) out.emplace_back(t.kind, t.text);
      std::sort(out.begin(), out.end());
      return out;
    };
    if (kept(rewrite_whole_tokens(was)) != kept(rewrite_whole_tokens(want)))
      return "moved lines into or out of a string or comment over lines";
    const int64_t f2 = f + o.dir, l2 = l + o.dir;
    Cursor back = caret_at(f2, 0, f2, 0);
    if (l2 > f2) {
      if (l2 + 1 < n) back = caret_at(l2 + 1, 0, f2, 0);
      else if (!want[static_cast<size_t>(l2)].empty()) back = caret_at(l2, static_cast<int64_t>(want[static_cast<size_t>(l2)].size()), f2, 0);
      else return {};  // a block ending in the empty last line cannot be selected whole
    }
    std::string fault;
    const std::string again = Again(doc, o, back, Code_Cmd::MoveLines, -o.dir, &fault);
    if (fault.empty() && again != text) fault = "moved back, gave:\n" + again;
    return fault;
  }

  // The covered lines copied below them.
  std::string DuplicateFault(const std::vector<std::string>& was, const Outcome& o) {
    std::vector<std::string> want(was.begin(), was.begin() + o.last + 1);
    want.insert(want.end(), was.begin() + o.first, was.begin() + o.last + 1);
    want.insert(want.end(), was.begin() + o.last + 1, was.end());
    return joined(want) == o.result ? std::string() : "did not copy lines " + std::to_string(o.first + 1) + ".." +
                                                          std::to_string(o.last + 1) + " below them";
  }

  // A scene node dropped as the Scene panel drops it, mostly on a blank
  // line (there it must not change what the program does; elsewhere the
  // reference goes into code on purpose, and only parsing is asked). No
  // scene is open: the reference is Scene.find_node, which the prelude
  // answers without printing.
  void DropNode(Code_Doc* doc, const std::vector<std::string>& lines, Rewrite_Rng& r, Outcome* o) {
    std::vector<int64_t> blank;
    for (size_t l = 0; l + 1 < lines.size(); ++l)
      if (Text_Trim(lines[l]).empty()) blank.push_back(static_cast<int64_t>(l));
    const int64_t l = !blank.empty() && r.chance(75) ? r.pick(blank) : r.below(static_cast<int>(lines.size()) - 1);
    const std::string& line = lines[static_cast<size_t>(l)];
    const int64_t col = r.below(static_cast<int>(line.size()) + 1);
    static const std::vector<std::string_view> names = {"Enemy", "Player Ship", "end", "g", "value"};
    Node node{};
    node.name = names[static_cast<size_t>(r.below(static_cast<int>(names.size())))];
    if (r.chance(80)) node.typeId = TypeId_Of<TextureNode>();
    if (!Text_Trim(line).empty()) o->keep = Rewrite_Keep::Parses;
    o->selection = std::string(node.name) + " at " + std::to_string(l + 1) + ":" + std::to_string(col);
    Code_DropNode(&state, doc, Text_Pos{l, col}, &node);
  }

  std::string LibPath() const { return (dir / "scripts/lib.lua").string(); }
  Code_Doc* LibDoc() const {
    for (const auto& d : GlobalCode.docs)
      if (std::filesystem::path(d->path).filename() == "lib.lua") return d.get();
    return nullptr;
  }

  // A rename of one of lib's fields as a server sends it: every `lib.name`
  // of the program and every `L.name` of scripts/lib.lua (not open), to a
  // new name that may be taken, a keyword or no name at all.
  void RenameFiles(Code_Doc* doc, const std::vector<Rewrite_Token>& tokens, Rewrite_Rng& r, Outcome* o) {
    WriteText(LibPath(), REWRITE_LIB);
    const std::string from = r.chance(60) ? "bump" : "base";
    static const std::vector<std::string> pool = {"renamed", "renamed", "base", "bump", "L", "lib", "end", "2x"};
    const std::string to = r.pick(pool);
    std::vector<tovek::lsp::TextEdit> edits;
    for (size_t i = 2; i < tokens.size(); ++i)
      if (tokens[i].text == from && tokens[i - 1].text == "." && tokens[i - 2].text == "lib")
        edits.push_back(rewrite_edit(doc->path, tokens[i].line, tokens[i].start, tokens[i].line, tokens[i].end, to));
    const std::vector<Rewrite_Token> lib = rewrite_tokens(rewrite_lines(REWRITE_LIB));
    for (size_t i = 2; i < lib.size(); ++i)
      if (lib[i].text == from && lib[i - 1].text == "." && lib[i - 2].text == "L")
        edits.push_back(rewrite_edit(LibPath(), lib[i].line, lib[i].start, lib[i].line, lib[i].end, to));
    o->selection = "lib." + from + " -> " + to + " in both scripts";
    Code_RenamePreviewOpen(edits);
    code_rename_apply(&state);
    Code_Doc* opened = LibDoc();
    o->lib = opened != nullptr ? Text(opened) : REWRITE_LIB;
    o->prelude = rewrite_lib_prelude(o->lib);
    std::string error;
    if (o->lib != REWRITE_LIB && !Script_Parses(o->lib, &error)) o->fault = "scripts/lib.lua does not parse: " + error;
  }

  // A rename as a naive server would send it: every variable token of a
  // local's name (keys of table constructors aside), to a new name that may
  // be taken, a keyword or no name at all. (A field's or global's name is
  // seen from outside the script: renaming it changes what the script
  // gives out, which a rename is meant to.)
  void Rename(Code_Doc* doc, const std::vector<Rewrite_Token>& tokens, Rewrite_Rng& r, Outcome* o) {
    std::vector<std::string> locals;
    bool header = false, params = false;  // after "function", up to its "(" / inside its parameters
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string& w = tokens[i].text;
      if (w == "function") header = true;
      else if (w == "(" && header) header = false, params = true;
      else if (w == ")") params = false;
      const bool declared = i > 0 && (tokens[i - 1].text == "local" || tokens[i - 1].text == "for" ||
                                      (tokens[i - 1].text == "function" && i > 1 && tokens[i - 2].text == "local") ||
                                      (tokens[i - 1].text == "," && !locals.empty() && locals.back() == tokens[i - 2].text));
      // (node is also the prelude's global: renaming every token of it
      // would rename that too.)
      if ((declared || params) && (tokens[i].kind == TokenKind::Identifier || tokens[i].kind == TokenKind::Function) &&
          w != "node")
        locals.push_back(w);
    }
    if (locals.empty()) return;
    const std::string from = r.pick(locals);
    const std::vector<std::string> pool = {"renamed", "g", "t", "C", "p", "q", "a", "extra", "print", "end", "2x", "self"};
    const std::string to = r.chance(30) ? r.pick(locals) : r.pick(pool);
    std::vector<tovek::lsp::TextEdit> edits;
    std::vector<bool> braces;  // for each open bracket: a table constructor
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string& w = tokens[i].text;
      if (w == "{" || w == "(" || w == "[") braces.push_back(w == "{");
      else if ((w == "}" || w == ")" || w == "]") && !braces.empty()) braces.pop_back();
      const bool key = !braces.empty() && braces.back() && i + 1 < tokens.size() && tokens[i + 1].text == "=";
      if (w == from && !key && (i == 0 || (tokens[i - 1].text != "." && tokens[i - 1].text != ":")))
        edits.push_back(rewrite_edit(doc->path, tokens[i].line, tokens[i].start, tokens[i].line, tokens[i].end, to));
    }
    o->selection = from + " -> " + to;
    Code_RenamePreviewOpen(edits);
    code_rename_apply(&state);
  }

  // A format as a server might send it: blanks between tokens changed, and
  // now and then a line break taken away or added.
  void Format(Code_Doc* doc, const std::vector<std::string>& lines, const std::vector<Rewrite_Token>& tokens, Rewrite_Rng& r,
              Outcome* o) {
    std::vector<tovek::lsp::TextEdit> edits;
    std::map<std::pair<int64_t, int64_t>, bool> used;
    for (int k = 1 + r.below(3); k > 0; --k) {
      const size_t i = static_cast<size_t>(r.below(static_cast<int>(tokens.size()) - 1));
      const Rewrite_Token &a = tokens[i], &b = tokens[i + 1];
      if (used[{a.line, a.end}]) continue;
      used[{a.line, a.end}] = true;
      if (a.line == b.line) {
        edits.push_back(rewrite_edit("", a.line, a.end, b.line, b.start, r.chance(70) ? " " : "\n"));
      } else if (r.chance(50)) {
        // The rest of a's line (a comment, perhaps) and the break before b.
        edits.push_back(rewrite_edit("", a.line, static_cast<int64_t>(lines[static_cast<size_t>(a.line)].size()), b.line, b.start, " "));
      } else {
        edits.push_back(rewrite_edit("", b.line, 0, b.line, b.start, std::string(static_cast<size_t>(r.below(3)) * 2, ' ')));
      }
    }
    o->selection = std::to_string(edits.size()) + " edit(s)";
    GlobalCode.lsp.client.edits = edits;
    code_apply_format_edits(&state, doc);
  }

  // A code action's edit: a token taken out or swapped for another.
  void CodeAction(Code_Doc* doc, const std::vector<Rewrite_Token>& tokens, Rewrite_Rng& r, Outcome* o) {
    const Rewrite_Token& a = tokens[static_cast<size_t>(r.below(static_cast<int>(tokens.size())))];
    const std::string with = r.chance(50) ? "" : tokens[static_cast<size_t>(r.below(static_cast<int>(tokens.size())))].text;
    o->selection = a.text + " -> " + with + " at " + std::to_string(a.line + 1);
    code_apply_edit_list(&state, {rewrite_edit(doc->path, a.line, a.start, a.line, a.end, with)}, nullptr);
  }

  Action_Seams kept_seams;
  Editor_RuntimeReportProc kept_report = nullptr;
  std::vector<tovek::lsp::TextEdit> kept_edits;
  std::string kept_git;
  void (*run)(EditorState*, Code_Cmd, int) = nullptr;
};

int rewrite_env(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

TEST_F(CodeRewritesGenerated, EveryRewriteKeepsWhatTheProgramDoesOrRefuses) {
  const int programs = rewrite_env("TOVEK_REWRITE_PROGRAMS", 250);
  const int per_program = rewrite_env("TOVEK_REWRITE_EDITS", 12);
  const uint64_t seed = static_cast<uint64_t>(rewrite_env("TOVEK_REWRITE_SEED", 77));
  const bool verbose = rewrite_env("TOVEK_REWRITE_VERBOSE", 0) != 0;
  Rewrite_Rng r{seed};
  struct Tally {
    int applied = 0, refused = 0, broke = 0;
    std::vector<std::string> cases;
  };
  std::map<std::string, Tally> tally;
  int ran = 0, edits = 0, stopped = 0;
  for (int p = 0; p < programs; ++p) {
    const std::string program = Program_Gen(&r).build();
    std::string error;
    const Rewrite_Run before = rewrite_run(REWRITE_PRELUDE, program);
    // A program may stop at one of its own error() calls, never otherwise.
    if ((before.failed && before.error.find("stop") != 0 && before.error.find("{code=") != 0) ||
        !Script_Parses(program, &error)) {
      ADD_FAILURE() << "the generator wrote a program that fails (" << before.error << error << "):\n" << program;
      continue;
    }
    stopped += before.failed ? 1 : 0;
    ++ran;
    for (int e = 0; e < per_program; ++e) {
      const Rewrite_Command& command = REWRITES[static_cast<size_t>(r.below(static_cast<int>(std::size(REWRITES))))];
      Outcome o = Apply(command, program, r);
      ++edits;
      Tally& t = tally[command.name];
      std::string fault = o.fault;
      if (!o.changed) {
        ++t.refused;
        if (verbose) std::printf("%s: %s\n", command.name, o.message.c_str());
        if (command.says_why && o.message.empty()) fault = "refused without a console line";
      } else {
        ++t.applied;
        std::string parse_error;
        if (!fault.empty()) {
        } else if (!Script_Parses(o.result, &parse_error)) {
          fault = "does not parse: " + parse_error;
        } else if (o.keep == Rewrite_Keep::Values && (o.reference.empty() || Script_Parses(o.reference))) {
          const Rewrite_Run want = o.reference.empty() ? before : rewrite_run(REWRITE_PRELUDE, o.reference);
          const Rewrite_Run got = rewrite_run(REWRITE_PRELUDE + o.prelude, o.result);
          if (!(got == want)) fault = "now " + got.said() + "\n   not " + want.said();
        }
      }
      if (fault.empty()) continue;
      ++t.broke;
      if (t.cases.size() < 3)
        t.cases.push_back("--- " + std::string(command.name) + " at " + o.selection + ": " + fault + "\n" + program +
                          "--- became:\n" + o.result + (o.lib.empty() ? "" : "--- and scripts/lib.lua:\n" + o.lib));
    }
  }
  std::string summary = "seed " + std::to_string(seed) + ": " + std::to_string(ran) + " programs, " +
                        std::to_string(edits) + " edits (" + std::to_string(stopped) +
                        " programs stop at an error of their own)\n";
  int broke = 0;
  for (const auto& [name, t] : tally) {
    summary += "  " + name + ": " + std::to_string(t.applied) + " applied, " + std::to_string(t.refused) + " refused, " +
               std::to_string(t.broke) + " broke\n";
    broke += t.broke;
  }
  std::printf("%s", summary.c_str());
  for (const auto& [name, t] : tally)
    for (const std::string& c : t.cases) ADD_FAILURE() << c;
  EXPECT_EQ(broke, 0) << summary;
}

}  // namespace

// Small cases the generator once found broken, each with the selection it
// used: the command is refused, or the program does what it did.
TEST_F(CodeRewritesGenerated, CasesTheGeneratorFoundKeepWhatTheProgramDoes) {
  struct Row {
    const char* what;
    std::string text;
    Cursor at;
    void (*command)(EditorState*);
  };
  const Row rows[] = {
      {"Extract Method of lines that read a parameter after a closure with a parameter of the same name",
       "local C = {}\n"
       "function C:m(a)\n"
       "  C.n = 1\n"
       "  local f = function(a)\n"
       "    return a * 10\n"
       "  end\n"
       "  local s = \"v\" .. a\n"
       "  return s .. f(1)\n"
       "end\n"
       "return C:m(2)\n",
       caret_at(7, 0, 2, 0), Code_CmdExtractMethod},
      {"Extract Method of a blank line and a local that is read after the lines",
       "local function run(p)\n"
       "  p = p + 1\n"
       "\n"
       "  local k = 0\n"
       "  k = k + p\n"
       "  return k\n"
       "end\n"
       "return run(2)\n",
       caret_at(4, 0, 2, 0), Code_CmdExtractMethod},
      {"Extract Local of an operand whose metamethod runs after those of the operands before it",
       "local mt = {}\n"
       "function mt.__eq() print(\"eq\") return true end\n"
       "function mt.__concat() print(\"concat\") return \"c\" end\n"
       "function mt.__len() print(\"len\") return 1 end\n"
       "local M, N = setmetatable({}, mt), setmetatable({}, mt)\n"
       "print(M == N, #M, M .. \"s\")\n",
       caret_at(5, 26, 5, 18), Code_CmdExtractLocal},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Code_Doc* doc = Open(row.text, {row.at});
    ASSERT_NE(doc, nullptr);
    row.command(&state);
    const std::string result = Text(doc);
    if (result == row.text) {
      EXPECT_FALSE(LastLog().empty()) << "refused without a console line";
      continue;
    }
    const Rewrite_Run before = rewrite_run(REWRITE_PRELUDE, row.text), after = rewrite_run(REWRITE_PRELUDE, result);
    EXPECT_EQ(after.said(), before.said()) << "became:\n" << result;
  }
}

// The node picker of the quick fix for a node the scene lacks, on a
// find_node call written at a random line of a generated program: where
// the line is code, the picked path replaces the literal and nothing else;
// where it is text (inside a long string or comment, or a string that goes
// on over lines), the text is left alone. The result always parses. (The
// program runs in no scene, so what it does is not compared: the picker
// changes the path on purpose.)
class CodeRewritesPicker : public Code_HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_code_rewrites_picker_",
               R"({"name": "a", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Player"},)"
               R"( {"type": "Node", "name": "Enemy"}]}})",
               {"a"});
    scene = Open("a");
    ASSERT_NE(scene, nullptr);
    enemy = Scene_FindNodeByName(scene, "Enemy");
    ASSERT_NE(enemy, nullptr);
    // Enemy runs the script; the programs written into it later are only
    // edited, never run.
    WriteText((root / "scripts/enemy.lua").string(), "return {}\n");
    ASSERT_NE(Script_AttachToNode(enemy, "scripts/enemy.lua", {}, &state.game->scriptManager), nullptr);
  }
  Scene* scene = nullptr;
  Node* enemy = nullptr;
};

TEST_F(CodeRewritesPicker, APickedPathReplacesTheLiteralOnlyInCode) {
  const int programs = std::max(1, rewrite_env("TOVEK_REWRITE_PROGRAMS", 250) / 5);
  Rewrite_Rng r{static_cast<uint64_t>(rewrite_env("TOVEK_REWRITE_SEED", 77)) * 31 + 7};
  const std::string call = "  local picked = self.node:find_node(\"Playr\")";
  int picked = 0, left = 0;
  Gui_Headless gui(1000, 700);
  const auto draw = [&] { Draw(); };
  for (int p = 0; p < programs; ++p) {
    std::vector<std::string> lines = rewrite_lines(Program_Gen(&r).build());
    // Half the time a line that goes on with a string or comment begun above.
    std::vector<int64_t> inside;
    std::vector<Token> tokens;
    for (int64_t l = 0, state = 0; l + 1 < static_cast<int64_t>(lines.size()); ++l) {
      const std::string& above = l > 0 ? lines[static_cast<size_t>(l - 1)] : std::string();
      if (state != 0 || above.ends_with("\\") || above.ends_with("\\z")) inside.push_back(l);
      state = tokenize_lua_line(lines[static_cast<size_t>(l)], state, tokens);
    }
    const int64_t at = !inside.empty() && r.chance(50) ? r.pick(inside) : r.below(static_cast<int>(lines.size()) - 1);
    lines.insert(lines.begin() + at, call);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    if (!Script_Parses(text)) continue;  // it cut a string that goes on over lines
    // Code when the call's line holds its own tokens, not a piece of one
    // begun above it.
    bool code = false;
    for (const Rewrite_Whole& t : rewrite_whole_tokens(lines)) code = code || (t.line == at && t.text == "find_node");
    // A string ended by \ or \z goes on in the next line.
    const std::string& above = at > 0 ? lines[static_cast<size_t>(at - 1)] : std::string();
    if (above.ends_with("\\") || above.ends_with("\\z")) code = false;
    WriteText((root / "scripts/enemy.lua").string(), text);
    Code_CloseAll();
    Code_Doc* doc = Editor_OpenScript(&state, "scripts/enemy.lua");
    ASSERT_NE(doc, nullptr);
    gui.frame(draw);
    code_set_single_cursor(doc, {at, static_cast<int64_t>(call.find('"')) + 2});
    Code_CmdCodeActions(&state);
    gui.frame(draw);
    gui.frame(draw);
    PickFirstAction(gui, "pla");
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    gui.frame(draw);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    gui.frame(draw);
    const std::string result = buffer_to_string(&doc->buffer);
    std::vector<std::string> want = lines;
    want[static_cast<size_t>(at)] = "  local picked = self.node:find_node(\"Player\")";
    std::string wanted;
    for (size_t i = 0; i < want.size(); ++i) wanted += want[i] + (i + 1 < want.size() ? "\n" : "");
    if (result == text) {
      ++left;
      EXPECT_FALSE(code) << "no path was picked for code at line " << at + 1 << ":\n" << text;
    } else {
      ++picked;
      EXPECT_TRUE(code) << "a path was written into text at line " << at + 1 << ":\n" << result;
      EXPECT_EQ(result, wanted);
      EXPECT_TRUE(Script_Parses(result)) << result;
    }
  }
  std::printf("node picker: %d picked, %d left alone\n", picked, left);
}
