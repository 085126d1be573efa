/*
 * Copies the project file and every regular `.ldtkl` file in the "<stem>" folder beside it from
 * disk into a new folder under the backup folder, named by the project's base name and the clock's
 * UTC time. It then deletes the oldest folders of exactly that name shape beyond the project's
 * limit. The clock is one global record that Ldtk_Doc_SetBackupClock replaces, so the folder name
 * can be fixed.
 */
#include "engine/ldtk_doc/ldtk_doc_backup.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/osx/files.h"

namespace {

// A null `fn` means the system clock (std::time) is used.
struct BackupClock {
  Ldtk_ClockFn fn = nullptr;
  void* user = nullptr;
};
BackupClock g_backup_clock;

int64_t backup_now() { return g_backup_clock.fn ? g_backup_clock.fn(g_backup_clock.user) : (int64_t)std::time(nullptr); }

// A limit below 1 is raised to 1, so pruning always leaves the newest matching folder.
int64_t backup_limit(const Ldtk_Doc* doc) {
  const int64_t limit = ldtk_int(doc->root, "backupLimit", 10);
  return limit < 1 ? 1 : limit;
}

// Whether a folder name is exactly "<base>_YYYY-MM-DD_HH-MM-SS".
bool backup_name_matches(std::string_view name, std::string_view base) {
  // A '0' in the shape stands for any digit; every other character must match as it is.
  static constexpr std::string_view shape = "_0000-00-00_00-00-00";
  if (name.size() != base.size() + shape.size() || !name.starts_with(base)) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = name[base.size() + i];
    if (shape[i] == '0' ? !(c >= '0' && c <= '9') : c != shape[i]) return false;
  }
  return true;
}

}  // namespace

void Ldtk_Doc_SetBackupClock(Ldtk_ClockFn clock, void* user) { g_backup_clock = {clock, user}; }

std::string Ldtk_Doc_BackupDir(const Ldtk_Doc* doc) {
  const std::string_view rel = ldtk_text(doc->root, "backupRelPath");
  if (!rel.empty()) return Path_Join(doc->dir, rel);
  return Path_Join(doc->dir, ldtk_project_stem(doc->path) + "/backups");
}

bool Ldtk_Doc_BackupDirInside(const Ldtk_Doc* doc) {
  const std::string_view rel = ldtk_text(doc->root, "backupRelPath");
  if (rel.empty()) return true;
  // An absolute path is outside. A relative one that cleans to the project folder itself or climbs
  // out of it is outside too.
  if (rel.front() == '/') return false;
  const std::string clean = Path_Clean(rel);
  return clean != "." && clean != ".." && !clean.starts_with("../");
}

std::string ldtk_backup_base(const Ldtk_Doc* doc) {
  std::string base;
  // Only lowercase hex digits and '-' are kept; uppercase letters are dropped.
  for (char c : ldtk_text(doc->root, "iid")) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') base.push_back(c);
  }
  return base.empty() ? "backup" : base;
}

std::string Ldtk_Doc_Backup(const Ldtk_Doc* doc, bool outsideConfirmed, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::string();
  };
  const std::string projectPath(doc->path);
  if (!File_IsRegular(projectPath)) return fail("The project has not been saved yet: " + projectPath);
  const std::string backupDir = Ldtk_Doc_BackupDir(doc);
  if (!outsideConfirmed && !Ldtk_Doc_BackupDirInside(doc)) {
    return fail("The backup folder " + backupDir + " is outside the project folder");
  }
  const std::string base = ldtk_backup_base(doc);
  const time_t now = (time_t)backup_now();
  struct tm utc {};
  gmtime_r(&now, &utc);
  char stamp[64];
  // Every field is zero-padded to a fixed width, so names of one base sort in time order.
  std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d_%02d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  const std::string folder = Path_Join(backupDir, base + stamp);

  const std::string stem = ldtk_project_stem(doc->path);
  // All paths are relative to the project folder. If the level folder cannot be listed, only the
  // project file is copied.
  std::vector<std::string> files = {std::string(Path_Base(doc->path))};
  std::error_code ec;
  for (std::filesystem::directory_iterator it(Path_Join(doc->dir, stem), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= 6 && name.ends_with(".ldtkl") && it->is_regular_file(ec)) files.push_back(stem + "/" + name);
  }
  for (const std::string& rel : files) {
    std::string bytes;
    // A file that cannot be read is skipped. A failed write ends the backup with its reason, and
    // files already copied stay in place.
    if (!File_ReadAll(Path_Join(doc->dir, rel), &bytes)) continue;
    const std::string target = Path_Join(folder, rel);
    std::filesystem::create_directories(Path_Dir(target), ec);
    std::string why;
    if (!File_WriteAtomic(target, bytes, &why)) return fail(why);
  }

  std::vector<std::string> backups;
  for (std::filesystem::directory_iterator it(backupDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Symlinked folders and names of another base or shape are never collected, so they are never
    // removed.
    if (it->is_directory(ec) && !it->is_symlink(ec) && backup_name_matches(name, base)) backups.push_back(name);
  }
  std::sort(backups.begin(), backups.end());
  const int64_t limit = backup_limit(doc);
  // For example, 12 matching folders with a limit of 10 remove indices 0 and 1, the two oldest
  // names.
  for (size_t i = 0; (int64_t)(backups.size() - i) > limit; ++i) {
    std::filesystem::remove_all(Path_Join(backupDir, backups[i]), ec);
  }
  return folder;
}
