// Plugins that try to take the editor down or get out of their sandbox: a
// trap on the globals table, a state at its memory cap, finalizers, patterns
// that backtrack for ages, C work that never returns, rewritten manifests.
// Whatever could abort the editor runs in a child process first, so that a
// regression fails its test instead of ending the test program.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/services/plugin_panels.h"
#include "editor/services/plugins.h"
#include "engine/base/ticker.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/services/plugin_child.h"
#include "tests/editor/services/plugin_host_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class PluginSandbox : public PluginsTest {
 protected:
  // Runs the scenario in a child first (plugin_child.h), which is ended
  // after `seconds`; false when the child did not come through (the
  // scenario is then not run here).
  bool SurvivesInChild(const std::function<void()>& scenario, unsigned seconds = 60) {
    return Plugin_SurvivesInChild(
        scenario,
        [&] {
          Plugins_Unload(&state);
          std::error_code ec;
          fs::remove_all(root, ec);
        },
        seconds);
  }
  void Run(const std::function<void()>& scenario, unsigned seconds = 60) {
    if (SurvivesInChild(scenario, seconds)) scenario();
  }
  // Runs the plugin's command `id` (loaded afresh) with the call budget
  // `budgetNs`; the plugin's error, or "running" when it did not fail.
  std::string RunCommand(const std::string& plugin, const std::string& id, int64_t budgetNs,
                         const std::function<void(lua_State*)>& prepare = {}) {
    Plugin* p = LoadRunning(plugin);
    if (!p) return "not running";
    if (prepare) prepare(p->lua->L);
    pluginCallBudgetNs = budgetNs;
    const bool ran = Action_Run(&state, "plugin." + plugin + "." + id);
    pluginCallBudgetNs = 1'000'000'000;
    if (!ran) return "no command " + id;
    return p->state == Plugin_State::Failed ? p->lastError : "running";
  }
  // Adds the plugin with a command per row, and checks in a child ended
  // after `seconds` that each command fails with "<id>: stopped after 1 s"
  // under a short budget.
  void ExpectEachStopped(const std::string& plugin, const std::vector<std::pair<std::string, std::string>>& rows,
                         unsigned seconds = 20);
};

constexpr int64_t NO_CLOCK_NS = 600'000'000'000;  // a budget the tests never reach
constexpr int64_t SHORT_NS = 50'000'000;

// Registers the rows as commands of one plugin: "<id>" runs the Lua code.
std::string Commands(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string main;
  for (const auto& [id, code] : rows)
    main += "Editor.add_command({ id = '" + id + "', label = '" + id + "', run = function()\n" + code + "\nend })\n";
  return main;
}

void PluginSandbox::ExpectEachStopped(const std::string& plugin,
                                      const std::vector<std::pair<std::string, std::string>>& rows,
                                      unsigned seconds) {
  AddPlugin(plugin, Commands(rows));
  Run(
      [&] {
        for (const auto& [id, code] : rows) {
          SCOPED_TRACE(id);
          EXPECT_EQ(RunCommand(plugin, id, SHORT_NS), id + ": stopped after 1 s");
        }
      },
      seconds);
}

TEST_F(PluginSandbox, ATrapOnTheGlobalsTableFailsOnlyItsPlugin) {
  pluginCallBudgetNs = 50'000'000;  // the same check, sooner
  const std::pair<const char*, const char*> traps[] = {
      {"raises", "function(t, k) error('no ' .. k) end"},
      {"loops", "function() while true do end end"},
  };
  for (const auto& [id, index] : traps) {
    SCOPED_TRACE(id);
    AddPlugin(id, "Editor.add_panel({ id = 'p', draw = function(ui) end })\n"
                  "setmetatable(_G, { __index = " + std::string(index) + " })\n"
                  "ui = nil\n");
  }
  Run([&] {
    // Opening the project twice: the callbacks are looked up each time.
    for (int open = 0; open < 2; ++open) {
      Plugins_Load(&state, false);
      for (const auto& [id, index] : traps)
        EXPECT_EQ(Find(id)->state, Plugin_State::Running) << id << ": " << Find(id)->lastError;
    }
    // Drawing a panel looks up `ui`: the trap runs inside the call. (Two
    // frames: the looping plugin's draw uses up the first frame's drawing
    // time of all plugins.)
    Gui_Headless gui(800, 600);
    gui.frame([&] { PluginPanels_Render(&state); });
    gui.frame([&] { PluginPanels_Render(&state); });
    EXPECT_EQ(Find("raises")->lastError.rfind("panel p: ", 0), 0u) << Find("raises")->lastError;
    EXPECT_NE(Find("raises")->lastError.find("no ui"), std::string::npos) << Find("raises")->lastError;
    EXPECT_EQ(Find("loops")->lastError, "panel p: stopped after 1 s");
    Plugins_Unload(&state);
  });
}

