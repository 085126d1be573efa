#pragma once
// Crash reports of earlier runs: the unread "crash-*.txt" reports of the
// crash folder are offered once in a modal prompt (the newest shown) that
// opens a prefilled issue page, copies the report, opens the folder or
// dismisses them; shown reports are marked seen and not offered again. The
// same issue-page builder serves "Report a Bug...".

#include <string>
#include <string_view>
#include <vector>

#include "engine/project/crash_pending.h"

struct EditorState;

struct Crash_UI {
  std::vector<Crash_Report> reports;  // pending, in the crash folder's order
  bool opened = false;                // the prompt was opened for this list
  std::string lastIssuePage;          // the most recently built issue page
};

extern Crash_UI crashUI;

// Reads the unread reports of the crash folder (Crash_Dir) into the list.
void CrashReports_Rescan();
void crash_reports_free();

// The title's reason: the rest of the first line beginning "reason:",
// trimmed and cut to 90 bytes; "Tovek Editor crashed" without one.
std::string crash_reason(std::string_view report);
// The issue body for a report (Markdown, the report in a code block).
std::string crash_issue_body(std::string_view report);
// Builds the new-issue page on the settings' issue tracker and opens it (an
// https:// page on the tracker's host only); while a test script runs it is
// only logged as "Would open <n>-byte issue page".
void crash_open_issue(EditorState* state, std::string_view title, std::string_view body, std::string_view labels);
// "Report a Bug...": an issue page with the last 40 console lines.
void CrashReports_ReportBug(EditorState* state);
// "Open Crash Reports Folder": creates the crash folder when missing and
// opens it; nothing without a crash folder.
void CrashReports_OpenCrashFolder(EditorState* state);

// The prompt's buttons.
void CrashPrompt_Report(EditorState* state);
void CrashPrompt_OpenFolder(EditorState* state);
void CrashPrompt_Dismiss(EditorState* state);
// The first line of the prompt: "Tovek Editor closed unexpectedly[ (n times)]. A report was saved:".
std::string CrashPrompt_Headline();

// Draws the prompt while reports are pending. Main thread, once per frame.
void CrashPrompt_Draw(EditorState* state);
