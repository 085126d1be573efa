// A plugin's bounded library functions and guarded calls behave as Lua's own
// do: each case runs in a plugin's sandboxed state and in a plain Lua state
// with Lua's standard libraries, and the two answers must be the same
// (a pattern's step-limit error aside). Patterns and subjects are drawn from
// a seeded generator too; TOVEK_PATTERN_CASES=N draws N of them instead of
// the usual few thousand.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "editor/services/plugin_api.h"
#include "editor/services/plugin_bounded.h"
#include "editor/services/plugins.h"
#include "editor/shell/editor_state.h"
#include "engine/script/script_manager.h"
#include "tests/editor/services/plugin_child.h"

namespace {

// What both states define: `show` writes values as text (tables and
// functions by their type only), `run_case` runs a chunk and shows what
// pcall gives, `probe` runs one string function on a subject and a pattern.
constexpr const char* HARNESS = R"lua(
function show(...)
  local out = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    local t = type(v)
    if t == 'string' then out[i] = string.format('%q', v)
    elseif t == 'number' then out[i] = math.type(v) .. ' ' .. tostring(v)
    elseif t == 'table' or t == 'function' or t == 'thread' or t == 'userdata' then out[i] = t
    else out[i] = tostring(v) end
  end
  return table.concat(out, ', ')
end

function run_case(code)
  local f, err = load(code, '=case')
  if not f then return 'compile: ' .. err end
  return show(pcall(f))
end

local replacements = {
  '%0', '<%1>', '%%', 'x', '%2', '%', '', '%1%1',
  { a = 'A', ['('] = 7, b = false },
  function(c, d) return c and c:upper() end,
  function() return false end,
  function(c) return {} end,
}

function probe(kind, s, p, a, b)
  if kind == 'gmatch' then
    local ok, it = pcall(string.gmatch, s, p, a)
    if not ok then return 'E ' .. tostring(it) end
    local out = {}
    for k = 1, 40 do
      local r = table.pack(pcall(it))
      if not r[1] then out[#out + 1] = 'E ' .. tostring(r[2]) break end  -- never called again: Lua's own can't be
      if r.n == 1 then break end
      out[#out + 1] = show(table.unpack(r, 2, r.n))
    end
    return table.concat(out, ' | ')
  end
  if kind == 'gsub' then a = replacements[a] end
  local r = table.pack(pcall(string[kind], s, p, a, b))
  if not r[1] then return 'E ' .. tostring(r[2]) end
  return show(table.unpack(r, 2, r.n))
end
replacement_count = #replacements
)lua";

// Each test compares two Lua states: the plugin's, opened the way the editor opens a plugin's, and
// a plain one with all standard libraries; both run HARNESS first, so show, run_case and probe
// behave alike in each.
class PluginBounded : public ::testing::Test {
 protected:
  void SetUp() override {
    // The limits and the call budget are globals some tests change; they are saved here and put
    // back in TearDown so a test's values never reach the next one.
    savedLimits = pluginLimits;
    savedBudget = pluginCallBudgetNs;
    // No files are loaded for this plugin: everything it runs is passed in as text.
    plugin.id = plugin.name = "same";
    plugin.folder = "/nonexistent/same";
    plugin.state = Plugin_State::Running;
    ASSERT_TRUE(PluginAPI_OpenState(&state, &plugin));
    plain = luaL_newstate();
    luaL_openlibs(plain);
    // luaL_dostring leaves the error message on the stack when the harness fails to load, and it
    // is printed with the failure.
    for (lua_State* L : {plugin.lua->L, plain}) ASSERT_EQ(luaL_dostring(L, HARNESS), LUA_OK) << lua_tostring(L, -1);
  }
  void TearDown() override {
    plugin_close(&plugin);
    lua_close(plain);
    pluginLimits = savedLimits;
    pluginCallBudgetNs = savedBudget;
  }

  // The chunk's answer in the plugin's state, run as the editor calls a
  // plugin (within the time budget), and in the plain state.
  std::string InPlugin(const std::string& code) {
    lua_State* L = plugin.lua->L;
    // Reset before every call, so each case starts with the plugin Running whatever an earlier
    // case left behind.
    plugin.state = Plugin_State::Running;
    // The pusher puts run_case and the chunk on the stack; on success the answer is read from the
    // top of the plugin's stack and popped below.
    if (!Plugin_Call(&state, &plugin, -1, 1, "case", [&](lua_State* ls) {
          lua_getglobal(ls, "run_case");
          lua_pushlstring(ls, code.data(), code.size());
        }))
      return "failed: " + plugin.lastError;
    // run_case always returns a string, either a compile message or show's text, so lua_tostring
    // has one to read.
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
  }
  // The plain state runs run_case through lua_pcall with no message handler and none of the
  // plugin's limits or budget.
  std::string InPlain(const std::string& code) {
    lua_getglobal(plain, "run_case");
    lua_pushlstring(plain, code.data(), code.size());
    // Success and error both leave one value on the stack, the result or the message, so a single
    // pop keeps the stack balanced either way.
    std::string out = lua_pcall(plain, 1, 1, 0) == LUA_OK ? lua_tostring(plain, -1) : "failed";
    lua_pop(plain, 1);
    return out;
  }
  // Each chunk gives the same answer in both states.
  void ExpectSame(const std::vector<std::string>& cases) {
    // Each chunk runs in the plugin first and then in the plain state; the failure message shows
    // the chunk.
    for (const std::string& code : cases) EXPECT_EQ(InPlugin(code), InPlain(code)) << code;
  }

  // The two integer arguments are pushed as nil when 0, so 0 stands for an argument left out; for
  // gsub the first picks one of the harness's 12 replacements by index and the second is the count
  // limit, while for find the second is the plain flag.
  static std::string Probe(lua_State* L, const char* kind, const std::string& s, const std::string& p, int a, int b) {
    lua_getglobal(L, "probe");
    lua_pushstring(L, kind);
    lua_pushlstring(L, s.data(), s.size());
    lua_pushlstring(L, p.data(), p.size());
    if (a) lua_pushinteger(L, a);
    else lua_pushnil(L);
    if (b) lua_pushinteger(L, b);
    else lua_pushnil(L);
    // Errors that probe itself lets through, outside its own pcalls, come back as "raised" text,
    // so they are compared as well.
    std::string out = lua_pcall(L, 5, 1, 0) == LUA_OK ? lua_tostring(L, -1) : std::string("raised ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
  }
  // The string function gives the same in both states.
  bool SameMatch(const char* kind, const std::string& s, const std::string& p, int a = 0, int b = 0) {
    const std::string mine = Probe(plugin.lua->L, kind, s, p, a, b);
    // A plugin answer that hit the step limit has no counterpart in plain Lua, so it counts as
    // agreeing and the plain state is not run at all.
    if (mine.find("pattern needs too many steps") != std::string::npos) return true;
    const std::string lua = Probe(plain, kind, s, p, a, b);
    EXPECT_EQ(mine, lua) << kind << " of pattern \"" << p << "\" on \"" << s << "\" (" << a << ", " << b << ")";
    return mine == lua;
  }

  EditorState state;
  Plugin plugin;
  lua_State* plain = nullptr;
  Plugin_Limits savedLimits;
  int64_t savedBudget = 0;
};

TEST_F(PluginBounded, TheMatcherGivesWhatLuasOwnGivesOnOrdinaryPatterns) {
  using namespace std::string_literals;  // subjects with zero bytes
  // Subjects are std::string built with the s suffix so their zero bytes are kept; patterns are
  // plain C strings.
  struct Row {
    std::string s;
    const char* p;
  };
  // The rows cover zero bytes and %z, position and back-reference captures, %b and %f, anchors,
  // lazy and optional repeats, and malformed patterns, whose error messages must match as well.
  const Row rows[] = {
      {"a\0b"s, "%z"}, {"a\0b"s, "%Z+"}, {"a\0b"s, "[%z]"}, {"abc"s, "()a%1"}, {"abc"s, "(()a)%2"},
      {"say 'hi' now"s, "(['\"])(.-)%1"}, {"  hi  "s, "^%s*(.-)%s*$"}, {"f(a(b)c) d"s, "%b()"},
      {"THE (quick) fox"s, "%f[%a]%a+"}, {"key = value"s, "^(%w+)%s*=%s*(%w+)$"}, {"hello"s, "l+"},
      {"abc"s, "()b()"}, {"a.b"s, "."}, {"a.b"s, "%."}, {"x"s, "%"}, {"x"s, "[a"}, {"x"s, "(x"}, {"x"s, "x)"},
      {"x"s, "%1"}, {"x"s, "(x)%2"}, {"x"s, "%f"}, {"x"s, "%fx"}, {"x"s, "%b"}, {"x"s, "%bx"}, {"aaa"s, "a-"},
      {"aaa"s, "a-$"}, {"aaa"s, "a?a?a?a?"}, {""s, ""}, {"abc"s, ""}, {"abc"s, "^"}, {"abc"s, "$"}, {"a$b"s, "$b"},
      {"a^b"s, "a^"}, {"]"s, "[]]"}, {"-"s, "[a-]"}, {"^"s, "[%^]"}, {"b"s, "[^a]"}, {"\xe9t\xe9"s, "[\x80-\xff]+"},
      {"12ab"s, "%d+%a+"}, {"x=1, y=2"s, "(%w+)=(%w+)"}, {"abc"s, "((a)(b)(c))"}, {"ab"s, "(a)(b)(a?)()"}, {"aaa"s, "a?"},
  };
  for (const Row& r : rows) {
    const std::string& s = r.s;
    // Each row runs through find, match and gmatch with no init, gsub with every one of the 12
    // replacements, find from the second byte and from the second-last, and gsub limited to one
    // replacement.
    for (const char* kind : {"find", "match", "gmatch"}) SameMatch(kind, s, r.p);
    for (int repl = 1; repl <= 12; ++repl) SameMatch("gsub", s, r.p, repl);
    SameMatch("find", s, r.p, 2);
    SameMatch("find", s, r.p, -2);
    SameMatch("gsub", s, r.p, 1, 1);
  }
  // The cases of the matcher's past faults, as Lua gives them.
  lua_State* L = plugin.lua->L;
  // Both answers come straight from the plugin's state: the first joins find's two results with a
  // space, the zero byte standing at position 2, and the second find returns nil, which tostring
  // shows as "nil".
  ASSERT_EQ(luaL_dostring(L, R"(return table.concat({("a\0b"):find("%z")}, " "), tostring(("abc"):find("()a%1")))"), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -2), "2 2");
  EXPECT_STREQ(lua_tostring(L, -1), "nil");
}

TEST_F(PluginBounded, TheMatcherGivesWhatLuasOwnGivesOnSeededRandomPatterns) {
  const char* env = std::getenv("TOVEK_PATTERN_CASES");
  // A value atoi cannot read gives 0, and then no case is drawn.
  const int cases = env ? std::atoi(env) : 3000;
  static const char* const PIECES[] = {"a", "b", "c", ".", "%a", "%d", "%s", "%w", "%z", "%A", "%p", "[ab]", "[^a]",
                                       "[a-c]", "[%a%d]", "[]", "[", "%b()", "%bab", "%f[%a]", "%f[%z]", "(", ")",
                                       "()", "%1", "%2", "*", "+", "-", "?", "%", "%%", "%(", "$", "^", "[%]]", "\0"};
  static const char SUBJECT[] = "aabbc(a)1 2.%\0-]Zz";
  // A fixed seed draws the same patterns on every run, so any mismatch can be run again exactly as
  // it was.
  std::mt19937 rng(20240531);
  int mismatches = 0;
  // Drawing stops after ten mismatching cases, so a matcher that disagrees broadly doesn't flood
  // the output.
  for (int i = 0; i < cases && mismatches < 10; ++i) {
    std::string p, s;
    // A pattern gets "^" one time in four, one to seven pieces (rng() % 7 gives 0 to 6 and the
    // loop runs once more than that), and "$" one time in five.
    if (rng() % 4 == 0) p = "^";
    for (int n = int(rng() % 7); n >= 0; --n) p += PIECES[rng() % (sizeof PIECES / sizeof *PIECES)];
    if (rng() % 5 == 0) p += "$";
    // sizeof SUBJECT - 1 leaves out only the terminating zero, so the zero byte inside SUBJECT can
    // be drawn; subjects are 0 to 13 bytes long.
    for (int n = int(rng() % 14); n > 0; --n) s += SUBJECT[rng() % (sizeof SUBJECT - 1)];
    // init ranges from -2 to 2, 0 meaning none as in Probe.
    const int init = int(rng() % 5) - 2;
    // The && chain stops at the first disagreement, skipping the remaining kinds for this case.
    bool same = SameMatch("find", s, p, init) && SameMatch("match", s, p, init) && SameMatch("gmatch", s, p, init);
    // gsub sits left of `&& same`, so it runs even when an earlier kind already disagreed; its
    // replacement index is 1 to 12 and its limit 0 to 2, 0 meaning none.
    same = SameMatch("gsub", s, p, int(rng() % 12) + 1, int(rng() % 3)) && same;
    if (!same) ++mismatches;
  }
}

TEST_F(PluginBounded, AGmatchIteratorCalledAgainAfterPatternTooComplexStartsAtItsFullDepth) {
  // (Lua's own iterator runs out of stack here: the plugin's is not
  // compared with it.) Run in a child first: a regression overflows the
  // stack.
  const auto scenario = [&] {
    // pcall(it) gives false and the message, so `first` and `second` hold the error texts: calling
    // the iterator again after the failure must fail the same way, and a fresh small gmatch
    // afterwards still yields its matches.
    EXPECT_EQ(InPlugin(R"(
local it = string.gmatch(("a"):rep(1e6), ("a?"):rep(1e6))
local _, first = pcall(it)
local _, second = pcall(it)
local small = string.gmatch("aaa", "a")
return first, second, small(), small()
)"),
              "true, \"pattern too complex\", \"pattern too complex\", \"a\", \"a\"");
  };
  // The scenario runs in this process only when Plugin_SurvivesInChild returns true.
  if (Plugin_SurvivesInChild(scenario, [] {})) scenario();
}

TEST_F(PluginBounded, OrdinaryCallsOnLargeTextNeedNoMoreStepsThanTheTextGives) {
  // The backstop grows with the subject, and a plain find counts none: with
  // a backstop of 1,000 steps (plus 64 a byte) these calls on 1 MiB still
  // run as in plain Lua. (The full sizes are timed in bench/plugin_text_bench.cpp.)
  pluginLimits.patternSteps = 1000;
  // 600'000'000'000 ns is ten minutes, far longer than these calls take, so only the step limit
  // could stop them.
  pluginCallBudgetNs = 600'000'000'000;  // the steps are tested, not the clock
  // Subjects are about a megabyte each; the cases cover a gsub of every newline, plain finds,
  // gmatch over every word, a match anchored at the end and a find with a negative init.
  ExpectSame({
      "local s = ('a\\n'):rep(1 << 19) local t, n = s:gsub('\\n', '') return #t, n",
      "local s = ('a'):rep(1 << 20) return s:find('ab', 1, true), s:find('aa', 1, true)",
      "local s = ('word '):rep(200000) local n = 0 for w in s:gmatch('%a+') do n = n + 1 end return n",
      "local s = ('x'):rep(1 << 20) .. 'key=value' return s:match('(%w+)=(%w+)$')",
      "local s = ('ab'):rep(1 << 19) return s:find('b', -3), s:find('ba', 1, true), #s:gsub('a', 'x')",
  });
}

// `logged` builds a table whose reads, writes and length go through metamethods that append to
// `log`, over a plain `store` that dump reads directly; comparing the log text means the plugin's
// table functions must call those metamethods in the same order and number as Lua's own.
TEST_F(PluginBounded, TableFunctionsGiveWhatLuasOwnGiveAndMetamethodsRunInTheSameOrder) {
  // A table whose every access and length is logged, over `store`.
  const std::string logged = R"(
local log = {}
local function logged(n, name)
  local store = {}
  for i = 1, n do store[i] = i * 10 end
  local t = setmetatable({}, {
    __index = function(_, k) log[#log + 1] = name .. ' get ' .. tostring(k) return store[k] end,
    __newindex = function(_, k, v) log[#log + 1] = name .. ' set ' .. tostring(k) .. '=' .. tostring(v) store[k] = v end,
    __len = function() log[#log + 1] = name .. ' len' return n end,
  })
  return t, store
end
local function dump(store, n) local out = {} for i = 1, n do out[i] = tostring(store[i]) end return table.concat(out, ' ') end
)";
  // Besides results, these cases compare pcall's error messages for bad positions, non-table
  // arguments, an order function that always answers true and out-of-range counts, and the sorted
  // order of strings holding zero bytes and of mixed integers and floats.
  ExpectSame({
      "local t = {1, 2, 3} table.insert(t, 4) table.insert(t, 1, 0) table.insert(t, 3, 'm') return table.concat(t, ',')",
      "local t = {1, 2, 3} return table.remove(t), table.remove(t, 1), table.concat(t, ','), table.remove({}), table.remove(t, #t + 1)",
      "return table.remove({}, 0), pcall(table.remove, {1}, 5), pcall(table.remove, {1}, -1)",
      "return pcall(table.insert, {1}, 0, 'x'), pcall(table.insert, {1}, 5, 'x'), pcall(table.insert, {1})",
      "return pcall(table.insert, {1}, 1, 2, 3), pcall(table.insert, nil, 1), pcall(table.insert, 'abc', 1)",
      "return pcall(table.insert, {}, 1.5, 'x'), pcall(table.insert, {}, '1', 'x'), pcall(table.remove, 7)",
      "local t = table.move({1, 2, 3, 4, 5}, 2, 5, 1) return table.concat(t, ',')",
      "local t = table.move({1, 2, 3, 4, 5}, 1, 4, 2) return table.concat(t, ',')",
      "local a, b = {1, 2}, {} return table.move(a, 1, 2, 3, b) == b, b[3], b[4]",
      "return pcall(table.move, {}, -1, math.maxinteger, 1), pcall(table.move, {}, 1, 2, math.maxinteger)",
      "return pcall(table.move, 1, 1, 2, 1), pcall(table.move, {}, 1, 2, 1, 'x')",
      "return table.concat({1, 2.5, 'x'}, '-'), table.concat({}, 'x'), table.concat({1, 2, 3}, '', 2, 3)",
      "return pcall(table.concat, {1, {}, 3}), pcall(table.concat, {1}, ',', 1, 2), pcall(table.concat, 'abc')",
      "return table.unpack({1, 2, 3}), table.unpack({1, 2, 3}, 2), table.unpack({1, 2}, -1, 1)",
      "return table.unpack('abc', 1, 2), pcall(table.unpack, {}, 1, 1e8), pcall(table.unpack, 5, 1, 1)",
      "local t = {5, 2, 8, 1, 9, 3} table.sort(t) local u = {'b', 'a', 'c'} table.sort(u, function(a, b) return a > b end) return table.concat(t, ','), table.concat(u, ',')",
      "local t = {} for i = 1, 300 do t[i] = (i * 7) % 301 end return pcall(table.sort, t, function() return true end)",
      "return pcall(table.sort, {3, 'x', 1}), pcall(table.sort, {1, 2}, 3)",
      "return pcall(table.sort, {1, nil, 3}), pcall(table.sort, {{}, {}})",
      "local t = {'a\\0b', 'a\\0a', 'a', 'a\\0', '', 'b', '\\0', '\\0\\0', 'a\\0\\0'} table.sort(t) return show(table.unpack(t))",
      "local t = {3, 1.5, -2, 2^53, math.huge, -math.huge, 0, 7, -0.5, math.mininteger} table.sort(t) return show(table.unpack(t))",
      "local t, u = {}, {} for i = 1, 2000 do t[i] = (i * 7919) % 2003 u[i] = 'k' .. t[i] end table.sort(t) table.sort(u) "
      "return table.concat(t, ',', 1, 50), table.concat(u, ',', 1950, 2000)",
      "local t = {} for i = 1, 2000 do t[i] = (i * 7919) % 2003 end table.sort(t, function(a, b) return a > b end) "
      "return table.concat(t, ',', 1, 50)",
      "local t = {} for i = 1, 500 do t[i] = 'same' end table.sort(t) return #t, t[1], t[500]",
      "local mt = {__lt = function(a, b) return a.v < b.v end} local t = {} "
      "for i = 1, 300 do t[i] = setmetatable({v = (i * 37) % 301}, mt) end table.sort(t) "
      "local out = {} for i = 1, 300, 30 do out[#out + 1] = t[i].v end return table.concat(out, ',')",
      logged + "local t, s = logged(5, 't') table.insert(t, 2, 'x') table.insert(t, 'y') return table.concat(log, ';'), dump(s, 7)",
      logged + "local t, s = logged(5, 't') local a, b = table.remove(t, 2), table.remove(t) return a, b, table.concat(log, ';'), dump(s, 5)",
      logged + "local a = logged(4, 'a') local b, sb = logged(0, 'b') local r = table.move(a, 1, 4, 2, b) return r == b, table.concat(log, ';'), dump(sb, 5)",
      logged + "local a, s = logged(4, 'a') table.move(a, 1, 3, 2) return table.concat(log, ';'), dump(s, 4)",
      logged + "local a = logged(4, 'a') return table.concat(a, ','), table.concat(log, ';')",
      logged + "local a = logged(4, 'a') return table.unpack(a), table.unpack(a, 2, 3), table.concat(log, ';')",
      logged + "local a, s = logged(30, 'a') for i = 1, 30 do s[i] = (i * 13) % 31 end table.sort(a) return dump(s, 30), table.concat(log, ';')",
      logged + "local a, s = logged(12, 'a') table.sort(a, function(x, y) return x > y end) return dump(s, 12), #log",
      "local t = setmetatable({}, {__len = function() return 2.5 end}) return pcall(table.insert, t, 1)",
      "local t = setmetatable({}, {__index = function(_, k) return k end, __len = function() return 3 end}) return table.concat(t, ',')",
      "local mt = {__eq = function() return true end} local a, b = setmetatable({1, 2}, mt), setmetatable({}, mt) table.move(a, 1, 2, 1, b) return b[1], b[2]",
      "local t = setmetatable({}, {__index = {10, 20, 30}}) return table.unpack(t, 1, 3)",
      "return package.searchpath('nothing.here', './?.lua;./?/x.lua') == nil",
  });
  // Errors raised from Lua code name the function and the line, as Lua's own.
  std::vector<std::string> raised;
  for (const char* call :
       {"table.insert(nil, 1)", "table.insert({}, 5, 1)", "table.insert({}, 1, 2, 3)", "table.remove({}, 7)",
        "table.concat({1, {}})", "table.unpack({}, 1, 1e8)", "table.move({}, 1, 2)", "table.sort({3, 2, 1}, 5)",
        "table.sort(setmetatable({3, 1, 2}, {}), 5)",
        "string.rep('x', 1 << 40)", "string.rep()", "string.find(nil, 'x')", "string.gsub('x', 'x', true)", "pcall()",
        "xpcall(print)", "coroutine.resume(5)", "coroutine.close(coroutine.running())", "coroutine.wrap(5)",
        "coroutine.close(5)", "package.searchpath(nil)", "setmetatable(1, {})", "select(0)"})
    raised.push_back(std::string("local ok, e = pcall(function()\n") + call + "\nend) return e");
  ExpectSame(raised);
}

// The cases cover class-style __index chains set before or after, __newindex to a function, a
// table or a number, __metatable locks, __pairs, comparison and arithmetic metamethods, __close, a
// table used as its own metatable, and such a table used as load's environment.
TEST_F(PluginBounded, MetatablesBehaveAsInPlainLuaAlsoOnTablesThatAreMetatablesThemselves) {
  // A table that is some value's metatable is sealed against weak modes; the
  // plugin sees no difference, also when the table has a metatable of its
  // own, set before or after, changed or forwarding writes.
  ExpectSame({
      "local C = {} C.__index = C function C.new(x) return setmetatable({x = x}, C) end "
      "function C:get() return self.x end local o = C.new(5) return o:get(), getmetatable(o) == C, getmetatable(C)",
      "local Base = {} Base.__index = Base function Base:hi() return 'base ' .. self.n end "
      "local D = setmetatable({}, Base) D.__index = D function D:own() return 'own' end "
      "local o = setmetatable({n = 1}, D) return o:hi(), o:own(), getmetatable(D) == Base, getmetatable(o) == D",
      "local Base = {} local D = setmetatable({}, Base) D.__index = D local o = setmetatable({}, D) "
      "Base.__index = Base function Base.f() return 'f' end return o.f and o.f(), D.f and D.f(), getmetatable(D) == Base",
      "local D = {} D.__index = D local o = setmetatable({}, D) local Base = {f = function() return 'late' end} "
      "Base.__index = Base setmetatable(D, Base) return o.f(), getmetatable(D) == Base, pcall(setmetatable, D, nil), "
      "getmetatable(D), o.f",
      "local C = setmetatable({}, {__call = function(cls, v) return setmetatable({v = v}, cls) end}) C.__index = C "
      "function C:val() return self.v end return C(7):val(), C(8).v",
      "local mt = {} local t = setmetatable({}, mt) mt.__index = function(_, k) return k .. '!' end "
      "mt.__len = function() return 42 end mt.__tostring = function() return 'T' end return t.a, #t, tostring(t)",
      "local MM = {__index = function(_, k) return 'mm ' .. k end, __call = function() return 'called' end, "
      "__len = function() return 3 end, __tostring = function() return 'M' end} local M = setmetatable({}, MM) "
      "local t = setmetatable({}, M) return M.x, M(), #M, tostring(M), getmetatable(M) == MM, t.x",
      "local log = {} local MM = {__newindex = function(t, k, v) log[#log + 1] = k rawset(t, k, v) end} "
      "local M = setmetatable({}, MM) setmetatable({}, M) M.a = 1 M.b = 2 M.a = 3 return table.concat(log, ','), M.a, M.b",
      "local store = {} local M = setmetatable({}, {__newindex = store}) setmetatable({}, M) M.k = 'v' "
      "return rawget(M, 'k'), store.k",
      "local M = setmetatable({}, {__newindex = 5}) setmetatable({}, M) return pcall(function() M.k = 1 end)",
      "local M = {} setmetatable({}, M) return select(2, pcall(function() M[nil] = 1 end)), select(2, pcall(function() M[0/0] = 1 end))",
      "local M = setmetatable({}, {__metatable = 'locked'}) local t = setmetatable({}, M) "
      "return getmetatable(M), pcall(setmetatable, M, {}), getmetatable(t) == M",
      "local M = {} setmetatable({}, M) local a = getmetatable(M) setmetatable(M, {__index = {z = 1}}) local b = M.z "
      "setmetatable(M, nil) return a, b, M.z, getmetatable(M)",
      "local M = {a = 1} M.__index = M setmetatable({}, M) M.b = 2 local keys = {} "
      "for k in pairs(M) do keys[#keys + 1] = k end table.sort(keys) return table.concat(keys, ',')",
      "local M = setmetatable({}, {__pairs = function(t) return function(_, k) if not k then return 1, 'one' end end, t, nil end}) "
      "setmetatable({}, M) local out = {} for k, v in pairs(M) do out[#out + 1] = k .. '=' .. v end return table.concat(out)",
      "local MM = {__eq = function() return true end, __lt = function() return true end, __le = function() return false end, "
      "__concat = function() return 'cat' end, __add = function() return 'add' end, __unm = function() return 'neg' end} "
      "local A, B = setmetatable({}, MM), setmetatable({}, MM) setmetatable({}, A) setmetatable({}, B) "
      "return A == B, A < B, A <= B, A .. 'x', A + 1, -A",
      "local out = {} local M = setmetatable({}, {__close = function() out[#out + 1] = 'closed' end}) "
      "setmetatable({}, M) do local x <close> = M end return out[1]",
      "local env = {} setmetatable({}, env) local f = load('x = 5 y = x + 1', 'c', 't', env) f() return env.x, env.y",
      "local MM = {} local M = setmetatable({}, MM) setmetatable({}, M) rawset(MM, '__index', function() return 'late' end) "
      "MM.__call = function() return 'call' end return M.anything, M()",
      "local M = {} setmetatable({}, M) return pcall(setmetatable, M, 5), pcall(setmetatable, 5, M), "
      "select('#', getmetatable(M)), rawequal(rawset(M, 'k', 1), M), M.k",
      "local M = setmetatable({}, {__name = 'Thing'}) setmetatable({}, M) return (tostring(M):gsub(': .*', ''))",
      "local t = {} t.__index = t setmetatable(t, t) return pcall(function() return t.missing end)",
      "local M = {} local o = setmetatable({}, M) setmetatable(M, M) M.__index = function() return 'self' end return o.x, M.x",
      "local M = {} setmetatable({}, M) for i = 1, 5 do M[i] = i * i end table.insert(M, 36) "
      "return #M, table.concat(M, ','), table.remove(M, 1)",
  });
}

// The cases cover compile errors returned rather than raised, the chunk name, mode and environment
// arguments, reader functions whose pieces split tokens or that return a number, a table, an empty
// string or nil, or raise, and chunks of tens of thousands of statements.
TEST_F(PluginBounded, LoadGivesWhatLuasOwnGives) {
  // The compiler reads the chunk in pieces here; what it makes of a text or
  // of a reader function's pieces is Lua's own.
  ExpectSame({
      "return load('return 1 +')",
      "return load('return 6 * 7')()",
      "return load('x = ', nil)",
      "return load('return ...', '=named')(1, 2)",
      "return load('return x', 'c', 't', {x = 7})()",
      "local f = load('local a = 1') return f ~= nil, f()",
      "local parts = {'ret', 'urn ', '1 ', '+ 4', '1'} local i = 0 return load(function() i = i + 1 return parts[i] end)()",
      "local parts = {'return ', 42} local i = 0 return load(function() i = i + 1 return parts[i] end)()",
      "return load(function() return {} end)",
      "return load(function() error('in reader') end)",
      "return load(function() return '' end) ~= nil, load(function() return nil end) ~= nil",
      "return pcall(load), pcall(load, 5)",
      "local s = ('x = x + 1 '):rep(20000) local env = {x = 0} load(s, 'big', 't', env)() return env.x",
      "local s = 'return ' .. ('\"' .. ('a'):rep(1000) .. '\" .. '):rep(50) .. '\"\"' return #load(s)()",
      "return load('return 1 -- comment at the end')(), load('--[[ long\\n comment ]] return 2')()",
      "return load('return [==[' .. ('x'):rep(200) .. ']==]')():len()",
  });
}

TEST_F(PluginBounded, CoroutinesYieldInsidePcallAndXpcallAsInPlainLua) {
  // The first case resumes one coroutine six times, with yields inside pcall, xpcall and nested
  // pcall and before an error raised with a table; the others cover wrap's error passing, __close
  // on error and on coroutine.close, calling a dead wrapped coroutine, and resume on a
  // non-coroutine.
  ExpectSame({
      R"(local out = {}
local co = coroutine.create(function(a)
  local ok, v = pcall(function(x) local y = coroutine.yield(x + 1) return y * 2 end, a)
  out[#out + 1] = tostring(ok) .. ' ' .. tostring(v)
  local ok2, e = xpcall(function() local z = coroutine.yield('in xpcall') error('bad ' .. z, 0) end,
                        function(m) return 'handled: ' .. m end)
  out[#out + 1] = tostring(ok2) .. ' ' .. tostring(e)
  out[#out + 1] = tostring(coroutine.isyieldable()) .. ' ' .. tostring(select(2, pcall(coroutine.isyieldable)))
  local ok3, ok4, r = pcall(pcall, function() return coroutine.yield('nested') end)
  out[#out + 1] = tostring(ok3) .. ' ' .. tostring(ok4) .. ' ' .. tostring(r)
  local ok5, e5 = pcall(function() coroutine.yield('then fails') error({code = 7}) end)
  out[#out + 1] = tostring(ok5) .. ' ' .. type(e5) .. ' ' .. tostring(e5.code)
  return 'end'
end)
for _, v in ipairs({1, 10, 'q', 'r', 's', 't'}) do out[#out + 1] = show(coroutine.resume(co, v)) end
return table.concat(out, '\n'))",
      R"(local gen = coroutine.wrap(function() for i = 1, 3 do pcall(coroutine.yield, i) end return 'done' end)
return gen(), gen(), gen(), gen())",
      R"(local co = coroutine.wrap(function() return xpcall(coroutine.yield, debug and debug.traceback or print, 'x') end)
return co(), co('back'))",
      R"(local w = coroutine.wrap(function() error('boom') end)
local ok, e = pcall(function() return w() end)
return ok, e, pcall(w))",
      R"(local w = coroutine.wrap(function() error({}) end) return pcall(w))",
      R"(local closed = {}
local w = coroutine.wrap(function()
  local x <close> = setmetatable({}, {__close = function(_, e) closed[#closed + 1] = tostring(e) end})
  error('e', 0)
end)
return pcall(w), table.concat(closed, ','))",
      R"(local co = coroutine.create(function()
  local x <close> = setmetatable({}, {__close = function() error('in close', 0) end})
  coroutine.yield(1)
end)
coroutine.resume(co)
return coroutine.close(co), coroutine.status(co), pcall(coroutine.close, coroutine.running()))",
      R"(local w = coroutine.wrap(function() return 1 end) w() return pcall(w))",
      R"(return pcall(coroutine.resume, 5), coroutine.resume(coroutine.create(function(...) return select('#', ...) end), 1, nil, 3))",
  });
}

}  // namespace
