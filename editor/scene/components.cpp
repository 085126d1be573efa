/*
 * Links scene nodes to component files under the project's components folder. A node belongs to an
 * instance when it or an ancestor has a componentPath. Saving, applying and reverting write the
 * instance's text through write_text and rebuild it with Scene_RevertComponentOverrides, and the
 * rebuilt node is then selected. A component file can also be opened as its own scene, recorded in
 * state->componentDocs; saving it, like applying an instance, rebuilds the file's instances in the
 * other loaded scenes and then in the edited one.
 */
#include "editor/scene/components.h"

#include <filesystem>

#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/scene_tabs.h"
#include "editor/settings/project_files.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "engine/project/asset_manager.h"
#include "engine/scene_files/component.h"
#include "engine/scene_files/scene_file.h"

namespace {

// Makes node the only selected node and the primary one; a null node clears the selection.
void select_only(EditorState* state, Node* node) {
  state->selection.clear();
  state->selected = node;
  if (node) state->selection.push_back(node);
}

// "components/enemy.component.json" gives "enemy".
std::string file_stem(std::string_view path) {
  std::string_view name = Path_Base(path);
  // Strips at most two extensions and never a leading dot: "a.b.component.json" gives "a.b", and
  // ".hidden" stays as it is.
  for (int k = 0; k < 2; ++k) {
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  }
  return std::string(name);
}

bool write_text(EditorState* state, const std::string& relPath, const std::string& text) {
  std::string error;
  // The project's files change: the file list and the thumbnails are stale.
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  Seam_Call(actionSeams.projectChanged, state);
  return write_project_file(Path_Join(state->projectDir, relPath), text, &error);
}

// Every loaded scene other than the edited one that is no component
// document, then the edited one: their instances of `path` rebuilt.
int refresh_everywhere(EditorState* state, std::string_view path) {
  GameContext* ctx = Editor_GameContext(state);
  int count = 0;
  if (state->game) {
    for (const auto& [name, scene] : state->game->sceneManager.scenes) {
      // Component documents are skipped, and the edited scene is left for after the loop.
      if (!scene || scene == state->scene || !scene->isLoaded || Editor_IsComponentDoc(state, scene)) continue;
      count += Scene_RefreshComponentInstances(scene, path, ctx);
    }
  }
  if (state->scene && !Editor_IsComponentDoc(state, state->scene)) {
    count += Scene_RefreshComponentInstances(state->scene, path, ctx);
  }
  return count;
}

}  // namespace

bool Editor_IsComponentDoc(const EditorState* state, const Scene* scene) {
  if (!scene) return false;
  const auto it = state->componentDocs.find(scene);
  // A scene that is missing from componentDocs, or mapped to false, is not a document.
  return it != state->componentDocs.end() && it->second;
}

Node* Component_InstanceOf(Node* node) {
  // Starts at node itself, so a child inside an instance maps to the instance root, and a node
  // inside nested instances maps to the nearest one.
  for (Node* at = node; at; at = at->parent) {
    if (!at->componentPath.empty()) return at;
  }
  return nullptr;
}

std::string Editor_SaveComponent(EditorState* state, Node* node, std::string_view name) {
  if (!state->scene || !node) return {};
  std::string file(name.empty() ? node->name : name);
  // A slash would name a subfolder: "ui/button" is saved as components/ui_button.component.json.
  for (char& c : file) {
    if (c == '/') c = '_';
  }
  const std::string rel = "components/" + file + ".component.json";
  const std::string text = Component_FullText(node, state->scene->manager) + "\n";
  // When the write fails, the node is left unchanged and the result is empty.
  if (!write_text(state, rel, text)) {
    Editor_Log(state, Editor_LogLevel::Error, "Failed to save component to %s", rel.c_str());
    return {};
  }
  // Recorded only once the write has succeeded, so a failed save leaves no undo step.
  Editor_RecordUndo(state, "Save as component");
  node->componentPath = Node_CopyString(node, rel);
  node->componentBase = {};
  // The revert may return a different node for the instance, and that node is the one selected.
  if (Node* linked = Scene_RevertComponentOverrides(state->scene, node, Editor_GameContext(state))) {
    Editor_FlushScene(state);
    select_only(state, linked);
  }
  Editor_Log(state, Editor_LogLevel::Info, "Saved component %s (this node is now linked to it)", rel.c_str());
  return rel;
}

