/*
 * Describes the whole Lua API as static arrays of name/function rows and installs them into a
 * lua_State. NODE_METHODS becomes the shared "Engine.Node" metatable, TABLES lists each global
 * table with its members, and GLOBAL_FUNCTIONS holds `tr` and `print`. READS is a separate list,
 * queried by ScriptApi_OnlyReads, of the node, Camera and Scene entries that only read. The
 * two-argument RegisterEngineLuaBindings stores the script manager in the state and then installs
 * everything. RegisterPluginLuaBindings does a full install and then removes, by assigning nil,
 * the globals and fields a plugin state must not reach.
 */
#include "engine/lua54/script_api.h"

#include <lua.hpp>

#include <string_view>

#include "engine/render/lua_camera.h"
#include "engine/project/lua_crash.h"
#include "engine/script/lua_engine.h"
#include "engine/project/lua_locale.h"
#include "engine/physics/lua_nav.h"
#include "engine/script/lua_node.h"
#include "engine/script/lua_pool.h"
#include "engine/project/lua_project.h"
#include "engine/project/lua_save.h"
#include "engine/script/lua_scene.h"
#include "engine/sprites/lua_tween.h"
#include "engine/physics/lua_body.h"
#include "engine/render/lua_material.h"
#include "engine/physics/lua_timer.h"
#include "engine/render/lua_particles.h"
#include "engine/sprites/lua_sprite_nodes.h"
#include "engine/physics/lua_layers.h"
#include "engine/sprites/lua_state_machine.h"
#include "engine/text/lua_text.h"
#include "engine/audio/lua_audio.h"
#include "engine/input/lua_input.h"
#include "engine/physics/lua_physics.h"
#include "engine/lua54/script_bindings.h"
#include "engine/script/script_events.h"
#include "engine/script/script_manager.h"
#include "engine/input/accessibility.h"
#include "engine/text/subtitles.h"
#include "engine/sprites/aseprite_script.h"
#include "engine/ldtk/ldtk_lua.h"
#include "engine/skeleton/skeleton_lua.h"

