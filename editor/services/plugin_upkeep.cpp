#include "editor/services/plugin_upkeep.h"

#include <lua.hpp>

#include <algorithm>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <mutex>
#include <filesystem>
#include <system_error>

#include "editor/assets/plugin_importers.h"
#include "editor/services/plugin_api.h"
#include "editor/services/plugin_extend.h"
#include "editor/services/plugin_folders.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugins.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "engine/base/ticker.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"

Plugin_Registry GlobalPlugins;

namespace {

constexpr int64_t RELOAD_POLL_NS = 1'000'000'000;

// The time budget of a call into a plugin. A call costs nothing extra while
// it runs within its budget: no hook is set. A watchdog thread looks at the
// running call now and then, and once it is past its deadline sets a hook
// on the running state (as a signal handler may) that stops it at its next
// instruction. States are closed under `watch.mutex`, so the watchdog never
// touches a closed one. Coroutines, which the watchdog cannot see, carry a
// counting hook of their own.
//
// A hook only fires while Lua code runs. Work inside C that may not end on
// its own (pattern matching) is marked interruptible: past the deadline the
// watchdog signals the main thread, whose handler raises the stop as a Lua
// error right there. A call that still runs a budget after its deadline,
// anywhere else, is given up: the handler jumps back to the outermost call,
// which fails the plugin; its Lua state, left in the middle of its work, is
// never touched again (leaked, not closed).
struct Watch {
  std::mutex mutex;
  std::atomic<lua_State*> state{nullptr};  // the outermost running call's
  std::atomic<int64_t> deadline{0};         // coarse steady ns; 0: no call runs
  std::atomic<bool> hooked{false};          // the watchdog set its hook
  std::atomic<lua_State*> interruptible{nullptr};  // the thread inside interruptible C work
  std::atomic<int> allocating{0};                   // inside the plugin allocator
  std::atomic<bool> giveUp{false};                  // the handler is to jump back
  pthread_t caller{};                               // the thread of the outermost call
  sigjmp_buf escape;                                // where the outermost call is given back
  std::thread thread;
  std::atomic<bool> quit{false};
  ~Watch() {
    quit = true;
    if (thread.joinable()) thread.join();
  }
} watch;

bool callTimedOut = false;
constexpr int COROUTINE_HOOK_COUNT = 10000;
constexpr int STOP_SIGNAL = SIGUSR2;

int64_t coarse_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void budget_hook(lua_State* L, lua_Debug*) {
  const int64_t deadline = watch.deadline.load(std::memory_order_relaxed);
  if (deadline == 0) return;
  if (!callTimedOut && coarse_ns() < deadline) return;
  callTimedOut = true;
  luaL_error(L, "stopped after 1 s");
}

// Runs on the calling thread, sent by the watchdog.
void stop_signal_handler(int) {
  // A signal meant for a call that has ended meets no deadline, or one
  // still ahead; inside the allocator nothing is stopped. The watchdog
  // tries again while the call is late.
  const int64_t deadline = watch.deadline.load();
  if (deadline == 0 || coarse_ns() < deadline || watch.allocating.load() != 0) return;
  if (lua_State* L = watch.interruptible.exchange(nullptr)) {
    callTimedOut = true;
    lua_pushboolean(L, 0);  // the message is made from `callTimedOut`
    lua_error(L);
  }
  if (watch.giveUp.exchange(false)) siglongjmp(watch.escape, 1);
}

void install_stop_signal() {
  struct sigaction action{};
  action.sa_handler = stop_signal_handler;
  action.sa_flags = SA_NODEFER | SA_RESTART;  // left by a jump: the signal must not stay blocked
  sigemptyset(&action.sa_mask);
  sigaction(STOP_SIGNAL, &action, nullptr);
}

void watchdog() {
  while (!watch.quit.load()) {
    const int64_t budget = pluginCallBudgetNs;
    const int64_t step = std::clamp<int64_t>(budget / 10, 1'000'000, 100'000'000);
    std::this_thread::sleep_for(std::chrono::nanoseconds(step));
    std::lock_guard lock(watch.mutex);
    const int64_t deadline = watch.deadline.load();
    lua_State* L = watch.state.load();
    if (deadline == 0 || !L || coarse_ns() < deadline) continue;
    if (!watch.hooked.load()) {
      watch.hooked = true;
      lua_sethook(L, budget_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT, 1);
    }
    if (watch.allocating.load() != 0) continue;
    if (watch.interruptible.load()) {
      pthread_kill(watch.caller, STOP_SIGNAL);
    } else if (coarse_ns() >= deadline + budget) {
      watch.giveUp = true;
      pthread_kill(watch.caller, STOP_SIGNAL);
    }
  }
}

// coroutine.create and coroutine.wrap, with the counting hook on the new
// coroutine.
int hooked_coroutine(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  if (lua_State* co = lua_tothread(L, 1)) lua_sethook(co, budget_hook, LUA_MASKCOUNT, COROUTINE_HOOK_COUNT);
  return lua_gettop(L);
}

// One call into a plugin, seen from inside its protection.
struct Plugin_CallFrame {
  Plugin_Push push;
  int nresults = 0;
  Plugin_Memory* memory = nullptr;
};

Plugin_Memory* callMemory = nullptr;  // the plugin whose call runs (innermost)
std::vector<Plugin*> callingPlugins;  // the plugins whose calls run, outermost first
// Never closed: each stopped in the middle of its work. The list itself is
// never destroyed either, so the states stay reachable (kept, not lost) until
// the process ends.
std::vector<lua_State*>& givenUpStates = *new std::vector<lua_State*>;

// Below the function: pushes what the caller left to push, then calls the
// function with everything above it.
int plugin_call_frame(lua_State* L) {
  const auto* frame = static_cast<const Plugin_CallFrame*>(lua_touserdata(L, 1));
  lua_remove(L, 1);
  if (frame->push) {
    frame->memory->editorPush = true;
    frame->push(L);
    frame->memory->editorPush = false;
  }
  const int n = lua_gettop(L);
  if (n == 0 || lua_isnil(L, 1)) {
    lua_settop(L, 0);
    luaL_checkstack(L, frame->nresults, nullptr);
    for (int i = 0; i < frame->nresults; ++i) lua_pushnil(L);
    return frame->nresults;
  }
  lua_call(L, n - 1, frame->nresults);
  return frame->nresults;
}

// The traceback is the editor's own text: it may use the headroom.
int plugin_error_handler(lua_State* L) {
  if (callMemory) callMemory->editorPush = true;
  return lua_traceback_error_handler(L);
}

}  // namespace

