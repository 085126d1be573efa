/*
 * Exposes the crash folder service to Lua. Each function reads its arguments from the Lua stack,
 * calls the matching Crash_ function and pushes one result; the note function pushes nothing.
 * Reports become plain tables of path and text, so scripts never hold engine objects.
 */
#include "engine/project/lua_crash.h"

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/lua54/lua_args.h"
#include "engine/project/crash.h"
#include "engine/project/crash_pending.h"

int lua_crash_pending(lua_State* L) {
  std::vector<Crash_Report> reports = Crash_Pending(Crash_Dir());
  // The array part is sized to the report count, so the integer keys 1..n set below need no
  // regrowth.
  lua_createtable(L, (int)reports.size(), 0);
  lua_Integer index = 1;
  for (const Crash_Report& report : reports) {
    lua_createtable(L, 0, 2);
    Lua_PushText(L, report.path);
    lua_setfield(L, -2, "path");
    Lua_PushText(L, report.text);
    lua_setfield(L, -2, "text");
    lua_rawseti(L, -2, index++);
  }
  return 1;
}

int lua_crash_dismiss(lua_State* L) {
  size_t len = 0;
  const char* path = luaL_checklstring(L, 1, &len);
  lua_pushboolean(L, Crash_Dismiss(std::string_view(path, len)));
  return 1;
}

int lua_crash_note(lua_State* L) {
  size_t len = 0;
  const char* text = luaL_checklstring(L, 1, &len);
  char line[CRASH_RECENT_LINE_BYTES];
  constexpr std::string_view prefix = "[lua] ";
  // The text is cut to what fits after the 6-byte "[lua] " prefix; a longer note loses its tail
  // instead of overflowing the stack buffer.
  size_t n = std::min(len, sizeof line - prefix.size());
  std::copy(prefix.begin(), prefix.end(), line);
  std::copy(text, text + n, line + prefix.size());
  Crash_Note(std::string_view(line, prefix.size() + n));
  return 0;
}

int lua_crash_dir(lua_State* L) {
  Lua_PushText(L, Crash_Dir());
  return 1;
}
