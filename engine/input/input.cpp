/*
 * Keeps the game's action bindings and turns each frame's device input into action states.
 * Built-in actions live in fixed arrays indexed by InputAction. Named actions are defined at run
 * time and looked up by case-insensitive name, ahead of the built-in names and aliases. Each
 * update builds one Input_PadView for player 1, evaluates every binding of every mapping against
 * it, and steps each ActionState from the result. Simulated keys, mouse buttons and actions add to
 * real input, while an active simulated pad replaces its real pad entirely.
 */
#include "engine/input/input.h"

#include <raylib.h>

#include <algorithm>

#include "engine/base/text_case.h"

#include "engine/input/input_device.h"
#include "engine/input/input_glyphs.h"
#include "engine/input/input_players.h"
#include "engine/input/input_rebind.h"
#include "engine/input/input_rumble.h"
#include "engine/core/game.h"
#include "engine/input/accessibility.h"
#include "engine/input/lua_input.h"
#include "engine/core/services.h"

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

// Only the fields of the shared kind are compared, so stray values in the other fields never split
// two bindings; None and any unlisted kind answer with noneMatches.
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

// Input_AddBinding drops duplicates only within one action, so one input may drive several
// actions: Space is bound to Jump, Fire and Confirm, and Escape to both Pause and Cancel. No
// action gets more than four defaults, so none reaches the replace-last rule.
void add_defaults(InputSystem* input) {
  auto add = [input](InputAction a, const InputBinding& b) { Input_AddBinding(input, a, b); };
  using A = InputAction;
  add(A::MoveUp, Binding_Key(KEY_W));
  add(A::MoveUp, Binding_Key(KEY_UP));
  add(A::MoveUp, Binding_PadButton(GAMEPAD_BUTTON_LEFT_FACE_UP));
  // MoveUp takes the left stick's Y axis below minus the deadzone, and MoveDown takes the same
  // axis above the deadzone.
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

// A code missing from the table and one mapped to false both read as not held.
bool simulated(const std::unordered_map<int, bool>& table, int code) {
  auto it = table.find(code);
  return it != table.end() && it->second;
}

// Input_ActionName and Input_DefaultActionConfigs index kActionNames by action number, so its
// first INPUT_ACTION_COUNT entries must stay in enum order, with aliases only after them.
struct ActionName {
  const char* name;
  InputAction action;
};

// Canonical names first, in action order; aliases after.
constexpr ActionName kActionNames[] = {
    {"move_up", InputAction::MoveUp},     {"move_down", InputAction::MoveDown},
    {"move_left", InputAction::MoveLeft}, {"move_right", InputAction::MoveRight},
    {"jump", InputAction::Jump},          {"fire", InputAction::Fire},
    {"secondary", InputAction::SecondaryAction},
    {"boost", InputAction::Boost},        {"interact", InputAction::Interact},
    {"pause", InputAction::Pause},        {"confirm", InputAction::Confirm},
    {"cancel", InputAction::Cancel},      {"custom1", InputAction::Custom1},
    {"custom2", InputAction::Custom2},    {"custom3", InputAction::Custom3},
    {"custom4", InputAction::Custom4},    {"up", InputAction::MoveUp},
    {"down", InputAction::MoveDown},      {"left", InputAction::MoveLeft},
    {"right", InputAction::MoveRight},    {"shoot", InputAction::Fire},
    {"secondary_action", InputAction::SecondaryAction},
};


}  // namespace

// A linear scan where the first case-insensitive match wins, so "Dash" finds an action first
// defined as "dash".
int Input_FindNamed(const InputSystem* input, std::string_view name) {
  for (size_t i = 0; i < input->named.size(); ++i)
    if (Text_EqualFold(input->named[i].name, name)) return static_cast<int>(i);
  return -1;
}

// A named action shadows a built-in one of the same name. A pointer into named stays valid only
// until Input_DefineAction appends to the vector or Input_ClearNamed empties it.
ActionMapping* Input_MappingByName(InputSystem* input, std::string_view name) {
  if (!input) return nullptr;
  int index = Input_FindNamed(input, name);
  if (index >= 0) return &input->named[index].mapping;
  InputAction a;
  if (!Builtin_ActionByName(name, &a)) return nullptr;
  return &input->mappings[static_cast<int>(a)];
}

