/*
 * Draws a state machine node's inspector section in a fixed order: a properties table (player,
 * initial state, autostart, and the live current state), then lists of states, parameters and
 * transitions. The player is resolved once per frame by StateMachine_Player and passed to both the
 * properties table and the states list, so the combo preview and the animation choices agree. Each
 * edit records an undo step before it changes the machine. Strings stored on the machine go
 * through Node_CopyString rather than keeping the local std::string. In every list, a row's delete
 * button only records an index during the loop; the erase happens after the loop, so the vector is
 * never shrunk while its rows are still being drawn.
 */
#include "editor/inspector/inspector_state_machine.h"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/sm_widgets.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/sprites/animation_player_node.h"

namespace {

// The "Player" combo's preview for the machine's `player` path and the player
// it resolves to.
std::string player_preview(const StateMachineNode* machine, const AnimationPlayerNode* player) {
  // Only the player node's name is read here; the path decides which form the preview takes.
  const std::string name = player ? std::string(player->name) : std::string();
  // An empty path means Auto. The preview is "Auto (name)" when a player was found and "None
  // found" when none was.
  if (machine->player.empty()) return player ? "Auto (" + name + ")" : "None found";
  // With an explicit path, the resolved player's name is shown, or "missing: <path>" when the path
  // leads to no player.
  return player ? name : "missing: " + std::string(machine->player);
}

void player_row(EditorState* state, StateMachineNode* machine, AnimationPlayerNode* player, float width) {
  UI_PropLabel("Player");
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##smplayer", player_preview(machine, player).c_str())) {
    // Auto is marked while the path is empty. Clicking it when it is already Auto does nothing, so
    // no empty undo step is recorded.
    if (ImGui::Selectable("Auto", machine->player.empty()) && !machine->player.empty()) {
      Editor_RecordUndo(state, "State machine player");
      machine->player = {};
      // The path and playerNode are reset together here, as in the pick branch below.
      machine->playerNode = nullptr;
    }
    Drive_Item("pick:Auto");
    if (state->scene && state->scene->manager) {
      for (Node* n : state->scene->manager->nodes) {
        // Only non-transient AnimationPlayerNodes among the scene's nodes are offered; null
        // entries are skipped.
        auto* candidate = n ? Node_As<AnimationPlayerNode>(n) : nullptr;
        if (!candidate || candidate->transient) continue;
        const std::string name(candidate->name);
        // The pointer after ## keeps each entry's ImGui ID distinct, even when two players share a
        // name.
        const std::string label = Text_Format("%s  %s##%p", ICON_FILM, name.c_str(), static_cast<void*>(candidate));
        // A candidate is marked only under an explicit path. Under Auto, only the Auto entry shows
        // as selected, even though this player may be the one in use.
        if (ImGui::Selectable(label.c_str(), candidate == player && !machine->player.empty())) {
          Editor_RecordUndo(state, "State machine player");
          // The path is stored relative to the machine. It is built in the temp allocator, then
          // copied into storage owned by the machine.
          machine->player = Node_CopyString(machine, Node_RelativePath(machine, candidate, Temp_Allocator()));
          machine->playerNode = nullptr;
        }
        Drive_Item("pick:" + name);
      }
    }
    ImGui::EndCombo();
  }
  Drive_Item("insp.sm.player");
  UI_Tooltip("The AnimationPlayer whose animations the states play (Auto: a sibling, else a child)");
}

