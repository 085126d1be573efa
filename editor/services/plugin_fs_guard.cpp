#include "editor/services/plugin_fs_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "editor/services/plugin_upkeep.h"
#include "editor/services/plugins.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/project_trust.h"
#include "editor/shell/settings.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

// Absolute and cleaned, links resolved where they exist; empty for an empty path.
std::string guard_resolved(const std::string& path) {
  if (path.empty()) return {};
  const std::string real = Trust_ResolvedPath(path);
  return Path_Clean(real.empty() ? path : real);
}

// Whether `path` is `folder` or lies below it (both cleaned).
bool guard_inside(std::string_view path, std::string_view folder) {
  if (folder.empty()) return false;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// The path's parts, lower-cased unless `keepCase`.
std::vector<std::string> guard_parts(std::string_view path, bool keepCase = false) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    const size_t slash = path.find('/', at);
    const std::string_view part = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (!part.empty()) parts.push_back(keepCase ? std::string(part) : Text_Lower(part));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return parts;
}

// The folders a rule is checked against, each as written and resolved.
struct Guard_Places {
  std::string own;                         // the plugin's own folder
  std::string ownManifest;                 // its plugin.json
  std::string project;                     // the project's folder
  std::vector<std::string> pluginFolders;  // the project's and the user's
  std::vector<std::string> settings;       // the settings file in use
  std::string editorConfig;                // the editor's folder in the user's configuration
};

// What git reads as the shared part of a repository: a folder holding all
// three (the settings file, the object and reference folders).
constexpr std::string_view GIT_SHARED_PARTS[] = {"config", "objects", "refs"};

// The paths written together, with their links resolved when `resolve`
// (only looked at when a path has a part git's shared folder is made of).
struct Guard_Batch {
  const std::vector<std::string>& paths;
  bool resolve = false;
};

// Whether `folder` holds the entry `name` on disk, or will once the batch
// is written (a batch path is that entry or lies below it). Git looks names
// up as they are; a disk that ignores case finds any case of them itself.
bool guard_holds(const std::string& folder, std::string_view name, const Guard_Batch& batch) {
  const std::string entry = Path_Join(folder, name);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(entry, ec))) return true;
  for (const std::string& written : batch.paths) {
    const std::string clean = batch.resolve ? guard_resolved(written) : Path_Clean(written);
    if (!guard_inside(clean, folder) || clean.size() <= folder.size()) continue;
    const std::string_view rest = std::string_view(clean).substr(folder == "/" ? 1 : folder.size() + 1);
    if (Text_Lower(rest.substr(0, rest.find('/'))) == name) return true;
  }
  return false;
}

// Whether `path` (with the folders made for it) is, or lies in, the config,
// objects or refs of a folder below `root` that holds the other two.
bool guard_makes_git_folder(const std::string& path, const std::string& root, const Guard_Batch& batch) {
  if (root.empty() || !guard_inside(path, root) || path == root) return false;
  std::string folder = root;
  const std::string_view below = std::string_view(path).substr(root == "/" ? 1 : root.size() + 1);
  for (const std::string& part : guard_parts(below, true)) {
    const std::string lower = Text_Lower(part);
    for (const std::string_view shared : GIT_SHARED_PARTS) {
      if (lower != shared) continue;
      bool all = true;
      for (const std::string_view other : GIT_SHARED_PARTS)
        if (other != shared && !guard_holds(folder, other, batch)) all = false;
      if (all) return true;
    }
    folder = Path_Join(folder, part);
  }
  return false;
}

std::string guard_refusal(const Guard_Places& g, const std::string& path, const Guard_Batch& batch) {
  const std::vector<std::string> parts = guard_parts(path);
  const std::string name = parts.empty() ? std::string() : parts.back();
  const bool ownFolder = guard_inside(path, g.own);
  if (name == "plugin.json") {
    const std::string folder = Path_Clean(Path_Join(path, ".."));
    bool manifest = path == g.ownManifest;
    for (const std::string& plugins : g.pluginFolders)
      if (!plugins.empty() && Path_Clean(Path_Join(folder, "..")) == plugins) manifest = true;
    if (manifest) return "plugin.json of a plugin can't be written by a plugin";
  }
  if (!ownFolder) {
    for (const std::string& plugins : g.pluginFolders)
      if (guard_inside(path, plugins)) return "plugin folders other than its own can't be written by a plugin";
  }
  for (const std::string& file : g.settings)
    if (path == file) return "the editor's settings can't be written by a plugin";
  if (name == ".editor_settings.ini" || (!ownFolder && guard_inside(path, g.editorConfig)))
    return "the editor's settings can't be written by a plugin";
  for (const std::string& part : parts)
    if (part == ".git") return ".git can't be written by a plugin (git runs the programs its settings name)";
  if (name == "head") return "a file named HEAD can't be written by a plugin (git would take its folder for a repository)";
  if (guard_makes_git_folder(path, ownFolder ? g.own : g.project, batch))
    return "a folder holding config, objects and refs can't be written by a plugin (git would take it for a "
           "repository and run the programs its settings name)";
  if (name == ".luarc.json" || name == ".luarc.jsonc")
    return name + " can't be written by a plugin (the language server runs the plugin file it names)";
  return {};
}

