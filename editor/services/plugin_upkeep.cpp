#include "editor/services/plugin_upkeep.h"

#include <lua.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "editor/assets/plugin_importers.h"
#include "editor/services/plugin_bounded.h"
#include "editor/services/plugin_api.h"
#include "editor/services/plugin_extend.h"
#include "editor/services/plugin_folders.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugins.h"
#include "editor/shell/actions.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/project_trust.h"
#include "engine/base/ticker.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

Plugin_Registry GlobalPlugins;

namespace {

constexpr int64_t RELOAD_POLL_NS = 1'000'000'000;

// The time budget of a call into a plugin. Every plugin state carries a
// counting hook (a coroutine gets its maker's) that looks at the call's time
// every BUDGET_HOOK_COUNT instructions; past the outermost call's budget it
// raises "stopped after 1 s" right there, where the interpreter may stop.
// One instruction may take long (a C function on a large text), so a
// watchdog thread also looks at the running call now and then; once it is
// late, it signals the calling thread, whose handler does nothing but set a
// hook on every instruction of the running Lua thread (as Lua's own
// interpreter does on an interrupt): the next instruction stops. Nothing
// leaves the handler by a jump or an error. The C functions a plugin reaches
// are bounded (plugin_bounded.h lists why; those that loop look at the
// deadline themselves); one that still runs past the deadline is not
// interrupted: once it returns, its plugin fails and is never called again.
// A call's time is the CPU time of the thread that runs it, so a busy
// machine, which leaves the editor less of each second, stops no call
// sooner; wall time stops it only far later (call_late).
struct Watch {
  std::atomic<bool> active{false};                         // an outermost call runs
  std::atomic<int64_t> wallStart{0};                       // the wall clock when it began
  std::atomic<int64_t> workStart{0};                       // its thread's CPU time then (call_work_start)
  std::atomic<int64_t> workCheck{0};  // the wall time before which the call can't have used its budget
  std::atomic<clockid_t> workClock{CLOCK_THREAD_CPUTIME_ID};  // that thread's CPU clock
  std::atomic<lua_State*> running{nullptr};  // the Lua thread of the innermost running call or coroutine
  pthread_t caller{};                        // the thread that calls plugins
  std::thread thread;
  std::atomic<bool> quit{false};
  ~Watch() {
    quit = true;
    if (thread.joinable()) thread.join();
  }
} watch;

bool callTimedOut = false;
constexpr int BUDGET_HOOK_COUNT = 10000;
constexpr int LATE_HOOK_MASK = LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT;
constexpr int HOOK_SIGNAL = SIGUSR2;

int64_t coarse_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t thread_work_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

constexpr int64_t WORK_NOT_READ = INT64_MIN;

// The CPU time of the calling thread when the running call began, as near
// as it is known. The CPU clock costs a system call, so it is read at the
// call's first look at its time (its first counting hook, a bounded C
// function asking, or the watchdog), not when it begins: a call too short to
// be looked at costs no reading, and a long one gets its budget from a
// moment a little after it began. Safe in a signal handler and on the
// watchdog's thread.
int64_t call_work_start() {
  int64_t start = watch.workStart.load(std::memory_order_acquire);
  if (start != WORK_NOT_READ) return start;
  const int64_t now = pluginCallClocks.work(watch.workClock.load(std::memory_order_relaxed));
  return watch.workStart.compare_exchange_strong(start, now, std::memory_order_acq_rel) ? now : start;
}

// Whether the running call is past its budget: the CPU time of its thread
// since it began has reached pluginCallBudgetNs, or its wall time
// PLUGIN_CALL_WALL_FACTOR times that (a call that waits in the system uses
// no CPU time). The one place the budget's clocks are read; safe in a signal
// handler and on the watchdog's thread.
bool call_late() {
  if (!watch.active.load(std::memory_order_acquire)) return false;
  const int64_t budget = pluginCallBudgetNs.load(std::memory_order_relaxed);
  const int64_t now = pluginCallClocks.wall();
  const int64_t wall = now - watch.wallStart.load(std::memory_order_relaxed);
  if (wall >= budget * PLUGIN_CALL_WALL_FACTOR) return true;
  // A thread works no faster than the wall clock runs: until the wall clock
  // has gone past the budget (or past what was left of it when the CPU clock
  // was last read), the CPU clock is not read.
  if (wall < budget || now < watch.workCheck.load(std::memory_order_relaxed)) return false;
  const int64_t start = call_work_start();
  const int64_t work = pluginCallClocks.work(watch.workClock.load(std::memory_order_relaxed)) - start;
  if (work >= budget) return true;
  watch.workCheck.store(now + (budget - work), std::memory_order_relaxed);
  return false;
}

// The call's own look at its time (the counting hook, a bounded C function
// asking): the first one reads the call's start (call_work_start).
bool past_deadline() {
  if (!watch.active.load(std::memory_order_relaxed)) return false;
  call_work_start();
  if (!callTimedOut && !call_late()) return false;
  callTimedOut = true;
  return true;
}

void budget_hook(lua_State* L, lua_Debug*) {
  if (past_deadline()) luaL_error(L, "stopped after 1 s");
}

// Puts back the counting hook alone (the late one fires on every
// instruction).
void plain_hook(lua_State* L) { lua_sethook(L, budget_hook, LUA_MASKCOUNT, BUDGET_HOOK_COUNT); }

// Runs on the calling thread, sent by the watchdog: only sets a hook, which
// Lua allows from a signal handler.
void hook_signal_handler(int) {
  const int savedErrno = errno;
  lua_State* L = watch.running.load(std::memory_order_relaxed);
  if (L && call_late()) lua_sethook(L, budget_hook, LATE_HOOK_MASK, 1);
  errno = savedErrno;
}

void watchdog() {
  while (!watch.quit.load()) {
    const int64_t budget = pluginCallBudgetNs;
    const int64_t step = std::clamp<int64_t>(budget / 10, 1'000'000, 100'000'000);
    std::this_thread::sleep_for(std::chrono::nanoseconds(step));
    // A call running now has its start read (call_work_start) by the first
    // look, this one or the call's own.
    if (watch.active.load(std::memory_order_acquire)) call_work_start();
    if (call_late()) pthread_kill(watch.caller, HOOK_SIGNAL);
  }
}

void start_watchdog() {
  if (watch.thread.joinable()) return;
  struct sigaction action{};
  action.sa_handler = hook_signal_handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(HOOK_SIGNAL, &action, nullptr);
  watch.thread = std::thread(watchdog);
}

// The Lua thread running now, for the signal handler, until the scope ends
// (also by an error); its late hook, if it got one, is taken back then, and
// the thread that runs again gets one if the call is late by now (the late
// one may have stopped without reaching an instruction).
class Running_Thread {
 public:
  explicit Running_Thread(lua_State* L) : L_(L), outer_(watch.running.exchange(L)) {}
  ~Running_Thread() {
    watch.running.store(outer_);
    plain_hook(L_);
    if (outer_ && past_deadline()) lua_sethook(outer_, budget_hook, LATE_HOOK_MASK, 1);
  }
  Running_Thread(const Running_Thread&) = delete;
  Running_Thread& operator=(const Running_Thread&) = delete;

