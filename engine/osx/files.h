#pragma once
// Files and paths: reading a file whole, writing one safely, asking about one,
// and joining and cleaning paths lexically ("/" separators).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/paths.h"

// --- Reading ------------------------------------------------------------------

// Opens a regular file for reading (not a folder or a device) and gives the
// size it has now: the descriptor, or -1 with errno set (EISDIR for a folder).
int File_OpenRegular(const std::string& path, size_t* size);
// Reads from `fd` until `size` bytes are in or the file ends, going on after
// interrupted reads: the count read, or -1 with errno set.
int64_t File_ReadUpTo(int fd, char* data, size_t size);
// Reads a regular file whole, with what it gained since it was opened. False
// with errno set, and `out` as it was, when it cannot: a read that fails
// part-way is a failure, not a short file.
bool File_ReadAll(const std::string& path, std::string* out);
bool File_ReadAll(const std::string& path, std::vector<uint8_t>* out);

// --- Writing ------------------------------------------------------------------

// Writes text to a file atomically: a temporary file beside it, then a rename.
// On failure the old file is intact and `error` says why in one line.
bool File_WriteAtomic(const std::string& path, std::string_view text, std::string* error);
// Many files at once, each as File_WriteAtomic does, with one flush of the
// file system for all of them instead of one per file: every temporary file
// is written, the file system is flushed, then each is renamed over its file.
// `errors` gets one entry per file, empty for a file that was written.
struct File_Write {
  std::string path;
  std::string text;
};
void File_WriteAtomicAll(const std::vector<File_Write>& files, std::vector<std::string>* errors);

// --- Asking -------------------------------------------------------------------

// Whether anything (a file, a folder, ...) is at the path.
bool Path_Exists(const std::string& path);
// Whether the path names a regular file; gives its modification time in
// nanoseconds and its size in bytes when asked.
bool File_IsRegular(const std::string& path, int64_t* modTime = nullptr, int64_t* size = nullptr);
// The modification time in nanoseconds of what is at the path; 0 when it
// cannot be asked.
int64_t File_ModTime(const std::string& path);
// Whether a file whose modification time was `seen` has changed, now that it
// reads `now` (0: it cannot be examined, which is no change). Any other time
// is a change, an earlier one too: a file restored from a backup or copied
// with its times keeps its older time.
inline bool File_ModTimeChanged(int64_t seen, int64_t now) { return now != 0 && now != seen; }
// Whether the path, with every link on it resolved (a part that does not
// exist yet is taken as written), is the folder or lies inside it, the
// folder's links resolved too. False when either cannot be resolved.
bool Path_ResolvesInside(const std::string& path, const std::string& folder);

// --- Paths --------------------------------------------------------------------

// Path_Clean and Path_Join: lib/text/paths.h.
// The cleaned part before the last "/" ("." when there is none).
std::string Path_Dir(std::string_view path);
// The part after the last "/".
std::string_view Path_Base(std::string_view path);
