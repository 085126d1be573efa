/*
 * Moves or renames a file or folder inside the project and carries references to it along.
 * Asset_Move first checks both paths and refuses when a script under the old path has unsaved
 * edits. It then renames on disk, with the ".import.json" sidecar for a file, and closes the
 * scripts under the old path. Next it rewrites the scenes and undo history in memory, the
 * project's JSON and Lua files in one batch of atomic writes, and the project config. Last come
 * open documents, the scene path, the selected asset, the slicer and the open folders, then the
 * closed scripts reopen under their new names. Asset_FindUsages counts references with the same
 * rewrite and throws the text away; Asset_ShowUsages puts the result in the shared usages state.
 */
#include "editor/assets/asset_move.h"

#include <string.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "editor/assets/asset_browser.h"
#include "editor/assets/preview_panel.h"
#include "editor/assets/sprite_slicer.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_history.h"
#include "editor/scene/scene_history.h"
#include "editor/services/frame_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "engine/project/project_config.h"
#include "engine/project/project_migration.h"
#include "engine/resources/asset_import.h"
#include "engine/scene_files/scene_file.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

// The Find Usages window's state, filled in by Asset_ShowUsages.
Asset_Usages usages;

namespace {

// The project's JSON and Lua files, except the top-level "project.json".
std::vector<std::string> reference_files(EditorState* state) {
  std::vector<std::string> out;
  for (const std::string& file : Editor_ProjectFiles(state)) {
    if (file == "project.json") continue;
    const std::string lower = Text_Lower(file);
    if (lower.ends_with(".json") || lower.ends_with(".lua")) out.push_back(file);
  }
  return out;
}

// The path is the old path itself, or lies below it when it is a folder.
bool inside(std::string_view path, std::string_view old, bool isFolder) {
  if (path == old) return true;
  // A folder matches only at a '/' boundary: with old "audio", "audio/x.wav" is inside but
  // "audio2/x.wav" is not.
  return isFolder && path.size() > old.size() && path.starts_with(old) && path[old.size()] == '/';
}

std::string moved(std::string_view path, std::string_view old, std::string_view now) {
  // Assumes the path is inside old: "audio/sfx/hit.wav" moved from "audio" to "sound" gives
  // "sound/sfx/hit.wav".
  return std::string(now) + std::string(path.substr(old.size()));
}

std::string_view strip_slash(std::string_view path) {
  // Removes one trailing '/' only, so "audio/" and "audio" name the same path.
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

// Whether the text holds the path at all: most files do not, and this
// search is far cheaper than a rewrite.
bool mentions(std::string_view text, std::string_view path) {
  return ::memmem(text.data(), text.size(), path.data(), path.size()) != nullptr;
}

// A file the reference rewrite reads: JSON or Lua.
bool reference_kind(std::string_view path) {
  const std::string lower = Text_Lower(path);
  return lower.ends_with(".json") || lower.ends_with(".lua");
}

// The scenes held in memory follow the move: their file paths, their nodes
// (rebuilt from rewritten text, so a save writes the new paths), the text
// they were loaded from, and every undo and redo snapshot. The edited
// scene's selection is taken again by its index path.
void rewrite_scenes(EditorState* state, std::string_view old, std::string_view now, bool folder) {
  if (state->game == nullptr) return;
  Editor_SceneEdit* edit = Editor_History(state);
  // The selected node's path is taken before any rebuild, because the rebuild replaces the scene's
  // nodes and the old pointer could not be looked up again.
  const std::string selectedPath = Editor_NodePath(edit, state->selected);
  GameContext* ctx = Editor_GameContext(state);
  for (auto& [name, scene] : state->game->sceneManager.scenes) {
    if (scene == nullptr) continue;
    if (inside(scene->filePath, old, folder)) scene->filePath = moved(scene->filePath, old, now);
    if (!scene->sourceJson.empty()) {
      AssetPath_Rewrite_Result source = AssetPath_Rewrite(scene->sourceJson, old, now, folder);
      if (source.count > 0) scene->sourceJson = std::move(source.text);
    }
    // A scene that is not loaded has only its file path and source text updated.
    if (!scene->isLoaded) continue;
    const AssetPath_Rewrite_Result text = AssetPath_Rewrite(Scene_SerializeToJSON(scene), old, now, folder);
    if (text.count == 0) continue;
    if (!Editor_RebuildScene(scene, text.text, ctx))
      Editor_Log(state, Editor_LogLevel::Error, "Could not rebuild the scene %s after the move", scene->name.c_str());
    if (scene != state->scene) continue;
    // The history is fetched again after the rebuild, before the node is looked up by the saved
    // path.
    edit = Editor_History(state);
    Node* node = Editor_NodeAtPath(edit, selectedPath);
    state->selected = node;
    state->selection.clear();
    if (node != nullptr) state->selection.push_back(node);
  }
  for (std::vector<Undo_Entry>* stack : {&state->history.undoStack, &state->history.redoStack}) {
    for (Undo_Entry& entry : *stack) {
      const AssetPath_Rewrite_Result text = AssetPath_Rewrite(Undo_Unpack(entry.chunks), old, now, folder);
      if (text.count == 0) continue;
      // The old chunks are released before the rewritten text is packed in their place; entries
      // with no match are left as they are.
      Undo_Release(&entry.chunks);
      entry.chunks = Undo_Pack(text.text);
    }
  }
}

// Open scripts the move did not close: a clean one takes its rewritten file,
// one with unsaved edits gets the same rewrite in memory (one undo step), so
// that saving it does not write the old paths back.
void rewrite_open_documents(std::string_view old, std::string_view now, bool folder) {
  for (const std::unique_ptr<Code_Doc>& doc : GlobalCode.docs) {
    if (!reference_kind(doc->name)) continue;
    if (!code_doc_modified(*doc)) {
      // Reloading gives the already rewritten file, because Asset_Move writes the files to disk
      // before it calls this.
      code_reload_from_disk(doc.get());
      continue;
    }
    const std::string text = buffer_to_string(&doc->buffer);
    if (!mentions(text, old)) continue;
    const AssetPath_Rewrite_Result rewritten = AssetPath_Rewrite(text, old, now, folder);
    if (rewritten.count > 0) code_replace_text(doc.get(), rewritten.text);
  }
}

}  // namespace

bool Asset_PathInProject(std::string_view path) {
  const std::string clean = Path_Clean(path);
  // The path must already be in clean form and relative inside the project: "a/../b" is refused
  // because it cleans to "b", and so are ".", "..", "../x" and "/x".
  return clean == path && clean != "." && clean != ".." && !clean.starts_with("../") && !clean.starts_with("/");
}

bool Asset_Move(EditorState* state, std::string_view oldGiven, std::string_view newGiven) {
  const std::string old(strip_slash(oldGiven));
  const std::string now(strip_slash(newGiven));
  if (old.empty() || now.empty() || old == now) return false;
  for (const std::string* path : {&old, &now}) {
    if (!Asset_PathInProject(*path)) {
      Editor_Log(state, Editor_LogLevel::Error, "%s is not a path inside the project", path->c_str());
      return false;
    }
  }
  const std::string oldAbs = Path_Join(state->projectDir, old);
  const std::string newAbs = Path_Join(state->projectDir, now);
  std::error_code ec;
  // symlink_status does not follow links, so a link is moved as a link, and a link to a folder
  // does not count as a folder.
  const bool folder = fs::is_directory(fs::symlink_status(oldAbs, ec));
  if (!fs::exists(fs::symlink_status(oldAbs, ec))) {
    Editor_Log(state, Editor_LogLevel::Error, "%s doesn't exist", old.c_str());
    return false;
  }
  if (fs::exists(fs::symlink_status(newAbs, ec))) {
    Editor_Log(state, Editor_LogLevel::Error, "%s already exists", now.c_str());
    return false;
  }
  // A folder cannot go below itself, for example "audio" to "audio/old".
  if (folder && now.starts_with(old + "/")) {
    Editor_Log(state, Editor_LogLevel::Error, "Can't move %s into itself", old.c_str());
    return false;
  }
  // Scripts under the old path are noted for reopening. A single one with unsaved edits stops the
  // move before anything on disk changes.
  std::vector<std::string> reopen;
  for (const std::unique_ptr<Code_Doc>& doc : GlobalCode.docs) {
    if (!inside(doc->name, old, folder)) continue;
    if (code_doc_modified(*doc)) {
      Editor_Log(state, Editor_LogLevel::Error, "Save %s before moving it", doc->name.c_str());
      return false;
    }
    reopen.push_back(moved(doc->name, old, now));
  }

  // Missing parent folders of the target are created first; only the rename's error decides
  // whether the move goes on.
  fs::create_directories(fs::path(newAbs).parent_path(), ec);
  fs::rename(oldAbs, newAbs, ec);
  if (ec) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not move %s", old.c_str());
    return false;
  }
  // Only a file takes its sidecar along; a folder's sidecars move with the folder itself.
  if (!folder && File_IsRegular(oldAbs + ".import.json")) fs::rename(oldAbs + ".import.json", newAbs + ".import.json", ec);

