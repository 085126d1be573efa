// Players 2 to 4 and the pad slots: connection events, assignment, the
// players' own action states, and the script functions over them.

#include <gtest/gtest.h>
#include <raylib.h>

#include "engine/input/input.h"
#include "engine/input/input_players.h"
#include "tests/engine/input/input_test_support.h"

namespace {

using A = InputAction;

class PlayersTest : public InputGameTest {
 protected:
  // Collects the pad callbacks in `seen` as "+player:name" / "-player".
  void WatchPads() {
    AttachScript(R"(seen = {}
        return {
          on_gamepad_connected = function(self, player, name) seen[#seen + 1] = "+" .. player .. ":" .. name end,
          on_gamepad_disconnected = function(self, player, extra) seen[#seen + 1] = "-" .. player .. tostring(extra or "") end,
        })");
  }
  std::string Seen() { return Eval("table.concat(seen, ',')"); }
  InputSystem& input() { return game->input; }
};

TEST_F(PlayersTest, PadsPresentAtTheStartGiveNoEventsAndTheFourthReachesPlayerFour) {
  // A fresh game: the pads are there before its first frame.
  GameTerminate(game);
  device.PlugPad(0, "Pad A");
  device.PlugPad(1, "Pad B");
  device.PlugPad(2, "Pad C");
  game = new Game();
  InitializeGame(game);
  scene = GameCreateScene(game, "s", true, nullptr);
  Frame(0);  // the first update only records the pads
  WatchPads();
  Frame();
  EXPECT_EQ(Seen(), "");
  device.PlugPad(3, "Pad D");
  Frame();
  EXPECT_EQ(Seen(), "+4:Pad D");
  EXPECT_EQ(Eval("Input.player_count()"), "4");
  device.UnplugPad(1);
  Frame();
  EXPECT_EQ(Seen(), "+4:Pad D,-2");
  Frame();
  EXPECT_EQ(Seen(), "+4:Pad D,-2");  // once
  EXPECT_EQ(Eval("Input.player_count()"), "3");
  EXPECT_EQ(Eval("Input.get_player_gamepad(2)"), "2");  // pulling out never reassigns
}

TEST_F(PlayersTest, PluggedPadsGoToTheirOwnerOrTheFirstPlayerWithout) {
  WatchPads();
  // Slot 2 belongs to player 3; player 1 keeps slot 0.
  device.PlugPad(2, "Pad C");
  Frame();
  EXPECT_EQ(Seen(), "+3:Pad C");
  EXPECT_EQ(input().gamepadIndex, 0);
  // Without an owner the pad goes to the first player without a connected
  // pad: player 1 on pad 6 here.
  input().gamepadIndex = 6;
  ASSERT_EQ(Run("Input.set_player_gamepad(2, nil)"), "ok");
  device.PlugPad(1, "Pad B");
  Frame();
  EXPECT_EQ(Seen(), "+3:Pad C,+1:Pad B");
  EXPECT_EQ(input().gamepadIndex, 1);
  EXPECT_EQ(input().pads.players[0].pad, 1);
  EXPECT_EQ(input().rebind.lastDevice, Rebind_Device::Gamepad);
  device.UnplugPad(2);
  Frame();
  EXPECT_EQ(Seen(), "+3:Pad C,+1:Pad B,-3");
}

TEST_F(PlayersTest, OtherPlayersReadOnlyTheirOwnPad) {
  device.PlugPad(1, "Pad B");
  Frame();
  device.SetKey(KEY_SPACE, true);
  device.SetPadAxis(1, GAMEPAD_AXIS_LEFT_X, -1.0f);
  device.SetPadButton(1, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, true);
  Frame(0.25f);
  ActionState jump2 = Input_PlayerActionState(&input(), "jump", 2);
  EXPECT_TRUE(jump2.pressed && jump2.down);
  EXPECT_FLOAT_EQ(jump2.durationHeld, 0.25f);
  EXPECT_TRUE(Input_PlayerActionState(&input(), "left", 2).down);
  EXPECT_FALSE(Input_PlayerActionState(&input(), "left", 1).down);  // player 1 has pad 0
  EXPECT_TRUE(Input_PlayerActionState(&input(), "jump", 1).down);   // the keyboard is player 1's
  EXPECT_FALSE(Input_PlayerActionState(&input(), "confirm", 2).down);  // keyboard only
  EXPECT_FALSE(Input_PlayerActionState(&input(), "jump", 3).down);
  device.SetPadButton(1, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, false);
  device.SetKey(KEY_SPACE, false);
  Frame();
  // A named action defined now reads zero for player 3 until the next update.
  Input_DefineAction(&input(), "dash", {Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_UP)});
  EXPECT_FALSE(Input_PlayerActionState(&input(), "dash", 3).down);
  device.SetPadButton(1, GAMEPAD_BUTTON_RIGHT_FACE_UP, true);
  Frame();
  EXPECT_TRUE(Input_PlayerActionState(&input(), "DASH", 2).pressed);
  // Pulled out: held actions report released that frame, then nothing.
  device.UnplugPad(1);
  Frame();
  ActionState dash = Input_PlayerActionState(&input(), "dash", 2);
  EXPECT_TRUE(dash.released);
  EXPECT_FALSE(dash.down);
  Frame();
  EXPECT_FALSE(Input_PlayerActionState(&input(), "dash", 2).released);
  EXPECT_FALSE(Input_PlayerActionState(&input(), "nope", 2).down);
}

TEST_F(PlayersTest, DevicesAndFamilies) {
  struct Family {
    const char* name;
    const char* family;
  };
  const Family families[] = {
      {"Xbox Wireless Controller", "xbox"}, {"Microsoft X-Box 360 pad", "xbox"},
      {"Sony Interactive DualSense", "playstation"}, {"Wireless Controller", "playstation"},
      {"Nintendo Switch Pro Controller", "switch"}, {"Steam Deck", "steamdeck"},
      {"Xbox pad on Steam", "xbox"}, {"", "generic"}, {"USB Gamepad", "generic"},
  };
  for (const Family& f : families) EXPECT_STREQ(Pad_Family(f.name), f.family) << f.name;

  EXPECT_EQ(Input_PlayerDevice(&input(), 1), "keyboard");  // no pad
  EXPECT_EQ(Input_PlayerDevice(&input(), 5), "none");
  EXPECT_EQ(Input_PlayerDevice(&input(), 2), "none");
  device.PlugPad(0, "DualShock 4");
  device.PlugPad(1, "Steam Deck");
  Frame();
  EXPECT_EQ(Input_PlayerDevice(&input(), 2), "steamdeck");
  device.SetKey(KEY_Q, true);
  Frame();
  EXPECT_EQ(Input_PlayerDevice(&input(), 1), "keyboard");
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, true);
  Frame();
  EXPECT_EQ(Input_PlayerDevice(&input(), 1), "playstation");
  EXPECT_EQ(Eval("Input.device(1.0)"), "playstation");
  EXPECT_EQ(Eval("Input.device(1.5)"), "playstation");  // a fraction is player 1
  EXPECT_EQ(Eval("Input.device(9)"), "none");           // clamped to player 4
  EXPECT_EQ(Eval("Input.last_device()"), "gamepad");
}

TEST_F(PlayersTest, ScriptFunctionsForPlayersAndPads) {
  device.PlugPad(0, "Pad A");
  device.PlugPad(2, "Xbox Pad");
  Frame();
  struct Case {
    const char* expr;
    const char* result;
  };
  const Case cases[] = {
      {"Input.is_gamepad_connected()", "true"},
      {"Input.is_gamepad_connected(2)", "false"},
      {"Input.gamepad_name(3)", "Xbox Pad"},
      {"Input.gamepad_name(2)", "nil"},
      {"Input.get_player_gamepad(1)", "1"},
      {"Input.player_count()", "2"},
      {"#Input.gamepads()", "2"},
      {"Input.gamepads()[2].pad .. Input.gamepads()[2].name .. Input.gamepads()[2].device .. Input.gamepads()[2].player",
       "3Xbox Padxbox3"},
      {"Input.vibrate(1, 0.5, 1, 2)", "false"},  // player 2's pad is not connected
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.result) << c.expr;

  // Giving player 2 player 1's pad swaps them.
  ASSERT_EQ(Run("Input.set_player_gamepad(2, 1)"), "ok");
  EXPECT_EQ(Eval("Input.get_player_gamepad(1)"), "2");
  EXPECT_EQ(input().gamepadIndex, 1);
  EXPECT_EQ(input().pads.players[0].pad, 1);
  EXPECT_EQ(Eval("Input.get_player_gamepad(2)"), "1");
  for (const char* ignored : {"Input.set_player_gamepad(2, 0)", "Input.set_player_gamepad(2, 5)"}) {
    ASSERT_EQ(Run(ignored), "ok");
    EXPECT_EQ(Eval("Input.get_player_gamepad(2)"), "1") << ignored;
  }
  ASSERT_EQ(Run("Input.set_player_gamepad(2, 1.5)"), "ok");  // a fraction counts as nil
  EXPECT_EQ(Eval("Input.get_player_gamepad(2)"), "nil");
  EXPECT_EQ(Eval("Input.vibrate(1, 1, 1, 2)"), "false");
  EXPECT_EQ(Eval("Input.gamepad_name(2)"), "nil");
  EXPECT_EQ(Eval("Input.gamepads()[1].player"), "nil");  // pad 1 has no player now
  // Pads only on players 1 (unplugged) and 3: player 1 always counts.
  EXPECT_EQ(Eval("Input.player_count()"), "2");
}

TEST_F(PlayersTest, SimulatedPadsStandInForSlots) {
  Sim_Pad& sim = input().pads.sim[1];
  sim.active = true;
  sim.connected = true;
  sim.name = "Remote Pad";
  device.PlugPad(1, "Real Pad");  // ignored while the simulated pad is active
  WatchPads();
  Frame();
  EXPECT_EQ(Seen(), "+2:Remote Pad");
  sim.buttons[GAMEPAD_BUTTON_RIGHT_FACE_DOWN] = true;
  sim.axes[GAMEPAD_AXIS_LEFT_X] = 1.0f;
  Frame();
  EXPECT_TRUE(Input_PlayerActionState(&input(), "jump", 2).down);
  EXPECT_TRUE(Input_PlayerActionState(&input(), "move_right", 2).down);
  EXPECT_EQ(Eval("Input.gamepad_name(2)"), "Remote Pad");
  // A simulated rumble stays in software.
  EXPECT_EQ(Eval("Input.vibrate(0.5, 0.5, 1, 2)"), "true");
  EXPECT_FALSE(input().pads.rumble[1].native);
  // Player 1 on a simulated pad: a new press there makes the gamepad the
  // last device; a captured binding never comes from it.
  ASSERT_EQ(Run("Input.set_player_gamepad(1, 2) Input.listen('fire', {device = 'gamepad'})"), "ok");
  sim.buttons[GAMEPAD_BUTTON_RIGHT_FACE_DOWN] = false;
  Frame();
  device.SetKey(KEY_Q, true);
  Frame();
  EXPECT_EQ(input().rebind.lastDevice, Rebind_Device::Keyboard_Mouse);
  sim.buttons[GAMEPAD_BUTTON_RIGHT_FACE_UP] = true;
  Frame();
  EXPECT_EQ(input().rebind.lastDevice, Rebind_Device::Gamepad);
  EXPECT_TRUE(input().rebind.listening);
  sim.connected = false;
  Frame();
  EXPECT_EQ(Seen(), "+2:Remote Pad,-1");
}

TEST_F(PlayersTest, SimulatedKeysMakeTheKeyboardTheLastDevice) {
  input().rebind.lastDevice = Rebind_Device::Gamepad;
  input().simulatedKeysDown[KEY_Q] = true;
  Frame();
  EXPECT_EQ(input().rebind.lastDevice, Rebind_Device::Gamepad);  // simulation is off
  input().useSimulatedInput = true;
  input().simulatedKeysDown[KEY_Q] = false;
  Frame();
  EXPECT_EQ(input().rebind.lastDevice, Rebind_Device::Gamepad);  // nothing held
  input().simulatedKeysDown[KEY_Q] = true;
  Frame();
  EXPECT_EQ(input().rebind.lastDevice, Rebind_Device::Keyboard_Mouse);
}

TEST_F(PlayersTest, SuspendedScriptsMissTheirPadEvents) {
  WatchPads();
  game->scriptManager.suspended = true;
  device.PlugPad(1, "Pad B");
  Frame();
  game->scriptManager.suspended = false;
  Frame();
  EXPECT_EQ(Seen(), "");
  LogCapture log;
  AttachScript(R"(return { on_gamepad_disconnected = function() error("pad gone") end })");
  device.UnplugPad(1);
  Frame();
  EXPECT_EQ(Seen(), "-2");  // delivered to the others all the same
  EXPECT_EQ(log.Count(LogLevel::Error, "on_gamepad_disconnected(): "), 1);
}

}  // namespace
