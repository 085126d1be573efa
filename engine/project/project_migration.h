#pragma once
// Moving the per-project data folder of older versions (".qiv") to its
// current name (".tovek"), and rewriting asset references when files move.

#include <cstdint>
#include <string>
#include <string_view>

// Moves `oldDir` to `newDir` with one rename when the old one is a folder and
// nothing exists at the new path; nothing is copied or merged.
void Legacy_MigrateDir(const std::string& oldDir, const std::string& newDir);
// The same for a project folder's ".qiv" and ".tovek".
void Project_MigrateLegacyDir(const std::string& projectDir);

struct AssetPath_Rewrite_Result {
  std::string text;
  int64_t count = 0;  // references rewritten
};

// Replaces quoted references to `oldPath` (a whole quoted string for a file;
// for a folder, the start of a quoted string followed by "/") by `newPath`.
// Works on JSON and Lua text alike: the paths are compared and written in the
// escaped form of the quote they stand in ("\\" for a backslash, and the quote
// itself escaped), so the text stays valid. Paths holding control characters
// cannot be written into a quoted string: such a rewrite is refused (logged)
// and the text comes back unchanged with count 0.
AssetPath_Rewrite_Result AssetPath_Rewrite(std::string_view text, std::string_view oldPath, std::string_view newPath,
                                           bool isFolder);
