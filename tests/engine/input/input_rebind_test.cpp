// Rebinding: placing bindings with their conflict policies, the capture
// driven by the fake device, the player's bindings file and the script
// functions over them.

#include <gtest/gtest.h>
#include <raylib.h>

#include <filesystem>

#include "engine/input/input.h"
#include "engine/input/input_bindings.h"
#include "engine/input/input_device.h"
#include "engine/input/input_rebind.h"
#include "engine/project/project_apply.h"
#include "tests/engine/input/input_test_support.h"

namespace {

using A = InputAction;

class RebindTest : public FakeDeviceInputTest {
 protected:
  // An action's bindings as display texts joined by "|".
  std::string Texts(std::string_view action) {
    std::string out;
    const ActionMapping* m = Input_MappingByName(&input, action);
    for (int64_t i = 0; m && i < m->bindingCount; ++i)
      out += (i ? "|" : "") + InputBinding_DisplayName(m->bindings[i]);
    return out;
  }
};

TEST_F(RebindTest, SetBindingPlacesAndResolvesConflicts) {
  struct Case {
    const char* action;
    int64_t slot;
    InputBinding binding;
    Rebind_Conflicts policy;
    const char* changed;        // the action whose bindings are checked
    const char* texts;          // its bindings afterwards
    const char* other;          // another action affected
    const char* otherTexts;
  };
  const InputBinding none;
  const Case cases[] = {
      // Slot 0 takes the first binding of the same family.
      {"fire", 0, Binding_Key(KEY_Q), Rebind_Conflicts::Clear, "fire", "Q|Mouse Left|X", "jump", "Space|A"},
      {"fire", 0, Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_UP), Rebind_Conflicts::Clear, "fire",
       "Space|Mouse Left|Y", "interact", "E|F"},
      {"jump", 1, Binding_Key(KEY_ENTER), Rebind_Conflicts::Clear, "jump", "Enter|A", "confirm", "Space"},
      {"jump", 1, Binding_Key(KEY_ENTER), Rebind_Conflicts::Swap, "jump", "Enter|A", "confirm", "Space|Space"},
      {"jump", 1, Binding_Key(KEY_ENTER), Rebind_Conflicts::Allow, "jump", "Enter|A", "confirm", "Enter|Space"},
      // A new slot: appended, or dropped on a full action (true all the same).
      {"jump", 9, Binding_Key(KEY_J), Rebind_Conflicts::Clear, "jump", "Space|A|J", "fire", "Space|Mouse Left|X"},
      {"move_up", -1, Binding_Key(KEY_J), Rebind_Conflicts::Clear, "move_up",
       "W|Up Arrow|D-Pad Up|Left Stick Up", "jump", "Space|A"},
      // A None binding removes the slot; later ones move down.
      {"fire", 2, none, Rebind_Conflicts::Clear, "fire", "Space|X", "jump", "Space|A"},
      {"fire", 7, none, Rebind_Conflicts::Clear, "fire", "Space|Mouse Left|X", "jump", "Space|A"},
      // SPACE into slot 2 of an action holding SPACE in slot 1.
      {"interact", 2, Binding_Key(KEY_E), Rebind_Conflicts::Clear, "interact", "E|Y", "jump", "Space|A"},
      {"Shoot", 1, Binding_Key(KEY_W), Rebind_Conflicts::Clear, "fire", "W|Mouse Left|X", "move_up",
       "Up Arrow|D-Pad Up|Left Stick Up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " slot " + std::to_string(c.slot));
    Input_Init(&input);
    EXPECT_TRUE(Input_SetBinding(&input, c.action, c.slot, c.binding, c.policy));
    EXPECT_EQ(Texts(c.changed), c.texts);
    EXPECT_EQ(Texts(c.other), c.otherTexts);
  }
  Input_Init(&input);
  EXPECT_FALSE(Input_SetBinding(&input, "nope", 1, Binding_Key(KEY_Q), Rebind_Conflicts::Clear));
  EXPECT_FALSE(Input_SetBinding(&input, "move-up", 1, Binding_Key(KEY_Q), Rebind_Conflicts::Clear));
}

TEST_F(RebindTest, ConflictsListNamedActionsFirstAndShadowedBuiltInsNever) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Input_Conflicts(&input, Binding_Key(KEY_SPACE)), (V{"jump", "fire", "confirm"}));
  // A named action spelled like a built-in one (defining by name would
  // rebind the built-in, so it is placed directly).
  input.named.push_back(Named_Action{"Jump", {}, {}});
  Input_DefineAction(&input, "Jump", {Binding_Key(KEY_SPACE)});
  EXPECT_EQ(Input_Conflicts(&input, Binding_Key(KEY_SPACE)), (V{"Jump", "fire", "confirm"}));
  Input_DefineAction(&input, "Jump", {Binding_Key(KEY_K)});
  EXPECT_EQ(Input_Conflicts(&input, Binding_Key(KEY_SPACE)), (V{"fire", "confirm"}));
  EXPECT_EQ(Input_Conflicts(&input, Binding_Key(KEY_Q)), V{});
}

