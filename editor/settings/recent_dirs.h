#pragma once
// Where the user works: the folder each kind of file dialog last ended in
// (importing assets, exporting, opening projects), kept in the editor
// settings so dialogs of a purpose open where the last one ended.

#include <string>

struct EditorState;

enum class Dir_Purpose : int { Import = 0, Export = 1, Projects = 2 };

// The settings field a purpose remembers its folder in.
std::string* Dir_Field(Dir_Purpose purpose);
// Remembers the folder of a path a dialog of the purpose produced (the path
// itself when `path_is_folder` or it is an existing folder) and writes the
// settings file when the remembered folder changed.
void Editor_RememberDir(EditorState* state, Dir_Purpose purpose, const std::string& path, bool path_is_folder);
// The remembered folder when it still exists as a folder, else `fallback`.
std::string Editor_StartDir(Dir_Purpose purpose, const std::string& fallback);
// Whether the path names an existing folder.
bool Path_IsFolder(const std::string& path);
// An absolute, lexically cleaned path: a relative one is joined to the
// working folder (left as it is when that cannot be read).
std::string Path_Absolute(const std::string& path);