Node* Editor_InstantiateComponentFile(EditorState* state, std::string_view path, Vector2 worldPosition) {
  Scene* scene = state->scene;
  if (!scene) return nullptr;
  const std::string file(path);
  // The open component document's own file can't be instantiated into itself.
  if (Editor_IsComponentDoc(state, scene) && scene->filePath == file) {
    Editor_Log(state, Editor_LogLevel::Warn, "A component can't contain itself");
    return nullptr;
  }
  Editor_RecordUndo(state, "Instantiate " + file);
  Node* start = state->selected ? state->selected : scene->rootNode;
  Node* parent = start;
  // A target inside a linked instance is moved up to that instance's parent, or to the scene root,
  // so the new instance goes beside it, never inside it.
  if (Node* instance = Component_InstanceOf(start)) parent = instance->parent ? instance->parent : scene->rootNode;
  Node* node = read_component_instance(scene, file, nullptr, parent, Editor_GameContext(state));
  if (!node) {
    Editor_Log(state, Editor_LogLevel::Error, "Component %s could not be instantiated", file.c_str());
    return nullptr;
  }
  Node_SetName(node, Editor_UniqueChildName(state, parent, file_stem(file), node));
  node->position = Editor_WorldToLocal(parent, worldPosition);
  Editor_FlushScene(state);
  select_only(state, node);
  Editor_Log(state, Editor_LogLevel::Info, "Added linked instance of %s", file.c_str());
  return node;
}

Scene* Editor_OpenComponent(EditorState* state, std::string_view path) {
  Game* game = state->game;
  if (!game) return nullptr;
  const std::string file(path);
  // Editor_SwitchView runs while state->scene still names the previous scene; after it, the
  // editor, the scene manager and the game context all point at the document.
  auto make_edited = [&](Scene* scene) {
    Editor_SwitchView(state, scene);
    state->scene = scene;
    game->sceneManager.currentScene = scene;
    game->gameContext.scene = scene;
    state->scenePath = file;
  };
  // A loaded document of the same file is reused as it is, so its unsaved edits stay.
  for (auto& [name, scene] : game->sceneManager.scenes) {
    if (scene && scene->isLoaded && scene->filePath == file && Editor_IsComponentDoc(state, scene)) {
      make_edited(scene);
      select_only(state, nullptr);
      return scene;
    }
  }
  std::string text;
  if (!AssetManager_ReadFileBytes(&game->assetManager, file, &text)) {
    Editor_Log(state, Editor_LogLevel::Error, "Component file not found: %s", file.c_str());
    return nullptr;
  }
  // A document lives in a scene named "component:<path>"; an existing scene of that name is reused
  // after being unloaded.
  const std::string sceneName = "component:" + file;
  auto found = game->sceneManager.scenes.find(sceneName);
  Scene* scene = found != game->sceneManager.scenes.end() ? found->second : nullptr;
  if (!scene) scene = (game->createScene ? game->createScene : GameCreateScene)(game, sceneName, false, nullptr);
  if (!scene) return nullptr;
  GameContext* ctx = &game->gameContext;
  if (scene->isLoaded) Scene_Unload(scene, ctx);
  if (!scene->manager) InitializeScene(scene);
  scene->filePath = file;
  scene->rootNode->gameContext = ctx;
  // The file's node goes under the scene root, and Component_SaveDocument later writes that root's
  // first child back.
  Node* root = Scene_InstantiateNodeFromJSON(scene, text, scene->rootNode, ctx);
  if (!root) {
    Editor_Log(state, Editor_LogLevel::Error, "Component file not found: %s", file.c_str());
    return nullptr;
  }
  root->position = Vector2{0, 0};
  ProcessNodeQueues(scene->manager, ctx);
  // Global positions are computed from the origin, so the component is shown around (0, 0).
  Node_SetGlobalPositions(scene->rootNode, {0, 0}, {1, 1}, 0);
  scene->isLoaded = true;
  state->componentDocs[scene] = true;
  // The baseline is taken from the freshly loaded content, before the document becomes the edited
  // scene.
  Editor_SetSceneBaseline(state, scene);
  make_edited(scene);
  select_only(state, root);
  state->viewTarget = Vector2{0, 0};
  state->viewZoom = 1;
  sceneTabs.views[scene] = Scene_View{0, 0, 1};
  Editor_Log(state, Editor_LogLevel::Info, "Editing component %s - save to update its instances", file.c_str());
  return scene;
}

