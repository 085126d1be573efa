#pragma once
// The modification times of the plugins' folders, for the reload poll. Each
// folder is watched through inotify, so that a poll with nothing changed
// reads one empty event queue instead of asking every file for its time;
// the folder is walked again only after the kernel reported a change in it
// or in the target of a link in it (or when it can't be watched: too many
// folders, no inotify, or a link whose target is missing). Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <functional>

// The newest modification time (nanoseconds) of the folder and of every file
// below it, whatever its name; sub-folders whose names begin with "." are
// skipped. 0 when nothing can be read.
int64_t plugin_newest(const std::string& folder);
// Visits what plugin_newest looks at: the folder, then every entry below it
// (sub-folders with dot names skipped), each with its status as stat gives it
// (links followed), or null when stat fails (a link whose target is
// missing). `link` tells a link from what it leads to.
using PluginFolders_Visit = std::function<void(const std::string& path, const struct stat* status, bool link)>;
void PluginFolders_Walk(const std::string& folder, const PluginFolders_Visit& visit);
// A status's modification time in nanoseconds.
int64_t PluginFolders_ModNs(const struct stat& status);

// plugin_newest of each folder, one per folder in order, walking only the
// folders whose watch saw a change since the last call; watches of folders
// no longer asked for are closed.
std::vector<int64_t> PluginFolders_Newest(std::span<const std::string> folders);
// Closes every watch.
void PluginFolders_Forget();