bool plugin_has_lua(const Plugin* plugin) { return plugin && plugin->lua && plugin->lua->L; }

bool plugin_runs(const Plugin* plugin) {
  return plugin && plugin->state == Plugin_State::Running && plugin->lua && plugin->lua->L;
}

std::atomic<int64_t> pluginCallBudgetNs = 1'000'000'000;

void Plugin_InstallHook(lua_State* L) {
  if (!watch.thread.joinable()) {
    install_stop_signal();
    watch.thread = std::thread(watchdog);
  }
  // The coroutine library's makers carry the counting hook; `resume` comes
  // from the same table (already guarded against swallowing a stop).
  if (lua_getglobal(L, "coroutine") == LUA_TTABLE) {
    lua_getfield(L, -1, "create");
    lua_pushcclosure(L, hooked_coroutine, 1);
    lua_setfield(L, -2, "create");
  }
  lua_pop(L, 1);
  luaL_dostring(L, R"(
local create, resume, pack, unpack = coroutine.create, coroutine.resume, table.pack, table.unpack
coroutine.wrap = function(f)
  local co = create(f)
  return function(...)
    local r = pack(resume(co, ...))
    if not r[1] then error(r[2], 0) end
    return unpack(r, 2, r.n)
  end
end)");
}

void Plugin_DestroyState(ScriptManager* manager) {
  std::lock_guard lock(watch.mutex);
  if (watch.state.load() == manager->L) {
    watch.state = nullptr;
    watch.hooked = false;
  }
  ScriptManager_Destroy(manager);
  delete manager;
}

