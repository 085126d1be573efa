/*
 * Keeps the editor's open documents in `sceneTabs`. It opens or registers scene files, switches
 * the edited scene while remembering each scene's camera and selection, and closes tabs along with
 * every per-scene record. The tab list is written to a JSON file in the project and read back at
 * start. Editor_SwitchView is the step every switch shares, and it must run before `state->scene`
 * is replaced, since it reads the outgoing scene from there. It also saves scene documents and
 * counts the unsaved ones through the editor's history.
 */
#include "editor/scene/scene_tabs.h"

#include <algorithm>
#include <filesystem>
#include <memory_resource>

#include "editor/panels/animation_panel.h"
#include "editor/scene/components.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "engine/project/project_apply.h"
#include "engine/scene_files/scene_file.h"

Scene_Tabs sceneTabs;

namespace {

// The list is stored at ".tovek/open_scenes.json" inside the project folder.
std::string open_scenes_path(const EditorState* state) {
  return Path_Join(state->projectDir, ".tovek/open_scenes.json");
}

}  // namespace

bool write_project_file(const std::string& path, std::string_view text, std::string* error) {
  std::error_code ec;
  // A failure to create the folder is not reported here; the atomic write that follows reports its
  // own failure through `error`.
  std::filesystem::create_directories(Path_Dir(path), ec);
  return File_WriteAtomic(path, text, error);
}

Scene* Editor_OpenScene(EditorState* state, const std::string& path) {
  Game* game = state->game;
  if (game == nullptr || path.empty()) return nullptr;
  // The scene is looked up by file first, so reopening a known file reuses its Scene; only an
  // unknown file is registered.
  Scene* scene = Game_FindSceneByFile(game, path);
  if (scene == nullptr) scene = Game_RegisterSceneFile(game, path, false);
  if (scene == nullptr) return nullptr;
  // Only a scene that is not loaded yet is loaded and given a new baseline; a loaded one keeps its
  // edits and its modified state.
  const bool opening = !scene->isLoaded;
  if (opening) {
    // Nodes keep the context pointer: it must be the game's own.
    Scene_Load(scene, &game->gameContext);
  }
  // Checked even when the scene was already loaded, so a scene that once failed to parse is
  // refused each time.
  if (scene->loadFailed) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not open scene %s: the file does not parse", path.c_str());
    return nullptr;
  }
  // The freshly loaded state becomes the saved state, so the scene does not count as modified.
  if (opening) Editor_SetSceneBaseline(state, scene);
  // Taken before Editor_SwitchView and the assignments below, which make `scene` the edited one.
  const bool switching = scene != state->scene;
  // Must come before `state->scene` changes: Editor_SwitchView stores the camera and selection of
  // the scene found there.
  Editor_SwitchView(state, scene);
  state->scene = scene;
  game->sceneManager.currentScene = scene;
  game->gameContext.scene = scene;
  state->scenePath = path;
  // Another scene brings back the selection it had when the editor left it
  // (none the first time); the edited one keeps its own.
  if (switching) {
    state->selection.clear();
    state->selected = nullptr;
    // When nothing was stored, or the stored path is empty, the scene is entered with nothing
    // selected.
    if (auto it = sceneTabs.selections.find(scene); it != sceneTabs.selections.end() && !it->second.empty()) {
      state->selected = Editor_NodeAtPath(Editor_History(state), it->second);
      if (state->selected != nullptr) state->selection.push_back(state->selected);
    }
  }
  Editor_Log(state, Editor_LogLevel::Info, "Opened scene %s", path.c_str());
  return scene;
}

void Editor_SwitchView(EditorState* state, Scene* scene) {
  // Nothing is stored when no scene was being edited or when the same scene is opened again.
  if (Scene* leaving = state->scene; leaving != nullptr && leaving != scene) {
    sceneTabs.views[leaving] = Scene_View{state->viewTarget.x, state->viewTarget.y, state->viewZoom};
    sceneTabs.selections[leaving] = Editor_NodePath(Editor_History(state), state->selected);
  }
  // A scene with no stored view keeps the current camera.
  if (auto it = sceneTabs.views.find(scene); it != sceneTabs.views.end()) {
    state->viewTarget = Vector2{it->second.x, it->second.y};
    state->viewZoom = it->second.zoom;
  }
}

void scene_tabs_track(Scene* scene) {
  if (scene == nullptr) return;
  if (std::find(sceneTabs.open.begin(), sceneTabs.open.end(), scene) == sceneTabs.open.end()) {
    sceneTabs.open.push_back(scene);
  }
}

std::string SceneTabs_Text(const EditorState* state) {
  // One line: {"open": ["a", "b"], "active": "a"}
  std::string out = "{\"open\": [";
  bool first = true;
  for (const Scene* scene : sceneTabs.open) {
    // Untitled and component documents are left out of the list, so they are not reopened at
    // start.
    if (scene->filePath.empty() || Editor_IsComponentDoc(state, scene)) continue;
    if (!first) out += ", ";
    first = false;
    Json_String(&out, scene->filePath);
  }
  out += "], \"active\": ";
  // A component document being edited writes an empty "active" entry.
  const bool activeListed = state->scene != nullptr && !Editor_IsComponentDoc(state, state->scene);
  Json_String(&out, activeListed ? state->scene->filePath : std::string());
  out += "}\n";
  return out;
}

