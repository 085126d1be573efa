#pragma once
// The update check: the release feed is fetched by curl on a worker thread,
// the frame picks the result up (UpdateCheck_Poll), compares the newest
// release with this build and tells the user; a newer version stays in the
// status bar until the editor exits.

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "editor/services/system_run.h"

struct EditorState;

struct Update_Job {
  std::string url;   // the feed address
  std::string body;  // the reply (set by the worker when ok)
  bool ok = false;   // the download succeeded
  int exitCode = -1;  // curl's exit code (128 + signal when it was ended)
  System_RunCancel cancel;
  std::atomic<bool> done{false};  // set last by the worker
  std::thread thread;
};

struct Update_State {
  Update_Job* job = nullptr;  // the running check; at most one
  bool manual = false;        // the running check was asked for by the user
  std::string latest;         // the newest version found (no leading "v"), empty until then
  std::string url;            // its release page
};

extern Update_State update;

// The feed address: TOVEK_UPDATE_URL when set and not empty, else the
// settings' feed.
std::string UpdateCheck_FeedURL();
// True when TOVEK_NO_UPDATE_CHECK is set and not empty: the settings' feed is
// never fetched (test runs set it so that no editor they start reaches the
// network).
bool UpdateCheck_Off();
// Starts a check unless one runs. An automatic check of the settings' feed is
// skipped while a test script runs or while "check_updates" is off; no check
// of it runs while UpdateCheck_Off (a manual one logs why); one of a
// TOVEK_UPDATE_URL feed always runs. A process that exits while a check runs
// (also by exit() from anywhere, as on a lost display) kills its curl on the
// way out.
void UpdateCheck_Start(EditorState* state, bool manual);
// Finishes a check whose worker is done: logs the outcome and keeps a newer
// version. Main thread, once per frame.
void UpdateCheck_Poll(EditorState* state);
// Blocks until the running check's worker is done (tests).
void UpdateCheck_Wait();
// Ends a running check at once (quitting): its curl is killed and reaped, the
// worker joined and the job dropped without a message. Gives curl's exit code
// (128 + SIGKILL when it was ended here), -1 when no check ran.
int UpdateCheck_Stop();

// The newest release of a feed reply: an object's "tag_name", or the
// greatest "tag_name" among an array's objects that are not drafts (the first
// of equals), with its "html_url" (empty when not a string). False when the
// reply holds no such tag.
bool update_parse(std::string_view body, std::string* tag, std::string* page);

// The status bar's update button was clicked: opens the release page when it
// is an https:// page on the configured release host; other addresses are
// logged at Warn and not opened.
void UpdateCheck_OpenReleasePage(EditorState* state);