namespace {

// Each row becomes a field of the "Engine.Node" metatable under its name. The metatable is also
// where `__index`, `__newindex` and `__tostring` live, so node field access goes through
// lua_node_index and lua_node_newindex. Some names share one function: `destroy` and `queue_free`,
// and `line_clear` and `trail_clear`. An entry added here that only reads must also be listed in
// READS under "Node", or ScriptApi_OnlyReads will treat it as one that changes a node.
const Lua_ApiRow NODE_METHODS[] = {
    {"get_type", lua_node_get_type},
    {"get_name", lua_node_get_name},
    {"set_name", lua_node_set_name},
    {"get_position", lua_node_get_position},
    {"set_position", lua_node_set_position},
    {"translate", lua_node_translate},
    {"get_rotation", lua_node_get_rotation},
    {"set_rotation", lua_node_set_rotation},
    {"rotate", lua_node_rotate},
    {"get_scale", lua_node_get_scale},
    {"set_scale", lua_node_set_scale},
    {"set_texture", lua_texture_set},
    {"get_node", lua_node_get_node},
    {"get_global_position", lua_node_get_global_position},
    {"get_global_rotation", lua_node_get_global_rotation},
    {"is_enabled", lua_node_is_enabled},
    {"set_enabled", lua_node_set_enabled},
    {"is_visible", lua_node_is_visible},
    {"set_visible", lua_node_set_visible},
    {"add_tag", lua_node_add_tag},
    {"remove_tag", lua_node_remove_tag},
    {"has_tag", lua_node_has_tag},
    {"get_tags", lua_node_get_tags},
    {"get_parent", lua_node_get_parent},
    {"get_children", lua_node_get_children},
    {"get_child", lua_node_get_child},
    {"add_child", lua_node_add_child},
    {"remove_child", lua_node_remove_child},
    {"destroy", lua_node_destroy},
    {"queue_free", lua_node_destroy},
    {"set_shader", lua_material_set_shader},
    {"set_shader_param", lua_material_set_shader_param},
    {"get_shader_param", lua_material_get_shader_param},
    {"set_blend_mode", lua_material_set_blend_mode},
    {"light_set_color", lua_light_set_color},
    {"light_set_energy", lua_light_set_energy},
    {"light_get_energy", lua_light_get_energy},
    {"light_set_radius", lua_light_set_radius},
    {"set_property", lua_node_set_property},
    {"get_script", lua_node_get_script},
    {"line_set_points", lua_line_set_points},
    {"line_add_point", lua_line_add_point},
    {"line_clear", lua_line_clear},
    {"trail_clear", lua_line_clear},
    {"set_paused", lua_node_set_paused},
    {"is_paused", lua_node_is_paused},
    {"set_pause_mode", lua_node_set_pause_mode},
    {"set_text", lua_text_set_text},
    {"get_text", lua_text_get_text},
    {"text_restart", lua_text_restart},
    {"dialogue_show", lua_dialogue_show},
    {"dialogue_next", lua_dialogue_next},
    {"dialogue_close", lua_dialogue_close},
    {"dialogue_is_open", lua_dialogue_is_open},
    {"nav_find_path", lua_nav_find_path},
    {"nav_is_walkable", lua_nav_is_walkable},
    {"nav_rebake", lua_nav_rebake},
    {"nav_set_blocked", lua_nav_set_blocked},
    {"nav_set_target", lua_nav_set_target},
    {"nav_stop", lua_nav_stop},
    {"nav_is_finished", lua_nav_is_finished},
    {"nav_get_path", lua_nav_get_path},
    {"nav_distance_left", lua_nav_distance_left},
    {"add_trauma", lua_advcam_add_trauma},
    {"make_active", lua_advcam_make_active},
    {"is_active", lua_advcam_is_active},
    {"snap", lua_advcam_snap},
    {"skeleton_play", lua_skel_play},
    {"skeleton_stop", lua_skel_stop},
    {"skeleton_is_playing", lua_skel_is_playing},
    {"skeleton_set_skin", lua_skel_set_skin},
    {"skeleton_animations", lua_skel_animations},
    {"skeleton_skins", lua_skel_skins},
    {"skeleton_bones", lua_skel_bones},
    {"skeleton_bone_position", lua_skel_bone_position},
    {"skeleton_bone_rotation", lua_skel_bone_rotation},
    {"skeleton_set_bone_rotation", lua_skel_set_bone_rotation},
    {"skeleton_duration", lua_skel_duration},
    {"aseprite_play", lua_aseprite_play},
    {"aseprite_stop", lua_aseprite_stop},
    {"aseprite_resume", lua_aseprite_resume},
    {"aseprite_is_playing", lua_aseprite_is_playing},
    {"aseprite_frame", lua_aseprite_frame},
    {"aseprite_set_frame", lua_aseprite_set_frame},
    {"aseprite_info", lua_aseprite_info},
    {"aseprite_slice", lua_aseprite_slice},
    {"aseprite_layer_data", lua_aseprite_layer_data},
    {"aseprite_cel_data", lua_aseprite_cel_data},
    {"aseprite_set_layer_visible", lua_aseprite_set_layer_visible},
    {"get_property", lua_node_get_property},
    {"set_collision_layer", lua_set_collision_layer},
    {"set_collision_mask", lua_set_collision_mask},
    {"sm_set", lua_sm_set},
    {"sm_get", lua_sm_get},
    {"sm_trigger", lua_sm_trigger},
    {"sm_travel", lua_sm_travel},
    {"sm_request", lua_sm_request},
    {"sm_state", lua_sm_state},
    {"sm_previous", lua_sm_previous},
    {"sm_history", lua_sm_history},
    {"sm_time", lua_sm_time},
    {"sm_start", lua_sm_start},
    {"sm_stop", lua_sm_stop},
    {"connect", lua_node_connect},
    {"disconnect", lua_node_disconnect},
    {"emit", lua_node_emit},
    {"ldtk_get_levels", lua_ldtk_get_levels},
    {"ldtk_load_level", lua_ldtk_load_level},
    {"ldtk_get_level", lua_ldtk_get_level},
    {"ldtk_get_level_size", lua_ldtk_get_level_size},
    {"ldtk_get_level_field", lua_ldtk_get_level_field},
    {"ldtk_get_level_fields", lua_ldtk_get_level_fields},
    {"ldtk_get_neighbours", lua_ldtk_get_neighbours},
    {"ldtk_level_at", lua_ldtk_level_at},
    {"ldtk_get_worlds", lua_ldtk_get_worlds},
    {"ldtk_get_world", lua_ldtk_get_world},
    {"ldtk_set_world", lua_ldtk_set_world},
    {"ldtk_set_world_mode", lua_ldtk_set_world_mode},
    {"ldtk_is_world_mode", lua_ldtk_is_world_mode},
    {"ldtk_get_layers", lua_ldtk_get_layers},
    {"ldtk_set_layer_visible", lua_ldtk_set_layer_visible},
    {"ldtk_is_layer_visible", lua_ldtk_is_layer_visible},
    {"ldtk_get_int_grid", lua_ldtk_get_int_grid},
    {"ldtk_get_int_grid_name", lua_ldtk_get_int_grid_name},
    {"ldtk_get_int_grid_cell", lua_ldtk_get_int_grid_cell},
    {"ldtk_get_int_grid_values", lua_ldtk_get_int_grid_values},
    {"ldtk_world_to_cell", lua_ldtk_world_to_cell},
    {"ldtk_cell_to_world", lua_ldtk_cell_to_world},
    {"ldtk_get_collision", lua_ldtk_get_collision},
    {"ldtk_get_triggers", lua_ldtk_get_triggers},
    {"ldtk_get_tile", lua_ldtk_get_tile},
    {"ldtk_get_tile_enums", lua_ldtk_get_tile_enums},
    {"ldtk_get_enum", lua_ldtk_get_enum},
    {"ldtk_get_enums", lua_ldtk_get_enums},
    {"ldtk_get_entities", lua_ldtk_get_entities},
    {"ldtk_get_entities_by_tag", lua_ldtk_get_entities_by_tag},
    {"ldtk_get_entity", lua_ldtk_get_entity},
    {"ldtk_get_entity_node", lua_ldtk_get_entity_node},
    {"ldtk_get_entity_defs", lua_ldtk_get_entity_defs},
    {"ldtk_get_links", lua_ldtk_get_links},
    {"ldtk_entity", lua_ldtk_entity},
    {"ldtk_level_node", lua_ldtk_level_node},
    {"ldtk_field", lua_ldtk_field},
    {"ldtk_ref", lua_ldtk_ref},
    {"ldtk_refs", lua_ldtk_refs},
    {"ldtk_referenced_by", lua_ldtk_referenced_by},
    {"path_length", lua_path_length},
    {"path_point_at", lua_path_point_at},
    {"path_closest_offset", lua_path_closest_offset},
    {"path_point_count", lua_path_point_count},
    {"path_get_point", lua_path_get_point},
    {"path_set_point", lua_path_set_point},
    {"path_add_point", lua_path_add_point},
    {"path_remove_point", lua_path_remove_point},
    {"path_clear", lua_path_clear},
    {"follow_ratio", lua_follow_ratio},
    {"follow_set_ratio", lua_follow_set_ratio},
    {"follow_restart", lua_follow_restart},
    {"apply_force", lua_body_apply_force},
    {"apply_impulse", lua_body_apply_impulse},
    {"get_linear_velocity", lua_body_get_linear_velocity},
    {"set_linear_velocity", lua_body_set_linear_velocity},
    {"get_angular_velocity", lua_body_get_angular_velocity},
    {"set_angular_velocity", lua_body_set_angular_velocity},
    {"get_gravity_scale", lua_body_get_gravity_scale},
    {"set_gravity_scale", lua_body_set_gravity_scale},
    {"is_fixed_rotation", lua_body_is_fixed_rotation},
    {"set_fixed_rotation", lua_body_set_fixed_rotation},
    {"set_linear_damping", lua_body_set_linear_damping},
    {"set_angular_damping", lua_body_set_angular_damping},
    {"is_awake", lua_body_is_awake},
    {"set_awake", lua_body_set_awake},
    {"character_move", lua_character_move},
    {"character_is_grounded", lua_character_is_grounded},
    {"character_get_velocity", lua_character_get_velocity},
    {"character_set_velocity", lua_character_set_velocity},
    {"character_set_speed", lua_character_set_speed},
    {"character_set_jump_speed", lua_character_set_jump_speed},
    {"character_move_and_slide", lua_character_move_and_slide},
    {"character_is_on_floor", lua_character_is_on_floor},
    {"character_is_on_wall", lua_character_is_on_wall},
    {"character_is_on_ceiling", lua_character_is_on_ceiling},
    {"character_get_floor_normal", lua_character_get_floor_normal},
    {"character_get_wall_normal", lua_character_get_wall_normal},
    {"character_get_last_motion", lua_character_get_last_motion},
    {"character_get_gravity", lua_character_get_gravity},
    {"character_set_gravity_scale", lua_character_set_gravity_scale},
    {"character_set_control_mode", lua_character_set_control_mode},
    {"area_is_overlapping", lua_area_is_overlapping},
    {"area_get_overlap_count", lua_area_get_overlap_count},
    {"area_get_overlapping_nodes", lua_area_get_overlapping_nodes},
    {"raycast_cast", lua_raycast_cast},
    {"raycast_is_colliding", lua_raycast_is_colliding},
    {"raycast_get_hit_point", lua_raycast_get_hit_point},
    {"raycast_get_hit_normal", lua_raycast_get_hit_normal},
    {"raycast_get_hit_fraction", lua_raycast_get_hit_fraction},
    {"raycast_get_hit_node", lua_raycast_get_hit_node},
    {"raycast_set_direction", lua_raycast_set_direction},
    {"raycast_set_length", lua_raycast_set_length},
    {"particle_start", lua_particle_start},
    {"particle_stop", lua_particle_stop},
    {"particle_is_emitting", lua_particle_is_emitting},
    {"particle_set_amount", lua_particle_set_amount},
    {"particle_set_lifetime", lua_particle_set_lifetime},
    {"texture_get_size", lua_texture_get_size},
    {"texture_set_origin", lua_texture_set_origin},
    {"texture_get_path", lua_texture_get_path},
    {"animation_play", lua_animation_play},
    {"animation_stop", lua_animation_stop},
    {"animation_pause", lua_animation_pause},
    {"animation_resume", lua_animation_resume},
    {"animation_reset", lua_animation_reset},
    {"animation_set_fps", lua_animation_set_fps},
    {"animation_get_current", lua_animation_get_current},
    {"timer_start", lua_timer_start},
    {"timer_stop", lua_timer_stop},
    {"timer_is_running", lua_timer_is_running},
    {"timer_get_elapsed", lua_timer_get_elapsed},
    {"timer_set_duration", lua_timer_set_duration},
    {"timer_set_loop", lua_timer_set_loop},
    {"sound_play", lua_sound_play},
    {"sound_stop", lua_sound_stop},
    {"sound_pause", lua_sound_pause},
    {"sound_resume", lua_sound_resume},
    {"music_play", lua_music_play},
    {"music_stop", lua_music_stop},
    {"music_pause", lua_music_pause},
    {"music_resume", lua_music_resume},
    {"music_fade", lua_music_fade},
    {"camera_set_zoom", lua_camera_set_zoom},
    {"camera_get_zoom", lua_camera_get_zoom},
    {"camera_set_target", lua_camera_set_target},
    {"camera_add_target", lua_camera_add_target},
    {"camera_remove_target", lua_camera_remove_target},
    {"camera_clear_targets", lua_camera_clear_targets},
    {"camera_get_target", lua_camera_get_target},
    {"camera_get_targets", lua_camera_get_targets},
    {"camera_set_target_position", lua_camera_set_target_position},
    {"camera_shake", lua_camera_shake},
    {"camera_stop_shake", lua_camera_stop_shake},
    {"camera_is_shaking", lua_camera_is_shaking},
    {"camera_set_limits", lua_camera_set_limits},
    {"camera_clear_limits", lua_camera_clear_limits},
    {"ldtk_get_level_identifier", lua_node_ldtk_get_level_identifier},
    {"__index", lua_node_index},
    {"__newindex", lua_node_newindex},
    {"__tostring", lua_node_tostring},
};

// The functions of the node metatable and of the Camera and Scene tables
// that only read (ScriptApi_OnlyReads); every other one of them may change a
// node, the camera or the scene.
struct Read_Row {
  // Holds the global table name the function belongs to, "Node" for metatable entries, "Camera" or
  // "Scene" otherwise, compared exactly and case-sensitively.
  std::string_view owner;
  // Holds the field name exactly as it is registered in NODE_METHODS, the Camera members or
  // SCENE_MEMBERS.
  std::string_view name;
};
// The views point at string literals, so the array needs no construction at run time. `__newindex`
// is absent, so assigning to a node field counts as a change, while `__index` counts as a read.
// Setters such as `set_position`, and actions such as `nav_set_target`, are deliberately left out.
constexpr Read_Row READS[] = {
    {"Node", "__index"},
    {"Node", "__tostring"},
    {"Node", "get_type"},
    {"Node", "get_name"},
    {"Node", "get_position"},
    {"Node", "get_rotation"},
    {"Node", "get_scale"},
    {"Node", "get_node"},
    {"Node", "get_global_position"},
    {"Node", "get_global_rotation"},
    {"Node", "is_enabled"},
    {"Node", "is_visible"},
    {"Node", "has_tag"},
    {"Node", "get_tags"},
    {"Node", "get_parent"},
    {"Node", "get_children"},
    {"Node", "get_child"},
    {"Node", "get_shader_param"},
    {"Node", "light_get_energy"},
    {"Node", "get_property"},
    {"Node", "get_script"},
    {"Node", "is_paused"},
    {"Node", "get_text"},
    {"Node", "dialogue_is_open"},
    {"Node", "nav_find_path"},
    {"Node", "nav_is_walkable"},
    {"Node", "nav_is_finished"},
    {"Node", "nav_get_path"},
    {"Node", "nav_distance_left"},
    {"Node", "is_active"},
    {"Node", "skeleton_is_playing"},
    {"Node", "skeleton_animations"},
    {"Node", "skeleton_skins"},
    {"Node", "skeleton_bones"},
    {"Node", "skeleton_bone_position"},
    {"Node", "skeleton_bone_rotation"},
    {"Node", "skeleton_duration"},
    {"Node", "aseprite_is_playing"},
    {"Node", "aseprite_frame"},
    {"Node", "aseprite_info"},
    {"Node", "aseprite_slice"},
    {"Node", "aseprite_layer_data"},
    {"Node", "aseprite_cel_data"},
    {"Node", "sm_get"},
    {"Node", "sm_state"},
    {"Node", "sm_previous"},
    {"Node", "sm_history"},
    {"Node", "sm_time"},
    {"Node", "ldtk_get_levels"},
    {"Node", "ldtk_get_level"},
    {"Node", "ldtk_get_level_size"},
    {"Node", "ldtk_get_level_field"},
    {"Node", "ldtk_get_level_fields"},
    {"Node", "ldtk_get_neighbours"},
    {"Node", "ldtk_level_at"},
    {"Node", "ldtk_get_worlds"},
    {"Node", "ldtk_get_world"},
    {"Node", "ldtk_is_world_mode"},
    {"Node", "ldtk_get_layers"},
    {"Node", "ldtk_is_layer_visible"},
    {"Node", "ldtk_get_int_grid"},
    {"Node", "ldtk_get_int_grid_name"},
    {"Node", "ldtk_get_int_grid_cell"},
    {"Node", "ldtk_get_int_grid_values"},
    {"Node", "ldtk_world_to_cell"},
    {"Node", "ldtk_cell_to_world"},
    {"Node", "ldtk_get_collision"},
    {"Node", "ldtk_get_triggers"},
    {"Node", "ldtk_get_tile"},
    {"Node", "ldtk_get_tile_enums"},
    {"Node", "ldtk_get_enum"},
    {"Node", "ldtk_get_enums"},
    {"Node", "ldtk_get_entities"},
    {"Node", "ldtk_get_entities_by_tag"},
    {"Node", "ldtk_get_entity"},
    {"Node", "ldtk_get_entity_node"},
    {"Node", "ldtk_get_entity_defs"},
    {"Node", "ldtk_get_links"},
    {"Node", "ldtk_entity"},
    {"Node", "ldtk_level_node"},
    {"Node", "ldtk_field"},
    {"Node", "ldtk_ref"},
    {"Node", "ldtk_refs"},
    {"Node", "ldtk_referenced_by"},
    {"Node", "ldtk_get_level_identifier"},
    {"Node", "path_length"},
    {"Node", "path_point_at"},
    {"Node", "path_closest_offset"},
    {"Node", "path_point_count"},
    {"Node", "path_get_point"},
    {"Node", "follow_ratio"},
    {"Node", "get_linear_velocity"},
    {"Node", "get_angular_velocity"},
    {"Node", "get_gravity_scale"},
    {"Node", "is_fixed_rotation"},
    {"Node", "is_awake"},
    {"Node", "character_is_grounded"},
    {"Node", "character_get_velocity"},
    {"Node", "character_is_on_floor"},
    {"Node", "character_is_on_wall"},
    {"Node", "character_is_on_ceiling"},
    {"Node", "character_get_floor_normal"},
    {"Node", "character_get_wall_normal"},
    {"Node", "character_get_last_motion"},
    {"Node", "character_get_gravity"},
    {"Node", "area_is_overlapping"},
    {"Node", "area_get_overlap_count"},
    {"Node", "area_get_overlapping_nodes"},
    {"Node", "raycast_is_colliding"},
    {"Node", "raycast_get_hit_point"},
    {"Node", "raycast_get_hit_normal"},
    {"Node", "raycast_get_hit_fraction"},
    {"Node", "raycast_get_hit_node"},
    {"Node", "particle_is_emitting"},
    {"Node", "texture_get_size"},
    {"Node", "texture_get_path"},
    {"Node", "animation_get_current"},
    {"Node", "timer_is_running"},
    {"Node", "timer_get_elapsed"},
    {"Node", "camera_get_zoom"},
    {"Node", "camera_get_target"},
    {"Node", "camera_get_targets"},
    {"Node", "camera_is_shaking"},
    {"Camera", "get_target_position"},
    {"Camera", "get_target"},
    {"Camera", "get_targets"},
    {"Camera", "get_zoom"},
    {"Camera", "get_offset"},
    {"Camera", "get_rotation"},
    {"Camera", "is_shaking"},
    {"Camera", "screen_to_world"},
    {"Camera", "world_to_screen"},
    {"Camera", "get_visible_world_bounds"},
    {"Camera", "get_active"},
    {"Scene", "find_node"},
    {"Scene", "find_by_tag"},
    {"Scene", "get_ambient"},
    {"Scene", "get_name"},
    {"Scene", "preload_progress"},
    {"Scene", "loading_progress"},
    {"Scene", "loading_target"},
    {"Scene", "is_transitioning"},
    {"Scene", "get_nodes"},
    {"Scene", "get_draw_bounds"},
};

// Becomes the global `Engine`, which a plugin state removes entirely.
const Lua_ApiRow ENGINE_MEMBERS[] = {
    {"get_fps", lua_engine_get_fps},
    {"get_delta_time", lua_engine_get_delta_time},
    {"get_time", lua_engine_get_time},
    {"get_window_size", lua_engine_get_window_size},
    {"get_virtual_size", lua_engine_get_virtual_size},
    {"set_paused", lua_engine_set_paused},
    {"is_paused", lua_engine_is_paused},
    {"set_fullscreen", lua_engine_set_fullscreen},
    {"is_fullscreen", lua_engine_is_fullscreen},
    {"quit", lua_engine_quit},
};

// Becomes the global `Scene`. In a plugin state, `change_scene`, `reload`, `create_node` and
// `instantiate` are set to nil after registration, while the other members stay.
const Lua_ApiRow SCENE_MEMBERS[] = {
    {"find_node", lua_scene_find_node},
    {"find_by_tag", lua_scene_find_by_tag},
    {"set_ambient", lua_scene_set_ambient},
    {"get_ambient", lua_scene_get_ambient},
    {"get_name", lua_scene_get_name},
    {"change_scene", lua_scene_change_scene},
    {"preload", lua_scene_preload},
    {"preload_progress", lua_scene_preload_progress},
    {"loading_progress", lua_scene_loading_progress},
    {"loading_target", lua_scene_loading_target},
    {"is_transitioning", lua_scene_is_transitioning},
    {"reload", lua_scene_reload},
    {"get_nodes", lua_scene_get_nodes},
    {"create_node", lua_scene_create_node},
    {"instantiate", lua_scene_instantiate},
    {"get_draw_bounds", lua_scene_get_draw_bounds},
    {"set_draw_bounds", lua_scene_set_draw_bounds},
};

// Becomes the global `Pool`, which a plugin state removes.
const Lua_ApiRow POOL_MEMBERS[] = {
    {"take", lua_pool_take},
    {"release", lua_pool_release},
    {"prewarm", lua_pool_prewarm},
    {"set_max", lua_pool_set_max},
    {"stats", lua_pool_stats},
};

// Becomes the global `Save`, which a plugin state removes.
const Lua_ApiRow SAVE_MEMBERS[] = {
    {"set", lua_save_set},
    {"get", lua_save_get},
    {"has", lua_save_has},
    {"delete", lua_save_delete},
    {"keys", lua_save_keys},
    {"clear", lua_save_clear},
    {"flush", lua_save_flush},
    {"slot", lua_save_slot},
    {"path", lua_save_path},
};

// Becomes the global `Crash`, which a plugin state removes.
const Lua_ApiRow CRASH_MEMBERS[] = {
    {"pending", lua_crash_pending},
    {"dismiss", lua_crash_dismiss},
    {"note", lua_crash_note},
    {"dir", lua_crash_dir},
};

// lua_log_info here is also the function behind the global `print`.
const Lua_ApiRow LOG_MEMBERS[] = {
    {"info", lua_log_info},
    {"warn", lua_log_warn},
    {"error", lua_log_error},
};

// Becomes the global `Input`, which a plugin state removes.
const Lua_ApiRow INPUT_MEMBERS[] = {
    {"is_action_pressed", lua_input_is_action_pressed},
    {"is_action_down", lua_input_is_action_down},
    {"is_action_released", lua_input_is_action_released},
    {"get_axis", lua_input_get_axis},
    {"get_vector", lua_input_get_vector},
    {"is_key_pressed", lua_input_is_key_pressed},
    {"is_key_down", lua_input_is_key_down},
    {"is_key_released", lua_input_is_key_released},
    {"is_mouse_button_pressed", lua_input_is_mouse_button_pressed},
    {"is_mouse_button_down", lua_input_is_mouse_button_down},
    {"is_mouse_button_released", lua_input_is_mouse_button_released},
    {"get_mouse_position", lua_input_get_mouse_position},
    {"get_mouse_wheel_move", lua_input_get_mouse_wheel_move},
    {"get_bindings", lua_input_get_bindings},
    {"binding_text", lua_input_binding_text},
    {"set_binding", lua_input_set_binding},
    {"listen", lua_input_listen},
    {"is_listening", lua_input_is_listening},
    {"cancel_listen", lua_input_cancel_listen},
    {"reset_bindings", lua_input_reset_bindings},
    {"save_bindings", lua_input_save_bindings},
    {"find_conflicts", lua_input_find_conflicts},
    {"last_device", lua_input_last_device},
    {"get_actions", lua_input_get_actions},
    {"vibrate", lua_input_vibrate},
    {"stop_vibration", lua_input_stop_vibration},
    {"get_vibration", lua_input_get_vibration},
    {"glyph", lua_input_glyph},
    {"device", lua_input_device},
    {"is_gamepad_connected", lua_input_is_gamepad_connected},
    {"gamepad_name", lua_input_gamepad_name},
    {"get_player_gamepad", lua_input_get_player_gamepad},
    {"set_player_gamepad", lua_input_set_player_gamepad},
    {"gamepads", lua_input_gamepads},
    {"player_count", lua_input_player_count},
};

// A plugin state keeps this table but loses its `save` field.
const Lua_ApiRow ACCESSIBILITY_MEMBERS[] = {
    {"get", lua_access_get},
    {"set", lua_access_set},
    {"get_all", lua_access_get_all},
    {"save", lua_access_save},
    {"reset", lua_access_reset},
};

// Kept unchanged in plugin states.
const Lua_ApiRow SUBTITLES_MEMBERS[] = {
    {"show", lua_sub_show},
    {"hide", lua_sub_hide},
    {"clear", lua_sub_clear},
    {"count", lua_sub_count},
};

// Becomes the global `Tween`, which a plugin state removes.
const Lua_ApiRow TWEEN_MEMBERS[] = {
    {"to", lua_tween_to},
    {"cancel", lua_tween_cancel},
    {"cancel_all", lua_tween_cancel_all},
    {"is_running", lua_tween_is_running},
    {"ease", lua_tween_ease},
};

// Not in the plugin removal list, so plugin states keep every audio member.
const Lua_ApiRow AUDIO_MEMBERS[] = {
    {"play_sound", lua_audio_play_sound},
    {"play_music", lua_audio_play_music},
    {"stop_music", lua_audio_stop_music},
    {"pause_music", lua_audio_pause_music},
    {"resume_music", lua_audio_resume_music},
    {"is_music_playing", lua_audio_is_music_playing},
    {"play_sound_at", lua_audio_play_sound_at},
    {"set_bus_volume", lua_audio_set_bus_volume},
    {"get_bus_volume", lua_audio_get_bus_volume},
    {"set_bus_mute", lua_audio_set_bus_mute},
    {"set_bus_solo", lua_audio_set_bus_solo},
    {"set_bus_pan", lua_audio_set_bus_pan},
    {"get_buses", lua_audio_get_buses},
    {"bus_peak", lua_audio_bus_peak},
    {"set_effect", lua_audio_set_effect},
    {"set_effect_enabled", lua_audio_set_effect_enabled},
    {"set_lowpass", lua_audio_set_lowpass},
    {"set_reverb", lua_audio_set_reverb},
    {"set_listener", lua_audio_set_listener},
    {"crossfade", lua_audio_crossfade},
    {"set_music_volume", lua_audio_set_music_volume},
    {"set_master_volume", lua_audio_set_master_volume},
};

// Kept unchanged in plugin states.
const Lua_ApiRow PHYSICS_MEMBERS[] = {
    {"get_gravity", lua_physics_get_gravity},
    {"set_gravity", lua_physics_set_gravity},
    {"set_debug_draw", lua_physics_set_debug_draw},
    {"get_debug_draw", lua_physics_get_debug_draw},
    {"is_paused", lua_physics_is_paused},
    {"set_paused", lua_physics_set_paused},
    {"raycast", lua_physics_raycast},
    {"layer_name", lua_physics_layer_name},
};

// Uses the same function as the node method `nav_find_path`.
const Lua_ApiRow NAVIGATION_MEMBERS[] = {
    {"find_path", lua_nav_find_path},
};

// The global `tr` is installed on the loop pass that reaches this table, just before `Locale`
// itself.
const Lua_ApiRow LOCALE_MEMBERS[] = {
    {"set", lua_locale_set},
    {"get", lua_locale_get},
    {"languages", lua_locale_languages},
};

// `export_tovek` and `export_qiv` map to the same function. Plugin states keep the whole table.
const Lua_ApiRow PROJECT_MEMBERS[] = {
    {"load", lua_project_load},
    {"export_tovek", lua_project_export_tovek},
    {"export_qiv", lua_project_export_tovek},
    {"serialize_scene", lua_project_serialize_scene},
    {"read_file", lua_project_read_file},
    {"has_file", lua_project_has_file},
};

// Registration order; the global `tr` is set just before `Locale`.
const Lua_ApiTable TABLES[] = {
    {"Engine", ENGINE_MEMBERS},
    {"Input", INPUT_MEMBERS},
    {"Audio", AUDIO_MEMBERS},
    {"Camera", LuaCamera_Members()},
    {"Physics", PHYSICS_MEMBERS},
    {"Scene", SCENE_MEMBERS},
    {"Tween", TWEEN_MEMBERS},
    {"Pool", POOL_MEMBERS},
    {"Accessibility", ACCESSIBILITY_MEMBERS},
    {"Subtitles", SUBTITLES_MEMBERS},
    {"Save", SAVE_MEMBERS},
    {"Crash", CRASH_MEMBERS},
    {"Navigation", NAVIGATION_MEMBERS},
    {"Locale", LOCALE_MEMBERS},
    {"Log", LOG_MEMBERS},
    {"Project", PROJECT_MEMBERS},
};

// RegisterEngineLuaBindings uses these rows by position: index 0 (`tr`) is set before `Locale`,
// and index 1 (`print`) is set after every table. Reordering the rows changes which function gets
// installed at which point. Setting `print` replaces whatever global `print` the state had before.
const Lua_ApiRow GLOBAL_FUNCTIONS[] = {
    {"tr", lua_locale_tr},
    {"print", lua_log_info},
};

// The target table must be on top of the stack. Each lua_setfield at -2 pops the pushed function,
// so the table is left on top with the stack depth unchanged.
void set_rows(lua_State* L, std::span<const Lua_ApiRow> rows) {
  for (const Lua_ApiRow& row : rows) {
    lua_pushcfunction(L, row.fn);
    lua_setfield(L, -2, row.name);
  }
}

// Pushes the function and lua_setglobal pops it, leaving the stack as it was.
void set_global_function(lua_State* L, const Lua_ApiRow& row) {
  lua_pushcfunction(L, row.fn);
  lua_setglobal(L, row.name);
}

}  // namespace

