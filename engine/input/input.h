#pragma once
// The game's input system: the state of the built-in actions that the frame
// keeps, and the players' pads.

#include <cstdint>

enum class InputAction : uint8_t {
  Move_Up, Move_Down, Move_Left, Move_Right, Jump, Fire, Secondary, Boost,
  Interact, Pause, Confirm, Cancel, Custom1, Custom2, Custom3, Custom4,
};
inline constexpr int INPUT_ACTION_COUNT = 16;

struct ActionState {
  bool pressed = false;
  bool down = false;
  bool released = false;
  float value = 0;
  float durationHeld = 0;
};

struct InputSystem {
  bool enabled = false;
  int gamepadIndex = 0;  // player 1's pad
  int playerPads[4] = {0, 1, 2, 3};
  ActionState states[INPUT_ACTION_COUNT];
  bool useSimulatedInput = false;
  bool simulatedActionsDown[INPUT_ACTION_COUNT] = {};
  float simulatedActionVals[INPUT_ACTION_COUNT] = {};
  bool isListeningForRebind = false;
};

// Accessibility settings: the project's defaults and the player's own, kept
// by the game (`accessDefaults`, `access`) for the UI, subtitles and camera.
enum class Colorblind_Mode : uint8_t { None, Protanopia, Deuteranopia, Tritanopia };

struct Access_Settings {
  float uiScale = 1.0f;
  Colorblind_Mode colorblind = Colorblind_Mode::None;
  float colorblindStrength = 1.0f;
  bool simulate = false;
  bool subtitles = true;
  bool captions = false;
  float subtitleScale = 1.0f;
  float subtitleBackground = 0.6f;
  float screenShake = 1.0f;
};

void Input_Init(InputSystem* input);
// The frame's input step: with input disabled the built-in states are
// cleared; otherwise simulated actions are evaluated with this frame's dt.
void Input_Update(InputSystem* input, float dt);
void InputSystem_Destroy(InputSystem* input);