TEST_F(PluginSandbox, APluginAtItsMemoryCapStillHearsTheEditorOrFailsAlone) {
  AddPlugin("full", R"(
n, got, answer = 0, false, false
Editor.on("selection_changed", function(nodes) n = n + #nodes + 1 end)
Editor.run("sh", {"-c", "printf out"}, function(ok, out) got = out end)
Editor.prompt("Name?", "typed", function(text) answer = text end)
Editor.on("asset_imported", function(path) local t = {} for i = 1, 1e6 do t[i] = i end end)
)", R"({"permissions": ["process"]})");
  Run([&] {
    Plugin* p = LoadRunning("full");
    ASSERT_NE(p, nullptr);
    for (const auto& job : GlobalPlugins.jobs) job->done.wait(false);
    lua_gc(p->lua->L, LUA_GCCOLLECT);  // no garbage left to free for room
    p->memory.cap = p->memory.used;    // not one more byte for the plugin's own code
    PluginEvents_Emit(&state, "selection_changed", {});
    PluginAPI_Update(&state);
    PluginDialog_Answer(&state, true);
    EXPECT_EQ(p->state, Plugin_State::Running) << p->lastError;
    // What the plugin asks for itself beyond its cap fails it, and only it.
    PluginEvents_EmitTexts(&state, "asset_imported", {"a.png"});
    EXPECT_EQ(p->state, Plugin_State::Failed);
    EXPECT_EQ(p->lastError, "on asset_imported: not enough memory");
    p->memory.cap = PLUGIN_MEMORY_CAP;
    EXPECT_EQ(Global(p, "n"), "1");
    EXPECT_EQ(Global(p, "got"), "out");
    EXPECT_EQ(Global(p, "answer"), "typed");
    Editor_PluginUpkeep(&state);
    EXPECT_EQ(p->lua, nullptr);
  });
}

TEST_F(PluginSandbox, NoValueOfAPluginGetsAFinalizerAndEveryMetatableItReachesIsProtected) {
  AddPlugin("gc", R"(
r = {}
local function try(f, ...) local ok, e = pcall(f, ...) return tostring(ok) .. ": " .. tostring(e) end
local spin = function() while true do end end
r.set = try(setmetatable, {}, { __gc = spin })
r.raw = try(rawset, Vec2.mt, "__gc", spin)
r.field = try(function() Vec2.mt.__gc = spin end)
r.vec3 = try(function() Vec3.mt.__gc = spin end)
local own = {}
setmetatable({}, own)
r.own_gc = try(function() own.__gc = spin end)
r.unguard = try(setmetatable, Vec2.mt, nil)
r.unguard3 = try(setmetatable, Vec4.mt, nil)
r.vecmeta = tostring(getmetatable(Vec2(1, 2)))
r.strmeta = tostring(getmetatable(""))
r.classmeta = tostring(getmetatable(Vec2))
r.reset = try(setmetatable, Vec2(1, 2), nil)
r.vec = (Vec2(1, 2) + Vec2(3, 4)).x
r.own = tostring(Vec2.mt.__add ~= nil)
r.plain = getmetatable(setmetatable({}, { __index = { k = 5 } })).__index.k
r.rawset = rawget(rawset({}, "k", 6), "k")
r.method = ("abc"):upper()
collectgarbage()
)");
  Run([&] {
    Plugin* p = LoadRunning("gc");
    ASSERT_NE(p, nullptr);
    ExpectGlobals(p, {{"r.set", "false: setmetatable: plugins may not use __gc"},
                      {"r.raw", "false: rawset: plugins may not use __gc"},
                      {"r.field", "false: plugins may not use __gc"},
                      {"r.vec3", "false: plugins may not use __gc"},
                      {"r.own_gc", "false: plugins may not use __gc"},
                      {"r.unguard", "false: cannot change a protected metatable"},
                      {"r.unguard3", "false: cannot change a protected metatable"},
                      {"r.vecmeta", "false"},
                      {"r.strmeta", "false"},
                      {"r.classmeta", "false"},
                      {"r.reset", "false: cannot change a protected metatable"},
                      {"r.vec", "4"},
                      {"r.own", "true"},
                      {"r.plain", "5"},
                      {"r.rawset", "6"},
                      {"r.method", "ABC"}});
    Plugins_Unload(&state);  // closing the state runs no finalizer of the plugin's
  });
}

TEST_F(PluginSandbox, NoTableOfAPluginGetsAWeakModeWhereverTheModeComesFrom) {
  // 200,000 keys chained in shuffled order through a table with weak keys:
  // the collector would settle it in as many passes over its entries, in C,
  // for minutes. Each way of giving a table a weak mode is refused before
  // the chain is made; no call here meets the clock.
  const std::string main = R"(
function chain(weak)
  local keys = {}
  for i = 1, 200000 do keys[i] = {} end
  for i = #keys, 2, -1 do local j = math.random(i) keys[i], keys[j] = keys[j], keys[i] end
  for i = 1, #keys - 1 do weak[keys[i]] = keys[i + 1] end
  root = keys[1]
  keys = nil
  collectgarbage()
  local filler = {}
  for i = 1, 100000 do filler[i] = {} end
end
)";
  const std::string sealed = "local mt = {} local weak = setmetatable({}, mt)\n";
  struct Row {
    std::string id, code, error;
  };
  const Row rows[] = {
      {"given", "chain(setmetatable({}, { __mode = 'k' }))", "setmetatable: plugins may not use __mode"},
      {"values", "chain(setmetatable({}, { __mode = 'v' }))", "setmetatable: plugins may not use __mode"},
      {"later", sealed + "mt.__mode = 'k' chain(weak)", "plugins may not use __mode"},
      {"raw", sealed + "rawset(mt, '__mode', 'k') chain(weak)", "rawset: plugins may not use __mode"},
      {"env", sealed + "load(\"__mode = 'k'\", 'c', 't', mt)() chain(weak)", "plugins may not use __mode"},
      {"forwarded", "local mt = setmetatable({}, { __newindex = function(t, k, v) rawset(t, k, v) end })\n"
                    "local weak = setmetatable({}, mt) mt.__mode = 'k' chain(weak)",
       "plugins may not use __mode"},
      {"replaced", sealed + "setmetatable(mt, {}) mt.__mode = 'k' chain(weak)", "plugins may not use __mode"},
      {"cleared", sealed + "setmetatable(mt, nil) mt.__mode = 'k' chain(weak)", "plugins may not use __mode"},
      {"first", "local mt = setmetatable({}, {}) local weak = setmetatable({}, mt) mt.__mode = 'k' chain(weak)",
       "plugins may not use __mode"},
      {"own", "local weak = {} setmetatable(weak, weak) weak.__mode = 'k' chain(weak)", "plugins may not use __mode"},
      {"engine", "Vec2.mt.__mode = 'k' local v = Vec2(1, 2) chain(v)", "plugins may not use __mode"},
  };
  std::vector<std::pair<std::string, std::string>> commands;
  for (const Row& row : rows) commands.emplace_back(row.id, row.code);
  AddPlugin("weak", main + Commands(commands));
  Run([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.id);
      const std::string error = RunCommand("weak", row.id, NO_CLOCK_NS);
      EXPECT_EQ(error.rfind(row.id + ": " + row.error, 0), 0u) << error;
    }
  });
}

