#include "engine/script/script_debugger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include <lua.hpp>

#include "engine/base/json_writer.h"
#include "engine/script/script_format.h"
#include "engine/script/script_manager.h"
#include "lib/text/path_match.h"

namespace {

struct Condition {
  std::string text;
  int ref = LUA_NOREF;  // the compiled chunk in the registry
  std::string error;    // why it did not compile
};

struct File_Breaks {
  std::string file;
  std::vector<int> lines;  // ascending
  std::map<int, Condition> conditions;
};

// Lines below this are looked up in a table of one byte per line.
constexpr size_t DEBUGGER_LINE_MAP = size_t(1) << 16;

struct Debugger {
  lua_State* L = nullptr;  // the main state
  Script_DebugLink link;
  std::vector<File_Breaks> files;
  // 1 at a line that some file breaks on, up to DEBUGGER_LINE_MAP lines;
  // lines past it (rare, and any number the editor sends) are listed in
  // farLines, ascending, so that no line number sizes a table.
  std::vector<uint8_t> anyLine;
  std::vector<int> farLines;
  bool anyBreaks = false;
  bool stepping = false;
  Script_DebugResume step = Script_DebugResume::Continue;
  lua_State* stepThread = nullptr;
  int stepDepth = 0;
  bool stopped = false;
  lua_State* stopThread = nullptr;
  bool released = false;  // the link is gone: no more stops
  // A breakpoint reached at a loop's header, checked at the frame's next
  // line, once the loop has set its variables for the coming pass.
  lua_State* deferThread = nullptr;
  int deferDepth = 0, deferIndex = -1, deferLine = 0;
  int64_t stops = 0;
  int inhibit = 0;
  // The last chunk looked up: its source text and file. A short source is
  // interned by Lua and kept alive by `cacheRef`, so its address alone
  // names it; a long one is compared by its text.
  const char* cacheSource = nullptr;
  std::string cacheText;
  bool cacheInterned = false;
  int cacheRef = LUA_NOREF;
  int cacheIndex = -1;
};

Debugger dbg;

// Registry key of the weak table of coroutines made by scripts.
const char THREADS_KEY = 0;

// Only calls: line events, once on, stay on until the thread's stack is
// entered afresh from C, so a return never needs a hook of its own.
constexpr int BASE_MASK = LUA_MASKCALL;

void hook(lua_State* T, lua_Debug* ar);

bool active() { return dbg.L && !dbg.released && (dbg.anyBreaks || dbg.stepping); }

// The thread whose stack is safe to use now.
lua_State* current_thread() { return dbg.stopThread ? dbg.stopThread : dbg.L; }

// The breakpoints of a chunk (its source as Lua gives it), or -1.
int file_index(lua_State* T, const char* source) {
  if (!source) return -1;
  if (source == dbg.cacheSource && (dbg.cacheInterned || dbg.cacheText == source)) return dbg.cacheIndex;
  int found = -1;
  if (source[0] == '@') {
    const std::string_view path(source + 1);
    for (size_t i = 0; i < dbg.files.size(); ++i) {
      if (!dbg.files[i].lines.empty() && Path_EndsWithPath(path, dbg.files[i].file)) {
        found = int(i);
        break;
      }
    }
  }
  dbg.cacheSource = source;
  dbg.cacheText = source;
  dbg.cacheIndex = found;
  dbg.cacheInterned = false;
  if (T && lua_checkstack(T, 1)) {
    lua_pushstring(T, source);
    dbg.cacheInterned = lua_tostring(T, -1) == source;
    if (dbg.cacheRef != LUA_NOREF) luaL_unref(T, LUA_REGISTRYINDEX, dbg.cacheRef);
    dbg.cacheRef = luaL_ref(T, LUA_REGISTRYINDEX);
  }
  return found;
}

bool breaks_within(int index, int first, int last) {
  if (index < 0) return false;
  const std::vector<int>& lines = dbg.files[size_t(index)].lines;
  if (first <= 0) return !lines.empty();  // a main chunk
  const auto at = std::lower_bound(lines.begin(), lines.end(), first);
  return at != lines.end() && *at <= last;
}

bool breaks_at(int index, int line) {
  if (index < 0) return false;
  const std::vector<int>& lines = dbg.files[size_t(index)].lines;
  return std::binary_search(lines.begin(), lines.end(), line);
}

// Whether the function at a level of a thread needs line events.
bool needs_lines(lua_State* T, int level) {
  lua_Debug ar;
  if (!lua_getstack(T, level, &ar) || !lua_getinfo(T, "S", &ar) || ar.what[0] == 'C') return false;
  return breaks_within(file_index(T, ar.source), ar.linedefined, ar.lastlinedefined);
}

// Whether any function on a thread's stack needs line events.
bool needs_lines_on_stack(lua_State* T) {
  lua_Debug ar;
  for (int level = 0; lua_getstack(T, level, &ar); ++level)
    if (needs_lines(T, level)) return true;
  return false;
}

void set_lines(lua_State* T, bool on) {
  const int mask = BASE_MASK | (on ? LUA_MASKLINE : 0);
  if (lua_gethookmask(T) != mask || lua_gethook(T) != hook) lua_sethook(T, hook, mask, 0);
}

void set_thread_hook(lua_State* T) {
  if (!active()) lua_sethook(T, nullptr, 0, 0);
  else if (dbg.stepping) lua_sethook(T, hook, BASE_MASK | LUA_MASKLINE, 0);
  else set_lines(T, needs_lines_on_stack(T));
}

// Every known thread gets the hook the state of the debugger asks for.
void apply_hooks() {
  if (!dbg.L) return;
  set_thread_hook(dbg.L);
  lua_State* S = current_thread();
  if (!lua_checkstack(S, 3)) return;
  if (lua_rawgetp(S, LUA_REGISTRYINDEX, &THREADS_KEY) == LUA_TTABLE) {
    lua_pushnil(S);
    while (lua_next(S, -2)) {
      lua_pop(S, 1);
      if (lua_State* co = lua_tothread(S, -1); co && co != dbg.L) set_thread_hook(co);
    }
  }
  lua_pop(S, 1);
}

void remember_thread(lua_State* L, int index) {
  lua_State* co = lua_tothread(L, index);
  if (!co) return;
  index = lua_absindex(L, index);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &THREADS_KEY) == LUA_TTABLE) {
    lua_pushvalue(L, index);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  set_thread_hook(co);
}

