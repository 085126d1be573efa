// The `Input` table of scripts: actions, keys and the mouse, then players,
// pads, rumble, prompts and rebinding.

#include "engine/input/lua_input.h"

#include <lua.hpp>
#include <raylib.h>

#include <algorithm>
#include <cmath>

#include "engine/base/numbers.h"
#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/input/input.h"
#include "engine/input/input_bindings.h"
#include "engine/input/input_device.h"
#include "engine/input/input_glyphs.h"
#include "engine/input/input_players.h"
#include "engine/input/input_rebind.h"
#include "engine/input/input_rumble.h"
#include "engine/lua54/lua_args.h"
#include "engine/script/script_manager.h"

// --- Actions, keys and the mouse ---------------------------------------------------

namespace {

struct KeyAlias {
  std::string_view name;
  int key;
};

// Aliases are checked first and ignore case. CTRL, SHIFT and ALT name the left-hand keys.
constexpr KeyAlias KEY_ALIASES[] = {
    {"RETURN", KEY_ENTER},    {"ESC", KEY_ESCAPE}, {"CTRL", KEY_LEFT_CONTROL},
    {"CONTROL", KEY_LEFT_CONTROL}, {"SHIFT", KEY_LEFT_SHIFT}, {"ALT", KEY_LEFT_ALT},
};

// The single characters "0" to "6" are taken as mouse button numbers directly.
constexpr std::string_view MOUSE_DIGITS = "0123456";

// The state of the action named by argument `index` for the player at
// `index + 1`; false when the action is not text or there is no game.
bool action_state(lua_State* L, int index, ActionState* out) {
  Game* game = Lua_GameOf(L);
  std::string_view action;
  if (!game || !Lua_TextArg(L, index, &action)) return false;
  *out = Input_PlayerActionState(&game->input, action, Input_LuaPlayerArg(L, index + 1));
  return true;
}

bool key_arg(lua_State* L, int index, int* key) {
  std::string_view name;
  return Lua_TextArg(L, index, &name) && parse_keyboard_key(name, key);
}

bool button_arg(lua_State* L, int index, int* button) {
  std::string_view name;
  return Lua_TextArg(L, index, &name) && parse_mouse_button(name, button);
}

}  // namespace

// The order is: aliases, then one digit (the top-row key KEY_ZERO + n), then Input_KeyByName. A
// code of 0 or less is rejected.
bool parse_keyboard_key(std::string_view text, int* key) {
  for (const KeyAlias& alias : KEY_ALIASES) {
    if (Text_EqualFold(text, alias.name)) {
      *key = alias.key;
      return true;
    }
  }
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
    *key = KEY_ZERO + (text[0] - '0');
    return true;
  }
  int code = Input_KeyByName(text);
  if (code <= 0) return false;  // unknown, or KEY_NULL
  *key = code;
  return true;
}

bool parse_mouse_button(std::string_view text, int* button) {
  if (text.size() == 1 && MOUSE_DIGITS.find(text[0]) != std::string_view::npos) {
    *button = text[0] - '0';
    return true;
  }
  InputBinding binding;
  if (!InputBinding_FromNames("mouse", text, false, 0, &binding)) return false;
  *button = binding.mouseButton;
  return true;
}

int lua_input_is_action_pressed(lua_State* L) {
  ActionState state;
  return Lua_PushBool(L, action_state(L, 1, &state) && state.pressed);
}

int lua_input_is_action_down(lua_State* L) {
  ActionState state;
  return Lua_PushBool(L, action_state(L, 1, &state) && state.down);
}

int lua_input_is_action_released(lua_State* L) {
  ActionState state;
  return Lua_PushBool(L, action_state(L, 1, &state) && state.released);
}

// Gives positive minus negative for the player in argument 3, with no clamping. Example: left at 1
// and right at 0.4 give -0.6.
int lua_input_get_axis(lua_State* L) {
  Game* game = Lua_GameOf(L);
  std::string_view negative, positive;
  if (!game || !Lua_TextArg(L, 1, &negative) || !Lua_TextArg(L, 2, &positive)) {
    lua_pushnumber(L, 0);
    return 1;
  }
  int player = Input_LuaPlayerArg(L, 3);
  float value = Input_PlayerActionState(&game->input, positive, player).value -
                Input_PlayerActionState(&game->input, negative, player).value;
  lua_pushnumber(L, value);
  return 1;
}

