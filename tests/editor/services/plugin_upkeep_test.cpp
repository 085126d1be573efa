// Plugin upkeep: finished jobs hand back newest first, "selection_changed"
// follows the selection, failed plugins lose their Lua state, and changed
// files restart running plugins only. Jobs are waited on by their done flags;
// time and file times are injected.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/shell/editor_state.h"
#include "editor/services/plugin_upkeep.h"
#include "engine/base/ticker.h"
#include "engine/script/script_manager.h"
#include "tests/editor/services/plugin_test_support.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// One second in the nanosecond units the plugin times use: a file time set to 100 seconds reads
// back as 100 * PLUGIN_SECOND.
constexpr int64_t PLUGIN_SECOND = 1'000'000'000;
// The injected clock's reading; tests move it by hand so the once-a-second reload poll can be
// stepped exactly.
int64_t pluginNow = 0;
// Handed to Time_SetClock in SetUp, so the code under test reads pluginNow instead of the real
// time.
int64_t plugin_clock() { return pluginNow; }


// Built on SceneTest so tests can add and flush nodes; each test gets the fake clock and an empty
// plugin registry.
class PluginUpkeepTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The clock starts at 1000 seconds, later than every file time the tests set (900 seconds at
    // most).
    pluginNow = 1000 * PLUGIN_SECOND;
    Time_SetClock(plugin_clock);
    // Emptied before any test plugin is added; TearDown also frees the Lua states that an
    // assignment like this would not.
    GlobalPlugins = Plugin_Registry{};
  }
  void TearDown() override {
    // Jobs, and the Lua states their callback refs belong to, are freed before the clock goes
    // back.
    FakePlugin_ClearAll();
    Time_SetClock(nullptr);
    SceneTest::TearDown();
  }
  static Plugin* NewPlugin(const char* name, Plugin_State pluginState, bool lua = true) {
    return FakePlugin_Add(name, pluginState, lua);
  }
  static int Ref(Plugin* plugin, const std::string& code) { return FakePlugin_Ref(plugin, code); }
  static std::string Calls(Plugin* plugin) { return FakePlugin_Calls(plugin); }
  // A job whose worker finishes with these results when `gate` opens.
  Plugin_Job* Job(Plugin* plugin, int ref, std::string output, int exitCode, bool ok, std::atomic<bool>* gate) {
    auto job = std::make_unique<Plugin_Job>();
    Plugin_Job* raw = job.get();
    raw->plugin = plugin;
    raw->callbackRef = ref;
    // The lambda copies the results and keeps only the raw pointer; that pointer stays valid
    // because the registry owns the job. The results are written before the release store of done,
    // so a reader that acquires done sees all three.
    raw->worker = std::thread([raw, output, exitCode, ok, gate] {
      // Blocks while the gate reads false; a gate made already true lets the worker finish at
      // once.
      gate->wait(false);
      raw->output = output;
      raw->exitCode = exitCode;
      raw->ok = ok;
      raw->done.store(true, std::memory_order_release);
      raw->done.notify_all();
    });
    GlobalPlugins.jobs.push_back(std::move(job));
    return raw;
  }
  // Storing and then waking every waiter lets one gate release several jobs together.
  static void Open(std::atomic<bool>* gate) {
    gate->store(true);
    gate->notify_all();
  }
  // The acquire pairs with the worker's release store, so output, exitCode and ok are complete
  // once this returns.
  static void WaitDone(Plugin_Job* job) { job->done.wait(false, std::memory_order_acquire); }

  EditorState state;
};

}  // namespace

