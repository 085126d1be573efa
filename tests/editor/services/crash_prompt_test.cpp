// The crash report prompt over a planted crash folder: the reports offered,
// the issue page, the buttons and their ".seen" markers.

#include "editor/services/crash_prompt.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "editor/services/system_run.h"
#include "engine/base/version.h"
#include "engine/project/crash.h"
#include "tests/editor/services/opener_test_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {


// Each test gets its own temporary crash folder and default settings. The system opener is swapped
// for OpenerTest_Record, whose targets the tests read from openedTargets. TearDown restores the
// opener, clears the crash folder setting, the prompt state and the script flag, then deletes the
// folder.
class CrashPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("tovek_crash_prompt_");
    Crash_UseDir(dir.string());
    GlobalSettings = Editor_DefaultSettings();
    openedTargets.clear();
    systemOpenProc = OpenerTest_Record;
    crashUI = Crash_UI{};
  }
  void TearDown() override {
    systemOpenProc = System_XdgOpen;
    Crash_UseDir("");
    crashUI = Crash_UI{};
    GlobalDrive.active = false;
    fs::remove_all(dir);
  }
  // The stream is a temporary, so it closes at the end of the statement and the file is complete
  // before any rescan reads it.
  void plant(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::vector<std::string> messages() const { return LogTest_Lines(state); }
  bool exists(const std::string& name) const { return fs::exists(dir / name); }
  EditorState state;
  fs::path dir;
};

// Whether the prompt's window was drawn in the last frame.
bool prompt_shown() {
  // In an ImGui window name, the part after "###" is the ID. Active is true only if the window was
  // begun in the latest frame.
  ImGuiWindow* w = ImGui::FindWindowByName("Tovek Editor Crashed###CrashReport");
  return w && w->Active;
}

// Encodes text the way the query values are encoded, so the expected pages can be built for
// comparison.
std::string encoded(std::string_view text) {
  std::string out;
  url_encode(out, text);
  return out;
}

}  // namespace

TEST(CrashReason, FirstReasonLineTrimmedAndCut) {
  struct Case {
    std::string report;
    std::string reason;
  };
  // Only a line that begins exactly with lowercase "reason:" counts. Its value is trimmed of
  // spaces and "\r", and the first such line wins. "Reason:", an indented line or no line at all
  // fall back to the default, and 120 characters are cut to 90.
  const Case cases[] = {
      {"Tovek Editor 0.1.0\nreason:   SIGSEGV in update  \r\nreason: second\n", "SIGSEGV in update"},
      {"no reason here\nReason: upper case\n", "Tovek Editor crashed"},
      {"", "Tovek Editor crashed"},
      {"reason:" + std::string(120, 'x') + "\n", std::string(90, 'x')},
      {"  reason: indented\n", "Tovek Editor crashed"},
  };
  for (const Case& c : cases) EXPECT_EQ(crash_reason(c.report), c.reason) << c.report;
  // The body trims the report's surrounding spaces and newlines and fences it under a question
  // heading.
  EXPECT_EQ(crash_issue_body("\n report \n"),
            "**What were you doing when it crashed?**\n\n\n**Crash report**\n\n```\nreport\n```\n");
}

TEST_F(CrashPrompt, ThreeReportsShowTheNewestAndDismissMarksAllSeen) {
  plant("crash-100-1.txt", "reason: first\n");
  plant("crash-200-2.txt", "reason: second\n");
  plant("crash-300-3.txt", "reason: third\n");
  // The ".seen" file and the file that does not start with "crash-" are not counted as reports.
  plant("crash-050-9.seen", "reason: old\n");
  plant("notes.txt", "not a report");
  CrashReports_Rescan();
  ASSERT_EQ(crashUI.reports.size(), 3u);
  // The entry from crash-300-3 comes last.
  EXPECT_EQ(crashUI.reports.back().text, "reason: third\n");
  EXPECT_EQ(CrashPrompt_Headline(), "Tovek Editor closed unexpectedly (3 times). A report was saved:");

  // Dismiss renames every ".txt" report to ".seen" and opens nothing, so a rescan finds no
  // reports.
  CrashPrompt_Dismiss(&state);
  EXPECT_TRUE(crashUI.reports.empty());
  for (const char* name : {"crash-100-1", "crash-200-2", "crash-300-3"}) {
    EXPECT_TRUE(exists(std::string(name) + ".seen")) << name;
    EXPECT_FALSE(exists(std::string(name) + ".txt")) << name;
  }
  EXPECT_TRUE(openedTargets.empty());
  CrashReports_Rescan();
  EXPECT_TRUE(crashUI.reports.empty());
}

