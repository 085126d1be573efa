#pragma once
// Plugin upkeep in the frame: finished plugin jobs hand their results back
// to their plugins, plugins hear "selection_changed" when the selection
// changed, failed plugins lose their Lua state, and once a second plugins
// whose files changed are restarted. The plugin, job and handler lists are
// plain vectors here; the plugin service fills them. Main thread only, except
// a job's worker, which writes its results and then sets its done flag.

#include <raylib.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "editor/services/plugin_budget.h"   // Plugin_FrameUse
#include "editor/services/plugin_folders.h"  // plugin_newest
#include "editor/services/system_run.h"

struct EditorState;
struct Node;
struct ScriptManager;

enum class Plugin_State : int64_t { Off = 0, Blocked = 1, Running = 2, Failed = 3 };
// Where a plugin was found: the project's "plugins" folder or the user's.
enum class Plugin_Origin : int64_t { Project = 0, User = 1 };

// What a plugin's Lua state may hold at once. While the editor itself
// pushes into the state (event arguments, job output, a draw's tables) it may
// go past the cap by the headroom, so that a plugin at its cap still gets its
// call, and fails only if it then asks for more.
inline constexpr size_t PLUGIN_MEMORY_CAP = size_t(256) << 20;
inline constexpr size_t PLUGIN_MEMORY_HEADROOM = size_t(16) << 20;
struct Plugin_Memory {
  size_t used = 0;
  size_t cap = PLUGIN_MEMORY_CAP;
  bool editorPush = false;  // the editor pushes: the headroom is open
};

// What a plugin's manifest says it does beyond the editor.
inline constexpr int PLUGIN_RUNS_PROGRAMS = 1, PLUGIN_USES_NETWORK = 2;

// The places in a plugin's folder a program it ran named in its command
// line (absolute and cleaned), and when it ran (the real-time clock of
// file times, ns; `toNs` 0 while it runs).
struct Plugin_JobPlaces {
  std::vector<std::string> places;
  int64_t fromNs = 0;
  int64_t toNs = 0;
};
// The files and folders a plugin's writes between two reload polls are
// remembered for.
inline constexpr size_t PLUGIN_OWN_WRITES = 4096;

struct Plugin {
  std::string id;  // the folder's name (empty: taken from `folder`)
  std::string name;
  std::string folder;
  std::string editor;  // the oldest editor version it accepts; empty: any
  std::string main = "main.lua";
  Plugin_Origin origin = Plugin_Origin::Project;
  std::string version;
  std::string description;
  int permissions = 0;    // PLUGIN_RUNS_PROGRAMS | PLUGIN_USES_NETWORK
  // Of plugin.json's bytes as last read: with the folder and the name, the
  // identity that the user's grants of permissions are kept under.
  std::string manifestDigest;
  std::string lastError;  // why it stopped (state Failed)
  Plugin_State state = Plugin_State::Off;
  ScriptManager* lua = nullptr;  // made with new, owns the plugin's Lua state; nil when none
  int64_t newestFileNs = 0;      // the newest modification time seen in its folder
  std::vector<std::string> log;  // the plugin's own log, at most PLUGIN_LOG_LINES
  Plugin_Memory memory;          // what its Lua state holds
  Plugin_FrameUse frameUse;      // its log bytes this frame, its drawing this frame and over the last seconds
  std::vector<int64_t> restartsNs;  // monotonic times of its counted restarts (below) in the last minute
  bool restartWaits = false;        // its files changed while restarts were used up
  // What it wrote into its own folder since the last reload poll, as the
  // files and folders were right after (Plugin_NoteOwnWrite), and the
  // places in its folder that programs it ran named, with when they ran: the
  // poll takes a change these explain for the plugin's own.
  std::map<std::pair<uint64_t, uint64_t>, int64_t> ownWrites;  // (device, inode) -> modification time (ns)
  bool ownWritesLost = false;  // more than PLUGIN_OWN_WRITES: every change counts as its own
  std::vector<Plugin_JobPlaces> jobPlaces;  // of its programs that ended since the last poll
};

