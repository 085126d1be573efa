/*
 * Places bindings into action mappings under a conflict policy, runs the per-frame "press an
 * input" capture, tracks which device the player touched last, and saves and loads the player's
 * bindings as JSON. Input_RebindListen fills input->rebind and leaves it disarmed. Each
 * Input_RebindStep first notes the last device, then lets capture_step wait until everything is
 * released before it accepts the first new press, which goes through Input_SetBinding and is then
 * autosaved. Input_ApplyProject sets the named actions and the reset defaults and turns autosave
 * on before reading the user file, so that file's bindings win over the project's. Both the
 * conflict list and the saved text list named actions first, then built-in actions that no named
 * action shadows.
 */
#include "engine/input/input_rebind.h"

#include <cmath>
#include <memory_resource>

#include "engine/base/json_writer.h"
#include "engine/base/text_case.h"
#include "engine/input/input_bindings.h"
#include "engine/input/input_device.h"
#include "engine/osx/files.h"
#include "engine/project/save.h"

namespace {

constexpr const char* BINDINGS_FILE = "input_bindings.json";
// Highest key, mouse button and pad button codes the scans below test; inputs above these codes
// are never seen by the tracking or the capture.
constexpr int KEY_LAST = 349;
constexpr int MOUSE_LAST = 6;
constexpr int PAD_BUTTON_LAST = 17;

// Keys and mouse buttons form one family, so slot 0 lets a key replace a mouse binding and the
// reverse.
bool keyboard_family(InputDeviceType t) {
  return t == InputDeviceType::KeyboardKey || t == InputDeviceType::MouseButton;
}

// A type that is neither keyboard nor pad, such as None, belongs to no family and matches nothing.
bool same_family(InputDeviceType a, InputDeviceType b) {
  if (keyboard_family(a)) return keyboard_family(b);
  bool padA = a == InputDeviceType::GamepadButton || a == InputDeviceType::GamepadAxis;
  bool padB = b == InputDeviceType::GamepadButton || b == InputDeviceType::GamepadAxis;
  return padA && padB;
}

bool mapping_holds(const ActionMapping& m, const InputBinding& b) {
  for (int64_t i = 0; i < m.bindingCount; ++i)
    if (Binding_SameInput(m.bindings[i], b, true)) return true;
  return false;
}

// The pad the capture reads: player 1's, when raylib reports it.
int capture_pad(const InputSystem* input, InputDevice* device) {
  // Returns -1 when gamepadIndex is outside 0..3 or the device does not report that pad, so every
  // pad scan below is skipped.
  int pad = input->gamepadIndex;
  return pad >= 0 && pad <= 3 && device->GamepadAvailable(pad) ? pad : -1;
}

void track_last_device(InputSystem* input, InputDevice* device) {
  // Only the left mouse button and keys from 32 up mark the keyboard. The pad check runs
  // afterwards, so a pad button pressed in the same frame wins. Stick movement never changes the
  // last device.
  bool keyboard = device->MouseButtonPressed(0);
  for (int k = 32; !keyboard && k <= KEY_LAST; ++k) keyboard = device->KeyPressed(k);
  if (keyboard) input->rebind.lastDevice = Rebind_Device::Keyboard_Mouse;
  int pad = capture_pad(input, device);
  if (pad < 0) return;
  for (int b = 1; b <= PAD_BUTTON_LAST; ++b) {
    if (device->GamepadButtonPressed(pad, b)) {
      input->rebind.lastDevice = Rebind_Device::Gamepad;
      return;
    }
  }
}

// Stick axes 0..3 count as released within 0.3. With no pad, only keys and mouse buttons are
// checked.
bool all_released(InputDevice* device, int pad) {
  for (int k = 1; k <= KEY_LAST; ++k)
    if (device->KeyDown(k)) return false;
  for (int b = 0; b <= MOUSE_LAST; ++b)
    if (device->MouseButtonDown(b)) return false;
  if (pad < 0) return true;
  for (int b = 1; b <= PAD_BUTTON_LAST; ++b)
    if (device->GamepadButtonDown(pad, b)) return false;
  for (int a = 0; a < 4; ++a)
    if (std::fabs(device->GamepadAxis(pad, a)) > 0.3f) return false;
  return true;
}

// Buttons are tried before sticks. A stick must pass 0.6, well beyond the 0.3 release limit, and
// arming has already seen it near rest. Example: axis 1 at -0.8 gives Binding_PadAxis(1, false,
// default deadzone).
bool pad_scan(InputDevice* device, int pad, InputBinding* out) {
  for (int b = 1; b <= PAD_BUTTON_LAST; ++b) {
    if (device->GamepadButtonPressed(pad, b)) {
      *out = Binding_PadButton(b);
      return true;
    }
  }
  for (int a = 0; a < 4; ++a) {
    float v = device->GamepadAxis(pad, a);
    if (std::fabs(v) > 0.6f) {
      *out = Binding_PadAxis(a, v > 0, INPUT_DEFAULT_DEADZONE);
      return true;
    }
  }
  return false;
}

void capture_step(InputSystem* input, InputDevice* device) {
  Input_Rebind& r = input->rebind;
  int pad = capture_pad(input, device);
  // The capture stays disarmed until one frame has everything released, so the press that opened
  // the menu (still held) is not taken as the new binding.
  if (!r.armed) {
    if (all_released(device, pad)) r.armed = true;
    return;
  }
  InputBinding taken;
  bool took = false;
  // Any and Keyboard_Mouse scan keys, then mouse buttons, and only Any goes on to the pad. In
  // Gamepad mode no key is read, the cancel key included, so only Input_RebindCancel ends the
  // capture without a binding.
  if (r.device != Rebind_Device::Gamepad) {
    for (int k = 1; k <= KEY_LAST && !took; ++k) {
      if (!device->KeyPressed(k)) continue;
      // Keys are tried in code order and the loop stops at the first pressed one, so a
      // lower-numbered key pressed in the same frame is bound instead of cancelling.
      if (k == r.cancelKey) {
        r.listening = false;
        r.result = Rebind_Result::Cancelled;
        return;
      }
      taken = Binding_Key(k);
      took = true;
    }
    for (int b = 0; b <= MOUSE_LAST && !took; ++b) {
      if (device->MouseButtonPressed(b)) {
        taken = Binding_Mouse(b);
        took = true;
      }
    }
    if (!took && pad >= 0 && r.device != Rebind_Device::Keyboard_Mouse)
      took = pad_scan(device, pad, &taken);
  } else if (pad >= 0) {
    took = pad_scan(device, pad, &taken);
  }
  if (!took) return;
  // r.bound keeps the captured input so that Input_RebindDispatch can report its display name to
  // the script's callback.
  Input_SetBinding(input, r.action, r.slot, taken, r.conflicts);
  r.listening = false;
  r.result = Rebind_Result::Bound;
  r.bound = taken;
  if (r.autoSave) Input_SaveUserBindings(input);
}

}  // namespace

