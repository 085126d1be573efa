#pragma once
// The Assets panel's file operations other than moving: rename through the
// name prompt, delete after a confirmation dialog, duplicate, copy and paste,
// and new folders. Paths are project-relative. Main thread only.

#include <string>
#include <string_view>

struct EditorState;

// The path the rename prompt renames; replaced by each Asset_BeginRename.
extern std::string pendingRename;
// The path the delete dialog offers to delete; empty when none is pending.
extern std::string pendingDelete;
// The path copied last; empty at start and never cleared.
extern std::string assetClipboard;

// Opens the rename prompt on the path, prefilled with its file name.
void Asset_BeginRename(std::string_view path);
// Asks for the delete dialog; nothing is removed until it is confirmed.
void Asset_BeginDelete(std::string_view path);
// The delete dialog, once a frame while a deletion is pending: "Delete"
// (automation id "delete.ok") deletes, "Cancel" ("delete.cancel") or Escape
// drops the request.
void AssetDelete_Render(EditorState* state);
// Removes a file (with its ".import.json") or a folder with everything in
// it, symbolic links removed and never followed; drops deleted scenes from
// the project's scene list. False, with an error logged, when it failed.
bool Asset_Delete(EditorState* state, std::string_view path);
// Writes a copy of a file into a folder ("" for the project folder) under the
// first free "<base>_copy<ext>", "<base>_copy_2<ext>", ... name, with its
// import settings; a scene is registered in the project. The copy's path, or
// empty after a logged failure.
std::string Asset_Duplicate(EditorState* state, std::string_view source, std::string_view folder);
// Copy puts the path on the asset clipboard (and the system clipboard as
// text); paste duplicates the clipboard's asset into a folder.
void Asset_Copy(std::string_view path);
std::string Asset_Paste(EditorState* state, std::string_view folder);
// Creates "New Folder" ("New Folder 2", ...) inside a folder and starts
// renaming it. The new folder's path, or empty after a logged failure.
std::string Asset_NewFolder(EditorState* state, std::string_view parent);
