// Export Standalone on a small project with a runner tree of every platform:
// the Linux AppDir from the real runner (whose AppRun plays the game), the
// Windows folder, the macOS bundle and the Web folder from stand-in runners,
// the gates before anything is written, and the refused game names.

#include <gtest/gtest.h>

#include <raylib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "editor/playtest/export_standalone.h"
#include "editor/playtest/runners.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/resources.h"
#include "engine/project/tovek_package.h"
#include "lib/process/child_process.h"
#include "tests/editor/editor_process_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Fixture with a temporary root whose resources folder becomes editorResources. Its runner tree
// holds the real runner executable for Linux, with a library, and small text files for Windows,
// macOS and the Web. The font and notices sit at the runners root. The project has one scene whose
// only node's script quits on its first update.
class ExportStandalone : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Test_TempDir("tovek_export_");
    // editorResources is global, so it is saved here and restored in TearDown.
    saved = editorResources;
    editorResources = {(root / "resources").string(), false, ""};
    runners = root / "resources/runners";
    fs::create_directories(runners / "linux");
    fs::copy_file(TOVEK_RUNNER_EXE, runners / "linux/runner");
    write(runners / "linux/libextra.so", "library");
    write(runners / "OpenSans-Regular.ttf", "font");
    write(runners / "THIRD_PARTY_NOTICES.txt", "notices");
    write(runners / "windows/runner.exe", "MZ windows runner");
    write(runners / "windows/SDL2.dll", "dll");
    write(runners / "macos/runner", "macho runner");
    // The macOS runner is made executable; the bundle test checks its copy keeps mode 0755.
    fs::permissions(runners / "macos/runner", fs::perms(0755));
    write(runners / "macos/libfoo.dylib", "dylib");
    write(runners / "web/index.html", "<meta charset=\"utf-8\">\n<title>Game</title>\n");
    write(runners / "web/index.js", "js");
    write(runners / "web/index.wasm", "wasm");
    write(runners / "web/zelc.js", "zelc");

    project = root / "My Game";
    state.projectDir = project.string();
    // The in-memory name differs from the one in project.json on disk. The export uses the
    // in-memory one, so the executable name and packed config come from here, not from the file.
    state.project.name = "Fixture Game";
    state.project.title = "";
    state.project.initial_scene = "main";
    state.project.scenes = {"scenes/main.scene.json"};
    write(project / "project.json", "{\"name\": \"on disk\"}");
    write(project / "scenes/main.scene.json", R"({"name": "main", "root": {"children": [
        {"type": "Node", "name": "Ender", "script": {"path": "scripts/end.lua"}}]}})");
    // This script quits on its first update, so playing the exported game ends by itself with exit
    // code 0.
    write(project / "scripts/end.lua", "return { update = function(self, dt) Engine.quit() end }");
    // notes.txt exists only to be left out by the *.txt exclude.
    write(project / "notes.txt", "left out");
  }
  void TearDown() override {
    editorResources = saved;
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  static void write(const fs::path& path, const std::string& text) { WriteText(path.string(), text); }

  // Appends a preset with executable name GAME and returns a reference into the preset vector. The
  // next push_back may move the vector, so callers use the reference before adding another.
  Export_Preset& add(const char* name, Export_Target target) {
    Export_Preset preset;
    preset.name = name;
    preset.target = target;
    preset.executable = "GAME";
    state.project.exportSettings.presets.push_back(preset);
    return state.project.exportSettings.presets.back();
  }
  // Matches level and whole message; logged_start matches only a message prefix, at any level.
  bool logged(Editor_LogLevel level, const std::string& text) const {
    return std::any_of(state.log.begin(), state.log.end(),
                       [&](const LogEntry& e) { return e.level == level && e.message == text; });
  }
  bool logged_start(const std::string& text) const {
    return std::any_of(state.log.begin(), state.log.end(),
                       [&](const LogEntry& e) { return e.message.starts_with(text); });
  }
  std::string log_text() const {
    std::string out;
    for (const LogEntry& e : state.log) out += e.message + "\n";
    return out;
  }
  // Runs the export with PATH holding only `bin` and the system folders
  // when `system` (for `env`), then puts PATH back.
  void ExportWithPath(const fs::path& bin, bool system) {
    const char* before = std::getenv("PATH");
    const std::string kept = before != nullptr ? before : "";
    fs::create_directories(bin);
    setenv("PATH", (bin.string() + (system ? ":/usr/bin:/bin" : "")).c_str(), 1);
    Editor_ExportStandalone(&state, false, -1);
    setenv("PATH", kept.c_str(), 1);
  }
  bool any_error() const {
    return std::any_of(state.log.begin(), state.log.end(),
                       [](const LogEntry& e) { return e.level == Editor_LogLevel::Error; });
  }
  // Returns the permission bits, masked with 07777, or -1 when stat fails, so a missing file fails
  // an expected 0755.
  static int mode_of(const fs::path& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
  }
  static std::string packed(const fs::path& package, const std::string& path) {
    std::unique_ptr<TovekPackage> opened = TovekPackage_Open(package.string());
    std::string bytes;
    if (!opened || !TovekPackage_ReadFile(opened.get(), path, &bytes)) return "<none>";
    return bytes;
  }
  // The default output folder is the project folder's path with "_standalone" appended, here "My
  // Game_standalone".
  fs::path base() const { return root / "My Game_standalone"; }

  fs::path root, runners, project;
  Editor_Resources saved;
  EditorState state;
};

}  // namespace

