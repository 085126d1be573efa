#pragma once
// Cameras, advanced cameras and paths in Lua: the global `Camera` table over
// the current scene's camera, and the camera_, path_ and follow_ methods and
// the advanced-camera methods of `Engine.Node`.

#include <span>

#include "engine/lua54/script_api.h"

// The members of `Camera`, in registration order.
std::span<const Lua_ApiRow> LuaCamera_Members();

// Methods of `Engine.Node` for a CameraNode receiver.
int lua_camera_set_zoom(lua_State* L);
int lua_camera_get_zoom(lua_State* L);
int lua_camera_set_target(lua_State* L);
int lua_camera_add_target(lua_State* L);
int lua_camera_remove_target(lua_State* L);
int lua_camera_clear_targets(lua_State* L);
int lua_camera_get_target(lua_State* L);
int lua_camera_get_targets(lua_State* L);
int lua_camera_set_target_position(lua_State* L);
int lua_camera_shake(lua_State* L);
int lua_camera_stop_shake(lua_State* L);
int lua_camera_is_shaking(lua_State* L);
int lua_camera_set_limits(lua_State* L);
int lua_camera_clear_limits(lua_State* L);

// Methods for an AdvancedCameraNode receiver.
int lua_advcam_add_trauma(lua_State* L);
int lua_advcam_make_active(lua_State* L);
int lua_advcam_is_active(lua_State* L);
int lua_advcam_snap(lua_State* L);

// Methods for a PathNode receiver.
int lua_path_length(lua_State* L);
int lua_path_point_at(lua_State* L);
int lua_path_closest_offset(lua_State* L);
int lua_path_point_count(lua_State* L);
int lua_path_get_point(lua_State* L);
int lua_path_set_point(lua_State* L);
int lua_path_add_point(lua_State* L);
int lua_path_remove_point(lua_State* L);
int lua_path_clear(lua_State* L);

// Methods for a PathFollowNode receiver.
int lua_follow_ratio(lua_State* L);
int lua_follow_set_ratio(lua_State* L);
int lua_follow_restart(lua_State* L);
