/*
 * Lists, dismisses and links crash reports. Crash_Pending reads every "crash-*.txt" file of a
 * folder in name order; Crash_Dismiss checks that a path lies directly in Crash_Dir, then
 * Crash_MarkSeen renames it to ".seen", which later listings skip. Crash_IssueURLAt builds a
 * tracker address whose query parts pass through url_encode, with the encoded body cut at
 * ISSUE_BODY_MAX.
 */
#include "engine/project/crash_pending.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/project/crash.h"
#include "engine/osx/files.h"

// The project's issue tracker: new issues are opened at
// TOVEK_ISSUE_TRACKER "/issues/new".
#ifndef TOVEK_ISSUE_TRACKER
#define TOVEK_ISSUE_TRACKER "https://tovek.dev/code/tovek"
#endif

namespace {

// Limit on the encoded body, counted in bytes of the address, not of the report.
constexpr size_t ISSUE_BODY_MAX = 6000;

}  // namespace

std::vector<Crash_Report> Crash_Pending(std::string_view dir) {
  namespace fs = std::filesystem;
  std::vector<Crash_Report> reports;
  // An empty folder name means no crash folder and so no reports.
  if (dir.empty()) return reports;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(std::string(dir), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return reports;
  // Sorted before filtering so reports come out in byte order of their names.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Only "crash-" names ending in ".txt" count; ".seen" files are skipped.
    if (name.size() <= 5 || !name.starts_with("crash-") || !name.ends_with(".txt")) continue;
    std::string path = Path_Join(dir, name);
    std::error_code statError;
    // A directory named like a report is skipped; a stat error is ignored here and File_ReadAll
    // decides.
    if (fs::is_directory(path, statError)) continue;
    std::string text;
    if (!File_ReadAll(path, &text)) continue;
    reports.push_back({std::move(path), std::move(text)});
  }
  return reports;
}

bool Crash_MarkSeen(std::string_view path) {
  // Only ".txt" names are renamed: "crash-1-2.txt" becomes "crash-1-2.seen"; any other name
  // returns false.
  if (path.size() < 4 || !path.ends_with(".txt")) return false;
  std::string from(path);
  std::string to(path.substr(0, path.size() - 4));
  to += ".seen";
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool Crash_Dismiss(std::string_view path) {
  const std::string& dir = Crash_Dir();
  if (dir.empty()) return false;
  std::string cleanDir = Path_Clean(dir);
  std::string cleanPath = Path_Clean(path);
  // The cleaned parent must equal the cleaned folder, so nested paths and paths outside it are
  // refused.
  if (Path_Dir(cleanPath) != cleanDir) return false;
  // Rename the file that was checked: the crash folder and the base name,
  // never the given text, which may lead elsewhere through a linked folder
  // ("crashes/link/../x.txt").
  return Crash_MarkSeen(Path_Join(cleanDir, Path_Base(cleanPath)));
}

void url_encode(std::string& out, std::string_view text) {
  static const char HEX[] = "0123456789ABCDEF";
  for (char ch : text) {
    unsigned char c = (unsigned char)ch;
    // Example: '/' becomes "%2F" and a space "%20"; bytes of multi-byte characters are escaped one
    // by one.
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~';
    if (keep) {
      out += (char)c;
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
}

const char* Crash_DefaultTracker() { return TOVEK_ISSUE_TRACKER; }

std::string Crash_IssueURL(std::string_view title, std::string_view report, std::string_view labels) {
  return Crash_IssueURLAt(TOVEK_ISSUE_TRACKER, title, report, labels);
}

std::string Crash_IssueURLAt(std::string_view tracker, std::string_view title, std::string_view report,
                             std::string_view labels) {
  while (tracker.ends_with('/')) tracker.remove_suffix(1);
  std::string url(tracker);
  url += "/issues/new?title=";
  url_encode(url, title);
  if (!labels.empty()) {
    url += "&labels=";
    url_encode(url, labels);
  }
  url += "&body=";
  std::string body;
  url_encode(body, report);
  if (body.size() <= ISSUE_BODY_MAX) {
    url += body;
    return url;
  }
  // Cut without splitting an escape in two.
  size_t cut = ISSUE_BODY_MAX;
  // Example: if body[5999] is '%', keeping 6000 bytes would split its escape, so the cut is 5999;
  // if body[5998] is '%', the cut is 5998.
  if (body[ISSUE_BODY_MAX - 1] == '%') {
    cut = ISSUE_BODY_MAX - 1;
  } else if (body[ISSUE_BODY_MAX - 2] == '%') {
    cut = ISSUE_BODY_MAX - 2;
  }
  url.append(body, 0, cut);
  // The notice goes after the cut and is encoded too, so the whole body can exceed ISSUE_BODY_MAX.
  url_encode(url, "\n\n(cut: the full report is in the crash folder)");
  return url;
}
