#include "editor/services/game_processes.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "editor/shell/editor_state.h"
#include "engine/base/ticker.h"
#include "engine/scene_files/editor_link.h"

Procs_LaunchGameProc procsLaunchGame = nullptr;
Procs_ExportProc procsExportStandalone = nullptr;
Procs_LinkLineProc procsLinkLine = nullptr;
Procs_DebuggerStoppedProc procsDebuggerStopped = nullptr;
int procsStopGraceMs = 50;
void (*procsLinkAttach)(int writer) = nullptr;
void (*procsLinkDetach)() = nullptr;
void (*procsLinkUpdate)(EditorState* state) = nullptr;

namespace {

using tovek::process::ChildProcess;
using tovek::process::LinePipe;
using tovek::process::SpawnOptions;


void link_detach() {
  if (procsLinkDetach) procsLinkDetach();
}

bool contains_word(std::string_view line, std::string_view word) {
  auto it = std::search(line.begin(), line.end(), word.begin(), word.end(),
                        [](char a, char b) { return std::tolower((unsigned char)a) == b; });
  return it != line.end();
}

// Spawns with stdout and stderr in one pipe; the pipe goes to `pipe`.
bool spawn_piped(ChildProcess* process, LinePipe* pipe, SpawnOptions options, bool keepStdin, std::string* error) {
  options.pipe_stdout = true;
  options.merge_stderr = true;
  options.pipe_stdin = keepStdin;
  if (!process->spawn(options, error)) return false;
  *pipe = LinePipe(process->take_stdout());
  return true;
}

}  // namespace

bool Procs_StartBuild(EditorState* state, const SpawnOptions& options, Build_Followup then, int exportPreset) {
  if (state->building) {
    Editor_Log(state, Editor_LogLevel::Error, "A build is already running");
    return false;
  }
  std::string error;
  SpawnOptions grouped = options;
  grouped.new_process_group = true;  // a cancel ends the build's own children too
  if (!spawn_piped(&state->buildProcess, &state->buildPipe, grouped, false, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not start the build (%s): %s", options.program.c_str(),
               error.c_str());
    return false;
  }
  state->building = true;
  state->buildThen = int(then);
  state->buildExportPreset = exportPreset;
  state->buildStartedNs = Time_MonotonicNs();
  return true;
}

bool Procs_StartGame(EditorState* state, const SpawnOptions& options) {
  Procs_StopGame(state);  // never two players, never one left unreaped
  std::string error;
  if (!spawn_piped(&state->gameProcess, &state->gamePipe, options, true, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not start the game (%s): %s", options.program.c_str(),
               error.c_str());
    return false;
  }
  link_detach();  // a link left from an earlier game
  const int writer = state->gameProcess.take_stdin();
  if (procsLinkAttach) procsLinkAttach(writer);
  else if (writer >= 0) ::close(writer);
  state->gameRunning = true;
  return true;
}

bool Procs_StopGame(EditorState* state) {
  if (!state->gameRunning) return false;
  ChildProcess& game = state->gameProcess;
  if (game.running()) {
    ::kill(game.pid(), SIGTERM);
    if (!game.wait(procsStopGraceMs)) {
      game.kill();
      game.wait(-1);  // reaped: no zombie is left behind
    }
  }
  state->gameRunning = false;
  link_detach();
  return true;
}

namespace {

// A drain's run of console lines between two link lines. Each logged line
// pushes the oldest out of the console's EDITOR_LOG_MAX, so of a longer run
// only the last EDITOR_LOG_MAX can stay: the ring keeps those and the rest
// are never formatted or logged.
class ConsoleRun {
 public:
  void add(std::string_view line) {
    if (ring_.empty()) ring_.resize(EDITOR_LOG_MAX);
    size_t slot = (first_ + count_) % EDITOR_LOG_MAX;
    if (count_ == EDITOR_LOG_MAX) first_ = (first_ + 1) % EDITOR_LOG_MAX;
    else ++count_;
    ring_[slot].assign(line);
  }
  void flush(EditorState* state, const char* label) {
    for (size_t i = 0; i < count_; ++i) {
      std::string& line = ring_[(first_ + i) % EDITOR_LOG_MAX];
      log_line(state, label, line, level_of(line));
      if (line.capacity() > 1024) std::string().swap(line);  // a flood of long lines leaves nothing behind
    }
    first_ = count_ = 0;
  }
  static Editor_LogLevel level_of(std::string_view line) {
    return contains_word(line, "error")  ? Editor_LogLevel::Error
           : contains_word(line, "warn") ? Editor_LogLevel::Warn
                                         : Editor_LogLevel::Info;
  }
  static void log_line(EditorState* state, const char* label, std::string_view line, Editor_LogLevel level) {
    // The console keeps a readable head of an endless line.
    std::string cut;
    if (line.size() > PROCS_LOG_LINE_LIMIT) {
      cut = std::string(line.substr(0, PROCS_LOG_LINE_LIMIT)) + "\u2026";
      line = cut;
    }
    Editor_LogCounted(state, level, std::string("[") + label + "] " + std::string(line));
    // The game's problems also reach the code editor, to mark the script lines they name.
    if (level != Editor_LogLevel::Info && editorRuntimeReport && std::string_view(label) == "game")
      editorRuntimeReport(line, level == Editor_LogLevel::Warn, "game");
  }

