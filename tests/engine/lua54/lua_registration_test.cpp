// The registration of the engine Lua API: every field of the node metatable
// and every global table, in registration order, with the procedures that
// several names share, a second registration and a plugin's state.

#include <lua.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua54/script_api.h"
#include "engine/lua54/script_bindings.h"
#include "tests/engine/test_support.h"

namespace {

using RowNames = std::vector<std::string_view>;

// The node metatable's 247 fields: 244 methods and 3 metamethods.
const RowNames NODE_FIELDS = {
    "get_type", "get_name", "set_name", "get_position", "set_position", "translate", "get_rotation", "set_rotation",
    "rotate", "get_scale", "set_scale", "set_texture", "get_node", "get_global_position", "get_global_rotation",
    "is_enabled", "set_enabled", "is_visible", "set_visible", "add_tag", "remove_tag", "has_tag", "get_tags",
    "get_parent", "get_children", "get_child", "add_child", "remove_child", "destroy", "queue_free", "set_shader",
    "set_shader_param", "get_shader_param", "set_blend_mode", "light_set_color", "light_set_energy", "light_get_energy",
    "light_set_radius", "set_property", "get_script", "line_set_points", "line_add_point", "line_clear",
    "trail_clear", "set_paused", "is_paused", "set_pause_mode", "set_text", "get_text", "text_restart", "dialogue_show",
    "dialogue_next", "dialogue_close", "dialogue_is_open", "nav_find_path", "nav_is_walkable", "nav_rebake",
    "nav_set_blocked", "nav_set_target", "nav_stop", "nav_is_finished", "nav_get_path", "nav_distance_left",
    "add_trauma", "make_active", "is_active", "snap", "skeleton_play", "skeleton_stop", "skeleton_is_playing",
    "skeleton_set_skin", "skeleton_animations", "skeleton_skins", "skeleton_bones", "skeleton_bone_position",
    "skeleton_bone_rotation", "skeleton_set_bone_rotation", "skeleton_duration", "aseprite_play", "aseprite_stop",
    "aseprite_resume", "aseprite_is_playing", "aseprite_frame", "aseprite_set_frame", "aseprite_info", "aseprite_slice",
    "aseprite_layer_data", "aseprite_cel_data", "aseprite_set_layer_visible", "get_property", "set_collision_layer",
    "set_collision_mask", "sm_set", "sm_get", "sm_trigger", "sm_travel", "sm_request", "sm_state", "sm_previous",
    "sm_history", "sm_time", "sm_start", "sm_stop", "connect", "disconnect", "emit", "ldtk_get_levels", "ldtk_load_level",
    "ldtk_get_level", "ldtk_get_level_size", "ldtk_get_level_field", "ldtk_get_level_fields", "ldtk_get_neighbours",
    "ldtk_level_at", "ldtk_get_worlds", "ldtk_get_world", "ldtk_set_world", "ldtk_set_world_mode", "ldtk_is_world_mode",
    "ldtk_get_layers", "ldtk_set_layer_visible", "ldtk_is_layer_visible", "ldtk_get_int_grid", "ldtk_get_int_grid_name",
    "ldtk_get_int_grid_cell", "ldtk_get_int_grid_values", "ldtk_world_to_cell", "ldtk_cell_to_world", "ldtk_get_collision",
    "ldtk_get_triggers", "ldtk_get_tile", "ldtk_get_tile_enums", "ldtk_get_enum", "ldtk_get_enums", "ldtk_get_entities",
    "ldtk_get_entities_by_tag", "ldtk_get_entity", "ldtk_get_entity_node", "ldtk_get_entity_defs", "ldtk_get_links",
    "ldtk_entity", "ldtk_level_node", "ldtk_field", "ldtk_ref", "ldtk_refs", "ldtk_referenced_by", "path_length",
    "path_point_at", "path_closest_offset", "path_point_count", "path_get_point", "path_set_point", "path_add_point",
    "path_remove_point", "path_clear", "follow_ratio", "follow_set_ratio", "follow_restart", "apply_force",
    "apply_impulse", "get_linear_velocity", "set_linear_velocity", "get_angular_velocity", "set_angular_velocity",
    "get_gravity_scale", "set_gravity_scale", "is_fixed_rotation", "set_fixed_rotation", "set_linear_damping",
    "set_angular_damping", "is_awake", "set_awake", "character_move", "character_is_grounded", "character_get_velocity",
    "character_set_velocity", "character_set_speed", "character_set_jump_speed", "character_move_and_slide",
    "character_is_on_floor", "character_is_on_wall", "character_is_on_ceiling", "character_get_floor_normal",
    "character_get_wall_normal", "character_get_last_motion", "character_get_gravity", "character_set_gravity_scale",
    "character_set_control_mode", "area_is_overlapping", "area_get_overlap_count", "area_get_overlapping_nodes",
    "raycast_cast", "raycast_is_colliding", "raycast_get_hit_point", "raycast_get_hit_normal", "raycast_get_hit_fraction",
    "raycast_get_hit_node", "raycast_set_direction", "raycast_set_length", "particle_start", "particle_stop",
    "particle_is_emitting", "particle_set_amount", "particle_set_lifetime", "texture_get_size", "texture_set_origin",
    "texture_get_path", "animation_play", "animation_stop", "animation_pause", "animation_resume", "animation_reset",
    "animation_set_fps", "animation_get_current", "timer_start", "timer_stop", "timer_is_running", "timer_get_elapsed",
    "timer_set_duration", "timer_set_loop", "sound_play", "sound_stop", "sound_pause", "sound_resume", "music_play",
    "music_stop", "music_pause", "music_resume", "music_fade", "camera_set_zoom", "camera_get_zoom", "camera_set_target",
    "camera_add_target", "camera_remove_target", "camera_clear_targets", "camera_get_target", "camera_get_targets",
    "camera_set_target_position", "camera_shake", "camera_stop_shake", "camera_is_shaking", "camera_set_limits",
    "camera_clear_limits", "ldtk_get_level_identifier", "__index", "__newindex", "__tostring",
};

// Pairs one global table's name with the member names expected in it, in order. GLOBAL_TABLES is
// matched to ScriptApi_Tables() by position, so the order of its entries is part of what is
// tested.
struct GlobalTable {
  std::string_view name;
  RowNames members;
};

// The global tables in registration order (`tr` comes between Navigation
// and Locale, `print` last): 160 members, with `tr` and `print` 162 globals.
const GlobalTable GLOBAL_TABLES[] = {
    {"Engine", {"get_fps", "get_delta_time", "get_time", "get_window_size", "get_virtual_size", "set_paused",
                "is_paused", "set_fullscreen", "is_fullscreen"}},
    {"Input", {"is_action_pressed", "is_action_down", "is_action_released", "get_axis", "get_vector", "is_key_pressed",
               "is_key_down", "is_key_released", "is_mouse_button_pressed", "is_mouse_button_down",
               "is_mouse_button_released", "get_mouse_position", "get_mouse_wheel_move", "get_bindings",
               "binding_text", "set_binding", "listen", "is_listening", "cancel_listen", "reset_bindings",
               "save_bindings", "find_conflicts", "last_device", "get_actions", "vibrate", "stop_vibration",
               "get_vibration", "glyph", "device", "is_gamepad_connected", "gamepad_name", "get_player_gamepad",
               "set_player_gamepad", "gamepads", "player_count"}},
    {"Audio", {"play_sound", "play_music", "stop_music", "pause_music", "resume_music", "is_music_playing",
               "play_sound_at", "set_bus_volume", "get_bus_volume", "set_bus_mute", "set_bus_solo", "set_bus_pan",
               "get_buses", "bus_peak", "set_effect", "set_effect_enabled", "set_lowpass", "set_reverb",
               "set_listener", "crossfade", "set_music_volume", "set_master_volume"}},
    {"Camera", {"get_target_position", "set_target_position", "set_target", "add_target", "remove_target",
                "clear_targets", "get_target", "get_targets", "get_zoom", "set_zoom", "get_offset", "set_offset",
                "get_rotation", "set_rotation", "shake", "stop_shake", "is_shaking", "set_limits", "clear_limits",
                "screen_to_world", "world_to_screen", "get_visible_world_bounds", "add_trauma", "get_active"}},
    {"Physics", {"get_gravity", "set_gravity", "set_debug_draw", "get_debug_draw", "is_paused", "set_paused",
                 "raycast", "layer_name"}},
    {"Scene", {"find_node", "find_by_tag", "set_ambient", "get_ambient", "get_name", "change_scene", "preload",
               "preload_progress", "loading_progress", "loading_target", "is_transitioning", "reload", "get_nodes",
               "create_node", "instantiate", "get_draw_bounds", "set_draw_bounds"}},
    {"Tween", {"to", "cancel", "cancel_all", "is_running", "ease"}},
    {"Pool", {"take", "release", "prewarm", "set_max", "stats"}},
    {"Accessibility", {"get", "set", "get_all", "save", "reset"}},
    {"Subtitles", {"show", "hide", "clear", "count"}},
    {"Save", {"set", "get", "has", "delete", "keys", "clear", "flush", "slot", "path"}},
    {"Crash", {"pending", "dismiss", "note", "dir"}},
    {"Navigation", {"find_path"}},
    {"Locale", {"set", "get", "languages"}},
    {"Log", {"info", "warn", "error"}},
    {"Project", {"load", "export_tovek", "export_qiv", "serialize_scene", "read_file", "has_file"}},
};

// Members the game's own tools added beyond the list above.
const std::set<std::string, std::less<>> EXTRA_MEMBERS = {"Engine.quit"};

// Keeps the rows' order, so comparing the result with NODE_FIELDS or a table's members checks
// order as well as content. The views point into the rows' names, so they are valid only while
// those rows are.
RowNames registered_names(std::span<const Lua_ApiRow> rows) {
  RowNames names;
  for (const Lua_ApiRow& row : rows) names.push_back(row.name);
  return names;
}

// The keys of the table on top of the stack.
std::set<std::string> keys_of(lua_State* L) {
  // A set drops duplicate keys, so its size counts distinct keys only.
  std::set<std::string> keys;
  // A nil key starts the traversal. The table is then at -2, which is what lua_next(L, -2)
  // expects.
  lua_pushnil(L);
  // Each successful lua_next pops the key and pushes the next key and its value. When it returns 0
  // it has popped the last key, so the table is back on top for the caller to pop.
  while (lua_next(L, -2)) {
    keys.insert(lua_tostring(L, -2));
    // Popping only the value leaves the key on top for the next lua_next call and puts the table
    // back at -2.
    lua_pop(L, 1);
  }
  return keys;
}

class LuaRegistrationTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    StartScripts();
  }
};

