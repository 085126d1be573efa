/*
 * Carries out the editor's file commands: opening, switching to and creating projects, Save As for
 * scenes, component documents and scripts, a new untitled scene, and exporting a .tovek package.
 * The three Save As commands share one path: with_suffix completes the typed name, save_as_path
 * cleans and vets it, write_project_file writes the text, and project_files_written marks
 * thumbnails and the file list stale. New Scene records its made-up path in state->untitledScenes;
 * Editor_SaveSceneAs renames such a scene in place and moves its file, while any other scene is
 * saved as a copy and opened. Switching projects only stores the path in pendingProject and
 * requests a quit.
 */
#include "editor/settings/file_ops.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <utility>

#include "editor/assets/asset_move.h"
#include "editor/code/code_docs.h"
#include "editor/drive/test_drive.h"
#include "editor/panels/animation_panel.h"
#include "editor/scene/components.h"
#include "editor/scene/scene_tabs.h"
#include "editor/services/frame_upkeep.h"
#include "editor/services/native_dialog.h"
#include "editor/services/system_run.h"
#include "editor/settings/project_files.h"
#include "editor/settings/project_templates.h"
#include "editor/settings/recent_dirs.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/name_prompt.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/core/game.h"
#include "engine/core/game_api.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "engine/project/package_export.h"
#include "engine/project/project_apply.h"
#include "engine/scene_files/component.h"
#include "engine/project/tovek_package.h"
#include "engine/scene_files/scene_file.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

// State of the project browser dialog; Editor_OpenProjectDialog sets its folder and clears its
// path.
Project_Browser browser;

