/*
 * Lua-callable functions for frame timing, window and virtual size, tree pause, fullscreen and
 * quitting. Each one reaches the Game through the ScriptManager tied to the lua_State; with no
 * manager or no game, setters do nothing and getters give false or a fixed default. Timing and
 * window queries ask raylib only while a window is ready.
 */
#include "engine/lua54/lua_engine.h"

#include <lua.hpp>
#include <raylib.h>

#include "engine/core/game.h"
#include "engine/script/script_manager.h"

namespace {

// The game of the script manager bound to this state, or null when there is no manager or it has
// no game.
Game* game_of(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager ? manager->game : nullptr;
}

// Pushes the two numbers and returns 2, the result count a Lua C function reports.
int push_size(lua_State* L, double w, double h) {
  lua_pushnumber(L, w);
  lua_pushnumber(L, h);
  return 2;
}

}  // namespace

// Without a window the answers are fixed, so scripts behave the same headless.
int lua_engine_get_fps(lua_State* L) {
  lua_pushnumber(L, IsWindowReady() ? (double)GetFPS() : 60.0);
  return 1;
}

int lua_engine_get_delta_time(lua_State* L) {
  // About 1/60 of a second, matching the 60 that lua_engine_get_fps gives without a window.
  lua_pushnumber(L, IsWindowReady() ? GetFrameTime() : 0.01667f);
  return 1;
}

int lua_engine_get_time(lua_State* L) {
  lua_pushnumber(L, IsWindowReady() ? GetTime() : 0.0);
  return 1;
}

int lua_engine_get_window_size(lua_State* L) {
  if (!IsWindowReady()) return push_size(L, 1280, 720);
  return push_size(L, GetScreenWidth(), GetScreenHeight());
}

int lua_engine_get_virtual_size(lua_State* L) {
  Game* game = game_of(L);
  // A virtual width of 0 or less counts as unset and falls back to 1280x720, the same size
  // get_window_size gives headless.
  if (game && game->virtualSize.x > 0) return push_size(L, game->virtualSize.x, game->virtualSize.y);
  return push_size(L, 1280, 720);
}

int lua_engine_set_paused(lua_State* L) {
  // lua_toboolean makes nil or a missing argument unpause.
  if (Game* game = game_of(L)) game->treePaused = lua_toboolean(L, 1);
  return 0;
}

int lua_engine_is_paused(lua_State* L) {
  Game* game = game_of(L);
  lua_pushboolean(L, game && game->treePaused);
  return 1;
}

int lua_engine_set_fullscreen(lua_State* L) {
  // Only records a request; nothing here switches the window mode.
  if (Game* game = game_of(L)) game->fullscreenRequest = (bool)lua_toboolean(L, 1);
  return 0;
}

int lua_engine_is_fullscreen(lua_State* L) {
  Game* game = game_of(L);
  // A pending request wins over the current flag, so a script reads back the mode it just asked
  // for.
  bool on = game && (game->fullscreenRequest ? *game->fullscreenRequest : game->fullscreen);
  lua_pushboolean(L, on);
  return 1;
}

// Ends the game through its `quit` procedure, so the host leaves its frame
// loop and tears the game down normally.
int lua_engine_quit(lua_State* L) {
  // Without a quit procedure the call does nothing.
  if (Game* game = game_of(L); game && game->quit) game->quit(game);
  return 0;
}