 private:
  lua_State* L_;
  lua_State* outer_;
};

// One call into a plugin, seen from inside its protection.
struct Plugin_CallFrame {
  Plugin_Push push;
  int nresults = 0;
  Plugin_Memory* memory = nullptr;
};

Plugin_Memory* callMemory = nullptr;  // the plugin whose call runs (innermost)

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

// Registry keys (light userdata: reading and clearing them allocates
// nothing) of the traceback Plugin_NoteTraceback noted, and of the error
// value it is of.
char notedErrorKey, notedTracebackKey;

void forget_noted_traceback(lua_State* L) {
  lua_pushnil(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &notedErrorKey);
  lua_pushnil(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &notedTracebackKey);
}

// The traceback is the editor's own text: it may use the headroom. An error
// that a protected call inside the plugin's call raises again arrives here
// with a traceback noted where it was first raised (Plugin_NoteTraceback),
// which holds the frames the call had then.
int plugin_error_handler(lua_State* L) {
  if (callMemory) callMemory->editorPush = true;
  lua_settop(L, 1);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &notedErrorKey) != LUA_TNIL && lua_rawequal(L, 1, 2) &&
      lua_rawgetp(L, LUA_REGISTRYINDEX, &notedTracebackKey) == LUA_TSTRING)
    return 1;
  lua_settop(L, 1);
  return lua_traceback_error_handler(L);
}

