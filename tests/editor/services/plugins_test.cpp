// The plugin host with real plugin folders: discovery, manifests, the
// sandbox (no way out through the standard libraries, loaded bytecode,
// native modules, file paths or links), the time budget and memory cap,
// failure containment, events, commands, panels and the new-plugin
// scaffold.

#include <gtest/gtest.h>

#include <imgui.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/assets/plugin_importers.h"
#include "editor/code/code_docs.h"
#include "editor/dialogs/new_plugin.h"
#include "editor/dialogs/plugin_dialogs.h"
#include "editor/playtest/export_web_server.h"
#include "editor/playtest/playtest.h"
#include "editor/services/plugin_api.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugin_extend.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugins.h"
#include "editor/settings/plugin_switches.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/base/ticker.h"
#include "engine/script/script_manager.h"
#include "tests/engine/resource_test_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/services/plugin_child.h"
#include "tests/editor/services/plugin_host_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Each field of r turns one sandbox probe into a string, and the table below compares them.
// Missing libraries read "nil". Refused calls come back through pcall as "false: <message>". The
// "link" symlink points from inside the project to a folder outside it, so the path and listing
// checks also cover links.
TEST_F(PluginsTest, TheSandboxLeavesNoWayOutAndEscapesRaise) {
  const std::string outside = (root / "outside").string();
  WriteText(outside + "/secret.txt", "secret");
  // A directory link inside the project leads to root/outside. The link probes must be refused
  // even though the path text stays within the project.
  fs::create_directory_symlink(outside, fs::path(project) / "link");
  const std::string dir = AddPlugin("box", R"(
r = {}
r.io, r.dofile, r.loadfile, r.debug = tostring(io), tostring(dofile), tostring(loadfile), tostring(debug)
r.engine, r.save = tostring(Engine), tostring(Save)
r.execute = tostring(require("os").execute)
r.remove = tostring(os.remove)
r.same_os = tostring(require("os") == os)
r.clock = type(os.clock)
r.cpath, r.loadlib, r.searchers = package.cpath, tostring(package.loadlib), #package.searchers
local chunk, why = load(string.dump(function() return 1 end))
r.dumped = tostring(chunk) .. " / " .. tostring(why)
r.text_load = load("return 7")()
r.util = require("util").answer
local function err(f, ...) local ok, e = pcall(f, ...) return tostring(ok) .. ": " .. tostring(e) end
r.up = err(Editor.fs.read, "../x")
r.abs = err(Editor.fs.read, "/etc/passwd")
r.link = err(Editor.fs.read, "link/secret.txt")
r.link_write = err(Editor.fs.write, "link/new.txt", "x")
r.list_up = err(Editor.fs.list, "../..")
r.exists_up = tostring(Editor.fs.exists("../x"))
r.wrote = tostring(Editor.fs.write("notes/a.txt", "hello"))
r.read = Editor.fs.read("notes/a.txt")
r.own = tostring(Editor.fs.read(Editor.plugin.dir .. "/util.lua") ~= nil)
r.assets = table.concat(Editor.assets("notes"), ",")
r.assets_up = err(Editor.assets, "..")
r.assets_dots = err(Editor.assets, "notes/../../..")
r.assets_abs = err(Editor.assets, "/etc")
r.assets_link = err(Editor.assets, "link")
r.mem = err(string.rep, "x", 300 * 1024 * 1024)
r.run = err(Editor.run, "sh", {"-c", "true"}, function() end)
r.http = err(Editor.http, "file:///etc/passwd", function() end)
r.project = tostring(Project.read_file) .. tostring(Project.has_file) .. tostring(Project.export_qiv)
)");
  // util.lua is written after AddPlugin and before loading, so require("util") finds it in the
  // plugin's own folder through the Lua-file searcher.
  WriteText(dir + "/util.lua", "return { answer = 42 }");
  Plugins_Load(&state, false);
  Plugin* p = Find("box");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->state, Plugin_State::Running) << p->lastError;
  // searchers counts 2, so package.searchers keeps two entries and cpath is empty. Binary chunks
  // are refused because load runs in text mode only, while load of source text still works. r.mem
  // asks string.rep for 300 MiB, which the memory cap turns into "not enough memory" rather than a
  // crash.
  const std::pair<const char*, const char*> expected[] = {
      {"r.io", "nil"},
      {"r.dofile", "nil"},
      {"r.loadfile", "nil"},
      {"r.debug", "nil"},
      {"r.engine", "nil"},
      {"r.save", "nil"},
      {"r.execute", "nil"},
      {"r.remove", "nil"},
      {"r.same_os", "true"},
      {"r.clock", "function"},
      {"r.cpath", ""},
      {"r.loadlib", "nil"},
      {"r.searchers", "2"},
      {"r.dumped", "nil / attempt to load a binary chunk (mode is 't')"},
      {"r.text_load", "7"},
      {"r.util", "42"},
      {"r.up", "false: fs.read: only files in the project or the plugin's folder"},
      {"r.abs", "false: fs.read: only files in the project or the plugin's folder"},
      {"r.link", "false: fs.read: only files in the project or the plugin's folder"},
      {"r.link_write", "false: fs.write: only files in the project or the plugin's folder"},
      {"r.list_up", "false: fs.list: only folders in the project or the plugin's folder"},
      {"r.exists_up", "false"},
      {"r.wrote", "true"},
      {"r.read", "hello"},
      {"r.own", "true"},
      {"r.assets", "notes/a.txt"},
      {"r.assets_up", "false: assets: only folders in the project"},
      {"r.assets_dots", "false: assets: only folders in the project"},
      {"r.assets_abs", "false: assets: only folders in the project"},
      {"r.assets_link", "false: assets: only folders in the project"},
      {"r.mem", "false: not enough memory"},
      {"r.run", "false: run: the plugin needs the \"process\" permission (plugin.json)"},
      {"r.http", "false: http: the plugin needs the \"network\" permission (plugin.json)"},
      {"r.project", "nilnilnil"},
  };
  // The sandbox probe table is checked row by row, and the probe name is streamed into each
  // failure.
  for (const auto& [code, want] : expected) EXPECT_EQ(Global(p, code), want) << code;
  // The refused write through the link created nothing in the folder the link points to.
  EXPECT_FALSE(fs::exists(outside + "/new.txt"));
}

