/*
 * Lua functions for input: action states per player, axes and vectors built from pairs of actions,
 * and raw keys and mouse buttons named by text. Action queries go through Input_PlayerActionState
 * on the game's input, with the player read by Input_LuaPlayerArg from the argument after the
 * names. Key and button names pass through parse_keyboard_key and parse_mouse_button before any
 * device call. Pressed and down states come from Input_Device, while released states, mouse
 * position and wheel call raylib directly; each device query is made only while a window is ready.
 */
#include "engine/lua54/lua_input.h"

#include <lua.hpp>
#include <raylib.h>

#include <cmath>

#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/input/input_bindings.h"
#include "engine/input/input_device.h"
#include "engine/input/input_lua.h"
#include "engine/input/input_players.h"
#include "engine/lua54/lua_args.h"

namespace {

// An extra key name accepted ahead of raylib's own names.
struct KeyAlias {
  std::string_view name;
  int key;
};

// Checked first, so "CTRL" and "CONTROL" both give the left control key and never reach the name
// lookup.
constexpr KeyAlias KEY_ALIASES[] = {
    {"RETURN", KEY_ENTER},    {"ESC", KEY_ESCAPE}, {"CTRL", KEY_LEFT_CONTROL},
    {"CONTROL", KEY_LEFT_CONTROL}, {"SHIFT", KEY_LEFT_SHIFT}, {"ALT", KEY_LEFT_ALT},
};

// Single characters accepted as mouse button numbers; the digit's value is the button index.
constexpr std::string_view MOUSE_DIGITS = "0123456";

bool window_ready() { return Input_Device()->WindowReady(); }

// The state of the action named by argument `index` for the player at
// `index + 1`; false when the action is not text or there is no game.
bool action_state(lua_State* L, int index, ActionState* out) {
  Game* game = Lua_GameOf(L);
  std::string_view action;
  // Returns false before the lookup when there is no game or the action argument is not text,
  // leaving *out untouched.
  if (!game || !Lua_TextArg(L, index, &action)) return false;
  *out = Input_PlayerActionState(&game->input, action, Input_LuaPlayerArg(L, index + 1));
  return true;
}

bool key_arg(lua_State* L, int index, int* key) {
  std::string_view name;
  // The name is parsed only after the argument proved to be text.
  return Lua_TextArg(L, index, &name) && parse_keyboard_key(name, key);
}

bool button_arg(lua_State* L, int index, int* button) {
  std::string_view name;
  return Lua_TextArg(L, index, &name) && parse_mouse_button(name, button);
}

int push_bool(lua_State* L, bool value) {
  lua_pushboolean(L, value);
  return 1;
}

}  // namespace

bool parse_keyboard_key(std::string_view text, int* key) {
  // Aliases match in any letter case through Text_EqualFold.
  for (const KeyAlias& alias : KEY_ALIASES) {
    if (Text_EqualFold(text, alias.name)) {
      *key = alias.key;
      return true;
    }
  }
  // A lone digit maps by offset from KEY_ZERO, e.g. "7" gives KEY_ZERO + 7.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
    *key = KEY_ZERO + (text[0] - '0');
    return true;
  }
  // Any other text goes to the name lookup; a result of 0 or less is refused below.
  int code = Input_KeyByName(text);
  if (code <= 0) return false;  // unknown, or KEY_NULL
  *key = code;
  return true;
}

bool parse_mouse_button(std::string_view text, int* button) {
  // A single digit from MOUSE_DIGITS gives that button, e.g. "2" gives 2; "7" is not in the list
  // and falls through to the name lookup.
  if (text.size() == 1 && MOUSE_DIGITS.find(text[0]) != std::string_view::npos) {
    *button = text[0] - '0';
    return true;
  }
  InputBinding binding;
  // Other text is read as a binding of the "mouse" device; only its button field is kept.
  if (!InputBinding_FromNames("mouse", text, false, 0, &binding)) return false;
  *button = binding.mouseButton;
  return true;
}

int lua_input_is_action_pressed(lua_State* L) {
  ActionState state;
  // When action_state fails, && stops before the unfilled state is read, giving false.
  return push_bool(L, action_state(L, 1, &state) && state.pressed);
}

int lua_input_is_action_down(lua_State* L) {
  ActionState state;
  return push_bool(L, action_state(L, 1, &state) && state.down);
}

int lua_input_is_action_released(lua_State* L) {
  ActionState state;
  return push_bool(L, action_state(L, 1, &state) && state.released);
}

