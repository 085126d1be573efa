#pragma once
// The `Input` table of scripts. Actions, keys and the mouse: per-player
// action states, axes and direction vectors, and raw keys and mouse buttons
// named by text; no member raises a Lua error, a failure gives false or 0.
// Then players, pads, rumble, prompts and rebinding, and the frame's
// hand-over of captures and pad events to scripts.

#include <string_view>

struct Game;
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

// --- Players, pads, rumble, prompts and rebinding.

// Calls a finished capture's on_done (once) with "bound" and the binding's
// text, or "cancelled" and nil.
void Input_RebindDispatch(Game* game);
// Hands this frame's pad events to every ready script's
// on_gamepad_connected(player, name) / on_gamepad_disconnected(player).
void Input_DispatchPadEvents(Game* game);

// A player argument: a number, made an integer (a fraction gives 0) and held
// to 1..4; anything else is player 1.
int Input_LuaPlayerArg(lua_State* L, int index);

int lua_input_vibrate(lua_State* L);
int lua_input_stop_vibration(lua_State* L);
int lua_input_get_vibration(lua_State* L);
int lua_input_glyph(lua_State* L);
int lua_input_device(lua_State* L);
int lua_input_is_gamepad_connected(lua_State* L);
int lua_input_gamepad_name(lua_State* L);
int lua_input_get_player_gamepad(lua_State* L);
int lua_input_set_player_gamepad(lua_State* L);
int lua_input_gamepads(lua_State* L);
int lua_input_player_count(lua_State* L);

int lua_input_get_bindings(lua_State* L);
int lua_input_binding_text(lua_State* L);
int lua_input_set_binding(lua_State* L);
int lua_input_listen(lua_State* L);
int lua_input_is_listening(lua_State* L);
int lua_input_cancel_listen(lua_State* L);
int lua_input_reset_bindings(lua_State* L);
int lua_input_save_bindings(lua_State* L);
int lua_input_find_conflicts(lua_State* L);
int lua_input_last_device(lua_State* L);
int lua_input_get_actions(lua_State* L);
