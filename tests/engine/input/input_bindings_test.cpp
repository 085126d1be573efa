// Bindings as text: display names, the JSON object of one binding, and the
// names scripts and files use.

#include <gtest/gtest.h>
#include <raylib.h>

#include <memory_resource>

#include "engine/input/input.h"
#include "engine/input/input_bindings.h"

namespace {

// Each kind has its own naming. Keys are title-cased, with some spelled out (numpad, arrows, Win),
// mouse buttons get a "Mouse " prefix, and pad inputs get their printed labels. Codes outside a
// kind's names give "" for keys, a bare "Mouse " for mouse, and "Pad ?" or "Axis ?" for the pad. A
// default binding gives "-".
TEST(BindingDisplayName, TextsByKind) {
  InputBinding none;
  // Built from an axis index the names do not cover, so it reads "Axis ?" whatever its direction
  // and deadzone.
  InputBinding badAxis = Binding_PadAxis(9, true, 0.25f);
  struct Case {
    InputBinding binding;
    const char* text;
  };
  const Case cases[] = {
      {Binding_Key(KEY_LEFT_CONTROL), "Left Control"}, {Binding_Key(KEY_CAPS_LOCK), "Caps Lock"},
      {Binding_Key(KEY_KP_ENTER), "Numpad Enter"},     {Binding_Key(KEY_KP_DECIMAL), "Numpad Decimal"},
      {Binding_Key(KEY_TAB), "Tab"},                   {Binding_Key(KEY_F11), "F11"},
      {Binding_Key(KEY_ONE), "One"},                   {Binding_Key(KEY_W), "W"},
      {Binding_Key(KEY_SPACE), "Space"},               {Binding_Key(KEY_PAGE_UP), "Page Up"},
      {Binding_Key(KEY_KB_MENU), "Kb Menu"},           {Binding_Key(KEY_NULL), "Null"},
      {Binding_Key(KEY_UP), "Up Arrow"},               {Binding_Key(KEY_LEFT_SUPER), "Left Win"},
      {Binding_Key(KEY_BACKSLASH), "\\"},              {Binding_Key(KEY_GRAVE), "`"},
      {Binding_Key(KEY_KP_0), "Numpad 0"},             {Binding_Key(1000), ""},
      {Binding_Mouse(MOUSE_BUTTON_RIGHT), "Mouse Right"},
      {Binding_Mouse(MOUSE_BUTTON_FORWARD), "Mouse Forward"},
      {Binding_Mouse(9), "Mouse "},
      {Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_DOWN), "A"},
      {Binding_PadButton(GAMEPAD_BUTTON_LEFT_FACE_UP), "D-Pad Up"},
      {Binding_PadButton(GAMEPAD_BUTTON_MIDDLE_RIGHT), "Start"},
      {Binding_PadButton(GAMEPAD_BUTTON_UNKNOWN), "Pad ?"},
      {Binding_PadButton(40), "Pad ?"},
      {Binding_PadAxis(GAMEPAD_AXIS_LEFT_Y, false, 0), "Left Stick Up"},
      {Binding_PadAxis(GAMEPAD_AXIS_RIGHT_X, true, 0), "Right Stick Right"},
      {Binding_PadAxis(GAMEPAD_AXIS_LEFT_TRIGGER, false, 0), "LT"},
      {badAxis, "Axis ?"},
      {none, "-"},
  };
  // The expected text is streamed so that a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(InputBinding_DisplayName(c.binding), c.text) << c.text;
  // title_case splits on underscores and keeps only each word's first letter upper; "_AB__C" shows
  // that empty words still leave their spaces, a leading one included.
  EXPECT_EQ(title_case("LEFT_SHIFT"), "Left Shift");
  EXPECT_EQ(title_case("F1"), "F1");
  EXPECT_EQ(title_case("_AB__C"), " Ab  C");
}

// Input_Init loads the built-in defaults and slots are listed in order, so these texts also fix
// the order of the defaults: keys first, then the pad.
TEST(BindingDisplayName, DefaultBindingsOfJumpAndMoveUp) {
  InputSystem input;
  Input_Init(&input);
  auto texts = [&](InputAction a) {
    std::string out;
    const ActionMapping& m = input.mappings[static_cast<int>(a)];
    for (int64_t i = 0; i < m.bindingCount; ++i) out += (i ? "|" : "") + InputBinding_DisplayName(m.bindings[i]);
    return out;
  };
  EXPECT_EQ(texts(InputAction::Jump), "Space|A");
  EXPECT_EQ(texts(InputAction::MoveUp), "W|Up Arrow|D-Pad Up|Left Stick Up");
}