// Later bindings shift down one slot and the freed last slot is reset to a default binding, so
// slots past bindingCount stay empty. An index out of range does nothing.
void mapping_remove(ActionMapping* m, int64_t index) {
  if (index < 0 || index >= m->bindingCount) return;
  for (int64_t i = index; i + 1 < m->bindingCount; ++i) m->bindings[i] = m->bindings[i + 1];
  m->bindings[--m->bindingCount] = InputBinding{};
}

// The target is the 1-based slot when it is in range. With slot 0 it is the first binding of the
// same family. Otherwise the binding is appended. Example: bindings [Key A, Pad X], slot 0, Mouse
// 1 gives target 0 and replaces Key A. When the mapping is full and there is no target, nothing is
// stored but the call still returns true.
bool Input_SetBinding(InputSystem* input, std::string_view action, int64_t slot,
                      const InputBinding& binding, Rebind_Conflicts conflicts) {
  ActionMapping* m = Input_MappingByName(input, action);
  if (!m) return false;
  // A None binding only removes. A slot out of range (0 included) leaves the mapping unchanged and
  // still returns true.
  if (binding.deviceType == InputDeviceType::None) {
    if (slot >= 1 && slot <= m->bindingCount) mapping_remove(m, slot - 1);
    return true;
  }
  int64_t target = -1;
  if (slot >= 1 && slot <= m->bindingCount) {
    target = slot - 1;
  } else if (slot == 0) {
    for (int64_t i = 0; i < m->bindingCount && target < 0; ++i)
      if (same_family(m->bindings[i].deviceType, binding.deviceType)) target = i;
  }
  // The displaced input is saved before conflicts are handled so that Swap can give it to the
  // other action.
  bool hasReplaced = target >= 0;
  InputBinding replaced = hasReplaced ? m->bindings[target] : InputBinding{};

  // Each other action is walked backwards so that mapping_remove's shift does not skip entries.
  // Swap with nothing replaced (an append) falls back to removal. Example: jump has Space in slot
  // 1 and fire has Z; setting jump slot 1 to Z with Swap gives fire Space.
  if (conflicts != Rebind_Conflicts::Allow) {
    for (const std::string& name : Input_Conflicts(input, binding)) {
      ActionMapping* other = Input_MappingByName(input, name);
      // The action itself, under any of its names, is not a conflict.
      if (!other || other == m || Text_EqualFold(name, action)) continue;
      for (int64_t i = other->bindingCount - 1; i >= 0; --i) {
        if (!Binding_SameInput(other->bindings[i], binding, true)) continue;
        if (conflicts == Rebind_Conflicts::Swap && hasReplaced)
          other->bindings[i] = replaced;
        else
          mapping_remove(other, i);
      }
    }
  }
  // Under every policy, copies of the same input already in this action are removed. Each removal
  // before the target moves the target down one. Example: [Z, A, B], target 2, binding Z: Z at 0
  // is removed, the target becomes 1, and the result is [A, Z].
  for (int64_t i = m->bindingCount - 1; i >= 0; --i) {
    if (i == target || !Binding_SameInput(m->bindings[i], binding, true)) continue;
    mapping_remove(m, i);
    if (i < target) --target;
  }
  if (target >= 0)
    m->bindings[target] = binding;
  else if (m->bindingCount < INPUT_MAX_BINDINGS)
    m->bindings[m->bindingCount++] = binding;
  return true;
}