TEST_F(ExportStandalone, LinuxPresetGivesAnAppDirWhoseAppRunPlaysTheGame) {
  // The folder name trims the outer blanks and turns each remaining space or punctuation mark into
  // "_": " Build (EU)!" gives "_Build__EU__". The log line keeps the name as typed.
  Export_Preset& preset = add("  Demo Build (EU)!  ", Export_Target::Linux);
  preset.exclude = {"project.json", "*.txt"};
  preset.window_title = "Demo Title";
  ExportWithPath(root / "nobin", false);  // no appimagetool anywhere

  const fs::path out = base() / "Demo_Build__EU__";
  const fs::path appDir = out / "GAME.AppDir";
  // AppRun resolves its own folder through readlink and dirname, then execs usr/bin/GAME with all
  // its arguments.
  EXPECT_EQ(ReadText((appDir / "AppRun").string()),
            "#!/bin/sh\nHERE=\"$(dirname \"$(readlink -f \"$0\")\")\"\nexec \"$HERE/usr/bin/GAME\" \"$@\"\n");
  EXPECT_EQ(mode_of(appDir / "AppRun"), 0755);
  EXPECT_EQ(mode_of(appDir / "usr/bin/GAME"), 0755);
  EXPECT_EQ(ReadText((appDir / "usr/bin/libextra.so").string()), "library");
  EXPECT_EQ(ReadText((appDir / "usr/bin/fonts/OpenSans-Regular.ttf").string()), "font");
  EXPECT_EQ(ReadText((out / "THIRD_PARTY_NOTICES.txt").string()), "notices");
  EXPECT_NE(ReadText((appDir / "GAME.desktop").string()).find("\nName=Demo Title\nExec=GAME\nIcon=GAME\n"),
            std::string::npos);
  // No icon is set, so the layout gets the built-in 256 by 256 icon, and .DirIcon is a copy of it.
  Image icon = LoadImage((appDir / "GAME.png").c_str());
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(icon.height, 256);
  UnloadImage(icon);
  EXPECT_EQ(ReadText((appDir / ".DirIcon").string()), ReadText((appDir / "GAME.png").string()));

  // The package holds the effective project.json despite the exclude, and
  // not the excluded notes; the temporary package is gone.
  const fs::path package = appDir / "usr/bin/game.tovek";
  // The package file starts with the four bytes "TVK1".
  EXPECT_EQ(ReadText(package.string()).substr(0, 4), "TVK1");
  EXPECT_NE(packed(package, "project.json").find("Demo Title"), std::string::npos) << packed(package, "project.json");
  EXPECT_EQ(packed(package, "notes.txt"), "<none>");
  EXPECT_FALSE(fs::exists(out / ".game.tovek.tmp"));
  // A project without an icon gets the built-in one for the layout only.
  EXPECT_TRUE(fs::is_regular_file(project / ".tovek/default_icon.png"));
  EXPECT_EQ(packed(package, "project.json").find("default_icon"), std::string::npos);

  // A missing appimagetool is a notice of what was made, not an error.
  EXPECT_FALSE(any_error()) << log_text();
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Made the AppDir " + appDir.string() +
                                                "; no AppImage, as appimagetool is not installed (the AppDir runs "
                                                "with its AppRun)"))
      << log_text();
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Exported   Demo Build (EU)!   (linux): " + appDir.string())) << log_text();
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Standalone game ready: " + base().string() + " (1 preset(s))"));
  EXPECT_EQ(state.lastExportDir, base().string());

  // The AppRun starts the copied runner, which plays the package beside it
  // (no --project) until the game quits.
  if (!Has_Display()) GTEST_SKIP() << "playing the export needs a display (run under xvfb-run)";
  // The game runs hidden with its user data in the temporary root. Its merged output is read until
  // end of stream or an error and then waited for, so its exit code is known.
  tovek::process::ChildProcess game;
  tovek::process::SpawnOptions options;
  options.program = (appDir / "AppRun").string();
  options.args = {"--hidden", "--user-data", (root / "user").string()};
  options.pipe_stdin = false;
  options.merge_stderr = true;
  std::string error, output;
  ASSERT_TRUE(game.spawn(options, &error)) << error;
  // A timeout of -1 makes each poll wait without limit; the loop ends when poll returns zero or
  // less.
  while (game.poll_stdout(-1) > 0) {
    const auto status = game.read_stdout(output, 1 << 16);
    if (status == tovek::process::ReadStatus::EndOfStream || status == tovek::process::ReadStatus::Error) break;
  }
  ASSERT_TRUE(game.wait(-1));
  EXPECT_EQ(game.exit_code(), 0) << output;
}