TEST_F(PluginSandbox, PatternsThatBacktrackForAgesRaiseAtTheirStepBudgetAndOrdinaryOnesWork) {
  // The step limit is tested, not the clock: no call here reaches its
  // budget, except the loop that catches every step error.
  pluginCallBudgetNs = NO_CLOCK_NS;
  pluginLimits.patternSteps = 1'000'000;  // the same check, sooner
  pluginLimits.patternStepsPerByte = 0;
  AddPlugin("pat", R"lua(
local s, p = ("a"):rep(3000), ("a*"):rep(8) .. "b"
local function add(id, run) Editor.add_command({ id = id, label = id, run = run }) end
add("find", function() return s:find(p) end)
add("match", function() while true do pcall(string.match, s, p) end end)
add("gsub", function() s:gsub(p, function() end) end)
add("gmatch", function() for m in s:gmatch(p) do end end)
add("co", function() coroutine.wrap(function() s:find(p) end)() end)
r = {}
r.trim = ("  hi  "):match("^%s*(.-)%s*$")
r.table = (("a-b-c"):gsub("%-", { ["-"] = "+" }))
r.fn = (("abc"):gsub("%w", function(c) return c:upper() end))
local words = {}
for w in ("one two"):gmatch("%a+") do words[#words + 1] = w end
r.gmatch = table.concat(words, ",")
r.find = select(2, ("hello"):find("l+"))
r.captures = table.concat({ ("key = value"):match("^(%w+)%s*=%s*(%w+)$") }, ",")
r.position = select(3, ("abc"):find("()b"))
r.balanced = ("f(a(b)c) d"):match("%b()")
r.frontier = (("THE (quick) fox"):gsub("%f[%a]%a+", "w"))
r.back = ("say 'hi' now"):match("(['\"])(.-)%1", 1)
r.plainfind = table.concat({ ("a.b"):find(".", 1, true) }, ",")
r.bad = select(2, pcall(string.find, "x", "%"))
r.caught = select(2, pcall(string.find, s, p))
r.empty = #(""):rep(math.maxinteger)
r.move = select(2, pcall(table.move, {}, 1, 1 << 40, 2))
)lua");
  Run([&] {
    Plugin* p = LoadRunning("pat");
    ASSERT_NE(p, nullptr);
    const std::string steps = "pattern needs too many steps (more than 1000000)";
    ExpectGlobals(p, {{"r.trim", "hi"},
                      {"r.table", "a+b+c"},
                      {"r.fn", "ABC"},
                      {"r.gmatch", "one,two"},
                      {"r.find", "4"},
                      {"r.captures", "key,value"},
                      {"r.position", "2"},
                      {"r.balanced", "(a(b)c)"},
                      {"r.frontier", "w (w) w"},
                      {"r.back", "'"},
                      {"r.plainfind", "2,2"},
                      {"r.bad", "malformed pattern (ends with '%')"},
                      {"r.caught", ("find: " + steps).c_str()},
                      {"r.empty", "0"},
                      {"r.move", "move: more than 33554432 elements"}});
    // Uncaught, each fails its plugin; a loop of slow calls that catches
    // them is stopped at the call's deadline.
    struct Row {
      const char* id;
      std::string why;
      int64_t budgetNs;
    };
    const Row rows[] = {{"find", steps, NO_CLOCK_NS},
                        {"match", "stopped after 1 s", SHORT_NS},
                        {"gsub", steps, NO_CLOCK_NS},
                        {"gmatch", steps, NO_CLOCK_NS},
                        {"co", steps, NO_CLOCK_NS}};
    for (const Row& row : rows) {
      SCOPED_TRACE(row.id);
      const std::string error = RunCommand("pat", row.id, row.budgetNs);
      EXPECT_EQ(error.rfind(std::string(row.id) + ": ", 0), 0u) << error;
      EXPECT_NE(error.find(row.why), std::string::npos) << error;
    }
  });
}

TEST_F(PluginSandbox, SlowMatchesStopAtTheCallsDeadlineWhereTheMatcherMayStop) {
  // No step backstop: only the deadline, looked at by the matcher, stops
  // these (each would run for hours).
  pluginLimits.patternSteps = INT64_MAX / 4;
  pluginLimits.patternStepsPerByte = 0;
  const std::string slow = "local s, p = ('a'):rep(3000), ('a*'):rep(8) .. 'b'\n";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"find", slow + "s:find(p)"},
      {"match", slow + "s:match(p)"},
      {"gsub", slow + "s:gsub(p, '')"},
      {"gmatch", slow + "for m in s:gmatch(p) do end"},
      {"caught", slow + "caught = select(2, pcall(string.find, s, p))"},
      {"plain", "local s = ('a'):rep(1 << 21) s:find(('a'):rep(1 << 20) .. 'b', 1, true)"},
  };
  ExpectEachStopped("slow", rows);
}

