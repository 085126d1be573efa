/*
 * Loads named global scripts and calls their `ready` and `update` methods. Globals_Load removes
 * the previous globals first. It then loads the module of each valid entry, binds the value
 * push_module gives to a Lua global of that name, and records the pair in manager->globals.
 * globals_clear sets each recorded global to nil and empties the list. call_global runs one method
 * of a recorded module with no current instance and reports errors through Script_Problem.
 */
#include "engine/script/script_globals.h"

#include <lua.hpp>

namespace {

bool is_identifier(std::string_view name) {
  // "my_global" passes; "2d" and "a-b" fail.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void globals_clear(ScriptManager* manager) {
  if (!manager) return;
  // Each recorded name is set to nil, so globals left out of a new list no longer exist in Lua.
  for (const Script_Global& g : manager->globals) {
    if (manager->L) {
      lua_pushnil(manager->L);
      lua_setglobal(manager->L, g.name.c_str());
    }
  }
  manager->globals.clear();
}

void Globals_Load(ScriptManager* manager, std::span<const Script_Global> list) {
  if (!manager) return;
  // A manager that is not ready is initialised here; if that fails, nothing is loaded.
  if (!manager->isReady && !ScriptManager_Init(manager, nullptr)) return;
  globals_clear(manager);
  lua_State* L = manager->L;
  for (const Script_Global& entry : list) {
    if (!is_identifier(entry.name)) {
      Script_Problem(SCRIPT_WARNING, "[Globals] '%s' is not a valid Lua name (letters, digits, _; not starting with a digit)",
                     entry.name.c_str());
      continue;
    }
    ScriptModule* module = ScriptManager_LoadModule(entry.script, manager);
    if (!module) {
      Script_Problem(SCRIPT_WARNING, "[Globals] %s: could not load %s", entry.name.c_str(), entry.script.c_str());
      continue;
    }
    push_module(L, module->path);
    lua_setglobal(L, entry.name.c_str());
    // Only entries that loaded are recorded, so a failed entry gets no `ready` or `update` call.
    manager->globals.push_back({entry.name, module->path});
  }
}

void call_global(ScriptManager* manager, const Script_Global& global, const char* method, bool withTime, float time) {
  if (!manager || !manager->isReady || !manager->L) return;
  lua_State* L = manager->L;
  int top = lua_gettop(L);
  lua_pushcfunction(L, lua_traceback_error_handler);
  push_module(L, global.script);
  // Stack: handler at top + 1, module at top + 2, method at top + 3. A module value that is not a
  // table, or one with no such function, is skipped silently.
  if (lua_istable(L, top + 2) && lua_getfield(L, top + 2, method) == LUA_TFUNCTION) {
    lua_pushvalue(L, top + 2);
    if (withTime) lua_pushnumber(L, time);
    ScriptInstance* previous = manager->currentInstance;
    // There is no owning instance while a global runs, so connections made here through
    // node:connect get a null owner.
    manager->currentInstance = nullptr;
    if (lua_pcall(L, withTime ? 2 : 1, 0, top + 1) != LUA_OK) {
      Script_Problem(SCRIPT_ERROR, "[Globals] Error in %s:%s(): %s", global.name.c_str(), method, lua_tostring(L, -1));
    }
    manager->currentInstance = previous;
  }
  lua_settop(L, top);
}

void Globals_CallReady(ScriptManager* manager) {
  if (!manager) return;
  std::vector<Script_Global> list = manager->globals;  // a ready() may reload the globals
  for (const Script_Global& g : list) call_global(manager, g, "ready", false, 0);
}

void Globals_Update(ScriptManager* manager, float dt) {
  if (!manager || !manager->isReady || manager->suspended) return;
  std::vector<Script_Global> list = manager->globals;
  for (const Script_Global& g : list) call_global(manager, g, "update", true, dt);
}
