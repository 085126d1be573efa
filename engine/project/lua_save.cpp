// Members of the Lua `Save` table. The store and its files are the save
// service's (engine/project/save.h); these read and write the store table.
#include "engine/project/lua_save.h"

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/lua54/lua_args.h"
#include "engine/project/save.h"

namespace {

// Keys must be strings: a wrong key raises the Lua error.
void check_key(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) luaL_error(L, "Save: the key must be a string");
}

// Sets the key (argument 1) to argument 2, or removes it.
int store_put(lua_State* L, bool remove) {
  check_key(L);
  lua_settop(L, 2);
  Save_PushStore(L);
  lua_pushvalue(L, 1);
  if (remove) lua_pushnil(L);
  else lua_pushvalue(L, 2);
  lua_rawset(L, -3);
  return 0;
}

}  // namespace

int lua_save_set(lua_State* L) { return store_put(L, false); }

int lua_save_get(lua_State* L) {
  check_key(L);
  lua_settop(L, 2);
  Save_PushStore(L);
  lua_pushvalue(L, 1);
  if (lua_rawget(L, -2) == LUA_TNIL) lua_pushvalue(L, 2);
  return 1;
}

int lua_save_has(lua_State* L) {
  check_key(L);
  Save_PushStore(L);
  lua_pushvalue(L, 1);
  bool has = lua_rawget(L, -2) != LUA_TNIL;
  lua_pushboolean(L, has);
  return 1;
}

int lua_save_delete(lua_State* L) { return store_put(L, true); }

int lua_save_keys(lua_State* L) {
  Save_PushStore(L);
  int data = lua_gettop(L);
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, data) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      size_t len = 0;
      const char* s = lua_tolstring(L, -2, &len);
      keys.emplace_back(s, len);
    }
    lua_pop(L, 1);
  }
  std::sort(keys.begin(), keys.end());
  lua_createtable(L, (int)keys.size(), 0);
  for (size_t i = 0; i < keys.size(); ++i) {
    Lua_PushText(L, keys[i]);
    lua_rawseti(L, -2, (lua_Integer)i + 1);
  }
  return 1;
}

int lua_save_clear(lua_State* L) {
  Save_ClearStore(L);
  return 0;
}

int lua_save_flush(lua_State* L) {
  Save_PushStore(L);
  lua_pop(L, 1);
  lua_pushboolean(L, Save_Flush(L));
  return 1;
}

int lua_save_slot(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) Save_SwitchSlot(L, Lua_TextOr(L, 1));
  Lua_PushText(L, Save_SlotName());
  return 1;
}

int lua_save_path(lua_State* L) {
  Lua_PushText(L, Save_FilePath());
  return 1;
}