// What a change to a plugin's files does. A change by anyone but the plugin
// (its author saving a file) to a plugin that runs, that is one that has
// not failed since its last start, always restarts it. Other changes (the
// plugin's own, or any to a plugin that failed) restart it at most this
// often: one whose files change again sooner is stopped (a plugin rewriting
// its own files, or failing again and again, would otherwise restart for
// ever), and a change made while it is stopped restarts it once the minute
// allows.
inline constexpr size_t PLUGIN_RESTARTS_PER_MINUTE = 5;
inline constexpr int64_t PLUGIN_RESTART_WINDOW_NS = 60'000'000'000;

// Whether the plugin has a live Lua state (false for nil).
bool plugin_has_lua(const Plugin* plugin);
// Whether the plugin is running with a live Lua state (false for nil).
bool plugin_runs(const Plugin* plugin);
inline constexpr size_t PLUGIN_LOG_LINES = 200;

// A command a plugin runs on a worker thread (Editor.run, Editor.http).
struct Plugin_Job {
  Plugin* plugin = nullptr;
  Plugin* startedBy = nullptr;  // the plugin that asked for it (kept when `plugin` is cleared)
  int callbackRef = -2;  // Lua registry reference of the callback (LUA_NOREF: none)
  std::vector<std::string> command;
  std::string output;
  int exitCode = 0;
  bool ok = false;
  std::atomic<bool> done{false};  // set by the worker after everything else
  std::thread worker;             // started when fewer than PLUGIN_JOBS_AT_ONCE run
  Plugin_JobPlaces places;        // places in its plugin's folder its command line names
  System_RunCancel cancel;        // ends the program early (quit)
  ~Plugin_Job() {
    cancel.Cancel();
    if (worker.joinable()) worker.join();
  }
};

inline constexpr size_t PLUGIN_JOBS_AT_ONCE = 8;
inline constexpr size_t PLUGIN_JOB_OUTPUT_MAX = size_t(64) << 20;

// A plugin's handler of an editor event.
struct Plugin_Handler {
  Plugin* plugin = nullptr;
  std::string event;
  int fnRef = -2;  // Lua registry reference of the handler
};

// A question a plugin asked from Lua (Editor.confirm, Editor.prompt); the
// answer goes to its Lua callback.
enum class Plugin_DialogKind : int64_t { Confirm = 0, Prompt = 1 };
// A question keeps at most this many bytes; a longer one is cut with a
// marker saying how much was left out (Editor_LogCut).
inline constexpr size_t PLUGIN_DIALOG_TEXT_BYTES = 4096;
struct Plugin_Dialog {
  Plugin* plugin = nullptr;
  Plugin_DialogKind kind = Plugin_DialogKind::Confirm;
  std::string text;
  char input[256] = {};  // the prompt's text, prefilled with the plugin's default
  int callbackRef = -2;  // Lua registry reference of the callback (LUA_NOREF: none)
  bool opened = false;
};

// What the plugin service restarts a plugin with; each is nil until it exists.
struct Plugin_Lifecycle {
  void (*stop)(EditorState* state, Plugin* plugin) = nullptr;
  void (*readManifest)(EditorState* state, Plugin* plugin) = nullptr;
  void (*start)(EditorState* state, Plugin* plugin) = nullptr;
};

struct Plugin_Registry {
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::vector<std::unique_ptr<Plugin_Job>> jobs;  // pending, oldest first
  std::vector<Plugin_Handler> handlers;
  std::vector<Node*> announcedSelection;  // the selection "selection_changed" last told
  int64_t lastReloadPollNs = 0;
  Plugin_Lifecycle lifecycle;
  // The open project has plugins whose trust is not recorded: the Project
  // Plugins prompt asks once.
  bool trustPromptPending = false;
  // Folders of the trusted project's plugins that ask for permissions the
  // user has not allowed them (a new plugin's first ones, or more than
  // before), oldest first: the Plugin Permissions prompt asks about one
  // plugin at a time.
  std::vector<std::string> permissionAsks;
  std::vector<std::unique_ptr<Plugin_Dialog>> dialogs;  // asked, oldest first; the first is shown
};

extern Plugin_Registry GlobalPlugins;

// Queues a plugin's question (cut to PLUGIN_DIALOG_TEXT_BYTES);
// `callbackRef` is a registry reference in the plugin's Lua state, released
// once answered.
void PluginDialog_Push(Plugin* plugin, Plugin_DialogKind kind, std::string_view text, std::string_view defaultText,
                       int callbackRef);
