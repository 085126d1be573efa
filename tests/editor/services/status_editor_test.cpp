// The editor run as a child under a display and driven by a script: the
// crash prompt over a planted crash folder and the update check against a
// feed served on 127.0.0.1.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/version.h"
#include "tests/editor/editor_process_support.h"
#include "tests/editor/services/http_test_server.h"

namespace fs = std::filesystem;

namespace {

class StatusEditor : public Editor_DriveTest {
 protected:
  StatusEditor() : Editor_DriveTest("tovek_status_editor_") {}
  void SetUp() override {
    Editor_DriveTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(root / "crashes");
  }
  // Starts the editor on the project driven by a script of these lines.
  void start(const std::string& lines, std::vector<std::string> env) {
    const fs::path script = root / "t.drive";
    std::ofstream(script) << lines;
    env.push_back("TOVEK_CRASH_DIR=" + (root / "crashes").string());
    envText = env;  // putenv keeps pointers into these texts
    ASSERT_TRUE(StartDriven(&child, script, {}, envText));
  }
  // Reads the child's output to its end; its exit status.
  int finish() { return child.quit_when_done(); }

  Editor_Child child;
  std::vector<std::string> envText;
};

}  // namespace

TEST_F(StatusEditor, CrashPromptReportsAndMarksThePlantedReportsSeen) {
  std::ofstream(root / "crashes/crash-100-1.txt") << "Tovek Editor\nreason: first\n";
  std::ofstream(root / "crashes/crash-200-2.txt") << "Tovek Editor\nreason: SIGSEGV in update\n";
  start("click @crash.report\nlog reported\n", {});
  ASSERT_EQ(finish(), 0) << child.text;
  EXPECT_NE(child.text.find("-byte issue page"), std::string::npos) << child.text;
  EXPECT_NE(child.text.find("[DRIVE] reported"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(root / "crashes/crash-100-1.seen"));
  EXPECT_TRUE(fs::exists(root / "crashes/crash-200-2.seen"));
  EXPECT_FALSE(fs::exists(root / "crashes/crash-200-2.txt"));
}

TEST_F(StatusEditor, WithoutReportsTheCrashButtonsAreNotThere) {
  start("click @crash.dismiss\n", {});
  EXPECT_EQ(finish(), 1) << child.text;
  EXPECT_NE(child.text.find("target not found"), std::string::npos) << child.text;
}

TEST_F(StatusEditor, CheckForUpdatesLogsTheNewerReleaseAndShowsItInTheStatusBar) {
  // The start-up check (the variable makes it run) and the menu's check.
  Http_TestServer server(R"([{"tag_name":"9.0.0","draft":true},{"tag_name":"0.2.0","html_url":"http://127.0.0.1/r"}])",
                         "200 OK", 2);
  start("click @menu:Help\nclick @menu:Help/Check for Updates\n"
        "wait-until item:status.update == visible timeout=1800\nscreenshot update\n",
        {"TOVEK_UPDATE_URL=" + server.url()});
  ASSERT_EQ(finish(), 0) << child.text;
  EXPECT_NE(child.text.find("Tovek Editor 0.2.0 is available (this is " + std::string(TOVEK_VERSION) + "): http://127.0.0.1/r\n"),
            std::string::npos)
      << child.text;
  EXPECT_NE(child.text.find("[DRIVE] t.drive: 1 passed, 0 failed"), std::string::npos) << child.text;
}