// appimagetool on PATH (a stand-in): when it fails its error is reported
// and the AppDir stays the export; when it works the AppImage is.
TEST_F(ExportStandalone, AppimagetoolThatFailsIsAnErrorAndOneThatWorksGivesTheAppImage) {
  add("linux", Export_Target::Linux);
  const fs::path bin = root / "bin", tool = bin / "appimagetool";
  const fs::path appDir = base() / "linux/GAME.AppDir", appImage = base() / "linux/GAME-x86_64.AppImage";
  // The first tool prints to stderr and exits 1. Its stderr is reported after "env failed: ", and
  // the AppDir stays the export.
  write(tool, "#!/bin/sh\necho 'no desktop file' >&2\nexit 1\n");
  fs::permissions(tool, fs::perms(0755));
  ExportWithPath(bin, true);
  EXPECT_TRUE(logged(Editor_LogLevel::Error, "env failed: no desktop file")) << log_text();
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "No AppImage (appimagetool failed); the AppDir runs with its AppRun"));
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Exported linux (linux): " + appDir.string())) << log_text();

  // The log is cleared so the second run's lines are checked on their own.
  state.log.clear();
  // The second tool writes only when ARCH is x86_64 and its first argument holds an executable
  // AppRun. Its output file shows the export sets ARCH and passes the AppDir first and the
  // AppImage path second.
  write(tool, "#!/bin/sh\n[ \"$ARCH\" = x86_64 ] && [ -x \"$1/AppRun\" ] && echo image > \"$2\"\n");
  fs::permissions(tool, fs::perms(0755));
  ExportWithPath(bin, true);
  EXPECT_FALSE(any_error()) << log_text();
  EXPECT_EQ(ReadText(appImage.string()), "image\n");
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Exported linux (linux): " + appImage.string())) << log_text();
}

