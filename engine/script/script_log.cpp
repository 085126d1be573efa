// Script diagnostics: problems, warn-once, the scripts' own log lines and the
// traceback handler of every protected call.

#include <lua.hpp>

#include <charconv>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "engine/base/log.h"
#include "engine/base/text_format.h"
#include "engine/script/script_manager.h"

// When set, every problem and script log line goes here instead of the engine log, whether or not
// the logger was captured.
Script_LogSink scriptLogSink = nullptr;

namespace {

// Set once by Script_CaptureLogger and never cleared here. Without a sink, script log lines are
// dropped until then, but problems are not.
bool loggerCaptured = false;

// Bounds both tracedErrors and each manager's warnedOnce. Past the bound, new errors keep their
// full trace every time and new warn-once sites are silenced.
constexpr size_t WARN_ONCE_LIMIT = 1000;

// The errors (their text before the traceback) that already gave their trace.
std::unordered_set<std::string> tracedErrors;

// For errors, the text before "\nstack traceback:" is the key. The first occurrence logs the whole
// message, and later ones log only that head.
void problem(int level, std::string message) {
  if (level >= SCRIPT_ERROR) {
    if (const size_t trace = message.find("\nstack traceback:"); trace != std::string::npos) {
      std::string head = message.substr(0, trace);
      if (tracedErrors.contains(head)) message = std::move(head);
      else if (tracedErrors.size() < WARN_ONCE_LIMIT) tracedErrors.insert(std::move(head));
    }
  }
  if (scriptLogSink) {
    scriptLogSink(level, message);
    return;
  }
  Log_Write(level >= SCRIPT_ERROR ? LogLevel::Error : LogLevel::Warning, message);
}

int log_at(lua_State* L, int level) {
  script_log(level, script_log_args(L));
  return 0;
}

}  // namespace

void Script_CaptureLogger() { loggerCaptured = true; }
void Script_ForgetTracebacks() { tracedErrors.clear(); }
bool Script_HasLogger() { return loggerCaptured; }

void Script_Problem(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = Text_VFormat(format, args);
  va_end(args);
  problem(level, std::move(message));
}

void script_warn_once(lua_State* L, std::string_view key, const char* format, ...) {
  // The calling line as luaL_where gives it ("chunk:line: ", or nothing).
  // A repeated miss only looks its site up: no text is built for it.
  lua_Debug ar;
  Script_WarnSite site{{}, 0, key};
  // Level 1 is the function that called into the C API, so the site is the script line that made
  // the call.
  if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) {
    site.source = ar.short_src;
    site.line = ar.currentline;
  }
  // Once per Lua state; a state of no manager warns every time.
  if (ScriptManager* manager = ScriptManager_FromState(L)) {
    auto& set = manager->warnedOnce;
    // The set is looked up with the views in site, so a repeated warning allocates nothing.
    if (set.contains(site) || set.size() > WARN_ONCE_LIMIT) return;
    set.insert(Script_WarnEntry{std::string(site.source), site.line, std::string(key)});
  }
  std::string where;
  if (site.line > 0) {
    // Sixteen bytes holds any int's decimal digits and sign.
    char line[16];
    auto end = std::to_chars(line, line + sizeof line, site.line).ptr;
    where.append(site.source).append(":").append(line, end).append(": ");
  }
  va_list args;
  va_start(args, format);
  std::string message = Text_VFormat(format, args);
  va_end(args);
  problem(SCRIPT_WARNING, where + message);
}

void script_log(int level, std::string_view text) {
  if (scriptLogSink) {
    scriptLogSink(level, text);
    return;
  }
  if (!loggerCaptured) return;
  int n = (int)text.size();
  switch (level) {
    case SCRIPT_ERROR: Log_Printf(LogLevel::Error, "[Lua ERROR] %.*s", n, text.data()); break;
    case SCRIPT_WARNING: Log_Printf(LogLevel::Warning, "[Lua WARN] %.*s", n, text.data()); break;
    case SCRIPT_INFO: Log_Printf(LogLevel::Info, "[Lua] %.*s", n, text.data()); break;
    default: break;
  }
}

// luaL_tolstring honours __tostring, so a Vec2 prints as "Vec2(1, 2)". Each string is popped after
// copying. log.info("a", 1, true) gives "a\t1\ttrue".
std::string script_log_args(lua_State* L) {
  std::string out;
  int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    size_t len = 0;
    const char* s = luaL_tolstring(L, i, &len);
    if (i > 1) out.push_back('\t');
    out.append(s, len);
    lua_pop(L, 1);
  }
  return out;
}

int lua_log_info(lua_State* L) { return log_at(L, SCRIPT_INFO); }
int lua_log_warn(lua_State* L) { return log_at(L, SCRIPT_WARNING); }
int lua_log_error(lua_State* L) { return log_at(L, SCRIPT_ERROR); }

int lua_traceback_error_handler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  // Level 1 starts the trace above the handler itself. A non-string error object gives a null
  // message and the traceback alone.
  luaL_traceback(L, L, message, 1);
  return 1;
}
