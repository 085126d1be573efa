#pragma once
// The game's input system: the state of the built-in actions that the frame
// keeps, and the players' pads.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class InputAction : int64_t {
  MoveUp, MoveDown, MoveLeft, MoveRight, Jump, Fire, SecondaryAction, Boost,
  Interact, Pause, Confirm, Cancel, Custom1, Custom2, Custom3, Custom4,
};
inline constexpr int INPUT_ACTION_COUNT = 16;
inline constexpr int INPUT_MAX_BINDINGS = 4;
// The threshold an axis binding uses when its own deadzone is 0 or below.
inline constexpr float INPUT_DEFAULT_DEADZONE = 0.25f;

// The members carry raylib's type names; being scoped, they do not clash.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class InputDeviceType : int64_t {
  None = 0, KeyboardKey = 1, MouseButton = 2, GamepadButton = 3, GamepadAxis = 4,
};
#pragma GCC diagnostic pop

// One bound input; the fields that do not belong to its kind are zero. Key,
// mouse button, gamepad button and axis hold raylib's values.
struct InputBinding {
  InputDeviceType deviceType = InputDeviceType::None;
  int32_t key = 0;
  int32_t mouseButton = 0;
  int32_t gamepadButton = 0;
  int32_t gamepadAxis = 0;
  bool axisPositive = false;
  float axisDeadzone = 0;
};

InputBinding Binding_Key(int key);
InputBinding Binding_Mouse(int button);
InputBinding Binding_PadButton(int button);
InputBinding Binding_PadAxis(int axis, bool positive, float deadzone);
// Whether two bindings name the same input (the deadzone is not compared).
// `noneMatches` says whether two None bindings count as the same.
bool Binding_SameInput(const InputBinding& a, const InputBinding& b, bool noneMatches);

struct ActionMapping {
  InputBinding bindings[INPUT_MAX_BINDINGS];
  int64_t bindingCount = 0;
};

struct ActionState {
  bool pressed = false;
  bool down = false;
  bool released = false;
  float value = 0;
  float durationHeld = 0;
};

// An action the project defines by name, beside the built-in ones.
struct Named_Action {
  std::string name;  // as first defined
  ActionMapping mapping;
  ActionState state;  // player 1's
};

// One configured action with its inputs resolved to codes: a name and its
// bindings (only four take effect). The project file's own record, which
// names its inputs, is Input_Action_Config.
struct Input_ActionDef {
  std::string name;
  std::vector<InputBinding> bindings;
};

// Rebinding: which inputs a capture takes, what becomes of another action
// holding the captured input, and how the last capture ended.
enum class Rebind_Device : uint8_t { Any = 0, Keyboard_Mouse = 1, Gamepad = 2 };
enum class Rebind_Conflicts : uint8_t { Clear = 0, Swap = 1, Allow = 2 };
enum class Rebind_Result : uint8_t { None = 0, Bound = 1, Cancelled = 2 };

struct Input_Rebind {
  bool listening = false;
  bool armed = false;  // every input was let go: the next press is taken
  std::string action;
  int64_t slot = 0;  // 1-based; 0 picks by device family
  Rebind_Device device = Rebind_Device::Any;
  Rebind_Conflicts conflicts = Rebind_Conflicts::Clear;
  int32_t cancelKey = 0;
  Rebind_Result result = Rebind_Result::None;
  InputBinding bound;
  int32_t callback = 0;  // Lua registry reference of on_done; 0 = none
  std::vector<Input_ActionDef> defaults;  // the project's actions, for resets
  bool autoSave = false;
  Rebind_Device lastDevice = Rebind_Device::Any;
};

inline constexpr int INPUT_PLAYER_COUNT = 4;
inline constexpr int INPUT_PAD_COUNT = 4;
// Whether a pad slot number names one of the slots.
inline bool Input_PadValid(int pad) { return pad >= 0 && pad < INPUT_PAD_COUNT; }
inline constexpr int INPUT_PAD_BUTTONS = 18;
inline constexpr int INPUT_PAD_AXES = 6;

// A pad's software rumble: motor strengths 0..1 and the seconds left.
struct Rumble_State {
  float low = 0;
  float high = 0;
  float remaining = 0;
  bool native = false;  // also playing on the pad's force-feedback device
};

struct Input_Player {
  int32_t pad = -1;  // 0..3, anything else: no pad
  ActionState states[INPUT_ACTION_COUNT];
  std::vector<ActionState> named;  // entry i for named action i
};

// A gamepad that stands in for one pad slot while `active` (remote testing).
struct Sim_Pad {
  bool active = false;
  bool connected = false;
  std::string name;
  bool buttons[INPUT_PAD_BUTTONS] = {};
  float axes[INPUT_PAD_AXES] = {};
};