// Takes every `__gc` out of the metatables the engine sets from C. A plugin
// cannot put one there (its metatables are protected), so this finds none;
// it keeps a close from ever running plugin code, which no hook could stop.
void defuse_engine_finalizers(lua_State* L) {
  for (const char* key : {"Engine.Vec2", "Engine.Node"}) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) {
      lua_pushliteral(L, "__gc");
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
    lua_pop(L, 1);
  }
}

}  // namespace

bool plugin_has_lua(const Plugin* plugin) { return plugin && plugin->lua && plugin->lua->L; }

bool plugin_runs(const Plugin* plugin) {
  return plugin && plugin->state == Plugin_State::Running && plugin->lua && plugin->lua->L;
}

std::atomic<int64_t> pluginCallBudgetNs = 1'000'000'000;
Plugin_CallClocks pluginCallClocks{thread_work_ns, coarse_ns};

namespace {

// Calls the original function (upvalue 1) with the arguments, with the
// coroutine at argument 1 as the running thread; a stop inside it goes on
// outwards. What the original refuses is refused first, here, where the
// error names the function and the caller's line as Lua's own does.
int run_on_thread(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_checktype(L, 1, LUA_TTHREAD);
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  {
    Running_Thread running(co);
    lua_call(L, n, LUA_MULTRET);
  }
  if (callTimedOut) return luaL_error(L, "stopped after 1 s");
  return lua_gettop(L);
}

// A coroutine that died of a stop keeps the pending `__close` handlers of
// its stack, and its hooks stay off: the stop was raised from inside a hook,
// where Lua switches them off, and nothing on that thread switches them on
// again. Closing it would run those handlers with no hook to stop them, so
// once the call has timed out no coroutine is closed: the stop goes on, and
// the handlers never run (the plugin fails, and its state is closed with
// them pending).
void refuse_close_after_stop(lua_State* L) {
  if (callTimedOut) luaL_error(L, "stopped after 1 s");
}

// coroutine.close runs the pending `__close` handlers of a suspended or dead
// coroutine, on that coroutine.
int guarded_close(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTHREAD);
  lua_State* co = lua_tothread(L, 1);
  lua_Debug ar;
  if (co == L) return luaL_error(L, "cannot close a running coroutine");
  if (lua_status(co) == LUA_OK && lua_getstack(co, 0, &ar)) return luaL_error(L, "cannot close a normal coroutine");
  refuse_close_after_stop(L);
  return run_on_thread(L);
}

// Closes the pending `__close` handlers of a coroutine that failed; its
// error stays on top of it.
int close_failed(lua_State* co, lua_State* from) {
#if LUA_VERSION_RELEASE_NUM >= 50406
  return lua_closethread(co, from);
#else
  (void)from;
  return lua_resetthread(co);
#endif
}

// A function coroutine.wrap makes, done here step for step as Lua's own
// does it: resumes its coroutine (upvalue 1) with the arguments, which is
// the running thread while it runs, also while a failed one's pending
// to-be-closed variables are closed; a coroutine that died of a stop is not
// closed (above). An error goes on with the caller's place added to a text.
int run_wrapped(lua_State* L) {
  lua_State* co = lua_tothread(L, lua_upvalueindex(1));
  const int narg = lua_gettop(L);
  int nres = -1;  // -1: failed, its error on top of L
  {
    Running_Thread running(co);
    if (!lua_checkstack(co, narg)) {
      lua_pushliteral(L, "too many arguments to resume");
    } else {
      lua_xmove(L, co, narg);
      int results = 0;
      const int status = lua_resume(co, L, narg, &results);
      if (status == LUA_OK || status == LUA_YIELD) {
        if (!lua_checkstack(L, results + 1)) {
          lua_pop(co, results);
          lua_pushliteral(L, "too many results to resume");
        } else {
          lua_xmove(co, L, results);
          nres = results;
        }
      } else {
        lua_xmove(co, L, 1);
      }
    }
    if (nres < 0 && !callTimedOut) {
      int status = lua_status(co);
      if (status != LUA_OK && status != LUA_YIELD) {  // it failed: its __close handlers run now
        status = close_failed(co, L);
        lua_xmove(co, L, 1);
      }
      if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
      }
    }
  }
  if (callTimedOut) return luaL_error(L, "stopped after 1 s");
  return nres < 0 ? lua_error(L) : nres;
}