bool Plugin_CallTimedOut() { return callTimedOut; }

void plugin_log(Plugin* plugin, std::string_view line) {
  if (plugin->log.size() >= PLUGIN_LOG_LINES) plugin->log.erase(plugin->log.begin());
  plugin->log.push_back(PluginLog_Cut(line));
}

std::string plugin_id(const Plugin* plugin) {
  if (!plugin->id.empty()) return plugin->id;
  std::string_view folder = plugin->folder;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const size_t slash = folder.rfind('/');
  return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

void plugin_fail(EditorState* state, Plugin* plugin, std::string_view reason) {
  if (plugin->state == Plugin_State::Failed) return;
  plugin->lastError = PluginLog_Cut(reason);
  plugin_log(plugin, "error: " + plugin->lastError);
  if (state) {
    Editor_Log(state, Editor_LogLevel::Error, "Plugin %s stopped: %s", plugin->name.c_str(),
               plugin->lastError.c_str());
  }
  plugin->state = Plugin_State::Failed;
  PluginAPI_Forget(plugin, false);
}

void Plugin_PushGlobalFunction(lua_State* L, const char* name) {
  lua_pushglobaltable(L);
  lua_pushstring(L, name);
  if (lua_rawget(L, -2) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  lua_remove(L, -2);
}

void Plugin_EnterInterruptible(lua_State* L) { watch.interruptible.store(L); }
void Plugin_LeaveInterruptible() { watch.interruptible.store(nullptr); }
void Plugin_AllocBegin() { watch.allocating.fetch_add(1); }
void Plugin_AllocEnd() { watch.allocating.fetch_sub(1); }

namespace {

// The outermost call, which the watchdog may give up: the jump lands here.
// Nothing with a destructor lives in this frame.
int outermost_pcall(lua_State* L, int nargs, int nresults, int handler, bool* givenUp) {
  if (sigsetjmp(watch.escape, 0) != 0) {
    *givenUp = true;
    return LUA_ERRRUN;
  }
  return lua_pcall(L, nargs, nresults, handler);
}

}  // namespace

bool Plugin_Call(EditorState* state, Plugin* plugin, int nargs, int nresults, std::string_view label,
                 Plugin_Push push) {
  lua_State* L = plugin->lua->L;
  const int onStack = nargs < 0 ? 0 : nargs + 1;  // the function and its arguments
  const int base = lua_gettop(L) - onStack + 1;
  Plugin_CallFrame frame{push, nresults, &plugin->memory};
  // Neither allocates: a light C function and a light userdata.
  lua_pushcfunction(L, plugin_error_handler);
  lua_insert(L, base);
  lua_pushcfunction(L, plugin_call_frame);
  lua_insert(L, base + 1);
  lua_pushlightuserdata(L, &frame);
  lua_insert(L, base + 2);
  Plugin_Memory* outerMemory = callMemory;
  callMemory = &plugin->memory;
  callingPlugins.push_back(plugin);
  // A call made from inside another keeps the outer deadline.
  const bool outermost = watch.deadline.load(std::memory_order_relaxed) == 0;
  if (outermost) {
    callTimedOut = false;
    watch.caller = pthread_self();
    watch.giveUp = false;
    watch.state.store(L, std::memory_order_relaxed);
    watch.deadline.store(coarse_ns() + pluginCallBudgetNs, std::memory_order_release);
  }
  bool givenUp = false;
  const int status = outermost ? outermost_pcall(L, onStack + 1, nresults, base, &givenUp)
                               : lua_pcall(L, onStack + 1, nresults, base);
  const bool timedOut = callTimedOut || givenUp;
  callMemory = outerMemory;
  if (!givenUp) callingPlugins.pop_back();
  plugin->memory.editorPush = false;
  if (outermost) {
    watch.deadline.store(0, std::memory_order_release);
    watch.interruptible = nullptr;
    watch.giveUp = false;
    std::lock_guard lock(watch.mutex);
    if (watch.hooked.load()) {
      if (!givenUp) lua_sethook(watch.state.load(), nullptr, 0, 0);
      watch.hooked = false;
    }
    callTimedOut = false;
  }
  if (givenUp) {
    // Every state whose call was running stopped in the middle of its work:
    // each is left alone for good.
    {
      std::lock_guard lock(watch.mutex);
      watch.state = nullptr;
    }
    const std::vector<Plugin*> stopped = std::move(callingPlugins);
    callingPlugins.clear();
    for (Plugin* p : stopped) {
      if (p->lua && p->lua->L) givenUpStates.push_back(p->lua->L);
      if (p->lua) p->lua->L = nullptr;
      p->memory.used = 0;
      plugin_fail(state, p, std::string(label) + ": stopped after 1 s");
    }
    return false;
  }
  lua_remove(L, base);
  if (status == LUA_OK) return true;
  std::string text(label);
  if (timedOut) {
    text += ": stopped after 1 s";
  } else {
    // The message handler made a string (or the error is Lua's own memory
    // message); nothing that could run a metamethod or allocate is used here.
    size_t len = 0;
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : nullptr;
    text += ": ";
    if (message) text.append(message, len);
    else text += "error";
  }
  lua_pop(L, 1);
  plugin_fail(state, plugin, text);
  return false;
}

namespace {

// Calls every running handler of the event with the arguments `push` puts on
// its plugin's stack, until one vetoes: its first result
// is false. The veto's reason is its second result when that is a string,
// else "<plugin> said no"; `allowed` tells whether no handler vetoed.
template <typename Push>
std::string emit(EditorState* state, std::string_view event, const Push& push, bool* allowed) {
  if (allowed) *allowed = true;
  // A handler may register or forget handlers: the list is walked on a copy.
  const std::vector<Plugin_Handler> handlers = GlobalPlugins.handlers;
  const std::string label = "on " + std::string(event);
  for (const Plugin_Handler& h : handlers) {
    if (h.event != event || h.plugin->state != Plugin_State::Running || !plugin_has_lua(h.plugin)) continue;
    lua_State* L = h.plugin->lua->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.fnRef);
    if (!Plugin_Call(state, h.plugin, 0, 2, label, push)) continue;  // a failed handler does not veto
    const bool vetoed = lua_isboolean(L, -2) && !lua_toboolean(L, -2);
    std::string reason;
    if (vetoed) reason = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : h.plugin->name + " said no";
    lua_pop(L, 2);
    if (!vetoed) continue;
    if (allowed) *allowed = false;
    return reason;
  }
  return std::string();
}

}  // namespace

std::string PluginEvents_Emit(EditorState* state, std::string_view event, const std::vector<Node*>& nodes,
                              bool* allowed) {
  return emit(
      state, event,
      [&](lua_State* L) {
        lua_createtable(L, int(nodes.size()), 0);
        for (size_t i = 0; i < nodes.size(); ++i) {
          push_node_userdata(L, nodes[i]);
          lua_rawseti(L, -2, lua_Integer(i + 1));
        }
      },
      allowed);
}

std::string PluginEvents_EmitTexts(EditorState* state, std::string_view event, const std::vector<std::string>& texts,
                                   bool* allowed) {
  return emit(
      state, event,
      [&](lua_State* L) {
        luaL_checkstack(L, int(texts.size()), nullptr);
        for (const std::string& text : texts) lua_pushlstring(L, text.data(), text.size());
      },
      allowed);
}

void PluginEvents_EmitTo(EditorState* state, Plugin* plugin, std::string_view event, std::string_view text) {
  const std::vector<Plugin_Handler> handlers = GlobalPlugins.handlers;
  for (const Plugin_Handler& h : handlers) {
    if (h.plugin != plugin || h.event != event || plugin->state != Plugin_State::Running || !plugin_has_lua(plugin)) continue;
    lua_State* L = plugin->lua->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.fnRef);
    Plugin_Call(state, plugin, 0, 0, "on " + std::string(event),
                [&](lua_State* ls) { lua_pushlstring(ls, text.data(), text.size()); });
  }
}