// coroutine.create and coroutine.wrap, remembering the coroutine they make.
int co_create(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  remember_thread(L, -1);
  return 1;
}

int co_wrap(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  if (lua_getupvalue(L, -1, 1)) {  // the wrapped function's coroutine
    remember_thread(L, -1);
    lua_pop(L, 1);
  }
  return 1;
}

void wrap_coroutine_library(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &THREADS_KEY);
  if (lua_getglobal(L, "coroutine") == LUA_TTABLE) {
    struct Wrapper {
      const char* name;
      lua_CFunction proc;
    };
    for (const Wrapper& w : {Wrapper{"create", co_create}, Wrapper{"wrap", co_wrap}}) {
      const char* name = w.name;
      const lua_CFunction proc = w.proc;
      if (lua_getfield(L, -1, name) != LUA_TFUNCTION || !lua_iscfunction(L, -1)) {
        lua_pop(L, 1);
        continue;
      }
      lua_pushcclosure(L, proc, 1);
      lua_setfield(L, -2, name);
    }
  }
  lua_pop(L, 1);
}

int stack_depth(lua_State* T) {
  lua_Debug ar;
  int depth = 0;
  while (lua_getstack(T, depth, &ar)) ++depth;
  return depth;
}

// The file of a chunk as the editor names it: the breakpoint file it
// matches, else its path.
std::string file_of(lua_State* T, const lua_Debug& ar) {
  if (!ar.source || ar.source[0] != '@') return ar.short_src;
  const int index = file_index(T, ar.source);
  return index >= 0 ? dbg.files[size_t(index)].file : std::string(ar.source + 1);
}

// --- Evaluation on a fresh coroutine -----------------------------------------

void limit_hook(lua_State* L, lua_Debug*) {
  luaL_error(L, "gave up after %d instructions", SCRIPT_DEBUG_EVAL_LIMIT);
}