// Up to four action names (left, right, up, down) and a player, in any mix:
// strings fill the slots in turn, a number names the player, anything else
// passes over a slot. Longer than 1, the vector is made unit length.
int lua_input_get_vector(lua_State* L) {
  // Example: ("a", 3, nil, "b") puts "a" in left, sets player 3, leaves right at move_right, puts
  // "b" in up and leaves move_down. When several numbers are given the last one wins, and a
  // fraction gives player 0, which reads as player 1. Example of scaling: (1, 1) has length √2 and
  // becomes about (0.707, 0.707), while (0.5, 0.5) is kept as it is.
  Game* game = Lua_GameOf(L);
  if (!game) return Lua_PushPair(L, 0, 0);
  std::string_view slots[4] = {"move_left", "move_right", "move_up", "move_down"};
  int taken = 0;
  lua_Integer player = 1;
  for (int i = 1, top = lua_gettop(L); i <= top; ++i) {
    int type = lua_type(L, i);
    if (type == LUA_TNUMBER) {
      int exact = 0;
      player = lua_tointegerx(L, i, &exact);
      if (!exact) player = 0;
    } else if (taken < 4) {
      if (type == LUA_TSTRING) Lua_TextArg(L, i, &slots[taken]);
      ++taken;
    }
  }
  // Players outside 2..4 read player 1's state.
  int who = player >= 2 && player <= 4 ? (int)player : 1;
  auto value = [&](int slot) { return Input_PlayerActionState(&game->input, slots[slot], who).value; };
  double x = (double)value(1) - value(0);
  double y = (double)value(3) - value(2);
  double lengthSquared = x * x + y * y;
  if (lengthSquared > 1) {
    double length = std::sqrt(lengthSquared);
    x /= length;
    y /= length;
  }
  return Lua_PushPair(L, x, y);
}

// The window is checked before the device is asked, so the call gives false before the window
// exists.
int lua_input_is_key_pressed(lua_State* L) {
  int key = 0;
  return Lua_PushBool(L, key_arg(L, 1, &key) && Input_Device()->WindowReady() && Input_Device()->KeyPressed(key));
}

// While simulated input is on, only the simulated keys count as held.
int lua_input_is_key_down(lua_State* L) {
  int key = 0;
  if (!key_arg(L, 1, &key)) return Lua_PushBool(L, false);
  Game* game = Lua_GameOf(L);
  if (game && game->input.useSimulatedInput) {
    // A key that was never simulated is absent from the map and counts as up.
    auto it = game->input.simulatedKeysDown.find(key);
    return Lua_PushBool(L, it != game->input.simulatedKeysDown.end() && it->second);
  }
  return Lua_PushBool(L, Input_Device()->WindowReady() && Input_Device()->KeyDown(key));
}

int lua_input_is_key_released(lua_State* L) {
  int key = 0;
  // Reads raylib directly rather than Input_Device(), so it follows the real keyboard even while
  // simulated input is on.
  return Lua_PushBool(L, key_arg(L, 1, &key) && IsWindowReady() && IsKeyReleased(key));
}

int lua_input_is_mouse_button_pressed(lua_State* L) {
  int button = 0;
  return Lua_PushBool(
      L, button_arg(L, 1, &button) && Input_Device()->WindowReady() && Input_Device()->MouseButtonPressed(button));
}

int lua_input_is_mouse_button_down(lua_State* L) {
  int button = 0;
  return Lua_PushBool(
      L, button_arg(L, 1, &button) && Input_Device()->WindowReady() && Input_Device()->MouseButtonDown(button));
}

int lua_input_is_mouse_button_released(lua_State* L) {
  int button = 0;
  return Lua_PushBool(L, button_arg(L, 1, &button) && IsWindowReady() && IsMouseButtonReleased(button));
}

int lua_input_get_mouse_position(lua_State* L) {
  // Returns (0, 0) before the window exists.
  if (!IsWindowReady()) return Lua_PushPair(L, 0, 0);
  Vector2 at = GetMousePosition();
  return Lua_PushPair(L, at.x, at.y);
}

int lua_input_get_mouse_wheel_move(lua_State* L) {
  lua_pushnumber(L, IsWindowReady() ? GetMouseWheelMove() : 0.0f);
  return 1;
}

// --- Players, pads, rumble, prompts and rebinding -----------------------------------