void machine_rows(EditorState* state, StateMachineNode* machine, AnimationPlayerNode* player) {
  if (!UI_BeginProps("##statemachine")) return;
  // The combo leaves 24 px at the right with a 40 px floor. For example, 200 px available gives
  // 176, and 50 gives 40.
  player_row(state, machine, player, std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));

  UI_PropLabel("Initial State");
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  std::string picked;
  // state_combo writes the chosen name into picked and returns true only on a pick. The name is
  // copied into the machine afterwards.
  if (state_combo("insp.sm.initial", machine, machine->initial, false, &picked)) {
    Editor_RecordUndo(state, "Initial state");
    machine->initial = Node_CopyString(machine, picked);
  }

  UI_PropLabel("Autostart");
  bool autostart = machine->autostart;
  if (ImGui::Checkbox("##smautostart", &autostart)) {
    Editor_RecordUndo(state, "Toggle autostart");
    machine->autostart = autostart;
  }
  Drive_Item("insp.sm.autostart");
  UI_Tooltip("Enter the initial state when the game starts (else call machine:sm_start())");

  // The current-state line appears only while the machine runs.
  if (machine->running) {
    UI_PropLabel("Current");
    // The current index is bounds-checked, so an out-of-range value shows an empty name with the
    // time, such as " (1.5s)".
    const bool valid = machine->current >= 0 && machine->current < int64_t(machine->states.size());
    const std::string name = valid ? std::string(machine->states[size_t(machine->current)].name) : std::string();
    ImGui::TextColored(UI_ACCENT, "%s  (%.1fs)", name.c_str(), double(machine->timeInState));
  }
  // Closes the table that UI_BeginProps opened; this is reached only when it returned true.
  ImGui::EndTable();
}

// The animation choices: "(none)" and the player's animation names.
std::vector<std::string> animation_choices(const AnimationPlayerNode* player) {
  // Index 0 is always "(none)". Null animations are skipped, so combo indices need not match
  // positions in player->animations.
  std::vector<std::string> choices = {"(none)"};
  if (player) {
    for (const Animation* a : player->animations) {
      if (a) choices.emplace_back(a->name);
    }
  }
  return choices;
}