  Asset_ImportsReset();
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  Lua_MarkProjectTypesDirty();
  // Closing runs from the back, so the indexes of the documents not yet checked stay valid.
  for (int i = static_cast<int>(GlobalCode.docs.size()) - 1; i >= 0; --i)
    if (inside(GlobalCode.docs[static_cast<size_t>(i)]->name, old, folder)) code_close_doc(i);
  rewrite_scenes(state, old, now, folder);

  int64_t references = 0, files = 0;
  std::vector<File_Write> writes;
  std::vector<std::string> names;
  std::vector<int64_t> counts;
  // Only files whose text mentions the old path and whose rewrite changes something are queued,
  // then written together.
  for (const std::string& file : reference_files(state)) {
    const std::string full = Path_Join(state->projectDir, file);
    std::string text;
    if (!File_ReadAll(full, &text) || !mentions(text, old)) continue;
    AssetPath_Rewrite_Result rewritten = AssetPath_Rewrite(text, old, now, folder);
    if (rewritten.count == 0) continue;
    writes.push_back({full, std::move(rewritten.text)});
    names.push_back(file);
    counts.push_back(rewritten.count);
  }
  std::vector<std::string> errors;
  File_WriteAtomicAll(writes, &errors);
  // errors is read at the same index as writes; a file whose write failed is logged and left out
  // of the counts.
  for (size_t i = 0; i < writes.size(); ++i) {
    if (!errors[i].empty()) {
      Editor_Log(state, Editor_LogLevel::Error, "Could not update %s (%s)", names[i].c_str(), errors[i].c_str());
      continue;
    }
    references += counts[i];
    files += 1;
  }
  // The config is serialized, rewritten and parsed again. It replaces the current one only when a
  // reference changed and the parse worked, and the texture import settings are then applied
  // again.
  const AssetPath_Rewrite_Result config = AssetPath_Rewrite(Project_SerializeToJSON(&state->project), old, now, folder);
  if (ProjectConfig parsed; config.count > 0 && Project_ParseConfig(config.text, &parsed)) {
    ProjectConfig_Destroy(&state->project);
    state->project = std::move(parsed);
    if (Project_SaveConfigToFile(state->projectDir, &state->project)) {
      references += config.count;
      files += 1;
    } else {
      Editor_Log(state, Editor_LogLevel::Error, "Could not update project.json");
    }
    Texture_ImportsSet(state->project.texture_import);
  }

