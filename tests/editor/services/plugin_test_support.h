#pragma once
// Plugins made by a test without the plugin host: each has its own Lua state
// with a `calls` list that its handlers can append to, and sits in
// GlobalPlugins like a loaded one.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "editor/services/plugin_upkeep.h"
#include "engine/script/script_manager.h"

// Runs Lua code in the plugin's state; an error fails the test.
inline void FakePlugin_Lua(Plugin* plugin, const std::string& code) {
  lua_State* L = plugin->lua->L;
  if (luaL_dostring(L, code.c_str()) != LUA_OK) {
    ADD_FAILURE() << lua_tostring(L, -1);
    lua_pop(L, 1);
  }
}

// A plugin in the registry, with a Lua state unless `lua` is false.
inline Plugin* FakePlugin_Add(const char* name, Plugin_State pluginState, bool lua = true) {
  auto plugin = std::make_unique<Plugin>();
  plugin->name = name;
  plugin->state = pluginState;
  if (lua) {
    plugin->lua = new ScriptManager();
    EXPECT_TRUE(ScriptManager_Init(plugin->lua, nullptr));
    FakePlugin_Lua(plugin.get(), "calls = {}");
  }
  GlobalPlugins.plugins.push_back(std::move(plugin));
  return GlobalPlugins.plugins.back().get();
}

// A registry reference of the function the code evaluates to.
inline int FakePlugin_Ref(Plugin* plugin, const std::string& code) {
  lua_State* L = plugin->lua->L;
  EXPECT_EQ(luaL_dostring(L, ("return " + code).c_str()), LUA_OK);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Subscribes the function the code evaluates to, as Editor.on would.
inline void FakePlugin_On(Plugin* plugin, const char* event, const std::string& function) {
  GlobalPlugins.handlers.push_back({plugin, event, FakePlugin_Ref(plugin, function)});
}

// The plugin's `calls` list, joined by "|".
inline std::string FakePlugin_Calls(Plugin* plugin) {
  lua_State* L = plugin->lua->L;
  luaL_dostring(L, "return table.concat(calls, '|')");
  std::string out = lua_tostring(L, -1);
  lua_pop(L, 1);
  return out;
}

// Frees every plugin's Lua state and empties the registry.
inline void FakePlugin_ClearAll() {
  GlobalPlugins.jobs.clear();
  for (auto& p : GlobalPlugins.plugins)
    if (p->lua) {
      ScriptManager_Destroy(p->lua);
      delete p->lua;
    }
  GlobalPlugins = Plugin_Registry{};
}
