/*
 * Shows a timer's duration in seconds and its auto-start and loop switches, each followed by a
 * reset control from reset_after. The node stores the duration in nanoseconds and is written only
 * through its setDuration hook, and only when that hook is set. Auto Start edits the node's
 * running flag directly.
 */
#include "editor/inspector/inspector_timer.h"

#include <algorithm>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/core/node.h"
#include "engine/physics/timer_node.h"

// The conversion goes through double before narrowing. For example, 1500000000 ns gives 1.5 s.
float Timer_Seconds(int64_t nanoseconds) { return float(double(nanoseconds) / 1e9); }

void Inspector_Timer(EditorState* state, Node* node) {
  auto* timer = Node_As<TimerNode>(node);
  if (!timer || !UI_SectionHeader("Timer", true) || !UI_BeginProps("##timer")) return;
  UI_PropLabel("Duration (s)");
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  float seconds = Timer_Seconds(timer->duration);
  // AlwaysClamp keeps typed values in 0.01 to 3600 s as well as dragged ones.
  if (ImGui::DragFloat("##duration", &seconds, 0.05f, 0.01f, 3600, "%.2f s", ImGuiSliderFlags_AlwaysClamp) &&
      timer->setDuration)
    timer->setDuration(timer, seconds);
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit duration");
  Drive_Item("insp.timer.duration");
  // Re-read after any write, so the reset compares against what the node now holds rather than the
  // value as dragged.
  seconds = Timer_Seconds(timer->duration);
  if (reset_after(state, "insp.timer.duration", &seconds, 1, "duration") && timer->setDuration)
    timer->setDuration(timer, seconds);
  UI_PropLabel("Auto Start");
  // "Auto Start" is the running flag itself.
  ImGui::Checkbox("##autostart", &timer->running);
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Toggle auto start");
  Drive_Item("insp.timer.autostart");
  reset_after(state, "insp.timer.autostart", &timer->running, false, "auto start");
  UI_PropLabel("Loop");
  ImGui::Checkbox("##timerloop", &timer->loop);
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Toggle loop");
  Drive_Item("insp.timer.loop");
  reset_after(state, "insp.timer.loop", &timer->loop, false, "loop");
  ImGui::EndTable();
}
