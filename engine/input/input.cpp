#include "engine/input/input.h"

void Input_Init(InputSystem* input) {
  *input = InputSystem{};
  input->enabled = true;
  input->gamepadIndex = 0;
  input->useSimulatedInput = false;
}

void Input_Update(InputSystem* input, float dt) {
  if (!input->enabled) {
    for (ActionState& s : input->states) s = ActionState{};
    return;
  }
  for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
    ActionState& s = input->states[i];
    bool active = input->useSimulatedInput && input->simulatedActionsDown[i];
    float value = input->simulatedActionVals[i] > 0 ? input->simulatedActionVals[i] : 1.0f;
    bool wasDown = s.down;
    s.pressed = active && !wasDown;
    s.released = wasDown && !active;
    s.down = active;
    s.value = active ? value : 0;
    s.durationHeld = active ? s.durationHeld + dt : 0;
  }
}

void InputSystem_Destroy(InputSystem* input) { *input = InputSystem{}; }