// coroutine.wrap: the coroutine is made as coroutine.create makes it (it
// gets its maker's hook); the function returned is run_wrapped.
int guarded_wrap(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  lua_pushcclosure(L, run_wrapped, 1);
  return 1;
}

}  // namespace

void Plugin_InstallHook(lua_State* L) {
  start_watchdog();
  plain_hook(L);
  if (lua_getglobal(L, "coroutine") == LUA_TTABLE) {
    PluginBounded_Wrap(L, "resume", run_on_thread);
    PluginBounded_Wrap(L, "close", guarded_close);
    lua_pushcfunction(L, guarded_wrap);
    lua_setfield(L, -2, "wrap");
  }
  lua_pop(L, 1);
}

void Plugin_DestroyState(ScriptManager* manager) {
  if (manager->L) {
    lua_settop(manager->L, 0);
    defuse_engine_finalizers(manager->L);
  }
  ScriptManager_Destroy(manager);
  delete manager;
}

bool Plugin_CallTimedOut() { return callTimedOut; }

int Plugin_NoteTraceback(lua_State* L) {
  lua_settop(L, 1);
  if (callTimedOut || !callMemory) return 1;  // a stop needs none; outside a call nothing reads it
  const bool editorPush = callMemory->editorPush;
  callMemory->editorPush = true;  // the editor's own text: it may use the headroom
  lua_pushvalue(L, 1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &notedErrorKey);
  const char* message = nullptr;
  if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
    lua_pushvalue(L, 1);  // a number is turned into text on a copy: the error stays as it is
    message = lua_tostring(L, -1);
  }
  luaL_traceback(L, L, message, 1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &notedTracebackKey);
  callMemory->editorPush = editorPush;
  lua_settop(L, 1);
  return 1;
}

bool Plugin_PastDeadline() { return past_deadline(); }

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

namespace {

// The real-time clock that file times are taken from (coarse, as the
// kernel's own file times are), in ns.
int64_t file_clock_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
// How far a file's time may lie outside a program's run and still be its:
// file times and the clock above move in steps of a few milliseconds.
constexpr int64_t FILE_CLOCK_SLACK_NS = 50'000'000;
constexpr size_t PLUGIN_JOB_PLACES = 256;

// The plugin in the registry that `plugin` points at; null when it is gone.
Plugin* live_plugin(const Plugin* plugin) {
  for (const std::unique_ptr<Plugin>& p : GlobalPlugins.plugins)
    if (p.get() == plugin) return p.get();
  return nullptr;
}

}  // namespace

void Plugin_NoteOwnWrite(Plugin* plugin, const std::string& path) {
  if (!plugin || plugin->folder.empty()) return;
  const std::string folder = Path_Clean(plugin->folder);
  if (!Trust_PathInside(path, folder)) return;
  const std::string realFolder = Trust_ResolvedPath(folder);
  // The file, then each folder above it up to the plugin's own: a file made
  // in a folder changes the folder's time too.
  std::string at = Path_Clean(path);
  for (int depth = 0; depth < 256; ++depth) {
    struct stat status{};
    if (::stat(at.c_str(), &status) == 0) {
      const std::pair<uint64_t, uint64_t> key{uint64_t(status.st_dev), uint64_t(status.st_ino)};
      if (plugin->ownWrites.size() < PLUGIN_OWN_WRITES || plugin->ownWrites.count(key))
        plugin->ownWrites[key] = PluginFolders_ModNs(status);
      else
        plugin->ownWritesLost = true;
    }
    const std::string parent = Path_Dir(at);
    if (Trust_ResolvedPath(at) == realFolder || parent == at || !Trust_PathInside(parent, folder)) break;
    at = parent;
  }
}