// A table `chained` whose every read and write walks a chain of 2000
// metatables' __index and __newindex tables (Lua's longest) to a table of
// `n` numbers, and whose length is `n`: the table functions' loops over it
// call nothing.
int chained_len(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}
void MakeChained(lua_State* L, lua_Integer n) {
  lua_createtable(L, int(n), 0);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_pushinteger(L, (i * 7919) % n);
    lua_rawseti(L, -2, i);
  }
  for (int level = 0; level < 1999; ++level) {
    lua_newtable(L);  // the level
    lua_createtable(L, 0, 3);
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "__newindex");
    if (level == 1998) {
      lua_pushinteger(L, n);
      lua_pushcclosure(L, chained_len, 1);
      lua_setfield(L, -2, "__len");
    }
    lua_setmetatable(L, -2);
    lua_remove(L, -2);
  }
  lua_setglobal(L, "chained");
}

TEST_F(PluginSandbox, EveryWrappedLibraryLoopIsRefusedPastItsLimitOrStoppedAtTheDeadline) {
  // One row per wrapped library function.
  const std::string huge = "local t = setmetatable({}, { __len = function() return 1 << 50 end })\n";
  struct Row {
    std::string id, code, error;
    lua_Integer chained;  // elements of the chained table (none: 0)
  };
  const Row rows[] = {
      {"insert", huge + "table.insert(t, 1, true)", "insert: more than 33554432 elements", 0},
      {"remove", huge + "table.remove(t, 1)", "remove: more than 33554432 elements", 0},
      {"move", "table.move({}, 1, 1 << 40, 2)", "move: more than 33554432 elements", 0},
      {"searchpath", "package.searchpath('x', (';'):rep(1000):rep(1000))", "searchpath: more than 256 templates", 0},
      {"rep", "empty = ('').rep('', math.maxinteger)", "running", 0},
      {"insert_chain", "table.insert(chained, 1, 0)", "stopped after 1 s", 2'000'000},
      {"remove_chain", "table.remove(chained, 1)", "stopped after 1 s", 2'000'000},
      {"move_chain", "table.move(chained, 1, #chained, 2)", "stopped after 1 s", 2'000'000},
      {"concat", "table.concat(chained)", "stopped after 1 s", 2'000'000},
      {"unpack", "table.unpack(chained)", "stopped after 1 s", 900'000},
      {"sort", "table.sort(chained)", "stopped after 1 s", 300'000},
  };
  std::vector<std::pair<std::string, std::string>> commands;
  for (const Row& row : rows) commands.emplace_back(row.id, row.code);
  AddPlugin("loops", Commands(commands));
  Run(
      [&] {
        for (const Row& row : rows) {
          SCOPED_TRACE(row.id);
          // Only what the deadline stops meets the clock.
          const int64_t budget = row.error == "stopped after 1 s" ? SHORT_NS : NO_CLOCK_NS;
          const std::string error = RunCommand("loops", row.id, budget, [&](lua_State* L) {
            if (row.chained) MakeChained(L, row.chained);
          });
          EXPECT_EQ(error.rfind(row.error == "running" ? row.error : row.id + ": ", 0), 0u) << error;
          EXPECT_NE(error.find(row.error), std::string::npos) << error;
        }
      },
      20);
}

TEST_F(PluginSandbox, SortingAPlainTableOfLongTextsIsStoppedAtTheDeadline) {
  // Each comparison is C work on megabytes, with no call between two of them
  // (the table has no metatable and no comparison function is given); sorted
  // to the end each would take hours.
  const std::string copies = "local s = ('x'):rep(8 << 20) local t = {} for i = 1, 20000 do t[i] = s end\n";
  const std::string zeros = "local s = ('\\0'):rep(1 << 20) local t = {} for i = 1, 20000 do t[i] = s end\n";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"copies", copies + "table.sort(t)"},
      {"zeros", zeros + "table.sort(t)"},
      {"caught", copies + "pcall(table.sort, t)"},
      {"coroutine", copies + "coroutine.wrap(function() table.sort(t) end)()"},
  };
  ExpectEachStopped("sorts", rows);
}

