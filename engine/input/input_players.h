#pragma once
// Players 2 to 4, the four pad slots and their plugging events, and the
// queries scripts make of them.

#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"

// The name of a connected pad: the simulated pad's while it is active, else
// raylib's (empty when it gives none).
std::string Input_PadName(const InputSystem* input, int pad);
// A player's pad (player 1: gamepadIndex); -1 for a player outside 1..4.
int Input_PlayerPad(const InputSystem* input, int player);
// Gives a player a pad (-1: none), swapping it with the player that held it;
// pads outside -1..3 are ignored.
void Input_SetPlayerPad(InputSystem* input, int player, int pad);
// The first player (1..4) whose pad is `pad`; 0 when none.
int Input_PadOwner(const InputSystem* input, int pad);
// Step 6 of the input step: pad connections and their events, players 2..4's
// states and the rumble timers.
void Input_UpdatePlayers(InputSystem* input, float dt);
// This frame's pad events; the list is emptied.
std::vector<Pad_Event> Input_TakePadEvents(InputSystem* input);
// The state of an action for one player (players other than 2..4 read
// player 1's states).
ActionState Input_PlayerActionState(const InputSystem* input, std::string_view action, int player);
// "keyboard", a pad family ("xbox", "playstation", "switch", "steamdeck",
// "generic") or "none".
std::string Input_PlayerDevice(const InputSystem* input, int player);
// The prompt family of a pad by its name.
const char* Pad_Family(std::string_view name);
void Input_PadsDestroy(InputSystem* input);
