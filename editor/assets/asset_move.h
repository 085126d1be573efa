#pragma once
// Moving and renaming project files and folders with every quoted reference
// to them rewritten (the project's JSON and Lua files and the project
// configuration), and finding where a file or folder is referenced. Paths are
// project-relative with "/" separators, compared byte for byte. Main thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

struct Asset_Usage {
  std::string path;  // the referencing file; "project.json" for the configuration
  int64_t count = 0;
};

// The Usages window's list: the last Find Usages.
struct Asset_Usages {
  bool open = false;
  std::string path;
  bool folder = false;
  std::vector<Asset_Usage> entries;
};
extern Asset_Usages usages;

// Whether the text is a clean project-relative path that stays inside the
// project (as Path_Clean leaves it; not the project itself, not above it,
// not absolute).
bool Asset_PathInProject(std::string_view path);
// Moves a file (with its ".import.json" settings) or a folder inside the
// project and rewrites the references to it; logs the outcome. False, with
// nothing changed, when the move is refused or fails.
bool Asset_Move(EditorState* state, std::string_view oldPath, std::string_view newPath);
// The rename prompt's confirmation: the typed name (trimmed) is taken in the
// folder of `path`; a name holding "/" moves into that subfolder.
bool Asset_Rename(EditorState* state, std::string_view path, std::string_view typed);
// The files that reference a file or folder, with their counts, sorted by path.
std::vector<Asset_Usage> Asset_FindUsages(EditorState* state, std::string_view path, bool isFolder);
// Fills `usages`, opens the Usages window and logs a summary.
void Asset_ShowUsages(EditorState* state, std::string_view path, bool isFolder);
