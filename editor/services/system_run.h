#pragma once
// Outside programs the editor runs for the user: a program run to its end
// with its standard output and error captured (for worker threads), and the
// desktop's opener for folders and web pages. Programs are started directly, with an
// argument list, never through a shell.

#include <sys/types.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

struct System_RunResult {
  bool started = false;  // false: the program could not be started (see error)
  int exitCode = -1;
  std::string out;    // standard output
  std::string err;    // standard error
  std::string error;  // why it could not be started
};

// Lets another thread end a System_Run early: Cancel kills the program while
// it runs, and a run that has not started yet does not start. The run itself
// reaps the program, so nothing is left behind.
struct System_RunCancel {
  void Cancel();
  bool Cancelled();

  std::mutex mutex;
  pid_t pid = 0;  // the running program, 0 when none
  bool cancelled = false;
};

// Runs the program (looked up along PATH) with the arguments and waits for
// its end, or for `cancel`. Safe to call from any thread. A program ended by
// Cancel gives exit code 128 + SIGKILL; a cancelled run that never started
// gives started false.
System_RunResult System_Run(const std::string& program, const std::vector<std::string>& args,
                            System_RunCancel* cancel = nullptr);

// Starts the desktop opener on a path or address without waiting for it;
// false with the reason when it cannot be started. Tests put in their own.
using System_OpenProc = bool (*)(const std::string& target, std::string* error);
extern System_OpenProc systemOpenProc;
// The default procedure: "xdg-open" with the target.
bool System_XdgOpen(const std::string& target, std::string* error);

// Opens the target; a failure to start the opener is logged as
// "Could not open <target>: <reason>" (Error). Main thread.
bool System_Open(EditorState* state, const std::string& target);

// Whether the address is an "https://" address whose host is `host` (case
// ignored; no user part, no port).
bool Url_IsHttpsOnHost(std::string_view url, std::string_view host);
// Opens a web page that came from outside (a release feed, a tracker
// setting) only when Url_IsHttpsOnHost holds for `host`; anything else is
// logged at Warn and nothing is opened.
bool System_OpenWebPage(EditorState* state, const std::string& url, std::string_view host);
// The part of an address between "://" and the next "/", "?", "#" or "\"
// (its host, with a user or port when given); "" without "://".
std::string Url_Host(std::string_view url);