// The result includes the action that already holds the input, so callers filter it out. A null
// input gives an empty list.
std::vector<std::string> Input_Conflicts(const InputSystem* input, const InputBinding& binding) {
  std::vector<std::string> out;
  if (!input) return out;
  for (const Named_Action& n : input->named)
    if (mapping_holds(n.mapping, binding)) out.push_back(n.name);
  for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
    const char* name = Input_ActionName(static_cast<InputAction>(i));
    // A built-in action whose name a named action also uses is skipped, so the name is never
    // listed twice.
    if (Input_FindNamed(input, name) >= 0) continue;
    if (mapping_holds(input->mappings[i], binding)) out.push_back(name);
  }
  return out;
}

// Re-arming and clearing the result on every call means that a restarted capture waits for a
// release again and never reports the previous capture's outcome.
bool Input_RebindListen(InputSystem* input, std::string_view action, int64_t slot,
                        Rebind_Device device, Rebind_Conflicts conflicts, int cancelKey) {
  if (!input || !Input_MappingByName(input, action)) return false;
  Input_Rebind& r = input->rebind;
  r.action = std::string(action);
  r.slot = slot;
  r.device = device;
  r.conflicts = conflicts;
  r.cancelKey = cancelKey;
  r.listening = true;
  r.armed = false;
  r.result = Rebind_Result::None;
  return true;
}

void Input_RebindCancel(InputSystem* input) {
  if (!input || !input->rebind.listening) return;
  input->rebind.listening = false;
  input->rebind.result = Rebind_Result::Cancelled;
}