// Checks the same 247 fields three ways: the API's row list, the metatable stored in the registry,
// and what a script counts on a created node.
TEST_F(LuaRegistrationTest, NodeMetatableHoldsTheListedFieldsInOrder) {
  // Checks the list itself first, so a wrong edit to NODE_FIELDS fails here rather than as a
  // confusing mismatch below.
  ASSERT_EQ(NODE_FIELDS.size(), 247u);
  EXPECT_EQ(registered_names(ScriptApi_NodeMethods()), NODE_FIELDS);
  lua_State* L = scripts.L;
  // Pushes the registry's metatable. keys_of leaves it on top, and the pop below keeps the stack
  // balanced.
  lua_getfield(L, LUA_REGISTRYINDEX, "Engine.Node");
  std::set<std::string> keys = keys_of(L);
  lua_pop(L, 1);
  EXPECT_EQ(keys.size(), 247u);  // no __name, no __eq
  // Order was checked against the rows above. Here only membership matters, so both sides are
  // sets.
  EXPECT_EQ(keys, std::set<std::string>(NODE_FIELDS.begin(), NODE_FIELDS.end()));
  // Counting from Lua shows that the metatable a script reaches through getmetatable on a new node
  // has the same 247 entries.
  EXPECT_EQ(Eval("(function() local n = 0 for _ in pairs(getmetatable(Scene.create_node())) do n = n + 1 end "
                 "return n end)()"),
            "247");
}