std::string error_text(lua_State* L, int index) {
  if (const char* text = lua_tostring(L, index)) return text;
  return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

// Runs the function below `nargs` arguments on top of T's stack on a
// coroutine of its own with an instruction limit and no other hook. On
// success its first result is left on T's stack; else nothing is, and the
// error text is given.
bool run_fresh(lua_State* T, int nargs, std::string* error) {
  if (!lua_checkstack(T, 4)) {
    lua_pop(T, nargs + 1);
    *error = "stack overflow";
    return false;
  }
  lua_State* co = lua_newthread(T);
  lua_sethook(co, limit_hook, LUA_MASKCOUNT, SCRIPT_DEBUG_EVAL_LIMIT);
  lua_insert(T, -(nargs + 2));  // below the function
  lua_xmove(T, co, nargs + 1);
  int results = 0;
  const int status = lua_resume(co, T, nargs, &results);
  bool ok = status == LUA_OK;
  if (ok && results > 0) {
    lua_settop(co, lua_gettop(co) - results + 1);
    lua_xmove(co, T, 1);
  } else if (ok) {
    lua_pushnil(T);
  } else {
    *error = status == LUA_YIELD ? "cannot wait inside the debugger" : error_text(co, -1);
  }
  // Drop the coroutine from under the result.
  lua_remove(T, ok ? -2 : -1);
  return ok;
}

int format_value(lua_State* L) {
  std::string text;
  Lua_FormatValue(&text, L, 1, 0);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// The value on top of T's stack as text (popped).
std::string formatted(lua_State* T, bool* ok = nullptr) {
  lua_pushcfunction(T, format_value);
  lua_insert(T, -2);
  std::string error;
  if (!run_fresh(T, 1, &error)) {
    if (ok) *ok = false;
    return "<" + error + ">";
  }
  std::string text = lua_tostring(T, -1) ? lua_tostring(T, -1) : "";
  lua_pop(T, 1);
  if (ok) *ok = true;
  return text;
}

// Pushes a table holding what a frame sees by name: its upvalues, then its
// locals over them; other names read the function's globals.
bool push_frame_env(lua_State* T, int level) {
  lua_Debug ar;
  if (!lua_checkstack(T, 8) || !lua_getstack(T, level, &ar)) return false;
  lua_newtable(T);
  const int env = lua_gettop(T);
  lua_getinfo(T, "f", &ar);
  const int fn = lua_gettop(T);
  bool globals = false;
  for (int i = 1;; ++i) {
    const char* name = lua_getupvalue(T, fn, i);
    if (!name) break;
    if (std::strcmp(name, "_ENV") == 0 && !globals) {
      lua_newtable(T);
      lua_insert(T, -2);
      lua_setfield(T, -2, "__index");
      lua_setmetatable(T, env);
      globals = true;
    } else if (*name && name[0] != '(') {
      lua_setfield(T, env, name);
    } else {
      lua_pop(T, 1);
    }
  }
  lua_pop(T, 1);  // the function
  for (int i = 1;; ++i) {
    const char* name = lua_getlocal(T, &ar, i);
    if (!name) break;
    if (name[0] != '(') lua_setfield(T, env, name);
    else lua_pop(T, 1);
  }
  if (!globals) {
    lua_newtable(T);
    lua_pushglobaltable(T);
    lua_setfield(T, -2, "__index");
    lua_setmetatable(T, env);
  }
  return true;
}

// Compiles "return (<expression>)"; pushes the chunk, or gives the error.
bool compile(lua_State* T, std::string_view expression, std::string* error) {
  const std::string code = "return (" + std::string(expression) + "\n)";
  if (luaL_loadbufferx(T, code.data(), code.size(), "=expression", "t") == LUA_OK) return true;
  *error = error_text(T, -1);
  lua_pop(T, 1);
  return false;
}

// Runs the chunk on top of T's stack (popped) in a frame's names; on success
// its value is left on the stack.
bool run_in_frame(lua_State* T, int level, std::string* error) {
  if (!push_frame_env(T, level)) {
    lua_pop(T, 1);
    *error = "no such frame";
    return false;
  }
  lua_setupvalue(T, -2, 1);  // the chunk's _ENV
  return run_fresh(T, 0, error);
}

// --- Replies ----------------------------------------------------------------------

void reply(std::string_view verb, std::string_view payload) {
  if (dbg.link.reply) dbg.link.reply(verb, payload);
}

void write_locals(std::string* out, lua_State* T, int level) {
  *out += '[';
  lua_Debug ar;
  if (!lua_checkstack(T, 4) || !lua_getstack(T, level, &ar)) {
    *out += ']';
    return;
  }
  bool first = true;
  auto entry = [&](const char* name) {
    const std::string type = luaL_typename(T, -1);
    const std::string value = formatted(T);
    *out += first ? "[" : ",[";
    first = false;
    Json_String(out, name);
    *out += ',';
    Json_String(out, value);
    *out += ',';
    Json_String(out, type);
    *out += ']';
  };
  for (int i = 1;; ++i) {
    const char* name = lua_getlocal(T, &ar, i);
    if (!name) break;
    if (name[0] == '(') lua_pop(T, 1);
    else entry(name);
  }
  lua_getinfo(T, "f", &ar);
  const int fn = lua_gettop(T);
  for (int i = 1;; ++i) {
    const char* name = lua_getupvalue(T, fn, i);
    if (!name) break;
    if (!*name || name[0] == '(' || std::strcmp(name, "_ENV") == 0) lua_pop(T, 1);
    else entry(name);
  }
  lua_pop(T, 1);
  *out += ']';
}

// The string key under which the table at `table` holds the value at
// `value`; empty when none does.
std::string debugger_key_holding(lua_State* T, int table, int value) {
  std::string found;
  if (!lua_istable(T, table) || !lua_checkstack(T, 3)) return found;
  lua_pushnil(T);
  while (lua_next(T, table)) {
    if (found.empty() && lua_type(T, -2) == LUA_TSTRING && lua_rawequal(T, -1, value)) found = lua_tostring(T, -2);
    lua_pop(T, 1);
  }
  return found;
}

// A frame's function that Lua cannot name (the engine called it, as it calls
// ready and update): the name under which the running script instance, or
// the table its metatable reads from, holds it.
std::string debugger_function_name(lua_State* T, lua_Debug* ar) {
  ScriptManager* manager = ScriptManager_FromState(T);
  const ScriptInstance* instance = manager ? manager->currentInstance : nullptr;
  if (!instance || instance->registryRef == 0 || !lua_checkstack(T, 4)) return {};
  const int top = lua_gettop(T);
  lua_getinfo(T, "f", ar);                                  // top + 1
  lua_rawgeti(T, LUA_REGISTRYINDEX, instance->registryRef);  // top + 2
  std::string name = debugger_key_holding(T, top + 2, top + 1);
  if (name.empty() && lua_istable(T, top + 2) && lua_getmetatable(T, top + 2)) {  // top + 3
    lua_getfield(T, top + 3, "__index");                                          // top + 4
    name = debugger_key_holding(T, top + 4, top + 1);
  }
  lua_settop(T, top);
  return name;
}

std::string stop_payload(lua_State* T, const std::string& file, int line, std::string_view reason) {
  std::string out = "{\"file\":";
  Json_String(&out, file);
  out += ",\"line\":" + std::to_string(line) + ",\"reason\":";
  Json_String(&out, reason);
  out += ",\"stack\":[";
  lua_Debug ar;
  bool first = true;
  for (int level = 0; lua_getstack(T, level, &ar); ++level) {
    if (!lua_getinfo(T, "nSl", &ar) || ar.what[0] == 'C') continue;
    out += first ? "{" : ",{";
    first = false;
    out += "\"level\":" + std::to_string(level) + ",\"name\":";
    std::string name = ar.name ? ar.name : ar.what[0] == 'm' ? "main chunk" : debugger_function_name(T, &ar);
    Json_String(&out, name.empty() ? "?" : name);
    out += ",\"file\":";
    Json_String(&out, file_of(T, ar));
    out += ",\"line\":" + std::to_string(ar.currentline) + "}";
  }
  out += "],\"locals\":";
  write_locals(&out, T, 0);
  return out + "}";
}

void release() {
  dbg.released = true;
  dbg.stopped = false;
  dbg.stepping = false;
}

// Stops the thread where it stands (reported at `line`, or the event's own)
// and runs commands until it goes on.
void stop(lua_State* T, const lua_Debug& ar, std::string_view reason, int line = 0) {
  if (dbg.released || dbg.inhibit > 0 || dbg.stopped) return;
  dbg.stopped = true;
  ++dbg.stops;
  dbg.stopThread = T;
  dbg.stepping = false;
  reply("stopped", stop_payload(T, file_of(T, ar), line > 0 ? line : ar.currentline, reason));
  while (dbg.stopped) {
    std::string command;
    if (!dbg.link.next_line || !dbg.link.next_line(&command)) {
      release();
      break;
    }
    if (dbg.link.command && dbg.link.command(command)) continue;
    if (dbg.link.hold) dbg.link.hold(command);
  }
  apply_hooks();
  dbg.stopThread = nullptr;
  reply("running", "");
}

// A breakpoint line was reached: stops when it has no condition or its
// condition holds; a condition that fails stops with its error.
void at_breakpoint(lua_State* T, const lua_Debug& ar, int index, int line) {
  auto& conditions = dbg.files[size_t(index)].conditions;
  const auto it = conditions.find(line);
  if (it == conditions.end()) {
    stop(T, ar, "breakpoint", line);
    return;
  }
  Condition& c = it->second;
  if (c.ref == LUA_NOREF && c.error.empty()) {
    if (compile(T, c.text, &c.error)) c.ref = luaL_ref(T, LUA_REGISTRYINDEX);
  }
  std::string error = c.error;
  bool holds = false;
  if (error.empty() && lua_checkstack(T, 4)) {
    lua_rawgeti(T, LUA_REGISTRYINDEX, c.ref);
    if (run_in_frame(T, 0, &error)) {
      holds = lua_toboolean(T, -1);
      lua_pop(T, 1);
    }
  }
  if (!error.empty()) stop(T, ar, "condition error: " + error, line);
  else if (holds) stop(T, ar, "breakpoint", line);
}

// Whether the frame stands at a for loop's header: its innermost active
// local is the loop's hidden state, its own variables are not set yet (or no
// longer).
bool at_loop_header(lua_State* T, lua_Debug* ar) {
  if (!lua_checkstack(T, 2)) return false;
  std::string last;
  for (int i = 1;; ++i) {
    const char* name = lua_getlocal(T, ar, i);
    if (!name) break;
    lua_pop(T, 1);
    if (name[0] == '(' && std::strcmp(name, "(temporary)") == 0) break;
    last = name;
  }
  return last == "(for state)";
}

void on_line(lua_State* T, lua_Debug* ar) {
  const int line = ar->currentline;
  if (dbg.deferThread == T) {
    const int depth = stack_depth(T);
    if (depth <= dbg.deferDepth) dbg.deferThread = nullptr;
    if (depth == dbg.deferDepth) {
      lua_getinfo(T, "S", ar);
      const int64_t before = dbg.stops;
      at_breakpoint(T, *ar, dbg.deferIndex, dbg.deferLine);
      if (dbg.stops != before) {
        // A step from there goes first to where the frame really stands.
        if (dbg.stepping && dbg.stepThread == T && dbg.step != Script_DebugResume::StepOut) stop(T, *ar, "step");
        return;
      }
    }
  }
  if (line > 0 && (size_t(line) < dbg.anyLine.size()
                       ? dbg.anyLine[size_t(line)] != 0
                       : !dbg.farLines.empty() && std::binary_search(dbg.farLines.begin(), dbg.farLines.end(), line))) {
    lua_getinfo(T, "S", ar);
    const int index = file_index(T, ar->source);
    if (breaks_at(index, line)) {
      if (!at_loop_header(T, ar)) {
        at_breakpoint(T, *ar, index, line);
        return;
      }
      dbg.deferThread = T;
      dbg.deferDepth = stack_depth(T);
      dbg.deferIndex = index;
      dbg.deferLine = line;
    }
  }
  if (!dbg.stepping) return;
  bool here = dbg.step == Script_DebugResume::StepIn;
  if (!here && T == dbg.stepThread) {
    const int depth = stack_depth(T);
    here = dbg.step == Script_DebugResume::StepOver ? depth <= dbg.stepDepth : depth < dbg.stepDepth;
  }
  if (!here) return;
  lua_getinfo(T, "S", ar);
  stop(T, *ar, "step");
}

void hook(lua_State* T, lua_Debug* ar) {
  switch (ar->event) {
    case LUA_HOOKLINE: on_line(T, ar); return;
    case LUA_HOOKCALL:
    case LUA_HOOKTAILCALL:
      if (dbg.stepping || !active()) return;
      if (!lua_getinfo(T, "S", ar) || ar->what[0] == 'C') return;
      if (breaks_within(file_index(T, ar->source), ar->linedefined, ar->lastlinedefined)) {
        set_lines(T, true);
      } else if (lua_gethookmask(T) & LUA_MASKLINE) {
        // Called from C with nothing below: no caller of this stack needs them.
        lua_Debug below;
        if (!lua_getstack(T, 1, &below)) set_lines(T, false);
      }
      return;
    default: return;
  }
}

void rebuild_lines() {
  dbg.anyLine.clear();
  dbg.farLines.clear();
  dbg.anyBreaks = false;
  for (const File_Breaks& f : dbg.files) {
    for (int line : f.lines) {
      dbg.anyBreaks = true;
      if (size_t(line) >= DEBUGGER_LINE_MAP) {
        dbg.farLines.push_back(line);
        continue;
      }
      if (size_t(line) >= dbg.anyLine.size()) dbg.anyLine.resize(size_t(line) + 1, 0);
      dbg.anyLine[size_t(line)] = 1;
    }
  }
  std::sort(dbg.farLines.begin(), dbg.farLines.end());
  dbg.cacheSource = nullptr;
  dbg.cacheText.clear();
  dbg.cacheInterned = false;
  dbg.cacheIndex = -1;
}

File_Breaks& file_entry(std::string_view file) {
  for (File_Breaks& f : dbg.files)
    if (f.file == file) return f;
  dbg.files.push_back(File_Breaks{std::string(file), {}, {}});
  return dbg.files.back();
}

void drop_compiled(Condition* c) {
  if (c->ref != LUA_NOREF && dbg.L) luaL_unref(current_thread(), LUA_REGISTRYINDEX, c->ref);
  c->ref = LUA_NOREF;
  c->error.clear();
}

}  // namespace

void ScriptDebugger_SetLink(Script_DebugLink link) { dbg.link = std::move(link); }

void ScriptDebugger_Bind(lua_State* L) {
  if (L == dbg.L) return;
  dbg.L = L;
  dbg.cacheRef = LUA_NOREF;  // a reference of the state left
  dbg.stopped = false;
  dbg.stepping = false;
  for (File_Breaks& f : dbg.files)
    for (auto& [line, c] : f.conditions) c.ref = LUA_NOREF, c.error.clear();
  rebuild_lines();
  if (!L) return;
  wrap_coroutine_library(L);
  apply_hooks();
}

void ScriptDebugger_Forget(lua_State* L) {
  if (L != dbg.L) return;
  dbg.L = nullptr;
  dbg.cacheRef = LUA_NOREF;
  dbg.stopped = false;
  dbg.stepping = false;
  dbg.stopThread = dbg.stepThread = dbg.deferThread = nullptr;
}

void ScriptDebugger_Reset() {
  if (dbg.L) {
    for (File_Breaks& f : dbg.files)
      for (auto& [line, c] : f.conditions) drop_compiled(&c);
    lua_sethook(dbg.L, nullptr, 0, 0);
  }
  dbg = Debugger{};
}

void ScriptDebugger_SetBreaks(std::string_view file, std::vector<int> lines) {
  std::erase_if(lines, [](int line) { return line < 1; });
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  file_entry(file).lines = std::move(lines);
  rebuild_lines();
  apply_hooks();
}

void ScriptDebugger_SetCondition(std::string_view file, int line, std::string_view condition) {
  auto& conditions = file_entry(file).conditions;
  if (auto it = conditions.find(line); it != conditions.end()) {
    drop_compiled(&it->second);
    conditions.erase(it);
  }
  while (!condition.empty() && (condition.front() == ' ' || condition.front() == '\t')) condition.remove_prefix(1);
  while (!condition.empty() && (condition.back() == ' ' || condition.back() == '\t')) condition.remove_suffix(1);
  if (!condition.empty()) conditions[line].text = std::string(condition);
}

bool ScriptDebugger_Stopped() { return dbg.stopped; }

void ScriptDebugger_Resume(Script_DebugResume how) {
  if (!dbg.stopped) return;
  dbg.stopped = false;
  dbg.stepping = how != Script_DebugResume::Continue;
  dbg.step = how;
  dbg.stepThread = dbg.stopThread;
  dbg.stepDepth = dbg.stopThread ? stack_depth(dbg.stopThread) : 0;
}

void ScriptDebugger_Locals(int level) {
  if (!dbg.stopped || !dbg.stopThread) return;
  std::string out = "{\"level\":" + std::to_string(level) + ",\"locals\":";
  write_locals(&out, dbg.stopThread, level);
  reply("locals", out + "}");
}

void ScriptDebugger_Watch(int level, std::string_view expression) {
  if (!dbg.stopped || !dbg.stopThread) return;
  lua_State* T = dbg.stopThread;
  std::string error, text;
  bool ok = false;
  if (lua_checkstack(T, 4) && compile(T, expression, &error) && run_in_frame(T, level, &error)) {
    text = formatted(T, &ok);
  }
  if (!error.empty()) text = error;
  std::string out = "{\"expr\":";
  Json_String(&out, expression);
  out += ",\"text\":";
  Json_String(&out, text);
  reply("watch", out + ",\"ok\":" + (ok ? "true" : "false") + "}");
}

void ScriptDebugger_Inhibit(bool on) { dbg.inhibit += on ? 1 : -1; }