// package.searchpath tries files in the project and the plugin's folder
// only: a file anywhere else reads as missing, whether it is there or not,
// also through a link in the project.
TEST_F(PluginsTest, SearchpathTellsNothingAboutFilesOutsideTheProject) {
  // secret.lua exists outside the project and nothing.lua does not. Both must give the same "no
  // file" answer, so searchpath cannot be used to learn whether a file exists out there.
  const std::string outside = (root / "outside").string();
  WriteText(outside + "/secret.lua", "x");
  WriteText(project + "/lib/util.lua", "return {}");
  fs::create_directory_symlink(outside, fs::path(project) / "linked");
  const std::string dir = AddPlugin("finder", "OUT, PROJECT = '" + outside + "', '" + project + "'\n" + R"(
local function ask(name, path) local f, e = package.searchpath(name, path) return tostring(f) .. " | " .. tostring(e) end
r = {}
r.there = ask("secret", OUT .. "/?.lua")
r.missing = ask("nothing", OUT .. "/?.lua")
r.linked = ask("secret", PROJECT .. "/linked/?.lua")
r.passwd = ask("passwd", "/etc/?;/etc/?.d")
r.project = ask("lib.util", OUT .. "/?.lua;" .. PROJECT .. "/?.lua")
r.relative = ask("lib.util", "./?.lua")
r.own = ask("main", Editor.plugin.dir .. "/?.lua")
)");
  // LoadRunning returns nullptr unless the plugin reached the running state, so the assertions
  // below never dereference a failed plugin.
  Plugin* p = LoadRunning("finder");
  ASSERT_NE(p, nullptr);
  // Every template that was not tried, or that lies outside, is reported as "no file" with the
  // name substituted. Several templates are joined by "\n\tno file", as in r.passwd. A relative
  // template such as "./?.lua" resolves inside the project and comes back exactly as written.
  const std::pair<const char*, std::string> expected[] = {
      {"r.there", "nil | no file '" + outside + "/secret.lua'"},
      {"r.missing", "nil | no file '" + outside + "/nothing.lua'"},
      {"r.linked", "nil | no file '" + project + "/linked/secret.lua'"},
      {"r.passwd", "nil | no file '/etc/passwd'\n\tno file '/etc/passwd.d'"},
      {"r.project", project + "/lib/util.lua | nil"},
      {"r.relative", "./lib/util.lua | nil"},
      {"r.own", dir + "/main.lua | nil"},
  };
  for (const auto& [code, want] : expected) EXPECT_EQ(Global(p, code), want) << code;
}

TEST_F(PluginsTest, ListingsAndReadsStopAtTheirLimits) {
  // With these limits the edges are exact. many holds 6 entries against a limit of 5, so listing
  // it fails. small.txt at exactly 1000 bytes reads in full, and big.txt at 1001 bytes does not.
  pluginLimits.listItems = 5;
  pluginLimits.readBytes = 1000;
  for (int i = 0; i < 6; ++i) WriteText(project + "/many/f" + std::to_string(i), "x");
  // The files are written b first and then a, yet both listings answer "a,b". The result is
  // therefore sorted, not in creation order.
  for (const char* name : {"b", "a"}) WriteText(project + "/few/" + std::string(name), "x");
  WriteText(project + "/big.txt", std::string(1001, 'b'));
  WriteText(project + "/small.txt", std::string(1000, 's'));
  const std::string dir = AddPlugin("lim", R"(
r = {}
local function err(f, ...) local ok, e = pcall(f, ...) return tostring(ok) .. ": " .. tostring(e) end
r.big = table.concat({ tostring(Editor.fs.read("big.txt")), select(2, Editor.fs.read("big.txt")) }, " ")
r.small = #Editor.fs.read("small.txt")
r.list = err(Editor.fs.list, "many")
r.few = table.concat(Editor.fs.list("few"), ",")
r.assets = err(Editor.assets, "many")
r.assets_few = table.concat(Editor.assets("few"), ",")
r.module = tostring(select(2, pcall(require, "bigmod")):find("File too large", 1, true) ~= nil)
)");
  // bigmod.lua holds "return {}--", which is 11 bytes, plus 1000 dashes, 1011 bytes in all. It is
  // over readBytes, so require fails with the same "File too large" as Editor.fs.read.
  WriteText(dir + "/bigmod.lua", "return {}--" + std::string(1000, '-'));
  Plugin* p = LoadRunning("lim");
  ASSERT_NE(p, nullptr);
  // An oversized read returns nil plus a message rather than raising. Listings over the limit
  // raise instead.
  ExpectGlobals(p, {{"r.big", "nil File too large"},
                    {"r.small", "1000"},
                    {"r.list", "false: fs.list: more than 5 entries"},
                    {"r.few", "a,b"},
                    {"r.assets", "false: assets: more than 5 entries"},
                    {"r.assets_few", "few/a,few/b"},
                    {"r.module", "true"}});
}

// Nanoseconds reported by the fake clock that Restart_Clock installs. The tests move it forward by
// hand between polls.
int64_t restartClockNs = 0;
int64_t restart_clock() { return restartClockNs; }
// touch_own_file sets this file's modification time to touchedTime. Both are set before the
// command that calls it runs.
std::string touchedFile;
time_t touchedTime = 0;
// Changes a file of the plugin's folder from inside its own call.
int touch_own_file(lua_State*) {
  SetModTime(touchedFile, touchedTime);
  return 0;
}
constexpr int64_t SECOND = 1'000'000'000;

// The reload poll's clock, from a fixed time on, and back at the end.
struct Restart_Clock {
  // The clock starts at 1000 s, so 2 s steps and 60 s jumps never take it below zero.
  Restart_Clock() {
    restartClockNs = 1000 * SECOND;
    Time_SetClock(restart_clock);
  }
  // Removes the fake clock when the test ends. The copy operations are deleted so the destructor
  // runs exactly once.
  ~Restart_Clock() { Time_SetClock(nullptr); }
  Restart_Clock(const Restart_Clock&) = delete;
  Restart_Clock& operator=(const Restart_Clock&) = delete;
};

