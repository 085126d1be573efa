#pragma once
// The ways files reach the importer from the user besides drops: the system
// file dialog (files or a folder), and the Import Results window showing the
// last import's report after a failure. Main thread.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;

// What the Import dialog offers when its caller names no extensions.
inline constexpr std::string_view IMPORT_EXTENSIONS[] = {"png", "jpg", "jpeg", "bmp", "tga", "aseprite",
                                                         "ase", "wav", "ogg", "mp3", "lua", "json",
                                                         "ldtk", "fs", "glsl", "frag"};

// Opens the system file dialog for files to import (several at once).
void Asset_OpenImportDialog(EditorState* state, const std::vector<std::string>& extensions, const std::string& title);
// Opens the system folder dialog "Import Folder".
void Asset_OpenImportFolderDialog(EditorState* state);
// The dialogs' results: the folder is remembered, then the paths imported.
void import_files_dialog_done(EditorState* state, const std::vector<std::string>& paths);
void import_dialog_done(EditorState* state, const std::vector<std::string>& paths);
// The Import Results window, while the report is open.
void AssetImport_Render(EditorState* state);
