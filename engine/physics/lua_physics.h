#pragma once
// The `Physics` table (gravity, debug drawing, the world's pause flag, a ray
// cast against the world, collision layer names). `Navigation.find_path` is
// the grid node method `nav_find_path` (engine/physics/lua_nav.h). No member
// raises a Lua error.

struct lua_State;

int lua_physics_get_gravity(lua_State* L);
int lua_physics_set_gravity(lua_State* L);
int lua_physics_set_debug_draw(lua_State* L);
int lua_physics_get_debug_draw(lua_State* L);
int lua_physics_is_paused(lua_State* L);
int lua_physics_set_paused(lua_State* L);
// Physics.raycast(x1, y1, x2, y2 | from, _, to): the closest non-sensor hit
// as {hit, point_x, point_y, normal_x, normal_y, fraction, node}, or nil.
// Collision layers do not filter it.
int lua_physics_raycast(lua_State* L);
// Physics.layer_name(n): the project's name of layer 1..16, "" otherwise.
int lua_physics_layer_name(lua_State* L);