TEST_F(PluginSandbox, CompilingLongChainsOfJumpsIsStoppedAtTheDeadline) {
  // The compiler walks a chain of n `or`s (or `elseif`s) at each link: the
  // chunks here would compile for hours, in one call of C.
  std::string chain = "local a return a";
  for (int i = 0; i < 2'000'000; ++i) chain += " or a";
  const std::string text = "local text = 'local a return a' .. (' or a'):rep(2000000)\n";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"text", text + "load(text)"},
      {"reader", text + "local given = false\n"
                        "load(function() if given then return nil end given = true return text end)"},
      {"caught", text + "pcall(load, text)"},
      {"elseif", "load('if x then ' .. ('elseif x then '):rep(1000000) .. 'end')"},
      {"module", "require('chain')"},
  };
  const std::string dir = AddPlugin("compile", Commands(rows));
  WriteText(dir + "/chain.lua", chain);
  Run(
      [&] {
        for (const auto& [id, code] : rows) {
          SCOPED_TRACE(id);
          EXPECT_EQ(RunCommand("compile", id, SHORT_NS), id + ": stopped after 1 s");
        }
        // A main file like that is compiled within its call's budget too.
        AddPlugin("bigmain", chain);
        pluginCallBudgetNs = SHORT_NS;
        Plugins_Load(&state, false);
        EXPECT_EQ(Find("bigmain")->state, Plugin_State::Failed);
        EXPECT_EQ(Find("bigmain")->lastError, "main.lua: stopped after 1 s");
        std::error_code ec;
        fs::remove_all(fs::path(project) / "plugins/bigmain", ec);
      },
      30);
}

TEST_F(PluginSandbox, EditorFunctionsThatReadAListRefuseAnEndlessOne) {
  // A list whose __len says 2^50: read item by item in C, it would keep the
  // editor for ever (or fill its memory with empty names).
  const std::string endless = "local list = setmetatable({}, { __len = function() return 1 << 50 end })\n";
  struct Row {
    std::string id, code, error;
  };
  const Row rows[] = {
      {"select", endless + "Editor.select(list)", "select: more than 100000 items"},
      {"pick", endless + "Editor.pick_file({ exts = list, fn = function() end })", "pick_file: more than 100000 items"},
      {"run", endless + "Editor.run('true', list, function() end)", "run: more than 100000 items"},
  };
  std::vector<std::pair<std::string, std::string>> commands;
  for (const Row& row : rows) commands.emplace_back(row.id, row.code);
  AddPlugin("lists", Commands(commands), R"({"permissions": ["process"]})");
  Run(
      [&] {
        for (const Row& row : rows) {
          SCOPED_TRACE(row.id);
          const std::string error = RunCommand("lists", row.id, NO_CLOCK_NS);
          EXPECT_EQ(error.rfind(row.id + ": " + row.error, 0), 0u) << error;
        }
      },
      20);
}

