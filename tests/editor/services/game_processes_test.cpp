// The build and game children in the frame: their lines reach the console,
// their ends are noticed without waiting, a build's follow-up runs only after
// success, and the live link is polled at its pace. Children are waited on by
// their events (output ready, exit), never by sleeping; time is injected.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/playtest/remote_game.h"
#include "editor/shell/editor_state.h"
#include "editor/services/game_processes.h"
#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;
using tovek::process::LinePipe;
using tovek::process::SpawnOptions;

namespace {

// One millisecond in the injected clock's units.
constexpr int64_t PROC_MS = 1'000'000;
int64_t procNow = 0;
int64_t proc_clock() { return procNow; }

// Blocks until the child has exited, without reaping it (the frame does).
void wait_exit_event(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child unreaped, so Editor_PollProcesses can still collect it and read its
  // status. EINTR is retried, and any other error ends the wait.
  while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

// Blocks until the descriptor has data or its end.
void wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Infinite timeout. A hang-up also wakes poll, so this returns at end of file too.
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

SpawnOptions shell(const std::string& script) {
  SpawnOptions o;
  o.program = "sh";
  o.args = {"-c", script};
  return o;
}

int count_lines(const EditorState& s, Editor_LogLevel level, const std::string& text) {
  return int(std::count_if(s.log.begin(), s.log.end(),
                           [&](const LogEntry& e) { return e.level == level && e.message == text; }));
}

class GameProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fatal level silences the log on stderr. Ignoring SIGPIPE keeps a write to an exited child
    // from killing the test process. Hooks and the remote link are reset so each test installs
    // only its own.
    Log_SetStderrLevel(LogLevel::Fatal);
    tovek::process::ignore_sigpipe();
    procNow = 100'000 * PROC_MS;
    Time_SetClock(proc_clock);
    remote = Remote_Game{};
    procsLaunchGame = nullptr;
    procsExportStandalone = nullptr;
    RemoteGame_Install();
    procsDebuggerStopped = nullptr;
  }
  void TearDown() override {
    RemoteGame_Detach();
    Time_SetClock(nullptr);
    procsLaunchGame = nullptr;
    procsExportStandalone = nullptr;
    procsLinkLine = nullptr;
    procsDebuggerStopped = nullptr;
    Log_SetStderrLevel(LogLevel::Info);
  }
  EditorState state;
};

// --- The line reader ---------------------------------------------------------------

TEST_F(GameProcessesTest, DrainPipeHandsOverWholeLinesAndTheLastPartOneAtTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  LinePipe reader(fds[0]);
  std::vector<std::string> lines;
  auto take = [&](std::string_view l) { lines.emplace_back(l); };
  // "\r\n" ends a line without its "\r". "tw" has no end yet and is held until more bytes come.
  ASSERT_EQ(write(fds[1], "one\r\ntw", 7), 7);
  EXPECT_TRUE(tovek::process::drain_pipe(&reader, take));
  EXPECT_EQ(lines, std::vector<std::string>{"one"});
  // This completes "two", keeps an empty line as an empty string, and holds "three" without an
  // end.
  ASSERT_EQ(write(fds[1], "o\n\nthree", 8), 8);
  EXPECT_TRUE(tovek::process::drain_pipe(&reader, take));
  close(fds[1]);
  // At end of file the held tail is handed over as a last line, the pipe closes, and every later
  // call returns false.
  EXPECT_FALSE(tovek::process::drain_pipe(&reader, take));  // the end: the rest, then closed
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));
  EXPECT_FALSE(reader.open());
  EXPECT_FALSE(tovek::process::drain_pipe(&reader, take));
}

TEST_F(GameProcessesTest, DrainPipeKeepsLinesPastItsBudgetForTheNextCall) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  LinePipe reader(fds[0]);
  std::vector<std::string> lines;
  auto take = [&](std::string_view l) { lines.emplace_back(l); };
  // A budget of one MiB and three lines: each call hands over at most three lines.
  const tovek::process::DrainBudget threeLines{1 << 20, 3};
  ASSERT_EQ(write(fds[1], "1\n2\n3\n4\n5\npart", 14), 14);
  EXPECT_TRUE(tovek::process::drain_pipe(&reader, take, threeLines));
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3"}));
  // Two whole lines are still waiting after the first call.
  EXPECT_TRUE(reader.holding());
  EXPECT_TRUE(tovek::process::drain_pipe(&reader, take, threeLines));
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // "part" is still buffered but has no newline, so holding() is false: it reports only complete
  // lines waiting.
  EXPECT_FALSE(reader.holding());
  // A byte budget reads that much and no more: the line ends in a later call.
  ASSERT_EQ(write(fds[1], "ial\nnext\n", 9), 9);
  // Two bytes per call: the first reads "ia" and ends no line, the second reads "l\n" and
  // completes "partial".
  EXPECT_TRUE(tovek::process::drain_pipe(&reader, take, tovek::process::DrainBudget{2, 10}));
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_TRUE(tovek::process::drain_pipe(&reader, take, tovek::process::DrainBudget{2, 10}));
  EXPECT_EQ(lines.back(), "partial");
  close(fds[1]);
  while (tovek::process::drain_pipe(&reader, take, threeLines)) {
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3", "4", "5", "partial", "next"}));
}

