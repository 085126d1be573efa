/*
 * Lua entry points for translation. They turn the Lua arguments into a key, a placeholder map or a
 * language name, and pass them to the locale service, which does the loading, the lookup and the
 * language choice.
 */
#include "engine/project/lua_locale.h"

#include <lua.hpp>

#include <string>

#include "engine/lua54/lua_args.h"
#include "engine/project/locale.h"

int lua_locale_tr(lua_State* L) {
  std::string_view key;
  // A missing or non-text key yields "" rather than a Lua error.
  if (!Lua_TextArg(L, 1, &key)) {
    lua_pushliteral(L, "");
    return 1;
  }
  Locale_Args args;
  if (lua_istable(L, 2)) {
    lua_pushnil(L);
    // Only string keys become placeholders; values of any type are turned into text by
    // luaL_tolstring.
    while (lua_next(L, 2)) {
      if (lua_type(L, -2) == LUA_TSTRING) {
        size_t len = 0;
        const char* value = luaL_tolstring(L, -1, &len);  // may raise through __tostring
        args.insert_or_assign(lua_tostring(L, -3), std::string(value, len));
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
  }
  // An empty or absent table passes nullptr, the same as a call without arguments.
  Lua_PushText(L, Locale_Get(Lua_GameOf(L), key, args.empty() ? nullptr : &args));
  return 1;
}

int lua_locale_set(lua_State* L) {
  std::string_view language;
  if (Lua_TextArg(L, 1, &language)) Locale_SetLanguage(language);
  return 0;
}

int lua_locale_get(lua_State* L) {
  Lua_PushText(L, Locale_EffectiveLanguage(Lua_GameOf(L)));
  return 1;
}

int lua_locale_languages(lua_State* L) {
  Game* game = Lua_GameOf(L);
  // Without a game nothing is loaded, and an empty array is returned.
  if (!game) {
    lua_newtable(L);
    return 1;
  }
  std::vector<std::string> languages = Locale_Languages(game);
  lua_createtable(L, (int)languages.size(), 0);
  for (size_t i = 0; i < languages.size(); ++i) {
    Lua_PushText(L, languages[i]);
    lua_rawseti(L, -2, (lua_Integer)i + 1);
  }
  return 1;
}
