#pragma once
// The navigation methods of `Engine.Node`: re-baking and blocking a
// navigation region, and steering a navigation agent. A node of another kind
// gets the neutral result.

struct lua_State;

// region:nav_rebake()
int lua_nav_rebake(lua_State* L);
// region:nav_set_blocked(x, y, w, h, [blocked = true])
int lua_nav_set_blocked(lua_State* L);
// agent:nav_set_target(x, y | vector)
int lua_nav_set_target(lua_State* L);
// agent:nav_stop()
int lua_nav_stop(lua_State* L);
// agent:nav_is_finished(): true also for another node or without a target.
int lua_nav_is_finished(lua_State* L);
// agent:nav_get_path(): the remaining waypoints as {{x, y}, ...}.
int lua_nav_get_path(lua_State* L);
// agent:nav_distance_left(): px along the remaining waypoints.
int lua_nav_distance_left(lua_State* L);