// The spans view static arrays, so they stay valid for the whole program.
std::span<const Lua_ApiRow> ScriptApi_NodeMethods() { return NODE_METHODS; }

// Does a linear scan of every READS row on each call, with no cache. Any owner or name not listed,
// including a misspelled one, returns false and so counts as one that may change something.
bool ScriptApi_OnlyReads(std::string_view owner, std::string_view name) {
  for (const Read_Row& row : READS)
    if (row.owner == owner && row.name == name) return true;
  return false;
}
std::span<const Lua_ApiTable> ScriptApi_Tables() { return TABLES; }
std::span<const Lua_ApiRow> ScriptApi_GlobalFunctions() { return GLOBAL_FUNCTIONS; }

// Fills the "Engine.Node" metatable only when it is new in this state, then
// builds every global table afresh and sets the global functions: the tables
// up to Navigation, `tr`, the text and project tables, then `print`.
void RegisterEngineLuaBindings(lua_State* L) {
  // The manager is recorded in the registry under "__Engine_ScriptManager" only when
  // ScriptManager_FromState finds one. Without a manager, the registry key is left as it was.
  if (ScriptManager* manager = ScriptManager_FromState(L)) {
    lua_pushlightuserdata(L, manager);
    lua_setfield(L, LUA_REGISTRYINDEX, "__Engine_ScriptManager");
  }
  // luaL_newmetatable returns 0 when "Engine.Node" already exists, and then leaves the existing
  // table untouched. A second registration on the same state therefore does not restore fields
  // removed from it, such as `emit` in a plugin state.
  if (luaL_newmetatable(L, "Engine.Node")) {
    // Lua names the metatable; nothing reads the name, and the table holds
    // exactly the node API.
    lua_pushnil(L);
    lua_setfield(L, -2, "__name");
    set_rows(L, NODE_METHODS);
  }
  // Pops the metatable, which luaL_newmetatable pushes in both the new and the existing case.
  lua_pop(L, 1);
  // Every pass creates a fresh table and replaces the global. Fields that scripts added to, for
  // example, `Scene` are therefore lost when the bindings are registered again.
  for (const Lua_ApiTable& table : TABLES) {
    // The name is compared on every pass, so `tr` follows `Locale` wherever `Locale` sits in
    // TABLES.
    if (std::string_view(table.global) == "Locale") set_global_function(L, GLOBAL_FUNCTIONS[0]);
    // Preallocates the hash part for exactly the member count, with no array part, since all
    // members are named fields.
    lua_createtable(L, 0, (int)table.members.size());
    set_rows(L, table.members);
    // lua_setglobal pops the new table, so every pass ends at the stack depth it started with.
    lua_setglobal(L, table.global);
  }
  // `print` is set only after all tables exist.
  set_global_function(L, GLOBAL_FUNCTIONS[1]);
}

