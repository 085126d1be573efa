/*
 * Draws a searchable table of every action in GlobalActions with its key chords and the scope they
 * work in. Each frame it first measures the widest command, shortcut and scope text to size the
 * window and fix the widths of the two right columns. It then lists only the rows that pass
 * shortcut_row_matches against the lower-cased filter. The filter buffer sits at file scope, so it
 * keeps its text across frames and across closing and reopening.
 */
#include "editor/dialogs/shortcuts_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/drive/test_drive.h"
#include "editor/shell/actions.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"

namespace {

// ImGui writes the typed filter here in place; at 128 bytes it holds at most 127 characters plus
// the terminator.
char filterBuf[128] = {};

const char* scope_name(Action_Scope scope) {
  switch (scope) {
    case Action_Scope::Global: return "Global";
    case Action_Scope::Scene: return "Scene";
    case Action_Scope::Code: return "Code";
  }
  // Reached only for a scope outside the three cases, so the text measuring and drawing calls
  // still get a valid string.
  return "";
}

}  // namespace

bool shortcut_row_matches(const Action& action, std::string_view filter) {
  if (filter.empty()) return true;
  // Both the "<category>: <label>" text and the shortcut text are searched, so typing part of a
  // chord finds a command as well as typing part of its name.
  return Text_ContainsFold(action.category + ": " + action.label, filter) ||
         Text_ContainsFold(Action_AllShortcutsText(action), filter);
}

void Editor_DrawShortcutsWindow(EditorState*) {
  if (!showShortcutsWindow) return;
  // Each column as wide as its widest text, so that no shortcut is cut off;
  // the window opens wide enough for all three.
  float commandW = ImGui::CalcTextSize("Command").x;
  float shortcutW = ImGui::CalcTextSize("Shortcut").x;
  float whereW = ImGui::CalcTextSize("Where").x;
  for (const Action& a : GlobalActions) {
    commandW = std::max(commandW, ImGui::CalcTextSize((a.category + ": " + a.label).c_str()).x);
    shortcutW = std::max(shortcutW, ImGui::CalcTextSize(Action_AllShortcutsText(a).c_str()).x);
    whereW = std::max(whereW, ImGui::CalcTextSize(scope_name(a.scope)).x);
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  // Six cell paddings cover the left and right sides of three columns. For example, widths of 200,
  // 120 and 50 with 4 cell padding, 8 window padding and a 14 scrollbar give 370 + 24 + 16 + 14 +
  // 8 = 432, so the 620 floor below wins.
  const float width = commandW + shortcutW + whereW + 6 * style.CellPadding.x + 2 * style.WindowPadding.x +
                      style.ScrollbarSize + 8;
  // FirstUseEver applies the size and the centring only the first time, so a window the user
  // resized or moved keeps its place.
  ImGui::SetNextWindowSize(ImVec2(std::max(620.0f, width), 560), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  if (ImGui::Begin("Keyboard Shortcuts###ShortcutsWindow", &showShortcutsWindow,
                   ImGuiWindowFlags_NoCollapse)) {
    Drive_Window("ShortcutsWindow");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##sc_filter", "Filter", filterBuf, sizeof filterBuf);
    Drive_Item("shortcuts.filter");
    // Lower-cased once per frame, before the row loop, rather than once per row.
    const std::string filter = Text_Lower(filterBuf);
    if (ImGui::BeginTable("##shortcuts", 3,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp)) {
      ImGui::TableSetupColumn("Command", ImGuiTableColumnFlags_WidthStretch);
      // The measured widths fix these two columns so no chord is clipped; only the command column
      // stretches.
      ImGui::TableSetupColumn("Shortcut", ImGuiTableColumnFlags_WidthFixed, shortcutW);
      ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, whereW);
      // Freezes the header row so it stays visible while the rows scroll.
      ImGui::TableSetupScrollFreeze(0, 1);
      ImGui::TableHeadersRow();
      for (const Action& a : GlobalActions) {
        if (!shortcut_row_matches(a, filter)) continue;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::Text("%s: %s", a.category.c_str(), a.label.c_str());
        ImGui::TableNextColumn();
        ImGui::TextColored(UI_ACCENT, "%s", Action_AllShortcutsText(a).c_str());
        ImGui::TableNextColumn();
        UI_DimText(scope_name(a.scope));
      }
      ImGui::EndTable();
    }
  }
  // ImGui requires End whether Begin returned true or false.
  ImGui::End();
}
