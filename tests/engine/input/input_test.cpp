/*
 * Checks the input system's action layer against a fake device: the default bindings of each
 * built-in action, adding and replacing bindings, axis deadzones, the pressed, down and released
 * edges and held time across frames, simulated input, action names and aliases, named actions that
 * shadow built-ins, and applying action configs. Tests set keys, buttons and axes on the fake
 * device, then call Frame to run one update, whose dt argument is added to held time. The last two
 * tests check the fake device's own frame edges and which device Input_Device falls back to.
 */
#include <gtest/gtest.h>
#include <raylib.h>

#include <set>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_device.h"
#include "tests/engine/input/input_test_support.h"

namespace {

using A = InputAction;

// State reads one action's state by its enum value; DownActions collects every action whose down
// flag is set, so a test compares the whole set and fails on an extra action as well as on a
// missing one.
class InputTest : public FakeDeviceInputTest {
 protected:
  const ActionState& State(A a) const { return input.states[static_cast<int>(a)]; }
  std::set<A> DownActions() const {
    std::set<A> out;
    for (int i = 0; i < INPUT_ACTION_COUNT; ++i)
      if (input.states[i].down) out.insert(static_cast<A>(i));
    return out;
  }
};

TEST_F(InputTest, DefaultBindingCounts) {
  // Counts follow the action enum order; the trailing zeros are actions with no default binding.
  const int64_t expected[INPUT_ACTION_COUNT] = {4, 4, 4, 4, 2, 3, 3, 3, 3, 3, 2, 2, 0, 0, 0, 0};
  for (int i = 0; i < INPUT_ACTION_COUNT; ++i)
    EXPECT_EQ(input.mappings[i].bindingCount, expected[i]) << "action " << i;
  // The fourth MoveUp binding is the negative half of the left stick with deadzone 0.25, while its
  // key binding in slot 0 carries deadzone 0.
  const InputBinding& axis = input.mappings[static_cast<int>(A::MoveUp)].bindings[3];
  EXPECT_EQ(axis.deviceType, InputDeviceType::GamepadAxis);
  EXPECT_EQ(axis.gamepadAxis, GAMEPAD_AXIS_LEFT_Y);
  EXPECT_FALSE(axis.axisPositive);
  EXPECT_FLOAT_EQ(axis.axisDeadzone, 0.25f);
  EXPECT_FLOAT_EQ(input.mappings[static_cast<int>(A::MoveUp)].bindings[0].axisDeadzone, 0.0f);
}

// Each physical input held alone on a connected pad 0 holds exactly these actions.
TEST_F(InputTest, DefaultBindingsDriveBuiltInActions) {
  enum Kind { Key, Mouse, Button, Axis };
  struct Case {
    Kind kind;
    int code;
    float axisValue;
    std::set<A> actions;
  };
  // The cases with an empty set show that unbound inputs (Q, middle mouse, the left middle button,
  // a 0.2 tilt under the stick's 0.25 deadzone, the right stick) hold no action; Space alone holds
  // three actions.
  const std::vector<Case> cases = {
      {Key, KEY_W, 0, {A::MoveUp}},
      {Key, KEY_UP, 0, {A::MoveUp}},
      {Key, KEY_S, 0, {A::MoveDown}},
      {Key, KEY_DOWN, 0, {A::MoveDown}},
      {Key, KEY_A, 0, {A::MoveLeft}},
      {Key, KEY_LEFT, 0, {A::MoveLeft}},
      {Key, KEY_D, 0, {A::MoveRight}},
      {Key, KEY_RIGHT, 0, {A::MoveRight}},
      {Key, KEY_SPACE, 0, {A::Jump, A::Fire, A::Confirm}},
      {Key, KEY_LEFT_CONTROL, 0, {A::SecondaryAction}},
      {Key, KEY_LEFT_SHIFT, 0, {A::Boost}},
      {Key, KEY_RIGHT_SHIFT, 0, {A::Boost}},
      {Key, KEY_E, 0, {A::Interact}},
      {Key, KEY_F, 0, {A::Interact}},
      {Key, KEY_ESCAPE, 0, {A::Pause, A::Cancel}},
      {Key, KEY_P, 0, {A::Pause}},
      {Key, KEY_ENTER, 0, {A::Confirm}},
      {Key, KEY_BACKSPACE, 0, {A::Cancel}},
      {Key, KEY_Q, 0, {}},
      {Mouse, MOUSE_BUTTON_LEFT, 0, {A::Fire}},
      {Mouse, MOUSE_BUTTON_RIGHT, 0, {A::SecondaryAction}},
      {Mouse, MOUSE_BUTTON_MIDDLE, 0, {}},
      {Button, GAMEPAD_BUTTON_LEFT_FACE_UP, 0, {A::MoveUp}},
      {Button, GAMEPAD_BUTTON_LEFT_FACE_DOWN, 0, {A::MoveDown}},
      {Button, GAMEPAD_BUTTON_LEFT_FACE_LEFT, 0, {A::MoveLeft}},
      {Button, GAMEPAD_BUTTON_LEFT_FACE_RIGHT, 0, {A::MoveRight}},
      {Button, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, 0, {A::Jump}},
      {Button, GAMEPAD_BUTTON_RIGHT_FACE_LEFT, 0, {A::Fire}},
      {Button, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, 0, {A::SecondaryAction}},
      {Button, GAMEPAD_BUTTON_LEFT_TRIGGER_1, 0, {A::Boost}},
      {Button, GAMEPAD_BUTTON_RIGHT_FACE_UP, 0, {A::Interact}},
      {Button, GAMEPAD_BUTTON_MIDDLE_RIGHT, 0, {A::Pause}},
      {Button, GAMEPAD_BUTTON_MIDDLE_LEFT, 0, {}},
      {Axis, GAMEPAD_AXIS_LEFT_Y, -1.0f, {A::MoveUp}},
      {Axis, GAMEPAD_AXIS_LEFT_Y, 1.0f, {A::MoveDown}},
      {Axis, GAMEPAD_AXIS_LEFT_X, -1.0f, {A::MoveLeft}},
      {Axis, GAMEPAD_AXIS_LEFT_X, 1.0f, {A::MoveRight}},
      {Axis, GAMEPAD_AXIS_LEFT_X, 0.2f, {}},
      {Axis, GAMEPAD_AXIS_RIGHT_X, 1.0f, {}},
  };
  for (const Case& c : cases) {
    // A fresh device each case, so an input held in the previous case cannot leak into this one.
    device = FakeInputDevice{};
    Input_ResetDefaultBindings(&input);  // also clears the previous case's states
    device.PlugPad(0, "Test Pad");
    switch (c.kind) {
      case Key: device.SetKey(c.code, true); break;
      case Mouse: device.SetMouseButton(c.code, true); break;
      case Button: device.SetPadButton(0, c.code, true); break;
      case Axis: device.SetPadAxis(0, c.code, c.axisValue); break;
    }
    Frame();
    // On this first frame every listed action must also be pressed with value 1, since a full
    // press of a key, button or stick end counts as 1.
    EXPECT_EQ(DownActions(), c.actions) << "kind " << c.kind << " code " << c.code;
    for (A a : c.actions) {
      EXPECT_TRUE(State(a).pressed);
      EXPECT_FLOAT_EQ(State(a).value, 1.0f);
    }
  }
}

TEST_F(InputTest, AddBindingKeepsHeldInputAndReplacesTheFourthSlot) {
  Input_AddBinding(nullptr, A::Jump, Binding_Key(KEY_J));  // no system: nothing happens
  const ActionMapping& up = input.mappings[static_cast<int>(A::MoveUp)];
  // A binding equal to one already held on the same input and stick half is not added: the count
  // stays 4 and the held binding keeps its 0.25 deadzone instead of taking 0.6.
  Input_AddBinding(&input, A::MoveUp, Binding_PadAxis(GAMEPAD_AXIS_LEFT_Y, false, 0.6f));
  EXPECT_EQ(up.bindingCount, 4);
  EXPECT_FLOAT_EQ(up.bindings[3].axisDeadzone, 0.25f);
  // With all four slots full, a new binding overwrites slot 3 and leaves slots 0 to 2 as they
  // were.
  Input_AddBinding(&input, A::MoveUp, Binding_Key(KEY_I));
  EXPECT_EQ(up.bindingCount, 4);
  EXPECT_EQ(up.bindings[3].deviceType, InputDeviceType::KeyboardKey);
  EXPECT_EQ(up.bindings[3].key, KEY_I);
  EXPECT_EQ(up.bindings[0].key, KEY_W);

  // The same stick on its other half is a different input.
  const ActionMapping& c1 = input.mappings[static_cast<int>(A::Custom1)];
  // The positive and negative halves of one stick count as different inputs, so both are added.
  Input_AddBinding(&input, A::Custom1, Binding_PadAxis(GAMEPAD_AXIS_RIGHT_X, true, 0));
  Input_AddBinding(&input, A::Custom1, Binding_PadAxis(GAMEPAD_AXIS_RIGHT_X, false, 0));
  EXPECT_EQ(c1.bindingCount, 2);
  Input_AddBinding(&input, A::Custom1, InputBinding{});
  Input_AddBinding(&input, A::Custom1, InputBinding{});
  EXPECT_EQ(c1.bindingCount, 4);  // None bindings never match each other here

  // Reset puts every action back to its defaults, emptying Custom1 and restoring the stick in
  // MoveUp's slot 3.
  Input_ResetDefaultBindings(&input);
  EXPECT_EQ(c1.bindingCount, 0);
  EXPECT_EQ(up.bindings[3].deviceType, InputDeviceType::GamepadAxis);
}

TEST_F(InputTest, AxisBindingsUseTheirDeadzone) {
  struct Case {
    bool positive;
    float deadzone;
    float position;
    bool active;
    float value;
  };
  // The value rescales past the deadzone as (|position| - dz) / (1 - dz), and a deadzone of 0 or
  // below acts as 0.25: 0.625 with dz 0 gives 0.375 / 0.75 = 0.5, and -0.7 with dz 0.4 gives 0.3 /
  // 0.6 = 0.5. A position exactly at the deadzone, or on the other half of the stick, is inactive,
  // and -1.5 clamps to 1.
  const Case cases[] = {
      {true, 0.0f, 0.25f, false, 0.0f},  {true, 0.0f, 0.625f, true, 0.5f},
      {true, 0.0f, 1.0f, true, 1.0f},    {true, -1.0f, 0.625f, true, 0.5f},
      {false, 0.4f, -0.7f, true, 0.5f},  {true, 0.4f, -0.7f, false, 0.0f},
      {false, 0.4f, -0.4f, false, 0.0f}, {false, 0.0f, -1.5f, true, 1.0f},
  };
  device.PlugPad(1, "Pad");
  for (const Case& c : cases) {
    device.SetPadAxis(1, GAMEPAD_AXIS_RIGHT_Y, c.position);
    // Evaluates against pad 1; the final false leaves keyboard and mouse out, which an axis
    // binding does not read.
    BindingEval e = Input_EvaluateBindingFor(
        &input, Binding_PadAxis(GAMEPAD_AXIS_RIGHT_Y, c.positive, c.deadzone), 1, false);
    EXPECT_EQ(e.active, c.active) << c.position << " dz " << c.deadzone;
    EXPECT_NEAR(e.value, c.value, 1e-5f) << c.position << " dz " << c.deadzone;
  }
}

TEST_F(InputTest, KeyboardAndMouseCountOnlyWhenIncluded) {
  device.SetKey(KEY_K, true);
  device.SetMouseButton(MOUSE_BUTTON_SIDE, true);
  EXPECT_TRUE(Input_EvaluateBindingFor(&input, Binding_Key(KEY_K), 0, true).active);
  EXPECT_FALSE(Input_EvaluateBindingFor(&input, Binding_Key(KEY_K), 0, false).active);
  EXPECT_TRUE(Input_EvaluateBindingFor(&input, Binding_Mouse(MOUSE_BUTTON_SIDE), 0, true).active);
  EXPECT_FALSE(
      Input_EvaluateBindingFor(&input, Binding_Mouse(MOUSE_BUTTON_SIDE), 0, false).active);
  // A default-constructed binding is never active, even with keyboard and mouse included.
  EXPECT_FALSE(Input_EvaluateBindingFor(&input, InputBinding{}, 0, true).active);
}

TEST_F(InputTest, PressedDownReleasedEdgesAndDuration) {
  device.SetKey(KEY_E, true);
  // Held time adds each frame's dt: 0.1, then 0.1 + 0.2 = 0.3, then 0.3 + 0.3 = 0.6; pressed holds
  // only on the first frame.
  const float durations[] = {0.1f, 0.3f, 0.6f};
  const float dts[] = {0.1f, 0.2f, 0.3f};
  for (int i = 0; i < 3; ++i) {
    Frame(dts[i]);
    EXPECT_EQ(State(A::Interact).pressed, i == 0);
    EXPECT_TRUE(State(A::Interact).down);
    EXPECT_FALSE(State(A::Interact).released);
    EXPECT_NEAR(State(A::Interact).durationHeld, durations[i], 1e-5f);
  }
  device.SetKey(KEY_E, false);
  // On the release frame, released is set and held time and value drop to 0; one frame later
  // released clears again.
  Frame();
  EXPECT_TRUE(State(A::Interact).released);
  EXPECT_FALSE(State(A::Interact).down);
  EXPECT_FALSE(State(A::Interact).pressed);
  EXPECT_EQ(State(A::Interact).durationHeld, 0.0f);
  EXPECT_EQ(State(A::Interact).value, 0.0f);
  Frame();
  EXPECT_FALSE(State(A::Interact).released);
}

TEST_F(InputTest, StrongestBindingGivesTheValueWithoutNewEdges) {
  device.PlugPad(0, "Pad");
  device.SetKey(KEY_D, true);
  // With the default 0.25 deadzone, 0.475 maps to (0.475 - 0.25) / 0.75 = 0.3.
  device.SetPadAxis(0, GAMEPAD_AXIS_LEFT_X, 0.25f + 0.3f * 0.75f);  // value 0.3
  Frame();
  // The key and the stick both hold MoveRight and the stronger one, the key at 1, gives the value.
  EXPECT_FLOAT_EQ(State(A::MoveRight).value, 1.0f);
  device.SetKey(KEY_D, false);
  // The stick still past its deadzone keeps the action down, so releasing the key changes only the
  // value and makes no edge.
  Frame();
  EXPECT_NEAR(State(A::MoveRight).value, 0.3f, 1e-5f);
  EXPECT_TRUE(State(A::MoveRight).down);
  EXPECT_FALSE(State(A::MoveRight).pressed);
  EXPECT_FALSE(State(A::MoveRight).released);
}

TEST_F(InputTest, PadBindingsNeedAConnectedPadOfPlayerOne) {
  device.PlugPad(0, "Pad");
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, true);
  device.SetKey(KEY_P, true);
  // Pad bindings read pad 7, which is not connected, so Jump stays up while the keyboard's Pause
  // still works.
  input.gamepadIndex = 7;
  Frame();
  EXPECT_FALSE(State(A::Jump).down);
  EXPECT_TRUE(State(A::Pause).down);

