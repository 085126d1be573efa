#pragma once
// The toolbar under the main menu: on the Game tab the project and scene
// breadcrumbs, tool modes, undo and redo, the play controls, the viewport's
// switches, zoom, save, package export and project settings; on the Level tab
// the level file, undo and redo, the play controls and save.

#include <string>

struct EditorState;

inline constexpr float TOOLBAR_HEIGHT = 44;

// Draws the strip at the menu bar's height across the display.
void Toolbar_Render(EditorState* state, float displayW, float menuHeight);
// The middle group: play, stop, pause, step and restart, the colliders
// switch and the status text.
void Toolbar_PlayControls(EditorState* state, float displayW);
// The scene breadcrumb's name: the file name without ".scene.json" or
// ".component.json"; "untitled" without a path.
std::string toolbar_scene_name(const std::string& scenePath);
// The project breadcrumb's name: the project's name, else its folder's.
std::string toolbar_project_name(const EditorState* state);
// The status text after the play controls (empty while idle).
std::string toolbar_status(const EditorState* state, bool paused, bool atBreakpoint);
// Cancels a running build: its process group is killed, only while a build
// runs with a positive process id.
bool Toolbar_CancelBuild(EditorState* state);

// Simulate in Editor: starting saves the scene and the script globals,
// stopping puts both back.
void Editor_ToggleSimulation(EditorState* state);