// Example with dt 0.016: the first held frame gives pressed true and durationHeld 0.016, and the
// third gives pressed false and 0.048. The first frame up gives released true, with value and
// duration back to 0.
void Input_StepState(ActionState* s, bool down, float value, float dt) {
  bool wasDown = s->down;
  s->pressed = down && !wasDown;
  s->released = !down && wasDown;
  s->down = down;
  s->value = down ? value : 0;
  s->durationHeld = down ? s->durationHeld + dt : 0;
}

// Canonical names are checked before aliases, and a null action only tests whether the name is
// known.
bool Builtin_ActionByName(std::string_view name, InputAction* action) {
  for (const ActionName& n : kActionNames) {
    if (!Text_EqualFold(n.name, name)) continue;
    if (action) *action = n.action;
    return true;
  }
  return false;
}

const char* Input_ActionName(InputAction action) {
  int i = static_cast<int>(action);
  // Out-of-range values give "" instead of reading past the canonical entries.
  return i >= 0 && i < INPUT_ACTION_COUNT ? kActionNames[i].name : "";
}

void Input_DefineAction(InputSystem* input, std::string_view name,
                        const std::vector<InputBinding>& bindings) {
  if (!input) return;
  InputAction builtin;
  // An existing named action is found first, so a named "jump" keeps the built-in Jump untouched.
  int index = Input_FindNamed(input, name);
  Named_Action* named = index >= 0 ? &input->named[index] : nullptr;
  if (!named && Builtin_ActionByName(name, &builtin)) {
    // The mapping is emptied first so the list replaces the old bindings instead of extending
    // them. Through Input_AddBinding, repeated inputs are dropped and a fifth binding overwrites
    // the fourth.
    input->mappings[static_cast<int>(builtin)] = ActionMapping{};
    for (const InputBinding& b : bindings) Input_AddBinding(input, builtin, b);
    return;
  }
  if (!named) {
    // The action keeps the spelling of its first definition. Appending may reallocate named,
    // invalidating earlier pointers from Input_MappingByName.
    input->named.push_back(Named_Action{std::string(name), {}, {}});
    named = &input->named.back();
  }
  named->mapping = ActionMapping{};
  // Unlike the built-in path, bindings are copied without removing duplicates, and copying stops
  // at INPUT_MAX_BINDINGS.
  for (const InputBinding& b : bindings) {
    if (named->mapping.bindingCount == INPUT_MAX_BINDINGS) break;
    named->mapping.bindings[named->mapping.bindingCount++] = b;
  }
}

void Input_ClearNamed(InputSystem* input) {
  if (input) input->named.clear();
}

void Input_ApplyActionConfigs(InputSystem* input, const std::vector<Input_ActionDef>& configs) {
  if (!input || configs.empty()) return;
  // Once named is empty, no named action shadows a built-in name in the list, so such an entry
  // rebinds the built-in action. Built-in actions not listed keep their current bindings.
  Input_ClearNamed(input);
  for (const Input_ActionDef& c : configs) Input_DefineAction(input, c.name, c.bindings);
}

std::vector<Input_ActionDef> Input_DefaultActionConfigs() {
  // A fresh struct given only the default bindings, without Input_Init, so reading defaults
  // touches neither the live system nor the prompt loader.
  InputSystem scratch;
  Input_ResetDefaultBindings(&scratch);
  std::vector<Input_ActionDef> out;
  for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
    const ActionMapping& m = scratch.mappings[i];
    out.push_back({kActionNames[i].name, {m.bindings, m.bindings + m.bindingCount}});
  }
  return out;
}

void Input_ActionConfigs_Destroy(std::vector<Input_ActionDef>* configs) {
  // Swapping with an empty vector frees the storage as well, which clear() alone would keep.
  if (configs) std::vector<Input_ActionDef>().swap(*configs);
}

ActionState Input_ActionStateByName(const InputSystem* input, std::string_view name,
                                    bool* found) {
  if (found) *found = false;
  if (!input) return {};
  int index = Input_FindNamed(input, name);
  if (index >= 0) {
    if (found) *found = true;
    // A copy is returned, so later updates do not change it.
    return input->named[index].state;
  }
  InputAction a;
  if (!Builtin_ActionByName(name, &a)) return {};
  if (found) *found = true;
  return input->states[static_cast<int>(a)];
}

