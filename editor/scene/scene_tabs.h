#pragma once
// The open scene tabs and their list in the project's
// ".tovek/open_scenes.json", opening a scene file for editing, and the
// scenes' modified state and saving.

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Scene;

// A scene's camera in the viewport, kept while another scene is edited.
struct Scene_View {
  float x = 0, y = 0;  // the view's centre in the world
  float zoom = 1;
};

struct Scene_Tabs {
  std::vector<Scene*> open;
  // Off until a project was loaded, so that nothing is written without one.
  bool saveEnabled = false;
  // Each scene's selection (an index path) when the editor last left it.
  std::map<Scene*, std::string> selections;
  // Each scene's camera when the editor last left it.
  std::map<const Scene*, Scene_View> views;
  // A modified scene whose close waits for the unsaved-changes prompt.
  Scene* closePrompt = nullptr;
  // The edited scene the tab bar saw at the end of its last pass.
  Scene* lastActive = nullptr;
};

extern Scene_Tabs sceneTabs;

// Writes a file atomically, creating its folder first.
bool write_project_file(const std::string& path, std::string_view text, std::string* error);

// Opens a scene file of the project (registering it when the game does not
// know it yet) and makes it the edited scene through Editor_SwitchView, with
// the selection it had when the editor left it (none when new); logs
// "Opened scene <file>"; nil when it cannot.
Scene* Editor_OpenScene(EditorState* state, const std::string& path);
// The one switch between documents: when `scene` is not the edited one,
// remembers the edited scene's camera and selection, then restores the
// camera `scene` had (a scene never shown keeps the current camera). The
// caller makes `scene` the edited one.
void Editor_SwitchView(EditorState* state, Scene* scene);
// Adds a scene to the tabs once.
void scene_tabs_track(Scene* scene);
// The list's text: {"open": [files...], "active": file}.
std::string SceneTabs_Text(const EditorState* state);
// Reopens the tabs listed in the project's open_scenes.json; the edited scene
// becomes its "active" one when that is open, else stays what it was.
void SceneTabs_Restore(EditorState* state);
// Writes open_scenes.json when saving is on.
void SceneTabs_Save(EditorState* state);
// Frees the tab list and its selections (at shutdown).
void SceneTabs_Shutdown();

// Makes an open scene the edited one, remembering the outgoing scene's
// selection and restoring the incoming one's; refused while simulating.
void SceneTabs_Activate(EditorState* state, Scene* scene);
// Closes one tab: the neighbour (right, else left) becomes the edited scene
// when it was, its undo and redo steps, saved state and untitled mark are
// dropped, the scene is unloaded, "Closed <file>" is logged and the list
// written.
void scene_tabs_close(EditorState* state, Scene* scene);
// The "Close Scene Tab" command: with two or more tabs, a modified scene with
// a file waits for the prompt (`closePrompt`), any other closes at once.
void SceneTabs_CloseCurrent(EditorState* state);
// Activates the tab `step` (+1 or -1) away from the edited one, cyclically;
// nothing with fewer than two tabs.
void SceneTabs_Step(EditorState* state, int step);

// A scene's saved state is its current one (the state's history keeps both).
void Editor_SetSceneBaseline(EditorState* state, const Scene* scene);
// Whether a loaded scene has unsaved changes; nil or not loaded: false.
bool Editor_SceneIsModified(EditorState* state, const Scene* scene);
// Writes the scene to its file in the project (atomically), makes that its
// saved state, marks thumbnails and the file list stale, tells
// `sceneSavedHook`, logs "Saved <file>" and raises the plugin event
// "scene_saved" with the file; false (logged, the file and the
// modified state untouched) for a nil scene, one without a file path, one
// that cannot be written whole, or a failed write.
bool Editor_SaveSceneDocument(EditorState* state, Scene* scene);
// Told of every scene document written (its project-relative file); the
// play-test link installs it to have a linked game reload the scene.
extern void (*sceneSavedHook)(EditorState* state, const std::string& file);
// Loaded scenes that have unsaved changes: those with a file path, and
// (with `withUntitled`) those without one that were edited.
int Editor_UnsavedSceneCount(EditorState* state, bool withUntitled = true);
// The first loaded scene without a file path that was edited; nil when none.
Scene* Editor_EditedUntitledScene(EditorState* state);
// Saves every such scene, in the scene manager's order; gives how many saves
// succeeded.
int Editor_SaveModifiedScenes(EditorState* state);