TEST_F(LuaRegistrationTest, GlobalTablesHoldTheListedMembersInOrder) {
  lua_State* L = scripts.L;
  size_t listed = 0;
  RowNames tableOrder, registeredOrder;
  // Without this check, indexing ScriptApi_Tables()[i] in the loop could go out of range.
  ASSERT_EQ(ScriptApi_Tables().size(), std::size(GLOBAL_TABLES));
  for (size_t i = 0; i < std::size(GLOBAL_TABLES); ++i) {
    const GlobalTable& table = GLOBAL_TABLES[i];
    const Lua_ApiTable& rows = ScriptApi_Tables()[i];
    listed += table.members.size();
    tableOrder.push_back(table.name);
    registeredOrder.push_back(rows.global);
    // The registered list is compared with the listed members only after entries named in
    // EXTRA_MEMBERS are removed. Each entry is keyed as "Table.member", so Engine's 10 registered
    // rows are compared with its 9 listed ones.
    RowNames got = registered_names(rows.members);
    std::erase_if(got, [&](std::string_view m) {
      return EXTRA_MEMBERS.contains(std::string(table.name) + "." + std::string(m));
    });
    EXPECT_EQ(got, table.members) << table.name;
    // lua_getglobal returns the type of what it pushed. The ASSERT stops before keys_of would walk
    // something that is not a table.
    ASSERT_EQ(lua_getglobal(L, std::string(table.name).c_str()), LUA_TTABLE) << table.name;
    // The live key count is compared with all registered rows, extras included. Engine therefore
    // needs 10 keys, not 9.
    EXPECT_EQ(keys_of(L).size(), rows.members.size()) << table.name;
    lua_pop(L, 1);
  }
  EXPECT_EQ(registeredOrder, tableOrder);
  // The listed members sum to 160: 9+35+22+24+8+17+5+5+5+4+9+4+1+3+3+6. Adding `tr` and `print`
  // gives 162.
  EXPECT_EQ(listed + 2, 162u);  // with `tr` and `print`
  // 162 globals plus the 247 node fields gives 409 names in all.
  EXPECT_EQ(listed + 2 + NODE_FIELDS.size(), 409u);
  EXPECT_EQ(registered_names(ScriptApi_GlobalFunctions()), (RowNames{"tr", "print"}));
}

