#include "engine/script/lua_engine.h"

#include <lua.hpp>
#include <raylib.h>

#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"

// Without a window the answers are fixed, so scripts behave the same headless.
int lua_engine_get_fps(lua_State* L) {
  lua_pushnumber(L, IsWindowReady() ? (double)GetFPS() : 60.0);
  return 1;
}

// The step the game's frame hands its nodes (time spent stopped in the
// debugger left out); the window's frame time before the first frame.
int lua_engine_get_delta_time(lua_State* L) {
  if (!IsWindowReady()) {
    lua_pushnumber(L, 0.01667f);
    return 1;
  }
  const Game* game = Lua_GameOf(L);
  lua_pushnumber(L, game && game->frameStep >= 0 ? game->frameStep : GetFrameTime());
  return 1;
}

int lua_engine_get_time(lua_State* L) {
  lua_pushnumber(L, IsWindowReady() ? GetTime() : 0.0);
  return 1;
}

int lua_engine_get_window_size(lua_State* L) {
  if (!IsWindowReady()) return Lua_PushPair(L, 1280, 720);
  return Lua_PushPair(L, GetScreenWidth(), GetScreenHeight());
}

int lua_engine_get_virtual_size(lua_State* L) {
  Game* game = Lua_GameOf(L);
  if (game && game->virtualSize.x > 0) return Lua_PushPair(L, game->virtualSize.x, game->virtualSize.y);
  return Lua_PushPair(L, 1280, 720);
}

int lua_engine_set_paused(lua_State* L) {
  if (Game* game = Lua_GameOf(L)) game->treePaused = lua_toboolean(L, 1);
  return 0;
}

int lua_engine_is_paused(lua_State* L) {
  Game* game = Lua_GameOf(L);
  lua_pushboolean(L, game && game->treePaused);
  return 1;
}

int lua_engine_set_fullscreen(lua_State* L) {
  if (Game* game = Lua_GameOf(L)) game->fullscreenRequest = (bool)lua_toboolean(L, 1);
  return 0;
}

int lua_engine_is_fullscreen(lua_State* L) {
  Game* game = Lua_GameOf(L);
  bool on = game && (game->fullscreenRequest ? *game->fullscreenRequest : game->fullscreen);
  lua_pushboolean(L, on);
  return 1;
}

// Ends the game through its `quit` procedure, so the host leaves its frame
// loop and tears the game down normally.
int lua_engine_quit(lua_State* L) {
  if (Game* game = Lua_GameOf(L); game && game->quit) game->quit(game);
  return 0;
}
