#include "editor/services/plugin_folders.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "engine/osx/files.h"

namespace {

// What changes a folder's newest time: a file written or touched, an entry
// made, removed or moved, the folder itself removed or moved.
constexpr uint32_t PLUGIN_FOLDERS_EVENTS = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

struct Plugin_FolderWatch {
  int fd = -1;           // the inotify queue; -1: walked at every call
  int64_t newest = 0;    // as of the last walk
  bool walked = false;
};

std::map<std::string, Plugin_FolderWatch> pluginFolderWatches;

// Walks the folder for its newest time; with a queue, every folder walked
// is watched first (so that a change right after its files were asked
// shows at the next call). False when a watch could not be added.
bool plugin_folders_walk(const std::string& folder, int fd, int64_t* newest) {
  bool watched = true;
  *newest = 0;
  PluginFolders_Walk(folder, [&](const std::string& path, const struct stat* status, bool link) {
    const bool folderEntry = !link && (!status || S_ISDIR(status->st_mode));
    // A link's time is its target's, which may lie outside every watched
    // folder: the target is watched itself (the watch follows the link). A
    // missing target can't be watched: such a folder is walked every time.
    if ((folderEntry || link) && fd >= 0 && watched &&
        inotify_add_watch(fd, path.c_str(), PLUGIN_FOLDERS_EVENTS | (folderEntry ? IN_ONLYDIR : 0)) < 0) {
      watched = false;
    }
    if (status) *newest = std::max(*newest, PluginFolders_ModNs(*status));
  });
  return watched;
}

void plugin_folders_close(Plugin_FolderWatch* entry) {
  if (entry->fd >= 0) ::close(entry->fd);
  entry->fd = -1;
}

// Whether anything arrived on the queue (emptying it); a queue that failed
// counts as a change.
bool plugin_folders_drain(int fd) {
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return any || (n < 0 && errno != EAGAIN);
  }
}

}  // namespace

int64_t PluginFolders_ModNs(const struct stat& status) {
  return int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

void PluginFolders_Walk(const std::string& folder, const PluginFolders_Visit& visit) {
  namespace fs = std::filesystem;
  struct stat status{};
  visit(folder, ::stat(folder.c_str(), &status) == 0 ? &status : nullptr, false);
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    const bool link = it->is_symlink(typeError);
    if (!link && it->is_directory(typeError) && it->path().filename().string().starts_with(".")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string path = it->path().string();
    visit(path, ::stat(path.c_str(), &status) == 0 ? &status : nullptr, link);
  }
}

int64_t plugin_newest(const std::string& folder) {
  int64_t newest = 0;
  plugin_folders_walk(folder, -1, &newest);
  return newest;
}

std::vector<int64_t> PluginFolders_Newest(std::span<const std::string> folders) {
  for (auto it = pluginFolderWatches.begin(); it != pluginFolderWatches.end();) {
    if (std::find(folders.begin(), folders.end(), it->first) != folders.end()) {
      ++it;
      continue;
    }
    plugin_folders_close(&it->second);
    it = pluginFolderWatches.erase(it);
  }
  std::vector<int64_t> out;
  out.reserve(folders.size());
  for (const std::string& folder : folders) {
    Plugin_FolderWatch& entry = pluginFolderWatches[folder];
    if (entry.walked && entry.fd >= 0 && !plugin_folders_drain(entry.fd)) {
      out.push_back(entry.newest);
      continue;
    }
    // First time, a change, or no watch: a fresh queue and a walk. The
    // old queue goes, with watches of folders that may no longer exist.
    plugin_folders_close(&entry);
    entry.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (!plugin_folders_walk(folder, entry.fd, &entry.newest)) plugin_folders_close(&entry);
    entry.walked = true;
    out.push_back(entry.newest);
  }
  return out;
}

void PluginFolders_Forget() {
  for (auto& [folder, entry] : pluginFolderWatches) plugin_folders_close(&entry);
  pluginFolderWatches.clear();
}
