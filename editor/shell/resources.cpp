/*
 * Finds the editor's resource folder, either from an environment value or from where the
 * executable lies, and records the executable's folder with it. resources_choose tries its
 * candidates in a fixed order, and Resources_Find then adds exeDir to the result. Resource_Path
 * builds paths from editorResources, so the caller must fill that first. The rest are helpers:
 * paths under HOME and a whole-tree copy.
 */
#include "editor/shell/resources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/osx/files.h"

namespace fs = std::filesystem;

Editor_Resources editorResources;

namespace {

std::string absolute_of(std::string_view path) {
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(path), ec);
  // When the path cannot be made absolute, it is kept as given; either way it is cleaned.
  return Path_Clean(ec ? std::string(path) : abs.string());
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The folder of the running executable: from the first argument when it names
// a path; a bare name was found on PATH and says nothing of the folder (its
// "." would be the working directory), so the process's own image is asked.
std::string executable_dir(std::string_view arg) {
  if (arg.empty()) return {};
  // A path with a slash is taken relative to the working directory: "build/tovek" gives
  // "<cwd>/build".
  if (arg.find('/') != std::string_view::npos) return absolute_of(Path_Dir(arg));
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Reading the link fails on systems without /proc, and the folder is then unknown (empty).
  return ec ? std::string() : Path_Dir(self.string());
}

Editor_Resources resources_choose(const std::string& argv0, const char* envDir) {
  if (envDir && *envDir) {
    std::string dir = absolute_of(envDir);
    // The environment folder is checked for a checkout rather than assumed to be one.
    return {dir, resources_is_checkout(dir)};
  }
  std::string exeDir = executable_dir(argv0);
  if (!exeDir.empty()) {
    // The candidates are tried in this order: the executable's folder, then its parent, then its
    // grandparent.
    for (const std::string& candidate : {exeDir, Path_Join(exeDir, ".."), Path_Join(exeDir, "../..")}) {
      if (resources_is_checkout(candidate)) return {candidate, true};
    }
  }
  std::string bundle = Path_Join(exeDir, "../Resources");
  // With an unknown executable folder the result is an empty dir and no checkout.
  if (!exeDir.empty() && is_directory(bundle)) return {bundle, false};
  return {exeDir, false};
}

}  // namespace

bool resources_is_checkout(const std::string& folder) {
  return File_IsRegular(Path_Join(folder, "editor/shell/main.cpp")) && is_directory(Path_Join(folder, "engine"));
}

Editor_Resources Resources_Find(const std::string& argv0, const char* envDir) {
  Editor_Resources found = resources_choose(argv0, envDir);
  // Computed on its own, so exeDir is set even when the environment folder decided dir.
  found.exeDir = executable_dir(argv0);
  return found;
}

std::string Resource_Path(std::initializer_list<std::string_view> parts) {
  std::string path = editorResources.dir;
  // With no parts the result is the resource folder itself.
  for (std::string_view part : parts) path = Path_Join(path, part);
  return path;
}

std::string Home_Path(std::string_view rest) { return Home_PathIn(std::getenv("HOME"), rest); }

std::string Home_PathIn(const char* home, std::string_view rest) {
  // Both a null and an empty HOME give "", so callers can test the result for emptiness.
  if (home == nullptr || *home == '\0') return "";
  return Path_Join(home, rest);
}

bool resources_copy_tree(const std::string& source, const std::string& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  // Fails when the target exists as something other than a folder.
  if (ec || !is_directory(target)) return false;
  fs::directory_iterator it(source, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string from = entry.path().string();
    std::string to = Path_Join(target, entry.path().filename().string());
    std::error_code kindError;
    // An error from the kind query leaves the entry treated as a file. is_directory follows links,
    // so a link to a folder is copied as a tree.
    if (entry.is_directory(kindError)) {
      if (!resources_copy_tree(from, to)) return false;
      continue;
    }
    std::string bytes;
    // Each file is read whole into memory and then written atomically over any file of the same
    // name.
    if (!File_ReadAll(from, &bytes)) return false;
    if (!File_WriteAtomic(to, bytes, nullptr)) return false;
  }
  // ec holds the last increment's error, so a listing that failed part-way reports false.
  return !ec;
}