namespace {

InputSystem* input_of(lua_State* L) {
  Game* game = Lua_GameOf(L);
  return game ? &game->input : nullptr;
}

// A player argument: a number, made an integer (a fraction gives 0) and held
// to 1..4; anything else is player 1.
int player_arg(lua_State* L, int index) {
  // Example: 2.0 gives 2; 2.5 gives 0, which becomes 1; 7 gives 4; a float of 1e15 or more in size
  // gives 0, which becomes 1.
  if (lua_type(L, index) != LUA_TNUMBER) return 1;
  lua_Integer n = 0;
  if (!lua_isinteger(L, index)) {
    double d = lua_tonumber(L, index);
    n = std::floor(d) == d && std::fabs(d) < 1e15 ? (lua_Integer)d : 0;
  } else {
    n = lua_tointeger(L, index);
  }
  return n < 1 ? 1 : n > INPUT_PLAYER_COUNT ? INPUT_PLAYER_COUNT : (int)n;
}

// The integer value of a number argument; `fallback` for anything else.
int64_t integer_or(lua_State* L, int index, int64_t fallback) {
  // A float is truncated toward zero: 2.7 gives 2 and -1.5 gives -1. NaN, infinities and values of
  // 9e18 or more in size give the fallback.
  if (lua_type(L, index) != LUA_TNUMBER) return fallback;
  if (lua_isinteger(L, index)) return lua_tointeger(L, index);
  double d = lua_tonumber(L, index);
  return std::isfinite(d) && std::fabs(d) < 9e18 ? (int64_t)d : fallback;
}

// A string argument (numbers are not taken); empty for anything else.
std::string_view type_string(lua_State* L, int index) {
  // Checking the type first keeps number arguments out, since lua_tolstring would convert them to
  // strings.
  if (lua_type(L, index) != LUA_TSTRING) return {};
  size_t n = 0;
  const char* s = lua_tolstring(L, index, &n);
  return std::string_view(s, n);
}

bool action_arg(lua_State* L, int index, std::string_view* out) {
  if (lua_type(L, index) != LUA_TSTRING) return false;
  *out = type_string(L, index);
  return true;
}

// A script binding table: the first of key, mouse, button, axis that is a
// string decides; an axis takes `positive` and the default deadzone.
bool binding_from_lua(lua_State* L, int index, InputBinding* out) {
  *out = InputBinding{};
  if (!lua_istable(L, index)) return false;
  index = lua_absindex(L, index);
  lua_getfield(L, index, "positive");
  bool positive = lua_toboolean(L, -1);
  lua_pop(L, 1);
  for (const char* device : {"key", "mouse", "button", "axis"}) {
    lua_getfield(L, index, device);
    std::string name;
    if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
    lua_pop(L, 1);
    if (name.empty()) continue;
    return InputBinding_FromNames(device, name, positive, INPUT_DEFAULT_DEADZONE, out);
  }
  return false;
}

// Any other text, empty included, gives Clear.
Rebind_Conflicts conflicts_of(std::string_view text) {
  if (text == "swap") return Rebind_Conflicts::Swap;
  if (text == "allow") return Rebind_Conflicts::Allow;
  return Rebind_Conflicts::Clear;
}

void autosave(InputSystem* input) {
  if (input->rebind.autoSave) Input_SaveUserBindings(input);
}

// Fills {device, <device> = name, name, text}, plus "positive" for an axis. For an unknown type,
// device is "none" and the names are empty.
void push_binding_info(lua_State* L, const InputBinding& b) {
  lua_createtable(L, 0, 5);
  const char* device = "none";
  std::string_view name;
  switch (b.deviceType) {
    case InputDeviceType::KeyboardKey: device = "key"; name = Input_KeyName(b.key); break;
    case InputDeviceType::MouseButton: device = "mouse"; name = Input_MouseName(b.mouseButton); break;
    case InputDeviceType::GamepadButton:
      device = "button";
      name = Input_PadButtonName(b.gamepadButton);
      break;
    case InputDeviceType::GamepadAxis:
      device = "axis";
      name = Input_AxisName(b.gamepadAxis);
      lua_pushboolean(L, b.axisPositive);
      lua_setfield(L, -2, "positive");
      break;
    default: break;
  }
  lua_pushstring(L, device);
  lua_setfield(L, -2, "device");
  Lua_PushText(L, name);
  lua_setfield(L, -2, device);
  Lua_PushText(L, name);
  lua_setfield(L, -2, "name");
  Lua_PushText(L, InputBinding_DisplayName(b));
  lua_setfield(L, -2, "text");
}

// Drops the stored on_done reference so that a restarted or failed listen never calls the earlier
// callback.
void release_callback(lua_State* L, InputSystem* input) {
  if (input->rebind.callback != 0) luaL_unref(L, LUA_REGISTRYINDEX, input->rebind.callback);
  input->rebind.callback = 0;
}

}  // namespace