// Three jobs finish before one update: the two of the running plugin call back newest first. The
// Off plugin's job is freed without a call, and an unfinished job is kept for a later update.
TEST_F(PluginUpkeepTest, JobsFinishedInOneFrameCallBackNewestFirstAndAStoppedPluginsJobIsFreedSilently) {
  Plugin* running = NewPlugin("tools", Plugin_State::Running);
  Plugin* stopped = NewPlugin("old", Plugin_State::Off);
  // Each callback appends "name:ok:out:code", so the order and the arguments of the calls can be
  // read back from `calls`.
  const char* record = "function(ok, out, code) calls[#calls + 1] = '%s:' .. tostring(ok) .. ':' .. out .. ':' .. code end";
  auto callback = [&](Plugin* p, const char* name) {
    char code[256];
    // The %s takes the job's name; the record and a short name fit the 256 bytes.
    std::snprintf(code, sizeof code, record, name);
    return Ref(p, code);
  };
  std::atomic<bool> now{false}, later{false};
  // first, orphan and second share the `now` gate, while pending waits on `later` and is still
  // running at the first update.
  Plugin_Job* first = Job(running, callback(running, "first"), "built", 0, true, &now);
  Plugin_Job* orphan = Job(stopped, callback(stopped, "orphan"), "x", 0, true, &now);
  Plugin_Job* second = Job(running, callback(running, "second"), "oops", 3, false, &now);
  Job(running, callback(running, "pending"), "late", 0, true, &later);
  Open(&now);
  // Waiting on the done flags instead of sleeping makes exactly three jobs finished when the
  // update runs.
  for (Plugin_Job* j : {first, orphan, second}) WaitDone(j);

  PluginAPI_Update(&state);
  // second was pushed after first, so it is called first: ok false, output "oops", exit code 3.
  EXPECT_EQ(Calls(running), "second:false:oops:3|first:true:built:0");
  EXPECT_EQ(Calls(stopped), "");
  // The orphan was freed too, which leaves only the pending job.
  ASSERT_EQ(GlobalPlugins.jobs.size(), 1u);  // the unfinished one stays

  Open(&later);
  // The only job left is pending, now released.
  WaitDone(GlobalPlugins.jobs[0].get());
  PluginAPI_Update(&state);
  // The late callback is appended after the two earlier ones.
  EXPECT_EQ(Calls(running), "second:false:oops:3|first:true:built:0|pending:true:late:0");
  EXPECT_TRUE(GlobalPlugins.jobs.empty());
}

TEST_F(PluginUpkeepTest, AFailingCallbackMarksThePluginFailedAndTheUpkeepReleasesItsLuaState) {
  Plugin* plugin = NewPlugin("broken", Plugin_State::Running);
  // A handler is registered so the test can see that a failure also drops the plugin's
  // subscriptions.
  GlobalPlugins.handlers.push_back({plugin, "selection_changed", Ref(plugin, "function() end")});
  // The gate starts open, so the worker finishes without a call to Open.
  std::atomic<bool> gate{true};
  WaitDone(Job(plugin, Ref(plugin, "function() error('no luck') end"), "", 1, false, &gate));
  // One upkeep pass runs the failing callback, marks the plugin Failed and releases its Lua state
  // and handlers.
  Editor_PluginUpkeep(&state);
  EXPECT_EQ(plugin->state, Plugin_State::Failed);
  EXPECT_EQ(plugin->lua, nullptr);
  EXPECT_TRUE(GlobalPlugins.handlers.empty());
  ASSERT_EQ(plugin->log.size(), 1u);
  EXPECT_NE(plugin->log[0].find("job callback: "), std::string::npos) << plugin->log[0];
  // The log line is "error: " followed by lastError, and lastError holds both the "job callback: "
  // prefix and the Lua message.
  EXPECT_EQ("error: " + plugin->lastError, plugin->log[0]);  // the Plugins tab shows the error after "Stopped:"
  EXPECT_NE(plugin->log[0].find("no luck"), std::string::npos);
  ASSERT_FALSE(state.log.empty());
  // The failure also reaches the editor's own log, at Error level.
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error);
}

