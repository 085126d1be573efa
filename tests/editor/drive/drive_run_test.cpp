// The editor driven by the scripts in tests/editor/drive/, run as a child
// under a display: console lines, exit status, report, screenshots and
// callouts, and the frame benchmark.

#include <gtest/gtest.h>

#include <raylib.h>

#include <filesystem>
#include <regex>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class DriveRunEditor : public Editor_DriveTest {
 protected:
  // Passes the prefix on to the base fixture, which provides the `root` and `project` paths the
  // tests read from.
  DriveRunEditor() : Editor_DriveTest("tovek_drive_run_") {}

  static fs::path script(const char* name) { return DriveScript(name); }

  // Runs the editor on the project with the script until it exits by itself;
  // gives its exit status (-1 when it did not exit normally).
  int drive(const fs::path& file, std::vector<std::string> extra = {}) {
    Editor_Child child;
    EXPECT_TRUE(StartDriven(&child, file, extra));
    // Waits for the child to end by itself. The text is copied only afterwards, so `out` holds
    // everything the editor printed.
    const int status = child.quit_when_done();
    out = child.text;
    return status;
  }

  static std::string read(const fs::path& path) { return ReadText(path.string()); }

  // Console output of the latest drive() call. Each check streams it into its failure message.
  std::string out;
};

