#pragma once
// Pending crash reports: the reports of the crash folder that nobody has
// looked at yet. A dismissed report keeps its contents under its dismissed
// name ("crash-<time>-<pid>.seen" instead of ".txt") until the start-up
// pruning removes it. Also the issue-report link of a report. Scripts reach
// the reports through the Lua table `Crash` (engine/project/lua_crash.cpp).
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

struct Crash_Report {
  std::string path;  // the crash folder joined with the file name
  std::string text;  // the whole file
};

// The pending reports (".txt" files whose names begin with "crash-") of the
// folder, in byte order of their names. A folder that cannot be read gives
// none; a file that cannot be read is skipped.
std::vector<Crash_Report> Crash_Pending(std::string_view dir);

// Renames a ".txt" report to its ".seen" name; true when the rename worked.
bool Crash_MarkSeen(std::string_view path);

// Dismisses a report directly inside the current crash folder (Crash_Dir):
// false without a folder, for a path elsewhere (after removing "." and ".."
// parts), or when the rename fails. The renamed file is always the crash
// folder joined with the path's base name.
bool Crash_Dismiss(std::string_view path);

// Appends the text percent-encoded: everything but A-Z, a-z, 0-9 and "-._~"
// becomes "%" and two upper-case hexadecimal digits.
void url_encode(std::string& out, std::string_view text);

// The address that opens a new, prefilled issue in the project's tracker with
// the title, the labels (when not empty) and the report as its body (cut to
// 6000 encoded bytes, with a notice, when longer).
std::string Crash_IssueURL(std::string_view title, std::string_view report, std::string_view labels);
// The same address for another tracker: `tracker` is the repository address
// in front of "/issues/new" (a trailing "/" is dropped).
std::string Crash_IssueURLAt(std::string_view tracker, std::string_view title, std::string_view report,
                             std::string_view labels);
// The built-in tracker address Crash_IssueURL uses.
const char* Crash_DefaultTracker();