std::vector<std::string> Plugin_NamedPlaces(const Plugin* plugin, const std::vector<std::string>& command) {
  std::vector<std::string> places;
  if (!plugin || plugin->folder.empty()) return places;
  const std::string folder = Path_Clean(plugin->folder);
  const std::string realFolder = Path_Clean(Trust_ResolvedPath(folder));
  std::error_code ec;
  const std::string cwd = fs::current_path(ec).string();
  // Whether `path` (cleaned) is `root` or lies below it, as written.
  const auto below = [](std::string_view path, std::string_view root) {
    return !root.empty() && path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
  };
  // A path may stand alone, or inside a shell command or an option
  // ("--out=<path>", "> <path>").
  constexpr std::string_view BREAKS = " \t\n\r\"'`;|&<>()=,";
  for (const std::string& arg : command) {
    for (size_t at = 0; at < arg.size();) {
      const size_t start = arg.find_first_not_of(BREAKS, at);
      if (start == std::string::npos) break;
      const size_t end = std::min(arg.find_first_of(BREAKS, start), arg.size());
      at = end;
      std::string word = arg.substr(start, end - start);
      if (word.find("://") != std::string::npos) continue;
      if (!word.starts_with("/")) {
        if (cwd.empty()) continue;
        word = Path_Join(cwd, word);
      }
      word = Path_Clean(word);
      // Only a word that names the folder as written is resolved (a command
      // line may hold any number of words).
      if (!below(word, folder) && !below(word, realFolder)) continue;
      if (!Trust_PathInside(word, folder)) continue;
      const std::string real = Trust_ResolvedPath(word);
      if (places.size() < PLUGIN_JOB_PLACES && std::find(places.begin(), places.end(), real) == places.end())
        places.push_back(real);
    }
  }
  return places;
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
  if (!plugin->folder.empty()) plugin->newestFileNs = plugin_newest(plugin->folder);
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
  // A call made from inside another keeps the outer one's budget.
  const bool outermost = !watch.active.load(std::memory_order_relaxed);
  if (outermost) {
    callTimedOut = false;
    watch.caller = pthread_self();
    clockid_t workClock = CLOCK_THREAD_CPUTIME_ID;
    if (pthread_getcpuclockid(watch.caller, &workClock) != 0) workClock = CLOCK_THREAD_CPUTIME_ID;
    watch.workClock.store(workClock, std::memory_order_relaxed);
    watch.workStart.store(WORK_NOT_READ, std::memory_order_relaxed);
    watch.workCheck.store(0, std::memory_order_relaxed);
    watch.wallStart.store(pluginCallClocks.wall(), std::memory_order_relaxed);
    watch.active.store(true, std::memory_order_release);
  }
  int status = LUA_OK;
  {
    Running_Thread running(L);
    status = lua_pcall(L, onStack + 1, nresults, base);
  }
  bool timedOut = callTimedOut;
  callMemory = outerMemory;
  plugin->memory.editorPush = false;
  if (outermost) {
    // Still past the budget: the call ran over inside C, where nothing
    // stops it.
    if (status == LUA_OK && call_late()) timedOut = true;
    watch.active.store(false, std::memory_order_release);
    callTimedOut = false;
  }
  lua_remove(L, base);
  if (outermost) forget_noted_traceback(L);
  if (status == LUA_OK && !timedOut) return true;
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
  lua_pop(L, status == LUA_OK ? nresults : 1);
  plugin_fail(state, plugin, text);
  return false;
}

namespace {

// Charges handlers' time to their plugins (plugin_budget.h), one bracket
// for each run of handlers of the same plugin, so that the clocks are read
// per run rather than per handler.
class Handler_Time {
 public:
  Handler_Time() = default;
  ~Handler_Time() { end(); }
  Handler_Time(const Handler_Time&) = delete;
  Handler_Time& operator=(const Handler_Time&) = delete;
  void charge(Plugin* plugin) {
    if (plugin == plugin_) return;
    end();
    PluginBudget_CallbackBegin(plugin);
    plugin_ = plugin;
  }
  void end() {
    if (plugin_) PluginBudget_CallbackEnd();
    plugin_ = nullptr;
  }