  input.gamepadIndex = 0;
  Frame();
  EXPECT_TRUE(State(A::Jump).pressed);

  // Pulling the pad out while its button is held ends the action with a released edge.
  device.UnplugPad(0);
  Frame();
  EXPECT_TRUE(State(A::Jump).released);
  EXPECT_FALSE(Input_PadConnected(&input, 0));
  // Pad 4 was never plugged in, so it reads as not connected.
  EXPECT_FALSE(Input_PadConnected(&input, 4));
}

TEST_F(InputTest, NoWindowMeansNothingIsDown) {
  device.PlugPad(0, "Pad");
  device.SetKey(KEY_SPACE, true);
  device.SetMouseButton(MOUSE_BUTTON_LEFT, true);
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, true);
  device.SetPadAxis(0, GAMEPAD_AXIS_LEFT_X, 1.0f);
  // Without a ready window no input counts, and even the plugged pad reads as not connected.
  device.SetWindowReady(false);
  Frame();
  EXPECT_TRUE(DownActions().empty());
  EXPECT_FALSE(Input_PadConnected(&input, 0));
}

TEST_F(InputTest, DisabledInputReadsNothingAndPressesAgainWhenEnabled) {
  device.SetKey(KEY_W, true);
  Frame();
  ASSERT_TRUE(State(A::MoveUp).down);
  // Disabling clears every action's state on the next frame, so enabling again with W still held
  // gives a fresh pressed edge.
  input.enabled = false;
  Frame();
  for (const ActionState& s : input.states) {
    EXPECT_FALSE(s.pressed || s.down || s.released);
    EXPECT_EQ(s.value, 0.0f);
    EXPECT_EQ(s.durationHeld, 0.0f);
  }
  input.enabled = true;
  Frame();
  EXPECT_TRUE(State(A::MoveUp).pressed);
}

