#pragma once
// The navigation methods of `Engine.Node`: path queries on the grid of a
// tile map, LDtk level or navigation region, re-baking and blocking a
// navigation region, and steering a navigation agent. A node of another kind
// gets the neutral result.

struct lua_State;
struct NavOptions;

// The query options of the table at `index` ("diagonal", "smooth",
// "walkable_painted" booleans, "radius" number); defaults for a missing or
// non-table argument and for values of another type.
NavOptions nav_opts(lua_State* L, int index);
// grid:nav_find_path(x1, y1, x2, y2, [options]): {{x, y}, ...} from start to
// goal in world coordinates, or nil without a grid or a way. Also
// `Navigation.find_path`, which takes the grid node first the same way.
int lua_nav_find_path(lua_State* L);
// grid:nav_is_walkable(x, y, [options]): false outside the grid.
int lua_nav_is_walkable(lua_State* L);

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
