#pragma once
// The action, key and mouse members of the `Input` table: per-player action
// states, axes and direction vectors, and raw keys and mouse buttons named by
// text. No member raises a Lua error; a failure gives false or 0.

#include <string_view>

struct lua_State;

// A key name in any letter case: the aliases RETURN, ESC, CTRL/CONTROL,
// SHIFT, ALT and the digits "0".."9", then raylib's key names without
// "KEY_" (KEY_NULL is refused). False for any other text.
bool parse_keyboard_key(std::string_view text, int* key);
// A mouse button name in any letter case (LEFT, RIGHT, MIDDLE, SIDE, EXTRA,
// FORWARD, BACK) or its number "0".."6". False for any other text.
bool parse_mouse_button(std::string_view text, int* button);

int lua_input_is_action_pressed(lua_State* L);
int lua_input_is_action_down(lua_State* L);
int lua_input_is_action_released(lua_State* L);
int lua_input_get_axis(lua_State* L);
int lua_input_get_vector(lua_State* L);
int lua_input_is_key_pressed(lua_State* L);
int lua_input_is_key_down(lua_State* L);
int lua_input_is_key_released(lua_State* L);
int lua_input_is_mouse_button_pressed(lua_State* L);
int lua_input_is_mouse_button_down(lua_State* L);
int lua_input_is_mouse_button_released(lua_State* L);
int lua_input_get_mouse_position(lua_State* L);
int lua_input_get_mouse_wheel_move(lua_State* L);