TEST_F(InputTest, SimulatedInputAddsToTheRealOne) {
  // Simulated actions can be set down directly, with an optional value, and simulated keys and
  // mouse buttons go through the normal bindings: F holds Interact and the right mouse button
  // holds SecondaryAction.
  input.simulatedActionsDown[static_cast<int>(A::Custom2)] = true;
  input.simulatedActionVals[static_cast<int>(A::Custom3)] = 0.4f;
  input.simulatedActionsDown[static_cast<int>(A::Custom3)] = true;
  input.simulatedKeysDown[KEY_F] = true;
  input.simulatedMouseDown[MOUSE_BUTTON_RIGHT] = true;
  Frame();
  EXPECT_TRUE(DownActions().empty());  // ignored until switched on

  input.useSimulatedInput = true;
  Frame();
  EXPECT_EQ(DownActions(),
            (std::set<A>{A::Custom2, A::Custom3, A::Interact, A::SecondaryAction}));
  // A simulated action set down with no value reads 1, while Custom3 takes its given 0.4.
  EXPECT_FLOAT_EQ(State(A::Custom2).value, 1.0f);
  EXPECT_FLOAT_EQ(State(A::Custom3).value, 0.4f);
  EXPECT_TRUE(State(A::Custom2).pressed);
}

TEST_F(InputTest, ActionNamesAndAliasesIgnoreCase) {
  struct Case {
    const char* name;
    bool found;
    A action;
  };
  // Lookup ignores case and accepts aliases such as up, shoot and secondary, but not a hyphen in
  // place of the underscore, nor an empty name.
  const Case cases[] = {
      {"move_up", true, A::MoveUp},  {"UP", true, A::MoveUp},
      {"Shoot", true, A::Fire},      {"Secondary_Action", true, A::SecondaryAction},
      {"secondary", true, A::SecondaryAction}, {"CUSTOM4", true, A::Custom4},
      {"move-up", false, A::MoveUp}, {"", false, A::MoveUp},
  };
  for (const Case& c : cases) {
    A a = A::MoveUp;
    EXPECT_EQ(Builtin_ActionByName(c.name, &a), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(a, c.action) << c.name;
    }
  }
  // The name given back for SecondaryAction is the short form "secondary", while MoveRight keeps
  // its underscore.
  EXPECT_STREQ(Input_ActionName(A::SecondaryAction), "secondary");
  EXPECT_STREQ(Input_ActionName(A::MoveRight), "move_right");
}