TEST_F(PluginUpkeepTest, SelectionChangedIsRaisedOnEveryChangeOnlyWhileAHandlerListens) {
  Node* a = Add("A");
  Node* b = Add("B");
  Flush();
  Plugin* plugin = NewPlugin("watcher", Plugin_State::Running);
  struct Step {
    std::vector<Node*> selection;
    Node* selected;
    bool handler;
    const char* calls;  // after the step
  };
  const Step steps[] = {
      {{}, a, false, ""},             // no handler: nothing compared or raised
      {{}, a, true, "A"},             // the primary alone stands for an empty list
      {{a}, a, true, "A"},            // the same list: not raised again
      {{a, b}, b, true, "A|A,B"},
      {{b}, b, true, "A|A,B|B"},
      {{}, nullptr, true, "A|A,B|B|"},  // cleared: once with an empty list
      {{}, nullptr, true, "A|A,B|B|"},
  };
  for (const Step& s : steps) {
    // The handler is added at the first step that wants one and kept for the rest, so each step
    // sees the state the step before it left.
    if (s.handler && GlobalPlugins.handlers.empty())
      GlobalPlugins.handlers.push_back(
          {plugin, "selection_changed",
           Ref(plugin, "function(nodes) local n = {} for i, x in ipairs(nodes) do n[i] = x.name end "
                       "calls[#calls + 1] = table.concat(n, ',') end")});
    // The list and the primary change together; an empty list with a primary counts as a one-node
    // list.
    state.selection = s.selection;
    state.selected = s.selected;
    // Each call compares the current selection with the last one raised. The two cleared steps
    // show that an empty selection is raised once and not repeated.
    PluginEvents_Update(&state);
    EXPECT_EQ(Calls(plugin), s.calls);
  }
}

TEST_F(PluginUpkeepTest, AHandlerReturningFalseVetoesAndTheLaterHandlersAreNotCalled) {
  struct Case {
    const char* returns;  // the first plugin's handler body after it records its argument
    bool allowed;
    const char* reason;
    const char* secondCalls;
  };
  const Case cases[] = {
      {"return false, 'not now'", false, "not now", ""},
      {"return false, 3", false, "first said no", ""},  // a number is no reason
      {"return false", false, "first said no", ""},
      {"return nil", true, "", "scenes/a.json"},
      {"return true, 'ignored'", true, "", "scenes/a.json"},
      {"return 0", true, "", "scenes/a.json"},
      {"error('boom')", true, "", "scenes/a.json"},  // a failed handler does not veto
  };
  for (const Case& c : cases) {
    FakePlugin_ClearAll();
    Plugin* first = NewPlugin("first", Plugin_State::Running);
    Plugin* second = NewPlugin("second", Plugin_State::Running);
    // The first plugin's handler records its scene argument and then runs the case's body.
    FakePlugin_On(first, "before_play", std::string("function(scene) calls[#calls + 1] = scene ") + c.returns + " end");
    // A handler for another event, which must never run for before_play.
    FakePlugin_On(second, "after_export", "function() calls[#calls + 1] = 'other event' end");
    FakePlugin_On(second, "before_play", "function(scene) calls[#calls + 1] = scene end");
    // Starts opposite to the expected value, so the check shows the call actually wrote it.
    bool allowed = !c.allowed;
    // The returned text is the veto reason, empty when allowed; a veto without a string reason
    // gets a default, "first said no" for this plugin.
    EXPECT_EQ(PluginEvents_EmitTexts(&state, "before_play", {"scenes/a.json"}, &allowed), c.reason) << c.returns;
    EXPECT_EQ(allowed, c.allowed) << c.returns;
    EXPECT_EQ(Calls(first), "scenes/a.json") << c.returns;
    // The second plugin's before_play handler runs only when the first did not veto.
    EXPECT_EQ(Calls(second), c.secondCalls) << c.returns;
  }
}