TEST_F(GameProcessesTest, AFloodOfGameLinesLeavesExactlyTheLastOnesInOrder) {
  ASSERT_TRUE(Procs_StartGame(&state, shell("seq -f 'line %.0f' 30000")));
  while (state.gamePipe.open()) {
    // Waits only when no complete line is held, since held lines must be drained without blocking
    // on the pipe.
    if (!state.gamePipe.holding()) wait_readable(state.gamePipe.fd());
    Editor_PollProcesses(&state);
  }
  // The console is capped at EDITOR_LOG_MAX, so most of the 30000 lines are gone.
  ASSERT_EQ(state.log.size(), EDITOR_LOG_MAX);
  // The game's last lines, in order, and nothing else but the exit line.
  std::vector<std::string> game;
  for (const LogEntry& e : state.log)
    if (e.message.starts_with("[game] ")) game.push_back(e.message);
  ASSERT_GE(game.size(), EDITOR_LOG_MAX - 1);
  // With N game lines kept, the first is number 30000 - N + 1 and the last is 30000, with no gaps.
  // At most one entry, the exit line, is not from the game.
  for (size_t i = 0; i < game.size(); ++i)
    EXPECT_EQ(game[i], "[game] line " + std::to_string(30000 - game.size() + 1 + i));
}

TEST_F(GameProcessesTest, ALinkReplyThatLogsKeepsItsPlaceAmongTheGamesLines) {
  // One read brings lines, a reply that logs, and more lines.
  ASSERT_TRUE(Procs_StartGame(&state, shell("printf 'a\\n@tovek:reloaded s.json\\nb\\n'")));
  while (state.gamePipe.open()) {
    wait_readable(state.gamePipe.fd());
    Editor_PollProcesses(&state);
  }
  std::vector<std::string> messages;
  for (const LogEntry& e : state.log) messages.push_back(e.message);
  // Keeps the first three entries, which drops the later exit line.
  messages.resize(3);
  EXPECT_EQ(messages, (std::vector<std::string>{"[game] a", "Reloaded in the running game: s.json", "[game] b"}));
}

TEST_F(GameProcessesTest, TheGamesWarningsAndErrorsReachTheCodeEditorAndOtherLinesDoNot) {
  static std::vector<std::string> reports;
  reports.clear();
  editorRuntimeReport = [](std::string_view text, bool warning, std::string_view origin) {
    reports.push_back(std::string(origin) + (warning ? " warn " : " error ") + std::string(text));
  };
  // Started before the game, with LaunchGame as follow-up. The loop runs until both children are
  // done.
  ASSERT_TRUE(Procs_StartBuild(&state, shell("echo 'build: error 1'"), Build_Followup::LaunchGame, 0));
  ASSERT_TRUE(Procs_StartGame(&state, shell("printf 'fine\\nscripts/a.lua:3: WARNING slow\\nscripts/b.lua:9: error boom\\n'")));
  while (state.gamePipe.open() || state.building) {
    if (state.gamePipe.open()) wait_readable(state.gamePipe.fd());
    Editor_PollProcesses(&state);
  }
  editorRuntimeReport = nullptr;
  // Only the game's warning and error lines reach the hook, tagged "game". "fine" does not, and
  // the build's line only goes to the console, at Error.
  EXPECT_EQ(reports, (std::vector<std::string>{"game warn scripts/a.lua:3: WARNING slow",
                                               "game error scripts/b.lua:9: error boom"}));
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Error, "[build] build: error 1"), 1);
}