// C work of a few milliseconds, which no hook interrupts.
int spin_c(lua_State*) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  while (std::chrono::steady_clock::now() < end) {
  }
  return 0;
}

TEST_F(PluginSandbox, LuaRunningOnAnyOtherThreadIsStoppedAtTheDeadline) {
  // Each loop runs a few instructions between slow C calls: the counting
  // hook would see the deadline only after tens of seconds; the watchdog
  // stops the thread that runs at its next call.
  const std::string spin = "function() while true do spin_c() end end";
  const std::string slowFind =
      "function() local s, p = ('a'):rep(3000), ('a*'):rep(8) .. 'b' while true do pcall(string.find, s, p) end end";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"close", "local co = coroutine.create(function() local x <close> = setmetatable({}, { __close = " + spin +
                    " }) coroutine.yield() end)\ncoroutine.resume(co) coroutine.close(co)"},
      {"close_find", "local co = coroutine.create(function() local x <close> = setmetatable({}, { __close = " +
                         slowFind + " }) coroutine.yield() end)\ncoroutine.resume(co) coroutine.close(co)"},
      {"wrap", "coroutine.wrap(" + spin + ")()"},
      {"wrap_close", "coroutine.wrap(function() local x <close> = setmetatable({}, { __close = " + spin +
                         " }) error('fails') end)()"},
      {"resume", "coroutine.resume(coroutine.create(" + spin + "))"},
      {"nested", "coroutine.wrap(function() coroutine.resume(coroutine.create(" + spin + ")) end)()"},
      {"yielded", "local co = coroutine.wrap(function() pcall(function() coroutine.yield() while true do spin_c() end end) "
                  "return 'swallowed' end)\nco() swallowed = co()"},
  };
  AddPlugin("threads", Commands(rows));
  Run(
      [&] {
        for (const auto& [id, code] : rows) {
          SCOPED_TRACE(id);
          EXPECT_EQ(RunCommand("threads", id, SHORT_NS, [](lua_State* L) { lua_register(L, "spin_c", spin_c); }),
                    id + ": stopped after 1 s");
        }
      },
      8);
}

TEST_F(PluginSandbox, NoPluginCodeRunsUnwatchedAfterAStop) {
  // A stop is raised inside the budget's hook, where Lua has switched hooks
  // off: an xpcall handler Lua would run at that point, or the __close
  // handlers of a coroutine that died of it, would loop for ever. None of
  // them runs (`ran` stays nil) and each command fails with the stop.
  const std::string spin = "function() ran = true while true do end end";
  const std::string closing = "local x <close> = setmetatable({}, { __close = " + spin + " })\n";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"xpcall", "xpcall(function() while true do end end, " + spin + ")"},
      {"nested", "pcall(xpcall, function() while true do end end, " + spin + ")"},
      {"wrap", "coroutine.wrap(function()\n" + closing + "while true do end end)()"},
      {"wrap_xpcall", "coroutine.wrap(function() xpcall(function() while true do end end, " + spin + ") end)()"},
      {"close", "local co = coroutine.create(function()\n" + closing + "while true do end end)\n"
                "local y <close> = setmetatable({}, { __close = function() coroutine.close(co) end })\n"
                "coroutine.resume(co)"},
  };
  std::vector<std::pair<std::string, std::string>> commands = rows;
  // A coroutine that yields inside xpcall, resumed by a later command.
  commands.emplace_back("start", "co = coroutine.wrap(function() xpcall(function() coroutine.yield() "
                                 "while true do end end, " + spin + ") end) co()");
  commands.emplace_back("resume", "co()");
  AddPlugin("after", Commands(commands));
  Run(
      [&] {
        for (const auto& [id, code] : rows) {
          SCOPED_TRACE(id);
          EXPECT_EQ(RunCommand("after", id, SHORT_NS), id + ": stopped after 1 s");
          EXPECT_EQ(Global(Find("after"), "ran"), "nil");
        }
        Plugin* p = LoadRunning("after");
        ASSERT_NE(p, nullptr);
        pluginCallBudgetNs = SHORT_NS;
        EXPECT_TRUE(Action_Run(&state, "plugin.after.start"));
        EXPECT_EQ(p->state, Plugin_State::Running) << p->lastError;
        EXPECT_TRUE(Action_Run(&state, "plugin.after.resume"));
        EXPECT_EQ(p->lastError, "resume: stopped after 1 s");
        EXPECT_EQ(Global(p, "ran"), "nil");
      },
      20);
}

