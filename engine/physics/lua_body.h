#pragma once
// The physics methods of `Engine.Node`: forces and velocities of dynamic
// bodies, the character mover's movement and contact state, what an area
// overlaps, and casting a ray-cast node's ray. Each method answers only its
// own node kinds; any other node, a dead handle or a value that is no node
// gets the neutral result (0, false, nil or an empty table) and changes
// nothing. Bodies are reached through the physics world's checked handles.

struct lua_State;

// Dynamic bodies (velocity and gravity scale answer character movers too).
int lua_body_apply_force(lua_State* L);
int lua_body_apply_impulse(lua_State* L);
int lua_body_get_linear_velocity(lua_State* L);
int lua_body_set_linear_velocity(lua_State* L);
int lua_body_get_angular_velocity(lua_State* L);
int lua_body_set_angular_velocity(lua_State* L);
int lua_body_get_gravity_scale(lua_State* L);
int lua_body_set_gravity_scale(lua_State* L);
int lua_body_is_fixed_rotation(lua_State* L);
int lua_body_set_fixed_rotation(lua_State* L);
int lua_body_set_linear_damping(lua_State* L);
int lua_body_set_angular_damping(lua_State* L);
int lua_body_is_awake(lua_State* L);
int lua_body_set_awake(lua_State* L);

// Character movers.
int lua_character_move(lua_State* L);
int lua_character_is_grounded(lua_State* L);
int lua_character_get_velocity(lua_State* L);
int lua_character_set_velocity(lua_State* L);
int lua_character_set_speed(lua_State* L);
int lua_character_set_jump_speed(lua_State* L);
int lua_character_move_and_slide(lua_State* L);
int lua_character_is_on_floor(lua_State* L);
int lua_character_is_on_wall(lua_State* L);
int lua_character_is_on_ceiling(lua_State* L);
int lua_character_get_floor_normal(lua_State* L);
int lua_character_get_wall_normal(lua_State* L);
int lua_character_get_last_motion(lua_State* L);
int lua_character_get_gravity(lua_State* L);
int lua_character_set_gravity_scale(lua_State* L);
int lua_character_set_control_mode(lua_State* L);

// Areas.
int lua_area_is_overlapping(lua_State* L);
int lua_area_get_overlap_count(lua_State* L);
int lua_area_get_overlapping_nodes(lua_State* L);

// Ray casts.
int lua_raycast_cast(lua_State* L);
int lua_raycast_is_colliding(lua_State* L);
int lua_raycast_get_hit_point(lua_State* L);
int lua_raycast_get_hit_normal(lua_State* L);
int lua_raycast_get_hit_fraction(lua_State* L);
int lua_raycast_get_hit_node(lua_State* L);
int lua_raycast_set_direction(lua_State* L);
int lua_raycast_set_length(lua_State* L);