namespace {

std::string without_trailing_slash(std::string path) {
  // The size check keeps "/" as it is instead of making it empty.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Both package suffixes are accepted as projects without looking inside.
bool is_package_path(std::string_view path) { return path.ends_with(".tovek") || path.ends_with(".qiv"); }

// Each file write goes through this so that thumbnails are redrawn and the cached project file
// list is rebuilt.
void project_files_written() {
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
}

std::string shortest(float v) {
  char text[32];
  // to_chars without a format gives the shortest text that reads back to the same float: 480.0f
  // gives "480", 0.5f gives "0.5".
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// The file name without its last two extensions ("crate.component.json":
// "crate"); `fallback` for an empty path.
std::string doc_stem(std::string_view path, const char* fallback) {
  if (path.empty()) return fallback;
  std::string name(Path_Base(path));
  for (int i = 0; i < 2; ++i) {
    const size_t dot = name.rfind('.');
    // The dot > 0 check keeps a name that starts with a dot whole, and only the last two dots are
    // cut: "a.b.c.d" gives "a.b".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return name;
}

void export_chosen(EditorState* state, const std::vector<std::string>& paths) {
  // A cancelled dialog gives no paths, and nothing is exported.
  if (paths.empty()) return;
  Editor_RememberDir(state, Dir_Purpose::Export, paths.front(), true);
  export_tovek_to(state, paths.front());
}

std::string default_export_folder(const EditorState* state) {
  // The folder that holds the project: "/work/game/" becomes "/work/game.tovek", whose folder is
  // "/work".
  return Path_Dir(without_trailing_slash(state->projectDir) + ".tovek");
}

// The scene's file text with `name` as the scene's name, the nodes with
// their own values (not an animation previewed on them).
std::string scene_text_named(Scene* scene, std::string name, bool* complete) {
  // The scene's own name is swapped out and restored after the text is made, so the scene in
  // memory is left as it was.
  std::string own = std::exchange(scene->name, std::move(name));
  // The animation preview is held while serializing, so the nodes' own values are written rather
  // than previewed ones.
  const Preview_Hold preview = preview_hold();
  std::string text = Scene_SerializeToJSON(scene, complete);
  preview_resume(preview);
  scene->name = std::move(own);
  return text;
}

// The scene manager knows the scene by `name` from now on.
void rename_scene(Game* game, Scene* scene, const std::string& name) {
  if (scene->name == name) return;
  auto& scenes = game->sceneManager.scenes;
  // Only an entry that points at this scene is erased, so another scene already known by the old
  // name keeps its entry.
  if (const auto it = scenes.find(scene->name); it != scenes.end() && it->second == scene) scenes.erase(it);
  scene->name = name;
  // Whatever scene was mapped to the new name is replaced by this one.
  scenes[name] = scene;
}

// Adds the file to the project's scenes once, in the place of `gone` (a file
// that is no more) when that is listed, and writes project.json; false
// (logged, the list as it was) when that cannot be written.
bool list_scene(EditorState* state, const std::string& rel, const std::string& gone = {}) {
  auto& scenes = state->project.scenes;
  // The list as it was, restored when project.json cannot be written.
  const std::vector<std::string> before = scenes;
  const auto listed = [&](const std::string& path) { return std::find(scenes.begin(), scenes.end(), path); };
  // A listed `gone` is replaced in place, which keeps the order: ["a", "old", "b"] with gone "old"
  // and rel "new" becomes ["a", "new", "b"]; when rel is already listed, `gone` is only removed,
  // so rel never appears twice.
  if (const auto at = listed(gone); !gone.empty() && at != scenes.end()) {
    if (listed(rel) == scenes.end()) *at = rel;
    else scenes.erase(at);
  } else if (listed(rel) == scenes.end()) {
    scenes.push_back(rel);
  }
  // An unchanged list skips the write altogether.
  if (scenes == before || Project_SaveConfigToFile(state->projectDir, &state->project)) return true;
  scenes = before;
  Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", Path_Join(state->projectDir, "project.json").c_str());
  return false;
}

// The project path a Save As writes, cleaned before it is judged
// ("scenes/../scenes/x" is scenes/x): refused, with one error line, when its
// file name has nothing before `suffix` or begins with "." (what "scenes/" or
// "." would leave), when it leaves the project, or when the file exists.
bool save_as_path(EditorState* state, const std::string& typed, std::string_view suffix, const char* what,
                  std::string* rel) {
  *rel = Path_Clean(typed);
  // A name exactly as long as the suffix has nothing before it, since with_suffix always adds the
  // suffix: typed "scenes/" becomes "scenes/.scene.json", which the dot test also refuses.
  if (const std::string_view file = Path_Base(*rel); file.size() == suffix.size() || file[0] == '.') {
    Editor_Log(state, Editor_LogLevel::Error, "%s: a %s's name can't be empty or begin with \".\"", rel->c_str(), what);
    return false;
  }
  if (!Asset_PathInProject(*rel)) {
    Editor_Log(state, Editor_LogLevel::Error, "%s is not a path inside the project", rel->c_str());
    return false;
  }
  // Save As never overwrites an existing file.
  if (Path_Exists(Path_Join(state->projectDir, *rel))) {
    Editor_Log(state, Editor_LogLevel::Error, "%s already exists", rel->c_str());
    return false;
  }
  return true;
}

}  // namespace

// A folder counts as a project only when project.json in it is a regular file.
bool is_project_dir(const std::string& folder) { return File_IsRegular(Path_Join(folder, "project.json")); }

std::string with_suffix(std::string_view name, std::string_view folder, std::string_view suffix) {
  std::string path(name);
  // The suffix is added only when missing, and a name without a slash goes into `folder`: "level"
  // with "scenes" and ".scene.json" gives "scenes/level.scene.json", while "maps/level" gives
  // "maps/level.scene.json".
  if (!path.ends_with(suffix)) path += suffix;
  if (path.find('/') != std::string::npos) return path;
  return std::string(folder) + "/" + path;
}

void Editor_SwitchProject(EditorState* state, const std::string& path) {
  if (!is_project_dir(path) && !is_package_path(path)) {
    Editor_Log(state, Editor_LogLevel::Error, "%s is not a project (no project.json)", path.c_str());
    return;
  }
  // The project's parent folder is remembered, so the next Open dialog starts beside it.
  Editor_RememberDir(state, Dir_Purpose::Projects, Path_Dir(without_trailing_slash(path)), true);
  // While a test script drives the editor, the switch is only logged.
  if (GlobalDrive.active) {
    Editor_Log(state, Editor_LogLevel::Info, "Would open project %s", path.c_str());
    return;
  }
  // Nothing is reopened here: the path is stored and the editor is asked to quit.
  state->pendingProject = path;
  Editor_RequestQuit(state);
}

void Editor_OpenProjectDialog(EditorState* state) {
  browser.openRequest = true;
  // The dialog starts beside the most recent project, or beside the current one when there is no
  // recent project.
  const std::string recent =
      GlobalSettings.recent_projects.empty() ? state->projectDir : GlobalSettings.recent_projects.front();
  std::string folder = Editor_StartDir(Dir_Purpose::Projects, Path_Dir(without_trailing_slash(recent)));
  // A relative or empty start folder is made absolute before it is shown.
  if (folder.empty() || folder[0] != '/') folder = Path_Absolute(folder);
  browser.folder = folder;
  std::memset(browser.path, 0, sizeof browser.path);
}

void Editor_SaveAsActive(EditorState* state) {
  // The script in front while the code editor has the keyboard.
  if (const Code_Doc* doc = Code_ActiveDoc(); doc != nullptr && actionSeams.codeFocused && actionSeams.codeFocused()) {
    Prompt_Open(Prompt_Kind::SaveScriptAs, ("scripts/" + doc_stem(doc->name, "script") + "_copy.lua").c_str());
    return;
  }
  if (state->scene == nullptr) return;
  const std::string& path = state->scene->filePath;
  if (path.ends_with(".component.json")) {
    // A component gets only a bare name, because Editor_SaveComponentDocAs adds "components/" and
    // the suffix itself.
    Prompt_Open(Prompt_Kind::SaveComponent, (doc_stem(path, "scene") + "_copy").c_str());
  } else {
    Prompt_Open(Prompt_Kind::SaveSceneAs, ("scenes/" + doc_stem(path, "scene") + "_copy.scene.json").c_str());
  }
}

bool Editor_SceneIsUntitled(const EditorState* state, const Scene* scene) {
  if (scene == nullptr) return false;
  // A scene is untitled when it has no file, or when its file is still the path New Scene recorded
  // for it.
  if (scene->filePath.empty()) return true;
  const auto it = state->untitledScenes.find(scene);
  return it != state->untitledScenes.end() && it->second == scene->filePath;
}

bool Editor_SaveSceneAs(EditorState* state, std::string_view typed) {
  Scene* scene = state->scene;
  if (scene == nullptr || state->game == nullptr) return false;
  std::string rel;
  // Typed "level" is judged as "scenes/level.scene.json".
  if (!save_as_path(state, with_suffix(typed, "scenes", ".scene.json"), ".scene.json", "scene", &rel)) return false;
  const std::string full = Path_Join(state->projectDir, rel);
  // The file's scene is named after the file.
  const std::string name = Scene_FileBaseName(rel);
  // The file list is marked stale before the write, even when the write then fails.
  project_files_written();
  if (!Editor_SceneIsUntitled(state, scene)) {
    // A copy: written, listed in the project and opened.
    bool complete = true;
    // For a copy, the scene in memory keeps its name and path; only the written text carries the
    // new name.
    const std::string text = scene_text_named(scene, name, &complete);
    std::string error;
    // An incomplete serialization is treated like a failed write, and nothing is listed or opened.
    if (!complete || !write_project_file(full, text, &error)) {
      Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", full.c_str());
      return false;
    }
    if (!list_scene(state, rel)) return false;
    Editor_Log(state, Editor_LogLevel::Info, "Saved scene as %s", rel.c_str());
    Editor_OpenScene(state, rel);
    return true;
  }
  // A scene that never had a name of the user's becomes the named one: its
  // file (the one New Scene made) moves to the new path with every reference
  // to it, or, without a file (never written, or deleted since), it takes
  // the new one. Nothing of the old name stays open, listed or on disk.
  const std::string old = scene->filePath;
  // The file is moved only if it exists on disk; an untitled scene whose file was never written or
  // was deleted just gets the new path.
  const bool moves = !old.empty() && Path_Exists(Path_Join(state->projectDir, old));
  if (moves && !Asset_Move(state, old, rel)) return false;
  // The scene manager's key and the scene's name are changed before the text is made, so the file
  // carries the new name.
  rename_scene(state->game, scene, Game_SceneNameForFile(state->game, rel, name));
  bool complete = true;
  const std::string text = scene_text_named(scene, scene->name, &complete);
  std::string error;
  if (!complete || !write_project_file(full, text, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", full.c_str());
    return false;
  }
  // When the file did not move, the old untitled path is replaced by the new one in the project's
  // list.
  if (!moves && !list_scene(state, rel, old)) return false;
  // From here the scene counts as named: its path, saved text and baseline match the new file, and
  // the scene tabs record it.
  state->untitledScenes.erase(scene);
  scene->filePath = rel;
  scene->sourceJson = text;
  state->scenePath = rel;
  Editor_SetSceneBaseline(state, scene);
  scene_tabs_track(scene);
  SceneTabs_Save(state);
  Editor_Log(state, Editor_LogLevel::Info, "Saved scene as %s", rel.c_str());
  return true;
}

bool Editor_SaveComponentDocAs(EditorState* state, std::string_view typed) {
  Scene* scene = state->scene;
  // Only a component document whose root has at least one child can be saved; the first child is
  // what gets written.
  if (scene == nullptr || !Editor_IsComponentDoc(state, scene) || scene->rootNode == nullptr ||
      scene->rootNode->children.len == 0) {
    return false;
  }
  std::string rel;
  // The typed name is always put under components/ with the suffix added, so a typed "crate"
  // becomes "components/crate.component.json".
  if (!save_as_path(state, "components/" + std::string(typed) + ".component.json", ".component.json", "component",
                    &rel)) {
    return false;
  }
  const std::string full = Path_Join(state->projectDir, rel);
  project_files_written();
  std::string error;
  // The text ends in a newline.
  const std::string text = Component_FullText(scene->rootNode->children[0], scene->manager) + "\n";
  if (!write_project_file(full, text, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", full.c_str());
    return false;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Saved component as %s", rel.c_str());
  Editor_OpenComponent(state, rel);
  return true;
}

bool Editor_SaveScriptAs(EditorState* state, std::string_view typed) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return false;
  std::string rel;
  if (!save_as_path(state, with_suffix(typed, "scripts", ".lua"), ".lua", "script", &rel)) return false;
  const std::string full = Path_Join(state->projectDir, rel);
  project_files_written();
  std::string error;
  // The buffer's text is written, unsaved edits included; the original document stays as it is and
  // the new file is opened.
  if (!write_project_file(full, buffer_to_string(&doc->buffer), &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", full.c_str());
    return false;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Saved script as %s", rel.c_str());
  Editor_OpenScript(state, rel);
  return true;
}

bool Editor_NewProjectAt(EditorState* state, std::string_view typed) {
  const std::string text(typed);
  // A relative name is taken inside the current project folder: "game2" becomes projectDir/game2;
  // an absolute path is kept as typed.
  const std::string folder = Path_Clean(text.starts_with("/") ? text : Path_Join(state->projectDir, text));
  const std::string name(Path_Base(folder));
  if (File_IsRegular(Path_Join(folder, "project.json"))) {
    Editor_Log(state, Editor_LogLevel::Error, "%s already has a project", folder.c_str());
    return false;
  }
  // A folder whose last part is empty, "." or ".." is refused before any template is copied.
  if (name.empty() || name == "." || name == ".." ||
      !Project_CreateFromTemplate(folder, name, Project_Template::Empty)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not create %s", folder.c_str());
    return false;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Created project %s", folder.c_str());
  // The new project is opened the same way as any other switch, through a quit request.
  Editor_SwitchProject(state, folder);
  return true;
}

void Editor_OpenExternally(EditorState* state, const std::string& path) { System_Open(state, path); }

void Toolbar_NewScene(EditorState* state) {
  Game* game = state->game;
  if (game == nullptr) return;
  std::string name = "new_scene", rel;
  // The first free name wins: new_scene, then new_scene_2, new_scene_3 and so on, skipping any
  // name used on disk or by a scene the game already has for that file.
  for (int n = 1;; ++n) {
    if (n > 1) name = "new_scene_" + std::to_string(n);
    rel = "scenes/" + name + ".scene.json";
    if (!Path_Exists(Path_Join(state->projectDir, rel)) && Game_FindSceneByFile(game, rel) == nullptr) break;
  }
  // The camera is placed at the middle of the virtual screen: 960 by 540 puts it at [480, 270].
  const float w = state->project.virtual_width, h = state->project.virtual_height;
  const std::string text = "{\"name\": \"" + name +
                           "\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": [{\"type\": "
                           "\"CameraNode\", \"name\": \"Camera\", \"position\": [" +
                           shortest(w / 2) + ", " + shortest(h / 2) + "]}]}}";
  const std::string full = Path_Join(state->projectDir, rel);
  project_files_written();
  std::string error;
  if (!write_project_file(full, text, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not create %s", full.c_str());
    return;
  }
  state->project.scenes.push_back(rel);
  // The result is not checked: the scene file exists even when project.json is not rewritten.
  Project_SaveConfigToFile(state->projectDir, &state->project);
  // Its name is made up: Save As names it (and moves its file).
  if (Scene* scene = Editor_OpenScene(state, rel)) state->untitledScenes[scene] = rel;
}

void Toolbar_SaveScene(EditorState* state) {
  project_files_written();
  // Project types are marked dirty on every save, whether or not a scene is open.
  Lua_MarkProjectTypesDirty();
  if (state->scene != nullptr) Editor_SaveSceneDocument(state, state->scene);
}

void Toolbar_ExportTovek(EditorState* state) {
  const std::string folder = default_export_folder(state);
  // Under a test script with no scripted dialog answers, the export goes straight to the default
  // folder without a dialog.
  if (GlobalDrive.active && driveDialogAnswers.empty()) {
    export_tovek_to(state, folder);
    return;
  }
  Dialog_Options options;
  options.title = "Export .tovek Package To";
  options.folder = true;
  options.startFolder = Editor_StartDir(Dir_Purpose::Export, folder);
  // export_chosen runs with the chosen folder once the dialog returns.
  NativeDialog_Open(state, options, export_chosen);
}

std::string export_tovek_to(EditorState* state, const std::string& destination) {
  // Modified scenes are saved first, so the package is built from the files on disk.
  Editor_SaveModifiedScenes(state);
  std::string base(Path_Base(without_trailing_slash(state->projectDir)));
  // An empty base name is replaced with "." so the archive still gets a name.
  if (base.empty()) base = ".";
  const std::string out = Path_Join(destination, base + ".tovek");
  const Project_ExportResult result = Project_ExportPackage(state->projectDir, out);
  std::string line;
  if (result.ok) {
    Editor_Log(state, Editor_LogLevel::Info, "Exported portable .tovek archive: %s", out.c_str());
    line = "Exported portable .tovek archive: " + out;
  } else {
    Editor_Log(state, Editor_LogLevel::Error, "Failed to export .tovek package: %s", out.c_str());
    line = "Failed to export .tovek package: " + out;
  }
  // Called on failure too, since the export may have left files behind.
  project_files_written();
  // The same line that was logged is returned for the caller to show.
  return line;
}
