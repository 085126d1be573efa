// Play requests against fixture players named by TOVEK_GAME_BIN: the command
// line and the launch message, stopping a player that ignores the
// termination signal and floods its output without a line feed, reaping,
// one player at a time, the checkout's staleness check, and the colliders
// toggle. Waits are on events (output, exit), never on sleeps.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/playtest/playtest.h"
#include "editor/playtest/remote_game.h"
#include "editor/scene/scene_tabs.h"
#include "editor/services/game_processes.h"
#include "editor/settings/toolbar.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/resources.h"
#include "engine/base/log.h"
#include "tests/editor/services/plugin_test_support.h"
#include "tests/env_override.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all);
}

// Whether a process id is gone and reaped: it is no child of ours any more.
bool reaped(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Blocks until the process has ended (not necessarily a child of ours).
bool wait_gone(pid_t pid) {
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const int r = poll(&p, 1, 60'000);  // a watchdog only: a live process fails the test
  close(fd);
  return r == 1;
}

class PlaytestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    dir = Test_TempDir("tovek_play_");
    state.projectDir = (dir / "game").string();
    fs::create_directories(state.projectDir);
    state.project.initial_scene = "scenes/main.scene.json";
    remote = Remote_Game{};
    Playtest_InstallHooks();
    savedResources = editorResources;
  }
  void TearDown() override {
    Procs_StopGame(&state);
    state.gamePipe.close();
    RemoteGame_Detach();
    FakePlugin_ClearAll();
    editorResources = savedResources;
    fs::remove_all(dir);
    Log_SetStderrLevel(LogLevel::Info);
  }
  int Logged(const std::string& text) const {
    return int(std::count_if(state.log.begin(), state.log.end(), [&](const LogEntry& e) { return e.message == text; }));
  }
  // Frames until the query answers `want` (each waits for the game's output).
  void FramesUntil(const std::string& query, const std::string& want) {
    std::string answer;
    for (int i = 0; i < 10'000; ++i) {
      RemoteGame_Query(query, &answer);
      if (answer == want) return;
      pollfd p{state.gamePipe.fd(), POLLIN, 0};
      if (state.gamePipe.open()) poll(&p, 1, 10'000);
      Editor_PollProcesses(&state);
    }
    FAIL() << query << " stayed " << answer;
  }
  fs::path dir;
  EditorState state;
  Editor_Resources savedResources;
};

TEST_F(PlaytestTest, PlaySceneStartsTheGameBinaryWithTheLinkArgumentsAndTheExtraOnes) {
  const fs::path argv = dir / "argv.txt";
  const fs::path fake = dir / "fake_player";
  const fs::path ended = dir / "ended.txt";
  // Records its arguments, says hello, and on the termination signal notes it and ends.
  write_file(fake,
             "#!/usr/bin/env python3\nimport signal, sys\n"
             "def stop(*_):\n  open('" + ended.string() + "', 'a').write('terminated\\n')\n  sys.exit(0)\n"
             "signal.signal(signal.SIGTERM, stop)\n"
             "open('" + argv.string() + "', 'w').write(''.join(a + '\\n' for a in sys.argv[1:]))\n"
             "print('@tovek:hello')\nprint('Some ERROR here', flush=True)\nfor line in sys.stdin:\n  pass\n",
             true);
  EnvOverride bin("TOVEK_GAME_BIN", fake.c_str());
  state.gameExtraArgs = {"--x", "1"};
  state.scenePath = "scenes/level 1.scene.json";
  Editor_PlayRequest(&state, true, "");
  ASSERT_TRUE(state.gameRunning);
  const pid_t pid = state.gameProcess.pid();
  EXPECT_EQ(Logged("Playing scenes/level 1.scene.json - PID " + std::to_string(pid)), 1);
  FramesUntil("remote-connected", "true");
  while (std::none_of(state.log.begin(), state.log.end(),
                      [](const LogEntry& e) { return e.message == "[game] Some ERROR here"; })) {
    pollfd p{state.gamePipe.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10'000), 1);
    Editor_PollProcesses(&state);
  }
  EXPECT_EQ(read_file(argv), "--project\n" + state.projectDir + "\n--editor-link\n--scene\nscenes/level 1.scene.json\n--x\n1\n");
  const auto error = std::find_if(state.log.begin(), state.log.end(),
                                  [](const LogEntry& e) { return e.message == "[game] Some ERROR here"; });
  ASSERT_NE(error, state.log.end());
  EXPECT_EQ(error->level, Editor_LogLevel::Error);
  EXPECT_TRUE(Playtest_HasPlayed());
  EXPECT_EQ(state.lastPlayedScene, "scenes/level 1.scene.json");

  // A launch (as a build's follow-up makes) stops this one first, and it is reaped.
  state.gameExtraArgs.clear();
  state.playScene.clear();
  procsStopGraceMs = 60'000;  // it ends at once on the signal; no test waits for the grace time
  Editor_LaunchGame(&state);
  procsStopGraceMs = 50;
  EXPECT_TRUE(reaped(pid));
  EXPECT_EQ(read_file(ended), "terminated\n");  // asked to end before anything harder
  EXPECT_EQ(Logged("Playing project (initial scene scenes/main.scene.json) - PID " +
                   std::to_string(state.gameProcess.pid())),
            1);
}

TEST_F(PlaytestTest, AHostilePlayerNeverStallsAFrameAndStopKillsAndReapsIt) {
  // Ignores the termination signal, never reads its input and writes 10 MB
  // without a line feed, then waits.
  const fs::path fake = dir / "hostile.py";
  write_file(fake,
             "#!/usr/bin/env python3\nimport os, signal, sys, time\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
             "os.write(1, b'@tovek:hello\\n')\nchunk = b'x' * 65536\nfor _ in range(160):\n  os.write(1, chunk)\n"
             "while True:\n  time.sleep(1000)\n",
             true);
  EnvOverride bin("TOVEK_GAME_BIN", fake.c_str());
  Editor_PlayRequest(&state, false, "");
  ASSERT_TRUE(state.gameRunning);
  const pid_t pid = state.gameProcess.pid();
  FramesUntil("remote-connected", "true");
  // Frames go on while the output floods in: each reads a bounded share, the
  // long line is cut once, and sends pile up without ever blocking.
  const size_t cutLine = std::string("[game] ").size() + PROCS_LOG_LINE_LIMIT + std::string("\u2026").size();
  size_t longest = 0;
  for (int frame = 0; frame < 400 && longest < cutLine; ++frame) {
    pollfd p{state.gamePipe.fd(), POLLIN, 0};
    poll(&p, 1, 10'000);
    RemoteGame_Send("eval " + std::string(8000, 'e'));
    Editor_PollProcesses(&state);
    for (const LogEntry& e : state.log) longest = std::max(longest, e.message.size());
  }
  EXPECT_EQ(longest, cutLine);
  EXPECT_TRUE(state.gameRunning);

  Editor_StopGameProcess(&state);
  EXPECT_FALSE(state.gameRunning);
  EXPECT_TRUE(reaped(pid));  // killed after the grace time, and no zombie is left
  EXPECT_EQ(Logged("Game process stopped."), 1);
  std::string connected;
  RemoteGame_Query("remote-connected", &connected);
  EXPECT_EQ(connected, "false");
}

TEST_F(PlaytestTest, PluginsHearWhichSceneIsAboutToPlayAndAVetoCancelsTheLaunch) {
  const fs::path fake = dir / "quits";
  write_file(fake, "#!/bin/sh\nexit 0\n", true);
  EnvOverride bin("TOVEK_GAME_BIN", fake.c_str());
  Plugin* watcher = FakePlugin_Add("watcher", Plugin_State::Running);
  FakePlugin_On(watcher, "before_play",
                "function(scene) calls[#calls + 1] = scene "
                "if scene:find('boss') then return false, 'the boss is not ready' end end");
  Editor_PlayRequest(&state, true, "scenes/boss.scene.json");
  EXPECT_FALSE(state.gameRunning);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "Play cancelled: the boss is not ready");
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Warn);
  EXPECT_EQ(state.playScene, "");

  state.scenePath = "scenes/shop.scene.json";
  Editor_PlayRequest(&state, true, "");  // the current scene
  EXPECT_TRUE(state.gameRunning);
  Editor_PlayRequest(&state, false, "");  // the project: its initial scene
  EXPECT_TRUE(state.gameRunning);
  EXPECT_EQ(FakePlugin_Calls(watcher), "scenes/boss.scene.json|scenes/shop.scene.json|scenes/main.scene.json");
  EXPECT_EQ(Logged("Play cancelled: the boss is not ready"), 1);
}

TEST_F(PlaytestTest, APlayerThatEndsByItselfIsLoggedOnceAndNothingRunsWithoutABinary) {
  const fs::path fake = dir / "quits";
  write_file(fake, "#!/bin/sh\nexit 4\n", true);
  {
    EnvOverride bin("TOVEK_GAME_BIN", fake.c_str());
    Editor_LaunchGame(&state);
    ASSERT_TRUE(state.gameRunning);
    while (state.gameRunning || state.gamePipe.open()) {
      pollfd p{state.gamePipe.fd(), POLLIN, 0};
      if (state.gamePipe.open()) poll(&p, 1, 10'000);
      Editor_PollProcesses(&state);
    }
    EXPECT_EQ(Logged("Game process exited (exit code: 4)"), 1);
  }
  EnvOverride bin("TOVEK_GAME_BIN", (dir / "nothing").c_str());
  Editor_LaunchGame(&state);
  EXPECT_FALSE(state.gameRunning);
  EXPECT_EQ(Logged("No linux runner to play the game with: it ships in runners/linux/ next to the editor "
                   "(scripts/build_runners.sh builds one)"),
            1);
}

TEST_F(PlaytestTest, ACancelledBuildEndsWithEverythingItStarted) {
  const fs::path pidFile = dir / "grandchild.pid";
  tovek::process::SpawnOptions build;
  build.program = "sh";
  build.args = {"-c", "sleep 100000 & echo $! > '" + pidFile.string() + "'; echo started; wait"};
  ASSERT_TRUE(Procs_StartBuild(&state, build, Build_Followup::LaunchGame, 0));
  while (std::none_of(state.log.begin(), state.log.end(), [](const LogEntry& e) { return e.message == "[build] started"; })) {
    pollfd p{state.buildPipe.fd(), POLLIN, 0};
    poll(&p, 1, 10'000);
    Editor_PollProcesses(&state);
  }
  const pid_t grandchild = std::stoi(read_file(pidFile));
  ASSERT_TRUE(Toolbar_CancelBuild(&state));
  EXPECT_TRUE(wait_gone(grandchild));
  while (state.building) {
    pollfd p{state.buildPipe.fd(), POLLIN, 0};
    if (state.buildPipe.open()) poll(&p, 1, 10'000);
    Editor_PollProcesses(&state);
  }
  EXPECT_EQ(Logged("Build failed (exit 137) - see errors above; not launching"), 1);
  EXPECT_FALSE(state.gameRunning);
}

TEST_F(PlaytestTest, TheCheckoutsPlayerIsStaleWhenAnySourceBelowEngineOrPlayerIsNewer) {
  editorResources.dir = (dir / "src").string();
  const fs::path binary = dir / "src/build/runner";
  EnvOverride bin("TOVEK_GAME_BIN", binary.c_str());
  std::string reason;
  EXPECT_TRUE(Editor_GameBinaryIsStale(&state, &reason));
  EXPECT_EQ(reason, "binary missing");
  const fs::path deep = dir / "src/engine/render/deep/shader.cpp";
  const fs::path test = dir / "src/player/player_test.cpp";
  write_file(deep, "");
  write_file(test, "");
  write_file(dir / "src/engine/notes.md", "");
  write_file(binary, "");
  auto set_time = [](const fs::path& path, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  set_time(binary, 2000);
  set_time(deep, 2000);  // the same time is not newer
  set_time(test, 3000);  // tests never make it stale
  set_time(dir / "src/engine/notes.md", 3000);
  reason.clear();
  EXPECT_FALSE(Editor_GameBinaryIsStale(&state, &reason));
  set_time(deep, 2001);
  EXPECT_TRUE(Editor_GameBinaryIsStale(&state, &reason));
  EXPECT_EQ(reason, "shader.cpp changed");
}

TEST_F(PlaytestTest, TheCollidersTogglePatchesOnlyItsKeyAndTellsALinkedGame) {
  const fs::path project = fs::path(state.projectDir) / "project.json";
  write_file(project, R"({"name": "Keep", "custom": {"a": 1}, "physics": {"gravity": 5, "debug_draw": true}})");
  state.project.debug_draw = true;
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  RemoteGame_Attach(fds[1]);
  remote.connected = true;
  state.gameRunning = true;
  Editor_ToggleGameColliders(&state);
  state.gameRunning = false;
  EXPECT_FALSE(state.project.debug_draw);
  EXPECT_EQ(Logged("Colliders hidden in the game"), 1);
  const std::string text = read_file(project);
  EXPECT_NE(text.find("\"custom\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"gravity\": 5"), std::string::npos) << text;
  EXPECT_NE(text.find("\"debug_draw\": false"), std::string::npos) << text;
  char buffer[256] = {};
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer - 1), ssize_t(std::string("debug-draw false\n").size()));
  EXPECT_STREQ(buffer, "debug-draw false\n");

  // A file that does not parse is left alone.
  write_file(project, "{broken");
  Editor_ToggleGameColliders(&state);
  EXPECT_EQ(Logged("Could not save project.json"), 1);
  EXPECT_EQ(read_file(project), "{broken");
  close(fds[0]);
}

TEST_F(PlaytestTest, ASavedSceneIsReloadedOnlyInALinkedGame) {
  ASSERT_NE(sceneSavedHook, nullptr);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  RemoteGame_Attach(fds[1]);
  state.gameRunning = true;
  sceneSavedHook(&state, "scenes/a.json");  // attached but not connected: nothing
  remote.connected = true;
  sceneSavedHook(&state, "scenes/a.json");
  state.gameRunning = false;
  char buffer[256] = {};
  EXPECT_GT(read(fds[0], buffer, sizeof buffer - 1), 0);
  EXPECT_STREQ(buffer, "reload-scene scenes/a.json\n");
  close(fds[0]);
}

}  // namespace

// The game's window opens beside the editor where there is room; else over
// the viewport's area, scaled down to fit it when larger, so that it never
// covers the code view or the inspector beside the viewport.
TEST(PlaytestWindowPlace, BesideTheEditorElseOverTheViewportScaledToFit) {
  struct Row {
    Playtest_Rect editor, screen, viewport;
    int w, h;
    Playtest_Rect want;
  };
  const Playtest_Rect viewport{320, 128, 880, 545};  // the Default layout's at 1600x900
  const Row rows[] = {
      // Room on the right of a narrow editor.
      {{0, 40, 1200, 900}, {0, 0, 2560, 1440}, viewport, 1280, 720, {1200, 40, 1280, 720}},
      // No room on the right, room on the left.
      {{1300, 0, 1200, 900}, {0, 0, 2560, 1440}, viewport, 1280, 720, {20, 0, 1280, 720}},
      // The editor fills its screen: over the viewport, scaled to its width.
      {{0, 0, 1600, 900}, {0, 0, 1600, 900}, viewport, 1280, 720, {320, 153, 880, 495}},
      // A taller game is scaled to the viewport's height.
      {{0, 0, 1600, 900}, {0, 0, 1600, 900}, viewport, 720, 1280, {607, 128, 306, 545}},
      // A game smaller than the viewport keeps its size, centred in it.
      {{0, 0, 1600, 900}, {0, 0, 1600, 900}, viewport, 640, 360, {440, 220, 640, 360}},
      // A second screen to the right; the game stays on the editor's screen, low enough to fit.
      {{1920, 800, 1000, 600}, {1920, 0, 2560, 1440}, viewport, 1280, 720, {2920, 720, 1280, 720}},
  };
  for (const Row& r : rows) {
    const Playtest_Rect got = Playtest_GameWindowPlace(r.editor, r.screen, r.viewport, r.w, r.h);
    EXPECT_EQ(got, r.want) << r.editor.x << " " << r.w << "x" << r.h << " -> " << got.x << "," << got.y << " " << got.w
                           << "x" << got.h;
  }
}
