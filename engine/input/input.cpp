#include "engine/input/input.h"

#include <raylib.h>

#include <algorithm>

#include "engine/input/input_device.h"

InputBinding Binding_Key(int key) {
  InputBinding b;
  b.deviceType = InputDeviceType::KeyboardKey;
  b.key = key;
  return b;
}

InputBinding Binding_Mouse(int button) {
  InputBinding b;
  b.deviceType = InputDeviceType::MouseButton;
  b.mouseButton = button;
  return b;
}

InputBinding Binding_PadButton(int button) {
  InputBinding b;
  b.deviceType = InputDeviceType::GamepadButton;
  b.gamepadButton = button;
  return b;
}

InputBinding Binding_PadAxis(int axis, bool positive, float deadzone) {
  InputBinding b;
  b.deviceType = InputDeviceType::GamepadAxis;
  b.gamepadAxis = axis;
  b.axisPositive = positive;
  b.axisDeadzone = deadzone;
  return b;
}

bool Binding_SameInput(const InputBinding& a, const InputBinding& b, bool noneMatches) {
  if (a.deviceType != b.deviceType) return false;
  switch (a.deviceType) {
    case InputDeviceType::KeyboardKey: return a.key == b.key;
    case InputDeviceType::MouseButton: return a.mouseButton == b.mouseButton;
    case InputDeviceType::GamepadButton: return a.gamepadButton == b.gamepadButton;
    case InputDeviceType::GamepadAxis:
      return a.gamepadAxis == b.gamepadAxis && a.axisPositive == b.axisPositive;
    default: return noneMatches;
  }
}

namespace {

void add_defaults(InputSystem* input) {
  auto add = [input](InputAction a, const InputBinding& b) { Input_AddBinding(input, a, b); };
  using A = InputAction;
  add(A::MoveUp, Binding_Key(KEY_W));
  add(A::MoveUp, Binding_Key(KEY_UP));
  add(A::MoveUp, Binding_PadButton(GAMEPAD_BUTTON_LEFT_FACE_UP));
  add(A::MoveUp, Binding_PadAxis(GAMEPAD_AXIS_LEFT_Y, false, INPUT_DEFAULT_DEADZONE));
  add(A::MoveDown, Binding_Key(KEY_S));
  add(A::MoveDown, Binding_Key(KEY_DOWN));
  add(A::MoveDown, Binding_PadButton(GAMEPAD_BUTTON_LEFT_FACE_DOWN));
  add(A::MoveDown, Binding_PadAxis(GAMEPAD_AXIS_LEFT_Y, true, INPUT_DEFAULT_DEADZONE));
  add(A::MoveLeft, Binding_Key(KEY_A));
  add(A::MoveLeft, Binding_Key(KEY_LEFT));
  add(A::MoveLeft, Binding_PadButton(GAMEPAD_BUTTON_LEFT_FACE_LEFT));
  add(A::MoveLeft, Binding_PadAxis(GAMEPAD_AXIS_LEFT_X, false, INPUT_DEFAULT_DEADZONE));
  add(A::MoveRight, Binding_Key(KEY_D));
  add(A::MoveRight, Binding_Key(KEY_RIGHT));
  add(A::MoveRight, Binding_PadButton(GAMEPAD_BUTTON_LEFT_FACE_RIGHT));
  add(A::MoveRight, Binding_PadAxis(GAMEPAD_AXIS_LEFT_X, true, INPUT_DEFAULT_DEADZONE));
  add(A::Jump, Binding_Key(KEY_SPACE));
  add(A::Jump, Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_DOWN));
  add(A::Fire, Binding_Key(KEY_SPACE));
  add(A::Fire, Binding_Mouse(MOUSE_BUTTON_LEFT));
  add(A::Fire, Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_LEFT));
  add(A::SecondaryAction, Binding_Mouse(MOUSE_BUTTON_RIGHT));
  add(A::SecondaryAction, Binding_Key(KEY_LEFT_CONTROL));
  add(A::SecondaryAction, Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_RIGHT));
  add(A::Boost, Binding_Key(KEY_LEFT_SHIFT));
  add(A::Boost, Binding_Key(KEY_RIGHT_SHIFT));
  add(A::Boost, Binding_PadButton(GAMEPAD_BUTTON_LEFT_TRIGGER_1));
  add(A::Interact, Binding_Key(KEY_E));
  add(A::Interact, Binding_Key(KEY_F));
  add(A::Interact, Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_UP));
  add(A::Pause, Binding_Key(KEY_ESCAPE));
  add(A::Pause, Binding_Key(KEY_P));
  add(A::Pause, Binding_PadButton(GAMEPAD_BUTTON_MIDDLE_RIGHT));
  add(A::Confirm, Binding_Key(KEY_ENTER));
  add(A::Confirm, Binding_Key(KEY_SPACE));
  add(A::Cancel, Binding_Key(KEY_ESCAPE));
  add(A::Cancel, Binding_Key(KEY_BACKSPACE));
}

