/*
 * Draws the Usages window from the shared `usages` state that Find Usages fills: the searched path
 * (with a folder marker) and one row per referencing file, each tinted and given an icon by its
 * asset kind and followed by its reference count. A double click on a row records that row's path.
 * After the list is drawn, the path is opened by its kind: scenes and components in their own
 * editors, and scripts and other files in the code editor under the project directory.
 */
#include "editor/assets/usages_window.h"

#include <imgui.h>

#include <string>

#include "editor/assets/asset_browser.h"
#include "editor/assets/asset_import.h"
#include "editor/assets/asset_move.h"
#include "editor/code/code_docs.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/components.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/editor_state.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace {

// Kinds outside scene, component, script and other are not opened; the double click does nothing
// for them.
void open_usage(EditorState* state, const std::string& path) {
  switch (Asset_KindOf(path)) {
    case Asset_Kind::Scene: Editor_OpenScene(state, path); break;
    case Asset_Kind::Component: Editor_OpenComponent(state, path); break;
    case Asset_Kind::Script:
    case Asset_Kind::Other: Editor_OpenScript(state, Path_Join(state->projectDir, path)); break;
    default: break;
  }
}

}  // namespace

void AssetUsages_Render(EditorState* state) {
  // Reset whenever the window is hidden, so each new showing places it again at 420 by 300 in the
  // viewport's centre; while it stays open, the user's moves and resizes are kept.
  static bool was_open = false;
  if (!usages.open) {
    was_open = false;
    return;
  }
  if (!was_open) {
    ImGui::SetNextWindowSize(ImVec2(420, 300), ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    was_open = true;
  }
  // The part after ### fixes the window's ID, so the window stays the same one while the file name
  // in its title changes.
  const std::string title = "\uF002  Usages of " + std::string(Path_Base(usages.path)) + "###AssetUsages";
  bool open = true;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    Drive_Window("usages");
    ImGui::TextDisabled("%s%s", usages.path.c_str(), usages.folder ? "/ (anything inside)" : "");
    ImGui::Separator();
    if (usages.entries.empty())
      ImGui::TextDisabled("Not referenced by any scene, component, script or project setting.");
    std::string open_path;
    for (const Asset_Usage& entry : usages.entries) {
      const Asset_Kind kind = Asset_KindOf(entry.path);
      const float x = ImGui::GetCursorPosX();
      ImGui::PushStyleColor(ImGuiCol_Text, Asset_KindColor(kind));
      // The path after ## keeps each row's ID unique while only the icon is shown; the path text
      // is drawn beside it by SameLine.
      const std::string label = std::string(Asset_KindIcon(kind)) + "##u_" + entry.path;
      ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick);
      ImGui::PopStyleColor();
      Drive_Item("usage:" + entry.path);
      if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Double-click to open");
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) open_path = entry.path;
      }
      ImGui::SameLine(x + 28);
      ImGui::Text("%s  ", entry.path.c_str());
      ImGui::SameLine(0, 0);
      ImGui::TextDisabled("%lld reference(s)", static_cast<long long>(entry.count));
    }
    // Opened once, after the loop, with the last row double-clicked this frame.
    if (!open_path.empty()) open_usage(state, open_path);
  }
  ImGui::End();
  // The close button only hides the window; the entries stay for the next showing.
  if (!open) usages.open = false;
}
