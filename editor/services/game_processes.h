#pragma once
// The editor's build and game child processes as the frame sees them. Once a
// frame their output goes to the console line by line, their end is noticed
// without ever waiting, a successful build runs what was planned after it,
// and the running game is polled over the live link (its standard input).
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/process/child_process.h"

struct EditorState;

// What follows a successful build (`buildThen`).
enum class Build_Followup : int { LaunchGame = 0, Export = 1, Notarize = 2 };

// The live link to the running game.
struct Remote_Game {
  int writer = -1;            // the game's standard input; -1 while detached
  std::string treeHash;       // hash of the last scene tree the game sent; empty before the first
  std::string selectedPath;   // the remote node selected in the editor; empty for none
  std::string lastHighlight;  // the path last sent with "highlight"
  int64_t lastTreeNs = 0;     // monotonic times of the last "tree" and "inspect" requests
  int64_t lastInspectNs = 0;
  bool connected = false;     // the game said hello
};

extern Remote_Game remote;

// --- Procedures the later play-test and export work installs ------------------------
// Each is nil until then; a nil follow-up does nothing.

// Starts the game (Editor_LaunchGame).
using Procs_LaunchGameProc = void (*)(EditorState* state);
extern Procs_LaunchGameProc procsLaunchGame;
// Continues Export Standalone for the remembered preset (Editor_ExportStandalone).
using Procs_ExportProc = void (*)(EditorState* state, bool continuing, int preset);
extern Procs_ExportProc procsExportStandalone;
// Takes a line of the game's output when it belongs to the live link (true:
// the line is not logged).
using Procs_LinkLineProc = bool (*)(EditorState* state, std::string_view line);
extern Procs_LinkLineProc procsLinkLine;
// Whether the script debugger is stopped at a breakpoint.
using Procs_DebuggerStoppedProc = bool (*)();
extern Procs_DebuggerStoppedProc procsDebuggerStopped;

// --- Starting ---------------------------------------------------------------------

// Starts a build child with its stdout and stderr in `buildPipe`; sets
// `building`, `buildThen`, `buildExportPreset` and `buildStartedNs`. Refuses
// while a build runs. False (with an Error line) when it did not start.
bool Procs_StartBuild(EditorState* state, const tovek::process::SpawnOptions& options, Build_Followup then,
                      int exportPreset);
// Starts the game child with its output in `gamePipe` and its standard input
// as the live link's writer; sets `gameRunning`. False (with an Error line)
// when it did not start.
bool Procs_StartGame(EditorState* state, const tovek::process::SpawnOptions& options);

// --- The frame ----------------------------------------------------------------------

// Reads a child's output pipe without blocking: game lines that belong to the
// live link go to it, every other line to the console as "[<label>] <line>".
void Procs_DrainPipe(EditorState* state, tovek::process::LinePipe* pipe, const char* label);
// Build output and end, game output and exit, then the live-link poll: the
// frame's process steps in their order.
void Editor_PollProcesses(EditorState* state);
void Editor_PollBuild(EditorState* state);
void Editor_PollGame(EditorState* state);
// Polls the running game for its scene tree ("tree", at most twice a
// second), the inspected node ("inspect", at most four times a second) and
// the highlighted node; drops a link whose game has ended.
void RemoteGame_Update(EditorState* state);

// --- The live link ------------------------------------------------------------------

// Writes the command and a line feed to the game; nothing while detached. A
// failed write drops the link.
void RemoteGame_Send(std::string_view command);
// Drops the link: closes the writer and forgets what the game told.
void RemoteGame_Detach();