TEST_F(RebindTest, CaptureArmsOnReleaseTakesInputsAndCancels) {
  device.PlugPad(0, "Pad");
  // The key that opened the menu is still held: nothing is taken until it
  // is let go, and a trigger held at its end stop does not matter.
  device.SetKey(KEY_ENTER, true);
  device.SetPadAxis(0, GAMEPAD_AXIS_LEFT_TRIGGER, 1.0f);
  ASSERT_TRUE(Input_RebindListen(&input, "jump", 1, Rebind_Device::Any, Rebind_Conflicts::Clear, KEY_ESCAPE));
  Frame();
  EXPECT_TRUE(input.isListeningForRebind);
  EXPECT_FALSE(input.rebind.armed);
  Frame();  // still held
  EXPECT_FALSE(input.rebind.armed);
  device.SetKey(KEY_ENTER, false);
  Frame();
  EXPECT_TRUE(input.rebind.armed);
  // A stick only half-way is not taken; pushed left, it is.
  device.SetPadAxis(0, GAMEPAD_AXIS_RIGHT_X, -0.5f);
  Frame();
  EXPECT_TRUE(input.rebind.listening);
  device.SetPadAxis(0, GAMEPAD_AXIS_RIGHT_X, -0.9f);
  Frame();
  EXPECT_FALSE(input.rebind.listening);
  EXPECT_EQ(input.rebind.result, Rebind_Result::Bound);
  EXPECT_EQ(Texts("jump"), "Right Stick Left|A");
  const InputBinding& b = input.mappings[static_cast<int>(A::Jump)].bindings[0];
  EXPECT_EQ(b.gamepadAxis, GAMEPAD_AXIS_RIGHT_X);
  EXPECT_FALSE(b.axisPositive);
  EXPECT_FLOAT_EQ(b.axisDeadzone, 0.25f);
  device.SetPadAxis(0, GAMEPAD_AXIS_RIGHT_X, 0);
  Frame();

  // Escape cancels an Any capture; a Gamepad capture ignores it.
  ASSERT_TRUE(Input_RebindListen(&input, "jump", 1, Rebind_Device::Gamepad, Rebind_Conflicts::Clear, KEY_ESCAPE));
  Frame();
  device.SetKey(KEY_ESCAPE, true);
  Frame();
  EXPECT_TRUE(input.rebind.listening);
  device.SetKey(KEY_ESCAPE, false);
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_UP, true);
  Frame();
  EXPECT_EQ(Texts("jump"), "Y|A");
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_UP, false);
  Frame();
  ASSERT_TRUE(Input_RebindListen(&input, "jump", 1, Rebind_Device::Any, Rebind_Conflicts::Clear, KEY_ESCAPE));
  Frame();
  device.SetKey(KEY_ESCAPE, true);
  Frame();
  EXPECT_FALSE(input.rebind.listening);
  EXPECT_EQ(input.rebind.result, Rebind_Result::Cancelled);
  EXPECT_EQ(Texts("jump"), "Y|A");
  device.SetKey(KEY_ESCAPE, false);
  Frame();

  // A keyboard-and-mouse capture never takes the pad.
  ASSERT_TRUE(Input_RebindListen(&input, "fire", 0, Rebind_Device::Keyboard_Mouse, Rebind_Conflicts::Clear, KEY_ESCAPE));
  Frame();
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, true);
  Frame();
  EXPECT_TRUE(input.rebind.listening);
  device.SetMouseButton(MOUSE_BUTTON_MIDDLE, true);
  Frame();
  EXPECT_EQ(Texts("fire"), "Mouse Middle|Mouse Left|X");
  EXPECT_FALSE(Input_RebindListen(&input, "nope", 0, Rebind_Device::Any, Rebind_Conflicts::Clear, KEY_ESCAPE));
}