// One pad plugged in or pulled out, for the scripts.
struct Pad_Event {
  int64_t player = 0;  // 1..4
  bool connected = false;
  std::string name;  // empty when pulled out
};

struct Input_Pads {
  Input_Player players[INPUT_PLAYER_COUNT];
  Sim_Pad sim[INPUT_PAD_COUNT];
  bool connected[INPUT_PAD_COUNT] = {};  // as the previous update saw them
  bool polled = false;
  std::vector<Pad_Event> events;  // this frame's
  bool prevDown[INPUT_PAD_COUNT][INPUT_PAD_BUTTONS] = {};
  Rumble_State rumble[INPUT_PAD_COUNT];
};

struct InputSystem {
  ActionMapping mappings[INPUT_ACTION_COUNT];
  ActionState states[INPUT_ACTION_COUNT];  // player 1's view
  int32_t gamepadIndex = 0;  // player 1's pad; outside 0..3 means none
  bool enabled = false;
  // Simulated input, added to the real one while useSimulatedInput is set.
  std::unordered_map<int, bool> simulatedKeysDown;
  std::unordered_map<int, bool> simulatedMouseDown;
  bool useSimulatedInput = false;
  std::vector<Named_Action> named;  // in definition order
  bool simulatedActionsDown[INPUT_ACTION_COUNT] = {};
  float simulatedActionVals[INPUT_ACTION_COUNT] = {};
  Input_Pads pads;
  Input_Rebind rebind;
  bool isListeningForRebind = false;
};


// Starts enabled, with player 1 on pad 0 and the default bindings.
void Input_Init(InputSystem* input);
// Clears every built-in mapping and state and binds the defaults again.
void Input_ResetDefaultBindings(InputSystem* input);
// Adds a binding to an action unless it already holds that input; a full
// action has its last binding replaced.
void Input_AddBinding(InputSystem* input, InputAction action, const InputBinding& binding);

struct BindingEval {
  bool active = false;
  float value = 0;
};
// Whether a pad index is plugged in (0..3 only, and only with a window).
bool Input_PadConnected(const InputSystem* input, int pad);
// Evaluates one binding against the device for one pad; keys and mouse
// buttons count only when `keyboardAndMouse` is set.
BindingEval Input_EvaluateBindingFor(const InputSystem* input, const InputBinding& binding,
                                     int pad, bool keyboardAndMouse);
// What the evaluation of many bindings for one pad shares, asked once.
struct Input_PadView {
  int pad = -1;
  bool keyboardAndMouse = false;
  bool windowReady = false;
  bool connected = false;
};
Input_PadView Input_ViewPad(const InputSystem* input, int pad, bool keyboardAndMouse);
BindingEval Input_EvaluateBinding(const InputSystem* input, const InputBinding& binding,
                                  const Input_PadView& view);
// Whether any binding of a mapping is held, with the strongest value raised
// into `value`.
bool Input_EvaluateMapping(const InputSystem* input, const ActionMapping& mapping,
                           const Input_PadView& view, float* value);
// The built-in action of a name or alias ("up", "shoot", ...), in any case.
bool Builtin_ActionByName(std::string_view name, InputAction* action);
// The canonical name of a built-in action ("move_up", "secondary", ...).
const char* Input_ActionName(InputAction action);
// Defines or redefines an action. A built-in name with no named action of
// that name rebinds the built-in action through Input_AddBinding; any other
// name (re)binds a named action with its first four bindings as given.
void Input_DefineAction(InputSystem* input, std::string_view name,
                        const std::vector<InputBinding>& bindings);
void Input_ClearNamed(InputSystem* input);
// The position of the first named action of a name (any case), or -1.
int Input_FindNamed(const InputSystem* input, std::string_view name);
// The bindings of the action a name looks up (a named action first, then a
// built-in name or alias); nil for an unknown name.
ActionMapping* Input_MappingByName(InputSystem* input, std::string_view name);
// Steps one action's state from whether it is held this frame.
void Input_StepState(ActionState* state, bool down, float value, float dt);
// Replaces the named actions with the list's (an empty list changes nothing).
void Input_ApplyActionConfigs(InputSystem* input, const std::vector<Input_ActionDef>& configs);
// The 16 built-in actions under their canonical names with default bindings.
std::vector<Input_ActionDef> Input_DefaultActionConfigs();
void Input_ActionConfigs_Destroy(std::vector<Input_ActionDef>* configs);
// Player 1's state of a named action, else of a built-in action; an unknown
// name gives an all-zero state and `found` false.
ActionState Input_ActionStateByName(const InputSystem* input, std::string_view name,
                                    bool* found = nullptr);

// The frame's input step: with input disabled the built-in states are
// cleared; otherwise every built-in action is evaluated with this frame's dt.
void Input_Update(InputSystem* input, float dt);
void InputSystem_Destroy(InputSystem* input);
