/*
 * Routes every input query through one InputDevice pointer. By default it points at a device that
 * forwards each call straight to raylib's polling functions; Input_SetDevice can install any other
 * device. FakeInputDevice keeps two Frame snapshots: current_, written by the setters, and
 * previous_, copied from it by NextFrame. It reports "pressed" when a bit is set in current_ and
 * clear in previous_. Every setter and query range-checks its indices, so out-of-range values are
 * ignored on write and read as released or zero.
 */
#include "engine/input/input_device.h"

#include <raylib.h>

namespace {

class RaylibInputDevice : public InputDevice {
 public:
  bool WindowReady() override { return IsWindowReady(); }
  bool KeyDown(int key) override { return IsKeyDown(key); }
  bool KeyPressed(int key) override { return IsKeyPressed(key); }
  bool MouseButtonDown(int button) override { return IsMouseButtonDown(button); }
  bool MouseButtonPressed(int button) override { return IsMouseButtonPressed(button); }
  bool GamepadAvailable(int pad) override { return IsGamepadAvailable(pad); }
  bool GamepadButtonDown(int pad, int button) override { return IsGamepadButtonDown(pad, button); }
  bool GamepadButtonPressed(int pad, int button) override {
    return IsGamepadButtonPressed(pad, button);
  }
  float GamepadAxis(int pad, int axis) override { return GetGamepadAxisMovement(pad, axis); }
  const char* GamepadName(int pad) override { return GetGamepadName(pad); }
};

RaylibInputDevice g_raylib_device;
// Starts at the raylib device, so queries work before any device is installed.
InputDevice* g_device = &g_raylib_device;

}  // namespace

InputDevice* Input_Device() { return g_device; }

void Input_SetDevice(InputDevice* device) { g_device = device ? device : &g_raylib_device; }

void FakeInputDevice::SetKey(int key, bool down) {
  if (key_ok(key)) current_.keys[key] = down;
}

void FakeInputDevice::SetMouseButton(int button, bool down) {
  if (mouse_ok(button)) current_.mouse[button] = down;
}

void FakeInputDevice::PlugPad(int pad, const char* name) {
  if (!pad_ok(pad)) return;
  // Replacing the whole Pad clears its buttons, axes and name, so a replugged pad starts with
  // nothing held. A nullptr name leaves the pad disconnected with an empty name.
  current_.pads[pad] = Frame::Pad{};
  current_.pads[pad].connected = name != nullptr;
  if (name) current_.pads[pad].name = name;
}

void FakeInputDevice::UnplugPad(int pad) { PlugPad(pad, nullptr); }

void FakeInputDevice::SetPadButton(int pad, int button, bool down) {
  if (pad_ok(pad) && button >= 0 && button < PAD_BUTTON_COUNT)
    current_.pads[pad].buttons[button] = down;
}

void FakeInputDevice::SetPadAxis(int pad, int axis, float value) {
  if (pad_ok(pad) && axis >= 0 && axis < PAD_AXIS_COUNT) current_.pads[pad].axes[axis] = value;
}

bool FakeInputDevice::KeyDown(int key) { return key_ok(key) && current_.keys[key]; }

// Before the first NextFrame, previous_ is all clear, so a held key reads as pressed on every
// query until NextFrame is called.
bool FakeInputDevice::KeyPressed(int key) {
  return key_ok(key) && current_.keys[key] && !previous_.keys[key];
}

bool FakeInputDevice::MouseButtonDown(int button) {
  return mouse_ok(button) && current_.mouse[button];
}

bool FakeInputDevice::MouseButtonPressed(int button) {
  return mouse_ok(button) && current_.mouse[button] && !previous_.mouse[button];
}

bool FakeInputDevice::GamepadAvailable(int pad) {
  return pad_ok(pad) && current_.pads[pad].connected;
}

// The pad must also be connected in the given frame, so a button on a disconnected pad is never
// down or pressed, even if its bit is set.
bool FakeInputDevice::pad_button(const Frame& f, int pad, int button) const {
  return pad_ok(pad) && f.pads[pad].connected && button >= 0 && button < PAD_BUTTON_COUNT &&
         f.pads[pad].buttons[button];
}

bool FakeInputDevice::GamepadButtonDown(int pad, int button) {
  return pad_button(current_, pad, button);
}

bool FakeInputDevice::GamepadButtonPressed(int pad, int button) {
  return pad_button(current_, pad, button) && !pad_button(previous_, pad, button);
}

float FakeInputDevice::GamepadAxis(int pad, int axis) {
  if (!GamepadAvailable(pad) || axis < 0 || axis >= PAD_AXIS_COUNT) return 0;
  return current_.pads[pad].axes[axis];
}

const char* FakeInputDevice::GamepadName(int pad) {
  // The pointer points into current_'s string, so a later PlugPad or UnplugPad on this pad can
  // change or free it.
  return GamepadAvailable(pad) ? current_.pads[pad].name.c_str() : nullptr;
}