void states_list(EditorState* state, StateMachineNode* machine, AnimationPlayerNode* player) {
  ImGui::SeparatorText("States");
  const std::vector<std::string> choices = animation_choices(player);
  const float w = ImGui::GetContentRegionAvail().x;
  int marked = -1;
  for (size_t i = 0; i < machine->states.size(); ++i) {
    ImGui::PushID(int(i));
    SM_State& s = machine->states[i];
    // The initial state is matched by name, not by index.
    const bool initial = s.name == machine->initial;
    // The marker sits in a cell of its own so the fields line up.
    const float markerX = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    if (machine->running && machine->current == int64_t(i)) ImGui::TextColored(UI_ACCENT, "%s", ICON_PLAY);
    else ImGui::TextDisabled("%s", initial ? ICON_FLAG : " ");
    if (initial) UI_Tooltip("Initial state");
    // The name field starts 18 px past the marker, whichever icon the marker drew.
    ImGui::SameLine(markerX + 18);

    std::string name;
    if (name_field(Text_Format("insp.sm.state-name:%d", int(i)), s.name, "", 0.42f * w, &name)) {
      // A rename onto a name another state uses is refused with a warning and leaves the state
      // unchanged.
      if (StateMachine_FindState(machine, name) >= 0) {
        Editor_Log(state, Editor_LogLevel::Warn, "A state named %s already exists", name.c_str());
      } else {
        Editor_RecordUndo(state, "Rename state");
        StateMachine_RenameState(machine, int64_t(i), name);
      }
    }
    ImGui::SameLine();

    // Each row works on its own copy of the choices, so an entry added for this row does not leak
    // into the next.
    std::vector<std::string> shown = choices;
    int current = 0;
    // An empty animation keeps index 0, "(none)".
    if (!s.animation.empty()) {
      // The search skips index 0, so an animation literally named "(none)" is not mistaken for the
      // empty choice.
      const auto at = std::find(shown.begin() + 1, shown.end(), s.animation);
      // An animation the player lacks, for example after the player changes, is appended so the
      // combo still shows it. With choices {"(none)", "walk"} and animation "jump", shown becomes
      // {"(none)", "walk", "jump"} and current is 2.
      if (at == shown.end()) shown.emplace_back(s.animation);
      current = int(std::find(shown.begin() + 1, shown.end(), s.animation) - shown.begin());
    }
    bool changed = false;
    ImGui::SetNextItemWidth(0.42f * w);
    const int pick = UI_Combo(Text_Format("insp.sm.state-anim:%d", int(i)), current, shown, false, &changed);
    if (changed && pick >= 0 && pick < int(shown.size())) {
      Editor_RecordUndo(state, "State animation");
      // Picking 0 clears the animation to an empty view; any other pick is copied into the
      // machine's storage.
      s.animation = pick == 0 ? std::string_view() : Node_CopyString(machine, shown[size_t(pick)]);
    }
    UI_Tooltip("Animation played on entering the state");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const std::string delId = Text_Format("insp.sm.state-del:%d", int(i));
    // The button only records the row; removal waits until the loop ends.
    if (ImGui::Button((std::string(ICON_TRASH) + "##" + delId).c_str(), ImVec2(24, 24))) marked = int(i);
    ImGui::PopStyleColor(3);
    Drive_Item(delId);
    UI_Tooltip("Remove the state and its transitions");
    ImGui::PopID();
  }
  if (marked >= 0) {
    Editor_RecordUndo(state, "Remove state");
    // StateMachine_RemoveState is called with the index; the tooltip says it also drops the
    // state's transitions.
    StateMachine_RemoveState(machine, marked);
  }
  if (machine->states.empty()) UI_DimText("No states yet");

  if (UI_Button(std::string(ICON_PLUS) + "  Add State", "insp.sm.add-state")) {
    Editor_RecordUndo(state, "Add state");
    // SM_FreeName builds a name starting from "state" that the predicate reports as unused by any
    // existing state.
    const std::string name =
        SM_FreeName("state", [&](std::string_view n) { return StateMachine_FindState(machine, n) >= 0; });
    // A new state starts with an empty animation.
    StateMachine_AddState(machine, name, "");
  }
  if (player && !player->animations.empty()) {
    ImGui::SameLine();
    if (UI_Button(std::string(ICON_FILM) + "  From Animations", "insp.sm.from-anims")) {
      Editor_RecordUndo(state, "States from animations");
      // One undo step covers the whole batch. Each animation becomes a state of the same name
      // playing it, and names a state already uses are skipped.
      for (const Animation* a : player->animations) {
        if (a && StateMachine_FindState(machine, a->name) < 0) StateMachine_AddState(machine, a->name, a->name);
      }
    }
    UI_Tooltip("A state for each animation of " + std::string(player->name));
  }
}

