/*
 * Draws the Level tab's toolbar items with Dear ImGui and writes straight into GlobalLevel when an
 * item is clicked. Group 0 lays out one toggle per LEVEL_TOOL_INFO row, registered for the test
 * driver as "level.tool.<name>" and lit when it is the current tool. Group 1 draws the view flags,
 * the fit button, which only sets fitPending for the canvas to act on, and a zoom combo of fixed
 * percentages.
 */
#include "editor/level/level_toolbar.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/drive/test_drive.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"

namespace {

// Square button side in pixels; also used below to centre the zoom combo vertically on the button
// row.
constexpr float TOOL_BUTTON_SIZE = 30;

bool toggle(const char* icon, const char* id, std::string_view tip, std::string_view topic, bool active) {
  const bool clicked = UI_IconButton(icon, id, "", TOOL_BUTTON_SIZE, active);
  // The tooltip attaches to the last drawn item, so it has to follow the button directly.
  level_tip(tip, topic);
  return clicked;
}

void tools() {
  Level_State& lv = GlobalLevel;
  for (int i = 0; i < LEVEL_TOOL_COUNT; ++i) {
    const Level_ToolInfo& info = LEVEL_TOOL_INFO[i];
    if (i > 0) ImGui::SameLine(0, 2);
    // Example: tool 5 gives the id "level.tool.Select".
    const std::string id = "level.tool." + std::string(Level_ToolName(Level_Tool(i)));
    if (toggle(info.icon, id.c_str(), Text_Format("%s (%s)\n%s", info.name, info.key, info.tooltip), info.topic,
               int(lv.tool) == i))
      lv.tool = Level_Tool(i);
  }
}

void view() {
  Level_State& lv = GlobalLevel;
  if (toggle("\uF84C", "level.grid", "Show the grid (G)", "view", lv.showGrid)) lv.showGrid = !lv.showGrid;
  ImGui::SameLine(0, 2);
  if (toggle("\uF06E", "level.intgrid", "Show IntGrid values over auto tiles", "view", lv.intGridOverAuto))
    lv.intGridOverAuto = !lv.intGridOverAuto;
  ImGui::SameLine(0, 2);
  if (toggle("\uF5FD", "level.singlelayer", "Single layer mode: fade the other layers (Shift+A)", "view",
             lv.singleLayer))
    lv.singleLayer = !lv.singleLayer;
  ImGui::SameLine(0, 2);
  // Lit when auto tiles are drawn, the inverse of the stored flag; the same holds for the details
  // toggle below.
  if (toggle("\uE2CA", "level.autorender", "Draw auto-layer tiles (Alt+R; off: their IntGrid values show)", "view",
             !lv.autoTilesHidden))
    lv.autoTilesHidden = !lv.autoTilesHidden;
  ImGui::SameLine(0, 2);
  if (toggle("\uF02B", "level.details", "Show level names, entity labels and field shapes (Shift+H)", "view",
             !lv.detailsHidden))
    lv.detailsHidden = !lv.detailsHidden;
  ImGui::SameLine(0, 2);
  if (toggle("\uF065", "level.fit", "Fit the level (Home)", "canvas", false)) lv.fitPending = true;
  ImGui::SameLine(0, 6);
  ImGui::SetNextItemWidth(72);
  // Example: a 20 px frame height moves the combo down by (30 - 20) / 2 = 5 px to line up with the
  // buttons.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (TOOL_BUTTON_SIZE - ImGui::GetFrameHeight()) / 2);
  const bool open = ImGui::BeginCombo("##level_zoom", Text_Format("%.0f%%", double(lv.zoom) * 100).c_str());
  Drive_Item("level.zoom");
  // EndCombo must only run when BeginCombo returned true.
  if (!open) return;
  for (float percent : {50.0f, 100.0f, 200.0f, 300.0f, 400.0f}) {
    const std::string label = Text_Format("%.0f%%", double(percent));
    // An entry shows as selected when the zoom is within 0.1 percent of it, e.g. zoom 2 matches
    // 200%.
    if (ImGui::Selectable(label.c_str(), std::fabs(lv.zoom * 100 - percent) < 0.1f))
      lv.zoom = std::clamp(percent / 100, 0.1f, 16.0f);
    Drive_Item("pick:" + label);
    level_tip("Canvas zoom (the mouse wheel zooms too)", "canvas");
  }
  ImGui::EndCombo();
}

}  // namespace

// Any group other than 0 draws the view items.
void LevelToolbar_Draw(EditorState* state, int group) {
  (void)state;
  if (group == 0) tools();
  else view();
}