void PluginDialog_Push(Plugin* plugin, Plugin_DialogKind kind, std::string_view text, std::string_view defaultText,
                       int callbackRef) {
  auto dialog = std::make_unique<Plugin_Dialog>();
  dialog->plugin = plugin;
  dialog->kind = kind;
  dialog->text = std::string(text);
  const size_t n = std::min(defaultText.size(), sizeof dialog->input - 1);
  defaultText.copy(dialog->input, n);
  dialog->callbackRef = callbackRef;
  GlobalPlugins.dialogs.push_back(std::move(dialog));
}

void PluginAPI_Forget(Plugin* plugin, bool rows) {
  if (rows) Actions_RemovePlugin(plugin);
  std::erase_if(GlobalPlugins.dialogs, [&](const std::unique_ptr<Plugin_Dialog>& d) { return d->plugin == plugin; });
  PluginAPI_ForgetPick(plugin);
  PluginPanels_Forget(plugin);
  PluginExtend_Forget(plugin);
  PluginImporters_Forget(plugin);
  for (const std::unique_ptr<Plugin_Job>& job : GlobalPlugins.jobs)
    if (job->plugin == plugin) job->plugin = nullptr;
  std::vector<Plugin_Handler>& handlers = GlobalPlugins.handlers;
  for (const Plugin_Handler& h : handlers)
    if (h.plugin == plugin && plugin_has_lua(plugin)) luaL_unref(plugin->lua->L, LUA_REGISTRYINDEX, h.fnRef);
  std::erase_if(handlers, [&](const Plugin_Handler& h) { return h.plugin == plugin; });
}

