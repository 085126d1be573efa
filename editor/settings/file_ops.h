#pragma once
// The editor's file-level commands: switching and opening projects, Save As,
// opening files with the desktop, and the project-level scene commands (new
// scene, save scene, the .tovek package export).

#include <string>
#include <string_view>

struct EditorState;
struct Scene;

// The Open Project dialog's request: the folder it lists and its path text.
struct Project_Browser {
  bool openRequest = false;
  std::string folder;
  char path[512] = {};
};
extern Project_Browser browser;

// Whether the folder holds project.json as a regular file.
bool is_project_dir(const std::string& folder);
// Save As paths: the suffix appended when missing; a name with a "/" is
// already a project path, anything else goes into `folder`.
std::string with_suffix(std::string_view name, std::string_view folder, std::string_view suffix);
// Asks for a project switch: refused (logged) unless the path is a project
// folder or a package; the parent folder is remembered for Projects; a test
// script only logs "Would open project %s"; else the editor quits and
// restarts on the project.
void Editor_SwitchProject(EditorState* state, const std::string& path);
// Prepares the Open Project dialog on the remembered projects folder, else
// the parent of the most recent (or the current) project.
void Editor_OpenProjectDialog(EditorState* state);
// Opens the name prompt for Save As of the edited scene or component.
void Editor_SaveAsActive(EditorState* state);
// Whether the scene never got a name of the user's: it has no file, or New
// Scene made it (with a made-up name) and Save As has not named it since.
bool Editor_SceneIsUntitled(const EditorState* state, const Scene* scene);
// The name prompt's Save Scene As, logging "Saved scene as <path>"; the
// file's scene is named after the file. A scene with a name of the user's is
// copied: written to the new path, listed in the project and opened. An
// untitled one becomes the named one: its file moves to the new path (with
// the references to it, the project's list included) or, without a file, it
// takes the new one (also when its file was deleted meanwhile); it stays the
// edited scene, saved. The typed path is cleaned first; a file name without
// a name before ".scene.json" or beginning with "." is refused, as is a path
// outside the project. An existing file is never written over ("<path>
// already exists"), and a failed write of the scene or of project.json logs
// one error and no success.
bool Editor_SaveSceneAs(EditorState* state, std::string_view typed);
// The name prompt's Save as New Component of a component document: its
// root's first child written in full to "components/<typed>.component.json"
// (never over a file) and opened; a failed write logs one error.
bool Editor_SaveComponentDocAs(EditorState* state, std::string_view typed);
// The name prompt's Save Script As: the code editor's active document
// written whole to the new path (never over a file) and opened; the document
// it came from keeps its own file and unsaved state.
bool Editor_SaveScriptAs(EditorState* state, std::string_view typed);
// The name prompt's New Project: the Empty template in the typed folder
// (relative to the project folder), named after the folder, then a switch to
// it; a folder holding a project or any file the template writes is refused.
bool Editor_NewProjectAt(EditorState* state, std::string_view typed);
// Starts the desktop opener on a file or folder.
void Editor_OpenExternally(EditorState* state, const std::string& path);

// A new scene "scenes/new_scene[_N].scene.json" with a camera at the centre
// of the virtual resolution, listed in the project and opened.
void Toolbar_NewScene(EditorState* state);
// Saves the edited scene and marks what depends on project files stale.
void Toolbar_SaveScene(EditorState* state);
// Exports the project as "<folder name>.tovek" into a folder the dialog asks
// for (beside the project by default; at once while a test script runs
// without a queued answer).
void Toolbar_ExportTovek(EditorState* state);
// The export into `destination`; gives the console line it wrote.
std::string export_tovek_to(EditorState* state, const std::string& destination);
