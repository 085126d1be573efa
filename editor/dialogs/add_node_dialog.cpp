/*
 * Runs the Add Node modal. addnode_rows fixes a category-grouped order of the node catalogue once.
 * Each frame, AddNode_Render copies the search field into state->nodeSearchBuf and lower-cases it.
 * It then lets addnode_select_after_typing move state->selectedCatalogIdx when the text changed,
 * and applies arrow-key steps through addnode_step. Next it draws the filtered list and a detail
 * pane for the selected row. Create, a double-click or Enter call AddNode_Create, which clears
 * showAddNodeDialog; the popup is closed on any frame where that flag is false.
 */
#include "editor/dialogs/add_node_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "editor/shell/icons.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/scene.h"

namespace {

// Every row index is checked against this bound; -1 stands for no selection.
constexpr int COUNT = static_cast<int>(NODE_CATALOG_COUNT);

// The search text between frames, lower-cased; the field's own buffer.
std::string lastFilter;
// It holds 63 characters plus the terminator. The snprintf when the dialog opens truncates the
// saved search to this length.
char searchBuf[64] = {};

// Out-of-range rows, including -1, never match, so callers may pass the selection unchecked.
bool matches(int row, std::string_view text) {
  return row >= 0 && row < COUNT && catalog_matches(NODE_CATALOG[row], text);
}

// Scans in list order, not catalogue order, so the first match is the one shown topmost.
int first_match(std::string_view text) {
  for (int row : addnode_rows())
    if (matches(row, text)) return row;
  return -1;
}

// Where a catalogue row stands in the list.
int position_of(int row) {
  // A linear scan gives -1 for an index that is not in the list.
  const std::span<const int> rows = addnode_rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == row) return static_cast<int>(i);
  return -1;
}

// The trimmed label becomes the new node's name and is also shown in the log line.
std::string_view label_trimmed(const Node_Catalog_Entry& entry) { return Text_Trim(entry.label); }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::span<const int> addnode_rows() {
  // Built on the first call. One pass collects the distinct categories in first-seen order, and a
  // second pass places each category's rows. With rows 0, 1, 2 in categories A, B, A, the order is
  // 0, 2, 1. Each row has one category, so all COUNT slots are filled.
  static const std::array<int, COUNT> rows = [] {
    std::array<int, COUNT> out{};
    std::vector<std::string_view> categories;
    for (int i = 0; i < COUNT; ++i)
      if (std::find(categories.begin(), categories.end(), NODE_CATALOG[i].category) == categories.end())
        categories.push_back(NODE_CATALOG[i].category);
    size_t at = 0;
    for (std::string_view category : categories)
      for (int i = 0; i < COUNT; ++i)
        if (NODE_CATALOG[i].category == category) out[at++] = i;
    return out;
  }();
  return rows;
}

int addnode_select_after_typing(int selected, std::string_view text, std::string_view last) {
  // Runs only when the text changed and is not empty. It picks the first listed row whose label or
  // type name contains the text, ignoring case.
  if (text != last && !text.empty()) {
    for (int i : addnode_rows()) {
      if (Text_ContainsFold(NODE_CATALOG[i].label, text) || Text_ContainsFold(NODE_CATALOG[i].typeName, text)) {
        selected = i;
        break;
      }
    }
  }
  // This keeps a selection that still matches. Otherwise it falls back to the first match, and
  // keeps the old value when nothing matches.
  if (selected >= COUNT || selected < 0 || !matches(selected, text)) {
    const int first = first_match(text);
    if (first >= 0) selected = first;
  }
  return selected;
}

int addnode_step(int selected, int step, std::string_view text) {
  // After this check at least one row matches, so the loop below always returns a matching row.
  if (first_match(text) < 0) return selected;
  const std::span<const int> rows = addnode_rows();
  // With no valid selection, the start is set one step before the ends. Step 1 from COUNT - 1
  // wraps to position 0, the first row, and step -1 from 0 lands on COUNT - 1, the last row.
  int at = selected >= 0 && selected < COUNT ? position_of(selected) : (step > 0 ? COUNT - 1 : 0);
  for (int n = 0; n < COUNT; ++n) {
    // Adding COUNT keeps the sum non-negative for step -1 before the modulo. COUNT iterations
    // visit every position once.
    at = (at + step + COUNT) % COUNT;
    if (matches(rows[size_t(at)], text)) return rows[size_t(at)];
  }
  return selected;
}

void AddNode_Create(EditorState* state) {
  const int row = state->selectedCatalogIdx;
  // With no scene or no valid row, nothing is created, but the flag below still closes the dialog.
  if (state->scene != nullptr && row >= 0 && row < COUNT) {
    const Node_Catalog_Entry& entry = NODE_CATALOG[row];
    const std::string label(label_trimmed(entry));
    if (Node* node = Editor_CreateNode(state, entry.typeName, label)) {
      Editor_Log(state, Editor_LogLevel::Info, "Created new node: %s (%s)", std::string(node->name).c_str(),
                 label.c_str());
    }
  }
  state->showAddNodeDialog = false;
}