 private:
  std::vector<std::string> ring_;
  size_t first_ = 0;
  size_t count_ = 0;
};

void drain(EditorState* state, LinePipe* pipe, const char* label, tovek::process::DrainBudget budget) {
  static ConsoleRun run;  // main thread only
  const bool game = std::string_view(label) == "game";
  tovek::process::drain_pipe(
      pipe,
      [&](std::string_view line) {
        if (pipe->unterminated()) {
          // A stream's unended last bytes are no reply and have no level.
          run.flush(state, label);
          if (!line.empty()) ConsoleRun::log_line(state, label, line, Editor_LogLevel::Info);
          return;
        }
        while (!line.empty() && std::isspace((unsigned char)line.back())) line.remove_suffix(1);
        if (line.empty()) return;
        if (game && procsLinkLine) {
          // A reply may log too: the console lines before it go first.
          if (line.starts_with(LINK_REPLY_PREFIX)) run.flush(state, label);
          if (procsLinkLine(state, line)) return;
        }
        run.add(line.substr(0, PROCS_LOG_LINE_LIMIT + 1));
      },
      budget);
  run.flush(state, label);
}

}  // namespace

void Procs_DrainPipe(EditorState* state, LinePipe* pipe, const char* label) {
  drain(state, pipe, label, tovek::process::DrainBudget{PROCS_DRAIN_BYTES, PROCS_DRAIN_LINES});
}

void Editor_PollBuild(EditorState* state) {
  if (!state->building) return;
  Procs_DrainPipe(state, &state->buildPipe, "build");
  ChildProcess& build = state->buildProcess;
  if (!build.try_wait()) return;  // still running
  // The last lines (whatever the pipe holds, up to 1 MiB), then the pipe goes.
  drain(state, &state->buildPipe, "build", tovek::process::DrainBudget{});
  state->buildPipe.close();
  state->building = false;
  const double seconds = double(Time_MonotonicNs() - state->buildStartedNs) / 1e9;
  const int code = build.exit_code();
  const bool failed = build.wait_error() || code != 0;
  build = ChildProcess();
  if (failed) {
    Editor_Log(state, Editor_LogLevel::Error, "Build failed (exit %d) - see errors above; not launching", code);
    return;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Build succeeded in %.1fs", seconds);
  switch (Build_Followup(state->buildThen)) {
    case Build_Followup::LaunchGame:
      if (procsLaunchGame) procsLaunchGame(state);
      break;
    case Build_Followup::Export:
      if (procsExportStandalone) procsExportStandalone(state, true, state->buildExportPreset);
      break;
    case Build_Followup::Notarize:
      Editor_Log(state, Editor_LogLevel::Info, "Notarized and stapled: the app is ready to distribute");
      break;
  }
}

void Editor_PollGame(EditorState* state) {
  if (state->gamePipe.open()) Procs_DrainPipe(state, &state->gamePipe, "game");
  if (!state->gameRunning || !state->gameProcess.try_wait()) return;
  state->gameRunning = false;
  link_detach();
  Editor_Log(state, Editor_LogLevel::Info, "Game process exited (exit code: %d)", state->gameProcess.exit_code());
}

void Editor_PollProcesses(EditorState* state) {
  Editor_PollBuild(state);
  Editor_PollGame(state);
  if (procsLinkUpdate) procsLinkUpdate(state);
}