// A file added between two exports is gone after the second, so the AppDir is emptied before it is
// filled again.
TEST_F(ExportStandalone, ExportingAgainStartsFromAnEmptyAppDir) {
  add("linux", Export_Target::Linux);
  Editor_ExportStandalone(&state, false, -1);
  const fs::path appDir = base() / "linux/GAME.AppDir";
  write(appDir / "stale.txt", "from before");
  Editor_ExportStandalone(&state, false, 0);
  EXPECT_FALSE(fs::exists(appDir / "stale.txt"));
  EXPECT_TRUE(fs::exists(appDir / "AppRun"));
}

// Each executable name would put the AppDir outside the preset's folder. The preset is refused
// before anything is written: the decoy file stays, no "a" folder appears and no ready line is
// logged.
TEST_F(ExportStandalone, GameNamesThatLeaveTheOutputFolderAreRefused) {
  for (const char* name : {"../evil", "a/b", ".."}) {
    state.log.clear();
    state.project.exportSettings.presets.clear();
    add("linux", Export_Target::Linux).executable = name;
    write(base() / "evil.AppDir/keep", "kept");
    Editor_ExportStandalone(&state, false, -1);
    EXPECT_TRUE(logged_start("linux: cannot export as \"")) << name << "\n" << log_text();
    EXPECT_FALSE(logged_start("Standalone game ready")) << name;
    EXPECT_EQ(ReadText((base() / "evil.AppDir/keep").string()), "kept") << name;
    EXPECT_FALSE(fs::exists(base() / "a")) << name;
  }
}

// Without the Linux runner no preset is exported, the Windows one included. No output folder is
// made and lastExportDir stays empty.
TEST_F(ExportStandalone, NoLinuxRunnerExportsNothingAtAll) {
  fs::remove(runners / "linux/runner");
  add("linux", Export_Target::Linux);
  add("windows", Export_Target::Windows);
  Editor_ExportStandalone(&state, false, -1);
  EXPECT_TRUE(logged(Editor_LogLevel::Error,
                     "No linux runner: it ships in runners/linux/ next to the editor - reinstall the editor"))
      << log_text();
  EXPECT_FALSE(fs::exists(base()));
  EXPECT_EQ(state.lastExportDir, "");

  state.log.clear();
  // With the second argument true, the error lists the runner folders that were searched.
  Editor_ExportStandalone(&state, true, -1);  // after a runner build that put it nowhere
  EXPECT_TRUE(logged_start("The runner was built but isn't in any of: " + runners.string())) << log_text();

  state.log.clear();
  // While a build is running, the export only warns.
  state.building = true;
  Editor_ExportStandalone(&state, false, -1);
  EXPECT_TRUE(logged(Editor_LogLevel::Warn, "A build is already running"));
}

// A debug preset with no debug runner warns and uses the release runner. Its log line still marks
// it as debug.
TEST_F(ExportStandalone, DebugPresetFallsBackToTheReleaseRunner) {
  add("dbg", Export_Target::Linux).debug = true;
  Editor_ExportStandalone(&state, false, -1);
  EXPECT_TRUE(logged(Editor_LogLevel::Warn, "dbg: no debug runner for linux, using the release one")) << log_text();
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Exported dbg (linux, debug): " + (base() / "dbg/GAME.AppDir").string()))
      << log_text();
}

// A missing Windows runner only warns and skips that preset. The Linux preset is still exported,
// so one preset is counted.
TEST_F(ExportStandalone, MissingRunnerOfAnotherTargetFailsOnlyThatPreset) {
  fs::remove_all(runners / "windows");
  add("win", Export_Target::Windows);
  add("linux", Export_Target::Linux);
  Editor_ExportStandalone(&state, false, -1);
  EXPECT_TRUE(logged(Editor_LogLevel::Warn,
                     "win: no windows runner - build one on windows (scripts/build_runners.sh) and put it in "
                     "runners/windows/ next to the editor"))
      << log_text();
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Standalone game ready: " + base().string() + " (1 preset(s))"));
}