TEST_F(PluginsTest, AFailedPluginRestartsOnlyAfterItsFilesChangeAgainAndOneFailingAgainAndAgainWaits) {
  // Nothing moves the fake clock except the poll lambda below and the explicit 60 s jump.
  Restart_Clock clock;
  const std::string dir = AddPlugin("loop", "Editor.add_command({ id = 'bye', label = 'Bye', "
                                            "run = function() touch_own_file() error('bye') end })");
  WriteText(dir + "/notes.txt", "x");
  // Every watched file and the folder itself get explicit modification times from base upward.
  // Each later change then carries its own distinct time, and the poll sees it as a change.
  const time_t base = time(nullptr) + 1000;
  for (const char* f : {"/plugin.json", "/main.lua", "/notes.txt", ""}) SetModTime(dir + f, base);
  Plugin* p = LoadRunning("loop");
  ASSERT_NE(p, nullptr);
  // Each poll advances the fake clock 2 s before Plugins_Update. Starting from 1000 s, the first
  // poll runs at 1002 s and the five broken saves restart at 1004 to 1012 s.
  const auto poll = [&] {
    restartClockNs += 2 * SECOND;
    Plugins_Update(&state);
  };
  poll();  // the first poll watches the folder

  // Changed by its own failing call: not restarted.
  touchedFile = dir + "/notes.txt";
  touchedTime = base + 10;
  // lua_register is called after loading, so main.lua never calls touch_own_file. Only the command
  // does, from inside its own failing run.
  lua_register(p->lua->L, "touch_own_file", touch_own_file);
  EXPECT_TRUE(Action_Run(&state, "plugin.loop.bye"));
  ASSERT_EQ(p->state, Plugin_State::Failed);
  poll();
  EXPECT_EQ(p->state, Plugin_State::Failed) << "restarted by the change it made itself";
  // After the poll the failed plugin's Lua state is gone. It comes back only through a restart.
  EXPECT_EQ(p->lua, nullptr);

  // Saved broken again and again: as it failed since its start, each save
  // restarts it only five times a minute.
  for (int i = 1; i <= int(PLUGIN_RESTARTS_PER_MINUTE); ++i) {
    WriteText(dir + "/main.lua", "error('broken " + std::to_string(i) + "')");
    SetModTime(dir + "/main.lua", base + 20 + i);
    poll();
    EXPECT_EQ(p->state, Plugin_State::Failed);
    EXPECT_NE(p->lastError.find("broken " + std::to_string(i)), std::string::npos) << p->lastError;
  }
  // A change while the minute's restarts are used up waits for the minute
  // to end.
  WriteText(dir + "/main.lua", "fixed = true");
  SetModTime(dir + "/main.lua", base + 50);
  poll();
  EXPECT_EQ(p->state, Plugin_State::Failed);
  EXPECT_NE(p->lastError.find("broken 5"), std::string::npos) << p->lastError;
  restartClockNs += 60 * SECOND;
  poll();
  EXPECT_EQ(p->state, Plugin_State::Running) << p->lastError;
  EXPECT_EQ(Global(p, "fixed"), "true");
}

// The author's loop: a running plugin saved twenty times within a minute
// is reloaded every time, with its command and panel back each time; also
// one with a program of its running (Editor.run) that writes its own folder
// on each start: what it writes itself is its own, its author's saves are
// not.
TEST_F(PluginsTest, APluginItsAuthorSavesTwentyTimesInAMinuteReloadsEveryTime) {
  // The second case needs the "process" permission for Editor.run. It rewrites cache.json in its
  // own folder on every start, and that write must not count as an author's save.
  const struct {
    const char* name;
    const char* work;  // what its main.lua does besides
    const char* manifest;
  } cases[] = {
      {"plain", "", "{}"},
      {"with a running program and writes of its own",
       "\nEditor.run('sleep', { '30' }, function() end)"
       "\nEditor.fs.write(Editor.plugin.dir .. '/cache.json', tostring(version))",
       R"({"permissions": ["process"]})"},
  };
  Restart_Clock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto main = [&](int version) {
      return "version = " + std::to_string(version) +
             "\nEditor.add_command({ id = 'go', label = 'Go', menu = 'Tools', run = function() end })"
             "\nEditor.add_panel({ id = 'p', draw = function(ui) ui.text(version) end })" +
             c.work + "\n";
    };
    const std::string dir = AddPlugin("mine", main(0), c.manifest);
    const time_t base = time(nullptr) + 1000;
    // The first case has no notes.txt, so only the manifest, main.lua and the folder itself get
    // fixed times.
    for (const char* f : {"/plugin.json", "/main.lua", ""}) SetModTime(dir + f, base);
    Plugin* p = LoadRunning("mine");
    ASSERT_NE(p, nullptr);
    restartClockNs += 2 * SECOND;
    // Editor_PluginUpkeep, rather than Plugins_Update alone, runs the editor's full per-frame
    // plugin pass.
    Editor_PluginUpkeep(&state);  // the first poll watches the folder
    for (int i = 1; i <= 20; ++i) {
      WriteText(dir + "/main.lua", main(i));
      // Save i gets mtime base + i. Twenty saves 2 s apart span 40 s, well past the five restarts
      // a minute that stop a failing plugin, yet each one must reload a running one.
      SetModTime(dir + "/main.lua", base + i);
      restartClockNs += 2 * SECOND;  // twenty saves in 40 s
      Editor_PluginUpkeep(&state);
      ASSERT_EQ(p->state, Plugin_State::Running) << "save " << i << ": " << p->lastError;
      EXPECT_EQ(Global(p, "version"), std::to_string(i));
      EXPECT_NE(Action_Find("plugin.mine.go"), nullptr);
      EXPECT_TRUE(PluginPanels_IsOpen("plugin.mine.p"));
      if (*c.work) {
        // The cache is compared with i, which shows the write of the restart that just happened
        // landed. It also shows that write did not itself trigger a further reload, since the log
        // count below is exactly 20.
        EXPECT_EQ(ReadText(dir + "/cache.json"), std::to_string(i));
      }
    }
    // The reload note is logged exactly once per save.
    EXPECT_EQ(std::count(p->log.begin(), p->log.end(), "(files changed: reloading)"), 20);
    if (*c.work) {
      EXPECT_FALSE(GlobalPlugins.jobs.empty());  // its programs still run
    }
  }
}

