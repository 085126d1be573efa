/*
 * Gives each local player a gamepad and per-player action states, and reports pads plugged in or
 * pulled out. Player 1's pad is the system's gamepadIndex, which every update copies into
 * pads.players[0]; the other players' pads live only in pads.players. Input_UpdatePlayers compares
 * each pad's connection with the last update to queue Pad_Event entries, hand a new pad to the
 * first player without a connected pad, and track the last device used. It then steps players 2
 * and up through every built-in and named mapping. Callers collect the queued events with
 * Input_TakePadEvents.
 */
#include "engine/input/input_players.h"

#include "engine/base/text_case.h"
#include "engine/input/input_device.h"
#include "engine/input/input_rumble.h"

namespace {

void step_player_state(const InputSystem* input, ActionState* s, const ActionMapping& m,
                       const Input_PadView& view, float dt) {
  // A disconnected or unbound action resets to idle, with released set for one update if it was
  // down. The next update sees wasDown false and clears released.
  if (!view.connected || m.bindingCount == 0) {
    bool wasDown = s->down;
    *s = ActionState{};
    s->released = wasDown;
    return;
  }
  float value = 0;
  bool down = Input_EvaluateMapping(input, m, view, &value);
  Input_StepState(s, down, value, dt);
}

}  // namespace

std::string Input_PadName(const InputSystem* input, int pad) {
  if (!Input_PadValid(pad)) return "";
  // An active simulated pad's name takes precedence over the device's.
  if (input && input->pads.sim[pad].active) return input->pads.sim[pad].name;
  const char* name = Input_Device()->GamepadName(pad);
  return name ? name : "";
}

int Input_PlayerPad(const InputSystem* input, int player) {
  if (!input || player < 1 || player > INPUT_PLAYER_COUNT) return -1;
  // Returns -1 for a null input or a player outside 1 to INPUT_PLAYER_COUNT.
  return player == 1 ? input->gamepadIndex : input->pads.players[player - 1].pad;
}

void Input_SetPlayerPad(InputSystem* input, int player, int pad) {
  if (!input || player < 1 || player > INPUT_PLAYER_COUNT || pad < -1 || pad > 3) return;
  auto set = [input](int p, int value) {
    if (p == 1) input->gamepadIndex = value;
    input->pads.players[p - 1].pad = value;
  };
  // A pad is never held by two players: whoever held it gets this player's old pad. For example,
  // player 1 on pad 0 and player 2 on pad 1; setting player 2 to pad 0 moves player 1 to pad 1.
  // Pad -1 just unassigns, with no swap.
  if (pad >= 0) {
    int old = Input_PlayerPad(input, player);
    for (int p = 1; p <= INPUT_PLAYER_COUNT; ++p)
      if (p != player && Input_PlayerPad(input, p) == pad) set(p, old);
  }
  set(player, pad);
}

int Input_PadOwner(const InputSystem* input, int pad) {
  // The lowest-numbered player wins, and 0 means no player owns the pad.
  for (int p = 1; p <= INPUT_PLAYER_COUNT; ++p)
    if (Input_PlayerPad(input, p) == pad) return p;
  return 0;
}