// The Windows folder holds the runner renamed to GAME.exe beside its libraries, a fonts folder and
// the package.
TEST_F(ExportStandalone, WindowsFolderKeepsTheRunnerAndItsLibraries) {
  add("win", Export_Target::Windows);
  Editor_ExportStandalone(&state, false, -1);
  const fs::path out = base() / "win";
  EXPECT_EQ(ReadText((out / "GAME.exe").string()), "MZ windows runner");
  EXPECT_EQ(ReadText((out / "SDL2.dll").string()), "dll");
  EXPECT_EQ(ReadText((out / "fonts/OpenSans-Regular.ttf").string()), "font");
  EXPECT_EQ(ReadText((out / "game.tovek").string()).substr(0, 4), "TVK1");
  EXPECT_TRUE(logged(Editor_LogLevel::Info,
                     "GAME.exe keeps the runner's icon and version info: they're written when exporting on Windows"));
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Exported win (windows): " + out.string())) << log_text();

  // With include_font off, a new export into the cleared folder has no fonts folder.
  state.project.exportSettings.include_font = false;
  fs::remove_all(out);
  Editor_ExportStandalone(&state, false, -1);
  EXPECT_FALSE(fs::exists(out / "fonts"));
}

// The bundle puts the runner in MacOS with mode 0755, libraries in Frameworks, and the font,
// package and icns icon in Resources.
TEST_F(ExportStandalone, MacBundleLayoutPropertyListAndIcon) {
  add("mac", Export_Target::MacOS).icon = "icon.png";
  Image image = GenImageColor(64, 64, RED);
  ExportImage(image, (project / "icon.png").c_str());
  UnloadImage(image);
  // The title's &, < and > are written as XML entities in Info.plist. The cleared version is
  // written as 1.0.0.
  state.project.title = "A&B<C>";
  state.project.version.clear();
  Editor_ExportStandalone(&state, false, -1);
  const fs::path app = base() / "mac/GAME.app/Contents";
  EXPECT_EQ(ReadText((app / "MacOS/GAME").string()), "macho runner");
  EXPECT_EQ(mode_of(app / "MacOS/GAME"), 0755);
  EXPECT_EQ(ReadText((app / "Frameworks/libfoo.dylib").string()), "dylib");
  EXPECT_EQ(ReadText((app / "Resources/fonts/OpenSans-Regular.ttf").string()), "font");
  EXPECT_EQ(ReadText((app / "Resources/game.tovek").string()).substr(0, 4), "TVK1");
  EXPECT_EQ(ReadText((app / "Resources/AppIcon.icns").string()).substr(0, 4), "icns");
  const std::string plist = ReadText((app / "Info.plist").string());
  EXPECT_NE(plist.find("<string>A&amp;B&lt;C&gt;</string>"), std::string::npos) << plist;
  EXPECT_NE(plist.find("<key>CFBundleVersion</key>\n\t<string>1.0.0</string>"), std::string::npos) << plist;
  EXPECT_NE(plist.find("<key>CFBundleIdentifier</key>\n\t<string>com.tovek.game</string>"), std::string::npos);
  EXPECT_NE(plist.find("<key>CFBundleIconFile</key>"), std::string::npos);
  EXPECT_TRUE(logged(Editor_LogLevel::Info, "Exported mac (macos): " + (base() / "mac/GAME.app").string()));

  // An icon that is no image: the bundle still succeeds, without an icon entry.
  write(project / "icon.png", "not an image");
  Editor_ExportStandalone(&state, false, -1);
  EXPECT_TRUE(logged(Editor_LogLevel::Warn, "Could not make the app icon from icon.png")) << log_text();
  EXPECT_EQ(ReadText((app / "Info.plist").string()).find("CFBundleIconFile"), std::string::npos);
  EXPECT_FALSE(fs::exists(app / "Resources/AppIcon.icns"));
}

