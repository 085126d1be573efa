/*
 * Tracks the last folder used by each kind of file dialog, with one GlobalSettings field per
 * purpose. The settings are saved only when a stored folder actually changes.
 */
#include "editor/settings/recent_dirs.h"

#include <unistd.h>

#include <filesystem>

#include "editor/shell/settings.h"
#include "lib/text/paths.h"

// Projects, and any value outside the named cases, falls through to projects_dir.
std::string* Dir_Field(Dir_Purpose purpose) {
  switch (purpose) {
    case Dir_Purpose::Import: return &GlobalSettings.import_dir;
    case Dir_Purpose::Export: return &GlobalSettings.export_dir;
    case Dir_Purpose::Projects: break;
  }
  return &GlobalSettings.projects_dir;
}

bool Path_IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string Path_Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return Path_Clean(path);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return Path_Join(cwd, path);
}

void Editor_RememberDir(EditorState*, Dir_Purpose purpose, const std::string& path, bool path_is_folder) {
  if (path.empty()) return;
  std::string folder = path;
  if (!path_is_folder && !Path_IsFolder(folder)) {
    // A file path is cut at its last slash. /a/b.png gives /a, and /b.png gives / through the
    // slash == 0 case. A bare name with no slash gives an empty string, which Path_Absolute then
    // joins to the working folder.
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
  }
  folder = Path_Absolute(folder);
  std::string* field = Dir_Field(purpose);
  // Nothing is saved when the folder is unchanged.
  if (*field == folder) return;
  *field = folder;
  Editor_SaveSettings();
}

std::string Editor_StartDir(Dir_Purpose purpose, const std::string& fallback) {
  const std::string& remembered = *Dir_Field(purpose);
  return Path_IsFolder(remembered) ? remembered : fallback;
}