void SceneTabs_Restore(EditorState* state) {
  // The scene edited before restoring is tracked first, so it keeps the first tab.
  Scene* before = state->scene;
  const std::string beforePath = state->scenePath;
  scene_tabs_track(before);
  std::string text;
  // Without a readable file, only the current scene is tracked and nothing else changes.
  if (!File_ReadAll(open_scenes_path(state), &text)) return;
  // The parsed values are allocated in `memory` and live only until this function returns.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  if (root == nullptr || root->kind != JsonKind::Object) return;
  if (const JsonValue* open = Json_Get(root, "open"); open && open->kind == JsonKind::Array) {
    for (const JsonValue& item : *open) {
      if (item.kind != JsonKind::String) continue;
      const std::string file(item.String());
      // Listed files that no longer exist in the project are skipped without a message.
      if (!File_IsRegular(Path_Join(state->projectDir, file))) continue;
      // Each open makes that file the edited scene in turn, which is why the chosen one is made
      // the edited scene again below.
      if (Scene* scene = Editor_OpenScene(state, file)) scene_tabs_track(scene);
    }
  }
  std::string_view active;
  Scene* chosen = nullptr;
  if (Json_GetString(root, "active", &active) && !active.empty()) {
    for (Scene* scene : sceneTabs.open) {
      // The last open tab with the active file name is the one chosen.
      if (scene->filePath == active) chosen = scene;
    }
  }
  Scene* target = chosen != nullptr ? chosen : before;
  // An untitled `before` cannot be reopened by path, so it is switched to directly and its earlier
  // `scenePath` is put back, since the opens above overwrote it.
  if (target != nullptr && target != state->scene) {
    if (!target->filePath.empty()) {
      Editor_OpenScene(state, target->filePath);
    } else {
      Editor_SwitchView(state, target);
      state->scene = target;
      state->scenePath = beforePath;
    }
  }
  // Clearing `lastActive` makes the next bar pass force the edited tab selected and save the list.
  sceneTabs.lastActive = nullptr;
  // Whatever selection the opens above restored is dropped: the editor starts with nothing
  // selected.
  state->selection.clear();
  state->selected = nullptr;
}

void SceneTabs_Save(EditorState* state) {
  // `saveEnabled` stays off until a project is loaded, so no list is written without a project
  // folder.
  if (sceneTabs.saveEnabled && !state->projectDir.empty()) {
    std::string error;
    if (!write_project_file(open_scenes_path(state), SceneTabs_Text(state), &error)) {
      Log_Warning("Could not save the open scenes: %s", error.c_str());
    }
  }
}

// Resets the tab list, the stored views and selections, and the prompt to their defaults.
void SceneTabs_Shutdown() { sceneTabs = Scene_Tabs{}; }

void SceneTabs_Activate(EditorState* state, Scene* scene) {
  if (scene == nullptr || scene == state->scene) return;
  if (state->simulating) {
    Editor_Log(state, Editor_LogLevel::Warn, "Stop simulating to switch scenes");
    return;
  }
  // Both openers switch the view, which keeps the outgoing scene's camera
  // and selection, and bring back the incoming one's.
  Scene* opened = Editor_IsComponentDoc(state, scene) ? Editor_OpenComponent(state, scene->filePath)
                                                      : Editor_OpenScene(state, scene->filePath);
  // A failed open, or an opener that gives another document, ends here with the selection
  // untouched.
  if (opened != scene) return;
  // The stored selection is restored here again, whichever opener ran.
  if (auto it = sceneTabs.selections.find(scene); it != sceneTabs.selections.end()) {
    state->selection.clear();
    state->selected = Editor_NodeAtPath(Editor_History(state), it->second);
    if (state->selected != nullptr) state->selection.push_back(state->selected);
  }
}

void scene_tabs_close(EditorState* state, Scene* scene) {
  auto& open = sceneTabs.open;
  const auto at = std::find(open.begin(), open.end(), scene);
  if (at == open.end()) return;
  const size_t c = size_t(at - open.begin());
  if (scene == state->scene) {
    // The right neighbour is preferred: with tabs [A, B, C], closing B makes C the edited scene,
    // and closing C makes B the edited scene.
    Scene* next = c + 1 < open.size() ? open[c + 1] : (c > 0 ? open[c - 1] : nullptr);
    SceneTabs_Activate(state, next);
    // Activation is refused while simulating and can fail to open the neighbour; in both cases the
    // scene is still the edited one and is not closed.
    if (state->scene == scene) return;  // the neighbour did not open: keep the tab
  }
  open.erase(open.begin() + std::ptrdiff_t(c));
  Editor_SceneEdit* history = &state->history;
  // Every record keyed by this scene pointer is dropped before the scene is unloaded.
  Editor_ForgetSceneHistory(history, scene);
  history->sceneEditIds.erase(scene);
  history->savedEditIds.erase(scene);
  state->sceneBaselines.erase(scene);
  sceneTabs.views.erase(scene);
  sceneTabs.selections.erase(scene);
  state->componentDocs.erase(scene);
  // Opened again, it is the file it was saved as, named like any other.
  state->untitledScenes.erase(scene);
  if (sceneTabs.lastActive == scene) sceneTabs.lastActive = nullptr;
  if (sceneTabs.closePrompt == scene) sceneTabs.closePrompt = nullptr;
  // Copied before Scene_Unload, because the log message comes after it.
  const std::string file = scene->filePath;
  if (state->game != nullptr) Scene_Unload(scene, &state->game->gameContext);
  Editor_Log(state, Editor_LogLevel::Info, "Closed %s", file.c_str());
  SceneTabs_Save(state);
}

