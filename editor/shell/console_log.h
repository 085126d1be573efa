#pragma once
// The editor's console log: every part of the editor reports to the user
// through Editor_Log, which leaves a crash breadcrumb, stamps the line with the
// UTC time of day and appends it to a log capped at 500 lines. Game scripts
// running inside the editor reach the same log through the script log sink.
// Main thread only.

#include <cstdint>
#include <ctime>
#include <string>
#include <deque>
#include <string_view>

// A console line's level. (The engine's logger has its own LogLevel; these
// are the three the console shows.)
enum class Editor_LogLevel : uint8_t { Info = 0, Warn = 1, Error = 2 };

// "Info", "Warn" or "Error".
const char* Editor_LogLevelName(Editor_LogLevel level);

struct LogEntry {
  std::string time;  // "hh:mm:ss", UTC time of day (of the latest repeat)
  Editor_LogLevel level = Editor_LogLevel::Info;
  std::string message;
  int64_t repeats = 1;  // how often the line came (see Editor_LogCounted)
};

// The line as the console shows it: a repeated line carries " (x<count>)" at
// the end of its first line.
std::string Editor_LogText(const LogEntry& entry);

inline constexpr size_t EDITOR_LOG_MAX = 500;
// A console line keeps at most this many bytes (also on standard error and in
// the crash breadcrumb); a longer one is cut by Editor_LogCut.
inline constexpr size_t EDITOR_LOG_LINE_MAX = 65536;

// `text` when it has at most `max` bytes; else its start (never ending inside
// a UTF-8 character) and " [... N more bytes]", `max` bytes at most in all.
// `fullSize`, when larger, is the length of the whole text of which `text`
// is the start.
std::string Editor_LogCut(std::string_view text, size_t max, size_t fullSize = 0);

// The console's lines, oldest first; a new line past the cap drops the
// oldest without moving the rest.
using Editor_LogLines = std::deque<LogEntry>;

struct EditorState;

// Appends one formatted line (printf verbs) to the editor's console log (also
// echoed to standard error). Never more than 500 lines are kept: the oldest
// is dropped when the 501st arrives; each is cut to EDITOR_LOG_LINE_MAX.
void Editor_Log(EditorState* state, Editor_LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The writer behind it, for a given log: the crash breadcrumb
// "[<Level>] <message>", then the time-stamped line.
void Editor_LogTo(Editor_LogLines* log, Editor_LogLevel level, std::string_view message);

// How far back a repeated line is looked for.
inline constexpr size_t EDITOR_LOG_REPEAT_WINDOW = 64;

// For output that can come every frame (a game's errors and warnings): a
// Warn or Error line whose first line equals that of one of the last
// EDITOR_LOG_REPEAT_WINDOW lines at the same level counts on that line
// instead of being added again; anything else is added as Editor_LogTo does.
void Editor_LogCounted(EditorState* state, Editor_LogLevel level, std::string_view message);

// The wall clock the time stamps read; tests put in their own.
using Editor_LogClockProc = timespec (*)();
extern Editor_LogClockProc editorLogClock;

// "hh:mm:ss" of the UTC second of the day that `unixSeconds` falls in.
std::string Editor_LogTimeOfDay(int64_t unixSeconds);

// --- Script lines ----------------------------------------------------------

// Where script lines reporting a problem also go, so the code editor can mark
// the script line they name: (text, warning flag, where the script ran:
// "game", "simulation" or "editor"). Nil until code intelligence installs it.
using Editor_RuntimeReportProc = void (*)(std::string_view text, bool warning, std::string_view origin);
extern Editor_RuntimeReportProc editorRuntimeReport;

// The procedure for the engine's script log sink, for the scripts of the
// editor's own copy of the scenes: writes (level number, text) to
// GlobalEditor's log as "[Lua] <text>" (the game's own lines read
// "[game] <text>"), Warn for level 20, Error from 30, Info below; levels from
// 20 are also handed to editorRuntimeReport with their origin, "simulation"
// while the editor simulates, else "editor".
void Editor_ScriptLogSink(int level, std::string_view text);
// Points the engine's script log sink at Editor_ScriptLogSink (false: removes it).
void Editor_InstallScriptLogSink(bool install = true);