void AddNode_Render(EditorState* state) {
  constexpr const char* POPUP = "Add Node###AddNodeDialog";
  // Runs once per opening. The field is seeded from the state's saved search, so the search
  // survives between openings. lastFilter is cleared so that the first frame counts as changed
  // text and moves the selection to a match.
  if (state->showAddNodeDialog && !ImGui::IsPopupOpen(POPUP)) {
    ImGui::OpenPopup(POPUP);
    std::snprintf(searchBuf, sizeof searchBuf, "%s", state->nodeSearchBuf.c_str());
    lastFilter.clear();
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(760, 500), ImGuiCond_Always);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 14));
  const bool shown = ImGui::BeginPopupModal(POPUP, &state->showAddNodeDialog,
                                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleVar();
  // The style var is already popped, so returning here leaves the stack balanced.
  if (!shown) return;
  Drive_Window("addnode");
  const bool appearing = ImGui::IsWindowAppearing();

  // Header.
  UI_PanelTitle(ICON_ADD, "Add Node", "", 0);
  ImGui::SameLine(0, 8);
  std::string under = "root";
  // The header names the selected live node, else the scene's root, else the word "root".
  if (Node_IsAlive(state->selected)) under = std::string(state->selected->name);
  else if (state->scene != nullptr && state->scene->rootNode != nullptr) under = std::string(state->scene->rootNode->name);
  UI_DimText(Text_Format("under %s", under.c_str()));
  ImGui::Dummy(ImVec2(0, 4));

  // Search.
  if (appearing) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string hint = std::string(ICON_MAGNIFIER) + "  Search node types";
  ImGui::InputTextWithHint("##NodeSearchFilter", hint.c_str(), searchBuf, sizeof searchBuf);
  Drive_Item("addnode.search");
  state->nodeSearchBuf = searchBuf;
  const std::string text = Text_Lower(searchBuf);
  // This must run before the arrow keys, so a step starts from a row that matches the current
  // text.
  state->selectedCatalogIdx = addnode_select_after_typing(state->selectedCatalogIdx, text, lastFilter);
  if (text != lastFilter) lastFilter = text.substr(0, 63);
  // Repeat is on, so holding an arrow key keeps stepping.
  if (ImGui::IsKeyPressed(ImGuiKey_DownArrow, true))
    state->selectedCatalogIdx = addnode_step(state->selectedCatalogIdx, 1, text);
  if (ImGui::IsKeyPressed(ImGuiKey_UpArrow, true))
    state->selectedCatalogIdx = addnode_step(state->selectedCatalogIdx, -1, text);
  ImGui::Dummy(ImVec2(0, 4));

  // The list and the detail pane.
  bool create = false;
  // 44 pixels are left below the list for the button row.
  const float height = ImGui::GetContentRegionAvail().y - 44;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, UI_BG_APP);
  if (ImGui::BeginChild("##catalog", ImVec2(360, height))) {
    std::string_view category;
    for (int i : addnode_rows()) {
      if (!matches(i, text)) continue;
      const Node_Catalog_Entry& entry = NODE_CATALOG[i];
      // Rows arrive grouped, so each category heading appears once. A category with no matching
      // row gets no heading.
      if (entry.category != category) {
        category = entry.category;
        ImGui::Dummy(ImVec2(0, 2));
        ImGui::PushFont(GlobalFonts[GUI_FONT_SMALL]);
        ImGui::TextColored(UI_TEXT_FAINT, "  %s", upper(category).c_str());
        ImGui::PopFont();
      }
      // The part after "###" makes the ImGui ID the row index, so it stays fixed whatever the
      // label text is.
      const std::string label = Text_Format("   %.*s   %.*s###nodeitem_%d", int(entry.icon.size()), entry.icon.data(),
                                            int(entry.label.size()), entry.label.data(), i);
      if (ImGui::Selectable(label.c_str(), state->selectedCatalogIdx == i, ImGuiSelectableFlags_AllowDoubleClick,
                            ImVec2(0, 26))) {
        state->selectedCatalogIdx = i;
        // A single click only selects; a double-click also creates.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) create = true;
      }
      Drive_Item("addnode:" + std::string(entry.label));
      // On the first frame, this scrolls the selected row into view.
      if (state->selectedCatalogIdx == i && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::SameLine(0, 16);
  if (ImGui::BeginChild("##detail", ImVec2(0, height))) {
    const int row = state->selectedCatalogIdx;
    if (row >= 0 && row < COUNT) {
      const Node_Catalog_Entry& entry = NODE_CATALOG[row];
      ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD]);
      ImGui::TextColored(UI_ACCENT, "%.*s  %.*s", int(entry.icon.size()), entry.icon.data(), int(entry.label.size()),
                         entry.label.data());
      ImGui::PopFont();
      UI_DimText(entry.typeName);
      ImGui::Dummy(ImVec2(0, 6));
      ImGui::TextWrapped("%.*s", int(entry.description.size()), entry.description.data());
    }
  }
  ImGui::EndChild();

  // Buttons.
  ImGui::Dummy(ImVec2(0, 6));
  // Enter creates only a row the search shows: with no match it does nothing,
  // rather than create the last row chosen, which the list no longer shows.
  if ((ImGui::IsKeyPressed(ImGuiKey_Enter, true) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, true)) &&
      matches(state->selectedCatalogIdx, text))
    create = true;
  // This right-aligns both buttons: 16 padding, the 120 and 90 button widths and the 8 gap between
  // them.
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - (16 + 120 + 90 + 8));
  bool close = UI_Button("Cancel", "addnode.cancel", ImVec2(90, 30));
  ImGui::SameLine(0, 8);
  if (UI_PrimaryButton("Create", "addnode.create", ImVec2(120, 30))) create = true;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  // Creation runs before the close handling; AddNode_Create clears the flag, and the check below
  // then closes the popup inside Begin/EndPopup.
  if (create) AddNode_Create(state);
  if (close) state->showAddNodeDialog = false;
  if (!state->showAddNodeDialog) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