TEST_F(DriveRunEditor, CommentsOnlyScriptPassesWithAnEmptyReport) {
  // Without --shots, the screenshot folder is the home folder's editor_screenshots/drive/ plus the
  // script name without its extension, here "empty".
  const fs::path shots = root / "home/editor_screenshots/drive/empty";
  ASSERT_EQ(drive(script("empty.drive")), 0) << out;
  // The first console line names the script and the screenshot folder, with two spaces before the
  // parenthesis.
  EXPECT_NE(out.find("[DRIVE] " + script("empty.drive").string() + "  (screenshots -> " + shots.string() + ")"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[DRIVE] empty.drive: 0 passed, 0 failed\n"), std::string::npos) << out;
  // A report is written even when there are no checks: just the title and a totals line of zeros.
  EXPECT_EQ(read(shots / "index.md"), "# empty.drive\n\n**0 passed, 0 failed**\n\n");
  // The GUI's own layout file is not written into home, while the editor's settings file is kept
  // in the project.
  EXPECT_FALSE(fs::exists(root / "home/imgui.ini"));
  EXPECT_TRUE(fs::exists(project / ".editor_settings.ini"));
}

TEST_F(DriveRunEditor, FailingExpectExitsWithOneAndReportsIt) {
  const fs::path shots = root / "shots";
  ASSERT_EQ(drive(script("failing_expect.drive"), {"--shots", shots.string()}), 1) << out;
  // The failure names the script line, counted from 1, the expression, and the value the query
  // actually gave, in quotes.
  const std::string fail =
      "FAIL line 2: expect scene == scenes/none.scene.json - got \"scenes/main.scene.json\"";
  EXPECT_NE(out.find("[DRIVE] " + fail + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[DRIVE] failing_expect.drive: 0 passed, 1 failed"), std::string::npos) << out;
  // In the report the failure is a ❌ list item, and the log line that follows it appears in bold.
  EXPECT_EQ(read(shots / "index.md"),
            "# failing_expect.drive\n\n**0 passed, 1 failed**\n\n- ❌ " + fail + "\n\n**after the failed check**\n\n");
}

TEST_F(DriveRunEditor, ScreenshotsAreNumberedAndCarryTheirCallouts) {
  const fs::path shots = root / "shots";
  ASSERT_EQ(drive(script("screenshots.drive"), {"--shots", shots.string()}), 0) << out;
  // Shots are numbered from 01 in the order taken and named by their label. Each is saved at 1600
  // by 900 and announced on the console.
  for (const char* name : {"01_menu.png", "02_menu.png", "03_dialog.png"}) {
    Image image = LoadImage((shots / name).c_str());
    EXPECT_EQ(image.width, 1600) << name;
    EXPECT_EQ(image.height, 900) << name;
    UnloadImage(image);
    EXPECT_NE(out.find("[DRIVE] screenshot " + (shots / name).string()), std::string::npos) << out;
  }
  // An annotation file is written only for a shot that had callouts pending, and the two menu
  // shots had none.
  EXPECT_FALSE(fs::exists(shots / "01_menu.annotations.json"));
  EXPECT_FALSE(fs::exists(shots / "02_menu.annotations.json"));
  // Positions depend on the layout, so only the structure, the labels and the integer fields are
  // matched. The label's inner quotes come out escaped.
  const std::regex layout(
      "\\{\n  \"width\": 1600,\n  \"height\": 900,\n  \"callouts\": \\[\n"
      "    \\{\"label\": \"The \\\\\"About\\\\\" entry\", \"x\": \\d+, \"y\": \\d+, \"w\": \\d+, \"h\": \\d+\\},\n"
      "    \\{\"label\": \"Inspector\", \"x\": \\d+, \"y\": \\d+, \"w\": \\d+, \"h\": \\d+\\}\n  \\]\n\\}\n");
  const std::string json = read(shots / "03_dialog.annotations.json");
  EXPECT_TRUE(std::regex_match(json, layout)) << json;
  const std::string index = read(shots / "index.md");
  EXPECT_NE(index.find("![menu](01_menu.png)\n\n![menu](02_menu.png)\n\n![dialog](03_dialog.png)\n\n"), std::string::npos)
      << index;
  // The fourth shot carries a callout labelled Quit.
  EXPECT_NE(read(shots / "04_file.annotations.json").find("{\"label\": \"Quit\", "), std::string::npos);
}

TEST_F(DriveRunEditor, NodeTargetsResolveByNameAndPath) {
  const fs::path shots = root / "shots";
  // Status 1 comes from the single annotate line that fails. The other lines pass.
  ASSERT_EQ(drive(script("nodes.drive"), {"--shots", shots.string()}), 1) << out;
  EXPECT_NE(out.find("[DRIVE] FAIL line 6: annotate @node:Ship+bad missing - annotate: target not found: @node:Ship+bad\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[DRIVE] nodes.drive: 0 passed, 1 failed"), std::string::npos) << out;
  const std::string json = read(shots / "01_nodes.annotations.json");
  std::smatch m;
  // Captures x and y of the callouts "ship" and "ship moved". Both are 56 by 56.
  const std::regex two("\"ship\", \"x\": (-?\\d+), \"y\": (-?\\d+), \"w\": 56, \"h\": 56\\},\n.*"
                       "\"ship moved\", \"x\": (-?\\d+), \"y\": (-?\\d+), \"w\": 56, \"h\": 56\\}\n");
  ASSERT_TRUE(std::regex_search(json, m, two)) << json;
  // Between the two annotations the node moved 10 pixels right and not at all vertically, for
  // example x 400 then 410 at the same y.
  EXPECT_EQ(std::stoi(m[3]) - std::stoi(m[1]), 10) << json;
  EXPECT_EQ(m[4], m[2]) << json;
}

TEST_F(DriveRunEditor, BenchReportsTheFramePhases) {
  const fs::path shots = root / "shots";
  ASSERT_EQ(drive(script("bench_smoke.drive"), {"--shots", shots.string()}), 0) << out;
  // One line per benchmark: the label padded with blanks, the frame count, the whole frame in ms
  // with its fps, then the time of each phase.
  const std::regex line("\\[bench\\] editor smoke +30 frames: whole frame [0-9.]+ ms \\([0-9]+ fps\\) \\| poll [0-9.]+ "
                        "\\| ui [0-9.]+ \\| viewport [0-9.]+ \\| draw [0-9.]+ \\| present [0-9.]+\n");
  EXPECT_TRUE(std::regex_search(out, line)) << out;
  // The viewport's phase is timed on its own, not left inside the GUI's.
  EXPECT_FALSE(std::regex_search(out, std::regex("editor smoke .*\\| viewport 0\\.000 \\|"))) << out;
  EXPECT_NE(out.find("[bench] editor demo                   30 frames: whole frame "), std::string::npos) << out;
  const std::string index = read(shots / "index.md");
  // Bench lines also go into the report as inline code, each after a blank line.
  EXPECT_NE(index.find("\n\n`[bench] editor smoke "), std::string::npos) << index;
  EXPECT_NE(index.find("\n\n`[bench] editor demo "), std::string::npos) << index;
}

TEST_F(DriveRunEditor, ProjectSwitchOnlyLogsAndTheUnfinishedRunFails) {
  const fs::path shots = root / "shots";
  // The project switch only prints what it would open. The run then ends without finishing the
  // script, giving status 1 and no report.
  EXPECT_EQ(drive(script("open_recent.drive"), {"--shots", shots.string()}), 1) << out;
  EXPECT_NE(out.find("Would open project " + project.string() + "\n"), std::string::npos) << out;
  // Text from script lines after the switch is never printed.
  EXPECT_EQ(out.find("never reached"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(shots / "index.md"));
}

TEST_F(DriveRunEditor, UnreadableScriptEndsWithStatusTwo) {
  const fs::path missing = root / "missing.drive";
  // Status 2 sets an unreadable script apart from failed checks, which give 1.
  EXPECT_EQ(drive(missing), 2) << out;
  EXPECT_NE(out.find("[DRIVE] cannot read script: " + missing.string()), std::string::npos) << out;
}

}  // namespace