TEST_F(GameProcessesTest, AnErrorRepeatedEveryFrameIsOneConsoleLineThatCounts) {
  static int reports = 0;
  reports = 0;
  editorRuntimeReport = [](std::string_view, bool, std::string_view) { ++reports; };
  // The player gives the trace with the first report only, then the line.
  const std::string error = "[ERROR] Error in update() for 'scripts/a.lua': scripts/a.lua:3: boom";
  // One error, a two-line trace, "tick", then the same error 115 more times (i from 1 to 115),
  // which makes 116 in all, then "done".
  ASSERT_TRUE(Procs_StartGame(
      &state, shell("echo \"" + error + "\"; printf 'stack traceback:\\n\\t[C]: in ?\\n'; echo tick; i=1; "
                    "while [ $i -lt 116 ]; do echo \"" + error + "\"; i=$((i+1)); done; echo done")));
  while (state.gamePipe.open()) {
    if (!state.gamePipe.holding()) wait_readable(state.gamePipe.fd());
    Editor_PollProcesses(&state);
  }
  editorRuntimeReport = nullptr;
  std::vector<std::string> lines;
  for (const LogEntry& e : state.log)
    if (e.message.starts_with("[game] ")) lines.push_back(Editor_LogText(e));
  // Repeats fold into the first line with a count even though other lines came between them. The
  // trace lines are logged once.
  EXPECT_EQ(lines, (std::vector<std::string>{"[game] " + error + " (x116)", "[game] stack traceback:",
                                             "[game] \t[C]: in ?", "[game] tick", "[game] done"}));
  EXPECT_EQ(reports, 116);  // the code editor's diagnostic counts every one
}

TEST_F(GameProcessesTest, TheUnendedLastBytesOfTheGamesOutputAreLoggedAsTheyAreAtInfo) {
  const struct {
    const char* printf;
    const char* logged;
  } cases[] = {
      {"@tovek:hello", "[game] @tovek:hello"},  // no reply: the link hears nothing
      {"fatal error ", "[game] fatal error "},  // no level from its words, and kept whole
  };
  for (const auto& c : cases) {
    state.log.clear();
    // "a warning" has a newline and takes Warn from its words. The case's text is the unended
    // tail.
    ASSERT_TRUE(Procs_StartGame(&state, shell(std::string("printf 'a warning\\n") + c.printf + "'")));
    while (state.gamePipe.open()) {
      wait_readable(state.gamePipe.fd());
      Editor_PollProcesses(&state);
    }
    EXPECT_EQ(count_lines(state, Editor_LogLevel::Warn, "[game] a warning"), 1) << c.printf;
    // An unended tail is logged whole at Info, trailing space included. "@tovek:hello" is not
    // taken as a reply and leaves the link unconnected.
    EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, c.logged), 1) << c.printf;
    EXPECT_FALSE(remote.connected) << c.printf;
    Procs_StopGame(&state);
  }
}

// --- Builds -------------------------------------------------------------------------

TEST_F(GameProcessesTest, BuildExitingThreeLogsItsLinesAndTheFailureAndLaunchesNothing) {
  static int launches;
  launches = 0;
  procsLaunchGame = [](EditorState*) { ++launches; };
  // The build writes, then blocks on a FIFO until the test lets it end.
  const fs::path dir = Test_TempDir("tovek_build_");
  const std::string fifo = (dir / "go").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The build prints to stdout and stderr, then blocks reading the FIFO until the test writes to
  // it, so its mid-run state can be checked.
  ASSERT_TRUE(Procs_StartBuild(&state, shell("echo compiling; echo 'main.c:1: error' >&2; read x < " + fifo + "; exit 3"),
                               Build_Followup::LaunchGame, 0));
  EXPECT_FALSE(Procs_StartBuild(&state, shell("exit 0"), Build_Followup::LaunchGame, 0));  // one at a time
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Error, "A build is already running"), 1);

  std::string seen;
  // Stderr lines are logged at Error with the "[build] " prefix, stdout lines at Info.
  while (count_lines(state, Editor_LogLevel::Error, "[build] main.c:1: error") == 0) {
    wait_readable(state.buildPipe.fd());
    Editor_PollProcesses(&state);
  }
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, "[build] compiling"), 1);
  EXPECT_TRUE(state.building);  // still running: nothing more this frame

  const pid_t pid = state.buildProcess.pid();
  // Opening the FIFO for writing blocks until the build's read has it open.
  const int go = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(go, 0);
  ASSERT_EQ(write(go, "x\n", 2), 2);
  close(go);
  wait_exit_event(pid);
  Editor_PollProcesses(&state);
  // The first poll notices the exit. The second must not log the failure again, so the count stays
  // one.
  Editor_PollProcesses(&state);
  EXPECT_FALSE(state.building);
  EXPECT_FALSE(state.buildPipe.open());
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Error, "Build failed (exit 3) - see errors above; not launching"), 1);
  EXPECT_EQ(launches, 0);
  EXPECT_FALSE(state.gameRunning);
  fs::remove_all(dir);
}

