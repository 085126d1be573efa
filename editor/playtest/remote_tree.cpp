/*
 * Draws the running game's tree from remote.rows, which arrive in pre-order with a depth and a
 * parent index, so one forward pass decides what shows: without a filter, rows deeper than a
 * collapsed row are skipped until the depth comes back up; with a filter, RemoteTree_Filter's
 * flags decide and folds are ignored. A click selects through RemoteGame_Select or folds through
 * RemoteGame_SetCollapsed. The enabled and visible toggles flip the local row at once and send
 * "set", then clear lastTree and lastInspect so both polls refresh. RemoteTree_SceneView switches
 * the Scene panel between the edited scene and this tree.
 */
#include "editor/playtest/remote_tree.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/playtest/remote_game.h"
#include "editor/playtest/remote_props.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/scene_files/editor_link.h"

namespace {

constexpr const char* ICON_PICK = "\uF05B";
constexpr const char* ICON_CARET_DOWN = "\uF0D7";
constexpr const char* ICON_CARET_RIGHT = "\uF0DA";
constexpr const char* ICON_REMOVE = "\uF1F8";
constexpr const char* ICON_ENABLED = "\uF011";
constexpr const char* ICON_VISIBLE = "\uF06E";
constexpr const char* ICON_HIDDEN = "\uF070";

// Bytes go through unsigned char so tolower never sees a negative value; multibyte UTF-8 bytes
// pass unchanged in the default C locale.
std::string tree_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// A row toggle: the flag flips at once and both polls go out next frame.
void toggle(size_t index, bool Remote_Row::*flag, const char* field) {
  Remote_Row& row = remote.rows[index];
  row.*flag = !(row.*flag);
  const std::string path = RemoteGame_RowPath(index);
  const char* value = row.*flag ? "true" : "false";
  RemoteGame_Send("set " + Link_EncodeArg(path) + " " + field + " " + value);
  remote.lastTree = 0;
  remote.lastInspect = 0;
}

}  // namespace

std::vector<bool> RemoteTree_Filter(const std::vector<Remote_Row>& rows, std::string_view filter) {
  // The filter is a fixed char buffer, so the text ends at its first NUL.
  const std::string wanted = tree_lower(filter.substr(0, filter.find('\0')));
  // Starts all true for an empty filter, all false otherwise.
  std::vector<bool> shown(rows.size(), wanted.empty());
  if (wanted.empty()) return shown;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (tree_lower(rows[i].name).find(wanted) == std::string::npos && tree_lower(rows[i].type).find(wanted) == std::string::npos)
      continue;
    shown[i] = true;
    int depth = rows[i].depth;
    // Walks back to the root: in pre-order each earlier row of smaller depth is the next ancestor;
    // with depths 0,1,2,1,2 a match at row 4 also shows rows 3 and 0.
    for (size_t j = i; j-- > 0 && depth > 0;) {
      if (rows[j].depth < depth) {
        shown[j] = true;
        depth = rows[j].depth;
      }
    }
  }
  return shown;
}

