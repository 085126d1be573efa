#pragma once
// Saved workspaces: the GUI's settings text (which holds the dock layer's
// section) kept under a name, listed, loaded and deleted from the Workspaces
// menu. A loaded layout waits in pendingIni until the frame applies it
// (Workspace_BeforeFrame).

#include <string>
#include <vector>

struct EditorState;
struct Dock_Editor;

// The folder of workspace files: the project's ".editor_workspaces" while a
// test script runs, else ".config/tovek_editor/workspaces" under HOME, else
// ".editor_workspaces" in the working directory.
std::string workspaces_dir(const EditorState* state);
// The file of a workspace: the name trimmed, "/" made "_", ".ini" appended.
std::string workspace_file(const EditorState* state, const std::string& name);
// The saved workspaces' names (".ini" files of the folder), sorted.
std::vector<std::string> Workspaces_List(const EditorState* state);

// Reads the workspace: its text waits in pendingIni and it becomes
// the current workspace ("Workspace <name>"); "Workspace <name> not found"
// when it cannot be read.
void Workspace_Load(EditorState* state, Dock_Editor* dock, const std::string& name);
// Writes the current layout under the name; false (logged) when it cannot.
bool Workspace_Save(EditorState* state, Dock_Editor* dock, const std::string& name);
// Removes the workspace's file ("Deleted workspace <name>").
bool Workspace_Delete(EditorState* state, const std::string& name);