void Input_Init(InputSystem* input) {
  *input = InputSystem{};
  input->enabled = true;
  input->gamepadIndex = 0;
  input->useSimulatedInput = false;
  // Each player starts on the pad slot of its own number, player 1 on pad 0.
  for (int p = 0; p < INPUT_PLAYER_COUNT; ++p) input->pads.players[p].pad = p;
  Input_ResetDefaultBindings(input);
  Prompt_BindResourceLoader();
}

void Input_ResetDefaultBindings(InputSystem* input) {
  if (!input) return;
  // Named actions are left as they are; only the built-in mappings and states are reset.
  for (ActionMapping& m : input->mappings) m = ActionMapping{};
  for (ActionState& s : input->states) s = ActionState{};
  add_defaults(input);
}

void Input_AddBinding(InputSystem* input, InputAction action, const InputBinding& binding) {
  if (!input) return;
  int index = static_cast<int>(action);
  if (index < 0 || index >= INPUT_ACTION_COUNT) return;
  ActionMapping& m = input->mappings[index];
  // noneMatches is false, so None bindings never count as duplicates.
  for (int64_t i = 0; i < m.bindingCount; ++i)
    if (Binding_SameInput(m.bindings[i], binding, false)) return;
  if (m.bindingCount < INPUT_MAX_BINDINGS)
    m.bindings[m.bindingCount++] = binding;
  else
    m.bindings[INPUT_MAX_BINDINGS - 1] = binding;
}

bool Input_PadConnected(const InputSystem* input, int pad) {
  // An active simulated pad decides connection without the device, even when no window is ready.
  if (pad < 0 || pad > 3) return false;
  if (input && input->pads.sim[pad].active) return input->pads.sim[pad].connected;
  InputDevice* device = Input_Device();
  return device->WindowReady() && device->GamepadAvailable(pad);
}

Input_PadView Input_ViewPad(const InputSystem* input, int pad, bool keyboardAndMouse) {
  // The window and connection checks run once here and are reused for every binding evaluated with
  // this view.
  return Input_PadView{pad, keyboardAndMouse, Input_Device()->WindowReady(),
                       Input_PadConnected(input, pad)};
}

