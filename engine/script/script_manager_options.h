#pragma once
// Lua states made for something other than a game: the same engine API, but
// with the maker's own allocator, libraries and registration.

#include <cstddef>

struct Game;
struct ScriptManager;
struct lua_State;

// `alloc` (with `allocData`) replaces Lua's allocator; `openLibs` replaces
// the standard libraries and the project module search; `pluginApi`
// registers the engine API without the tables an editor plugin must not
// touch (RegisterPluginLuaBindings). Such a manager never becomes the
// process-wide one.
struct ScriptManager_Options {
  void* (*alloc)(void* data, void* block, size_t oldSize, size_t newSize) = nullptr;
  void* allocData = nullptr;
  void (*openLibs)(lua_State* L) = nullptr;
  bool pluginApi = false;
};

// ScriptManager_Init with options.
bool ScriptManager_InitWith(ScriptManager* manager, Game* game, const ScriptManager_Options& options);