TEST_F(InputTest, DefiningABuiltInNameRebindsItUnlessANamedActionShadowsIt) {
  const ActionMapping& jump = input.mappings[static_cast<int>(A::Jump)];
  // A name that matches a built-in in any case rebinds that built-in in place; no named action is
  // created.
  Input_DefineAction(&input, "JuMp", {Binding_Key(KEY_J)});
  EXPECT_TRUE(input.named.empty());
  ASSERT_EQ(jump.bindingCount, 1);
  EXPECT_EQ(jump.bindings[0].key, KEY_J);

  // Six bindings: repeats dropped for a built-in, the last one in slot 4.
  Input_DefineAction(&input, "jump",
                     {Binding_Key(KEY_A), Binding_Key(KEY_A), Binding_Key(KEY_B),
                      Binding_Key(KEY_C), Binding_Key(KEY_D), Binding_Key(KEY_E)});
  // Traced: A, A, B, C, D, E drops the second A, puts A, B, C in slots 0 to 2 and D in slot 3, and
  // then E overwrites slot 3.
  ASSERT_EQ(jump.bindingCount, 4);
  EXPECT_EQ(jump.bindings[2].key, KEY_C);
  EXPECT_EQ(jump.bindings[3].key, KEY_E);

  // A named action kept as given: the first four, repeats included.
  Input_DefineAction(&input, "dash",
                     {Binding_Key(KEY_A), Binding_Key(KEY_A), Binding_Key(KEY_B),
                      Binding_Key(KEY_C), Binding_Key(KEY_D), Binding_Key(KEY_E)});
  // A named action keeps its first four bindings as given, so A, A, B, C with the repeat kept.
  ASSERT_EQ(input.named.size(), 1u);
  EXPECT_EQ(input.named[0].mapping.bindingCount, 4);
  EXPECT_EQ(input.named[0].mapping.bindings[1].key, KEY_A);
  EXPECT_EQ(input.named[0].mapping.bindings[3].key, KEY_C);

  // Once a named action has the name, defining it again updates that entry and keeps its stored
  // name "JUMP", while the built-in Jump keeps A.
  input.named.push_back(Named_Action{"JUMP", {}, {}});
  Input_DefineAction(&input, "jump", {Binding_Key(KEY_K)});
  EXPECT_EQ(input.named[1].mapping.bindingCount, 1);
  EXPECT_EQ(input.named[1].name, "JUMP");
  EXPECT_EQ(jump.bindings[0].key, KEY_A);  // the built-in keeps its bindings
}