BindingEval Input_EvaluateBinding(const InputSystem* input, const InputBinding& binding,
                                  const Input_PadView& view) {
  InputDevice* device = Input_Device();
  bool sim = input && input->useSimulatedInput;
  int pad = view.pad;
  switch (binding.deviceType) {
    case InputDeviceType::KeyboardKey:
      if (!view.keyboardAndMouse) return {};
      // Simulated and real keys are combined with OR: either one held makes the binding active.
      if (sim && simulated(input->simulatedKeysDown, binding.key)) return {true, 1.0f};
      if (view.windowReady && device->KeyDown(binding.key)) return {true, 1.0f};
      return {};
    case InputDeviceType::MouseButton:
      if (!view.keyboardAndMouse) return {};
      if (sim && simulated(input->simulatedMouseDown, binding.mouseButton)) return {true, 1.0f};
      if (view.windowReady && device->MouseButtonDown(binding.mouseButton)) return {true, 1.0f};
      return {};
    case InputDeviceType::GamepadButton:
      // Input_PadConnected rejects pads outside 0..3, so after this check sim[pad] is always in
      // bounds.
      if (!view.connected) return {};
      // An active simulated pad replaces the real one, so the device's buttons for that slot are
      // not read.
      if (input && input->pads.sim[pad].active) {
        int b = binding.gamepadButton;
        bool held = b >= 0 && b < INPUT_PAD_BUTTONS && input->pads.sim[pad].buttons[b];
        return held ? BindingEval{true, 1.0f} : BindingEval{};
      }
      if (device->GamepadButtonDown(pad, binding.gamepadButton)) return {true, 1.0f};
      return {};
    case InputDeviceType::GamepadAxis: {
      if (!view.connected) return {};
      float v = 0;
      if (input && input->pads.sim[pad].active) {
        int a = binding.gamepadAxis;
        if (a < 0 || a >= INPUT_PAD_AXES) return {};
        v = input->pads.sim[pad].axes[a];
      } else {
        v = device->GamepadAxis(pad, binding.gamepadAxis);
      }
      // Worked example with threshold 0.25: v = 0.625 gives (0.625 - 0.25) / 0.75 = 0.5, and v = 1
      // gives 1. For a negative binding, v = -0.625 is flipped to 0.625, giving the same 0.5.
      float t = binding.axisDeadzone > 0 ? binding.axisDeadzone : INPUT_DEFAULT_DEADZONE;
      if (binding.axisPositive) {
        // The negated comparison also rejects NaN readings.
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

BindingEval Input_EvaluateBindingFor(const InputSystem* input, const InputBinding& binding,
                                     int pad, bool keyboardAndMouse) {
  return Input_EvaluateBinding(input, binding, Input_ViewPad(input, pad, keyboardAndMouse));
}

// The value is only raised, never reset, so the caller's starting value is a floor; any active
// binding sets the result true.
bool Input_EvaluateMapping(const InputSystem* input, const ActionMapping& m,
                           const Input_PadView& view, float* value) {
  bool down = false;
  for (int64_t b = 0; b < m.bindingCount; ++b) {
    BindingEval e = Input_EvaluateBinding(input, m.bindings[b], view);
    if (!e.active) continue;
    down = true;
    if (e.value > *value) *value = e.value;
  }
  return down;
}

void Input_Update(InputSystem* input, float dt) {
  if (!input->enabled) {
    // Only the built-in states are cleared; named states and the players' states keep their last
    // values.
    for (ActionState& s : input->states) s = ActionState{};
    return;
  }
  if (Input_Device()->WindowReady()) Input_RebindStep(input);
  // This is copied after the rebind step, so it shows this frame's listening state.
  input->isListeningForRebind = input->rebind.listening;
  // Player 1 reads keyboard and mouse plus the pad at gamepadIndex. An index outside 0..3 reads as
  // disconnected, so pad bindings stay inactive.
  Input_PadView view = Input_ViewPad(input, input->gamepadIndex, true);
  for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
    bool down = false;
    float value = 0;
    if (input->useSimulatedInput && input->simulatedActionsDown[i]) {
      down = true;
      // A simulated value of 0 or below counts as a full press of 1.
      value = input->simulatedActionVals[i] > 0 ? input->simulatedActionVals[i] : 1.0f;
    }
    // Real bindings can only raise the simulated value, never lower it.
    if (Input_EvaluateMapping(input, input->mappings[i], view, &value)) down = true;
    Input_StepState(&input->states[i], down, value, dt);
  }
  // Named actions take no simulated input.
  for (Named_Action& n : input->named) {
    float value = 0;
    bool down = Input_EvaluateMapping(input, n.mapping, view, &value);
    Input_StepState(&n.state, down, value, dt);
  }
  // Runs after player 1's built-in and named states are stepped for this frame.
  Input_UpdatePlayers(input, dt);
}

void InputSystem_Destroy(InputSystem* input) {
  // Rumble, rebinding and pads are torn down before the struct is reset; the reset leaves enabled
  // false, so a later update only clears states.
  Rumble_Shutdown(input);
  Input_RebindDestroy(input);
  Input_PadsDestroy(input);
  *input = InputSystem{};
}

// The devices are read first in a frame; the scripts get the rebinding and
// pad events once everything has polled.
const Engine_Service INPUT_SERVICE{
    .name = "input",
    .start = [](Game* game) { Input_Init(&game->input); },
    .shutdown =
        [](Game* game) {
          InputSystem_Destroy(&game->input);
          // Shutdown also releases the colorblind resources along with the input system.
          Colorblind_Release();
        },
    .poll = [](Game* game, float dt) { Input_Update(&game->input, dt); },
    .dispatch =
        [](Game* game) {
          // Rebind results reach the scripts before this frame's pad connect and disconnect
          // events.
          Input_RebindDispatch(game);
          Input_DispatchPadEvents(game);
        },
    .newState = []() -> void* { return new InputSystem(); },
    .deleteState = [](void* state) { delete static_cast<InputSystem*>(state); },
};
