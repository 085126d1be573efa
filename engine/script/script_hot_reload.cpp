/*
 * Reloads script modules from disk while keeping their table identities, and saves and restores
 * the Lua global table around a simulation run. ScriptManager_CheckForChanges polls module file
 * times and passes changed paths to ScriptManager_ReloadModule. That function re-runs the file,
 * refills the existing module table and brings each instance's properties in line with the new
 * declarations. ScriptManager_SaveGlobals stores a shallow copy of the globals in the registry;
 * ScriptManager_RestoreGlobals puts it back, drops globals added since, and quietly reloads every
 * module.
 */
#include "engine/script/script_hot_reload.h"

#include <lua.hpp>

#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "engine/osx/files.h"

namespace {

constexpr const char* SIMULATION_GLOBALS = "__Engine_SimulationGlobals";

// Replaces the contents of the table at `target` by those of the table at
// `source`, keeping the target's identity.
void refill(lua_State* L, int target, int source) {
  // Keys are held as registry references because they can be any Lua value, which a C++ vector
  // cannot keep alive by itself.
  std::vector<int> keys;
  lua_pushnil(L);
  while (lua_next(L, target)) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    keys.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  for (int ref : keys) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnil(L);
    lua_rawset(L, target);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
  }
  lua_pushnil(L);
  while (lua_next(L, source)) {
    // With key and value on top, the key is copied beneath the value; rawset consumes the copy and
    // the value and leaves the key for lua_next. Raw access means no metamethods run.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, target);
  }
}

}  // namespace

bool ScriptManager_ReloadModule(ScriptManager* manager, std::string_view rawPath, bool quiet) {
  if (!manager || !manager->isReady || !manager->L) return false;
  auto it = manager->modules.find(Script_NormalizePath(rawPath));
  // Modules without a disk path, such as embedded texts, cannot be reloaded.
  if (it == manager->modules.end() || it->second->diskPath.empty()) return false;
  ScriptModule* module = it->second;
  std::string text;
  if (!File_ReadAll(module->diskPath, &text)) return false;
  lua_State* L = manager->L;
  int top = lua_gettop(L);
  std::string chunk = "@" + module->path;
  if (luaL_loadbufferx(L, text.data(), text.size(), chunk.c_str(), nullptr) != LUA_OK ||
      lua_pcall(L, 0, 1, 0) != LUA_OK) {
    Script_Problem(SCRIPT_WARNING, "[HotReload] %s: %s (keeping the previous version)", module->path.c_str(),
                   lua_tostring(L, -1));
    lua_settop(L, top);
    return false;
  }
  if (!lua_istable(L, -1)) {
    Script_Problem(SCRIPT_WARNING, "[HotReload] %s did not return a table (keeping the previous version)",
                   module->path.c_str());
    lua_settop(L, top);
    return false;
  }
  int fresh = lua_gettop(L);
  push_module(L, module->path);
  int table = lua_gettop(L);
  // Refilling in place means everything that already holds the module table sees the new functions
  // without being rebound.
  if (lua_istable(L, table)) refill(L, table, fresh);
  module->properties = Script_ParseProperties(L, table);
  lua_settop(L, top);

  // Users are collected before any property is changed.
  std::vector<ScriptInstance*> users;
  for (ScriptInstance* instance : manager->instances) {
    if (instance->modulePath == module->path) users.push_back(instance);
  }
  for (ScriptInstance* instance : users) {
    for (const ScriptProperty& p : module->properties) {
      // Properties new to the module get their default value on each instance; properties the
      // module no longer declares are erased.
      if (!instance->properties.contains(p.name)) ScriptInstance_SetProperty(instance, p.name, p.defaultVal, manager);
    }
    std::erase_if(instance->properties,
                  [&](const auto& entry) { return !ScriptModule_FindProperty(module, entry.first); });
  }
  if (!quiet) Log_Info("[HotReload] Reloaded %s", module->path.c_str());
  return true;
}

int ScriptManager_CheckForChanges(ScriptManager* manager, bool force) {
  if (!manager || !manager->isReady) return 0;
  int64_t now = Time_MonotonicNs();
  // Unless forced, polls run at most once per SCRIPT_HOT_RELOAD_INTERVAL_NS.
  if (!force && now - manager->lastHotReloadCheck < SCRIPT_HOT_RELOAD_INTERVAL_NS) return 0;
  manager->lastHotReloadCheck = now;
  std::vector<std::string> changed;
  for (auto& [path, module] : manager->modules) {
    if (module->diskPath.empty()) continue;
    int64_t t = File_ModTime(module->diskPath);
    if (File_ModTimeChanged(module->modTime, t)) {
      // The new time is stored before reloading, so a file that fails to reload is not retried
      // until it changes again.
      module->modTime = t;
      changed.push_back(path);
    }
  }
  int count = 0;
  for (const std::string& path : changed) {
    if (!ScriptManager_ReloadModule(manager, path, false)) continue;
    ++count;
    // onReloaded runs only for successful reloads.
    if (manager->onReloaded) manager->onReloaded(path);
  }
  return count;
}

void ScriptManager_SaveGlobals(ScriptManager* manager) {
  if (!manager || !manager->L) return;
  lua_State* L = manager->L;
  lua_newtable(L);
  lua_pushglobaltable(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    // Stack: copy, globals, key, key, value; rawset on -5 fills the copy and leaves the key for
    // lua_next. Nested tables are shared, not copied.
    lua_rawset(L, -5);
  }
  lua_pop(L, 1);
  // setfield pops the copy into the registry under SIMULATION_GLOBALS.
  lua_setfield(L, LUA_REGISTRYINDEX, SIMULATION_GLOBALS);
}

void ScriptManager_RestoreGlobals(ScriptManager* manager) {
  if (!manager || !manager->L) return;
  lua_State* L = manager->L;
  int top = lua_gettop(L);
  if (lua_getfield(L, LUA_REGISTRYINDEX, SIMULATION_GLOBALS) != LUA_TTABLE) {
    lua_settop(L, top);
    return;
  }
  int saved = lua_gettop(L);
  lua_pushglobaltable(L);
  int globals = lua_gettop(L);
  std::vector<int> extra;
  lua_pushnil(L);
  while (lua_next(L, globals)) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    // A global whose key is nil in the saved copy was added after the save; its key is kept as a
    // registry reference so it can be removed after the walk.
    if (lua_rawget(L, saved) == LUA_TNIL) {
      lua_pop(L, 1);
      lua_pushvalue(L, -1);
      extra.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    } else {
      lua_pop(L, 1);
    }
  }
  for (int ref : extra) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnil(L);
    lua_rawset(L, globals);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
  }
  lua_pushnil(L);
  // Saved values are written back over the globals with rawset, using the same key-copy pattern as
  // the save.
  while (lua_next(L, saved)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, globals);
  }
  lua_settop(L, top);
  lua_pushnil(L);
  // The saved copy is dropped, so a second restore without a new save does nothing.
  lua_setfield(L, LUA_REGISTRYINDEX, SIMULATION_GLOBALS);
  std::vector<std::string> paths;
  for (auto& [path, module] : manager->modules) paths.push_back(path);
  // Each module is re-run quietly, refilling its table from the file. Changes made during the
  // simulation to a module table are undone only this way, since the saved copy holds the same
  // tables.
  for (const std::string& path : paths) ScriptManager_ReloadModule(manager, path, true);
}
