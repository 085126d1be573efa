#include "editor/services/game_processes.h"

#include <unistd.h>

#include <utility>

#include "editor/shell/editor_state.h"
#include "engine/base/ticker.h"

Remote_Game remote;
Procs_LaunchGameProc procsLaunchGame = nullptr;
Procs_ExportProc procsExportStandalone = nullptr;
Procs_LinkLineProc procsLinkLine = nullptr;
Procs_DebuggerStoppedProc procsDebuggerStopped = nullptr;

namespace {

using tovek::process::ChildProcess;
using tovek::process::LinePipe;
using tovek::process::SpawnOptions;

constexpr int64_t TREE_INTERVAL_NS = 500'000'000;
constexpr int64_t INSPECT_INTERVAL_NS = 250'000'000;
// A game that does not take a command within this time loses its link.
constexpr int LINK_WRITE_TIMEOUT_MS = 50;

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
  std::string error;
  if (!spawn_piped(&state->gameProcess, &state->gamePipe, options, true, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not start the game (%s): %s", options.program.c_str(),
               error.c_str());
    return false;
  }
  RemoteGame_Detach();  // a link left from an earlier game
  remote.writer = state->gameProcess.take_stdin();
  state->gameRunning = true;
  return true;
}

void Procs_DrainPipe(EditorState* state, LinePipe* pipe, const char* label) {
  const bool game = std::string_view(label) == "game";
  tovek::process::drain_pipe(pipe, [&](std::string_view line) {
    if (game && procsLinkLine && procsLinkLine(state, line)) return;
    Editor_Log(state, Editor_LogLevel::Info, "[%s] %.*s", label, int(line.size()), line.data());
  });
}

void Editor_PollBuild(EditorState* state) {
  if (!state->building) return;
  Procs_DrainPipe(state, &state->buildPipe, "build");
  ChildProcess& build = state->buildProcess;
  if (!build.try_wait()) return;  // still running
  // The last lines, then the pipe goes.
  Procs_DrainPipe(state, &state->buildPipe, "build");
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
  RemoteGame_Detach();
  Editor_Log(state, Editor_LogLevel::Info, "Game process exited (exit code: %d)", state->gameProcess.exit_code());
}

void RemoteGame_Update(EditorState* state) {
  if (state->gameRunning && remote.writer >= 0) {
    if (procsDebuggerStopped && procsDebuggerStopped()) return;
    const int64_t now = Time_MonotonicNs();
    if (now - remote.lastTreeNs > TREE_INTERVAL_NS) {
      remote.lastTreeNs = now;
      RemoteGame_Send(remote.treeHash.empty() ? std::string("tree") : "tree " + remote.treeHash);
    }
    if (!remote.selectedPath.empty() && now - remote.lastInspectNs > INSPECT_INTERVAL_NS) {
      remote.lastInspectNs = now;
      RemoteGame_Send("inspect " + remote.selectedPath);
    }
    // A send above may have dropped the link.
    const std::string highlight = remote.connected ? remote.selectedPath : std::string();
    if (remote.writer >= 0 && highlight != remote.lastHighlight) {
      RemoteGame_Send("highlight " + highlight);
      remote.lastHighlight = highlight;
    }
    return;
  }
  if (!state->gameRunning && remote.writer >= 0) RemoteGame_Detach();
}

void Editor_PollProcesses(EditorState* state) {
  Editor_PollBuild(state);
  Editor_PollGame(state);
  RemoteGame_Update(state);
}

void RemoteGame_Send(std::string_view command) {
  if (remote.writer < 0) return;
  std::string line(command);
  line += '\n';
  if (!tovek::process::write_fd_all(remote.writer, line, LINK_WRITE_TIMEOUT_MS)) RemoteGame_Detach();
}

void RemoteGame_Detach() {
  if (remote.writer >= 0) ::close(remote.writer);
  remote.writer = -1;
  remote.connected = false;
  remote.treeHash.clear();
  remote.lastHighlight.clear();
}