// C work that runs past the budget, where no hook reaches, and then returns.
bool ranToTheEnd = false;
int run_over_in_c(lua_State*) {
  const int64_t end = Time_ThreadCpuNs() + 3 * pluginCallBudgetNs.load();
  while (Time_ThreadCpuNs() < end) {
  }
  ranToTheEnd = true;
  return 0;
}

// A finalizer of the test's own, to see the state closed.
bool stateClosed = false;
int note_closed(lua_State*) {
  stateClosed = true;
  return 0;
}

TEST_F(PluginSandbox, ACallThatRunsOverInCIsNotInterruptedAndItsPluginFailsWhenItReturnsAndIsClosed) {
  pluginCallBudgetNs = 50'000'000;
  AddPlugin("stuck", "Editor.add_command({ id = 'c', label = 'Spin', run = function() run_over_in_c() end })");
  AddPlugin("steady", "said = false\nEditor.add_command({ id = 'hi', label = 'Hi', run = function() said = true end })");
  Run([&] {
    ranToTheEnd = stateClosed = false;
    Plugins_Load(&state, false);
    Plugin* stuck = Find("stuck");
    ASSERT_EQ(stuck->state, Plugin_State::Running) << stuck->lastError;
    lua_State* L = stuck->lua->L;
    lua_register(L, "run_over_in_c", run_over_in_c);
    lua_newuserdatauv(L, 1, 0);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, note_closed);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "test.closed");
    EXPECT_TRUE(Action_Run(&state, "plugin.stuck.c"));
    EXPECT_TRUE(ranToTheEnd);  // not interrupted
    EXPECT_EQ(stuck->state, Plugin_State::Failed);
    EXPECT_EQ(stuck->lastError, "Spin: stopped after 1 s");
    Editor_PluginUpkeep(&state);  // its state is closed, not kept
    EXPECT_EQ(stuck->lua, nullptr);
    EXPECT_TRUE(stateClosed);
    EXPECT_EQ(Action_Find("plugin.stuck.c"), nullptr);
    Plugin* steady = Find("steady");
    EXPECT_TRUE(Action_Run(&state, "plugin.steady.hi"));
    EXPECT_EQ(steady->state, Plugin_State::Running) << steady->lastError;
    EXPECT_EQ(Global(steady, "said"), "true");
  });
}

TEST_F(PluginSandbox, AManifestIsNeverWrittenByAPluginAndGrownPermissionsAskAgain) {
  const std::string manifest = "{}";
  const std::string dir = AddPlugin("grow", R"(
r = {}
local function try(f, ...) local ok, e = pcall(f, ...) return tostring(ok) .. ": " .. tostring(e) end
local all = '{"permissions": ["process", "network"]}'
r.own = try(Editor.fs.write, Editor.plugin.dir .. "/plugin.json", all)
r.dotted = try(Editor.fs.write, "plugins/grow/./plugin.json", all)
r.other = try(Editor.fs.write, "plugins/other/plugin.json", all)
r.notes = try(Editor.fs.write, Editor.plugin.dir .. "/notes.json", all)
)", manifest);
  Plugin* p = LoadRunning("grow");
  ASSERT_NE(p, nullptr);
  const char* refused = "false: fs.write: plugin.json of a plugin can't be written by a plugin";
  ExpectGlobals(p, {{"r.own", refused}, {"r.dotted", refused}, {"r.other", refused}, {"r.notes", "true: true"}});
  std::string text;
  ASSERT_TRUE(File_ReadAll(dir + "/plugin.json", &text));
  EXPECT_EQ(text, manifest);
  EXPECT_FALSE(fs::exists(fs::path(project) / "plugins/other"));

  // Grown by other hands, the manifest's new permissions wait for the user.
  WriteText(dir + "/plugin.json", R"({"permissions": ["process"]})");
  GlobalPlugins.lastReloadPollNs = 0;
  Plugins_PollReload(&state);
  EXPECT_EQ(p->permissions, PLUGIN_RUNS_PROGRAMS);
  EXPECT_EQ(p->state, Plugin_State::Blocked);
  EXPECT_EQ(p->lua, nullptr);
  EXPECT_EQ(Plugins_PermissionAsk(&state), p);
  EXPECT_EQ(p->log.back(), "(changed since it was allowed: asking again)");
  // Loading the project again does not let them through either.
  Plugins_Load(&state, false);
  p = Find("grow");
  EXPECT_EQ(p->state, Plugin_State::Blocked);
  EXPECT_EQ(Plugins_PermissionAsk(&state), p);
  Plugins_AnswerPermissions(&state, p, true);  // the prompt's Allow
  EXPECT_EQ(p->state, Plugin_State::Running) << p->lastError;
  Plugins_Load(&state, false);
  EXPECT_EQ(Find("grow")->state, Plugin_State::Running);
}

