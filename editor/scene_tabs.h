#pragma once
// The open scene tabs and their list in the project's
// ".tovek/open_scenes.json", opening a scene file for editing, and the
// scenes' modified state and saving.

#include <string>
#include <vector>

struct EditorState;
struct Scene;

struct Scene_Tabs {
  std::vector<Scene*> open;
  // Off until a project was loaded, so that nothing is written without one.
  bool saveEnabled = false;
};

extern Scene_Tabs sceneTabs;

// Opens a scene file of the project (registering it when the game does not
// know it yet) and makes it the edited scene; nil when it cannot.
Scene* Editor_OpenScene(EditorState* state, const std::string& path);
// Adds a scene to the tabs once.
void scene_tabs_track(Scene* scene);
// The list's text: {"open": [files...], "active": file}.
std::string SceneTabs_Text(const EditorState* state);
// Reopens the tabs listed in the project's open_scenes.json; the edited scene
// becomes its "active" one when that is open, else stays what it was.
void SceneTabs_Restore(EditorState* state);
// Writes open_scenes.json when saving is on; then frees the tab list.
void SceneTabs_Save(EditorState* state);

// A scene's saved state is its current one (the state's history keeps both).
void Editor_SetSceneBaseline(EditorState* state, const Scene* scene);
// Whether a loaded scene has unsaved changes; nil or not loaded: false.
bool Editor_SceneIsModified(EditorState* state, const Scene* scene);
// Writes the scene to its file in the project (atomically), makes that its
// saved state and logs "Saved <file>"; false (logged, the file and the
// modified state untouched) for a nil scene, one without a file path, one
// that cannot be written whole, or a failed write.
bool Editor_SaveSceneDocument(EditorState* state, Scene* scene);