void PluginJobs_Pump() {
  size_t running = 0;
  for (const std::unique_ptr<Plugin_Job>& job : GlobalPlugins.jobs)
    if (job->worker.joinable() && !job->done.load(std::memory_order_acquire)) ++running;
  for (const std::unique_ptr<Plugin_Job>& owned : GlobalPlugins.jobs) {
    if (running >= PLUGIN_JOBS_AT_ONCE) break;
    Plugin_Job* job = owned.get();
    if (job->worker.joinable() || job->done.load(std::memory_order_acquire) || job->command.empty()) continue;
    ++running;
    job->worker = std::thread([job] {
      const std::vector<std::string> args(job->command.begin() + 1, job->command.end());
      System_RunResult r = System_Run(job->command[0], args, &job->cancel);
      if (!r.started) {
        job->output = r.error.empty() ? std::string("could not start ") + job->command[0] : r.error;
        job->exitCode = -1;
        job->ok = false;
      } else {
        job->output = std::move(r.out);
        job->output += r.err;
        if (job->output.size() > PLUGIN_JOB_OUTPUT_MAX) job->output.resize(PLUGIN_JOB_OUTPUT_MAX);
        job->exitCode = r.exitCode;
        job->ok = r.exitCode == 0;
      }
      job->done.store(true, std::memory_order_seq_cst);
      job->done.notify_all();
    });
  }
}

void PluginJobs_CancelAll() {
  for (const std::unique_ptr<Plugin_Job>& job : GlobalPlugins.jobs) job->cancel.Cancel();
  GlobalPlugins.jobs.clear();  // each job's destructor waits for its worker
}