// Applies the same rules as SceneTabs_RequestClose, here to the edited scene.
void SceneTabs_CloseCurrent(EditorState* state) {
  Scene* scene = state->scene;
  if (scene == nullptr || sceneTabs.open.size() < 2) return;
  if (state->simulating) {
    Editor_Log(state, Editor_LogLevel::Warn, "Stop simulating to close scenes");
    return;
  }
  if (!scene->filePath.empty() && Editor_SceneIsModified(state, scene)) sceneTabs.closePrompt = scene;
  else scene_tabs_close(state, scene);
}

void SceneTabs_Step(EditorState* state, int step) {
  const auto& open = sceneTabs.open;
  const int count = int(open.size());
  if (count < 2) return;
  int position = 0;
  for (int i = 0; i < count; ++i) {
    // If the edited scene is not in the list, the position stays 0.
    if (open[size_t(i)] == state->scene) position = i;
  }
  // Adding `count` keeps the sum non-negative for a step of -1: with 3 tabs at position 0, (3 + 0
  // - 1) % 3 is 2, the last tab.
  SceneTabs_Activate(state, open[size_t((count + position + step) % count)]);
}

void Editor_SetSceneBaseline(EditorState* state, const Scene* scene) {
  if (scene != nullptr) Editor_SetSceneBaseline(&state->history, scene);
}

bool Editor_SceneIsModified(EditorState* state, const Scene* scene) {
  // A scene that is not loaded counts as unmodified, whatever its history holds.
  return scene != nullptr && scene->isLoaded && Editor_SceneIsModified(&state->history, scene);
}

// Null by default; it is called only after a successful write.
void (*sceneSavedHook)(EditorState* state, const std::string& file) = nullptr;

bool Editor_SaveSceneDocument(EditorState* state, Scene* scene) {
  if (scene == nullptr || scene->filePath.empty()) return false;
  // Component documents are saved through their own writer.
  if (Editor_IsComponentDoc(state, scene)) return Component_SaveDocument(state, scene);
  const std::string path = Path_Join(state->projectDir, scene->filePath);
  bool complete = true;
  // An animation previewed in the panel writes the scene's nodes: the file
  // gets their own values.
  const Preview_Hold preview = preview_hold();
  std::string text = Scene_SerializeToJSON(scene, &complete);
  preview_resume(preview);
  // An incomplete serialization writes nothing and leaves the baseline as it was.
  if (!complete) {
    Editor_Log(state, Editor_LogLevel::Error, "Failed to write scene file: %s (the scene is nested too deeply)",
               path.c_str());
    return false;
  }
  // The project's files change: thumbnails and the file list are stale.
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  std::string error;
  if (!write_project_file(path, text, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Failed to write scene file: %s", path.c_str());
    return false;
  }
  // `sourceJson` is kept equal to what the file now holds.
  scene->sourceJson = std::move(text);
  Editor_SetSceneBaseline(state, scene);
  if (sceneSavedHook) sceneSavedHook(state, scene->filePath);
  Editor_Log(state, Editor_LogLevel::Info, "Saved %s", scene->filePath.c_str());
  PluginEvents_EmitTexts(state, "scene_saved", {scene->filePath});
  return true;
}

int Editor_UnsavedSceneCount(EditorState* state, bool withUntitled) {
  if (state->game == nullptr) return 0;
  return Editor_ModifiedSceneCount(&state->history, &state->game->sceneManager, withUntitled);
}

Scene* Editor_EditedUntitledScene(EditorState* state) {
  if (state->game == nullptr) return nullptr;
  // Scenes are visited in the scene manager's order, so the first match in that order is returned.
  for (const auto& [name, scene] : state->game->sceneManager.scenes) {
    if (scene != nullptr && scene->isLoaded && scene->filePath.empty() &&
        Editor_UntitledSceneEdited(&state->history, scene)) {
      return scene;
    }
  }
  return nullptr;
}

int Editor_SaveModifiedScenes(EditorState* state) {
  if (state->game == nullptr) return 0;
  int saved = 0;
  for (const auto& [name, scene] : state->game->sceneManager.scenes) {
    if (scene != nullptr && !scene->filePath.empty() && Editor_SceneIsModified(state, scene)) {
      // Each save stands alone: a failed one is logged by Editor_SaveSceneDocument and the loop
      // goes on.
      saved += Editor_SaveSceneDocument(state, scene) ? 1 : 0;
    }
  }
  return saved;
}