// What a script counts with pairs, table by table.
TEST_F(LuaRegistrationTest, TableSizesScriptsSee) {
  // These are the counts a script sees, so Engine includes its extra `quit` and has 10. The others
  // match their GLOBAL_TABLES lists.
  const std::pair<const char*, int> cases[] = {
      {"Camera", 24}, {"Audio", 22}, {"Scene", 17},     {"Input", 35},         {"Engine", 9 + 1 /* quit */},
      {"Save", 9},    {"Physics", 8}, {"Project", 6},   {"Tween", 5},          {"Pool", 5},
      {"Accessibility", 5}, {"Subtitles", 4}, {"Crash", 4}, {"Locale", 3},   {"Log", 3},
      {"Navigation", 1},
  };
  for (auto [table, size] : cases) {
    // The chunk counts every key pairs visits. Its text result is compared with the decimal form
    // of the expected size.
    std::string code = "(function() local n = 0 for _ in pairs(" + std::string(table) + ") do n = n + 1 end return n end)()";
    EXPECT_EQ(Eval(code), std::to_string(size)) << table;
  }
}

TEST_F(LuaRegistrationTest, SharedAndDistinctProcedures) {
  // Each create_node call makes a new node, but the nodes share one metatable. Comparing fields
  // read from two different nodes therefore compares entries of that same table.
  const std::pair<const char*, const char*> same[] = {
      {"getmetatable(Scene.create_node()).queue_free", "getmetatable(Scene.create_node()).destroy"},
      {"getmetatable(Scene.create_node()).trail_clear", "getmetatable(Scene.create_node()).line_clear"},
      {"print", "Log.info"},
      {"Project.export_qiv", "Project.export_tovek"},
  };
  for (auto [a, b] : same) {
    // Each name is first checked to be a function, so the == check below cannot pass because both
    // sides are nil.
    EXPECT_EQ(Eval(std::string("type(") + a + ")"), "function") << a;
    EXPECT_EQ(Eval(std::string(a) + " == " + b), "true") << a << " / " << b;
  }
  const char* distinct[][2] = {
      {"Engine.set_paused", "Physics.set_paused"},
      {"Engine.set_paused", "getmetatable(Scene.create_node()).set_paused"},
      {"Physics.set_paused", "getmetatable(Scene.create_node()).set_paused"},
      {"Engine.is_paused", "getmetatable(Scene.create_node()).is_paused"},
      {"Camera.get_rotation", "getmetatable(Scene.create_node()).get_rotation"},
      {"Camera.set_rotation", "getmetatable(Scene.create_node()).set_rotation"},
      {"Accessibility.get", "Save.get"},
      {"Accessibility.get", "Locale.get"},
      {"Save.get", "Locale.get"},
      {"Save.set", "Locale.set"},
      {"Subtitles.clear", "Save.clear"},
  };
  for (auto [a, b] : distinct) {
    // Both sides must be functions, so ~= cannot pass just because one name is missing.
    EXPECT_EQ(Eval(std::string("type(") + a + ") .. type(" + b + ")"), "functionfunction") << a << " / " << b;
    EXPECT_EQ(Eval(std::string(a) + " ~= " + b), "true") << a << " / " << b;
  }
}

