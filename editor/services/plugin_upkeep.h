#pragma once
// Plugin upkeep in the frame: finished plugin jobs hand their results back
// to their plugins, plugins hear "selection_changed" when the selection
// changed, failed plugins lose their Lua state, and once a second plugins
// whose files changed are restarted. The plugin, job and handler lists are
// plain vectors here; the plugin service fills them. Main thread only, except
// a job's worker, which writes its results and then sets its done flag.

#include <raylib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct EditorState;
struct Node;
struct ScriptManager;

enum class Plugin_State : int64_t { Off = 0, Blocked = 1, Running = 2, Failed = 3 };

// What a plugin's manifest says it does beyond the editor.
inline constexpr int PLUGIN_RUNS_PROGRAMS = 1, PLUGIN_USES_NETWORK = 2;

struct Plugin {
  std::string name;
  std::string folder;
  std::string version;
  std::string description;
  int permissions = 0;    // PLUGIN_RUNS_PROGRAMS | PLUGIN_USES_NETWORK
  std::string lastError;  // why it stopped (state Failed)
  Plugin_State state = Plugin_State::Off;
  ScriptManager* lua = nullptr;  // made with new, owns the plugin's Lua state; nil when none
  int64_t newestFileNs = 0;      // the newest modification time seen in its folder
  std::vector<std::string> log;  // the plugin's own log
};

// A command a plugin runs on a worker thread (Editor.run, Editor.http).
struct Plugin_Job {
  Plugin* plugin = nullptr;
  int callbackRef = -2;  // Lua registry reference of the callback (LUA_NOREF: none)
  std::vector<std::string> command;
  std::string output;
  int exitCode = 0;
  bool ok = false;
  std::atomic<bool> done{false};  // set by the worker after everything else
  std::thread worker;
  ~Plugin_Job() {
    if (worker.joinable()) worker.join();
  }
};

// A plugin's handler of an editor event.
struct Plugin_Handler {
  Plugin* plugin = nullptr;
  std::string event;
  int fnRef = -2;  // Lua registry reference of the handler
};

// A question a plugin asked from Lua (Editor.confirm, Editor.prompt); the
// answer goes to its Lua callback.
enum class Plugin_DialogKind : int64_t { Confirm = 0, Prompt = 1 };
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
  std::vector<std::unique_ptr<Plugin_Dialog>> dialogs;  // asked, oldest first; the first is shown
};

extern Plugin_Registry GlobalPlugins;

// Queues a plugin's question; `callbackRef` is a registry reference in the
// plugin's Lua state, released once answered.
void PluginDialog_Push(Plugin* plugin, Plugin_DialogKind kind, std::string_view text, std::string_view defaultText,
                       int callbackRef);
// Discovers the user's and the project's plugins and starts those allowed to
// run; with `promptTrust`, project plugins whose trust is not recorded raise
// the Project Plugins prompt. Called once the project is open and again by
// a rescan or a new plugin. (The plugin host does not load plugins yet.)
void Plugins_Load(EditorState* state, bool promptTrust);

// Appends a line to the plugin's own log.
void plugin_log(Plugin* plugin, std::string_view line);
// The newest modification time (nanoseconds) of anything below the folder,
// the folder included; names beginning with "." are skipped.
int64_t plugin_newest(const std::string& folder);
// Calls the function below `nargs` arguments on the plugin's Lua stack in
// protected mode; an error goes to the plugin's log and the console and marks
// the plugin Failed (its Lua state stays until the frame's upkeep).
bool Plugin_Call(EditorState* state, Plugin* plugin, int nargs, int nresults, std::string_view label);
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
// Forgets everything the plugin registered (its event handlers).
void PluginAPI_Forget(Plugin* plugin);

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

struct ImDrawList;
// Draws the plugins' viewport overlays on the viewport's draw list; true when
// an overlay's handle takes the mouse this frame. No plugin draws overlays
// yet, so nothing is drawn and the mouse is never taken.
bool PluginOverlays_Render(EditorState* state, ImDrawList* draw, Vector2 mouseWorld);
