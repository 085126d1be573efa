/*
 * Draws the debugger block while a script is stopped. A status row shows the stop location, with
 * Continue and step buttons that send commands through Debug_SendWhileStopped. Under it sit three
 * bordered panes side by side: the call stack, the chosen frame's locals, and the watches. The
 * panes read the shared dbg state and change it only through Debug_ChooseFrame, Debug_AddWatch and
 * Debug_RemoveWatch. Each pane opens with begin_pane, and end_pane closes only the inner list, so
 * every caller must still close the outer pane child itself.
 */
#include "editor/panels/debug_panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <imgui.h>

#include "editor/code/code_debug.h"
#include "editor/drive/test_drive.h"
#include "editor/panels/console_panel.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"

namespace {

// Starts with SameLine, so it must follow the item it should sit beside.
void step_button(const char* text, const char* id, const char* command, const char* tooltip) {
  ImGui::SameLine();
  if (UI_Button(text, id)) Debug_SendWhileStopped(command);
  if (ImGui::IsItemHovered()) UI_Tooltip(tooltip);
}

// A bordered pane of the debugger `height` high: its title, then a list
// that takes what is left above `footer` pixels kept for rows under it.
bool begin_pane(const char* id, float width, float height, const std::string& title, float footer) {
  // The outer child is always begun, and the caller ends it. When under 1 pixel is left, no list
  // child is begun, because ImGui would read that height as filling the rest.
  ImGui::BeginChild(id, ImVec2(width, height), ImGuiChildFlags_Borders);
  UI_DimText(title);
  const float list = std::floor(ImGui::GetContentRegionAvail().y - footer);
  if (list < 1) return false;
  ImGui::BeginChild("##list", ImVec2(0, list));
  return true;
}

void end_pane(bool listed) {
  if (listed) ImGui::EndChild();
}

void stack_region(EditorState* state, float height) {
  // Widths: the stack takes 30% of the row, the locals 55% of what remains, and the watches the
  // rest (width 0). In a 1000-pixel row with 8-pixel spacing, that is 300, about 380, and the
  // remainder.
  const bool listed = begin_pane("##dbg_stack", ImGui::GetContentRegionAvail().x * 0.3f, height, "Call stack", 0);
  if (listed) {
    for (const Debug_Frame& frame : dbg.stack) {
      char label[512];
      // The "##fr<level>" ID tells apart frames with the same name and location.
      std::snprintf(label, sizeof label, "%s  %s:%lld##fr%lld", frame.name.c_str(), frame.file.c_str(),
                    static_cast<long long>(frame.line), static_cast<long long>(frame.level));
      if (ImGui::Selectable(label, frame.level == dbg.frame)) Debug_ChooseFrame(state, frame);
      Drive_Item("debug.frame:" + std::to_string(frame.level));
    }
  }
  end_pane(listed);
  ImGui::EndChild();
}

void locals_region(float height) {
  const bool listed = begin_pane("##dbg_locals", ImGui::GetContentRegionAvail().x * 0.55f, height,
                                 "Locals (frame " + std::to_string(dbg.frame) + ")", 0);
  if (listed && UI_BeginProps("##dbglocals")) {
    for (const Debug_Local& local : dbg.locals) {
      UI_PropLabel(local.name);
      if (GlobalDrive.active) Drive_Item("debug.local:" + local.name);
      // A wrap position of 0 wraps long values at the right edge of their cell instead of widening
      // the table.
      ImGui::PushTextWrapPos(0);
      ImGui::TextUnformatted(local.value.c_str());
      ImGui::PopTextWrapPos();
      if (ImGui::IsItemHovered()) UI_Tooltip(local.type);
    }
    ImGui::EndTable();
  }
  end_pane(listed);
  ImGui::EndChild();
}

void watches_region(float height) {
  // The list of watches shrinks; the line that adds one stays under it.
  const float footer = ImGui::GetFrameHeightWithSpacing();
  const bool listed = begin_pane("##dbg_watches", 0, height, "Watch", footer);
  // The removal waits until the loop is over, so dbg.watches never changes while it is being
  // indexed.
  int removed = -1;
  for (size_t i = 0; listed && i < dbg.watches.size(); ++i) {
    const Debug_Watch& w = dbg.watches[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const std::string id = "debug.watch-remove:" + std::to_string(i);
    // The 20-pixel size is the button height assumed by Debug_PanelReadableHeight.
    if (ImGui::Button((std::string(ICON_CLOSE) + "##" + id).c_str(), ImVec2(20, 20))) removed = static_cast<int>(i);
    ImGui::PopStyleColor(3);
    Drive_Item(id);
    if (ImGui::IsItemHovered()) UI_Tooltip("Remove");
    ImGui::SameLine();
    ImGui::Text("%s =", w.expr.c_str());
    ImGui::SameLine();
    // One line per watch: a long or multi-line value is cut to the region's
    // width and shown whole in its tooltip.
    ImGui::PushStyleColor(ImGuiCol_Text, w.ok ? UI_TEXT : UI_DANGER);
    const std::string shown = Debug_OneLine(w.value, ImGui::GetContentRegionAvail().x,
                                            [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; });
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    // A value also counts as changed when only its line breaks or tabs were replaced, so such a
    // value gets a tooltip too.
    if (shown != w.value && ImGui::IsItemHovered()) UI_Tooltip(w.value);
    ImGui::PopID();
  }
  end_pane(listed);
  if (removed >= 0) Debug_RemoveWatch(static_cast<size_t>(removed));
  // Drawn outside the list but inside the pane, in the footer begin_pane kept free, so it stays in
  // view however short the list gets.
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputTextWithHint("##dbg_watch_add", "+ expression (self.vx, #enemies)", dbg.watchInput,
                               sizeof dbg.watchInput, ImGuiInputTextFlags_EnterReturnsTrue)) {
    Debug_AddWatch(dbg.watchInput);
    std::memset(dbg.watchInput, 0, sizeof dbg.watchInput);
    // Focus goes back to the input just submitted, so several watches can be typed in a row.
    ImGui::SetKeyboardFocusHere(-1);  // the next expression goes here too, not to the editor's keys
  }
  Drive_Item("debug.watch-add");
  ImGui::EndChild();
}

}  // namespace

