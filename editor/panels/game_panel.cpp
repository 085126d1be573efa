/*
 * Draws the Game tab from the running game's state. When no game runs it shows a hint, and until
 * the live link connects it shows a waiting line. After that it draws the stopped debugger when a
 * script has stopped, then the controls row, then two bordered boxes for the remote tree and the
 * properties. The controls send text commands through RemoteGame_Send, while the frame, scene,
 * tree and properties come through gamePanelLink's function pointers, each checked for null before
 * it is called. GamePanel_MinHeight and GamePanel_ReadableHeight add up the same pieces Render
 * lays out, so the surrounding layout can size the tab.
 */
#include "editor/panels/game_panel.h"

#include <algorithm>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/code/code_debug.h"
#include "editor/panels/debug_panel.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"

GamePanel_Link gamePanelLink;

void GamePanel_Controls(EditorState* state) {
  // The pause state comes from the action seam, so each frame draws exactly one of Resume or
  // Pause.
  const bool paused = Seam_Ask(actionSeams.gamePaused, state);
  if (paused) {
    if (UI_PrimaryButton(std::string(ICON_PLAY_TAB) + "  Resume", "remote.resume")) RemoteGame_Send("resume");
  } else if (UI_Button(std::string(ICON_PAUSE_TAB) + "  Pause", "remote.pause")) {
    RemoteGame_Send("pause");
  }
  ImGui::SameLine();
  if (UI_Button(std::string(ICON_FORWARD_STEP) + "  Step", "remote.step")) RemoteGame_Send("step 1");
  if (ImGui::IsItemHovered()) UI_Tooltip("Run one frame (1/60 s) and pause");
  ImGui::SameLine();
  // Without an installed link the line reads frame 0 with an empty scene name.
  const int64_t frame = gamePanelLink.frame ? gamePanelLink.frame() : 0;
  const std::string scene = gamePanelLink.scene ? gamePanelLink.scene() : std::string();
  ImGui::AlignTextToFramePadding();
  UI_DimText("frame " + std::to_string(frame) + "  ·  " + scene + (paused ? "  ·  paused" : ""));
}

float GamePanel_MinHeight(const EditorState& state) {
  // In these states Render draws only a message, so one text line's height is reported.
  if (!state.gameRunning || remote.writer < 0 || !remote.connected) return ImGui::GetTextLineHeightWithSpacing();
  // The controls row; while a script is stopped also the debugger and its
  // separator above it. The remote tree under them shrinks.
  float height = ImGui::GetFrameHeightWithSpacing();
  // The two item spacings and one pixel cover the separator that Render draws between the debugger
  // and the controls.
  if (dbg.stopped) height += Debug_PanelMinHeight() + 2 * ImGui::GetStyle().ItemSpacing.y + 1;
  return height;
}

float GamePanel_ReadableHeight() {
  // Same sum as the stopped case of GamePanel_MinHeight, but it uses the debugger's readable
  // height instead of its minimum.
  return Debug_PanelReadableHeight() + 2 * ImGui::GetStyle().ItemSpacing.y + 1 + ImGui::GetFrameHeightWithSpacing();
}

void GamePanel_Render(EditorState* state) {
  if (!state->gameRunning) {
    ImGui::Dummy(ImVec2(0, 6));
    UI_DimText(
        "Play the game (F5) to see its live scene tree here (and in the Scene panel's Remote view): inspect and "
        "change nodes while it runs, pause and step frames.");
    return;
  }
  if (remote.writer < 0 || !remote.connected) {
    UI_DimText("Connecting to the game...");
    return;
  }
  if (dbg.stopped) {
    // The debugger takes most of the height, and what its rows need; the
    // tree gets what is left under the controls.
    const float rest = ImGui::GetContentRegionAvail().y - GamePanel_MinHeight(*state) + Debug_PanelMinHeight();
    // The debugger gets 60% of rest, or its readable height when that is larger and fits. With
    // rest 350 and readable 300 it gets max(210, 300) = 300; with rest 250 it gets max(150, 250) =
    // 250.
    const float wanted = std::max(rest * 0.6f, std::min(rest, Debug_PanelReadableHeight()));
    // Never below the debugger's minimum, even when the panel is shorter than that.
    Debug_Panel(state, std::max(Debug_PanelMinHeight(), wanted));
    ImGui::Separator();
  }
  GamePanel_Controls(state);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  if (avail.y < 1) return;  // a low panel: the rows above stay in view
  // The tree box takes 45% of the width, and the properties box on the same line fills the rest.
  ImGui::BeginChild("##remote_tree_box", ImVec2(avail.x * 0.45f, avail.y), ImGuiChildFlags_Borders);
  if (gamePanelLink.drawTree) gamePanelLink.drawTree(state, "game");
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##remote_props", ImVec2(0, avail.y), ImGuiChildFlags_Borders);
  if (gamePanelLink.drawProps) gamePanelLink.drawProps(state);
  ImGui::EndChild();
}