void params_list(EditorState* state, StateMachineNode* machine) {
  ImGui::SeparatorText("Parameters");
  const float w = ImGui::GetContentRegionAvail().x;
  int marked = -1;
  for (size_t i = 0; i < machine->params.size(); ++i) {
    ImGui::PushID(int(i));
    std::string name;
    if (name_field(Text_Format("insp.sm.param-name:%d", int(i)), machine->params[i].name, "", 0.5f * w, &name)) {
      Editor_RecordUndo(state, "Rename parameter");
      // The edited name is passed to SM_RenameParam by index.
      SM_RenameParam(machine, i, name);
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(0.34f * w);
    // A min and max of 0 leave the drag unclamped, so any float can be entered.
    ImGui::DragFloat("##pv", &machine->params[i].value, 0.1f, 0, 0, "%.3g");
    // The undo step is recorded when the drag becomes active, giving one step per drag rather than
    // one per frame.
    if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit parameter");
    Drive_Item(Text_Format("insp.sm.param-value:%d", int(i)));
    UI_Tooltip("Starting value (booleans: 0 / 1). Scripts: machine:sm_set(name, value)");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const std::string delId = Text_Format("insp.sm.param-del:%d", int(i));
    if (ImGui::Button((std::string(ICON_TRASH) + "##" + delId).c_str(), ImVec2(24, 24))) marked = int(i);
    ImGui::PopStyleColor(3);
    Drive_Item(delId);
    UI_Tooltip("Remove parameter");
    ImGui::PopID();
  }
  if (marked >= 0) {
    Editor_RecordUndo(state, "Remove parameter");
    // Parameters are erased directly after the loop, as with states.
    machine->params.erase(machine->params.begin() + marked);
  }
  if (UI_Button(std::string(ICON_PLUS) + "  Add Parameter", "insp.sm.add-param")) {
    Editor_RecordUndo(state, "Add parameter");
    const std::string name =
        SM_FreeName("param", [&](std::string_view n) { return StateMachine_FindParam(machine, n) != nullptr; });
    StateMachine_EnsureParam(machine, name);
  }
}

void transitions_list(EditorState* state, StateMachineNode* machine) {
  ImGui::SeparatorText("Transitions");
  const float w = ImGui::GetContentRegionAvail().x;
  int marked = -1;
  for (size_t i = 0; i < machine->transitions.size(); ++i) {
    ImGui::PushID(int(i));
    SM_Transition& t = machine->transitions[i];
    // The "*" source is shown as "Any state".
    const std::string from = t.from == "*" ? std::string("Any state") : std::string(t.from);
    const std::string label = Text_Format("%s  %s  %s##tr", from.c_str(), ICON_ARROW_RIGHT, std::string(t.to).c_str());
    // Each transition opens the first time it is seen; after that ImGui remembers whether the user
    // collapsed it.
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    const bool open = ImGui::TreeNodeEx(label.c_str(), ImGuiTreeNodeFlags_SpanAvailWidth);
    Drive_Item(Text_Format("insp.sm.tr:%d", int(i)));
    if (t.conditions.empty()) UI_Tooltip("No conditions: fires at once");
    if (open) {
      // The tree's indent is taken off the width the rows share.
      const float inner = std::min(w, ImGui::GetContentRegionAvail().x);
      // SM_TransitionEditor returns true when its own delete is pressed. Only the index is kept,
      // so the erase happens after the loop.
      if (SM_TransitionEditor(state, machine, &t, int64_t(i), 0, false, inner)) marked = int(i);
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  if (marked >= 0) {
    Editor_RecordUndo(state, "Remove transition");
    machine->transitions.erase(machine->transitions.begin() + marked);
  }
  if (machine->transitions.empty()) UI_DimText("No transitions yet");
  if (UI_Button(std::string(ICON_PLUS) + "  Add Transition", "insp.sm.add-transition")) {
    Editor_RecordUndo(state, "Add transition");
    // New transitions get default ends. With no states the transition runs from "*" to "*". With
    // one state it runs from that state to itself. With two or more it runs from the first state
    // to the second.
    const size_t n = machine->states.size();
    const std::string from = n == 0 ? std::string("*") : std::string(machine->states[0].name);
    const std::string to = n == 0 ? std::string("*") : std::string(machine->states[n >= 2 ? 1 : 0].name);
    StateMachine_AddTransition(machine, from, to, 0);
  }
}

}  // namespace

void inspector_state_machine(EditorState* state, Node* node) {
  auto* machine = Node_As<StateMachineNode>(node);
  // Nothing is drawn for other node kinds or when the section is collapsed.
  if (!machine || !UI_SectionHeader("State Machine", true)) return;
  // Resolved once and shared by the rows below, so every part of the section sees the same player
  // this frame.
  AnimationPlayerNode* player = StateMachine_Player(machine);
  machine_rows(state, machine, player);
  states_list(state, machine, player);
  params_list(state, machine);
  transitions_list(state, machine);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::TextWrapped("Scripts: on_enter_<state>(previous) / on_exit_<state>(next) on the machine's or its parent's "
                     "script");
  ImGui::PopStyleColor();
}
