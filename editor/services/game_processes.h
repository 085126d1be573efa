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
// The live link (editor/playtest/remote_game.h installs these): attach it to
// a launched game's standard input, drop it, and run its per-frame polls.
extern void (*procsLinkAttach)(int writer);
extern void (*procsLinkDetach)();
extern void (*procsLinkUpdate)(EditorState* state);
// Whether the script debugger is stopped at a breakpoint.
using Procs_DebuggerStoppedProc = bool (*)();
extern Procs_DebuggerStoppedProc procsDebuggerStopped;

// How long a stopped game has to end after the termination signal before it
// is killed (50 ms; tests lengthen it).
extern int procsStopGraceMs;

// --- Starting ---------------------------------------------------------------------

// Starts a build child with its stdout and stderr in `buildPipe`; sets
// `building`, `buildThen`, `buildExportPreset` and `buildStartedNs`. Refuses
// while a build runs. False (with an Error line) when it did not start.
bool Procs_StartBuild(EditorState* state, const tovek::process::SpawnOptions& options, Build_Followup then,
                      int exportPreset);
// Starts the game child with its output in `gamePipe` and its standard input
// as the live link's writer; sets `gameRunning`. A game still running is
// stopped first. False (with an Error line) when it did not start.
bool Procs_StartGame(EditorState* state, const tovek::process::SpawnOptions& options);
// Stops a running game: the termination signal, at most 50 ms for it to end,
// then the kill signal; the process is reaped either way and the link
// dropped. The output pipe stays for the game poll to read to its end. False
// when no game ran.
bool Procs_StopGame(EditorState* state);

// --- The frame ----------------------------------------------------------------------

// A logged output line is cut after this many bytes (and "…" added).
inline constexpr size_t PROCS_LOG_LINE_LIMIT = 16 * 1024;

// What a frame takes of a child's output: at most this many bytes and lines.
// More waits in the pipe (and the child with it) for the next frames.
inline constexpr size_t PROCS_DRAIN_BYTES = 128 * 1024;
inline constexpr size_t PROCS_DRAIN_LINES = 2048;

// Reads a child's output pipe without blocking, within the frame's budget:
// game lines that belong to the live link go to it, every other non-blank
// line to the console as "[<label>] <line>" (cut at PROCS_LOG_LINE_LIMIT), at
// Error when it holds "error" (any letter case), else at Warn when it holds
// "warn", else at Info; a game's Warn and Error lines also go to
// editorRuntimeReport. The stream's last bytes without a line feed are
// logged as they are, at Info. Of more console lines in a row than the console
// keeps, only those it keeps are logged.
void Procs_DrainPipe(EditorState* state, tovek::process::LinePipe* pipe, const char* label);
// Build output and end, game output and exit, then the live-link poll: the
// frame's process steps in their order.
void Editor_PollProcesses(EditorState* state);
void Editor_PollBuild(EditorState* state);
void Editor_PollGame(EditorState* state);