// An axis writes its direction and its deadzone with two decimals (0.3f becomes 0.30). A default
// binding writes "{}", a key with no name writes an empty name, and a device type out of range
// writes nothing.
TEST(BindingJson, WritesEachKind) {
  struct Case {
    InputBinding binding;
    const char* json;
  };
  InputBinding strange;
  strange.deviceType = static_cast<InputDeviceType>(9);
  const Case cases[] = {
      {InputBinding{}, "{}"},
      {Binding_Key(KEY_SPACE), R"({"key": "SPACE"})"},
      {Binding_Key(KEY_NULL), R"({"key": "KEY_NULL"})"},
      {Binding_Key(1000), R"({"key": ""})"},
      {Binding_Mouse(MOUSE_BUTTON_SIDE), R"({"mouse": "SIDE"})"},
      {Binding_PadButton(GAMEPAD_BUTTON_RIGHT_THUMB), R"({"button": "RIGHT_THUMB"})"},
      {Binding_PadAxis(GAMEPAD_AXIS_LEFT_Y, false, 0.3f),
       R"({"axis": "LEFT_Y", "positive": false, "deadzone": 0.30})"},
      {Binding_PadAxis(GAMEPAD_AXIS_RIGHT_TRIGGER, true, 0.25f),
       R"({"axis": "RIGHT_TRIGGER", "positive": true, "deadzone": 0.25})"},
      {strange, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    InputBinding_WriteJSON(&out, c.binding);
    EXPECT_EQ(out, c.json);
  }
}

// A field whose value is not a string, or is empty, is passed over for the next one, names match
// in any case, and a name that is no input fails. A missing deadzone is 0.25, and fields of the
// wrong type are ignored: positive 1 stays false and deadzone "x" stays 0.25.
TEST(BindingJson, ReadsTheFirstNamedKey) {
  struct Case {
    const char* json;
    bool ok;
    InputBinding binding;
  };
  const Case cases[] = {
      {R"({"key": "space"})", true, Binding_Key(KEY_SPACE)},
      {R"({"key": "F13"})", false, Binding_Key(0)},
      {R"({"key": 5, "mouse": "right"})", true, Binding_Mouse(MOUSE_BUTTON_RIGHT)},
      {R"({"key": "", "button": "left_thumb"})", true, Binding_PadButton(GAMEPAD_BUTTON_LEFT_THUMB)},
      {R"({"button": "nope"})", false, Binding_PadButton(0)},
      {R"({"axis": "LEFT_X"})", true, Binding_PadAxis(GAMEPAD_AXIS_LEFT_X, false, 0.25f)},
      {R"({"axis": "LEFT_X", "deadzone": 1})", true, Binding_PadAxis(GAMEPAD_AXIS_LEFT_X, false, 1.0f)},
      {R"({"axis": "right_y", "positive": true, "deadzone": 0.4})", true,
       Binding_PadAxis(GAMEPAD_AXIS_RIGHT_Y, true, 0.4f)},
      {R"({"axis": "RIGHT_Y", "positive": 1, "deadzone": "x"})", true,
       Binding_PadAxis(GAMEPAD_AXIS_RIGHT_Y, false, 0.25f)},
      {"{}", false, InputBinding{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The parsed tree lives in this arena, so one is made per case and outlives the read.
    std::pmr::monotonic_buffer_resource memory;
    InputBinding b;
    EXPECT_EQ(InputBinding_FromJSON(Json_Parse(c.json, &memory), &b), c.ok);
    // Failed reads are checked too: the expected Binding_Key(0) and Binding_PadButton(0) require
    // the device of the tried field to be set.
    EXPECT_EQ(b.deviceType, c.binding.deviceType);
    EXPECT_TRUE(Binding_SameInput(b, c.binding, true));
    EXPECT_FLOAT_EQ(b.axisDeadzone, c.binding.axisDeadzone);
  }
}

}  // namespace
