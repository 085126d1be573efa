/*
 * Keeps one shared cache of the project folder's files and folders as sorted, project-relative
 * paths, with a lower-cased copy of the file list in the same order. Editor_ProjectFiles rescans
 * through ProjectFiles_Scan and walk when the cache is invalid, was built for another folder or is
 * about a second old. Editor_ListProjectFiles then filters the cached list by folder prefix and
 * suffix. Lists replaced by a rescan are parked in `retired` until a later GUI frame, so views
 * into them stay usable for the rest of the frame.
 */
#include "editor/settings/project_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include <imgui.h>

#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"

Project_Files projectFiles;
bool assetThumbsStale = false;

namespace {

int64_t monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Without an ImGui context there is no frame to wait for, and -1 makes every rescan free the
// retired lists.
int gui_frame_or_minus_one() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1; }

constexpr int PROJECT_FILES_MAX_DEPTH = 8;
// In nanoseconds: a scan 1'000'000'001 ns old or older is stale.
constexpr int64_t PROJECT_FILES_MAX_AGE_NS = 1'000'000'001;

bool is_import_settings(std::string_view name) {
  static constexpr std::string_view SUFFIX = ".import.json";
  return name.size() > 11 && name.ends_with(SUFFIX);
}

void walk(const std::string& root, const std::string& rel, int depth, std::vector<std::string>* files,
          std::vector<std::string>* dirs) {
  // The root is depth 0. A folder at depth 9 is still added to `dirs` by its parent, but its
  // contents are not listed.
  if (depth > PROJECT_FILES_MAX_DEPTH) return;
  const std::string folder = rel.empty() ? root : root + "/" + rel;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  // All entries first, the folder closed before walking below it.
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name(e->d_name);
    // Skipping names that start with '.' drops "." and "..", so the walk never loops back; it also
    // hides dot files and dot folders.
    if (name.empty() || name[0] == '.' || is_import_settings(name)) continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems report no entry type. stat then decides, and a failing stat counts the
    // entry as a file.
    if (e->d_type == DT_UNKNOWN) {
      struct stat info {};
      isDir = stat((folder + "/" + e->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entries.emplace_back(rel.empty() ? std::string(name) : rel + "/" + e->d_name, isDir);
  }
  closedir(dir);
  // Reading the whole folder before recursing keeps one directory handle open at a time, however
  // deep the tree is.
  for (auto& [path, isDir] : entries) {
    if (isDir) {
      dirs->push_back(path);
      walk(root, path, depth + 1, files, dirs);
    } else {
      files->push_back(std::move(path));
    }
  }
}

}  // namespace

int64_t (*projectFilesNow)() = monotonic_now;
int (*projectFilesFrame)() = gui_frame_or_minus_one;

void ProjectFiles_Scan(const std::string& root, std::vector<std::string>* files, std::vector<std::string>* dirs) {
  walk(root, "", 0, files, dirs);
  // A byte-wise sort puts every path under one folder prefix in one contiguous run, which
  // Editor_ListProjectFiles relies on.
  std::sort(files->begin(), files->end());
  std::sort(dirs->begin(), dirs->end());
}

const std::vector<std::string>& Editor_ProjectFiles(EditorState* state) {
  static const std::vector<std::string> none;
  if (state->projectDir.empty()) return none;
  Project_Files& c = projectFiles;
  const int64_t now = projectFilesNow();
  if (c.valid && c.root == state->projectDir && now - c.scannedAt < PROJECT_FILES_MAX_AGE_NS) return c.files;
  const int frame = projectFilesFrame();
  // Lists retired in an earlier frame are freed here; within one frame they pile up across
  // rescans.
  if (frame < 0 || frame != c.retiredFrame) {
    c.retired.clear();
    c.retiredFrame = frame;
  }
  // Moving a vector keeps its element buffer, so views into the old lists still point at live
  // strings. clear leaves the moved-from list empty for the rescan.
  for (std::vector<std::string>* list : {&c.files, &c.lower, &c.dirs}) {
    if (!list->empty()) c.retired.push_back(std::move(*list));
    list->clear();
  }
  ProjectFiles_Scan(state->projectDir, &c.files, &c.dirs);
  c.lower.reserve(c.files.size());
  for (const std::string& f : c.files) c.lower.push_back(Text_Lower(f));
  if (c.root != state->projectDir) c.root = state->projectDir;
  // The time read before the scan is stored, so a slow scan counts toward the next second.
  c.scannedAt = now;
  c.valid = true;
  return c.files;
}

std::vector<std::string_view> Editor_ListProjectFiles(EditorState* state, std::string_view folder,
                                                      std::initializer_list<std::string_view> suffixes) {
  if (folder.size() > 1 && folder.starts_with("./")) folder.remove_prefix(2);
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  std::string prefix;
  if (!folder.empty() && folder != ".") prefix = std::string(folder) + "/";
  std::vector<std::string_view> out;
  const std::vector<std::string>& files = Editor_ProjectFiles(state);
  if (files.empty() || suffixes.size() == 0) return out;
  // The lower-cased copies are compared; the prefix keeps its case, and the
  // sorted list holds the files under it in one run.
  const std::vector<std::string>& lower = projectFiles.lower;
  size_t i = 0, end = files.size();
  if (!prefix.empty()) {
    i = size_t(std::lower_bound(files.begin(), files.end(), prefix) - files.begin());
    end = i;
    while (end < files.size() && files[end].starts_with(prefix)) ++end;
  }
  for (; i < end; ++i) {
    const std::string& path = lower[i];
    for (std::string_view suffix : suffixes) {
      if (path.size() >= suffix.size() &&
          std::string_view(path).substr(path.size() - suffix.size()) == suffix) {
        out.push_back(files[i]);
        break;
      }
    }
  }
  return out;
}

void Editor_InvalidateProjectFiles() {
  projectFiles.valid = false;
  projectFiles.packagesValid = false;
}
