/*
 * Locates the editor's resource folder at startup and stores it in the global editorResources,
 * which Resource_Path joins its parts under; also gives helpers for HOME-relative paths and
 * recursive folder copies.
 */
#include "editor/resources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/osx/files.h"

Editor_Resources editorResources;

namespace {

std::string absolute_of(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  // When absolute() fails, the relative path is cleaned and used as it is.
  return ec ? Path_Clean(path) : Path_Clean(abs.string());
}

bool is_dir(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

bool resources_is_checkout(const std::string& dir) {
  return File_IsRegular(Path_Join(dir, "editor/editor_main.cpp")) && is_dir(Path_Join(dir, "engine"));
}

Editor_Resources Resources_Find(const std::string& argv0, const char* env_dir) {
  if (env_dir != nullptr && *env_dir != '\0') {
    std::string dir = absolute_of(env_dir);
    return {dir, resources_is_checkout(dir)};
  }
  // With an empty argv0, the working folder is used as the executable's folder.
  const std::string exe_dir = argv0.empty() ? absolute_of(".") : absolute_of(Path_Dir(argv0));
  // Nearest first: an executable at <checkout>/build/editor/tovek has exe_dir build/editor, so the
  // checkout is found two levels up.
  for (const std::string& candidate : {exe_dir, Path_Dir(exe_dir), Path_Dir(Path_Dir(exe_dir))}) {
    if (resources_is_checkout(candidate)) return {candidate, true};
  }
  // The macOS bundle layout, where Contents/MacOS sits beside Contents/Resources.
  const std::string bundle = Path_Join(exe_dir, "../Resources");
  if (is_dir(bundle)) return {bundle, false};
  return {exe_dir, false};
}

std::string Resource_Path(std::initializer_list<std::string_view> parts) {
  std::string path = editorResources.dir;
  for (std::string_view part : parts) path = Path_Join(path, part);
  return path;
}

std::string Home_Path(std::string_view rest) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  return Path_Join(home, rest);
}

bool resources_copy_tree(const std::string& from, const std::string& to) {
  std::error_code ec;
  // The target is created first, so the copy merges into an existing folder and overwrites files
  // of the same name.
  std::filesystem::create_directories(to, ec);
  if (ec) return false;
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        ec);
  return !ec;
}
