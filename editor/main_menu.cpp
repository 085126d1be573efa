/*
 * Builds the editor's main menu bar each frame: File with recent projects and quit, Edit with undo
 * and redo, View with workspace presets and layout reset, and Help. Picking a preset only records
 * a layout request and a workspace name on the dock. Editor_DrawMainMenu returns the bar's
 * measured height, or EDITOR_MENU_BAR_PX when the bar did not open.
 */
#include "editor/main_menu.h"

#include <imgui.h>

#include "editor/actions.h"
#include "editor/editor_state.h"
#include "editor/settings.h"
#include "editor/update_check.h"
#include "editor/test_drive.h"
#include "engine/base/version.h"

// Stores the preset's enum value, widened to int64_t, as the pending layout request, and names the
// current workspace after it; LAYOUT_PRESET_NAMES needs an entry for every preset value.
void Menu_ChoosePreset(Dock_Editor* dock, Layout_Preset preset) {
  dock->layoutRequest = int64_t(preset);
  dock->currentWorkspace = LAYOUT_PRESET_NAMES[int(preset)];
}

void Menu_ResetLayout(EditorState* state, Dock_Editor* dock) {
  Menu_ChoosePreset(dock, Layout_Preset::Default);
  Editor_Log(state, Editor_LogLevel::Info, "Layout reset");
}

void Menu_About(EditorState* state) {
  Editor_Log(state, Editor_LogLevel::Info,
             "Tovek Editor %s - third-party notices: THIRD_PARTY_NOTICES.txt in the editor's folder", TOVEK_VERSION);
}

namespace {

void file_menu(EditorState* state) {
  if (Drive_BeginMenu("Open Recent", !GlobalSettings.recent_projects.empty())) {
    for (const std::string& path : GlobalSettings.recent_projects) {
      if (Drive_MenuItem(path.c_str())) {
        // Switching projects relaunches the editor on the chosen folder.
        state->pendingProject = path;
        Editor_RequestQuit(state);
      }
    }
    Drive_EndMenu();
  }
  ImGui::Separator();
  Actions_MenuItem(state, "file.quit");
}

void view_menu(EditorState* state, Dock_Editor* dock) {
  const std::string workspaces = "Workspaces (" + dock->currentWorkspace + ")";
  // The ### part keeps the menu's ImGui ID fixed while its visible label follows the current
  // workspace name, so the menu keeps its identity when the name changes.
  if (Drive_BeginMenu((workspaces + "###Workspaces").c_str())) {
    // Only the first four preset names are listed; an entry is checked when its name equals the
    // current workspace.
    for (int p = 0; p < 4; ++p) {
      if (Drive_MenuItem(LAYOUT_PRESET_NAMES[p], nullptr, dock->currentWorkspace == LAYOUT_PRESET_NAMES[p]))
        Menu_ChoosePreset(dock, Layout_Preset(p));
    }
    Drive_EndMenu();
  }
  Actions_MenuItem(state, "view.tab_bars");
  if (Drive_MenuItem("Reset Layout")) Menu_ResetLayout(state, dock);
}

}  // namespace

float Editor_DrawMainMenu(EditorState* state, Dock_Editor* dock) {
  // Used only when BeginMainMenuBar returns false; otherwise replaced by the bar window's real
  // height, which depends on the padding pushed below.
  float height = EDITOR_MENU_BAR_PX;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 7));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 8));
  if (ImGui::BeginMainMenuBar()) {
    height = ImGui::GetWindowSize().y;
    if (Drive_BeginMenu("File")) {
      file_menu(state);
      Drive_EndMenu();
    }
    if (Drive_BeginMenu("Edit")) {
      Actions_MenuItem(state, "edit.undo");
      Actions_MenuItem(state, "edit.redo");
      Drive_EndMenu();
    }
    if (Drive_BeginMenu("View")) {
      view_menu(state, dock);
      Drive_EndMenu();
    }
    if (Drive_BeginMenu("Help")) {
      if (Drive_MenuItem("Check for Updates")) UpdateCheck_Start(state, true);
      ImGui::Separator();
      Actions_MenuItem(state, "help.report_bug");
      Actions_MenuItem(state, "help.crash_folder");
      if (Drive_MenuItem("About")) Menu_About(state);
      Drive_EndMenu();
    }
    ImGui::EndMainMenuBar();
  }
  // Popped outside the if, because both style variables were pushed whether or not the bar opened.
  ImGui::PopStyleVar(2);
  return height;
}
