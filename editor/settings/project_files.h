#pragma once
// The cached list of the project's files and folders: one sorted list of
// project-relative paths, rebuilt at most once a second or at once after the
// editor wrote files (Editor_InvalidateProjectFiles). Main thread only.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

struct Project_Files {
  std::string root;                // the project folder the lists were built for
  std::vector<std::string> files;  // sorted, "/"-separated, project-relative
  std::vector<std::string> lower;  // `files` lower-cased, same order
  std::vector<std::string> dirs;   // sorted
  int64_t scannedAt = 0;
  bool valid = false;
  // Lists of earlier scans, freed at the first rescan of a later GUI frame,
  // so paths handed out in a frame stay valid through it.
  std::vector<std::vector<std::string>> retired;
  int retiredFrame = 0;
  // The package files beside the project keep their own time and flag.
  bool packagesValid = false;
};

extern Project_Files projectFiles;
// Set after the editor wrote project files: the Assets panel rebuilds its
// thumbnails.
extern bool assetThumbsStale;
// Monotonic nanoseconds and the GUI frame number the cache reads; tests
// replace them. The frame is -1 without a GUI: retired lists are then freed
// at every rescan.
extern int64_t (*projectFilesNow)();
extern int (*projectFilesFrame)();

// The cached files, rescanned when stale; empty without a project folder.
const std::vector<std::string>& Editor_ProjectFiles(EditorState* state);
// The cached files under `folder` ("", "." and "./" for the whole project)
// whose lower-cased path ends with one of the lower-case suffixes, in cache
// order with their letter case kept. The views point into the cache.
std::vector<std::string_view> Editor_ListProjectFiles(EditorState* state, std::string_view folder,
                                                      std::initializer_list<std::string_view> suffixes);
// The next query rescans (also the parent packages' list).
void Editor_InvalidateProjectFiles();
// Walks `root` as a rescan does into sorted `files` and `dirs`.
void ProjectFiles_Scan(const std::string& root, std::vector<std::string>* files, std::vector<std::string>* dirs);
