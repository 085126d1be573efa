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

// The newest modification time (nanoseconds) of the folder and of every file
// below it, whatever its name; sub-folders whose names begin with "." are
// skipped. 0 when nothing can be read.
int64_t plugin_newest(const std::string& folder);

// plugin_newest of each folder, one per folder in order, walking only the
// folders whose watch saw a change since the last call; watches of folders
// no longer asked for are closed.
std::vector<int64_t> PluginFolders_Newest(std::span<const std::string> folders);
// Closes every watch.
void PluginFolders_Forget();