TEST_F(GameProcessesTest, EachFollowupRunsOnlyAfterASuccessfulBuild) {
  static std::vector<std::string> calls;
  calls.clear();
  procsLaunchGame = [](EditorState*) { calls.push_back("launch"); };
  procsExportStandalone = [](EditorState*, bool continuing, int preset) {
    calls.push_back("export " + std::to_string(continuing) + " " + std::to_string(preset));
  };
  struct Case {
    Build_Followup then;
    int preset;
    int64_t tookMs;
    std::string durationLine;
    std::vector<std::string> calls;
    std::string extraLine;
  };
  const Case cases[] = {
      {Build_Followup::LaunchGame, 0, 2340, "Build succeeded in 2.3s", {"launch"}, ""},
      {Build_Followup::Export, 4, 960, "Build succeeded in 1.0s", {"export 1 4"}, ""},
      {Build_Followup::Notarize, 0, 49, "Build succeeded in 0.0s", {},
       "Notarized and stapled: the app is ready to distribute"},
  };
  for (const Case& c : cases) {
    state.log.clear();
    calls.clear();
    // Per case: a follow-up and the preset passed to export, how long the build takes on the
    // clock, the duration line expected, the hooks expected to run, and an optional extra line.
    ASSERT_TRUE(Procs_StartBuild(&state, shell("exit 0"), c.then, c.preset));
    wait_exit_event(state.buildProcess.pid());
    // Moved after the exit and before the poll, so the measured duration is exactly tookMs.
    // Rounded to tenths: 2340 ms is 2.3s, 960 ms is 1.0s and 49 ms is 0.0s.
    procNow += c.tookMs * PROC_MS;
    Editor_PollProcesses(&state);
    EXPECT_FALSE(state.building);
    EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, c.durationLine), 1) << c.durationLine;
    // Export is called with continuing set and the build's preset. Notarize calls neither hook and
    // logs its own line instead.
    EXPECT_EQ(calls, c.calls);
    if (!c.extraLine.empty()) {
      EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, c.extraLine), 1);
    }
  }
}

// --- The game -----------------------------------------------------------------------

TEST_F(GameProcessesTest, LaunchAfterBuildDrainsTheGamesFirstLineInTheSameFrameAndLogsItsExitOnce) {
  // The player refuses a "--project" without a value: one line, exit 2.
  procsLaunchGame = [](EditorState* s) {
    SpawnOptions o;
    o.program = TOVEK_RUNNER_EXE;
    o.args = {"--project"};
    ASSERT_TRUE(Procs_StartGame(s, o));
    // Waiting here means the player's first output is readable before this same poll drains the
    // game pipe.
    wait_readable(s->gamePipe.fd());  // its first output is there for this frame
  };
  ASSERT_TRUE(Procs_StartBuild(&state, shell("exit 0"), Build_Followup::LaunchGame, 0));
  wait_exit_event(state.buildProcess.pid());
  Editor_PollProcesses(&state);
  // The player may already have exited within that poll, so either state is accepted.
  ASSERT_TRUE(state.gameRunning || count_lines(state, Editor_LogLevel::Info, "Game process exited (exit code: 2)") == 1);
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, "[game] [Player] --project needs a value"), 1);

  if (state.gameRunning) {
    EXPECT_GE(remote.writer, 0);  // the link is attached while the game runs
    wait_exit_event(state.gameProcess.pid());
  }
  // Extra polls must leave the link detached (writer -1) and the exit line logged exactly once.
  for (int frame = 0; frame < 3; ++frame) Editor_PollProcesses(&state);
  EXPECT_FALSE(state.gameRunning);
  EXPECT_EQ(remote.writer, -1);
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, "Game process exited (exit code: 2)"), 1);
}

TEST_F(GameProcessesTest, LiveLinkLinesGoToTheLinkAndOthersToTheConsole) {
  // Returning true consumes the line for the link, so it never reaches the console.
  procsLinkLine = [](EditorState*, std::string_view line) { return line.starts_with("tree-same"); };
  ASSERT_TRUE(Procs_StartGame(&state, shell("echo tree-same; echo hello world")));
  const pid_t pid = state.gameProcess.pid();
  // The child has already exited, so polling until the pipe closes drains all its output and logs
  // its exit.
  wait_exit_event(pid);
  while (state.gamePipe.open()) Editor_PollProcesses(&state);
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, "[game] hello world"), 1);
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, "[game] tree-same"), 0);
  EXPECT_EQ(count_lines(state, Editor_LogLevel::Info, "Game process exited (exit code: 0)"), 1);
}

}  // namespace