// The page gets a favicon link after the charset line and the title replaced with the project
// title. Only "<" is escaped, which gives "Web &lt;Game>". The font is copied even with
// include_font off.
TEST_F(ExportStandalone, WebFolderHasThePageTheScriptsAndThePackage) {
  add("web", Export_Target::Web).icon = "icon.png";
  write(project / "icon.png", "png bytes");
  state.project.exportSettings.include_font = false;  // the Web always ships the font
  state.project.title = "Web <Game>";
  Editor_ExportStandalone(&state, false, -1);
  const fs::path out = base() / "web";
  EXPECT_EQ(ReadText((out / "index.html").string()),
            "<meta charset=\"utf-8\">\n<link rel=\"icon\" href=\"favicon.png\">\n<title>Web &lt;Game></title>\n");
  EXPECT_EQ(ReadText((out / "index.js").string()), "js");
  EXPECT_EQ(ReadText((out / "index.wasm").string()), "wasm");
  EXPECT_EQ(ReadText((out / "zelc.js").string()), "zelc");
  EXPECT_EQ(ReadText((out / "favicon.png").string()), "png bytes");
  EXPECT_EQ(ReadText((out / "fonts/OpenSans-Regular.ttf").string()), "font");
  EXPECT_EQ(ReadText((out / "game.tovek").string()).substr(0, 4), "TVK1");
  // webExportDir is set only when the Web export succeeds.
  EXPECT_EQ(state.webExportDir, out.string());

  // When a runner file is missing, the copy error names it and webExportDir stays empty.
  fs::remove(runners / "web/zelc.js");
  state.webExportDir.clear();
  Editor_ExportStandalone(&state, false, -1);
  EXPECT_TRUE(logged_start("Could not copy " + (runners / "web/zelc.js").string() + ": ")) << log_text();
  EXPECT_EQ(state.webExportDir, "");
}

TEST_F(ExportStandalone, OutputFolderNamesAndTheBaseFolder) {
  // A trailing slash on the project folder gives the same base folder. An output_dir that is set
  // is used as it is.
  state.projectDir = project.string() + "/";
  EXPECT_EQ(export_base_dir(&state), base().string());
  state.project.exportSettings.output_dir = "/somewhere/else";
  EXPECT_EQ(export_base_dir(&state), "/somewhere/else");
  // Without presets or targets: one Linux preset named "linux".
  state.projectDir = project.string();
  state.project.exportSettings.output_dir.clear();
  // With no presets and no targets, one Linux preset named "linux" is used. Its executable comes
  // from the project name with the space dropped: "Fixture Game" gives "FixtureGame".
  state.project.exportSettings.targets = 0;
  Editor_ExportStandalone(&state, false, -1);
  EXPECT_TRUE(fs::exists(base() / "linux" / "FixtureGame.AppDir/AppRun")) << log_text();
}

TEST_F(ExportStandalone, RunnerFoldersAndLookup) {
  // The runner folders start with the resources' runners folder and hold no duplicates.
  const std::vector<std::string> dirs = Editor_RunnersDirs();
  ASSERT_FALSE(dirs.empty());
  EXPECT_EQ(dirs[0], runners.string());
  EXPECT_EQ(std::set<std::string>(dirs.begin(), dirs.end()).size(), dirs.size());
  // Lookup gives runners/linux/runner for a Linux release, an empty string for Linux debug,
  // runner.exe for Windows and index.wasm for the Web.
  EXPECT_EQ(Editor_FindRunner(Export_Target::Linux, false), (runners / "linux/runner").string());
  EXPECT_EQ(Editor_FindRunner(Export_Target::Linux, true), "");
  EXPECT_EQ(Editor_FindRunner(Export_Target::Windows, false), (runners / "windows/runner.exe").string());
  EXPECT_EQ(Editor_FindRunner(Export_Target::Web, false), (runners / "web/index.wasm").string());
  // The font is found at the runners root, one folder above the runner's own.
  EXPECT_EQ(runner_font((runners / "linux/runner").string()), (runners / "OpenSans-Regular.ttf").string());
}