void RemoteTree_Render(EditorState* state, std::string_view suffix) {
  const std::string sfx(suffix);
  // Leaves room on the right for the Pick button.
  ImGui::SetNextItemWidth(-32);
  const std::string hint = std::string(ICON_SEARCH) + "  Filter";
  ImGui::InputTextWithHint(("##rfilter_" + sfx).c_str(), hint.c_str(), remote.filter, sizeof remote.filter);
  ImGui::SameLine();
  if (UI_IconButton(ICON_PICK, "remote.pick:" + sfx,
                    remote.picking ? "Picking - click in the game window (click again to cancel)"
                                   : "Pick: click a node in the game window",
                    26, remote.picking)) {
    remote.picking = !remote.picking;
    RemoteGame_Send(remote.picking ? "pick" : "pick off");
  }
  const bool filtering = remote.filter[0] != '\0';
  const std::vector<bool> shown = RemoteTree_Filter(remote.rows, remote.filter);
  // ImGui wants EndChild even when BeginChild returns false.
  if (!ImGui::BeginChild(("##remote_tree_" + sfx).c_str())) {
    ImGui::EndChild();
    return;
  }
  // Rows register their automation ids as tree rows (no path is built), and
  // the selected path is found once.
  std::vector<int32_t> handles(remote.rows.size(), DRIVE_NO_ROW);
  std::vector<bool> selected(remote.rows.size(), false);
  if (!remote.selected.empty()) {
    for (int32_t at : RemoteGame_RowsAt(remote.selected)) selected[size_t(at)] = true;
  }
  int skipBelow = -1;  // rows deeper than this are under a collapsed row
  for (size_t i = 0; i < remote.rows.size(); ++i) {
    Remote_Row& row = remote.rows[i];
    // The parent comes earlier in pre-order, so its handle is already set when it was drawn.
    const int32_t parentRow = row.parent >= 0 ? handles[size_t(row.parent)] : DRIVE_NO_ROW;
    if (filtering) {
      if (!shown[i]) continue;
    } else {
      // A row at or above the collapsed row's depth ends the skipping.
      if (skipBelow >= 0 && row.depth > skipBelow) continue;
      skipBelow = -1;
    }
    // The root row is never drawn, which is why indents use depth minus one.
    if (row.depth == 0) continue;
    const bool collapsed = row.hasChildren && row.collapsed;
    if (!filtering && collapsed) skipBelow = row.depth;
    ImGui::PushID(int(i));
    const float indent = float(row.depth - 1) * 14;
    if (indent > 0) ImGui::Indent(indent);
    const char* icon = row.hasChildren ? (collapsed ? ICON_CARET_RIGHT : ICON_CARET_DOWN) : " ";
    // "###r" keeps the item id fixed under PushID(i) while the caret in the label changes.
    const std::string label = std::string(icon) + "  " + row.name + "###r";
    // Disabled or hidden rows are drawn faint.
    ImGui::PushStyleColor(ImGuiCol_Text, row.enabled && row.visible ? UI_TEXT : UI_TEXT_FAINT);
    const float left = ImGui::GetCursorScreenPos().x;
    const bool clicked = ImGui::Selectable(label.c_str(), selected[i], 0,
                                           ImVec2(std::max(ImGui::GetContentRegionAvail().x - 60, 1.0f), 0));
    ImGui::PopStyleColor();
    handles[i] = Drive_TreeItem("remote.node:", parentRow, row.name);
    if (clicked) {
      // A click within 18 pixels of the left edge of a row with children folds it instead of
      // selecting it.
      if (row.hasChildren && ImGui::GetMousePos().x - left < 18) RemoteGame_SetCollapsed(i, !collapsed);
      else RemoteGame_Select(RemoteGame_RowPath(i));
    }
    if (ImGui::IsItemHovered()) UI_Tooltip(row.name + "  (" + row.type + ")");
    // Opening the menu selects its row, so Apply to Scene acts on that node.
    if (ImGui::BeginPopupContextItem("##rctx")) {
      const std::string path = RemoteGame_RowPath(i);
      RemoteGame_Select(path);
      if (ImGui::MenuItem((std::string(ICON_APPLY) + "  Apply to Scene").c_str())) RemoteGame_ApplyToScene(state);
      Drive_Item("ctx:remote-apply");
      if (ImGui::MenuItem((std::string(ICON_REMOVE) + "  Remove from Game").c_str()))
        RemoteGame_Send("remove " + path);
      Drive_Item("ctx:remote-remove");
      if (ImGui::MenuItem((std::string(ICON_COPY) + "  Copy Path").c_str())) ImGui::SetClipboardText(path.c_str());
      ImGui::EndPopup();
    }
    ImGui::SameLine(0, 4);
    if (UI_RowIconButton(ICON_ENABLED, "remote.enabled", "Enabled (updates)", 22, row.enabled))
      toggle(i, &Remote_Row::enabled, "enabled");
    Drive_TreeItem("remote.enabled:", parentRow, row.name);
    ImGui::SameLine();
    if (UI_RowIconButton(row.visible ? ICON_VISIBLE : ICON_HIDDEN, "remote.visible", "Visible (drawn)", 22,
                         row.visible))
      toggle(i, &Remote_Row::visible, "visible");
    Drive_TreeItem("remote.visible:", parentRow, row.name);
    if (indent > 0) ImGui::Unindent(indent);
    ImGui::PopID();
  }
  ImGui::EndChild();
}

bool RemoteTree_SceneView(EditorState* state) {
  // A dropped link also resets the switch, so the panel shows the edited scene again.
  if (!RemoteGame_Connected()) {
    remoteView = false;
    return false;
  }
  auto view_button = [](const char* icon, const char* word, const char* id, bool active) {
    const std::string label = std::string(icon) + "  " + word;
    const bool clicked = active ? UI_PrimaryButton(label, id) : UI_Button(label, id);
    return clicked;
  };
  if (view_button(ICON_SITEMAP, "Local", "hier.view-local", !remoteView)) remoteView = false;
  ImGui::SameLine();
  if (view_button(ICON_GAMEPAD, "Remote", "hier.view-remote", remoteView)) remoteView = true;
  if (ImGui::IsItemHovered()) UI_Tooltip("The running game's scene tree: inspect and change it live");
  if (!remoteView) return false;
  RemoteTree_Render(state, "hier");
  return true;
}
