#pragma once
// The tab bar at the top of the viewport: one tab per open scene or component
// document, marking the edited one and unsaved ones, switching between them,
// closing them (a modified one asks first, through the scene tabs' prompt)
// and copying a document's path. Main thread, once per visible viewport frame.

#include <string>
#include <string_view>

struct EditorState;
struct Scene;

// The tab's short name: the file name without ".json", then ".scene", then
// ".component" ("scenes/level1.scene.json" gives "level1").
std::string SceneTab_ShortName(std::string_view path);
// Drops tabs whose scene is no longer loaded and appends the edited scene
// when it is loaded, has a file and is not listed yet (then saves the list).
void SceneTabs_TrackEdited(EditorState* state);
// A close asked for by a tab: refused while simulating (warned), a modified
// document with a file waits for the prompt, any other closes at once;
// nothing with fewer than two tabs.
void SceneTabs_RequestClose(EditorState* state, Scene* scene);
// "Close Others": every other tab that is not modified closes.
void SceneTabs_CloseOthers(EditorState* state, Scene* keep);
// Draws the bar and acts on its requests.
void SceneTabBar_Draw(EditorState* state);