TEST_F(PluginUpkeepTest, ChangedFilesRestartRunningAndFailedPluginsOnceASecond) {
  // Static so the captureless hook lambdas can reach it.
  static std::vector<std::string> lifecycle;
  lifecycle.clear();
  // The hooks record stop, manifest and start in order, in place of really restarting a plugin.
  GlobalPlugins.lifecycle.stop = [](EditorState*, Plugin* p) { lifecycle.push_back("stop " + p->name); };
  GlobalPlugins.lifecycle.readManifest = [](EditorState*, Plugin* p) { lifecycle.push_back("manifest " + p->name); };
  GlobalPlugins.lifecycle.start = [](EditorState*, Plugin* p) { lifecycle.push_back("start " + p->name); };
  const fs::path root = Test_TempDir("tovek_plugins_");
  struct Made {
    Plugin* plugin;
    std::string file;
  };
  std::vector<Made> made;
  // One plugin of each state; only the running and the failed ones are expected to restart.
  for (auto [name, st] : {std::pair{"run", Plugin_State::Running}, std::pair{"failed", Plugin_State::Failed},
                          std::pair{"off", Plugin_State::Off}, std::pair{"blocked", Plugin_State::Blocked}}) {
    // No Lua state, since the hooks never start one.
    Plugin* p = NewPlugin(name, st, false);
    p->folder = (root / name).string();
    fs::create_directories(root / name / "lib");
    const std::string file = (root / name / "lib" / "main.lua").string();
    std::ofstream(file) << "return {}";
    std::ofstream(root / name / ".hidden") << "x";
    fs::create_directories(root / name / ".git");
    std::ofstream(root / name / ".git" / "HEAD") << "x";
    // Every entry, folders and dot names included, is set to 100 seconds, so the baseline below is
    // exactly 100 seconds.
    for (const std::string& f : {file, (root / name / ".hidden").string(), (root / name / "lib").string(),
                                 (root / name / ".git" / "HEAD").string(), p->folder})
      SetModTime(f, 100);
    p->newestFileNs = plugin_newest(p->folder);
    EXPECT_EQ(p->newestFileNs, 100 * PLUGIN_SECOND);
    made.push_back({p, file});
  }
  // The first poll, at 1000 seconds, finds nothing newer than the baseline.
  Plugins_PollReload(&state);  // nothing changed
  EXPECT_TRUE(lifecycle.empty());

  for (const Made& m : made) SetModTime(m.file, 200);
  // HEAD is set to 900 seconds, yet the newest time recorded below is 200 seconds, because the
  // .git folder is skipped.
  SetModTime((root / "run" / ".git" / "HEAD").string(), 900);  // folders with dot names are not watched
  pluginNow += PLUGIN_SECOND / 2;
  // At 1000.5 seconds, half a second after the last poll, the files are not read.
  Plugins_PollReload(&state);  // within a second of the last poll
  EXPECT_TRUE(lifecycle.empty());
  pluginNow += PLUGIN_SECOND / 2;
  // A full second after the last poll, the changed files are seen.
  Plugins_PollReload(&state);
  // Each restart is stop, manifest and start in that order; off and blocked get no restart.
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"stop run", "manifest run", "start run", "stop failed",
                                                 "manifest failed", "start failed"}));
  // All four record the new time, even the ones not restarted, so the same change is not acted on
  // again.
  for (const Made& m : made) EXPECT_EQ(m.plugin->newestFileNs, 200 * PLUGIN_SECOND) << m.plugin->name;
  EXPECT_EQ(made[0].plugin->log, std::vector<std::string>{"(files changed: reloading)"});
  // made[2] is the off plugin: its time is updated but its log stays empty.
  EXPECT_TRUE(made[2].plugin->log.empty());  // off: only the time is recorded

  pluginNow += 2 * PLUGIN_SECOND;
  // Two seconds on, nothing is newer than the recorded times, so the lifecycle gets no new
  // entries.
  Plugins_PollReload(&state);  // recorded: no second restart
  EXPECT_EQ(lifecycle.size(), 6u);

  // A file's dot name doesn't hide it; a poll with nothing changed keeps
  // the times.
  SetModTime((root / "run" / ".hidden").string(), 300);
  pluginNow += 2 * PLUGIN_SECOND;
  // Only run's .hidden changed, so run restarts once: three more entries.
  Plugins_PollReload(&state);
  EXPECT_EQ(made[0].plugin->newestFileNs, 300 * PLUGIN_SECOND);
  EXPECT_EQ(lifecycle.size(), 9u);
  pluginNow += 2 * PLUGIN_SECOND;
  // Nothing changed, so there is no restart, and failed keeps its 200-second time.
  Plugins_PollReload(&state);
  EXPECT_EQ(lifecycle.size(), 9u);
  EXPECT_EQ(made[1].plugin->newestFileNs, 200 * PLUGIN_SECOND);
  fs::remove_all(root);
}