int Input_LuaPlayerArg(lua_State* L, int index) { return player_arg(L, index); }

// --- Players, pads and rumble -------------------------------------------------

int lua_input_vibrate(lua_State* L) {
  // Arguments are low, high (defaults to low), seconds (defaults to 0.2) and player. A non-number
  // low reads as 0. Returns false only when the player's pad is not connected. Zero strength or a
  // zero duration stops the rumble and still returns true.
  InputSystem* input = input_of(L);
  if (!input) {
    lua_pushboolean(L, false);
    return 1;
  }
  float low = (float)lua_tonumber(L, 1);
  float high = lua_type(L, 2) == LUA_TNUMBER ? (float)lua_tonumber(L, 2) : low;
  float seconds = lua_type(L, 3) == LUA_TNUMBER ? (float)lua_tonumber(L, 3) : 0.2f;
  int pad = Input_PlayerPad(input, player_arg(L, 4));
  if (!Input_PadConnected(input, pad)) {
    lua_pushboolean(L, false);
    return 1;
  }
  low = Float_ClampUnit(low);
  high = Float_ClampUnit(high);
  seconds = std::isnan(seconds) ? 0 : seconds < 0 ? 0 : seconds > 10 ? 10 : seconds;
  if ((low == 0 && high == 0) || seconds == 0) {
    Rumble_Stop(input, pad);
  } else {
    // A simulated pad gets only the software state: no name is passed, so Rumble_Start opens no
    // device.
    bool simulated = input->pads.sim[pad].active;
    std::string name;
    if (!simulated) name = Input_PadName(input, pad);
    Rumble_Start(input, pad, low, high, seconds, name, simulated);
  }
  lua_pushboolean(L, true);
  return 1;
}

int lua_input_stop_vibration(lua_State* L) {
  if (InputSystem* input = input_of(L)) Rumble_Stop(input, Input_PlayerPad(input, player_arg(L, 1)));
  return 0;
}

int lua_input_get_vibration(lua_State* L) {
  InputSystem* input = input_of(L);
  int pad = input ? Input_PlayerPad(input, player_arg(L, 1)) : -1;
  // After the timer runs out (or before any start) this gives (0, 0).
  if (pad >= 0 && pad < INPUT_PAD_COUNT && input->pads.rumble[pad].remaining > 0)
    return Lua_PushPair(L, input->pads.rumble[pad].low, input->pads.rumble[pad].high);
  return Lua_PushPair(L, 0, 0);
}