 private:
  Plugin* plugin_ = nullptr;
};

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
  Handler_Time time;
  for (const Plugin_Handler& h : handlers) {
    if (h.event != event || h.plugin->state != Plugin_State::Running || !plugin_has_lua(h.plugin)) continue;
    lua_State* L = h.plugin->lua->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.fnRef);
    time.charge(h.plugin);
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
  Handler_Time time;
  for (const Plugin_Handler& h : handlers) {
    if (h.plugin != plugin || h.event != event || plugin->state != Plugin_State::Running || !plugin_has_lua(plugin)) continue;
    lua_State* L = plugin->lua->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.fnRef);
    time.charge(plugin);
    Plugin_Call(state, plugin, 0, 0, "on " + std::string(event),
                [&](lua_State* ls) { lua_pushlstring(ls, text.data(), text.size()); });
  }
}

void PluginDialog_Push(Plugin* plugin, Plugin_DialogKind kind, std::string_view text, std::string_view defaultText,
                       int callbackRef) {
  auto dialog = std::make_unique<Plugin_Dialog>();
  dialog->plugin = plugin;
  dialog->kind = kind;
  dialog->text = Editor_LogCut(text, PLUGIN_DIALOG_TEXT_BYTES);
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
    job->places.fromNs = file_clock_ns();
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
    // What the program may have changed in its plugin's folder.
    if (Plugin* by = live_plugin(job->startedBy); by && !job->places.places.empty() && job->places.fromNs) {
      job->places.toNs = file_clock_ns();
      if (by->jobPlaces.size() < PLUGIN_JOB_PLACES) by->jobPlaces.push_back(std::move(job->places));
      else by->ownWritesLost = true;
    }
    Plugin* plugin = job->plugin;
    if (plugin && plugin->state == Plugin_State::Running && plugin_has_lua(plugin)) {
      lua_State* L = plugin->lua->L;
      lua_rawgeti(L, LUA_REGISTRYINDEX, job->callbackRef);
      lua_pushboolean(L, job->ok);
      const Plugin_Job* done = job.get();
      PluginBudget_CallbackBegin(plugin);
      Plugin_Call(state, plugin, 1, 0, "job callback", [done](lua_State* ls) {
        lua_pushlstring(ls, done->output.data(), done->output.size());
        lua_pushinteger(ls, done->exitCode);
      });
      PluginBudget_CallbackEnd();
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

namespace {

// Whether the place `path` (resolved) is one a program named (or lies in
// it), or a folder above one (a file made there changes the folder's time).
// A program that has ended may also have written beside what it was given
// (a script in the plugin's folder writing next to itself): the folder of a
// named file counts for it too. One that still runs does not get the
// folder: it may run for long (a server started from the plugin's folder),
// and its author's saves meanwhile stay the author's.
bool named_place(const std::string& path, const Plugin_JobPlaces& job, bool ended) {
  for (const std::string& place : job.places) {
    if (Trust_PathInside(path, place) || Trust_PathInside(place, path)) return true;
    std::error_code ec;
    if (ended && !fs::is_directory(place, ec) && Trust_PathInside(path, Path_Dir(place))) return true;
  }
  return false;
}

// Whether everything in the plugin's folder that changed since the last
// poll, when its newest time was `before`, is the plugin's own doing: each
// file or folder newer than that is as the plugin's own write left it, or is
// a place a program it ran named, with a time within that program's run.
// A newest time that went back (a file removed or restored) is someone
// else's.
bool own_change(const Plugin* plugin, int64_t before, int64_t newest) {
  if (plugin->ownWritesLost) return true;
  if (newest < before) return false;
  std::vector<Plugin_JobPlaces> jobs = plugin->jobPlaces;  // ended ones have their end
  for (const std::unique_ptr<Plugin_Job>& job : GlobalPlugins.jobs) {
    if (job->startedBy != plugin || !job->places.fromNs || job->places.places.empty()) continue;
    jobs.push_back(job->places);
    jobs.back().toNs = 0;  // still running
  }
  if (plugin->ownWrites.empty() && jobs.empty()) return false;  // nothing it did explains a change
  bool own = true;
  PluginFolders_Walk(plugin->folder, [&](const std::string& path, const struct stat* status, bool) {
    if (!own || !status) return;
    const int64_t modNs = PluginFolders_ModNs(*status);
    if (modNs <= before) return;
    const auto written = plugin->ownWrites.find({uint64_t(status->st_dev), uint64_t(status->st_ino)});
    if (written != plugin->ownWrites.end() && written->second == modNs) return;
    if (!jobs.empty()) {
      const std::string real = Trust_ResolvedPath(path);
      for (const Plugin_JobPlaces& job : jobs) {
        const bool ended = job.toNs != 0;
        if (modNs >= job.fromNs - FILE_CLOCK_SLACK_NS && (!ended || modNs <= job.toNs + FILE_CLOCK_SLACK_NS) &&
            named_place(real, job, ended))
          return;
      }
    }
    own = false;
  });
  return own;
}

void forget_own_writes(Plugin* plugin) {
  plugin->ownWrites.clear();
  plugin->ownWritesLost = false;
  plugin->jobPlaces.clear();
}

// Whether the plugin may be restarted now: fewer than
// PLUGIN_RESTARTS_PER_MINUTE restarts in the last minute (which is then
// counted as one).
bool take_restart(Plugin* plugin, int64_t now) {
  std::erase_if(plugin->restartsNs, [&](int64_t t) { return now - t >= PLUGIN_RESTART_WINDOW_NS; });
  if (plugin->restartsNs.size() >= PLUGIN_RESTARTS_PER_MINUTE) return false;
  plugin->restartsNs.push_back(now);
  return true;
}

void restart(EditorState* state, Plugin* plugin) {
  const Plugin_Lifecycle& life = GlobalPlugins.lifecycle;
  plugin_log(plugin, "(files changed: reloading)");
  if (life.stop) life.stop(state, plugin);
  if (life.readManifest) life.readManifest(state, plugin);
  if (life.start) life.start(state, plugin);
}

}  // namespace

void Plugins_PollReload(EditorState* state) {
  const int64_t now = Time_MonotonicNs();
  if (now - GlobalPlugins.lastReloadPollNs < RELOAD_POLL_NS) return;
  GlobalPlugins.lastReloadPollNs = now;
  std::vector<std::string> folders;
  folders.reserve(GlobalPlugins.plugins.size());
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) folders.push_back(plugin->folder);
  const std::vector<int64_t> times = PluginFolders_Newest(folders);
  for (size_t i = 0; i < GlobalPlugins.plugins.size(); ++i) {
    Plugin* plugin = GlobalPlugins.plugins[i].get();
    const int64_t before = plugin->newestFileNs;
    const bool changed = times[i] != before;
    plugin->newestFileNs = times[i];
    // Plugins that are off or blocked do not start on their own.
    const bool live = plugin->state == Plugin_State::Running || plugin->state == Plugin_State::Failed;
    const bool own = live && changed && own_change(plugin, before, times[i]);
    // What it wrote before now is told apart; what it writes from here on
    // (also while it restarts below) counts at the next poll.
    forget_own_writes(plugin);
    if (!live) {
      plugin->restartWaits = false;
      continue;
    }
    if (!changed && !plugin->restartWaits) continue;
    // Someone else's change to a plugin that has not failed since its start
    // (its author saving main.lua): always restarted, and not counted.
    if (changed && !own && plugin->state == Plugin_State::Running) {
      plugin->restartWaits = false;
      restart(state, plugin);
      continue;
    }
    if (take_restart(plugin, now)) {
      plugin->restartWaits = false;
      restart(state, plugin);
      continue;
    }
    if (plugin->state == Plugin_State::Failed && !plugin->lua) {
      // Stopped: the change is someone else's, and waits for the minute.
      plugin->restartWaits = plugin->restartWaits || changed;
      continue;
    }
    // Running (or failing) while its files keep changing: stopped, and the
    // change that stopped it counts as seen.
    plugin_fail(state, plugin,
                "restarted " + std::to_string(PLUGIN_RESTARTS_PER_MINUTE) +
                    " times within a minute by changes to its files; waits for the next change");
    plugin_close(plugin);
    plugin->restartWaits = false;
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