TEST_F(InputTest, NamedActionsHaveStatesAndShadowBuiltInsByName) {
  Input_DefineAction(&input, "Dash", {Binding_Key(KEY_Q)});
  device.SetKey(KEY_Q, true);
  // Simulated Space holds the built-in Fire through its default binding, which "Shoot" reaches
  // below.
  input.useSimulatedInput = true;
  input.simulatedKeysDown[KEY_SPACE] = true;
  Frame(0.25f);
  bool found = false;
  // Lookup by name ignores case and reports through found whether any action answered.
  ActionState dash = Input_ActionStateByName(&input, "dASH", &found);
  EXPECT_TRUE(found);
  EXPECT_TRUE(dash.pressed);
  EXPECT_FLOAT_EQ(dash.durationHeld, 0.25f);
  EXPECT_TRUE(Input_ActionStateByName(&input, "Shoot", &found).down);
  EXPECT_TRUE(found);

  // An unknown name gives an all-clear state and sets found to false.
  ActionState unknown = Input_ActionStateByName(&input, "nothing", &found);
  EXPECT_FALSE(found);
  EXPECT_FALSE(unknown.pressed || unknown.down || unknown.released);
  EXPECT_EQ(unknown.value, 0.0f);

  Input_DefineAction(&input, "fire", {Binding_Key(KEY_Z)});  // rebinds the built-in
  // A named "Jump" without bindings shadows the built-in, so "jump" reads the named state and not
  // the Space that still holds the built-in.
  input.named.push_back(Named_Action{"Jump", {}, {}});
  Frame();
  EXPECT_FALSE(Input_ActionStateByName(&input, "jump").down);  // shadowed

  // Disabled input leaves named states as they were.
  input.enabled = false;
  Frame();
  EXPECT_TRUE(Input_ActionStateByName(&input, "dash").down);
}