void guard_add(std::vector<std::string>* out, const std::string& path) {
  if (path.empty()) return;
  out->push_back(Path_Clean(path));
  out->push_back(guard_resolved(path));
}

}  // namespace

std::string PluginFs_ProjectRoot(const EditorState* state) {
  if (!state) return {};
  const std::string dir = state->projectDir.empty() ? std::string(".") : state->projectDir;
  std::error_code ec;
  const fs::path project = fs::absolute(dir, ec);
  return Path_Clean(ec ? dir : project.string());
}

namespace {

// Whether `path` lies in the allowed places, links resolved.
bool guard_allowed_place(const EditorState* state, const Plugin* plugin, const std::string& path,
                         PluginFs_Roots roots) {
  if (Trust_PathInside(path, PluginFs_ProjectRoot(state))) return true;
  return roots == PluginFs_Roots::ProjectOrOwn && !plugin->folder.empty() &&
         Trust_PathInside(path, Path_Clean(plugin->folder));
}

// The path of the folder open at `fd`, as the kernel has it (links resolved).
std::string guard_fd_path(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return {};
  return std::string(target, size_t(n));
}

std::atomic<unsigned> guardTempCount{0};

}  // namespace

std::string PluginFs_Allowed(const EditorState* state, const Plugin* plugin, std::string_view path,
                             PluginFs_Roots roots) {
  std::string full(path);
  if (!full.starts_with("/")) full = Path_Join(PluginFs_ProjectRoot(state), full);
  full = Path_Clean(full);
  return guard_allowed_place(state, plugin, full, roots) ? full : std::string();
}

bool PluginFs_Write(const EditorState* state, Plugin* plugin, const std::string& path, std::string_view bytes,
                    std::string* error) {
  const auto failed = [&](const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
  };
  const std::string folder = Path_Dir(path);
  const std::string name(Path_Base(path));
  if (name.empty() || name == "." || name == "..") return failed("cannot write " + path, EISDIR);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failed("cannot open " + folder, errno);
  // The folder as opened, wherever a link made since the check leads.
  const std::string opened = guard_fd_path(dir);
  if (opened.empty() || !guard_allowed_place(state, plugin, opened, PluginFs_Roots::ProjectOrOwn)) {
    ::close(dir);
    return failed("cannot write " + path + " (its folder leads out of the project)", EACCES);
  }
  // A temporary file of its own, never an existing file or a link.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(guardTempCount++) + ".tmp";
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int code = errno;
    ::close(dir);
    return failed("cannot create " + Path_Join(folder, temp), code);
  }
  const auto abandon = [&](const std::string& what) {
    const int code = errno;
    if (fd >= 0) ::close(fd);
    ::unlinkat(dir, temp.c_str(), 0);
    ::close(dir);
    return failed(what, code);
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon("cannot write " + path);
    done += size_t(n);
  }
  if (::fsync(fd) != 0) return abandon("cannot flush " + path);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon("cannot close " + path);
  // A rename puts the file in place of a link of that name; it never
  // writes through it.
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return abandon("cannot replace " + path);
  ::close(dir);
  Plugin_NoteOwnWrite(plugin, path);
  return true;
}

bool PluginFs_MakeFolder(const EditorState* state, Plugin* plugin, const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  Plugin_NoteOwnWrite(plugin, path);
  return fs::is_directory(path, ec) && guard_allowed_place(state, plugin, path, PluginFs_Roots::ProjectOrOwn);
}

std::string PluginFs_WriteRefusal(const EditorState* state, const Plugin* plugin, const std::string& path,
                                  const std::vector<std::string>& batch) {
  Guard_Places g;
  g.own = plugin->folder.empty() ? std::string() : Path_Clean(plugin->folder);
  g.ownManifest = Path_Join(g.own, "plugin.json");
  g.project = PluginFs_ProjectRoot(state);
  if (!g.project.empty()) guard_add(&g.pluginFolders, Path_Join(g.project, "plugins"));
  const std::string user = Plugins_UserFolder();
  guard_add(&g.pluginFolders, user);
  if (!settingsPath.empty()) {
    std::error_code ec;
    const fs::path abs = fs::absolute(settingsPath, ec);
    guard_add(&g.settings, ec ? settingsPath : abs.string());
  }
  if (!user.empty()) g.editorConfig = Path_Clean(Path_Join(user, ".."));
  // Each rule on the path as written, then on where its links lead; the
  // plugin's own folder as written and resolved alike.
  for (const std::string& candidate : {Path_Clean(path), guard_resolved(path)}) {
    Guard_Places here = g;
    const bool resolved = candidate != Path_Clean(path);
    if (resolved) {
      here.own = guard_resolved(g.own);
      here.ownManifest = Path_Join(here.own, "plugin.json");
      here.project = guard_resolved(g.project);
      if (!here.editorConfig.empty()) here.editorConfig = guard_resolved(here.editorConfig);
    }
    std::string why = guard_refusal(here, candidate, Guard_Batch{batch, resolved});
    if (!why.empty()) return why;
  }
  return {};
}