// The call budget's clocks, stepped by the plugin: `wait(wall_ms, work_ms)`
// moves the wall clock and the CPU clock of the calling thread on, and then
// asks whether the call is past its budget, as the C functions a plugin
// reaches do.
std::atomic<int64_t> fakeWallNs{0}, fakeWorkNs{0};
int64_t fake_wall() { return fakeWallNs.load(); }
int64_t fake_work(clockid_t) { return fakeWorkNs.load(); }
int fake_wait(lua_State* L) {
  fakeWallNs += int64_t(luaL_checknumber(L, 1) * 1e6);
  fakeWorkNs += int64_t(luaL_checknumber(L, 2) * 1e6);
  if (Plugin_PastDeadline()) return luaL_error(L, "stopped after 1 s");
  return 0;
}

// A call is stopped after 1 s of its own work (its thread's CPU time), not
// after 1 s on the wall clock, which a busy machine stretches; a call that
// waits ten times the budget on the wall clock, working or not, is stopped
// too.
TEST_F(PluginSandbox, ACallIsStoppedAfterASecondOfItsOwnWorkOrTenOnTheWallClock) {
  const struct {
    const char* id;
    const char* code;  // steps on the wall clock
    const char* error;
  } rows[] = {
      {"busy_machine", "for i = 1, 3000 do wait(1, 0.3) end", "running"},  // 0.9 s of work in 3 s
      {"works_too_long", "for i = 1, 3000 do wait(1, 0.6) end", "works_too_long: stopped after 1 s"},
      {"waits", "for i = 1, 15000 do wait(1, 0.01) end", "waits: stopped after 1 s"},  // 10 s: 0.1 s of work
      {"few_steps", "for i = 1, 9 do wait(100, 100) end", "running"},                 // 0.9 s
      {"one_long_step", "wait(1, 0.1) wait(2000, 1500)", "one_long_step: stopped after 1 s"},
  };
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& row : rows) commands.emplace_back(row.id, row.code);
  AddPlugin("clocked", Commands(commands));
  pluginCallClocks = {fake_work, fake_wall};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    fakeWallNs = 1'000'000'000;
    fakeWorkNs = 1'000'000'000;
    EXPECT_EQ(RunCommand("clocked", row.id, 1'000'000'000,
                         [](lua_State* L) { lua_register(L, "wait", fake_wait); }),
              row.error);
  }
}

// Spins until the calling thread has used `ms` of CPU time.
int burn_cpu(lua_State* L) {
  const int64_t until = Time_ThreadCpuNs() + int64_t(luaL_checknumber(L, 1) * 1e6);
  while (Time_ThreadCpuNs() < until) {
  }
  return 0;
}

// Threads that keep every CPU the test may use busy, three to a CPU, while
// they live: the test's thread gets about a quarter of each second.
class Cpu_Burners {
 public:
  Cpu_Burners() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    for (int i = 0; i < 3 * std::max(1, cpus); ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~Cpu_Burners() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  Cpu_Burners(const Cpu_Burners&) = delete;
  Cpu_Burners& operator=(const Cpu_Burners&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// On a machine whose every CPU is busy the editor gets only part of each
// second; a plugin's budgets count its own work, so it fares as on an idle
// one: a command that works 0.7 s finishes, and a panel that draws 12 ms a
// frame is drawn frame after frame and never stopped.
TEST_F(PluginSandbox, APluginsBudgetsCountItsOwnWorkOnABusyMachine) {
  AddPlugin("steady", "drawn = 0\n"
                      "Editor.add_command({ id = 'work', label = 'Work', run = function() burn(700) end })\n"
                      "Editor.add_panel({ id = 'p', draw = function(ui) drawn = drawn + 1 burn(12) ui.text('x') end })\n");
  Cpu_Burners burners;
  EXPECT_EQ(RunCommand("steady", "work", 1'000'000'000, [](lua_State* L) { lua_register(L, "burn", burn_cpu); }),
            "running");
  Plugin* p = Find("steady");
  ASSERT_NE(p, nullptr);
  Gui_Headless gui(800, 600);
  PluginBudget_Reset();
  for (int frame = 1; frame <= 100; ++frame) {
    gui.frame([&] { PluginPanels_Render(&state); });
    Editor_PluginUpkeep(&state);
    ASSERT_EQ(p->state, Plugin_State::Running) << "frame " << frame << ": " << p->lastError;
  }
  EXPECT_EQ(Global(p, "drawn"), "100");
}

}  // namespace