// Discovers the user's and the project's plugins and starts those allowed to
// run; with `promptTrust`, project plugins whose trust is not recorded raise
// the Project Plugins prompt. Called once the project is open and again by
// a rescan or a new plugin (editor/services/plugins.cpp).
void Plugins_Load(EditorState* state, bool promptTrust);

// Appends a line to the plugin's own log, dropping the oldest line past 200;
// a line is cut to PLUGIN_LOG_LINE_BYTES (PluginLog_Cut).
void plugin_log(Plugin* plugin, std::string_view line);
// The plugin's id: `id`, else its folder's name.
std::string plugin_id(const Plugin* plugin);
// Notes a file or folder the plugin has just written or made: when it lies
// in the plugin's own folder, its stamp and those of the folders above it
// there are kept until the next reload poll, which takes a change they
// explain for the plugin's own.
void Plugin_NoteOwnWrite(Plugin* plugin, const std::string& path);
// The places inside the plugin's folder that a command line names: each
// argument's words that are paths (absolute, or from the working folder)
// there, resolved.
std::vector<std::string> Plugin_NamedPlaces(const Plugin* plugin, const std::vector<std::string>& command);
// Puts a plugin in the Failed state once: `reason` becomes its error, its
// log gets "error: <reason>" and the console "Plugin <name> stopped:
// <reason>"; what it registered is forgotten at once, except its command
// rows, which stay (inert) until Plugins_Update sweeps them with its Lua
// state, so that a menu walking the rows is not pulled from under itself.
// Its files as they are now count as seen: only a later change restarts it.
void plugin_fail(EditorState* state, Plugin* plugin, std::string_view reason);
// How long one call into a plugin may work (nanoseconds of the CPU time of
// the thread that runs it) before it fails with "<label>: stopped after 1 s":
// Lua code is stopped at the deadline; a call that is inside C then is not
// interrupted, and fails when it returns. A call that takes
// PLUGIN_CALL_WALL_FACTOR times as long on the wall clock (waiting in the
// system, which costs no CPU time) is stopped alike. Tests shorten it.
extern std::atomic<int64_t> pluginCallBudgetNs;
inline constexpr int64_t PLUGIN_CALL_WALL_FACTOR = 10;
// The clocks a call's time is read from (ns): `work` gives the CPU time of
// the thread whose CPU clock it is given (pthread_getcpuclockid), `wall` the
// steady clock. Tests put in their own; a thread's CPU time never runs ahead
// of the wall clock, and both are read from a signal handler and from
// another thread.
struct Plugin_CallClocks {
  int64_t (*work)(clockid_t threadClock);
  int64_t (*wall)();
};
extern Plugin_CallClocks pluginCallClocks;
// Installs the instruction-count hook that enforces the budget in a plugin
// state (coroutines made in it inherit it), and guards every way its Lua runs
// on another thread: coroutine.resume, coroutine.close (a coroutine's pending
// `__close` handlers) and the functions coroutine.wrap makes (also closing a
// failed one) make that coroutine the running Lua thread for the time
// budget while they run, and a stop inside them is not swallowed. Once a
// call has timed out no coroutine is closed: one that died of the stop has
// its hooks off, and its pending `__close` handlers never run.
void Plugin_InstallHook(struct lua_State* L);
// Closes a plugin's Lua state, no finalizer of the plugin's running, and
// destroys its manager.
void Plugin_DestroyState(ScriptManager* manager);
// Whether the running call has passed its budget (a protected call inside
// the plugin must not swallow that).
bool Plugin_CallTimedOut();
// A message handler for a protected call that a C function of the plugin's
// state makes inside a plugin's call and whose error it raises again:
// notes the traceback where the error was raised, which the plugin's call
// then reports for that error instead of one from where it was raised
// again. The error value is returned unchanged.
int Plugin_NoteTraceback(struct lua_State* L);
// Whether a call into a plugin runs and is past its deadline; it then counts
// as timed out. C functions of a plugin state that loop ask it at points
// where they may stop, and raise "stopped after 1 s".
bool Plugin_PastDeadline();
// What pushes a call's function and arguments inside the call's protection:
// any callable taking the lua_State. Whatever may allocate or run a
// metamethod (strings, tables, node handles, global look-ups) is pushed
// here, never before the call, so that a plugin out of memory or with a
// trapped globals table fails instead of taking the editor down.
class Plugin_Push {
 public:
  Plugin_Push() = default;
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Plugin_Push>>>
  Plugin_Push(const F& push)  // NOLINT: made from lambdas at every call
      : fn_([](struct lua_State* L, const void* data) { (*static_cast<const F*>(data))(L); }), data_(&push) {}
  explicit operator bool() const { return fn_ != nullptr; }
  void operator()(struct lua_State* L) const { fn_(L, data_); }

