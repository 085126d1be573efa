/*
 * Offers the crash reports left by earlier runs, and builds prefilled issue pages from them and
 * from "Report a Bug". CrashReports_Rescan fills the shared crashUI.reports list from the crash
 * folder. CrashPrompt_Draw then opens a modal once per list, showing the last report, with buttons
 * to report it, copy it, open its folder or dismiss it. Reporting and dismissing mark every listed
 * report seen and empty the list, so the prompt is not drawn on later frames. crash_open_issue
 * stores the built page and, while a test drive is active, only logs its size instead of opening
 * it.
 */
#include "editor/services/crash_prompt.h"

#include <imgui.h>

#include <cstdio>
#include <filesystem>

#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "editor/services/system_run.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/ui_style.h"
#include "engine/base/version.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/project/crash.h"

Crash_UI crashUI;

namespace {

// The largest number of bytes of the reason that goes into an issue title.
constexpr size_t CRASH_REASON_MAX = 90;

// Every pending report is marked seen, not only the one shown, and then the list is emptied.
void mark_all_seen() {
  for (const Crash_Report& r : crashUI.reports) Crash_MarkSeen(r.path);
  crash_reports_free();
}

}  // namespace

void CrashReports_Rescan() {
  crash_reports_free();
  // opened is cleared, so a freshly scanned list prompts again.
  crashUI.reports = Crash_Pending(Crash_Dir());
  crashUI.opened = false;
}

void crash_reports_free() { crashUI.reports.clear(); }

// Lines end in "\n" or "\r\n". For example, "time: 1\r\nreason:  SIGSEGV in draw \n" gives
// "SIGSEGV in draw". The text is trimmed before the cut, so the 90 bytes count from its first
// non-space byte.
std::string crash_reason(std::string_view report) {
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string_view::npos) end = report.size();
    std::string_view line = report.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // substr(7) skips the seven bytes of "reason:".
    if (line.starts_with("reason:")) return std::string(Text_Trim(line.substr(7)).substr(0, CRASH_REASON_MAX));
    start = end + 1;
  }
  return "Tovek Editor crashed";
}

std::string crash_issue_body(std::string_view report) {
  // The body opens with an empty question for the user to answer before the report itself.
  std::string body = "**What were you doing when it crashed?**\n\n\n**Crash report**\n\n```\n";
  body += Text_Trim(report);
  body += "\n```\n";
  return body;
}

void crash_open_issue(EditorState* state, std::string_view title, std::string_view body, std::string_view labels) {
  const std::string& tracker = GlobalSettings.issue_tracker_url;
  // The page is kept in crashUI.lastIssuePage whether or not it is opened.
  crashUI.lastIssuePage = Crash_IssueURLAt(tracker, title, body, labels);
  if (GlobalDrive.active) {
    Editor_Log(state, Editor_LogLevel::Info, "Would open %d-byte issue page", int(crashUI.lastIssuePage.size()));
    return;
  }
  System_OpenWebPage(state, crashUI.lastIssuePage, Url_Host(tracker));
}

void CrashReports_ReportBug(EditorState* state) {
  std::string body =
      "**What happened?**\n\n\n"
      "**Steps to reproduce**\n\n1. \n\n"
      "**Expected**\n\n\n"
      "**Environment**\n\n";
  body += std::string("- Tovek Editor ") + TOVEK_VERSION + "\n- linux amd64\n\n";
  body += "<details><summary>Console (last lines)</summary>\n\n```\n";
  // Takes the last 40 log entries, or all of them when there are fewer; 100 entries start at index
  // 60.
  const size_t first = state->log.size() > 40 ? state->log.size() - 40 : 0;
  for (size_t i = first; i < state->log.size(); ++i) {
    const LogEntry& e = state->log[i];
    body += e.time + " [" + Editor_LogLevelName(e.level) + "] " + e.message + "\n";
  }
  body += "```\n</details>\n";
  // A bug report has an empty title and the "bug" label.
  crash_open_issue(state, "", body, "bug");
}

void CrashReports_OpenCrashFolder(EditorState* state) {
  // Without a crash folder nothing happens; errors from creating the folder are ignored before it
  // is opened.
  const std::string& dir = Crash_Dir();
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  System_Open(state, dir);
}

void CrashPrompt_Report(EditorState* state) {
  if (crashUI.reports.empty()) return;
  // back() is the last report in the folder's order, which is the same one the prompt shows.
  const std::string& text = crashUI.reports.back().text;
  crash_open_issue(state, "Crash: " + crash_reason(text), crash_issue_body(text), "crash");
  mark_all_seen();
}

void CrashPrompt_OpenFolder(EditorState* state) {
  if (crashUI.reports.empty()) return;
  // Opens the directory that holds the shown report's file.
  System_Open(state, Path_Dir(crashUI.reports.back().path));
}

void CrashPrompt_Dismiss(EditorState*) { mark_all_seen(); }

std::string CrashPrompt_Headline() {
  std::string times;
  // The count appears only for more than one report: with 3 reports the headline reads "(3
  // times)".
  if (crashUI.reports.size() > 1) times = " (" + std::to_string(crashUI.reports.size()) + " times)";
  return "Tovek Editor closed unexpectedly" + times + ". A report was saved:";
}

void CrashPrompt_Draw(EditorState* state) {
  if (crashUI.reports.empty()) return;
  // The opened flag makes OpenPopup run only on the first frame the list is non-empty, not on
  // every frame.
  if (!crashUI.opened) {
    crashUI.opened = true;
    // The "###CrashReport" suffix gives the popup an ID that does not depend on its visible title.
    ImGui::OpenPopup("Tovek Editor Crashed###CrashReport");
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // A height of 0 lets the window fit its content; position and size apply only when the popup
  // appears.
  ImGui::SetNextWindowSize(ImVec2(640, 0), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal("Tovek Editor Crashed###CrashReport", nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
  Crash_Report& report = crashUI.reports.back();
  ImGui::TextWrapped("%s", CrashPrompt_Headline().c_str());
  UI_DimText(report.path);
  // The read-only field shows the report string's own buffer; size + 1 covers its terminating
  // null.
  ImGui::InputTextMultiline("##crash.text", report.text.data(), report.text.size() + 1,
                            ImVec2(-1, 260), ImGuiInputTextFlags_ReadOnly);
  Drive_Item("crash.text");
  UI_DimText("Reporting opens a new GitHub issue with this report filled in: nothing is sent until you submit it there.");
  bool close = false;
  if (UI_PrimaryButton("Report on GitHub", "crash.report")) {
    CrashPrompt_Report(state);
    close = true;
  }
  UI_Tooltip("Open a prefilled issue in your browser (you can edit it before submitting)");
  ImGui::SameLine();
  if (UI_Button("Copy Report", "crash.copy")) ImGui::SetClipboardText(crashUI.reports.back().text.c_str());
  ImGui::SameLine();
  if (UI_Button("Open Folder", "crash.folder")) CrashPrompt_OpenFolder(state);
  ImGui::SameLine();
  if (UI_Button("Dismiss", "crash.dismiss")) {
    CrashPrompt_Dismiss(state);
    close = true;
  }
  UI_Tooltip("Don't offer these reports again (they stay in the folder)");
  // The popup is closed only after every button has been drawn for this frame.
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