  rewrite_open_documents(old, now, folder);
  if (inside(state->scenePath, old, folder)) state->scenePath = moved(state->scenePath, old, now);
  const std::string projectPrefix = state->projectDir + "/";
  // selectedAsset is absolute; it is selected again only when it lies in the project and under the
  // moved path.
  if (std::string_view asset = state->selectedAsset; asset.starts_with(projectPrefix)) {
    asset.remove_prefix(projectPrefix.size());
    if (inside(asset, old, folder)) Editor_SelectAsset(state, Path_Join(state->projectDir, moved(asset, old, now)));
  }
  Slicer_AssetMoved(old, now, folder);
  for (const std::string& name : reopen) Editor_OpenScript(state, Path_Join(state->projectDir, name));
  if (folder) {
    // Folders that were open in the tree stay open under their new names.
    std::vector<std::string> open;
    // Open folders are copied under their new names after the loop, since the map is not changed
    // while it is being walked; the old names stay in it.
    for (const auto& [path, isOpen] : assetView.folderOpen)
      if (isOpen && inside(path, old, true)) open.push_back(moved(path, old, now));
    for (const std::string& path : open) assetView.folderOpen[path] = true;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Moved %s to %s (%lld reference(s) in %lld file(s) updated)", old.c_str(),
             now.c_str(), static_cast<long long>(references), static_cast<long long>(files));
  return true;
}

bool Asset_Rename(EditorState* state, std::string_view path, std::string_view typed) {
  // The typed name is trimmed and joined to the entry's own folder: renaming "textures/a.png" to
  // "b.png" gives "textures/b.png", and a top-level entry (folder ".") gets the bare name.
  const std::string name(Text_Trim(typed));
  if (path.empty() || name.empty()) return false;
  const std::string dir = Path_Dir(strip_slash(path));
  return Asset_Move(state, path, dir == "." ? Path_Clean(name) : Path_Clean(Path_Join(dir, name)));
}

std::vector<Asset_Usage> Asset_FindUsages(EditorState* state, std::string_view given, bool isFolder) {
  const std::string path(strip_slash(given));
  std::vector<Asset_Usage> out;
  if (path.empty()) return out;
  // Counting: a rewrite whose text is thrown away.
  const std::string_view other = path == "_" ? "-" : "_";
  auto count = [&](std::string_view text) { return AssetPath_Rewrite(text, path, other, isFolder).count; };
  for (const std::string& file : reference_files(state)) {
    std::string text;
    if (!File_ReadAll(Path_Join(state->projectDir, file), &text) || !mentions(text, path)) continue;
    if (const int64_t n = count(text); n > 0) out.push_back({file, n});
  }
  // project.json is counted from the config in memory, not from the file. The result is sorted by
  // file path.
  if (const int64_t n = count(Project_SerializeToJSON(&state->project)); n > 0) out.push_back({"project.json", n});
  std::sort(out.begin(), out.end(), [](const Asset_Usage& a, const Asset_Usage& b) { return a.path < b.path; });
  return out;
}

void Asset_ShowUsages(EditorState* state, std::string_view path, bool isFolder) {
  usages.entries = Asset_FindUsages(state, path, isFolder);
  usages.path = std::string(strip_slash(path));
  usages.folder = isFolder;
  usages.open = true;
  Editor_Log(state, Editor_LogLevel::Info, "%s is used in %d file(s)", usages.path.c_str(),
             static_cast<int>(usages.entries.size()));
}