TEST_F(CrashPrompt, ReportOpensTheTrackersIssuePageAndMarksSeen) {
  plant("crash-1-1.txt", "Tovek Editor\nreason: SIGSEGV in update\nframes\n");
  CrashReports_Rescan();
  EXPECT_EQ(CrashPrompt_Headline(), "Tovek Editor closed unexpectedly. A report was saved:");
  // The page title is "Crash: " plus the reason, with the crash label and the issue body; the
  // report is marked seen and nothing is logged.
  CrashPrompt_Report(&state);
  ASSERT_EQ(openedTargets.size(), 1u);
  const std::string body = crash_issue_body("Tovek Editor\nreason: SIGSEGV in update\nframes\n");
  EXPECT_EQ(openedTargets[0], "https://tovek.dev/code/tovek/issues/new?title=" + encoded("Crash: SIGSEGV in update") +
                           "&labels=crash&body=" + encoded(body));
  EXPECT_EQ(crashUI.lastIssuePage, openedTargets[0]);
  EXPECT_TRUE(exists("crash-1-1.seen"));
  EXPECT_TRUE(crashUI.reports.empty());
  EXPECT_TRUE(state.log.empty());
}

TEST_F(CrashPrompt, IssuePageOpensOnlyOnTheTrackersHttpsHost) {
  struct Case {
    const char* tracker;
    bool opens;
  };
  const Case cases[] = {
      {"https://bugs.example/team/app", true},
      {"http://bugs.example/team/app", false},
      {"file:///tmp/x", false},
  };
  for (const Case& c : cases) {
    openedTargets.clear();
    state.log.clear();
    GlobalSettings.issue_tracker_url = c.tracker;
    // The page is built and stored for any tracker, but only an https tracker is opened; otherwise
    // one Warn entry is logged.
    crash_open_issue(&state, "t", "b", "crash");
    EXPECT_EQ(crashUI.lastIssuePage, std::string(c.tracker) + "/issues/new?title=t&labels=crash&body=b");
    EXPECT_EQ(openedTargets.size(), c.opens ? 1u : 0u) << c.tracker;
    EXPECT_EQ(state.log.size(), c.opens ? 0u : 1u) << c.tracker;
    if (!c.opens && !state.log.empty()) {
      EXPECT_EQ(state.log[0].level, Editor_LogLevel::Warn);
    }
  }
}

TEST_F(CrashPrompt, DuringAScriptNothingOpensAndTheLengthIsLogged) {
  GlobalDrive.active = true;
  // While a script drives the editor nothing opens; instead an Info line gives the page's length
  // in bytes.
  crash_open_issue(&state, "Crash: x", "body", "crash");
  EXPECT_TRUE(openedTargets.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{"Info Would open " + std::to_string(crashUI.lastIssuePage.size()) +
                                                 "-byte issue page"});
}

TEST_F(CrashPrompt, ReportABugSendsTheLastFortyConsoleLines) {
  CrashReports_ReportBug(&state);
  ASSERT_EQ(openedTargets.size(), 1u);
  const std::string head =
      "**What happened?**\n\n\n**Steps to reproduce**\n\n1. \n\n**Expected**\n\n\n**Environment**\n\n"
      "- Tovek Editor " + std::string(TOVEK_VERSION) + "\n- linux amd64\n\n<details><summary>Console (last lines)</summary>\n\n```\n";
  // With an empty log, the console block between the fences is empty.
  EXPECT_EQ(openedTargets[0], "https://tovek.dev/code/tovek/issues/new?title=&labels=bug&body=" +
                           encoded(head + "```\n</details>\n"));

  // Of 45 lines only the last 40, numbered 5 to 44, are sent, each as "time [Warn] text".
  for (int i = 0; i < 45; ++i) Editor_LogTo(&state.log, Editor_LogLevel::Warn, "line " + std::to_string(i));
  openedTargets.clear();
  CrashReports_ReportBug(&state);
  ASSERT_EQ(openedTargets.size(), 1u);
  std::string lines;
  for (int i = 5; i < 45; ++i) lines += state.log[size_t(i)].time + " [Warn] line " + std::to_string(i) + "\n";
  EXPECT_NE(openedTargets[0].find(encoded(head + lines + "```\n</details>\n")), std::string::npos);
}