TEST_F(RebindTest, LastDeviceFollowsPressesAndTheGamepadWins) {
  device.PlugPad(0, "Pad");
  EXPECT_EQ(input.rebind.lastDevice, Rebind_Device::Any);
  device.SetKey(KEY_Q, true);
  Frame();
  EXPECT_EQ(input.rebind.lastDevice, Rebind_Device::Keyboard_Mouse);
  device.SetPadButton(0, GAMEPAD_BUTTON_LEFT_THUMB, true);
  Frame();
  EXPECT_EQ(input.rebind.lastDevice, Rebind_Device::Gamepad);
  device.SetMouseButton(MOUSE_BUTTON_LEFT, true);
  Frame();
  EXPECT_EQ(input.rebind.lastDevice, Rebind_Device::Keyboard_Mouse);
  device.SetKey(KEY_W, true);
  device.SetPadButton(0, GAMEPAD_BUTTON_LEFT_THUMB, false);
  Frame();
  device.SetPadButton(0, GAMEPAD_BUTTON_LEFT_THUMB, true);
  device.SetKey(KEY_E, true);
  Frame();
  EXPECT_EQ(input.rebind.lastDevice, Rebind_Device::Gamepad);
}

TEST_F(RebindTest, BindingsFileReadsWhatItCanAndNeverCreatesActions) {
  Input_DefineAction(&input, "dash", {Binding_Key(KEY_Q)});
  Input_ApplyUserBindingsText(&input, R"({"actions": [
      {"name": "jump"},
      {"name": "ghost", "bindings": [{"key": "G"}]},
      {"name": "DASH", "bindings": [{"key": "F13"}, 7, {"mouse": "side"}, {"axis": "left_x", "positive": true}]},
      "junk",
      {"name": "shoot", "bindings": [{"key": "Z"}]}]})");
  EXPECT_EQ(Texts("jump"), "");
  EXPECT_EQ(Input_FindNamed(&input, "ghost"), -1);
  EXPECT_EQ(Texts("dash"), "Mouse Side|Left Stick Right");
  EXPECT_EQ(Texts("fire"), "Z");
  for (const char* broken : {"{\"actions\": [", "[1]", R"({"actions": 3})"}) {
    Input_ApplyUserBindingsText(&input, broken);
    EXPECT_EQ(Texts("fire"), "Z");
  }
  // A named action spelled like a built-in is written once, under its name.
  input.named.push_back(Named_Action{"Jump", {}, {}});
  Input_DefineAction(&input, "Jump", {Binding_Key(KEY_K)});
  std::string text = Input_UserBindingsText(&input);
  EXPECT_NE(text.find("\n  {\"name\": \"Jump\", \"bindings\": [{\"key\": \"K\"}]}"), std::string::npos);
  EXPECT_EQ(text.find("\"jump\""), std::string::npos);
  EXPECT_NE(text.find("\n  {\"name\": \"custom1\", \"bindings\": []}"), std::string::npos);
}

// --- Scripts and the file on disk ----------------------------------------------

class RebindScriptTest : public InputGameTest {
 protected:
  void SetUp() override {
    InputGameTest::SetUp();
    ProjectConfig none;
    Project_ApplyInput(game, &none, false);  // built-in defaults, saving on
  }
};

TEST_F(RebindScriptTest, SetBindingRewritesTheBindingsFile) {
  EXPECT_EQ(Eval(R"(Input.set_binding("jump", 1, {key = "w"}))"), "true");
  std::string file = UserFile("input_bindings.json");
  EXPECT_EQ(file.rfind("{\"actions\": [", 0), 0u);
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file.substr(file.size() - 4), "\n]}\n");
  EXPECT_NE(file.find("\n  {\"name\": \"jump\", \"bindings\": [{\"key\": \"W\"}, {\"button\": \"RIGHT_FACE_DOWN\"}]}"),
            std::string::npos);
  EXPECT_NE(file.find("\n  {\"name\": \"move_up\", \"bindings\": [{\"key\": \"UP\"}, {\"button\": \"LEFT_FACE_UP\"}, "
                      "{\"axis\": \"LEFT_Y\", \"positive\": false, \"deadzone\": 0.25}]}"),
            std::string::npos);

  // The file applies to a fresh game reading it.
  InputSystem other;
  Input_Init(&other);
  Input_LoadUserBindings(&other);
  EXPECT_EQ(other.mappings[static_cast<int>(A::Jump)].bindings[0].key, KEY_W);
  EXPECT_EQ(other.mappings[static_cast<int>(A::MoveUp)].bindingCount, 3);
  InputSystem_Destroy(&other);
}

