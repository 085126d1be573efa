// The action, key and mouse members of the Lua `Input` table, driven by the
// fake input device (raylib answers nothing without a window).

#include <gtest/gtest.h>
#include <raylib.h>

#include <string>

#include "engine/input/input.h"
#include "engine/input/lua_input.h"
#include "tests/engine/input/input_test_support.h"

namespace {

// Adds nothing to InputGameTest: each test gets a running game with one scene, the fake device
// installed and the Lua state that holds the Input table.
class LuaInputTest : public InputGameTest {};

// Names match in any letter case, and aliases such as return, esc and ctrl map to keys, ctrl and
// control to the left-hand one; raylib constant names, the empty string, numbers beyond one digit
// and unknown words are refused.
TEST(LuaInputNames, KeyNamesAndAliases) {
  struct Case {
    const char* name;
    int key;  // -1: refused
  } cases[] = {
      {"space", KEY_SPACE},          {"Space", KEY_SPACE},         {"SPACE", KEY_SPACE},
      {"return", KEY_ENTER},         {"Esc", KEY_ESCAPE},          {"ctrl", KEY_LEFT_CONTROL},
      {"CONTROL", KEY_LEFT_CONTROL}, {"right_control", KEY_RIGHT_CONTROL},
      {"shift", KEY_LEFT_SHIFT},     {"alt", KEY_LEFT_ALT},        {"5", KEY_FIVE},
      {"kp_5", KEY_KP_5},            {"f12", KEY_F12},             {"volume_down", KEY_VOLUME_DOWN},
      {"KEY_NULL", -1},              {"", -1},                     {"12", -1},
      {"KEY_SPACE", -1},             {"spacebar", -1},
  };
  for (const Case& c : cases) {
    int key = -1;
    // key is only compared when the parse succeeds, so whatever it holds after a refusal is not
    // checked.
    bool ok = parse_keyboard_key(c.name, &key);
    EXPECT_EQ(ok, c.key >= 0) << c.name;
    if (ok) {
      EXPECT_EQ(key, c.key) << c.name;
    }
  }
}

// Single digits 0 to 6 pass through as button numbers, the same numbers the names left to back
// give; 7, the empty string and unknown names are refused.
TEST(LuaInputNames, MouseButtonNamesAndDigits) {
  struct Case {
    const char* name;
    int button;  // -1: refused
  } cases[] = {
      {"left", 0}, {"RIGHT", 1}, {"Middle", 2}, {"side", 3}, {"extra", 4}, {"forward", 5},
      {"back", 6}, {"0", 0},     {"5", 5},      {"6", 6},    {"7", -1},    {"", -1},
      {"wheel", -1},
  };
  for (const Case& c : cases) {
    int button = -1;
    bool ok = parse_mouse_button(c.name, &button);
    EXPECT_EQ(ok, c.button >= 0) << c.name;
    if (ok) {
      EXPECT_EQ(button, c.button) << c.name;
    }
  }
}

// Right and down together give (1, 1), scaled to length one: each part is 1 / sqrt(2), about
// 0.7071.
TEST_F(LuaInputTest, VectorOfRightAndDownIsNormalised) {
  device.SetKey(KEY_RIGHT, true);
  device.SetKey(KEY_DOWN, true);
  Frame();
  EXPECT_EQ(Run("x, y = Input.get_vector()"), "ok");
  EXPECT_NEAR(std::stod(Eval("x")), 0.7071, 1e-4);
  EXPECT_NEAR(std::stod(Eval("y")), 0.7071, 1e-4);
  // Both sides of an axis held cancel out; a number argument that is not
  // 2..4 reads player 1.
  device.SetKey(KEY_LEFT, true);
  Frame();
  EXPECT_EQ(Eval("Input.get_axis('move_left', 'move_right')"), "0.0");
  // Down is still held, so the second result, y, is 1.0.
  EXPECT_EQ(Eval("select(2, Input.get_vector(7))"), "1.0");
  // nil passes over a slot: left and right keep their defaults.
  EXPECT_EQ(Eval("select(2, Input.get_vector(nil, nil, 'move_down', 'move_up'))"), "-1.0");
  // With jump in every slot each axis subtracts an action from itself, so x is 0.0 whether or not
  // jump is held.
  EXPECT_EQ(Eval("Input.get_vector('jump', 'jump', 'jump', 'jump')"), "0.0");
}

TEST_F(LuaInputTest, ActionStatesPerPlayer) {
  device.SetKey(KEY_SPACE, true);
  // Pressed is true only on the first frame after the key goes down; the next Frame below turns it
  // false while space stays held.
  Frame();
  EXPECT_EQ(Eval("Input.is_action_pressed('jump')"), "true");
  EXPECT_EQ(Eval("Input.is_action_down('jump', 1.0)"), "true");
  EXPECT_EQ(Eval("Input.is_action_down('jump', 2)"), "false");   // the keyboard is player 1's
  EXPECT_EQ(Eval("Input.is_action_down('jump', 1.5)"), "true");  // a fraction reads as player 1
  EXPECT_EQ(Eval("Input.is_action_down('no_such_action')"), "false");
  // A table where an action name belongs gives false rather than a Lua error.
  EXPECT_EQ(Eval("Input.is_action_down({})"), "false");
  Frame();
  EXPECT_EQ(Eval("Input.is_action_pressed('jump')"), "false");
  device.SetKey(KEY_SPACE, false);
  Frame();
  // Released shows on the frame after the key comes up.
  EXPECT_EQ(Eval("Input.is_action_released('jump')"), "true");
  EXPECT_EQ(Eval("Input.get_axis('move_left')"), "0.0");
}

TEST_F(LuaInputTest, KeysAndButtonsByName) {
  device.SetKey(KEY_LEFT_CONTROL, true);
  device.SetMouseButton(MOUSE_BUTTON_RIGHT, true);
  // The key and button are read straight from the device with no Frame in between, so down and
  // pressed both answer in the device's current frame.
  EXPECT_EQ(Eval("Input.is_key_down('ctrl')"), "true");
  EXPECT_EQ(Eval("Input.is_key_pressed('Control')"), "true");
  EXPECT_EQ(Eval("Input.is_key_down('right_control')"), "false");
  EXPECT_EQ(Eval("Input.is_key_down('KEY_NULL')"), "false");
  EXPECT_EQ(Eval("Input.is_mouse_button_down('1')"), "true");
  EXPECT_EQ(Eval("Input.is_mouse_button_pressed('right')"), "true");
  EXPECT_EQ(Eval("Input.is_mouse_button_down('left')"), "false");
  // Only the device's frame moves on here, no game frame, and pressed already turns false.
  device.NextFrame();
  EXPECT_EQ(Eval("Input.is_key_pressed('ctrl')"), "false");
  // Without a raylib window the rest answer false and 0.
  EXPECT_EQ(Eval("Input.is_key_released('ctrl')"), "false");
  EXPECT_EQ(Eval("Input.is_mouse_button_released('right')"), "false");
  EXPECT_EQ(Eval("table.concat({Input.get_mouse_position()}, ',')"), "0.0,0.0");
  EXPECT_EQ(Eval("Input.get_mouse_wheel_move()"), "0.0");
  // With the window reported not ready, down answers false even for the key and button still held.
  device.SetWindowReady(false);
  EXPECT_EQ(Eval("Input.is_key_down('ctrl')"), "false");
  EXPECT_EQ(Eval("Input.is_mouse_button_down('right')"), "false");
}

TEST_F(LuaInputTest, SimulatedKeysReplaceTheKeyboardForKeyDown) {
  device.SetKey(KEY_A, true);
  game->input.useSimulatedInput = true;
  // simulatedKeysDown is indexed by raylib key code; while useSimulatedInput is set, is_key_down
  // reads only these entries.
  game->input.simulatedKeysDown[KEY_B] = true;
  EXPECT_EQ(Eval("Input.is_key_down('b')"), "true");
  EXPECT_EQ(Eval("Input.is_key_down('a')"), "false");
  EXPECT_EQ(Eval("Input.is_key_pressed('a')"), "true");  // still the real keyboard
  game->input.useSimulatedInput = false;
  EXPECT_EQ(Eval("Input.is_key_down('a')"), "true");
  EXPECT_EQ(Eval("Input.is_key_down('b')"), "false");
}

}  // namespace