TEST_F(CrashPrompt, OpenFolderOpensTheReportsFolder) {
  plant("crash-1-1.txt", "x");
  CrashReports_Rescan();
  CrashPrompt_OpenFolder(&state);
  EXPECT_EQ(openedTargets, std::vector<std::string>{dir.string()});
  // A failing opener logs the spawn error as an Error, and the report is still kept.
  systemOpenProc = OpenerTest_Fail;
  CrashPrompt_OpenFolder(&state);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"Error Could not open " + dir.string() + ": spawn: No such file or directory"});
  EXPECT_EQ(crashUI.reports.size(), 1u);  // the prompt stays
}

TEST_F(CrashPrompt, PromptOpensOnceAndItsDismissButtonCloses) {
  plant("crash-1-1.txt", "reason: one\n");
  plant("crash-2-2.txt", "reason: two\n");
  CrashReports_Rescan();
  Gui_Headless gui(1600, 900);
  auto draw = [&] { CrashPrompt_Draw(&state); };
  gui.frame(draw);
  // Two frames are drawn before the window is expected to be shown, with a width of 640.
  gui.frame(draw);
  EXPECT_TRUE(crashUI.opened);
  EXPECT_TRUE(prompt_shown());
  for (const char* id : {"crash.text", "crash.report", "crash.copy", "crash.folder", "crash.dismiss"})
    EXPECT_NE(Drive_Find(id), nullptr) << id;
  ImGuiWindow* popup = ImGui::FindWindowByName("Tovek Editor Crashed###CrashReport");
  ASSERT_NE(popup, nullptr);
  EXPECT_FLOAT_EQ(popup->Size.x, 640);

  ASSERT_TRUE(gui.click("crash.copy", draw));
  // Copy puts the last report on the clipboard and leaves the prompt open.
  EXPECT_STREQ(ImGui::GetClipboardText(), "reason: two\n");
  EXPECT_TRUE(prompt_shown());

  // The dismiss button marks both reports seen and closes the prompt without opening anything.
  ASSERT_TRUE(gui.click("crash.dismiss", draw));
  EXPECT_TRUE(crashUI.reports.empty());
  EXPECT_TRUE(exists("crash-1-1.seen"));
  EXPECT_TRUE(exists("crash-2-2.seen"));
  EXPECT_FALSE(prompt_shown());
  EXPECT_TRUE(openedTargets.empty());
}

TEST_F(CrashPrompt, HelpRowsReportABugAndOpenTheCrashFolder) {
  Actions_Init();
  ASSERT_TRUE(Action_Run(&state, "help.report_bug"));
  ASSERT_EQ(openedTargets.size(), 1u);
  // rfind from position 0 checks that the target starts with the bug-report page.
  EXPECT_EQ(openedTargets[0].rfind("https://tovek.dev/code/tovek/issues/new?title=&labels=bug&body=", 0), 0u);

  // The folder is made when missing.
  fs::remove_all(dir);
  openedTargets.clear();
  // The crash folder is created again when it is missing, and then opened.
  ASSERT_TRUE(Action_Run(&state, "help.crash_folder"));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(openedTargets, std::vector<std::string>{dir.string()});

  // Without a crash folder nothing opens.
  Crash_UseDir("");
  openedTargets.clear();
  // With no crash folder set, the command still runs but opens and logs nothing.
  ASSERT_TRUE(Action_Run(&state, "help.crash_folder"));
  EXPECT_TRUE(openedTargets.empty());
  EXPECT_TRUE(state.log.empty());
}
