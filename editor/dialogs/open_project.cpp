/*
 * Draws the Open Project modal, which offers three ways to choose a project: the Recent list from
 * the global settings, a browser over the subfolders of browser.folder, and a path field. The
 * browser state (openRequest, folder, path) lives outside the frame, so the folder and the typed
 * path persist while the modal is open. A single click on a plain folder enters it. A single click
 * on a project folder copies its path into the field, and a double click switches to it at once.
 * Whatever is chosen goes to Editor_SwitchProject after every widget is drawn, and the popup
 * closes in that same frame.
 */
#include "editor/dialogs/open_project.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "editor/shell/icons.h"
#include "editor/drive/test_drive.h"
#include "editor/settings/file_ops.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

// Gives the sorted visible subfolder names of a folder. A folder that can't be read gives an empty
// list, and an error during iteration stops the list at what was read so far. Names starting with
// '.' are skipped, and an entry whose kind can't be read counts as not a directory.
std::vector<std::string> subfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!name.empty() && name[0] != '.' && it->is_directory(kind)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Zeroing the buffer first and copying at most its size minus one keeps the field terminated; a
// longer path is cut at the buffer size.
void set_path(const std::string& path) {
  std::memset(browser.path, 0, sizeof browser.path);
  std::strncpy(browser.path, path.c_str(), sizeof browser.path - 1);
}

}  // namespace

// The typed text wins even when it is not a project: "  /a/b " gives "/a/b". An empty field gives
// the browsed folder only when it holds a project; otherwise the result is empty, which Render
// treats as nothing chosen.
std::string open_project_target(const std::string& typed, const std::string& folder) {
  const std::string target(Text_Trim(typed));
  if (!target.empty()) return target;
  return is_project_dir(folder) ? folder : std::string();
}

void OpenProject_Render(EditorState* state) {
  constexpr const char* POPUP = "Open Project###OpenProject";
  // The request flag is consumed here, so OpenPopup runs on one frame only.
  if (browser.openRequest) {
    browser.openRequest = false;
    ImGui::OpenPopup(POPUP);
  }
  ImGui::SetNextWindowSize(ImVec2(640, 520), ImGuiCond_Appearing);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // A closed modal returns without EndPopup, as ImGui requires when BeginPopupModal fails.
  if (!ImGui::BeginPopupModal(POPUP, nullptr, ImGuiWindowFlags_NoTitleBar)) return;
  Drive_Window("open");
  UI_PanelTitle(ICON_FOLDER_OPEN, "Open Project", "", 0);
  ImGui::Dummy(ImVec2(0, 4));
  // Collects a choice from any section; it is acted on once, after all the widgets below are
  // drawn.
  std::string switchTo;
  if (!GlobalSettings.recent_projects.empty() && UI_SectionHeader("Recent", true)) {
    for (const std::string& recent : GlobalSettings.recent_projects) {
      const std::string name(Path_Base(recent));
      const float x = ImGui::GetCursorPosX();
      // The full path in the ID keeps two recent projects with the same base name as separate
      // rows.
      const std::string label = Text_Format("%s  %s##recent_%s", ICON_FOLDER, name.c_str(), recent.c_str());
      if (ImGui::Selectable(label.c_str(), false, 0, ImVec2(0, 24))) switchTo = recent;
      Drive_Item("open.recent:" + name);
      ImGui::SameLine(x + 200);
      UI_DimText(recent);
    }
  }
  if (UI_SectionHeader("Browse", true)) {
    UI_DimText(browser.folder);
    // Leaves about 46 pixels under the list for the path field and the buttons, and never makes
    // the list shorter than 80.
    const float height = std::max(ImGui::GetContentRegionAvail().y - 46, 80.0f);
    // The new folder is applied after the loop, so every row of this frame joins its name with the
    // same folder.
    std::string enter;
    if (ImGui::BeginChild("##browse", ImVec2(0, height), ImGuiChildFlags_Borders)) {
      if (ImGui::Selectable(Text_Format("%s  ..", ICON_FOLDER).c_str())) enter = Path_Dir(browser.folder);
      Drive_Item("open.up");
      for (const std::string& name : subfolders(browser.folder)) {
        const std::string path = Path_Join(browser.folder, name);
        const bool project = is_project_dir(path);
        if (project) ImGui::PushStyleColor(ImGuiCol_Text, UI_ACCENT);
        // The ID part uses the bare name, so the highlight and the "(project)" suffix don't change
        // a row's identity.
        const std::string label = Text_Format("%s  %s%s##dir_%s", project ? ICON_FOLDER_OPEN : ICON_FOLDER,
                                              name.c_str(), project ? "   (project)" : "", name.c_str());
        const bool clicked = ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick);
        if (project) ImGui::PopStyleColor();
        Drive_Item("open.dir:" + name);
        if (!clicked) continue;
        // A plain folder is entered. For a project folder, a double click switches to it, and a
        // single click only fills the path field.
        if (!project) enter = path;
        else if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) switchTo = path;
        else set_path(path);
      }
    }
    // EndChild runs whether or not BeginChild returned true, as ImGui requires for child windows.
    ImGui::EndChild();
    if (!enter.empty()) browser.folder = enter;
  }
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 220);
  ImGui::InputTextWithHint("##openpath", "Project folder or .tovek", browser.path, sizeof browser.path);
  Drive_Item("open.path");
  ImGui::SameLine();
  // When the field is empty and the browsed folder is not a project, Open gives an empty target,
  // and the dialog stays open.
  if (UI_PrimaryButton("Open", "open.ok", ImVec2(96, 0))) switchTo = open_project_target(browser.path, browser.folder);
  ImGui::SameLine();
  bool close = UI_Button("Cancel", "open.cancel", ImVec2(96, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  if (!switchTo.empty()) {
    // Switching the project also closes the modal, whichever section the choice came from.
    Editor_SwitchProject(state, switchTo);
    close = true;
  }
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