int lua_input_get_axis(lua_State* L) {
  Game* game = Lua_GameOf(L);
  std::string_view negative, positive;
  // No game or a non-text name gives an axis of 0.
  if (!game || !Lua_TextArg(L, 1, &negative) || !Lua_TextArg(L, 2, &positive)) {
    lua_pushnumber(L, 0);
    return 1;
  }
  // The player argument follows both action names.
  int player = Input_LuaPlayerArg(L, 3);
  // Positive minus negative: right at 1.0 and left at 0.25 give 0.75.
  float value = Input_PlayerActionState(&game->input, positive, player).value -
                Input_PlayerActionState(&game->input, negative, player).value;
  lua_pushnumber(L, value);
  return 1;
}

// Up to four action names (left, right, up, down) and a player, in any mix:
// strings fill the slots in turn, a number names the player, anything else
// passes over a slot. Longer than 1, the vector is made unit length.
int lua_input_get_vector(lua_State* L) {
  Game* game = Lua_GameOf(L);
  if (!game) return Lua_PushPair(L, 0, 0);
  // Defaults for any slot no string fills.
  std::string_view slots[4] = {"move_left", "move_right", "move_up", "move_down"};
  int taken = 0;
  lua_Integer player = 1;
  for (int i = 1, top = lua_gettop(L); i <= top; ++i) {
    int type = lua_type(L, i);
    if (type == LUA_TNUMBER) {
      int exact = 0;
      // A number with a fraction, e.g. 2.5, is not exact and sets player 0, which falls back to
      // player 1 below.
      player = lua_tointegerx(L, i, &exact);
      if (!exact) player = 0;
    } else if (taken < 4) {
      // A nil or other non-string value still takes a slot and keeps its default: get_vector(nil,
      // nil, "aim_up") keeps move_left and move_right and sets the up slot. A fifth string is
      // ignored.
      if (type == LUA_TSTRING) Lua_TextArg(L, i, &slots[taken]);
      ++taken;
    }
  }
  // Players outside 2..4 read player 1's state.
  int who = player >= 2 && player <= 4 ? (int)player : 1;
  auto value = [&](int slot) { return Input_PlayerActionState(&game->input, slots[slot], who).value; };
  // Positive y means the down action outweighs up.
  double x = (double)value(1) - value(0);
  double y = (double)value(3) - value(2);
  double lengthSquared = x * x + y * y;
  // (1, 1) has length √2 and becomes about (0.707, 0.707); (0.5, 0) is short enough to stay as it
  // is.
  if (lengthSquared > 1) {
    double length = std::sqrt(lengthSquared);
    x /= length;
    y /= length;
  }
  return Lua_PushPair(L, x, y);
}

int lua_input_is_key_pressed(lua_State* L) {
  int key = 0;
  // The name is parsed first, so an unknown name gives false without a device query.
  return push_bool(L, key_arg(L, 1, &key) && window_ready() && Input_Device()->KeyPressed(key));
}

// While simulated input is on, only the simulated keys count as held.
int lua_input_is_key_down(lua_State* L) {
  int key = 0;
  if (!key_arg(L, 1, &key)) return push_bool(L, false);
  Game* game = Lua_GameOf(L);
  // With simulated input on, a key missing from the map or mapped to false is up, and the device
  // is never asked.
  if (game && game->input.useSimulatedInput) {
    auto it = game->input.simulatedKeysDown.find(key);
    return push_bool(L, it != game->input.simulatedKeysDown.end() && it->second);
  }
  return push_bool(L, window_ready() && Input_Device()->KeyDown(key));
}

int lua_input_is_key_released(lua_State* L) {
  int key = 0;
  // Unlike pressed and down, the released state asks raylib directly instead of Input_Device.
  return push_bool(L, key_arg(L, 1, &key) && IsWindowReady() && IsKeyReleased(key));
}

int lua_input_is_mouse_button_pressed(lua_State* L) {
  int button = 0;
  return push_bool(L, button_arg(L, 1, &button) && window_ready() && Input_Device()->MouseButtonPressed(button));
}

int lua_input_is_mouse_button_down(lua_State* L) {
  int button = 0;
  return push_bool(L, button_arg(L, 1, &button) && window_ready() && Input_Device()->MouseButtonDown(button));
}

int lua_input_is_mouse_button_released(lua_State* L) {
  int button = 0;
  // As with keys, the released state asks raylib directly.
  return push_bool(L, button_arg(L, 1, &button) && IsWindowReady() && IsMouseButtonReleased(button));
}

int lua_input_get_mouse_position(lua_State* L) {
  // Headless, the mouse sits at (0, 0).
  if (!IsWindowReady()) return Lua_PushPair(L, 0, 0);
  Vector2 at = GetMousePosition();
  return Lua_PushPair(L, at.x, at.y);
}

int lua_input_get_mouse_wheel_move(lua_State* L) {
  // Headless, the wheel never moves.
  lua_pushnumber(L, IsWindowReady() ? GetMouseWheelMove() : 0.0f);
  return 1;
}
