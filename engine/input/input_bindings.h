#pragma once
// Bindings as text: raylib's names of keys, mouse buttons, pad buttons and
// axes; the JSON object of one binding; and the short text a menu shows.

#include <string>
#include <string_view>

#include "engine/base/json.h"
#include "engine/input/input.h"

// raylib's name of a key code without "KEY_" (KEY_NULL keeps it); empty for
// a code raylib does not name. Likewise for the other kinds.
std::string_view Input_KeyName(int key);
std::string_view Input_MouseName(int button);
std::string_view Input_PadButtonName(int button);
std::string_view Input_AxisName(int axis);
// The code of a name, compared in upper case; -1 when unknown.
int Input_KeyByName(std::string_view name);

// A binding from its kind ("key", "mouse", "button", "axis") and name, as the
// project file and scripts give it. An unknown name gives a binding of that
// kind with code 0 and false; an unknown kind a None binding and false.
bool InputBinding_FromNames(std::string_view device, std::string_view name, bool positive,
                            float deadzone, InputBinding* out);
// Appends the binding's JSON object: {"key": "SPACE"}, {"axis": "LEFT_Y",
// "positive": false, "deadzone": 0.25}, "{}" for None.
void InputBinding_WriteJSON(std::string* out, const InputBinding& binding);
// Reads one binding object: the first of "key", "mouse", "button", "axis"
// with a non-empty string decides. False for an unknown name or no key.
bool InputBinding_FromJSON(const JsonValue* object, InputBinding* out);

// Underscores become spaces and each word keeps only its first capital:
// LEFT_SHIFT gives "Left Shift", F1 stays "F1".
std::string title_case(std::string_view text);
// What a menu shows for a binding: "Space", "Mouse Right", "A",
// "Left Stick Up"; "-" for None.
std::string InputBinding_DisplayName(const InputBinding& binding);
