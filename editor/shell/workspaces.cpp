/*
 * Keeps named dock layouts as ".ini" text files in one folder chosen by workspaces_dir, each file
 * named by workspace_file from the workspace name. Loading does not apply a layout: it only queues
 * the text in pendingIni and records the current name. Saving captures the GUI library's settings
 * text when a context exists, else the dock layer's own text, and records the trimmed name.
 */
#include "editor/shell/workspaces.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <imgui.h>

#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/services/frame_upkeep.h"
#include "editor/shell/resources.h"
#include "editor/scene/scene_tabs.h"
#include "editor/drive/test_drive.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"

std::string workspaces_dir(const EditorState* state) {
  // While the test drive is active, the folder lives inside the project directory.
  if (GlobalDrive.active) return Path_Join(state->projectDir, ".editor_workspaces");
  const std::string home = Home_Path(".config/tovek_editor/workspaces");
  // An empty home path falls back to a folder relative to the working directory.
  return home.empty() ? ".editor_workspaces" : home;
}

std::string workspace_file(const EditorState* state, const std::string& name) {
  std::string file(Text_Trim(name));
  // Trimming comes first, then slashes become underscores so a name cannot point into a subfolder,
  // e.g. " a/b " gives "a_b.ini".
  std::replace(file.begin(), file.end(), '/', '_');
  return Path_Join(workspaces_dir(state), file + ".ini");
}

std::vector<std::string> Workspaces_List(const EditorState* state) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form makes a missing or unreadable folder yield an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(workspaces_dir(state), ec)) {
    const std::string file = entry.path().filename().string();
    // The size check skips a file named only ".ini"; the suffix is cut off to get the name.
    if (file.size() > 4 && file.ends_with(".ini")) names.push_back(file.substr(0, file.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Workspace_Load(EditorState* state, Dock_Editor* dock, const std::string& name) {
  std::string text;
  if (!File_ReadAll(workspace_file(state, name), &text)) {
    Editor_Log(state, Editor_LogLevel::Error, "Workspace %s not found", name.c_str());
    return;
  }
  // A second load before the frame replaces the earlier queued text.
  pendingIni = std::move(text);
  dock->currentWorkspace = name;
  Editor_Log(state, Editor_LogLevel::Info, "Workspace %s", name.c_str());
}

bool Workspace_Save(EditorState* state, Dock_Editor* dock, const std::string& name) {
  std::string error;
  // The GUI's own settings text, which holds the dock layer's section.
  const std::string text =
      ImGui::GetCurrentContext() != nullptr ? std::string(ImGui::SaveIniSettingsToMemory()) : Dock_SettingsText(*dock);
  if (!write_project_file(workspace_file(state, name), text, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not save the workspace %s", name.c_str());
    return false;
  }
  dock->currentWorkspace = std::string(Text_Trim(name));
  Editor_Log(state, Editor_LogLevel::Info, "Saved workspace %s", name.c_str());
  return true;
}

bool Workspace_Delete(EditorState* state, const std::string& name) {
  // std::remove returns nonzero on failure, for instance when the file does not exist.
  if (std::remove(workspace_file(state, name).c_str()) != 0) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not delete workspace %s", name.c_str());
    return false;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Deleted workspace %s", name.c_str());
  return true;
}