// A plugin that changes its own files each time it starts, itself or
// through a program it runs, restarts five times within a minute and is
// then stopped.
TEST_F(PluginsTest, APluginThatRewritesItsOwnFilesIsStoppedAfterFiveRestartsAMinute) {
  Restart_Clock clock;
  const struct {
    const char* name;
    const char* main;
    const char* manifest;
  } writers[] = {
      {"writes its folder", "Editor.fs.write(Editor.plugin.dir .. '/notes.txt', tostring(os.clock()))", "{}"},
      {"a program it runs writes its folder",
       "Editor.run('sh', { '-c', 'date +%N > \"$0\"', Editor.plugin.dir .. '/notes.txt' }, function() end)",
       R"({"permissions": ["process"]})"},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    // AddPlugin reuses the name "self" for each case and loads it fresh.
    AddPlugin("self", w.main, w.manifest);
    Plugin* p = LoadRunning("self");
    ASSERT_NE(p, nullptr);
    const auto poll = [&] {
      // Every job of Editor.run is waited for, so the program's write to notes.txt has landed
      // before the poll looks at the folder.
      for (const auto& job : GlobalPlugins.jobs) job->done.wait(false);
      restartClockNs += 2 * SECOND;
      Editor_PluginUpkeep(&state);
    };
    // Each poll sees the folder changed by the previous start and restarts the plugin. Five
    // restarts pass, and the sixth poll stops it.
    for (int i = 1; i <= int(PLUGIN_RESTARTS_PER_MINUTE); ++i) {
      poll();
      ASSERT_EQ(p->state, Plugin_State::Running) << "restart " << i << ": " << p->lastError;
    }
    poll();
    EXPECT_EQ(p->state, Plugin_State::Failed);
    EXPECT_EQ(p->lastError, "restarted 5 times within a minute by changes to its files; waits for the next change");
    EXPECT_EQ(std::count(p->log.begin(), p->log.end(), "(files changed: reloading)"), 5);
    // The clock jumps a minute on, so the next case's restarts are not counted in the same minute.
    restartClockNs += 60 * SECOND;
  }
}

// This fake clock starts at 1 ns, so "still 1" below proves no check ran at all.
int64_t checkClockNs = 1;
int64_t check_clock() { return checkClockNs; }
// A command check that takes 10 ms of the budget's clock.
int slow_check(lua_State*) {
  // Each call costs 10 ms on the budget clock. With the 30 ms drawing budget, at most three checks
  // fit in one frame.
  checkClockNs += 10'000'000;
  return 0;
}
// No key is down in an ordinary frame. f11_key reports only F11, which together with alt and shift
// forms c7's chord.
bool no_key(int, bool) { return false; }
bool f11_key(int key, bool) { return key == ImGuiKey_F11; }

// 250 commands whose enabled and checked functions take 10 ms each: an
// ordinary frame (no chord pressed, no menu open) calls none of them; a
// pressed chord calls its own command's; a menu showing them calls them on
// the plugin's drawing time, which runs out after a few (the rest show
// disabled), and the plugin is stopped when its menu keeps using it up.
TEST_F(PluginsTest, CommandChecksRunOnlyForAPressedChordOrAShownRowAndOnThePluginsTime) {
  // Both budget clocks read the fake clock, so only what the test adds to checkClockNs counts as
  // time spent.
  pluginBudgetClocks = {check_clock, check_clock};
  AddPlugin("many", R"(
asked, ran = 0, 0
local function check() asked = asked + 1 slow() return true end
for i = 1, 250 do
  Editor.add_command({ id = "c" .. i, label = "Command " .. i, menu = "Tools",
                       shortcut = i == 7 and "alt+shift+f11" or nil,
                       run = function() ran = ran + 1 end, enabled = check, checked = check })
end)");
  Plugin* p = LoadRunning("many");
  ASSERT_NE(p, nullptr);
  lua_register(p->lua->L, "slow", slow_check);
  // The budget is reset after loading, so the time main.lua spent registering 250 commands does
  // not count against the frames below.
  PluginBudget_Reset();

  Shortcut_Frame ordinary;
  ordinary.pressed = no_key;
  EXPECT_EQ(Shortcuts_Pick(&state, ordinary), nullptr);
  EXPECT_EQ(Global(p, "asked"), "0");
  EXPECT_EQ(checkClockNs, 1);

  Shortcut_Frame chord = ordinary;
  chord.pressed = f11_key;
  chord.alt = chord.shift = true;
  Action* picked = Shortcuts_Pick(&state, chord);
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->id, "plugin.many.c7");
  // The chord ran exactly one check function, for c7 only. None of the other 249 commands' checks
  // were called.
  EXPECT_EQ(Global(p, "asked"), "1");
  EXPECT_TRUE(Action_Run(&state, picked));
  EXPECT_EQ(Global(p, "ran"), "1");

  // The Tools menu held open, frame after frame.
  Gui_Headless gui(800, 600);
  const auto menu = [&] {
    ImGui::Begin("Tools");
    PluginAPI_MenuItems(&state, "Tools");
    ImGui::End();
  };
  int frames = 0;
  // The loop is capped at 40 frames, so a budget that never trips ends the loop and the test
  // reports it, instead of looping forever.
  while (p->state == Plugin_State::Running && frames < 40) {
    const int before = std::stoi(Global(p, "asked"));
    // Time also passes between the plugin's calls, as in a real frame. At most three checks per
    // frame show that only the checks' own 10 ms each count against the plugin.
    checkClockNs += 16'000'000;  // the editor's own work
    gui.frame(menu);
    EXPECT_LE(std::stoi(Global(p, "asked")) - before, 3) << "frame " << frames;
    if (frames > 0) {
      ASSERT_NE(Drive_Find("menu:Command 1"), nullptr);  // a new window shows from its second frame
    }
    // Upkeep is where a plugin that keeps spending its drawing time is stopped, after
    // PLUGIN_DRAW_SPENT_FRAMES frames.
    Editor_PluginUpkeep(&state);
    ++frames;
  }
  EXPECT_EQ(p->state, Plugin_State::Failed);
  EXPECT_EQ(frames, PLUGIN_DRAW_SPENT_FRAMES);
  EXPECT_TRUE(p->lastError.starts_with("its panels, overlays and inspectors used up its 30 ms of drawing a frame"))
      << p->lastError;
}