TEST_F(InputTest, ApplyingActionConfigsReplacesNamedActionsOnly) {
  Input_DefineAction(&input, "dash", {Binding_Key(KEY_Q)});
  // An empty config list leaves the named actions in place.
  Input_ApplyActionConfigs(&input, {});
  EXPECT_EQ(input.named.size(), 1u);

  // The default configs hold one entry per built-in action in enum order, named as
  // Input_ActionName gives them.
  std::vector<Input_ActionDef> defaults = Input_DefaultActionConfigs();
  ASSERT_EQ(defaults.size(), static_cast<size_t>(INPUT_ACTION_COUNT));
  EXPECT_EQ(defaults[6].name, "secondary");
  EXPECT_EQ(defaults[0].bindings.size(), 4u);
  EXPECT_TRUE(defaults[12].bindings.empty());

  Input_DefineAction(&input, "pause", {Binding_Key(KEY_O)});
  // A non-empty list replaces the named actions with its entries whose names are not built-ins; an
  // entry that names a built-in rebinds it, and a built-in absent from the list, such as pause,
  // keeps its bindings.
  Input_ApplyActionConfigs(&input, {{"map", {Binding_Key(KEY_M)}}, {"jump", {Binding_Key(KEY_U)}}});
  ASSERT_EQ(input.named.size(), 1u);
  EXPECT_EQ(input.named[0].name, "map");
  EXPECT_EQ(input.mappings[static_cast<int>(A::Jump)].bindings[0].key, KEY_U);
  EXPECT_EQ(input.mappings[static_cast<int>(A::Pause)].bindings[0].key, KEY_O);

  // Applying the defaults, all of them built-in names, leaves no named action and restores Jump's
  // Space binding.
  Input_ApplyActionConfigs(&input, defaults);
  EXPECT_TRUE(input.named.empty());
  EXPECT_EQ(input.mappings[static_cast<int>(A::Jump)].bindings[0].key, KEY_SPACE);
  Input_ActionConfigs_Destroy(&defaults);
  EXPECT_TRUE(defaults.empty());
}

