// Plugins that try to take the editor down or get out of their sandbox: a
// trap on the globals table, a state at its memory cap, finalizers, patterns
// that backtrack for ages, C work that never returns, rewritten manifests.
// Whatever could abort the editor runs in a child process first, so that a
// regression fails its test instead of ending the test program.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "editor/services/plugin_panels.h"
#include "editor/services/plugins.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/services/plugin_child.h"
#include "tests/editor/services/plugin_host_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class PluginSandbox : public PluginsTest {
 protected:
  // Runs the scenario in a child first (plugin_child.h); false when the
  // child did not come through (the scenario is then not run here).
  bool SurvivesInChild(const std::function<void()>& scenario) {
    return Plugin_SurvivesInChild(scenario, [&] {
      Plugins_Unload(&state);
      std::error_code ec;
      fs::remove_all(root, ec);
    });
  }
  void Run(const std::function<void()>& scenario) {
    if (SurvivesInChild(scenario)) scenario();
  }
};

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

TEST_F(PluginSandbox, PatternsThatBacktrackForAgesRaiseAtTheirStepBudgetAndOrdinaryOnesWork) {
  pluginCallBudgetNs = 50'000'000;
  pluginLimits.patternSteps = 1'000'000;  // the same check, sooner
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
r.plainslow = select(2, pcall(string.find, ("a"):rep(200000), ("a"):rep(100000) .. "b", 1, true))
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
                      {"r.plainslow", ("find: " + steps).c_str()},
                      {"r.empty", "0"},
                      {"r.move", "move: more than 33554432 elements"}});
    // Uncaught, each fails its plugin; a loop of slow calls that catches
    // them is stopped at the call's deadline.
    const std::pair<const char*, std::string> cases[] = {
        {"find", steps}, {"match", "stopped after 1 s"}, {"gsub", steps}, {"gmatch", steps}, {"co", steps}};
    for (const auto& [id, why] : cases) {
      SCOPED_TRACE(id);
      p = LoadRunning("pat");
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(Action_Run(&state, std::string("plugin.pat.") + id));
      EXPECT_EQ(p->state, Plugin_State::Failed);
      EXPECT_EQ(p->lastError.rfind(std::string(id) + ": ", 0), 0u) << p->lastError;
      EXPECT_NE(p->lastError.find(why), std::string::npos) << p->lastError;
    }
  });
}

// C work that runs past the budget, where no hook reaches, and then returns.
bool ranToTheEnd = false;
int run_over_in_c(lua_State*) {
  const auto end = std::chrono::steady_clock::now() + 3 * std::chrono::nanoseconds(pluginCallBudgetNs.load());
  while (std::chrono::steady_clock::now() < end) {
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

}  // namespace