void PluginAPI_Update(EditorState* state) {
  PluginJobs_Pump();
  auto& jobs = GlobalPlugins.jobs;
  // From the last job to the first: two jobs done in one frame answer the
  // newer one first.
  for (size_t i = jobs.size(); i-- > 0;) {
    if (!jobs[i]->done.load(std::memory_order_acquire)) continue;
    std::unique_ptr<Plugin_Job> job = std::move(jobs[i]);
    jobs.erase(jobs.begin() + std::ptrdiff_t(i));
    if (job->worker.joinable()) job->worker.join();
    Plugin* plugin = job->plugin;
    if (plugin && plugin->state == Plugin_State::Running && plugin_has_lua(plugin)) {
      lua_State* L = plugin->lua->L;
      lua_rawgeti(L, LUA_REGISTRYINDEX, job->callbackRef);
      lua_pushboolean(L, job->ok);
      const Plugin_Job* done = job.get();
      Plugin_Call(state, plugin, 1, 0, "job callback", [done](lua_State* ls) {
        lua_pushlstring(ls, done->output.data(), done->output.size());
        lua_pushinteger(ls, done->exitCode);
      });
      if (plugin_has_lua(plugin)) luaL_unref(plugin->lua->L, LUA_REGISTRYINDEX, job->callbackRef);
    }
  }
  PluginJobs_Pump();
}

void PluginEvents_Update(EditorState* state) {
  if (GlobalPlugins.handlers.empty()) return;
  std::vector<Node*> current = state->selection;
  if (current.empty() && state->selected) current.push_back(state->selected);
  if (current == GlobalPlugins.announcedSelection) return;
  GlobalPlugins.announcedSelection = current;
  PluginEvents_Emit(state, "selection_changed", current);
}

void Plugins_ReleaseFailed(EditorState*) {
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) {
    if (plugin->state != Plugin_State::Failed || !plugin->lua) continue;
    plugin_close(plugin.get());
  }
}

void Plugins_PollReload(EditorState* state) {
  const int64_t now = Time_MonotonicNs();
  if (now - GlobalPlugins.lastReloadPollNs < RELOAD_POLL_NS) return;
  GlobalPlugins.lastReloadPollNs = now;
  const Plugin_Lifecycle& life = GlobalPlugins.lifecycle;
  std::vector<std::string> folders;
  folders.reserve(GlobalPlugins.plugins.size());
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) folders.push_back(plugin->folder);
  const std::vector<int64_t> times = PluginFolders_Newest(folders);
  for (size_t i = 0; i < GlobalPlugins.plugins.size(); ++i) {
    const std::unique_ptr<Plugin>& plugin = GlobalPlugins.plugins[i];
    const int64_t newest = times[i];
    if (newest == plugin->newestFileNs) continue;
    plugin->newestFileNs = newest;
    // Plugins that are off or blocked do not start on their own.
    if (plugin->state != Plugin_State::Running && plugin->state != Plugin_State::Failed) continue;
    plugin_log(plugin.get(), "(files changed: reloading)");
    if (life.stop) life.stop(state, plugin.get());
    if (life.readManifest) life.readManifest(state, plugin.get());
    if (life.start) life.start(state, plugin.get());
  }
}

void Plugins_Update(EditorState* state) {
  Plugins_ReleaseFailed(state);
  Plugins_PollReload(state);
}

void Editor_PluginUpkeep(EditorState* state) {
  PluginBudget_EndFrame(state);
  PluginAPI_Update(state);
  PluginEvents_Update(state);
  Plugins_Update(state);
}

bool Plugins_DriveQuery(std::string_view query, std::string* answer) {
  if (!query.starts_with("plugin:")) return false;
  query.remove_prefix(7);
  if (query == "count") {
    *answer = std::to_string(GlobalPlugins.plugins.size());
    return true;
  }
  const size_t dot = query.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view id = query.substr(0, dot), field = query.substr(dot + 1);
  *answer = "missing";
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) {
    const std::string_view folder = plugin->folder;
    const size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
    std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
    if (name.ends_with('/')) name.remove_suffix(1);
    if (name != id) continue;
    if (field == "state") {
      static constexpr const char* STATES[] = {"off", "untrusted", "running", "failed"};
      *answer = STATES[size_t(plugin->state)];
    } else if (field == "error") {
      *answer = plugin->lastError;
    } else if (field == "log") {
      answer->clear();
      for (size_t i = 0; i < plugin->log.size(); ++i) *answer += (i ? "\n" : "") + plugin->log[i];
    }
    break;
  }
  return true;
}
