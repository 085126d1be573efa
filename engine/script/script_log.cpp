// Script diagnostics: problems, warn-once, the scripts' own log lines and the
// traceback handler of every protected call.

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <unordered_set>

#include "engine/base/log.h"
#include "engine/base/text_format.h"
#include "engine/script/script_manager.h"

Script_LogSink scriptLogSink = nullptr;

namespace {

bool loggerCaptured = false;

// Keys already warned about: grows for the life of the process.
std::unordered_set<std::string>& warned() {
  static auto* set = new std::unordered_set<std::string>();
  return *set;
}

constexpr size_t WARN_ONCE_LIMIT = 1000;

void problem(int level, const std::string& message) {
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
bool Script_HasLogger() { return loggerCaptured; }

void Script_Problem(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = Text_VFormat(format, args);
  va_end(args);
  problem(level, message);
}

void script_warn_once(lua_State* L, std::string_view key, const char* format, ...) {
  luaL_where(L, 1);
  std::string where = lua_tostring(L, -1);
  lua_pop(L, 1);
  std::string setKey = where;
  setKey.append(key);
  auto& set = warned();
  if (set.contains(setKey) || set.size() > WARN_ONCE_LIMIT) return;
  set.insert(std::move(setKey));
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
  luaL_traceback(L, L, message, 1);
  return 1;
}