// A change to a running plugin's files counts against its restarts only
// when what the plugin did explains all of it: files as its own writes left
// them, or places a program of it named (for a program that has ended, also
// the folder of a file it named), changed while the program ran. Anything
// else is its author's: always restarted, never counted.
TEST_F(PluginUpkeepTest, AChangeIsThePluginsOwnOnlyWhenWhatItDidExplainsAllOfIt) {
  // Starting does nothing, so a restart leaves the plugin Running without loading any Lua.
  GlobalPlugins.lifecycle.start = [](EditorState*, Plugin*) {};
  const fs::path root = Test_TempDir("tovek_plugin_own_");
  const fs::path dir = root / "tool";
  fs::create_directories(dir);
  Plugin* p = NewPlugin("tool", Plugin_State::Running, false);
  p->folder = dir.string();
  // Sets the file and the folder to the same second, as a save that adds or replaces a file would.
  const auto write = [&](const char* name, int64_t seconds) {
    std::ofstream((dir / name).string()) << seconds;
    SetModTime((dir / name).string(), seconds);
    SetModTime(dir.string(), seconds);
  };
  write("main.lua", 100);
  // The baseline is 100 seconds, from main.lua and the folder.
  p->newestFileNs = plugin_newest(p->folder);
  // gen.py is only written in the last step; until then it is just the place the program entries
  // name.
  const std::string script = fs::canonical(dir).string() + "/gen.py";
  struct Step {
    const char* name;
    std::function<void()> make;
    bool counted;
  };
  const Step steps[] = {
      {"its own write",
       [&] {
         write("cache.json", 200);
         Plugin_NoteOwnWrite(p, (dir / "cache.json").string());
       },
       true},
      {"its own write and a save",
       [&] {
         write("cache.json", 300);
         Plugin_NoteOwnWrite(p, (dir / "cache.json").string());
         write("main.lua", 300);
       },
       false},
      {"a save", [&] { write("main.lua", 400); }, false},
      {"a file beside the script an ended program ran",
       [&] {
         write("out.json", 500);
         // The place entry is {paths, start, end} in nanoseconds. out.json at 500 seconds falls
         // between 450 and 550 and sits beside the named script, so it is the plugin's own.
         p->jobPlaces.push_back({{script}, 450 * PLUGIN_SECOND, 550 * PLUGIN_SECOND});
       },
       true},
      {"a file beside the script an ended program ran, after it ended",
       [&] {
         write("out.json", 700);
         // The same entry as the step before, but out.json at 700 seconds comes after the
         // program's 550-second end.
         p->jobPlaces.push_back({{script}, 450 * PLUGIN_SECOND, 550 * PLUGIN_SECOND});
       },
       false},
      {"a save while a program runs that named a file of the folder",
       [&] {
         write("main.lua", 800);
         auto job = std::make_unique<Plugin_Job>();
         job->startedBy = p;
         // An end of 0 marks a program still running. For a running program only the named file
         // counts, so the main.lua save is the author's.
         job->places = {{script}, 750 * PLUGIN_SECOND, 0};
         GlobalPlugins.jobs.push_back(std::move(job));
       },
       false},
      {"the file a running program named", [&] { write("gen.py", 900); }, true},
  };
  size_t counted = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.make();
    // Two seconds, so every step clears the once-a-second limit.
    pluginNow += 2 * PLUGIN_SECOND;
    const size_t logged = p->log.size();
    Plugins_PollReload(&state);
    // Every step restarts the plugin, counted or not.
    EXPECT_EQ(p->log.size(), logged + 1);  // restarted
    counted += step.counted ? 1 : 0;
    // restartsNs grows only on the steps the plugin's own actions explain.
    EXPECT_EQ(p->restartsNs.size(), counted);
    EXPECT_EQ(p->state, Plugin_State::Running) << p->lastError;
  }
  // The job added in the loop has no worker thread and is dropped before the folder goes.
  GlobalPlugins.jobs.clear();
  fs::remove_all(root);
}