 private:
  void (*fn_)(struct lua_State*, const void*) = nullptr;
  const void* data_ = nullptr;
};
// Calls a function of the plugin in protected mode, within the time budget;
// an error goes to the plugin's log and the console and marks the plugin
// Failed (its Lua state stays until the frame's upkeep). The function and
// its first `nargs` arguments may lie on the plugin's stack already (values
// that cost no memory: registry references, booleans, numbers); `push` then
// adds the rest inside the protection. With `nargs` -1 nothing lies on the
// stack and `push` pushes the function too; a nil function is not called
// (the call succeeds with `nresults` nils).
bool Plugin_Call(EditorState* state, Plugin* plugin, int nargs, int nresults, std::string_view label,
                 Plugin_Push push = {});
// Pushes the global `name` of the plugin's state, read raw (no metamethod of
// the globals table runs), or nil when it is not a function.
void Plugin_PushGlobalFunction(struct lua_State* L, const char* name);
// Raises an event with a list of nodes for every handler of it whose plugin
// runs, in registration order, until a handler vetoes by returning false: the
// rest are not called, `allowed` (when given) turns false and the result is
// the veto's reason (the handler's second result when it is a string, else
// "<plugin> said no"). Without a veto: an empty reason, `allowed` true. A
// handler that fails does not veto. Callers that have no use for a veto
// ignore the result.
std::string PluginEvents_Emit(EditorState* state, std::string_view event, const std::vector<Node*>& nodes,
                              bool* allowed = nullptr);
// The same with text arguments, one Lua string each.
std::string PluginEvents_EmitTexts(EditorState* state, std::string_view event, const std::vector<std::string>& texts,
                                   bool* allowed = nullptr);
// Forgets everything the plugin registered: its command rows (unless
// `rows` is false), dialogs, pending file pick, panels, event handlers,
// inspectors, overlays, importers, and the owner of its running jobs.
void PluginAPI_Forget(Plugin* plugin, bool rows = true);
// Starts waiting jobs' workers while fewer than PLUGIN_JOBS_AT_ONCE run.
void PluginJobs_Pump();
// Cancels every job's program and waits for the workers (quit).
void PluginJobs_CancelAll();
// Raises an event with one text for the plugin's handlers alone (no veto).
void PluginEvents_EmitTo(EditorState* state, Plugin* plugin, std::string_view event, std::string_view text);

// The test driver's "plugin:" queries: "plugin:count" (plugins found, in any
// state) and "plugin:<id>.<field>" with the fields "state" ("off",
// "untrusted", "running", "failed"), "error" and "log" (lines joined by line
// breaks); "missing" for another field or an unknown id. A plugin's id is its
// folder's name; only the last "." separates the field. False for a query
// that is not one of these.
bool Plugins_DriveQuery(std::string_view query, std::string* answer);

// The four upkeep steps, in the frame's order.
void PluginAPI_Update(EditorState* state);
void PluginEvents_Update(EditorState* state);
void Plugins_ReleaseFailed(EditorState* state);
void Plugins_PollReload(EditorState* state);
void Editor_PluginUpkeep(EditorState* state);
// The last two: failed plugins lose their state and rows, changed ones restart.
void Plugins_Update(EditorState* state);

struct ImDrawList;
// Draws the plugins' viewport overlays on the viewport's draw list; true when
// an overlay's handle takes the mouse this frame. No plugin draws overlays
// yet, so nothing is drawn and the mouse is never taken.
bool PluginOverlays_Render(EditorState* state, ImDrawList* draw, Vector2 mouseWorld);