bool Editor_ApplyInstanceToComponent(EditorState* state, Node* node) {
  Node* instance = Component_InstanceOf(node);
  if (!instance || !state->scene) return false;
  // The instance as it now stands is written over the file it is linked to.
  const std::string rel(instance->componentPath);
  const std::string text = Component_FullText(instance, state->scene->manager) + "\n";
  if (!write_text(state, rel, text)) {
    const std::string full = Path_Join(state->projectDir, rel);
    Editor_Log(state, Editor_LogLevel::Error, "Failed to write %s", full.c_str());
    return false;
  }
  Editor_RecordUndo(state, "Apply to component");
  instance->componentBase = {};
  // The instance is rebuilt from the written file and selected again. refresh_everywhere then
  // rebuilds the file's instances in the loaded scenes, the edited one included, and count is
  // their total.
  if (Node* rebuilt = Scene_RevertComponentOverrides(state->scene, instance, Editor_GameContext(state))) {
    Editor_FlushScene(state);
    select_only(state, rebuilt);
  }
  const int count = refresh_everywhere(state, rel);
  Editor_FlushScene(state);
  Editor_Log(state, Editor_LogLevel::Info, "Applied changes to %s (%d instance(s) updated)", rel.c_str(), count);
  return true;
}

Node* Editor_RevertComponent(EditorState* state, Node* node) {
  // Only a node inside an instance can be reverted; node is passed on as given, not its instance
  // root.
  if (!node || !state->scene || !Component_InstanceOf(node)) return nullptr;
  Editor_RecordUndo(state, "Revert overrides");
  Node* rebuilt = Scene_RevertComponentOverrides(state->scene, node, Editor_GameContext(state));
  if (rebuilt) {
    Editor_FlushScene(state);
    select_only(state, rebuilt);
  }
  return rebuilt;
}

bool Editor_UnlinkComponent(EditorState* state, Node* node) {
  // Only an instance root, the node that holds componentPath, can be unlinked; the node and its
  // children stay in place, no longer tied to the file.
  if (!node || !state->scene || node->componentPath.empty()) return false;
  Editor_RecordUndo(state, "Unlink component");
  node->componentPath = {};
  node->componentBase = {};
  node->componentOverrides = {};
  return true;
}

Node* Component_Instantiate(EditorState* state, const ComponentTemplate* templ, Vector2 worldPosition) {
  if (!templ || !state->scene) return nullptr;
  Editor_RecordUndo(state, "Instantiate " + templ->name);
  // Unlike Editor_InstantiateComponentFile, the selected node becomes the parent even when it lies
  // inside a linked instance.
  Node* parent = state->selected ? state->selected : state->scene->rootNode;
  Node* node = Scene_InstantiateNodeFromJSON(state->scene, templ->content, parent, Editor_GameContext(state));
  if (!node) {
    Editor_Log(state, Editor_LogLevel::Error, "Component %s could not be instantiated", templ->name.c_str());
    return nullptr;
  }
  Node_SetName(node, Editor_UniqueChildName(state, parent, node->name, node));
  node->position = Editor_WorldToLocal(parent, worldPosition);
  Editor_FlushScene(state);
  select_only(state, node);
  Editor_Log(state, Editor_LogLevel::Info, "Instantiated %s", templ->name.c_str());
  return node;
}

bool Component_SaveDocument(EditorState* state, Scene* scene) {
  if (!scene || !scene->rootNode || scene->filePath.empty()) return false;
  // The document's content is the scene root's first child, so a document without one can't be
  // saved.
  if (scene->rootNode->children.len == 0) {
    Editor_Log(state, Editor_LogLevel::Error, "Component document is empty");
    return false;
  }
  const std::string rel = scene->filePath;
  const std::string text = Component_FullText(scene->rootNode->children[0], scene->manager) + "\n";
  if (!write_text(state, rel, text)) {
    Editor_Log(state, Editor_LogLevel::Error, "Failed to write %s", Path_Join(state->projectDir, rel).c_str());
    return false;
  }
  // No undo step is recorded here; the baseline moves to the saved state, and then the file's
  // instances elsewhere are rebuilt.
  Editor_SetSceneBaseline(state, scene);
  const int count = refresh_everywhere(state, rel);
  Editor_Log(state, Editor_LogLevel::Info, "Saved component %s (%d instance(s) updated)", rel.c_str(), count);
  return true;
}