TEST_F(PluginUpkeepTest, DriveQueriesReadEachPluginByItsFolderName) {
  Plugin* a = NewPlugin("Tiler", Plugin_State::Failed, false);
  a->folder = "/p/plugins/com.acme.tiler";
  a->lastError = "main.lua:3: boom";
  a->log = {"one", "two"};
  Plugin* b = NewPlugin("Other", Plugin_State::Blocked, false);
  // The trailing slash still gives the folder name "other".
  b->folder = "/p/plugins/other/";
  struct Case {
    const char* query;
    bool handled;
    const char* answer;
  };
  const Case cases[] = {
      {"plugin:count", true, "2"},
      {"plugin:com.acme.tiler.state", true, "failed"},
      {"plugin:com.acme.tiler.error", true, "main.lua:3: boom"},
      {"plugin:com.acme.tiler.log", true, "one\ntwo"},
      {"plugin:com.acme.tiler.foo", true, "missing"},
      {"plugin:other.state", true, "untrusted"},
      {"plugin:nobody.state", true, "missing"},
      {"plugin:nodot", false, ""},
      {"plugins:count", false, ""},
  };
  for (const Case& c : cases) {
    std::string answer;
    // Queries that are not "plugin:count" or "plugin:<folder>.<field>" go unhandled. Blocked reads
    // "untrusted", and an unknown folder or field reads "missing".
    EXPECT_EQ(Plugins_DriveQuery(c.query, &answer), c.handled) << c.query;
    if (c.handled) {
      EXPECT_EQ(answer, c.answer) << c.query;
    }
  }
}

TEST_F(PluginUpkeepTest, AChangeToTheTargetOfALinkInAPluginFolderIsSeen) {
  const fs::path root = Test_TempDir("tovek_plugin_links_");
  const fs::path work = root / "work", plugin = root / "plugins" / "linked";
  fs::create_directories(work);
  fs::create_directories(plugin);
  std::ofstream(work / "main.lua") << "return {}";
  std::ofstream(plugin / "plugin.json") << "{}";
  // The plugin's main.lua is a link into the working copy.
  fs::create_symlink(work / "main.lua", plugin / "main.lua");
  for (const fs::path& f : {work / "main.lua", plugin / "plugin.json", plugin}) SetModTime(f.string(), 100);
  const std::vector<std::string> folders = {plugin.string()};
  EXPECT_EQ(PluginFolders_Newest(folders), std::vector<int64_t>{100 * PLUGIN_SECOND});
  // A second call with nothing changed gives the same time.
  EXPECT_EQ(PluginFolders_Newest(folders), std::vector<int64_t>{100 * PLUGIN_SECOND});
  SetModTime((work / "main.lua").string(), 200);  // the working copy is saved
  // The link target's time counts, not the link's own.
  EXPECT_EQ(PluginFolders_Newest(folders), std::vector<int64_t>{200 * PLUGIN_SECOND});
  // Saved by writing a new file over it: the link then leads to another file.
  std::ofstream(work / "main.lua.new") << "return { saved = true }";
  SetModTime((work / "main.lua.new").string(), 300);
  // The rename puts a different file behind the same name, and the link now leads to it.
  fs::rename(work / "main.lua.new", work / "main.lua");
  EXPECT_EQ(PluginFolders_Newest(folders), std::vector<int64_t>{300 * PLUGIN_SECOND});
  SetModTime((work / "main.lua").string(), 400);
  // Later changes to that new file are followed too.
  EXPECT_EQ(PluginFolders_Newest(folders), std::vector<int64_t>{400 * PLUGIN_SECOND});
  PluginFolders_Forget();
  fs::remove_all(root);
}
