#pragma once
// The Open Project dialog: the recent projects, a folder browser that marks
// project folders, and a path field. Opened by Editor_OpenProjectDialog.

#include <string>

struct EditorState;

// What Open switches to: the path field's text trimmed, else the browsed
// folder when it holds a project; empty when neither.
std::string open_project_target(const std::string& typed, const std::string& folder);
// Draws the dialog while it is open.
void OpenProject_Render(EditorState* state);