TEST_F(PluginsTest, ACommandThatLoopsForeverFailsItsPluginAndTheNextFrameDraws) {
  // The budget is set to 50 ms, but the message still reads "1 s". Only how soon the stop comes
  // changes, not its text.
  pluginCallBudgetNs = 50'000'000;  // the same check, sooner
  AddPlugin("spin", R"(
Editor.add_command({ id = "loop", label = "Loop", menu = "Tools", run = function() while true do end end })
Editor.add_command({ id = "sly", label = "Sly", run = function()
  while true do pcall(function() while true do end end) end
end })
Editor.add_command({ id = "co", label = "Co", run = function()
  coroutine.wrap(function() while true do end end)()
end })
Editor.add_panel({ id = "p", draw = function(ui)
  ui.begin_table("t", 2)
  ui.next_cell()
  ui.tree_node("left open")
  ui.text("row")
end })
)");
  // "steady" must keep running through every stop of "spin", which shows one plugin's failure
  // stays contained.
  AddPlugin("steady", R"(Editor.add_command({ id = "hi", label = "Hi", menu = "Tools", run = function() end }))");
  // A regression that hangs ends the child instead of the test program.
  const auto scenario = [&] {
    Plugins_Load(&state, false);
    Plugin* spin = Find("spin");
    ASSERT_EQ(spin->state, Plugin_State::Running) << spin->lastError;
    Gui_Headless gui(800, 600);
    // The panel opens a table and a tree node and never closes them. The frame must still end
    // without an ImGui assertion.
    gui.frame([&] { PluginPanels_Render(&state); });  // a table and a tree left open are closed
    EXPECT_TRUE(Action_Run(&state, "plugin.spin.loop"));
    EXPECT_EQ(spin->state, Plugin_State::Failed);
    EXPECT_EQ(spin->lastError, "Loop: stopped after 1 s");
    EXPECT_TRUE(Logged("Plugin spin stopped: Loop: stopped after 1 s"));
    // A failed plugin's actions stay registered but do nothing until upkeep sweeps them away
    // together with its panels.
    ASSERT_NE(Action_Find("plugin.spin.loop"), nullptr);  // inert until the sweep
    Editor_PluginUpkeep(&state);
    EXPECT_EQ(spin->lua, nullptr);
    EXPECT_EQ(Action_Find("plugin.spin.loop"), nullptr);
    EXPECT_EQ(Action_Find("plugin.spin.sly"), nullptr);
    EXPECT_EQ(Action_Find("plugin.spin.co"), nullptr);
    EXPECT_FALSE(PluginPanels_IsOpen("plugin.spin.p"));
    // A frame drawn after the sweep runs the menu and the panels with spin's entries gone, and
    // must not touch the plugin that was freed.
    gui.frame([&] {
      ImGui::Begin("host");
      PluginAPI_MenuItems(&state, "Tools");
      ImGui::End();
      PluginPanels_Render(&state);
    });
    EXPECT_EQ(Find("steady")->state, Plugin_State::Running);

    // A protected call inside the plugin does not swallow the stop.
    Plugins_Load(&state, false);
    spin = Find("spin");
    EXPECT_TRUE(Action_Run(&state, "plugin.spin.sly"));
    EXPECT_EQ(spin->lastError, "Sly: stopped after 1 s");
    // Nor does a coroutine.
    Plugins_Load(&state, false);
    spin = Find("spin");
    EXPECT_TRUE(Action_Run(&state, "plugin.spin.co"));
    // rfind(…, 0) == 0 checks a prefix. Inside a coroutine the message may carry more text before
    // "stopped after 1 s".
    EXPECT_EQ(spin->lastError.rfind("Co: ", 0), 0u);
    EXPECT_NE(spin->lastError.find("stopped after 1 s"), std::string::npos) << spin->lastError;
  };
  // The scenario runs first in a child process, with the cleanup passed for it. It runs here as
  // well only when that child came through.
  if (Plugin_SurvivesInChild(scenario, [&] { Plugins_Unload(&state); })) scenario();
}

TEST_F(PluginsTest, ABeforePlayHandlerSayingNoCancelsPlay) {
  // A before_play handler that returns false plus a reason vetoes the play request, and the reason
  // is logged.
  AddPlugin("gate", R"(Editor.on("before_play", function(scene) return false, "nope" end))");
  Plugins_Load(&state, false);
  ASSERT_EQ(Find("gate")->state, Plugin_State::Running);
  Editor_PlayRequest(&state, false, "");
  EXPECT_TRUE(Logged("Play cancelled: nope"));
  // Neither flag is set nor a game process started, so the cancel comes before any launch.
  EXPECT_FALSE(state.gameRunning);
  EXPECT_FALSE(state.gameProcess.running());
}

TEST_F(PluginsTest, WidgetsOutsideADrawFailThePlugin) {
  // ui is reachable from a command, but any widget call outside a draw raises, and that failure
  // stops the plugin.
  AddPlugin("w", R"(Editor.add_command({ id = "c", label = "Draw", run = function() ui.text("x") end }))");
  Plugins_Load(&state, false);
  Action_Run(&state, "plugin.w.c");
  Plugin* p = Find("w");
  EXPECT_EQ(p->state, Plugin_State::Failed);
  EXPECT_EQ(p->lastError.rfind("Draw: ui: widgets only work inside a panel's (or an inspector's) draw function", 0),
            0u)
      << p->lastError;
}

