#pragma once
// Crash reports. When the process dies of a fatal signal or a failed
// assertion it leaves a plain-text report in the crash folder: the program
// and version, the time, the reason, a symbolised stack and the most recent
// log lines. The report is written from inside the dying process, on an
// alternate signal stack, with pre-allocated memory and plain system calls
// only. One report at most is written per process.
//
// Start-up order: Assert_SetFailureProc(Crash_AssertionFailure) and
// Crash_Logger() before anything else runs, then Crash_SetDir as soon as the
// crash folder is known (it also installs the fatal-signal handlers).

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "engine/base/log.h"

// --- Assertion failures -----------------------------------------------------

// The process-wide assertion-failure procedure: called with a prefix
// ("assertion failed", "panic", ...), a message (may be empty) and where the
// failure happened. It must not return.
using AssertionFailureProc = void (*)(std::string_view prefix, std::string_view message,
                                      const std::source_location& location);

// Installs the assertion-failure procedure; nullptr restores the default one.
void Assert_SetFailureProc(AssertionFailureProc proc);

// Runs the installed assertion-failure procedure (the default one when none
// is installed, or when the installed one returns).
[[noreturn]] void Assert_Failure(std::string_view prefix, std::string_view message = {},
                                 const std::source_location& location = std::source_location::current());

// The default behaviour: prints "file(line:column) prefix: message" on
// standard error and traps.
[[noreturn]] void default_assertion_failure(std::string_view prefix, std::string_view message,
                                            const std::source_location& location);

// Checks a condition that must hold; a failure goes to the assertion-failure
// procedure with the condition's text as the message.
#define TOVEK_ASSERT(condition)                                     \
  do {                                                              \
    if (!(condition)) Assert_Failure("assertion failed", #condition); \
  } while (0)

// --- The crash reporter ------------------------------------------------------

inline constexpr int CRASH_RECENT_LINES = 48;       // lines kept for the report
inline constexpr int CRASH_RECENT_LINE_BYTES = 240;  // bytes kept of each line
inline constexpr int CRASH_HEADER_BYTES = 512;
inline constexpr int CRASH_PATH_BYTES = 1024;
inline constexpr int CRASH_ALT_STACK_BYTES = 65536;

// The assertion-failure procedure that writes a crash report with the reason
// "prefix: message (file(line:column) procedure)" (or without ": message"
// when it is empty), then hands over to the default behaviour, whose trap
// ends the process without a second report.
[[noreturn]] void Crash_AssertionFailure(std::string_view prefix, std::string_view message,
                                         const std::source_location& location);

// Hooks the crash reporter into the engine logger: every line at or above
// `minLevel` is also noted for the report as "[Level] text". Installed once;
// later calls do nothing.
void Crash_Logger(LogLevel minLevel = LogLevel::Info);

// Keeps one line for the next report (the last 48 are kept, each cut to 240
// bytes, line breaks turned into blanks). No allocation, no lock; callable
// from any thread.
void Crash_Note(std::string_view text);

// Prepares the report: its header (application name, version, platform) and
// its file "crash-<unix seconds>-<pid>.txt" in `dir` (created when missing);
// keeps only the 20 greatest "crash-" names in the folder; installs the
// fatal-signal handlers on a 64 KiB alternate stack (once). With an empty
// folder the report goes to standard error only.
void Crash_SetDir(std::string_view dir, std::string_view appName, std::string_view version);

// The crash folder (the one given to Crash_SetDir, or Crash_UseDir), empty
// when none is set. Pending reports are read from it and dismissed in it.
const std::string& Crash_Dir();
// Sets only the crash folder, without preparing a report or installing
// handlers: for tools that look at the reports of a folder.
void Crash_UseDir(std::string_view dir);

// The report file's path as prepared by Crash_SetDir; empty without a folder.
std::string_view Crash_ReportPath();

// Makes the process crash so that the reporter can be tried: notes
// "crash test: <kind>", then "segv" writes through an invalid address,
// "panic" fails an assertion with "panic" and "crash test", "abort" aborts.
// Any other kind does nothing more.
void Crash_TestCrash(std::string_view kind);

// The handler of fatal signals and the report writer's two halves. They use
// async-signal-safe calls only.
void crash_signal(int signal);
void crash_write_report(const char* reason);
void crash_write_tail(int64_t fd);