TEST_F(LuaRegistrationTest, SecondRegistrationRenewsGlobalsAndKeepsTheMetatable) {
  lua_State* L = scripts.L;
  // Replaces the global Engine with a script's own table, adds a field to the node metatable, and
  // keeps a reference to the current Scene table. Each change shows one effect of registering
  // again.
  ASSERT_EQ(luaL_dostring(L, "Engine = {mine = true} getmetatable(Scene.create_node()).extra = 7 "
                             "old_scene = Scene"),
            LUA_OK);
  // Registers again on the same live state that the script just changed.
  RegisterEngineLuaBindings(L);
  // Engine is a fresh table again, so the script's `mine` field is gone and get_fps is back.
  EXPECT_EQ(Eval("Engine.mine"), "nil");
  EXPECT_EQ(Eval("type(Engine.get_fps)"), "function");
  // The metatable is not rebuilt: the field the script added survives, while the API fields are in
  // place.
  EXPECT_EQ(Eval("getmetatable(Scene.create_node()).extra"), "7");
  // Scene is a new table object, not the old one refilled.
  EXPECT_EQ(Eval("old_scene ~= Scene"), "true");
  // The alias between print and Log.info is set up again on re-registration.
  EXPECT_EQ(Eval("print == Log.info"), "true");
}

// Uses its own state rather than the fixture's, with nullptr as the second argument to
// RegisterPluginLuaBindings.
TEST(LuaPluginRegistration, PluginStateHidesTheGameOnlyTables) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterPluginLuaBindings(L, nullptr);
  for (const char* hidden : {"Engine", "Input", "Save", "Pool", "Crash", "Tween"}) {
    // lua_getglobal pushes a value even when it is nil, so each check is followed by a pop.
    EXPECT_EQ(lua_getglobal(L, hidden), LUA_TNIL) << hidden;
    lua_pop(L, 1);
  }
  for (const char* kept : {"Scene", "Audio", "Camera", "Log", "Locale", "Project"}) {
    EXPECT_EQ(lua_getglobal(L, kept), LUA_TTABLE) << kept;
    lua_pop(L, 1);
  }
  for (const char* fn : {"tr", "print"}) {
    EXPECT_EQ(lua_getglobal(L, fn), LUA_TFUNCTION) << fn;
    lua_pop(L, 1);
  }
  // The node metatable is still registered in a plugin state, but `emit` is missing from it. The
  // pop of 2 removes both the field and the metatable.
  EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "Engine.Node"), LUA_TTABLE);
  EXPECT_EQ(lua_getfield(L, -1, "emit"), LUA_TNIL);  // runs the game state's handlers
  lua_pop(L, 2);
  // What changes the game's current scene past the editor's undo is gone.
  EXPECT_EQ(luaL_dostring(L, "return Scene.change_scene, Scene.reload, Scene.create_node, Scene.instantiate"), LUA_OK);
  for (int i = -4; i < 0; ++i) EXPECT_TRUE(lua_isnil(L, i)) << i;
  lua_pop(L, 4);
  // Without a game the tables answer with their empty results.
  EXPECT_EQ(luaL_dostring(L, "return Scene.get_name(), tr('hello'), Project.has_file('x')"), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -3), "");
  EXPECT_STREQ(lua_tostring(L, -2), "hello");
  EXPECT_FALSE(lua_toboolean(L, -1));
  // No fixture owns this state, so the test closes it itself.
  lua_close(L);
}

}  // namespace
