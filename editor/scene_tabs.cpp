/*
 * Keeps the list of scenes open as tabs, and saves that list to a JSON file under the project
 * directory and restores it from there. Editor_OpenScene finds or registers a scene by file path,
 * loads it on first use and makes it the edited scene. scene_tabs_track appends a scene to the
 * shared tab list at most once. SceneTabs_Restore reopens each listed file that still exists and
 * then picks the active tab. SceneTabs_Save writes the list back only when saveEnabled is set, and
 * afterwards always empties the tab list.
 */
#include "editor/scene_tabs.h"

#include <algorithm>
#include <filesystem>
#include <memory_resource>

#include "editor/editor_state.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "engine/project/project_apply.h"

// The shared tab list; SceneTabs_Save resets it to its defaults.
Scene_Tabs sceneTabs;

namespace {

// Restore and Save both read and write this one file in the project's .tovek folder.
std::string open_scenes_path(const EditorState* state) {
  return Path_Join(state->projectDir, ".tovek/open_scenes.json");
}

}  // namespace

Scene* Editor_OpenScene(EditorState* state, const std::string& path) {
  Game* game = state->game;
  // A nil game or an empty path gives nil and leaves the edited scene unchanged.
  if (game == nullptr || path.empty()) return nullptr;
  // A scene the game already knows by file is reused, so opening the same path again does not
  // register it twice.
  Scene* scene = Game_FindSceneByFile(game, path);
  if (scene == nullptr) scene = Game_RegisterSceneFile(game, path, false);
  if (scene == nullptr) return nullptr;
  if (!scene->isLoaded) {
    // Nodes keep the context pointer: it must be the game's own.
    Scene_Load(scene, &game->gameContext);
  }
  // loadFailed is checked even for a scene loaded earlier, so a file that once failed to parse
  // keeps giving nil, and the edited scene stays as it was.
  if (scene->loadFailed) {
    Editor_Log(state, LogLevel::Error, "Could not open scene %s: the file does not parse", path.c_str());
    return nullptr;
  }
  state->scene = scene;
  state->scenePath = path;
  return scene;
}

void scene_tabs_track(Scene* scene) {
  if (scene == nullptr) return;
  // A linear search keeps each scene at most once, in the order it was first tracked.
  if (std::find(sceneTabs.open.begin(), sceneTabs.open.end(), scene) == sceneTabs.open.end()) {
    sceneTabs.open.push_back(scene);
  }
}

// The JSON is built by hand. Tabs "a.scene" and "b.scene" with a.scene edited give "open" with
// both files, each on its own line, and "active": "a.scene". Scenes without a file path are left
// out, and "active" is an empty string when no scene is edited.
std::string SceneTabs_Text(const EditorState* state) {
  std::string out = "{\n  \"open\": [";
  bool first = true;
  for (const Scene* scene : sceneTabs.open) {
    if (scene->filePath.empty()) continue;
    out += first ? "\n    " : ",\n    ";
    first = false;
    Json_String(&out, scene->filePath);
  }
  // If `first` is still true, nothing was written, so the array closes as "[]" on the same line.
  out += first ? "],\n  \"active\": " : "\n  ],\n  \"active\": ";
  Json_String(&out, state->scene != nullptr ? state->scene->filePath : std::string());
  out += "\n}\n";
  return out;
}

void SceneTabs_Restore(EditorState* state) {
  Scene* before = state->scene;
  const std::string beforePath = state->scenePath;
  // The current scene is tracked first, so it keeps a tab even when the file lists nothing, is
  // missing or does not parse.
  scene_tabs_track(before);
  std::string text;
  if (!File_ReadAll(open_scenes_path(state), &text)) return;
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  if (root == nullptr || root->kind != JsonKind::Object) return;
  if (const JsonValue* open = Json_Get(root, "open"); open && open->kind == JsonKind::Array) {
    for (const JsonValue& item : *open) {
      if (item.kind != JsonKind::String) continue;
      const std::string file(item.String());
      // Non-string items and files that no longer exist under the project directory are skipped
      // without a message.
      if (!File_IsRegular(Path_Join(state->projectDir, file))) continue;
      // Each successful open replaces state->scene, which is why the edited scene has to be chosen
      // again after the loop.
      if (Scene* scene = Editor_OpenScene(state, file)) scene_tabs_track(scene);
    }
  }
  std::string_view active;
  Scene* chosen = nullptr;
  // When several tabs share the active path, the last match wins.
  if (Json_GetString(root, "active", &active) && !active.empty()) {
    for (Scene* scene : sceneTabs.open) {
      if (scene->filePath == active) chosen = scene;
    }
  }
  if (chosen != nullptr) {
    state->scene = chosen;
    state->scenePath = chosen->filePath;
  } else if (state->scene != before) {
    state->scene = before;
    state->scenePath = beforePath;
    if (before != nullptr && !beforePath.empty()) Editor_OpenScene(state, beforePath);
  }
}

void SceneTabs_Save(EditorState* state) {
  if (sceneTabs.saveEnabled && !state->projectDir.empty()) {
    const std::string path = open_scenes_path(state);
    std::error_code ec;
    // Errors from creating the directory are ignored; a failed write only logs a warning.
    std::filesystem::create_directories(Path_Dir(path), ec);
    std::string error;
    if (!File_WriteAtomic(path, SceneTabs_Text(state), &error)) {
      Log_Warning("Could not save the open scenes: %s", error.c_str());
    }
  }
  // The reset happens even when saving is off or the write fails, and it also turns saveEnabled
  // back off.
  sceneTabs = Scene_Tabs{};
}