// Arguments are action, player and an optional device family. The first binding in slot order that
// gives a non-empty glyph wins. The pad name is empty when the player's pad is not connected.
int lua_input_glyph(lua_State* L) {
  InputSystem* input = input_of(L);
  std::string_view action;
  if (!input || !action_arg(L, 1, &action)) {
    lua_pushnil(L);
    return 1;
  }
  std::string_view override = type_string(L, 3);
  int player = player_arg(L, 2);
  const ActionMapping* m = Input_MappingByName(input, action);
  if (!m) {
    lua_pushnil(L);
    return 1;
  }
  std::string family = override.empty() ? Input_PlayerDevice(input, player) : std::string(override);
  int pad = Input_PlayerPad(input, player);
  std::string padName = Input_PadConnected(input, pad) ? Input_PadName(input, pad) : "";
  for (int64_t i = 0; i < m->bindingCount && i < INPUT_MAX_BINDINGS; ++i) {
    std::string glyph = Binding_Glyph(m->bindings[i], family, padName);
    if (!glyph.empty()) {
      Lua_PushText(L, glyph);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

int lua_input_device(lua_State* L) {
  InputSystem* input = input_of(L);
  // Without a game this reports "keyboard".
  Lua_PushText(L, input ? Input_PlayerDevice(input, player_arg(L, 1)) : "keyboard");
  return 1;
}

int lua_input_is_gamepad_connected(lua_State* L) {
  InputSystem* input = input_of(L);
  lua_pushboolean(L, input && Input_PadConnected(input, Input_PlayerPad(input, player_arg(L, 1))));
  return 1;
}

int lua_input_gamepad_name(lua_State* L) {
  InputSystem* input = input_of(L);
  int pad = input ? Input_PlayerPad(input, player_arg(L, 1)) : -1;
  std::string name = input && Input_PadConnected(input, pad) ? Input_PadName(input, pad) : "";
  if (name.empty())
    lua_pushnil(L);
  else
    Lua_PushText(L, name);
  return 1;
}

int lua_input_get_player_gamepad(lua_State* L) {
  InputSystem* input = input_of(L);
  int pad = input ? Input_PlayerPad(input, player_arg(L, 1)) : -1;
  // Pads are 1-based for scripts: slot 0 is pad 1, and nil means the player has no pad.
  if (pad >= 0)
    lua_pushinteger(L, pad + 1);
  else
    lua_pushnil(L);
  return 1;
}

int lua_input_set_player_gamepad(lua_State* L) {
  InputSystem* input = input_of(L);
  if (!input) return 0;
  // nil (or a fraction) takes the pad away; a pad number outside 1..4,
  // 0 included, changes nothing.
  int64_t index = -1;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    double d = lua_tonumber(L, 2);
    if (std::floor(d) == d && std::fabs(d) < 1e9) {
      index = (int64_t)d - 1;
      if (index < 0) return 0;
    }
  }
  // Example: 2 gives slot 1, and 6 gives 5, which is ignored. A number of 1e9 or more in size
  // leaves -1 and removes the pad.
  if (index < -1 || index > 3) return 0;
  Input_SetPlayerPad(input, player_arg(L, 1), (int)index);
  return 0;
}

// Lists only connected pads, in slot order, as {pad, name, device}. "player" is set only when some
// player owns the pad.
int lua_input_gamepads(lua_State* L) {
  InputSystem* input = input_of(L);
  lua_newtable(L);
  if (!input) return 1;
  int n = 0;
  for (int pad = 0; pad < INPUT_PAD_COUNT; ++pad) {
    if (!Input_PadConnected(input, pad)) continue;
    std::string name = Input_PadName(input, pad);
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, pad + 1);
    lua_setfield(L, -2, "pad");
    Lua_PushText(L, name);
    lua_setfield(L, -2, "name");
    lua_pushstring(L, Pad_Family(name));
    lua_setfield(L, -2, "device");
    if (int owner = Input_PadOwner(input, pad)) {
      lua_pushinteger(L, owner);
      lua_setfield(L, -2, "player");
    }
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

// Player 1 always counts, even without a pad; players 2..4 count only when their pad is connected.
int lua_input_player_count(lua_State* L) {
  InputSystem* input = input_of(L);
  int count = 1;
  for (int p = 2; input && p <= INPUT_PLAYER_COUNT; ++p)
    if (Input_PadConnected(input, Input_PlayerPad(input, p))) ++count;
  lua_pushinteger(L, count);
  return 1;
}

// --- Rebinding ----------------------------------------------------------------

int lua_input_get_bindings(lua_State* L) {
  InputSystem* input = input_of(L);
  std::string_view action;
  lua_newtable(L);
  // An unknown action or a non-string name gives an empty table.
  const ActionMapping* m = input && action_arg(L, 1, &action) ? Input_MappingByName(input, action) : nullptr;
  for (int64_t i = 0; m && i < m->bindingCount; ++i) {
    push_binding_info(L, m->bindings[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int lua_input_binding_text(lua_State* L) {
  InputSystem* input = input_of(L);
  std::string_view action;
  const ActionMapping* m = input && action_arg(L, 1, &action) ? Input_MappingByName(input, action) : nullptr;
  if (!m) {
    lua_pushstring(L, "-");
    return 1;
  }
  // A slot past the last binding gives "-". A slot of 0 or less, or no slot, joins every binding
  // with " / ", for example two bindings give "first / second". An action with no bindings gives
  // "-".
  int64_t slot = integer_or(L, 2, 0);
  std::string text;
  if (slot > 0) {
    text = slot <= m->bindingCount ? InputBinding_DisplayName(m->bindings[slot - 1]) : "-";
  } else {
    for (int64_t i = 0; i < m->bindingCount; ++i) {
      if (i) text += " / ";
      text += InputBinding_DisplayName(m->bindings[i]);
    }
    if (text.empty()) text = "-";
  }
  Lua_PushText(L, text);
  return 1;
}

// Arguments are action, slot (0 when absent), binding table and conflict policy. A missing or
// empty table gives a None binding, which removes the slot. The file is saved only when the action
// exists.
int lua_input_set_binding(lua_State* L) {
  InputSystem* input = input_of(L);
  std::string_view action;
  if (!input || !action_arg(L, 1, &action)) {
    lua_pushboolean(L, false);
    return 1;
  }
  InputBinding binding;
  binding_from_lua(L, 3, &binding);
  bool ok = Input_SetBinding(input, action, integer_or(L, 2, 0), binding,
                             conflicts_of(type_string(L, 4)));
  if (ok) autosave(input);
  lua_pushboolean(L, ok);
  return 1;
}

int lua_input_listen(lua_State* L) {
  InputSystem* input = input_of(L);
  std::string_view action;
  if (!input || !action_arg(L, 1, &action)) {
    lua_pushboolean(L, false);
    return 1;
  }
  int64_t slot = 0;
  Rebind_Device device = Rebind_Device::Any;
  Rebind_Conflicts conflicts = Rebind_Conflicts::Clear;
  int cancel = KEY_ESCAPE;
  // Options are slot, device ("keyboard" and "mouse" both mean keyboard and mouse), conflicts,
  // cancel and on_done. Each lua_getfield pushes one value, so the four reads are popped together.
  bool options = lua_istable(L, 2);
  if (options) {
    lua_getfield(L, 2, "slot");
    slot = integer_or(L, -1, 0);
    lua_getfield(L, 2, "device");
    std::string_view d = type_string(L, -1);
    device = d == "keyboard" || d == "mouse" ? Rebind_Device::Keyboard_Mouse
             : d == "gamepad"                ? Rebind_Device::Gamepad
                                             : Rebind_Device::Any;
    lua_getfield(L, 2, "conflicts");
    conflicts = conflicts_of(type_string(L, -1));
    lua_getfield(L, 2, "cancel");
    int key = Input_KeyByName(type_string(L, -1));
    // An empty cancel name, or one Input_KeyByName rejects with a negative code, keeps Escape.
    if (key >= 0 && !type_string(L, -1).empty()) cancel = key;
    lua_pop(L, 4);
  }
  // The old callback is released before the listen is attempted, so a failed listen also leaves no
  // callback behind.
  release_callback(L, input);
  if (!Input_RebindListen(input, action, slot, device, conflicts, cancel)) {
    lua_pushboolean(L, false);
    return 1;
  }
  // lua_getfield pushes on_done, and luaL_ref pops it when it is a function; any other value is
  // popped here.
  if (options && lua_getfield(L, 2, "on_done") == LUA_TFUNCTION)
    input->rebind.callback = luaL_ref(L, LUA_REGISTRYINDEX);
  else if (options)
    lua_pop(L, 1);
  lua_pushboolean(L, true);
  return 1;
}

int lua_input_is_listening(lua_State* L) {
  InputSystem* input = input_of(L);
  lua_pushboolean(L, input && input->rebind.listening);
  return 1;
}

int lua_input_cancel_listen(lua_State* L) {
  Input_RebindCancel(input_of(L));
  return 0;
}

int lua_input_reset_bindings(lua_State* L) {
  InputSystem* input = input_of(L);
  if (!input) return 0;
  // A string argument resets only that action, matched without case; otherwise every default is
  // reapplied. The file is saved even when no name matched.
  bool one = lua_type(L, 1) == LUA_TSTRING;
  std::string_view name = one ? type_string(L, 1) : std::string_view();
  // A copy: defining an action never changes the defaults, but stay safe.
  std::vector<Input_ActionDef> defaults = input->rebind.defaults;
  for (const Input_ActionDef& c : defaults)
    if (!one || Text_EqualFold(c.name, name)) Input_DefineAction(input, c.name, c.bindings);
  autosave(input);
  return 0;
}

int lua_input_save_bindings(lua_State* L) {
  InputSystem* input = input_of(L);
  lua_pushboolean(L, input && Input_SaveUserBindings(input));
  return 1;
}

int lua_input_find_conflicts(lua_State* L) {
  InputSystem* input = input_of(L);
  lua_newtable(L);
  InputBinding binding;
  if (!input || !binding_from_lua(L, 1, &binding)) return 1;
  int n = 0;
  for (const std::string& name : Input_Conflicts(input, binding)) {
    Lua_PushText(L, name);
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

int lua_input_last_device(lua_State* L) {
  InputSystem* input = input_of(L);
  // Reports "keyboard" until a pad button has been noted.
  bool pad = input && input->rebind.lastDevice == Rebind_Device::Gamepad;
  lua_pushstring(L, pad ? "gamepad" : "keyboard");
  return 1;
}

int lua_input_get_actions(lua_State* L) {
  InputSystem* input = input_of(L);
  lua_newtable(L);
  int n = 0;
  // The names come from the rebinding defaults, not from the actions currently defined.
  for (size_t i = 0; input && i < input->rebind.defaults.size(); ++i) {
    Lua_PushText(L, input->rebind.defaults[i].name);
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

// --- The frame's hand-over ----------------------------------------------------

void Input_RebindDispatch(Game* game) {
  if (!game) return;
  lua_State* L = game->scriptManager.L;
  Input_Rebind& r = game->input.rebind;
  // Fires only once a capture has ended with a result and a callback is waiting.
  if (!L || r.callback == 0 || r.listening || r.result == Rebind_Result::None) return;
  int ref = r.callback;
  // The field is cleared before the call, so a callback that starts a new listen stores its own
  // callback without that listen releasing this reference.
  r.callback = 0;
  int top = lua_gettop(L);
  lua_pushcfunction(L, lua_traceback_error_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  // The function is already on the stack, so it can be unreferenced before the call. It receives
  // ("bound", display text) or ("cancelled", nil).
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  bool bound = r.result == Rebind_Result::Bound;
  lua_pushstring(L, bound ? "bound" : "cancelled");
  if (bound)
    Lua_PushText(L, InputBinding_DisplayName(r.bound));
  else
    lua_pushnil(L);
  if (lua_pcall(L, 2, 0, top + 1) != LUA_OK)
    Script_Problem(SCRIPT_ERROR, "Input.listen on_done: %s", lua_tostring(L, -1));
  lua_settop(L, top);
}

void Input_DispatchPadEvents(Game* game) {
  if (!game) return;
  // Events are taken, which empties the list, even when no scripts can receive them, so they are
  // never delivered in a later frame.
  std::vector<Pad_Event> events = Input_TakePadEvents(&game->input);
  ScriptManager* manager = &game->scriptManager;
  lua_State* L = manager->L;
  if (events.empty() || !L || !manager->isReady || manager->suspended) return;
  for (const Pad_Event& e : events) {
    const char* method = e.connected ? "on_gamepad_connected" : "on_gamepad_disconnected";
    // Callbacks may add or remove instances, so the loop runs over a copy and skips any instance
    // that is no longer live.
    std::vector<ScriptInstance*> instances = manager->instances;
    for (ScriptInstance* instance : instances) {
      const auto& live = manager->instances;
      if (std::find(live.begin(), live.end(), instance) == live.end()) continue;
      if (!instance->isReady || instance->registryRef == 0) continue;
      int top = lua_gettop(L);
      lua_pushcfunction(L, lua_traceback_error_handler);
      lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
      // The stack holds the error handler at top + 1, the instance table at top + 2 and the method
      // at top + 3. The method receives self, the player and, only on connect, the pad name.
      if (lua_getfield(L, top + 2, method) == LUA_TFUNCTION) {
        lua_pushvalue(L, top + 2);
        lua_pushinteger(L, e.player);
        int nargs = 2;
        if (e.connected) {
          Lua_PushText(L, e.name);
          ++nargs;
        }
        ScriptInstance* previous = manager->currentInstance;
        // currentInstance points at the instance during its callback and is restored afterwards,
        // even when the call fails.
        manager->currentInstance = instance;
        if (lua_pcall(L, nargs, 0, top + 1) != LUA_OK)
          Script_Problem(SCRIPT_ERROR, "[Script] Error in %s:%s(): %s",
                         instance->modulePath.c_str(), method, lua_tostring(L, -1));
        manager->currentInstance = previous;
      }
      lua_settop(L, top);
    }
  }
}