// The fake reports pressed only for a frame in which the input was not yet held; after NextFrame
// an input still held reads down but not pressed.
TEST(FakeInputDeviceTest, PressedComesFromThePreviousFrame) {
  FakeInputDevice d;
  d.PlugPad(2, "Second Pad");
  d.SetKey(KEY_A, true);
  d.SetMouseButton(MOUSE_BUTTON_LEFT, true);
  d.SetPadButton(2, GAMEPAD_BUTTON_RIGHT_FACE_UP, true);
  EXPECT_TRUE(d.KeyPressed(KEY_A));
  EXPECT_TRUE(d.MouseButtonPressed(MOUSE_BUTTON_LEFT));
  EXPECT_TRUE(d.GamepadButtonPressed(2, GAMEPAD_BUTTON_RIGHT_FACE_UP));
  d.NextFrame();
  EXPECT_TRUE(d.KeyDown(KEY_A));
  EXPECT_FALSE(d.KeyPressed(KEY_A));
  EXPECT_FALSE(d.MouseButtonPressed(MOUSE_BUTTON_LEFT));
  EXPECT_TRUE(d.GamepadButtonDown(2, GAMEPAD_BUTTON_RIGHT_FACE_UP));
  EXPECT_FALSE(d.GamepadButtonPressed(2, GAMEPAD_BUTTON_RIGHT_FACE_UP));
  EXPECT_STREQ(d.GamepadName(2), "Second Pad");
  EXPECT_TRUE(d.GamepadAvailable(2));
  // Unplugging drops the pad's name and button state, and key codes out of range read as up.
  d.UnplugPad(2);
  EXPECT_FALSE(d.GamepadAvailable(2));
  EXPECT_EQ(d.GamepadName(2), nullptr);
  EXPECT_FALSE(d.GamepadButtonDown(2, GAMEPAD_BUTTON_RIGHT_FACE_UP));
  EXPECT_FALSE(d.KeyDown(-1));
  EXPECT_FALSE(d.KeyDown(100000));
}

TEST(InputDeviceTest, DefaultsToRaylibWhichSeesNoWindowHere) {
  FakeInputDevice fake;
  Input_SetDevice(&fake);
  EXPECT_EQ(Input_Device(), &fake);
  // Clearing the device brings back a different, default device, which sees no ready window in the
  // tests, so an update leaves every action up.
  Input_SetDevice(nullptr);
  EXPECT_NE(Input_Device(), &fake);
  EXPECT_FALSE(Input_Device()->WindowReady());
  InputSystem input;
  Input_Init(&input);
  Input_Update(&input, 0.016f);
  for (const ActionState& s : input.states) EXPECT_FALSE(s.down);
}

}  // namespace