void Input_UpdatePlayers(InputSystem* input, float dt) {
  Input_Pads& pads = input->pads;
  // Copied first so that ownership checks below see player 1's current pad.
  pads.players[0].pad = input->gamepadIndex;
  pads.events.clear();
  for (int j = 0; j < INPUT_PAD_COUNT; ++j) {
    bool now = Input_PadConnected(input, j);
    // The first update only records connections, so pads present at start raise no events.
    if (pads.polled && now != pads.connected[j]) {
      int owner = Input_PadOwner(input, j);
      if (!now) {
        Rumble_Stop(input, j);
        if (owner) pads.events.push_back({owner, false, ""});
      } else if (owner) {
        if (owner == 1) input->rebind.lastDevice = Rebind_Device::Gamepad;
        pads.events.push_back({owner, true, Input_PadName(input, j)});
      } else {
        // An unowned new pad goes to the lowest-numbered player whose pad is not connected. If
        // every player has a connected pad, it stays unassigned and raises no event.
        for (int p = 1; p <= INPUT_PLAYER_COUNT; ++p) {
          if (Input_PadConnected(input, Input_PlayerPad(input, p))) continue;
          Input_SetPlayerPad(input, p, j);
          if (p == 1) input->rebind.lastDevice = Rebind_Device::Gamepad;
          pads.events.push_back({p, true, Input_PadName(input, j)});
          break;
        }
      }
    }
    pads.connected[j] = now;
  }
  pads.polled = true;

  int own = input->gamepadIndex;
  if (Input_PadValid(own) && pads.sim[own].active) {
    // Button 0 is skipped when detecting a fresh press, but prevDown is still updated for every
    // button.
    for (int b = 1; b < INPUT_PAD_BUTTONS; ++b) {
      bool held = pads.sim[own].buttons[b];
      if (held && !pads.prevDown[own][b]) input->rebind.lastDevice = Rebind_Device::Gamepad;
    }
    for (int b = 0; b < INPUT_PAD_BUTTONS; ++b) pads.prevDown[own][b] = pads.sim[own].buttons[b];
  }
  if (input->useSimulatedInput) {
    for (const auto& [key, down] : input->simulatedKeysDown) {
      if (down) {
        input->rebind.lastDevice = Rebind_Device::Keyboard_Mouse;
        break;
      }
    }
  }

  // Starts at index 1, so player 1's states are not stepped here; Input_PlayerActionState reads
  // them from the system's own states.
  for (int p = 1; p < INPUT_PLAYER_COUNT; ++p) {
    Input_Player& player = pads.players[p];
    // Keeps named aligned with the system's named actions so indices match.
    player.named.resize(input->named.size());
    Input_PadView view = Input_ViewPad(input, player.pad, false);
    for (int a = 0; a < INPUT_ACTION_COUNT; ++a)
      step_player_state(input, &player.states[a], input->mappings[a], view, dt);
    for (size_t n = 0; n < input->named.size(); ++n)
      step_player_state(input, &player.named[n], input->named[n].mapping, view, dt);
  }
  Rumble_Update(input, dt);
}

std::vector<Pad_Event> Input_TakePadEvents(InputSystem* input) {
  std::vector<Pad_Event> out;
  // Events are cleared at the start of each update, so events not taken before the next update are
  // lost.
  if (input) out.swap(input->pads.events);
  return out;
}

ActionState Input_PlayerActionState(const InputSystem* input, std::string_view action, int player) {
  if (!input) return {};
  if (player < 2 || player > INPUT_PLAYER_COUNT) return Input_ActionStateByName(input, action);
  const Input_Player& p = input->pads.players[player - 1];
  int index = Input_FindNamed(input, action);
  // Named actions are looked up before built-in ones. A named index past this player's states
  // reads as idle.
  if (index >= 0) return (size_t)index < p.named.size() ? p.named[index] : ActionState{};
  InputAction a;
  if (Builtin_ActionByName(action, &a)) return p.states[static_cast<int>(a)];
  return {};
}

std::string Input_PlayerDevice(const InputSystem* input, int player) {
  if (!input || player < 1 || player > INPUT_PLAYER_COUNT) return "none";
  int pad = Input_PlayerPad(input, player);
  bool connected = Input_PadConnected(input, pad);
  // Player 1 reads as keyboard when their pad is not connected or the last input came from
  // keyboard or mouse.
  if (player == 1 && (!connected || input->rebind.lastDevice == Rebind_Device::Keyboard_Mouse))
    return "keyboard";
  if (!connected) return "none";
  return Pad_Family(Input_PadName(input, pad));
}

const char* Pad_Family(std::string_view name) {
  std::string lower = Text_Lower(name);
  auto any = [&lower](std::initializer_list<const char*> needles) {
    for (const char* n : needles)
      if (lower.find(n) != std::string::npos) return true;
    return false;
  };
  // The first group that matches wins, so a name containing both "microsoft" and "sony" reads as
  // xbox.
  if (any({"xbox", "xinput", "x-box", "microsoft"})) return "xbox";
  if (any({"playstation", "dualshock", "dualsense", "ps3", "ps4", "ps5", "sony",
           "wireless controller"}))
    return "playstation";
  if (any({"nintendo", "switch", "pro controller", "joy-con", "joycon"})) return "switch";
  if (any({"steam"})) return "steamdeck";
  return "generic";
}

void Input_PadsDestroy(InputSystem* input) {
  // Swapping with an empty vector releases the storage, not just the elements.
  for (Input_Player& p : input->pads.players) std::vector<ActionState>().swap(p.named);
  for (Sim_Pad& s : input->pads.sim) s.name.clear();
  std::vector<Pad_Event>().swap(input->pads.events);
}
