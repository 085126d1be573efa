/*
 * Renames a project's old data folder to its new name and rewrites quoted asset paths in JSON or
 * Lua text after files move. The folder move is a single rename, done only when the old path is a
 * folder and nothing at all exists at the new one. The rewrite scans the text once, tries every
 * quote character as the start of a string, and compares what follows with the old path escaped
 * for that kind of quote.
 */
#include "engine/project/project_migration.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/log.h"
#include "engine/osx/files.h"

void Legacy_MigrateDir(const std::string& oldDir, const std::string& newDir) {
  struct stat st;
  if (oldDir.empty() || newDir.empty()) return;
  // stat follows links, so an old path that is a link to a folder also qualifies.
  if (::stat(oldDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // lstat does not follow links, so even a dangling link at the new path blocks the move.
  if (::lstat(newDir.c_str(), &st) == 0) return;  // the new folder wins
  // On failure the old folder is left in place and the errno text is logged.
  if (std::rename(oldDir.c_str(), newDir.c_str()) == 0) {
    Log_Info("Moved %s to %s (the engine's new name)", oldDir.c_str(), newDir.c_str());
  } else {
    Log_Warning("Couldn't rename %s to %s: %s", oldDir.c_str(), newDir.c_str(), std::strerror(errno));
  }
}

void Project_MigrateLegacyDir(const std::string& projectDir) {
  struct stat st;
  if (projectDir.empty() || ::stat(projectDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  Legacy_MigrateDir(Path_Join(projectDir, ".qiv"), Path_Join(projectDir, ".tovek"));
}

namespace {

// The path as it is written inside a string quoted with `quote`.
std::string escaped(std::string_view path, char quote) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // A backslash or the quote gets a backslash before it: a"b becomes a\"b for double quotes but
    // stays a"b for single quotes.
    if (c == '\\' || c == quote) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool has_control(std::string_view path) {
  for (unsigned char c : path) {
    // Bytes below 0x20 and DEL count as control characters.
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

AssetPath_Rewrite_Result AssetPath_Rewrite(std::string_view text, std::string_view oldPath, std::string_view newPath,
                                           bool isFolder) {
  AssetPath_Rewrite_Result result;
  // An empty old path or an unchanged one returns the text as it is, with count 0.
  if (oldPath.empty() || oldPath == newPath) {
    result.text = std::string(text);
    return result;
  }
  if (has_control(oldPath) || has_control(newPath)) {
    Log_Warning("[AssetPath] Not rewriting '%s' to '%s': a path with control characters cannot be quoted",
                std::string(oldPath).c_str(), std::string(newPath).c_str());
    result.text = std::string(text);
    return result;
  }
  // Index 0 holds the double-quote form and index 1 the single-quote form, chosen by `kind` below.
  const std::string oldIn[2] = {escaped(oldPath, '"'), escaped(oldPath, '\'')};
  const std::string newIn[2] = {escaped(newPath, '"'), escaped(newPath, '\'')};
  std::string& out = result.text;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c != '"' && c != '\'') {
      // Runs without quotes are copied in one piece up to the next quote of either kind.
      size_t next = text.find_first_of("\"'", at);
      if (next == std::string_view::npos) next = text.size();
      out.append(text.substr(at, next - at));
      at = next;
      continue;
    }
    int kind = c == '"' ? 0 : 1;
    const std::string& old = oldIn[kind];
    size_t after = at + 1 + old.size();
    // The check after < text.size() ensures that text[after], the character right after the
    // candidate path, can be read.
    bool same = text.compare(at + 1, old.size(), old) == 0 && after < text.size();
    // File case: the whole string must be the old path, so with "img/a.png" to "img/b.png", the
    // text "img/a.png" in double quotes becomes "img/b.png" and count rises by 1.
    if (same && !isFolder && text[after] == c) {
      out.push_back(c);
      out.append(newIn[kind]);
      out.push_back(c);
      at = after + 1;
      ++result.count;
    } else if (same && isFolder && text[after] == '/') {
      out.push_back(c);
      out.append(newIn[kind]);
      at = after;
      ++result.count;
    } else {
      // No match: only the quote is copied and scanning resumes after it, so closing quotes are
      // tried as starts too.
      out.push_back(c);
      ++at;
    }
  }
  return result;
}
