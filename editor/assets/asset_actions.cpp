/*
 * Performs file operations on project assets, using project-relative paths joined onto
 * state->projectDir. Rename and delete take two steps: Asset_BeginRename and Asset_BeginDelete
 * store the path in pendingRename or pendingDelete, and the name prompt or AssetDelete_Render acts
 * on it in a later frame. Deleting and duplicating call files_changed, and a new folder marks only
 * the thumbnails and the file list. Deleting and duplicating also keep state->project.scenes in
 * step and save the project config when that list changes. Paste reuses Asset_Duplicate on the
 * path stored by Asset_Copy.
 */
#include "editor/assets/asset_actions.h"

#include <ftw.h>
#include <imgui.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "editor/assets/asset_import.h"
#include "editor/services/frame_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/name_prompt.h"
#include "editor/shell/ui_style.h"
#include "editor/drive/test_drive.h"
#include "engine/osx/files.h"
#include "engine/project/project_config.h"
#include "engine/resources/asset_import.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

std::string pendingRename;
std::string pendingDelete;
std::string assetClipboard;

namespace {

// Marks the thumbnails, the cached project file list and the Lua project types as needing a
// refresh.
void files_changed() {
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  Lua_MarkProjectTypesDirty();
}

// Removes what nftw hands over, children before their folder; a symbolic
// link is removed itself, its target is left alone.
int remove_entry(const char* path, const struct stat*, int type, struct FTW*) {
  // With FTW_DEPTH, FTW_DP marks a folder reached after its contents, so it is removed with rmdir.
  // Every other entry, including a symbolic link, is removed with unlink. Returning -1 stops the
  // walk, and nftw then fails.
  return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

bool remove_tree(const std::string& path) {
  // FTW_PHYS keeps nftw from following symbolic links, and 16 caps how many file descriptors it
  // may hold open at once.
  return nftw(path.c_str(), remove_entry, 16, FTW_PHYS | FTW_DEPTH) == 0;
}

std::string join(std::string_view folder, std::string_view name) {
  // "" and "." both mean the project folder, so the name comes back alone rather than as "./name".
  return folder.empty() || folder == "." ? std::string(name) : Path_Join(folder, name);
}

// A file name's base and its extension (".scene.json" and ".component.json"
// kept whole; a name starting with "." is all extension).
std::pair<std::string, std::string> split_name(std::string_view name) {
  // For example, "level.scene.json" splits into "level" and ".scene.json", so its copy is
  // "level_copy.scene.json". The strict size check sends a name that is exactly ".scene.json" to
  // the plain split below.
  for (std::string_view compound : {".scene.json", ".component.json"})
    if (name.size() > compound.size() && name.ends_with(compound))
      return {std::string(name.substr(0, name.size() - compound.size())), std::string(compound)};
  // For example, ".gitignore" has its dot at 0, which gives an empty base and ".gitignore" as the
  // extension; "notes" has no dot and is all base.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

}  // namespace

void Asset_BeginRename(std::string_view path) {
  pendingRename = std::string(path);
  Prompt_Open(Prompt_Kind::RenameAsset, std::string(Path_Base(path)).c_str());
}

void Asset_BeginDelete(std::string_view path) { pendingDelete = std::string(path); }

bool Asset_Delete(EditorState* state, std::string_view given) {
  const std::string path(given);
  files_changed();
  const std::string full = Path_Join(state->projectDir, path);
  struct stat info {};
  bool removed = false;
  // An empty path would mean the project folder itself, so it is refused. lstat, unlike stat,
  // reports a symbolic link to a folder as a link, so the link is unlinked rather than walked.
  if (path.empty() || lstat(full.c_str(), &info) != 0) {
    removed = false;
  } else if (S_ISDIR(info.st_mode)) {
    removed = remove_tree(full);
  } else {
    removed = unlink(full.c_str()) == 0;
    // The import-settings sidecar goes with the file. A missing sidecar just makes this unlink
    // fail quietly.
    if (removed) unlink((full + ".import.json").c_str());
  }
  if (!removed) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not delete %s", path.c_str());
    return false;
  }
  Asset_ImportsReset();
  files_changed();
  std::vector<std::string>& scenes = state->project.scenes;
  const size_t before = scenes.size();
  // Scenes inside a deleted folder are dropped too. For "levels", "levels/a.scene.json" matches,
  // while "levels2/b.scene.json" does not, because the prefix includes the slash.
  std::erase_if(scenes, [&](const std::string& s) { return s == path || s.starts_with(path + "/"); });
  // The config is written only when at least one scene was removed.
  if (scenes.size() != before) Project_SaveConfigToFile(state->projectDir, &state->project);
  Editor_Log(state, Editor_LogLevel::Info, "Deleted %s", path.c_str());
  return true;
}

std::string Asset_Duplicate(EditorState* state, std::string_view sourceGiven, std::string_view folder) {
  const std::string source(sourceGiven);
  files_changed();
  std::string data;
  const std::string full = Path_Join(state->projectDir, source);
  if (source.empty() || !File_ReadAll(full, &data)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not read %s", source.c_str());
    return {};
  }
  const auto [base, ext] = split_name(Path_Base(source));
  // For example, "hero.png" pasted into "sprites" tries "sprites/hero_copy.png", then
  // "sprites/hero_copy_2.png", "sprites/hero_copy_3.png" and so on, until a name is free on disk.
  std::string copy = join(folder, base + "_copy" + ext);
  for (int n = 2; Path_Exists(Path_Join(state->projectDir, copy)); ++n)
    copy = join(folder, base + "_copy_" + std::to_string(n) + ext);
  const std::string copyFull = Path_Join(state->projectDir, copy);
  std::error_code ec;
  // The error is ignored here; a folder that could not be created shows up as the write failure
  // below.
  fs::create_directories(Path_Dir(copyFull), ec);
  if (std::string error; !File_WriteAtomic(copyFull, data, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", copy.c_str());
    return {};
  }
  // Import settings are copied only when the source has them, and a failed write of the copy is
  // not reported.
  if (std::string settings; File_ReadAll(full + ".import.json", &settings)) {
    std::string error;
    File_WriteAtomic(copyFull + ".import.json", settings, &error);
  }
  // Only a copy whose kind is Scene is added to the scene list, followed by a config save.
  if (Asset_KindOf(copy) == Asset_Kind::Scene) {
    state->project.scenes.push_back(copy);
    Project_SaveConfigToFile(state->projectDir, &state->project);
  }
  Editor_Log(state, Editor_LogLevel::Info, "Copied %s to %s", source.c_str(), copy.c_str());
  return copy;
}

void Asset_Copy(std::string_view path) {
  assetClipboard = std::string(path);
  // The system clipboard is touched only while an ImGui context exists, so Asset_Copy also works
  // without a UI.
  if (ImGui::GetCurrentContext()) ImGui::SetClipboardText(assetClipboard.c_str());
}

std::string Asset_Paste(EditorState* state, std::string_view folder) {
  // Until something has been copied, paste does nothing and returns empty.
  if (assetClipboard.empty()) return {};
  return Asset_Duplicate(state, assetClipboard, folder);
}

std::string Asset_NewFolder(EditorState* state, std::string_view parent) {
  std::string path = join(parent, "New Folder");
  // Tries "New Folder", then "New Folder 2", "New Folder 3" and so on, until the name is unused.
  for (int n = 2; Path_Exists(Path_Join(state->projectDir, path)); ++n)
    path = join(parent, "New Folder " + std::to_string(n));
  std::error_code ec;
  fs::create_directories(Path_Join(state->projectDir, path), ec);
  if (ec) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not create %s", path.c_str());
    return {};
  }
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  Editor_Log(state, Editor_LogLevel::Info, "Created %s", path.c_str());
  // Rename starts at once, so the prompt opens on the new folder's default name.
  Asset_BeginRename(path);
  return path;
}

void AssetDelete_Render(EditorState* state) {
  constexpr const char* POPUP = "Delete Asset###DeleteAsset";
  // The popup is opened only when it is not already open. The centred position is set on that same
  // frame.
  if (!pendingDelete.empty() && !ImGui::IsPopupOpen(POPUP)) {
    ImGui::OpenPopup(POPUP);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal(POPUP, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  UI_PanelTitle(ICON_TRASH, "Delete asset?", "", 0);
  ImGui::Dummy(ImVec2(0, 4));
  // For a folder, the count covers every listed project file whose path starts with "folder/",
  // including files in nested subfolders.
  if (fs::is_directory(Path_Join(state->projectDir, pendingDelete))) {
    int count = 0;
    for (const std::string& file : Editor_ProjectFiles(state))
      if (file.starts_with(pendingDelete + "/")) ++count;
    ImGui::Text("The folder %s and the %d file(s) in it will be deleted.", pendingDelete.c_str(), count);
  } else {
    ImGui::Text("%s will be deleted from the project folder.", pendingDelete.c_str());
  }
  ImGui::TextDisabled("Scenes, scripts or components that use it will show it as missing.");
  ImGui::Dummy(ImVec2(0, 6));
  bool close = false;
  // The dialog closes whether or not the delete worked; Asset_Delete logs any failure.
  if (UI_PrimaryButton("Delete", "delete.ok", ImVec2(96, 0))) {
    Asset_Delete(state, pendingDelete);
    close = true;
  }
  ImGui::SameLine();
  if (UI_Button("Cancel", "delete.cancel", ImVec2(96, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false))
    close = true;
  if (close) {
    // Clearing pendingDelete is what stops the first block from reopening the popup on the next
    // frame.
    pendingDelete.clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