bool simulated(const std::unordered_map<int, bool>& table, int code) {
  auto it = table.find(code);
  return it != table.end() && it->second;
}

}  // namespace

void Input_Init(InputSystem* input) {
  *input = InputSystem{};
  input->enabled = true;
  input->gamepadIndex = 0;
  input->useSimulatedInput = false;
  Input_ResetDefaultBindings(input);
}

void Input_ResetDefaultBindings(InputSystem* input) {
  if (!input) return;
  for (ActionMapping& m : input->mappings) m = ActionMapping{};
  for (ActionState& s : input->states) s = ActionState{};
  add_defaults(input);
}

void Input_AddBinding(InputSystem* input, InputAction action, const InputBinding& binding) {
  if (!input) return;
  int index = static_cast<int>(action);
  if (index < 0 || index >= INPUT_ACTION_COUNT) return;
  ActionMapping& m = input->mappings[index];
  for (int64_t i = 0; i < m.bindingCount; ++i)
    if (Binding_SameInput(m.bindings[i], binding, false)) return;
  if (m.bindingCount < INPUT_MAX_BINDINGS)
    m.bindings[m.bindingCount++] = binding;
  else
    m.bindings[INPUT_MAX_BINDINGS - 1] = binding;
}

bool Input_PadConnected(const InputSystem*, int pad) {
  if (pad < 0 || pad > 3) return false;
  InputDevice* device = Input_Device();
  return device->WindowReady() && device->GamepadAvailable(pad);
}

BindingEval Input_EvaluateBindingFor(const InputSystem* input, const InputBinding& binding,
                                     int pad, bool keyboardAndMouse) {
  InputDevice* device = Input_Device();
  bool sim = input && input->useSimulatedInput;
  switch (binding.deviceType) {
    case InputDeviceType::KeyboardKey:
      if (!keyboardAndMouse) return {};
      if (sim && simulated(input->simulatedKeysDown, binding.key)) return {true, 1.0f};
      if (device->WindowReady() && device->KeyDown(binding.key)) return {true, 1.0f};
      return {};
    case InputDeviceType::MouseButton:
      if (!keyboardAndMouse) return {};
      if (sim && simulated(input->simulatedMouseDown, binding.mouseButton)) return {true, 1.0f};
      if (device->WindowReady() && device->MouseButtonDown(binding.mouseButton))
        return {true, 1.0f};
      return {};
    case InputDeviceType::GamepadButton:
      if (!Input_PadConnected(input, pad)) return {};
      if (device->GamepadButtonDown(pad, binding.gamepadButton)) return {true, 1.0f};
      return {};
    case InputDeviceType::GamepadAxis: {
      if (!Input_PadConnected(input, pad)) return {};
      float v = device->GamepadAxis(pad, binding.gamepadAxis);
      float t = binding.axisDeadzone > 0 ? binding.axisDeadzone : INPUT_DEFAULT_DEADZONE;
      if (binding.axisPositive) {
        if (!(v > t)) return {};
      } else {
        if (!(v < -t)) return {};
        v = -v;
      }
      return {true, std::clamp((v - t) / (1 - t), 0.0f, 1.0f)};
    }
    default: return {};
  }
}

void Input_Update(InputSystem* input, float dt) {
  if (!input->enabled) {
    for (ActionState& s : input->states) s = ActionState{};
    return;
  }
  for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
    ActionState& s = input->states[i];
    bool down = false;
    float value = 0;
    if (input->useSimulatedInput && input->simulatedActionsDown[i]) {
      down = true;
      value = input->simulatedActionVals[i] > 0 ? input->simulatedActionVals[i] : 1.0f;
    }
    const ActionMapping& m = input->mappings[i];
    for (int64_t b = 0; b < m.bindingCount; ++b) {
      BindingEval e = Input_EvaluateBindingFor(input, m.bindings[b], input->gamepadIndex, true);
      if (!e.active) continue;
      down = true;
      if (e.value > value) value = e.value;
    }
    bool wasDown = s.down;
    s.pressed = down && !wasDown;
    s.released = !down && wasDown;
    s.down = down;
    s.value = down ? value : 0;
    s.durationHeld = down ? s.durationHeld + dt : 0;
  }
}

void InputSystem_Destroy(InputSystem* input) { *input = InputSystem{}; }