TEST_F(RebindScriptTest, AFailedWriteKeepsTheOldFile) {
  ASSERT_EQ(Eval(R"(Input.save_bindings())"), "true");
  std::string before = UserFile("input_bindings.json");
  // The temporary file cannot be made: a folder is in its place.
  std::filesystem::create_directory(user / "input_bindings.json.tmp");
  EXPECT_EQ(Eval(R"(Input.set_binding("jump", 1, {key = "w"}))"), "true");
  EXPECT_EQ(Eval(R"(Input.save_bindings())"), "false");
  EXPECT_EQ(UserFile("input_bindings.json"), before);
  EXPECT_NE(before.find("{\"key\": \"SPACE\"}"), std::string::npos);
}

TEST_F(RebindScriptTest, ScriptFunctionsOverTheBindings) {
  struct Case {
    const char* expr;
    const char* result;
  };
  const Case cases[] = {
      {R"(Input.binding_text("jump"))", "Space / A"},
      {R"(Input.binding_text("jump", 2))", "A"},
      {R"(Input.binding_text("jump", 3))", "-"},
      {R"(Input.binding_text("custom1"))", "-"},
      {R"(Input.binding_text("nope"))", "-"},
      {R"(#Input.get_bindings("fire"))", "3"},
      {R"(Input.get_bindings("fire")[1].device .. Input.get_bindings("fire")[1].key .. Input.get_bindings("fire")[1].name)",
       "keySPACESPACE"},
      {R"(Input.get_bindings("fire")[2].mouse .. "/" .. Input.get_bindings("fire")[2].text)", "LEFT/Mouse Left"},
      {R"(Input.get_bindings("fire")[3].button .. "/" .. Input.get_bindings("fire")[3].text)", "RIGHT_FACE_LEFT/X"},
      {R"(Input.get_bindings("move_up")[4].positive)", "false"},
      {R"(#Input.get_bindings(42))", "0"},
      {R"(table.concat(Input.find_conflicts({key = "space"}), ","))", "jump,fire,confirm"},
      {R"(#Input.find_conflicts({button = "nope"}))", "0"},
      {R"(#Input.find_conflicts("space"))", "0"},
      {R"(#Input.get_actions())", "16"},
      {R"(Input.get_actions()[7])", "secondary"},
      {R"(Input.last_device())", "keyboard"},
      {R"(Input.is_listening())", "false"},
      {R"(Input.set_binding(42, 1, {key = "w"}))", "false"},
      {R"(Input.listen("nope"))", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.result) << c.expr;

  EXPECT_EQ(Eval(R"(Input.set_binding("jump", 2, nil))"), "true");
  EXPECT_EQ(Eval(R"(Input.binding_text("jump"))"), "Space");
  EXPECT_EQ(Eval(R"(Input.set_binding("jump", 1, {key = "enter"}, "swap"))"), "true");
  EXPECT_EQ(Eval(R"(Input.binding_text("confirm"))"), "Space / Space");

  // Resetting by name: aliases do not match the defaults' names.
  EXPECT_EQ(Run(R"(Input.set_binding("fire", 1, {key = "q"}))"), "ok");
  EXPECT_EQ(Run(R"(Input.reset_bindings("shoot"))"), "ok");
  EXPECT_EQ(Eval(R"(Input.binding_text("fire"))"), "Q / Mouse Left / X");
  EXPECT_EQ(Run(R"(Input.reset_bindings("FIRE"))"), "ok");
  EXPECT_EQ(Eval(R"(Input.binding_text("fire"))"), "Space / Mouse Left / X");
  EXPECT_EQ(Run(R"(Input.reset_bindings())"), "ok");
  EXPECT_EQ(Eval(R"(Input.binding_text("jump"))"), "Space / A");
  EXPECT_EQ(Eval(R"(Input.binding_text("confirm"))"), "Enter / Space");
}

TEST_F(RebindScriptTest, ListenDeliversItsResultOnceThroughTheFrame) {
  device.PlugPad(0, "Pad");
  device.SetKey(KEY_ENTER, true);  // the key that opened the menu
  ASSERT_EQ(Run(R"(results = {}
      ok = Input.listen("jump", {slot = 1, on_done = function(r, t) results[#results + 1] = r .. ":" .. tostring(t) end}))"),
            "ok");
  EXPECT_EQ(Eval("ok"), "true");
  Frame();
  device.SetKey(KEY_SPACE, true);
  Frame();
  EXPECT_EQ(Eval("#results"), "0");  // not armed: Enter is still held
  device.SetKey(KEY_ENTER, false);
  device.SetKey(KEY_SPACE, false);
  Frame();
  device.SetPadAxis(0, GAMEPAD_AXIS_RIGHT_X, -1.0f);
  Frame();
  EXPECT_EQ(Eval("table.concat(results, ',')"), "bound:Right Stick Left");
  Frame();
  EXPECT_EQ(Eval("#results"), "1");
  EXPECT_NE(UserFile("input_bindings.json").find("{\"axis\": \"RIGHT_X\", \"positive\": false, \"deadzone\": 0.25}"),
            std::string::npos);
  device.SetPadAxis(0, GAMEPAD_AXIS_RIGHT_X, 0);
  Frame();

  // Escape cancels with ("cancelled", nil); a cancel name that is no key
  // means Escape.
  ASSERT_EQ(Run(R"(Input.listen("jump", {cancel = "nokey", on_done = function(r, t) results[#results + 1] = r .. ":" .. tostring(t) end}))"),
            "ok");
  Frame();
  device.SetKey(KEY_ESCAPE, true);
  Frame();
  EXPECT_EQ(Eval("results[2]"), "cancelled:nil");
  device.SetKey(KEY_ESCAPE, false);
  Frame();

  // device = "mouse" takes keys and mouse buttons, never the pad.
  ASSERT_EQ(Run(R"(Input.listen("fire", {device = "mouse", slot = 2}))"), "ok");
  Frame();
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_UP, true);
  Frame();
  EXPECT_EQ(Eval("Input.is_listening()"), "true");
  device.SetMouseButton(MOUSE_BUTTON_RIGHT, true);
  Frame();
  EXPECT_EQ(Eval("Input.is_listening()"), "false");
  EXPECT_EQ(Eval(R"(Input.binding_text("fire", 2))"), "Mouse Right");
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_UP, false);
  device.SetMouseButton(MOUSE_BUTTON_RIGHT, false);
  Frame();

  // cancel_listen: the callback runs at the next delivery; a failing one is
  // reported once.
  ASSERT_EQ(Run(R"(Input.listen("jump", {on_done = function() error("boom") end}))"), "ok");
  EXPECT_EQ(Eval("Input.is_listening()"), "true");
  LogCapture log;
  Run("Input.cancel_listen()");
  Frame();
  Frame();
  EXPECT_EQ(log.Count(LogLevel::Error, "Input.listen on_done:"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "boom"), 1);
}

// A project's actions reach the game: named ones by name, with unknown
// input names dropped, and they become the defaults scripts list.
TEST_F(RebindScriptTest, ProjectActionsAreApplied) {
  ProjectConfig config;
  ASSERT_TRUE(Project_ParseConfig(R"({"input": {"actions": [
      {"name": "dash", "bindings": [{"key": "q"}, {"key": "nope"}, {"button": "RIGHT_THUMB"}]},
      {"name": "jump", "bindings": [{"axis": "LEFT_Y", "positive": true, "deadzone": 0.5}]}]}})",
                                  &config));
  user.Write("input_bindings.json", R"({"actions": [{"name": "dash", "bindings": [{"key": "z"}]}]})");
  Project_ApplyInput(game, &config, false);
  EXPECT_EQ(Eval(R"(Input.binding_text("dash"))"), "Q / R3");
  EXPECT_EQ(Eval(R"(Input.binding_text("jump"))"), "Left Stick Down");
  EXPECT_EQ(Eval(R"(table.concat(Input.get_actions(), ","))"), "dash,jump");
  Project_ApplyInput(game, &config, true);  // playing: the player's file wins
  EXPECT_EQ(Eval(R"(Input.binding_text("dash"))"), "Z");
  EXPECT_TRUE(game->input.rebind.autoSave);
}

}  // namespace
