/*
 * Tests the editor's command line and start-up choices in two ways. Some run the whole executable
 * through Editor_Child with a fresh home folder and check its output and exit status. Others call
 * the choice functions directly with argument lists built by args_of: crash folder, window flags,
 * settings path, legacy folder migration, project choice and window fitting. Tests that need a
 * display either skip without one or start their own Xvfb screen through Test_Screen. The icon
 * test reads pixels of the generated image without opening a window.
 */
#include <gtest/gtest.h>

#include <raylib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/shell/editor_main.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/window_icon.h"
#include "editor/shell/resources.h"
#include "engine/base/version.h"
#include "tests/editor/editor_process_support.h"
#include "tests/engine/project_test_support.h"

namespace {

// Builds Editor_Args holding only argv, so the choice functions can be tested without a process.
Editor_Args args_of(std::vector<std::string> argv) {
  Editor_Args args;
  args.argv = std::move(argv);
  return args;
}

// The editor run to its end with `args` in a folder of its own; its output
// and exit status.
struct MainRun {
  std::string out;
  // The value quit_when_done returned, or -1 when the editor did not start.
  int status;
};

MainRun run_editor(const std::vector<std::string>& args) {
  // A new TempDir as home for every run keeps settings and crash folders from reaching another
  // run.
  TempDir home;
  Editor_Child child;
  // Empty output and -1 mark a failed start; the expectations then fail on both.
  if (!child.start(args, home.path())) return {"", -1};
  const int status = child.quit_when_done();
  return {child.text, status};
}

}  // namespace

TEST(EditorCommandLine, VersionPrintsTheVersionAndExitsZero) {
  MainRun run = run_editor({"--version"});
  EXPECT_EQ(run.out, std::string(TOVEK_VERSION) + "\n");
  EXPECT_EQ(run.status, 0);
}

TEST(EditorCommandLine, VersionWinsWhereverItStands) {
  // --version at any position wins over the other flags, even with a project path that does not
  // exist.
  MainRun run = run_editor({"--dump-docs", "out.md", "--project", "/nonexistent", "--version", "--hidden"});
  EXPECT_EQ(run.out, std::string(TOVEK_VERSION) + "\n");
  EXPECT_EQ(run.status, 0);
}

