#pragma once
// Rebinding: placing a binding into an action with a conflict policy, the
// "press a key" capture that runs in the input step, the device the player
// used last, and the player's own bindings file.

#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"

// Removes slot `index` (0-based): later bindings move down one slot.
void mapping_remove(ActionMapping* mapping, int64_t index);
// Places `binding` into the 1-based `slot` of an action (0: the first binding
// of the same device family, else a new slot; out of range: a new slot),
// taking the input from other actions as the policy says. A None binding
// removes the slot. False only for an unknown action.
bool Input_SetBinding(InputSystem* input, std::string_view action, int64_t slot,
                      const InputBinding& binding, Rebind_Conflicts conflicts);
// The actions holding the same input: named actions in order, then built-in
// ones under their canonical names unless a named action shadows them.
std::vector<std::string> Input_Conflicts(const InputSystem* input, const InputBinding& binding);

// Starts (or restarts) a capture for an action; false for an unknown name.
bool Input_RebindListen(InputSystem* input, std::string_view action, int64_t slot,
                        Rebind_Device device, Rebind_Conflicts conflicts, int cancelKey);
// Ends a running capture as cancelled.
void Input_RebindCancel(InputSystem* input);
// The input step's part while the window is ready: the last-used device is
// noted, then a running capture advances one frame.
void Input_RebindStep(InputSystem* input);
// Frees the capture's action name and the defaults.
void Input_RebindDestroy(InputSystem* input);

// The rebinding defaults: the project's actions, or the built-in defaults
// when the project lists none.
void Input_RebindSetDefaults(InputSystem* input, const std::vector<Input_ActionDef>& project);
// Applies a project's actions: they replace the named actions, become the
// rebinding defaults, saving turns on, and when the game plays the project
// the player's bindings file is read over them.
void Input_ApplyProject(InputSystem* input, const std::vector<Input_ActionDef>& actions,
                        bool readUserFile);

// The text of the player's bindings file.
std::string Input_UserBindingsText(const InputSystem* input);
// Writes "input_bindings.json" in the user-data folder; true when written.
bool Input_SaveUserBindings(const InputSystem* input);
// Applies a bindings text; a broken text changes nothing.
void Input_ApplyUserBindingsText(InputSystem* input, std::string_view text);
// Reads "input_bindings.json" and applies it; silent when it cannot.
void Input_LoadUserBindings(InputSystem* input);
