// Plugins that try to take the editor down or get out of their sandbox: a
// trap on the globals table, a state at its memory cap, finalizers, patterns
// that backtrack for ages, C work that never returns, rewritten manifests.
// Whatever could abort the editor runs in a child process first, so that a
// regression fails its test instead of ending the test program.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "editor/services/plugin_panels.h"
#include "editor/services/plugins.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/services/plugin_host_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class PluginSandbox : public PluginsTest {
 protected:
  // Runs the scenario in a child (this test alone, started again) and then
  // here: an abort or a crash in the child fails this test only. False when
  // the child did not come through (the scenario is then not run here).
  bool SurvivesInChild(const std::function<void()>& scenario) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          scenario();
          Plugins_Unload(&state);
          std::error_code ec;
          fs::remove_all(root, ec);
          std::fflush(nullptr);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    return !HasFailure();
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

TEST_F(PluginSandbox, NoValueOfAPluginGetsAFinalizer) {
  AddPlugin("gc", R"(
r = {}
local function try(f, ...) local ok, e = pcall(f, ...) return tostring(ok) .. ": " .. tostring(e) end
local spin = function() while true do end end
r.set = try(setmetatable, {}, { __gc = spin })
r.raw = try(rawset, getmetatable(Vec2(1, 2)), "__gc", spin)
r.field = try(function() getmetatable(Vec2(1, 2)).__gc = spin end)
r.vec = (Vec2(1, 2) + Vec2(3, 4)).x
r.plain = getmetatable(setmetatable({}, { __index = { k = 5 } })).__index.k
r.rawset = rawget(rawset({}, "k", 6), "k")
collectgarbage()
)");
  Run([&] {
    Plugin* p = LoadRunning("gc");
    ASSERT_NE(p, nullptr);
    ExpectGlobals(p, {{"r.set", "false: setmetatable: plugins may not use __gc"},
                      {"r.raw", "false: rawset: plugins may not use __gc"},
                      {"r.field", "false: plugins may not use __gc"},
                      {"r.vec", "4"},
                      {"r.plain", "5"},
                      {"r.rawset", "6"}});
    Plugins_Unload(&state);  // closing the state runs no finalizer of the plugin's
  });
}

TEST_F(PluginSandbox, PatternsThatBacktrackForAgesAreStoppedAndOrdinaryOnesWork) {
  pluginCallBudgetNs = 50'000'000;
  AddPlugin("pat", R"(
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
r.bad = select(2, pcall(string.find, "x", "%"))
)");
  Plugin* p = LoadRunning("pat");
  ASSERT_NE(p, nullptr);
  ExpectGlobals(p, {{"r.trim", "hi"},
                    {"r.table", "a+b+c"},
                    {"r.fn", "ABC"},
                    {"r.gmatch", "one,two"},
                    {"r.find", "4"},
                    {"r.bad", "malformed pattern (ends with '%')"}});
  for (const char* id : {"find", "match", "gsub", "gmatch", "co"}) {
    SCOPED_TRACE(id);
    p = LoadRunning("pat");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Action_Run(&state, std::string("plugin.pat.") + id));
    EXPECT_EQ(p->state, Plugin_State::Failed);
    EXPECT_EQ(p->lastError.rfind(std::string(id) + ": ", 0), 0u) << p->lastError;
    EXPECT_NE(p->lastError.find("stopped after 1 s"), std::string::npos) << p->lastError;
  }
}

// C work that never returns, where neither a hook nor an interruption reaches.
int spin_in_c(lua_State*) {
  volatile bool forever = true;
  while (forever) {
  }
  return 0;
}

TEST_F(PluginSandbox, ACallStuckInCIsGivenUpAndTheEditorGoesOn) {
  pluginCallBudgetNs = 50'000'000;
  AddPlugin("stuck", "Editor.add_command({ id = 'c', label = 'Spin', run = function() spin_in_c() end })");
  AddPlugin("steady", "said = false\nEditor.add_command({ id = 'hi', label = 'Hi', run = function() said = true end })");
  Plugins_Load(&state, false);
  Plugin* stuck = Find("stuck");
  ASSERT_EQ(stuck->state, Plugin_State::Running) << stuck->lastError;
  lua_register(stuck->lua->L, "spin_in_c", spin_in_c);
  EXPECT_TRUE(Action_Run(&state, "plugin.stuck.c"));
  EXPECT_EQ(stuck->state, Plugin_State::Failed);
  EXPECT_EQ(stuck->lastError, "Spin: stopped after 1 s");
  Editor_PluginUpkeep(&state);  // its state is let go without being touched
  EXPECT_EQ(stuck->lua, nullptr);
  EXPECT_EQ(Action_Find("plugin.stuck.c"), nullptr);
  Plugin* steady = Find("steady");
  EXPECT_TRUE(Action_Run(&state, "plugin.steady.hi"));
  EXPECT_EQ(steady->state, Plugin_State::Running) << steady->lastError;
  EXPECT_EQ(Global(steady, "said"), "true");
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
  EXPECT_EQ(p->log.back(), "(asks for permissions that were not allowed: asking again)");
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