TEST(EditorCommandLine, UnreadableDriveScriptExitsWithStatus2) {
  if (!Has_Display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  MainRun run = run_editor({"--hidden", "--drive", "/nonexistent/script.txt"});
  // An unreadable drive script ends the run with exit status 2 and names the path in the output.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("[DRIVE] cannot read script: /nonexistent/script.txt"), std::string::npos) << run.out;
}

TEST(EditorCommandLine, CrashFolderIsTheVariableThenUserDataThenHome) {
  struct Case {
    std::vector<std::string> argv;
    const char* crashDirVar;
    const char* home;
    std::string folder;
  } cases[] = {
      {{"ed", "--user-data", "/u"}, "/env", "/h", "/env"},
      {{"ed", "--user-data", "/u"}, "", "/h", "/u/crashes"},
      {{"ed", "--user-data", "/u"}, nullptr, "/h", "/u/crashes"},
      {{"ed", "--user-data", "/old", "--user-data", "/u"}, nullptr, nullptr, "/u/crashes"},
      {{"ed"}, nullptr, "/h", "/h/.config/tovek_editor/crashes"},
      {{"ed", "--user-data"}, "", "/h", "/h/.config/tovek_editor/crashes"},
      {{"ed"}, nullptr, "", ""},
      {{"ed"}, "", nullptr, ""},
  };
  // Order of choice: a non-empty variable wins. An empty or unset variable falls back to the last
  // --user-data value plus "/crashes", so "/old" loses to "/u". A bare --user-data with no value
  // falls back to home's .config/tovek_editor/crashes. With no user data and an empty or unset
  // home, the result is "".
  for (const Case& c : cases) {
    EXPECT_EQ(crash_dir_choice(args_of(c.argv), c.crashDirVar, c.home), c.folder)
        << testing::PrintToString(c.argv) << " var=" << (c.crashDirVar ? c.crashDirVar : "(unset)")
        << " home=" << (c.home ? c.home : "(unset)");
  }
}

TEST(EditorCommandLine, WindowSyncsUnlessUncappedOrTestedAndHidesOnRequest) {
  const unsigned resizable = FLAG_WINDOW_RESIZABLE;
  // "Hidden" means two flags together: the window is neither shown nor focused.
  const unsigned hidden = FLAG_WINDOW_HIDDEN | FLAG_WINDOW_UNFOCUSED;
  struct Case {
    std::vector<std::string> argv;
    unsigned flags;
  } cases[] = {
      {{"ed"}, resizable | FLAG_VSYNC_HINT},
      {{"ed", "--uncapped"}, resizable},
      {{"ed", "--test-e2e"}, resizable},
      {{"ed", "--drive", "s.drive"}, resizable},
      {{"ed", "--hidden"}, resizable | FLAG_VSYNC_HINT | hidden},
      {{"ed", "--hidden", "--drive", "s.drive"}, resizable | hidden},
  };
  // The vsync hint is dropped by --uncapped, --test-e2e or --drive. --hidden adds the hidden flags
  // without touching vsync. Resizable is always set.
  for (const Case& c : cases) {
    EXPECT_EQ(window_flags(args_of(c.argv)), c.flags) << testing::PrintToString(c.argv);
  }
}

TEST(EditorCommandLine, SettingsFileIsTheProjectsUnderDriveThenHomeThenWorkingDirectory) {
  struct Case {
    std::vector<std::string> argv;
    const char* home;
    std::string file;
  } cases[] = {
      {{"ed", "--drive", "s.drive"}, "/h", "/p/.editor_settings.ini"},
      {{"ed", "--user-data", "/u"}, "/h", "/h/.config/tovek_editor/settings.ini"},
      {{"ed"}, "", ".editor_settings.ini"},
      {{"ed"}, nullptr, ".editor_settings.ini"},
  };
  // --drive puts the file in the project folder "/p". --user-data leaves the settings under home's
  // config folder. An empty or unset home gives a file relative to the working directory.
  for (const Case& c : cases) {
    EXPECT_EQ(settings_path_choice(args_of(c.argv), "/p", c.home), c.file) << testing::PrintToString(c.argv);
  }
}

TEST(EditorCommandLine, TheFormerUserFolderMovesOnceAndNotForIsolatedRuns) {
  TempDir home;
  const std::filesystem::path old_dir = home / ".config/qiv_editor";
  const std::filesystem::path new_dir = home / ".config/tovek_editor";
  home.Write(".config/qiv_editor/settings.ini", "[general]\n");
  // Each isolating flag refuses the move, as does a null home, and the old folder stays in place.
  for (const char* isolated : {"--user-data", "--test-e2e", "--drive"}) {
    EXPECT_FALSE(migrate_legacy_settings(args_of({"ed", isolated, "x"}), home.path().c_str())) << isolated;
  }
  EXPECT_FALSE(migrate_legacy_settings(args_of({"ed"}), nullptr));
  EXPECT_TRUE(std::filesystem::exists(old_dir / "settings.ini"));

  // The first plain run with a home moves the folder: the old one is gone and its settings.ini is
  // now in the new one.
  EXPECT_TRUE(migrate_legacy_settings(args_of({"ed"}), home.path().c_str()));
  EXPECT_FALSE(std::filesystem::exists(old_dir));
  EXPECT_TRUE(std::filesystem::exists(new_dir / "settings.ini"));

  // With both folders there the new one is kept as it is.
  home.Write(".config/qiv_editor/settings.ini", "old\n");
  // With both folders present the move is refused, and the recreated old folder is left untouched.
  EXPECT_FALSE(migrate_legacy_settings(args_of({"ed"}), home.path().c_str()));
  EXPECT_TRUE(std::filesystem::exists(old_dir / "settings.ini"));
}

TEST(EditorStartup, WithoutProjectFlagTheCheckoutThenARecentThenTheDemoProjectOpens) {
  TempDir dir;
  const std::string home = dir / "home";
  // Each Editor_Resources holds a resource folder and whether it is a checkout.
  const Editor_Resources checkout{dir / "repo", true};
  const Editor_Resources installed{dir / "res", false};
  dir.Write("lost/readme.txt", "no project file here");
  dir.Write("game/project.json", "{}");
  // The first recent entry, "lost", has no project.json and is passed over for "game".
  dir.Write("home/.config/tovek_editor/settings.ini",
            "[recent_projects]\n0 = " + (dir / "lost") + "\n1 = " + (dir / "game") + "\n");
  // The checkout's demo by its absolute path (the working folder plays no
  // part); a checkout without it goes on to the recent projects.
  EXPECT_EQ(choose_project(checkout, home.c_str()), dir / "game");
  dir.Write("repo/assets/demo_project/project.json", "{}");
  // Once the checkout's demo exists, a checkout prefers it. An installed build still opens the
  // recent project.
  EXPECT_EQ(choose_project(checkout, home.c_str()), dir / "repo/assets/demo_project");
  EXPECT_EQ(choose_project(installed, home.c_str()), dir / "game");

  // Without a recent project the demo project is copied from the template once.
  std::filesystem::remove(dir / "game/project.json");
  const std::string demo = dir / "home/Documents/Tovek Projects/Demo Project";
  EXPECT_EQ(choose_project(installed, home.c_str()), "") << "no template to copy";
  dir.Write("res/templates/demo_project/project.json", "{\"name\": \"Demo\"}");
  // The template is copied under home's Documents folder, and the copy's path is returned.
  EXPECT_EQ(choose_project(installed, home.c_str()), demo);
  EXPECT_EQ(ReadText(demo + "/project.json"), "{\"name\": \"Demo\"}");
  dir.Write("res/templates/demo_project/project.json", "{\"name\": \"Changed\"}");
  // A later change to the template does not overwrite a demo that already exists.
  EXPECT_EQ(choose_project(installed, home.c_str()), demo);
  EXPECT_EQ(ReadText(demo + "/project.json"), "{\"name\": \"Demo\"}") << "an existing demo is kept";

  // A null or empty home gives "", since there is nowhere to look or copy to.
  EXPECT_EQ(choose_project(installed, nullptr), "");
  EXPECT_EQ(choose_project(installed, ""), "");
}

TEST(EditorWindow, KeepsItsSizeWhereItFitsAndElseFitsTheWorkArea) {
  struct Case {
    Window_Place work, frame;
    bool fits;
    Window_Place place;
  } cases[] = {
      {{0, 0, 1920, 1080}, {}, true, {}},
      {{0, 0, 1600, 900}, {}, true, {}},
      {{0, 0, 1280, 720}, {}, false, {0, 0, 1280, 720}},
      {{0, 0, 1366, 768}, {}, false, {0, 0, 1366, 768}},
      // A panel at the top and a frame with a title bar.
      {{0, 32, 1920, 1048}, {2, 30, 2, 2}, true, {}},
      {{0, 32, 1280, 688}, {2, 30, 2, 2}, false, {2, 62, 1276, 656}},
      // Only the height is short: the width stays, centred.
      {{100, 0, 1920, 800}, {}, false, {260, 0, 1600, 800}},
      // A second screen to the left of the first.
      {{-1280, 0, 1280, 1024}, {}, false, {-1280, 62, 1280, 900}},
      {{0, 0, 0, 0}, {}, true, {}},  // no work area known: left as it opened
  };
  for (const Case& c : cases) {
    Window_Place place;
    // window_fit returns true only when the 1600x900 window does not fit, and only then writes
    // place. The frame adds to each side. Example: work {0,32,1280,688} with frame {2,30,2,2}
    // gives x=0+2, y=32+30, w=1280-2-2=1276, h=688-30-2=656. When only the height is short, the
    // width is centred: 100+(1920-1600)/2=260. A 1280x1024 screen keeps a height of 900 at
    // y=(1024-900)/2=62.
    EXPECT_EQ(!window_fit(c.work, c.frame, 1600, 900, &place), c.fits) << c.work.w << "x" << c.work.h;
    if (!c.fits) {
      EXPECT_EQ(place, c.place) << c.work.w << "x" << c.work.h;
    }
  }
}

// On a screen of its own the editor opens 1600x900 centred when that fits,
// else as large as the screen with its corner (and the menu bar) in view.
TEST(EditorStartup, OpensItsWindowInsideTheScreenItIsOn) {
  struct Case {
    int w, h;
    const char* size;
    const char* pos;
  } cases[] = {{1280, 720, "1280x720", "0,0"}, {1920, 1080, "1600x900", "160,90"}};
  for (const Case& c : cases) {
    Test_Screen screen;
    ASSERT_TRUE(screen.start(c.w, c.h)) << "Xvfb did not start";
    TempDir dir;
    dir.Write("project/project.json", "{\"name\": \"Fit\"}");
    // The drive script has three expectations: window size, window position, and the File menu
    // being visible.
    dir.Write("fit.drive", std::string("expect editor-size == ") + c.size + "\nexpect editor-pos == " + c.pos +
                               "\nexpect item:menu:File == visible\n");
    // Writing a placeholder file makes the home folder exist before the editor starts.
    dir.Write("home/.keep", "");
    const std::string display = "DISPLAY=" + screen.display;
    Editor_Child child;
    // DISPLAY in the child's environment points the editor at this test's own Xvfb screen.
    ASSERT_TRUE(child.start({"--hidden", "--project", dir / "project", "--drive", dir / "fit.drive"}, dir / "home",
                            {display}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    // The drive report must count all three expectations as passed.
    EXPECT_NE(child.text.find("fit.drive: 3 passed, 0 failed"), std::string::npos) << c.size << "\n" << child.text;
  }
}

TEST(WindowIcon, RoundedAccentSquareWithAWhiteT) {
  Image icon = WindowIcon_Image();
  ASSERT_EQ(icon.width, 64);
  ASSERT_EQ(icon.height, 64);
  struct Case {
    int x, y;
    Color want;
  } cases[] = {{0, 0, BLANK},         {63, 63, BLANK},       {32, 18, WHITE},
               {32, 45, WHITE},       {8, 32, Color{0x5c, 0x8d, 0xff, 255}},
               {50, 50, Color{0x5c, 0x8d, 0xff, 255}}};
  for (const Case& c : cases) {
    const Color got = GetImageColor(icon, c.x, c.y);
    // ColorToInt compares all four channels at once.
    EXPECT_EQ(ColorToInt(got), ColorToInt(c.want)) << c.x << "," << c.y;
  }
  UnloadImage(icon);
}