TEST_F(PluginsTest, HostReadsManifestsStartsAndReportsFailures) {
  // The "process" permission is kept, while the number 5 and the unknown name "x" are dropped. An
  // empty version reads as "0.0.0", and print joins its arguments with tabs, so nil and true print
  // as words.
  AddPlugin("a_ok", "print(1, nil, true)", R"({"name": "Okay", "version": "", "permissions": ["process", 5, "x"]})");
  AddPlugin("b_new", "", R"({"editor": ">= 99.0.0"})");
  // The manifest "[1, 2]" is not an object, so name falls back to the folder name. The error comes
  // from running main.lua.
  AddPlugin("c_bad", "error('boom')", "[1, 2]");
  AddPlugin("d_missing", "", R"({"main": "nope.lua"})");
  // The folder starting with a dot is skipped even though it holds a plugin.json. That is why only
  // 4 plugins are found.
  fs::create_directories(fs::path(project) / "plugins" / ".hidden");
  WriteText(project + "/plugins/.hidden/plugin.json", "{}");
  Plugins_Load(&state, false);
  ASSERT_EQ(GlobalPlugins.plugins.size(), 4u);
  Plugin* ok = Find("a_ok");
  EXPECT_EQ(ok->name, "Okay");
  EXPECT_EQ(ok->version, "0.0.0");
  EXPECT_EQ(ok->permissions, PLUGIN_RUNS_PROGRAMS);
  EXPECT_EQ(ok->state, Plugin_State::Running);
  ASSERT_GE(ok->log.size(), 2u);
  // Output printed by main.lua comes before the "started" line, since it prints while starting.
  EXPECT_EQ(ok->log[0], "1\tnil\ttrue");
  EXPECT_TRUE(Logged("[Okay] 1\tnil\ttrue"));
  EXPECT_EQ(ok->log[1], "started (0.0.0)");
  EXPECT_EQ(Find("b_new")->lastError.rfind("needs Tovek Editor 99.0.0 or newer (this is ", 0), 0u);
  Plugin* bad = Find("c_bad");
  EXPECT_EQ(bad->name, "c_bad");
  EXPECT_EQ(bad->state, Plugin_State::Failed);
  EXPECT_EQ(bad->lastError.rfind("main.lua: c_bad/main.lua:1: boom", 0), 0u) << bad->lastError;
  EXPECT_EQ(bad->log.back(), "error: " + bad->lastError);
  // A main file named in the manifest that does not exist fails with "cannot read" and its name.
  EXPECT_EQ(Find("d_missing")->lastError, "cannot read nope.lua");
  std::string answer;
  EXPECT_TRUE(Plugins_DriveQuery("plugin:a_ok.state", &answer));
  EXPECT_EQ(answer, "running");

  // An untrusted project's plugins wait.
  GlobalSettings.plugin_trust.clear();
  // The trust answers are cleared and true is passed, so the plugins are held Blocked and a trust
  // prompt waits.
  Plugins_Load(&state, true);
  EXPECT_EQ(Find("a_ok")->state, Plugin_State::Blocked);
  EXPECT_TRUE(GlobalPlugins.trustPromptPending);
}

TEST_F(PluginsTest, ANewPluginRunsWithItsCommandInToolsAndItsPanelOpen) {
  GlobalSettings.plugin_trust.clear();
  // The folder id comes from the display name "My Cool Tool!": lowercased, the space turned to
  // "_", and "!" dropped, giving my_cool_tool. The full name stays in labels and log prefixes.
  ASSERT_TRUE(Plugins_Create(&state, "My Cool Tool!"));
  std::string answer;
  EXPECT_TRUE(Plugins_DriveQuery("plugin:my_cool_tool.state", &answer));
  EXPECT_EQ(answer, "running") << Find("my_cool_tool")->lastError;
  const Action* hello = Action_Find("plugin.my_cool_tool.hello");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->label, "Say Hello (My Cool Tool!)");
  EXPECT_EQ(hello->menu, "Tools");
  EXPECT_TRUE(PluginPanels_IsOpen("plugin.my_cool_tool.panel"));
  EXPECT_TRUE(Action_Run(&state, "plugin.my_cool_tool.hello"));
  EXPECT_TRUE(Logged("[My Cool Tool!] Hello! Selected: nothing"));
}


