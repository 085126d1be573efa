/*
 * Registers a plugin's Lua function as a handler for one named editor event. The name is checked
 * against PLUGIN_EVENTS, and the handler count is checked against PLUGIN_MAX_HANDLERS. The
 * function is then kept as a registry reference in GlobalPlugins.handlers.
 */
#include "editor/services/plugin_events.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

#include "editor/services/plugin_api.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugin_upkeep.h"

int api_on(lua_State* L) {
  Plugin* plugin = PluginAPI_PluginOf(L);
  const std::string event = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  // The arguments are checked before this return, so bad arguments still raise even when no plugin
  // is found.
  if (!plugin) return 0;
  bool known = false;
  std::string names;
  // The loop does not stop at a match, because the error message lists every event name.
  for (std::string_view name : PLUGIN_EVENTS) {
    known = known || name == event;
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  if (!known) {
    lua_pushfstring(L, "on: unknown event \"%s\" (%s)", event.c_str(), names.c_str());
    return lua_error(L);
  }
  const size_t have = size_t(std::count_if(GlobalPlugins.handlers.begin(), GlobalPlugins.handlers.end(),
                                            [&](const Plugin_Handler& h) { return h.plugin == plugin; }));
  PluginBudget_CheckCount(L, have, PLUGIN_MAX_HANDLERS, "on", "event handlers");
  // luaL_ref pops the value it refers to, so a copy of the function is pushed first. The reference
  // keeps the function alive.
  lua_pushvalue(L, 2);
  GlobalPlugins.handlers.push_back({plugin, event, luaL_ref(L, LUA_REGISTRYINDEX)});
  return 0;
}