// The last device is noted every frame, with or without a capture running. The input pointer is
// not checked.
void Input_RebindStep(InputSystem* input) {
  InputDevice* device = Input_Device();
  track_last_device(input, device);
  if (input->rebind.listening) capture_step(input, device);
}

void Input_RebindDestroy(InputSystem* input) {
  input->rebind.action.clear();
  Input_ActionConfigs_Destroy(&input->rebind.defaults);
}

void Input_RebindSetDefaults(InputSystem* input, const std::vector<Input_ActionDef>& project) {
  // An empty project list falls back to the built-in defaults, so a reset always has definitions
  // to apply.
  input->rebind.defaults = project.empty() ? Input_DefaultActionConfigs() : project;
}

void Input_ApplyProject(InputSystem* input, const std::vector<Input_ActionDef>& actions,
                        bool readUserFile) {
  if (!input) return;
  Input_ApplyActionConfigs(input, actions);
  Input_RebindSetDefaults(input, actions);
  // Autosave is turned on before the user file is read. Loading does not save, so reading the file
  // never rewrites it.
  input->rebind.autoSave = true;
  if (readUserFile) Input_LoadUserBindings(input);
}

// Produces {"actions": [ followed by one {"name": ..., "bindings": [...]} per action, each on its
// own line, then ]}. Actions with no bindings are still written, so an emptied action stays empty
// after reloading.
std::string Input_UserBindingsText(const InputSystem* input) {
  std::string out = "{\"actions\": [";
  bool first = true;
  auto entry = [&](std::string_view name, const ActionMapping& m) {
    if (!first) out += ",";
    first = false;
    out += "\n  {\"name\": ";
    Json_String(&out, name);
    out += ", \"bindings\": [";
    for (int64_t i = 0; i < m.bindingCount; ++i) {
      if (i) out += ", ";
      InputBinding_WriteJSON(&out, m.bindings[i]);
    }
    out += "]}";
  };
  for (const Named_Action& n : input->named) entry(n.name, n.mapping);
  for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
    const char* name = Input_ActionName(static_cast<InputAction>(i));
    if (Input_FindNamed(input, name) < 0) entry(name, input->mappings[i]);
  }
  out += "\n]}\n";
  return out;
}

bool Input_SaveUserBindings(const InputSystem* input) {
  if (!input) return false;
  return Save_WriteUserFile(BINDINGS_FILE, Input_UserBindingsText(input));
}

void Input_ApplyUserBindingsText(InputSystem* input, std::string_view text) {
  // The parse tree is allocated from this local buffer and freed when the function returns.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  if (!root || root->kind != JsonKind::Object) return;
  const JsonValue* actions = Json_Get(root, "actions");
  if (!actions || actions->kind != JsonKind::Array) return;
  for (const JsonValue& element : *actions) {
    if (element.kind != JsonKind::Object) continue;
    std::string_view name;
    // Names that match no current action are skipped, so the file cannot create new actions. A
    // missing or non-array "bindings" entry defines the action with no bindings, and entries that
    // fail to parse are dropped one by one.
    if (!Json_GetString(&element, "name", &name) || !Input_MappingByName(input, name)) continue;
    std::vector<InputBinding> bindings;
    const JsonValue* list = Json_Get(&element, "bindings");
    if (list && list->kind == JsonKind::Array) {
      for (const JsonValue& b : *list) {
        InputBinding binding;
        if (b.kind == JsonKind::Object && InputBinding_FromJSON(&b, &binding))
          bindings.push_back(binding);
      }
    }
    Input_DefineAction(input, name, bindings);
  }
}

// A missing or unreadable file leaves the current bindings unchanged.
void Input_LoadUserBindings(InputSystem* input) {
  std::string text;
  if (input && File_ReadAll(Save_UserFilePath(BINDINGS_FILE), &text))
    Input_ApplyUserBindingsText(input, text);
}