void RegisterEngineLuaBindings(lua_State* L, ScriptManager* manager) {
  *static_cast<ScriptManager**>(lua_getextraspace(L)) = manager;
  RegisterEngineLuaBindings(L);
}

// A plugin state acts on the editor's hosted game and its edited scene, so
// it goes without the game's own tables (saves, input, pools, crash reports,
// the engine loop) and without what changes the edited scene past the
// editor's undo or runs code of another Lua state: `Tween` (a tween keeps
// its on_complete callback for the game's state to call, and moves nodes on
// the game's clock), the Scene functions that swap, reload or add to the
// game's current scene (Editor.create_node and Editor.edit do that with an
// undo step), node:emit (it runs the game state's handlers from inside the
// plugin's call), and Accessibility.save (it writes the game's user folder:
// a plugin writes files only through Editor.fs and its importers).
void RegisterPluginLuaBindings(lua_State* L, ScriptManager* manager) {
  // The full engine API is installed first, and every removal below works by assigning nil
  // afterwards.
  RegisterEngineLuaBindings(L, manager);
  // Removing a global leaves its members reachable only through references a script took earlier,
  // and in a fresh state there are none.
  for (const char* hidden : {"Save", "Engine", "Input", "Pool", "Crash", "Tween"}) {
    lua_pushnil(L);
    lua_setglobal(L, hidden);
  }
  // This is the `Scene` table created moments ago for this state, so clearing fields in it does
  // not affect the game's state.
  lua_getglobal(L, "Scene");
  for (const char* hidden : {"change_scene", "reload", "create_node", "instantiate"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, hidden);
  }
  // Pops `Scene`. Each get/set pair here leaves the stack as it found it.
  lua_pop(L, 1);
  lua_getglobal(L, "Accessibility");
  lua_pushnil(L);
  lua_setfield(L, -2, "save");
  lua_pop(L, 1);
  // Removing `emit` from the shared metatable hides `node:emit` from every node userdata in this
  // state. The game's state keeps its own metatable and is not affected.
  luaL_getmetatable(L, "Engine.Node");
  lua_pushnil(L);
  lua_setfield(L, -2, "emit");
  // Pops the metatable.
  lua_pop(L, 1);
}
