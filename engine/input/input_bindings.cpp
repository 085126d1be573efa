/*
 * Converts bindings to and from text. Raylib constant names without their prefixes serve as the
 * saved form, JSON objects are built on those names, and readable labels are made for prompts. Key
 * names live in a code-to-name table searched both ways. Mouse buttons, pad buttons and axes are
 * looked up by position, with each table's index equal to the raylib value. InputBinding_WriteJSON
 * writes the names that InputBinding_FromJSON reads back through InputBinding_FromNames.
 */
#include "engine/input/input_bindings.h"

#include <cstdio>

#include "engine/base/json_writer.h"

namespace {

// The key table is searched linearly both ways, so codes may appear in any order.
struct KeyName {
  int code;
  const char* name;
};

// raylib's keys in its own order.
constexpr KeyName kKeys[] = {
    {0, "KEY_NULL"}, {39, "APOSTROPHE"}, {44, "COMMA"}, {45, "MINUS"}, {46, "PERIOD"},
    {47, "SLASH"}, {48, "ZERO"}, {49, "ONE"}, {50, "TWO"}, {51, "THREE"}, {52, "FOUR"},
    {53, "FIVE"}, {54, "SIX"}, {55, "SEVEN"}, {56, "EIGHT"}, {57, "NINE"}, {59, "SEMICOLON"},
    {61, "EQUAL"}, {65, "A"}, {66, "B"}, {67, "C"}, {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"},
    {72, "H"}, {73, "I"}, {74, "J"}, {75, "K"}, {76, "L"}, {77, "M"}, {78, "N"}, {79, "O"},
    {80, "P"}, {81, "Q"}, {82, "R"}, {83, "S"}, {84, "T"}, {85, "U"}, {86, "V"}, {87, "W"},
    {88, "X"}, {89, "Y"}, {90, "Z"}, {91, "LEFT_BRACKET"}, {92, "BACKSLASH"},
    {93, "RIGHT_BRACKET"}, {96, "GRAVE"}, {32, "SPACE"}, {256, "ESCAPE"}, {257, "ENTER"},
    {258, "TAB"}, {259, "BACKSPACE"}, {260, "INSERT"}, {261, "DELETE"}, {262, "RIGHT"},
    {263, "LEFT"}, {264, "DOWN"}, {265, "UP"}, {266, "PAGE_UP"}, {267, "PAGE_DOWN"},
    {268, "HOME"}, {269, "END"}, {280, "CAPS_LOCK"}, {281, "SCROLL_LOCK"}, {282, "NUM_LOCK"},
    {283, "PRINT_SCREEN"}, {284, "PAUSE"}, {290, "F1"}, {291, "F2"}, {292, "F3"}, {293, "F4"},
    {294, "F5"}, {295, "F6"}, {296, "F7"}, {297, "F8"}, {298, "F9"}, {299, "F10"},
    {300, "F11"}, {301, "F12"}, {340, "LEFT_SHIFT"}, {341, "LEFT_CONTROL"}, {342, "LEFT_ALT"},
    {343, "LEFT_SUPER"}, {344, "RIGHT_SHIFT"}, {345, "RIGHT_CONTROL"}, {346, "RIGHT_ALT"},
    {347, "RIGHT_SUPER"}, {348, "KB_MENU"}, {320, "KP_0"}, {321, "KP_1"}, {322, "KP_2"},
    {323, "KP_3"}, {324, "KP_4"}, {325, "KP_5"}, {326, "KP_6"}, {327, "KP_7"}, {328, "KP_8"},
    {329, "KP_9"}, {330, "KP_DECIMAL"}, {331, "KP_DIVIDE"}, {332, "KP_MULTIPLY"},
    {333, "KP_SUBTRACT"}, {334, "KP_ADD"}, {335, "KP_ENTER"}, {336, "KP_EQUAL"}, {4, "BACK"},
    {5, "MENU"}, {24, "VOLUME_UP"}, {25, "VOLUME_DOWN"},
};

// The position in each of these tables is the raylib value, so entries must not be reordered.
constexpr const char* kMouse[] = {"LEFT", "RIGHT", "MIDDLE", "SIDE", "EXTRA", "FORWARD", "BACK"};
constexpr const char* kPadButtons[] = {
    "UNKNOWN", "LEFT_FACE_UP", "LEFT_FACE_RIGHT", "LEFT_FACE_DOWN", "LEFT_FACE_LEFT",
    "RIGHT_FACE_UP", "RIGHT_FACE_RIGHT", "RIGHT_FACE_DOWN", "RIGHT_FACE_LEFT",
    "LEFT_TRIGGER_1", "LEFT_TRIGGER_2", "RIGHT_TRIGGER_1", "RIGHT_TRIGGER_2", "MIDDLE_LEFT",
    "MIDDLE", "MIDDLE_RIGHT", "LEFT_THUMB", "RIGHT_THUMB"};
constexpr const char* kAxes[] = {"LEFT_X", "LEFT_Y", "RIGHT_X", "RIGHT_Y", "LEFT_TRIGGER",
                                 "RIGHT_TRIGGER"};

template <size_t N>
std::string_view name_at(const char* const (&table)[N], int index) {
  // Negative or too-large values give "", which callers treat as unknown.
  return index >= 0 && index < (int)N ? table[index] : "";
}

// Only ASCII a..z are folded, so "left_shift" matches "LEFT_SHIFT". The table side must already be
// upper case.
bool upper_equal(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

template <size_t N>
int index_of(const char* const (&table)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (upper_equal(name, table[i])) return (int)i;
  return -1;
}

}  // namespace

std::string_view Input_KeyName(int key) {
  for (const KeyName& k : kKeys)
    if (k.code == key) return k.name;
  return "";
}

std::string_view Input_MouseName(int button) { return name_at(kMouse, button); }
std::string_view Input_PadButtonName(int button) { return name_at(kPadButtons, button); }
std::string_view Input_AxisName(int axis) { return name_at(kAxes, axis); }

// Returns -1 for unknown names; "key_null" gives 0.
int Input_KeyByName(std::string_view name) {
  for (const KeyName& k : kKeys)
    if (upper_equal(name, k.name)) return k.code;
  return -1;
}

// The device word is matched exactly and case-sensitively. An unknown name still writes a binding
// of that device with code 0 and returns false. An unknown device writes a None binding, and false
// comes from code staying -1.
bool InputBinding_FromNames(std::string_view device, std::string_view name, bool positive,
                            float deadzone, InputBinding* out) {
  int code = -1;
  if (device == "key") {
    code = Input_KeyByName(name);
    *out = Binding_Key(code < 0 ? 0 : code);
  } else if (device == "mouse") {
    code = index_of(kMouse, name);
    *out = Binding_Mouse(code < 0 ? 0 : code);
  } else if (device == "button") {
    code = index_of(kPadButtons, name);
    *out = Binding_PadButton(code < 0 ? 0 : code);
  } else if (device == "axis") {
    code = index_of(kAxes, name);
    *out = Binding_PadAxis(code < 0 ? 0 : code, positive, deadzone);
  } else {
    *out = InputBinding{};
  }
  return code >= 0;
}

// Examples of the output: {"key": "SPACE"}, or {"axis": "LEFT_Y", "positive": false, "deadzone":
// 0.25}. A code with no name is written as an empty string, which InputBinding_FromJSON then
// skips. An unlisted kind appends nothing.
void InputBinding_WriteJSON(std::string* out, const InputBinding& b) {
  auto named = [out](const char* key, std::string_view name) {
    *out += "{\"";
    *out += key;
    *out += "\": \"";
    *out += name;
    *out += "\"";
  };
  switch (b.deviceType) {
    case InputDeviceType::None: *out += "{}"; return;
    case InputDeviceType::KeyboardKey: named("key", Input_KeyName(b.key)); break;
    case InputDeviceType::MouseButton: named("mouse", Input_MouseName(b.mouseButton)); break;
    case InputDeviceType::GamepadButton:
      named("button", Input_PadButtonName(b.gamepadButton));
      break;
    case InputDeviceType::GamepadAxis: {
      named("axis", Input_AxisName(b.gamepadAxis));
      char tail[64];
      // The deadzone is written to two decimals, so a finer value is rounded when saved.
      std::snprintf(tail, sizeof tail, ", \"positive\": %s, \"deadzone\": %.2f",
                    b.axisPositive ? "true" : "false", (double)b.axisDeadzone);
      *out += tail;
      break;
    }
    default: return;
  }
  *out += "}";
}

bool InputBinding_FromJSON(const JsonValue* object, InputBinding* out) {
  static constexpr const char* DEVICES[] = {"key", "mouse", "button", "axis"};
  // Devices are tried in the order key, mouse, button, axis, and the first one with a non-empty
  // string decides the binding.
  for (const char* device : DEVICES) {
    std::string_view name;
    if (!Json_GetString(object, device, &name) || name.empty()) continue;
    // Positive starts as false and the deadzone as INPUT_DEFAULT_DEADZONE before the lookups. Both
    // are read for every device, but only an axis binding keeps them.
    bool positive = false;
    Json_GetBool(object, "positive", &positive);
    double deadzone = INPUT_DEFAULT_DEADZONE;
    Json_GetNumber(object, "deadzone", &deadzone);
    return InputBinding_FromNames(device, name, positive, (float)deadzone, out);
  }
  *out = InputBinding{};
  return false;
}

// Underscores become spaces, and a capital letter is lowercased unless it opens the text or
// follows an underscore: "PAGE_UP" gives "Page Up".
std::string title_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      out += ' ';
    } else if (c >= 'A' && c <= 'Z' && i > 0 && text[i - 1] != '_') {
      out += (char)(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::string InputBinding_DisplayName(const InputBinding& b) {
  switch (b.deviceType) {
    case InputDeviceType::KeyboardKey: {
      // Punctuation and arrow keys get their symbol or a fuller label before any name lookup, so
      // "LEFT" becomes "Left Arrow" rather than "Left".
      switch (b.key) {
        case 39: return "'";
        case 44: return ",";
        case 45: return "-";
        case 46: return ".";
        case 47: return "/";
        case 59: return ";";
        case 61: return "=";
        case 91: return "[";
        case 92: return "\\";
        case 93: return "]";
        case 96: return "`";
        case 262: return "Right Arrow";
        case 263: return "Left Arrow";
        case 264: return "Down Arrow";
        case 265: return "Up Arrow";
        case 343: return "Left Win";
        case 347: return "Right Win";
        default: break;
      }
      std::string_view name = Input_KeyName(b.key);
      // Single-letter names such as "A" are kept as they are, and "KP_DECIMAL" gives "Numpad
      // Decimal". A key code missing from the table has an empty name and yields an empty label.
      if (name.size() == 1) return std::string(name);
      if (name.size() >= 3 && name.substr(0, 3) == "KP_") return "Numpad " + title_case(name.substr(3));
      if (name.size() >= 4 && name.substr(0, 4) == "KEY_") {
        std::string_view rest = name.substr(4);
        return rest.size() == 1 ? std::string(rest) : title_case(rest);
      }
      return title_case(name);
    }
    // An unknown mouse button leaves only "Mouse ".
    case InputDeviceType::MouseButton: return "Mouse " + title_case(Input_MouseName(b.mouseButton));
    case InputDeviceType::GamepadButton: {
      // These labels are indexed by raylib button, so the right face buttons read Y, B, A, X going
      // up, right, down, left; index 0 and out-of-range values both give "Pad ?".
      static constexpr const char* TEXTS[] = {
          "Pad ?", "D-Pad Up", "D-Pad Right", "D-Pad Down", "D-Pad Left", "Y", "B", "A", "X",
          "LB", "LT", "RB", "RT", "Back", "Guide", "Start", "L3", "R3"};
      std::string_view text = name_at(TEXTS, b.gamepadButton);
      return text.empty() ? "Pad ?" : std::string(text);
    }
    case InputDeviceType::GamepadAxis: {
      static constexpr const char* POSITIVE[] = {"Left Stick Right", "Left Stick Down",
                                                 "Right Stick Right", "Right Stick Down", "LT",
                                                 "RT"};
      static constexpr const char* NEGATIVE[] = {"Left Stick Left", "Left Stick Up",
                                                 "Right Stick Left", "Right Stick Up", "LT",
                                                 "RT"};
      // The direction picks the table: a positive left Y reads "Left Stick Down", a negative one
      // "Left Stick Up". The triggers read the same either way.
      std::string_view text = name_at(b.axisPositive ? POSITIVE : NEGATIVE, b.gamepadAxis);
      return text.empty() ? "Axis ?" : std::string(text);
    }
    default: return "-";
  }
}
