#pragma once
// The global `tr` and the Lua `Locale` table: translated texts and the
// language they are taken in.

struct lua_State;

// tr(key, args): the key's text in the current language, with "{name}"
// placeholders filled from the string keys of `args`.
int lua_locale_tr(lua_State* L);
// Locale.set(language), Locale.get(), Locale.languages().
int lua_locale_set(lua_State* L);
int lua_locale_get(lua_State* L);
int lua_locale_languages(lua_State* L);