TEST_F(PluginsTest, JobsFilesEventsAndDialogsAnswerAsValuesOrRaiseOnMisuse) {
  WriteText(project + "/b.lua", "");
  WriteText(project + "/A/x.png", "");
  // The file under .git is hidden from Editor.assets, but fs.list still shows the .git/ folder.
  WriteText(project + "/.git/y.lua", "");
  AddPlugin("tools", R"(
r = {}
Editor.run("sh", {"-c", "echo out; echo err >&2; exit 3"}, function(ok, out, code)
  r.run = tostring(ok) .. "|" .. out .. "|" .. code
end)
Editor.run("no-such-program-here", nil, function(ok, out, code) r.missing = tostring(ok) .. "|" .. code end)
r.list = table.concat(Editor.fs.list("."), ",")
r.assets = table.concat(Editor.assets(), ",")
r.lua = table.concat(Editor.assets(nil, ".lua"), ",")
local ok, e = pcall(Editor.on, "nope", function() end)
r.on = e
-- One dialog of a plugin at a time: the prompt is asked once the confirm is answered.
Editor.confirm("Sure?", function(yes)
  r.confirm = tostring(yes)
  Editor.prompt("Name?", string.rep("n", 300), function(text) r.prompt = tostring(text and #text) end)
end)
ok, e = pcall(Editor.add_panel, { id = "x" })
r.panel = e
ok, e = pcall(Editor.add_importer, { ext = "tmx" })
r.importer = e
Editor.add_importer({ ext = "TMX", import = function(name, data)
  return { ["maps/" .. name .. ".json"] = data, [7] = "skipped" }
end })
Editor.on("asset_imported", function(path) r.imported = path end)
)", R"({"permissions": ["process"]})");
  // Folders in the listings end in "/". Sorted by byte order, ".git/" comes before "A/" and then
  // "b.lua". assets also lists the plugin's own files in the project.
  Plugin* p = LoadRunning("tools");
  ASSERT_NE(p, nullptr);
  ExpectGlobals(p, {{"r.list", ".git/,A/,b.lua,plugins/"},
                    {"r.assets", "A/x.png,b.lua,plugins/tools/main.lua,plugins/tools/plugin.json"},
                    {"r.lua", "b.lua,plugins/tools/main.lua"},
                    {"r.on", "on: unknown event \"nope\" (project_opened, selection_changed, scene_saved, "
                             "asset_imported, before_play, after_export)"},
                    {"r.panel", "add_panel: id and a draw function are needed"},
                    {"r.importer", "add_importer: ext and an import function are needed"}});

  // Both jobs end; their callbacks run in a later frame.
  for (const auto& job : GlobalPlugins.jobs) job->done.wait(false);
  PluginAPI_Update(&state);
  // The exit status 3 gives ok false with code 3, and stdout and stderr arrive joined in one
  // output. A program that cannot start gives code -1.
  EXPECT_EQ(Global(p, "r.run"), "false|out\nerr\n|3");
  EXPECT_EQ(Global(p, "r.missing"), "false|-1");

  // The dialogs answer one at a time, in order; the default is cut to 255 bytes.
  ASSERT_EQ(GlobalPlugins.dialogs.size(), 1u);
  PluginDialog_Answer(&state, true);
  EXPECT_EQ(Global(p, "r.confirm"), "true");
  EXPECT_EQ(Global(p, "r.prompt"), "nil");
  ASSERT_EQ(GlobalPlugins.dialogs.size(), 1u);
  // The default of 300 "n" was cut to 255 bytes in the dialog's input buffer.
  EXPECT_EQ(std::string(GlobalPlugins.dialogs[0]->input).size(), 255u);
  PluginDialog_Answer(&state, true);
  EXPECT_EQ(Global(p, "r.prompt"), "255");

  // An import through the plugin writes its files and raises asset_imported.
  const std::string source = WriteText((root / "level.TMX").string(), "<map/>");
  std::string out;
  // The importer is registered as "TMX" and matches the file level.TMX. The value keyed by 7 is
  // skipped because its key is not a string path. The written path comes back in out and is passed
  // to asset_imported.
  ASSERT_TRUE(PluginImporters_Run(&state, source, "level.TMX", &out));
  EXPECT_EQ(out, "maps/level.TMX.json");
  EXPECT_EQ(Global(p, "r.imported"), "maps/level.TMX.json");
}

TEST_F(PluginsTest, PanelsKeepTheirOpenStateAndRegisterTheirWidgets) {
  AddPlugin("pan", R"(
clicks = 0
Editor.add_panel({ id = "p", open = false, draw = function(ui) end })
Editor.show_panel("p")
Editor.add_panel({ id = "p", open = false, draw = function(ui)
  if ui.button("Go##1") then clicks = clicks + 1 end
  ui.button("##hidden")
  local changed, n = ui.combo("pick", 0, {"a", "b"})
  ui.begin_table("grid", 600)
end })
)");
  Plugin* p = LoadRunning("pan");
  ASSERT_NE(p, nullptr);
  // Adding "p" twice left one panel. The second add replaced the first but kept the open state
  // that show_panel had set.
  ASSERT_EQ(pluginPanels.size(), 1u);
  EXPECT_TRUE(PluginPanels_IsOpen("plugin.pan.p"));  // the re-added panel keeps the open state
  Gui_Headless gui(800, 600);
  auto draw = [&] { PluginPanels_Render(&state); };
  gui.frame(draw);
  EXPECT_NE(Drive_Find("panel:plugin.pan.p:Go"), nullptr);
  // The drive ids drop the "##…" part of a label. "Go##1" registers as Go, and "##hidden"
  // registers as hidden.
  EXPECT_NE(Drive_Find("panel:plugin.pan.p:hidden"), nullptr);
  EXPECT_NE(Drive_Find("panel:plugin.pan.p:pick"), nullptr);
  // 600 columns is too many: the draw fails after its widgets, the frame ends cleanly.
  EXPECT_EQ(p->state, Plugin_State::Failed);
  // This is a prefix check, because the error may carry more after it.
  EXPECT_EQ(p->lastError.rfind("panel p: begin_table: columns must be 1 to 512", 0), 0u) << p->lastError;
  // The second frame draws after the failure and must complete without the failed panel breaking
  // it.
  gui.frame(draw);
}


TEST_F(PluginsTest, HttpFetchesOnlyHttpAddressesAndAnErrorStatusIsCurlsExitCode) {
  const fs::path site = root / "site";
  WriteText((site / "hello.txt").string(), "hi there");
  // Port 0 lets the system pick a free port. The usual range is restored after the server stops.
  webServerFirstPort = webServerLastPort = 0;  // a port the system chooses
  ASSERT_TRUE(WebServer_Serve(site.string()));
  const std::string base = "http://127.0.0.1:" + std::to_string(webServer.port);
  AddPlugin("net", R"(
r = {}
function fetch(url, key)
  Editor.http(url, function(ok, body, code) r[key] = tostring(ok) .. "|" .. body .. "|" .. code end)
end
fetch("file:///etc/passwd", "file")
fetch("-o/tmp/x", "option")
)", R"({"permissions": ["network"]})");
  Plugin* p = LoadRunning("net");
  ASSERT_NE(p, nullptr);
  // Another kind of address is an answer in a later frame, not an error.
  PluginAPI_Update(&state);
  EXPECT_EQ(p->state, Plugin_State::Running) << p->lastError;
  // A file: address and one that looks like a curl option are both refused. Each arrives as an
  // answer in a later frame with code -1, not as an error raised in the plugin.
  EXPECT_EQ(Global(p, "r.file"), "false|http: only http:// and https:// addresses|-1");
  EXPECT_EQ(Global(p, "r.option"), "false|http: only http:// and https:// addresses|-1");
  // Global runs the string as Lua, so fetch starts two real requests against the local server.
  Global(p, ("fetch('" + base + "/hello.txt', 'found')").c_str());
  Global(p, ("fetch('" + base + "/missing.txt', 'missing')").c_str());
  for (const auto& job : GlobalPlugins.jobs) job->done.wait(false);
  PluginAPI_Update(&state);
  WebServer_Stop();
  webServerFirstPort = 8765;
  webServerLastPort = 8799;
  EXPECT_EQ(Global(p, "r.found"), "true|hi there|0");
  EXPECT_EQ(Global(p, "r.missing").substr(0, 6), "false|");
  // For the missing file the code is 22, curl's exit code for an HTTP error status, not the HTTP
  // status itself.
  EXPECT_TRUE(Global(p, "r.missing").ends_with("|22")) << Global(p, "r.missing");
}

}  // namespace

TEST_F(PluginsTest, ALogLineKeepsItsStartAndAFramesLoggingIsCapped) {
  AddPlugin("loud", R"(
function shout(n) Editor.log(("x"):rep(1 << 20) .. n) end
function chatter(n) for i = 1, n do print(("y"):rep(999)) end end
)");
  Plugin* p = LoadRunning("loud");
  ASSERT_NE(p, nullptr);
  // A 1 MB line each frame: the plugin's log and the console keep 8 KiB of it,
  // saying how much was left out.
  const std::string kept = std::string(PLUGIN_LOG_LINE_BYTES - 40, 'x') + " [... 1040425 more bytes]";
  for (int frame = 0; frame < 10; ++frame) {
    Global(p, ("shout(" + std::to_string(frame) + ")").c_str());
    Editor_PluginUpkeep(&state);
    EXPECT_EQ(p->log.back(), kept);
    // The console copy gets the same cut line behind the plugin's name.
    EXPECT_EQ(state.log.back().message, "[loud] " + kept);
  }
  // More than 32 KiB in a frame: the frame's further lines are dropped, with
  // a note in the plugin's log each such frame and one console warning.
  const std::string note = "(more than 32768 bytes logged in one frame: the frame's further lines are dropped)";
  for (int frame = 0; frame < 2; ++frame) {
    const size_t before = state.log.size();
    Global(p, "chatter(40)");
    EXPECT_EQ(p->log.back(), note);
    // Each line of 999 bytes takes 1000 with its line end, so 32 lines fit in 32768 bytes and the
    // 33rd would pass it. The line before the 32 is either from earlier output or the previous
    // frame's note.
    EXPECT_EQ(p->log[p->log.size() - 2], std::string(999, 'y'));
    // 32 lines of 999 bytes came through.
    EXPECT_EQ(p->log[p->log.size() - 33], std::string(999, 'y'));
    EXPECT_NE(p->log[p->log.size() - 34], std::string(999, 'y'));
    // The console gains 32 lines each frame but only one warning, in the first frame. That gives
    // 33 then 32.
    EXPECT_EQ(state.log.size() - before, frame == 0 ? 33u : 32u);
    // Upkeep starts a new frame, so the next chatter gets a fresh 32768 bytes.
    Editor_PluginUpkeep(&state);
  }
  EXPECT_TRUE(Logged("[loud] " + note));
  EXPECT_EQ(p->state, Plugin_State::Running);
}

TEST_F(PluginsTest, WhatOnePluginRegistersIsCapped) {
  AddPlugin("many", R"(
local function fill(n, add)
  for i = 1, n do
    local ok, e = pcall(add, i)
    if not ok then return i .. ": " .. e end
  end
  return "all " .. n
end
local function nothing() end
r = {}
r.commands = fill(300, function(i) Editor.add_command({ id = "c" .. i, label = "C", menu = "Tools", run = nothing }) end)
r.again = tostring(pcall(Editor.add_command, { id = "c1", label = "Again", run = nothing }))
r.panels = fill(40, function(i) Editor.add_panel({ id = "p" .. i, open = false, draw = nothing }) end)
r.inspectors = fill(40, function(i) Editor.add_inspector({ id = "i" .. i, draw = nothing }) end)
r.overlays = fill(40, function(i) Editor.add_overlay({ id = "o" .. i, draw = nothing }) end)
r.importers = fill(40, function(i) Editor.add_importer({ ext = "x" .. i, import = nothing }) end)
r.handlers = fill(70, function(i) Editor.on("scene_saved", nothing) end)
)");
  Plugin* p = LoadRunning("many");
  ASSERT_NE(p, nullptr);
  // Each fill stops at the first refused add and reports its index. 257 and 33 show limits of 256
  // and 32. Handlers stop at 65, a limit of 64.
  ExpectGlobals(p, {{"r.commands", "257: add_command: a plugin may register at most 256 commands"},
                    {"r.again", "true"},
                    {"r.panels", "33: add_panel: a plugin may register at most 32 panels"},
                    {"r.inspectors", "33: add_inspector: a plugin may register at most 32 inspectors"},
                    {"r.overlays", "33: add_overlay: a plugin may register at most 32 overlays"},
                    {"r.importers", "33: add_importer: a plugin may register at most 32 importers"},
                    {"r.handlers", "65: on: a plugin may register at most 64 event handlers"}});
  // Re-adding an existing id replaces that command instead of counting a new one. The plugin keeps
  // 256 commands, and c1 now carries the label "Again".
  EXPECT_EQ(std::count_if(GlobalActions.begin(), GlobalActions.end(), [&](const Action& a) { return a.plugin == p; }),
            256);
  EXPECT_EQ(Action_Find("plugin.many.c1")->label, "Again");
  EXPECT_EQ(pluginPanels.size(), 32u);
}

TEST_F(PluginsTest, APluginHasOneDialogAtATimeAndItsDialogOffersToStopIt) {
  // The loop of the plain form fails at its second question.
  AddPlugin("nag", R"(
local function ask() Editor.confirm("?", function() ask() end) end
for i = 1, 1000 do ask() end
)");
  // Caught, each question after the first is refused; an answer may ask again.
  AddPlugin("pest", R"(
asked = 0
local function ask() Editor.confirm("Again?", function() asked = asked + 1 ask() end) end
for i = 1, 1000 do pcall(ask) end
local ok, e = pcall(Editor.prompt, "Name?", nil, function() end)
refused = e
)");
  // nag calls confirm without pcall, so its second question raises and main.lua fails. pest wraps
  // each call in pcall, so only its first question stays open.
  Plugins_Load(&state, false);
  Plugin* nag = Find("nag");
  Plugin* pest = Find("pest");
  EXPECT_EQ(nag->state, Plugin_State::Failed);
  EXPECT_EQ(nag->lastError.rfind("main.lua: confirm: a dialog of the plugin is already open", 0), 0u) << nag->lastError;
  ASSERT_EQ(pest->state, Plugin_State::Running) << pest->lastError;
  EXPECT_EQ(Global(pest, "refused"), "prompt: a dialog of the plugin is already open");
  ASSERT_EQ(GlobalPlugins.dialogs.size(), 1u);
  PluginDialog_Answer(&state, true);
  EXPECT_EQ(Global(pest, "asked"), "1");
  // The answer's callback asked once more. The dialog slot is free again after each answer.
  ASSERT_EQ(GlobalPlugins.dialogs.size(), 1u);  // it asked again

  // Its dialog's Stop Plugin switches it off, and the questions end.
  Gui_Headless gui(800, 600);
  auto draw = [&] { PluginDialogs_Render(&state); };
  gui.frame(draw);
  // The dialog is drawn twice before the click, since a new window shows from its second frame.
  gui.frame(draw);
  ASSERT_TRUE(gui.click("plugin.dialog.stop", draw));
  EXPECT_EQ(pest->state, Plugin_State::Off);
  EXPECT_EQ(pest->lua, nullptr);
  EXPECT_TRUE(GlobalPlugins.dialogs.empty());
  // Stopping from the dialog records the plugin's folder in plugins_off, which keeps it switched
  // off.
  EXPECT_EQ(GlobalSettings.plugins_off.count(pest->folder), 1u);
}