std::string Debug_OneLine(std::string_view text, float width, const std::function<float(std::string_view)>& measure) {
  std::string line;
  line.reserve(text.size());
  // The replacements keep the text's byte length, so byte positions match the original.
  for (char c : text) line.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
  if (measure(line) <= width) return line;
  constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";
  // The longest head (cut between UTF-8 characters) that fits with the ellipsis.
  size_t lo = 0, hi = line.size();
  // A binary search on the head's byte length; rounding mid up lets lo = mid always move forward.
  // It assumes a longer head never measures narrower. If nothing fits, lo ends at 0 and only the
  // ellipsis is returned.
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (measure(line.substr(0, mid) + std::string(ELLIPSIS)) <= width) lo = mid;
    else hi = mid - 1;
  }
  while (lo > 0 && lo < line.size() && (static_cast<unsigned char>(line[lo]) & 0xC0) == 0x80) --lo;
  return line.substr(0, lo) + std::string(ELLIPSIS);
}

// Outer padding above and below, the title line, and the watch line, leaving zero height for the
// lists.
static float Debug_PaneMinHeight() {
  // Borders and padding, the title, and the watch line under the list.
  return 2 * ImGui::GetStyle().WindowPadding.y + ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeight();
}

float Debug_PanelMinHeight() { return ImGui::GetFrameHeightWithSpacing() + Debug_PaneMinHeight(); }

float Debug_PanelReadableHeight() {
  // The tallest row of the three lists: a watch's 20-pixel button, a local's
  // framed value, a frame's text.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The height of one list row plus item spacing; with a 23-pixel frame and 2-pixel cell padding
  // this is max(20, 27, text) + spacing.
  const float row = std::max({20.0f, ImGui::GetFrameHeight() + 2 * style.CellPadding.y, ImGui::GetTextLineHeight()}) +
                    style.ItemSpacing.y;
  return std::ceil(Debug_PanelMinHeight() + DEBUG_READABLE_ROWS * row);
}

void Debug_Panel(EditorState* state, float height) {
  std::string where = std::string(ICON_PAUSE_TAB) + "  Paused at " + dbg.stopFile + ":" + std::to_string(dbg.stopLine);
  if (!dbg.reason.empty()) where += "  (" + dbg.reason + ")";
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(UI_WARNING, "%s", where.c_str());
  Drive_Item("debug.where");
  ImGui::SameLine();
  if (UI_PrimaryButton(std::string(ICON_PLAY_TAB) + "  Continue", "debug.continue")) Debug_SendWhileStopped("continue");
  if (ImGui::IsItemHovered()) UI_Tooltip("Continue (F8)");
  step_button("Step Over", "debug.step-over", "step-over", "Step Over (F10)");
  step_button("Step Into", "debug.step-in", "step-in", "Step Into (F11)");
  step_button("Step Out", "debug.step-out", "step-out", "Step Out (Shift+F11)");
  // This is the height left under the status row, never less than one pane's minimum. For example,
  // 200 - 23 gives panes 177 pixels high.
  const float panes = std::floor(std::max(height - ImGui::GetFrameHeightWithSpacing(), Debug_PaneMinHeight()));
  stack_region(state, panes);
  ImGui::SameLine();
  locals_region(panes);
  ImGui::SameLine();
  watches_region(panes);
}
