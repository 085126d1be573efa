/*
 * Runs at most one update check at a time. UpdateCheck_Start puts a heap Update_Job in the global
 * `update` and gives it to update_worker on its own thread; the worker fetches the feed with curl
 * through System_Run and sets `done` last. UpdateCheck_Poll, called from the frame, takes a
 * finished job, picks the newest release with update_parse, compares it with TOVEK_VERSION, logs
 * the outcome and deletes the job. UpdateCheck_Stop cancels, joins and drops the job instead. The
 * job's cancel token is also reached by an atexit hook, so curl is killed if the process exits
 * during a check.
 */
#include "editor/services/update_check.h"

#include <cstdlib>
#include <memory_resource>

#include "editor/shell/console_log.h"
#include "editor/shell/settings.h"
#include "editor/services/system_run.h"
#include "editor/drive/test_drive.h"
#include "engine/base/json.h"
#include "engine/base/version.h"

Update_State update;

namespace {

void update_worker(Update_Job* job) {
  // For curl, -f turns an HTTP error status into a nonzero exit, -sS is silent but still prints
  // errors, -L follows redirects, and -m 15 limits the whole transfer to 15 seconds.
  System_RunResult r =
      System_Run("curl", {"-fsSL", "-m", "15", "-H", "Accept: application/json", job->url}, &job->cancel);
  job->exitCode = r.exitCode;
  // A cancelled run (not started, or ended with 128 + SIGKILL) or any curl failure leaves ok false
  // and body empty.
  if (r.started && r.exitCode == 0) {
    job->body = std::move(r.out);
    job->ok = true;
  }
  // done is written after body, ok and exitCode, so a thread that sees it true also sees those
  // fields; notify_all wakes UpdateCheck_Wait.
  job->done.exchange(true);
  job->done.notify_all();
}

// The process is ending by a way that skips the editor's shutdown (a lost
// display ends it from inside the windowing library): curl must not outlive
// it. Only the kill: the worker is not waited for here.
void end_check_at_exit() {
  // On a job whose curl has not started or has already been reaped, Cancel only marks the job
  // cancelled.
  if (update.job != nullptr) update.job->cancel.Cancel();
}

bool tag_of(const JsonValue* release, std::string_view* tag, std::string_view* page) {
  if (!Json_GetString(release, "tag_name", tag)) return false;
  *page = {};
  Json_GetString(release, "html_url", page);
  return true;
}

}  // namespace

std::string UpdateCheck_FeedURL() {
  const char* env = std::getenv("TOVEK_UPDATE_URL");
  // An empty TOVEK_UPDATE_URL counts as unset.
  if (env && *env) return env;
  return GlobalSettings.update_feed_url;
}

bool UpdateCheck_Off() {
  const char* off = std::getenv("TOVEK_NO_UPDATE_CHECK");
  return off && *off;
}

void UpdateCheck_Start(EditorState* state, bool manual) {
  if (update.job) return;
  const char* env = std::getenv("TOVEK_UPDATE_URL");
  // A feed from the environment overrides both UpdateCheck_Off and the automatic-check conditions
  // below.
  const bool fromEnv = env && *env;
  if (!fromEnv && UpdateCheck_Off()) {
    if (manual) Editor_Log(state, Editor_LogLevel::Info, "Update check is off (TOVEK_NO_UPDATE_CHECK is set)");
    return;
  }
  if (!fromEnv && !manual && (GlobalDrive.active || !GlobalSettings.check_updates)) return;
  // The static initializer registers the exit hook at most once per process, on the first check
  // that gets this far.
  static const bool exitHook = std::atexit(end_check_at_exit) == 0;
  (void)exitHook;
  update.manual = manual;
  // The job belongs to update.job until UpdateCheck_Poll or UpdateCheck_Stop deletes it.
  auto* job = new Update_Job;
  job->url = UpdateCheck_FeedURL();
  update.job = job;
  try {
    job->thread = std::thread(update_worker, job);
  } catch (const std::system_error&) {
    // The job stays stored and never done: no further check in this run.
  }
}

bool update_parse(std::string_view body, std::string* tag, std::string* page) {
  // The parsed tree lives in this arena, which goes away on return, so the chosen views are copied
  // into the output strings first.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(body, &memory);
  if (!root) return false;
  std::string_view bestTag, bestPage;
  bool found = false;
  if (root->kind == JsonKind::Object) {
    found = tag_of(root, &bestTag, &bestPage);
  } else if (root->kind == JsonKind::Array) {
    for (const JsonValue& item : *root) {
      if (item.kind != JsonKind::Object) continue;
      bool draft = false;
      if (Json_GetBool(&item, "draft", &draft) && draft) continue;
      std::string_view t, p;
      if (!tag_of(&item, &t, &p)) continue;
      // With the strict > the first of equal tags wins: for tags 1.0, 1.2, 1.2 with pages a, b, c,
      // the result is 1.2 with page b.
      if (!found || Version_Compare(t, bestTag) > 0) {
        bestTag = t;
        bestPage = p;
        found = true;
      }
    }
  }
  if (!found) return false;
  *tag = std::string(bestTag);
  *page = std::string(bestPage);
  return true;
}

void UpdateCheck_Poll(EditorState* state) {
  Update_Job* job = update.job;
  if (!job || !job->done.load()) return;
  update.job = nullptr;
  std::string tag, page;
  // A failed download and an unreadable reply give the same outcome, which is logged only for a
  // manual check.
  const bool found = job->ok && update_parse(job->body, &tag, &page);
  if (!found) {
    if (update.manual) Editor_Log(state, Editor_LogLevel::Warn, "Could not check for updates (offline?)");
  } else if (Version_Compare(tag, TOVEK_VERSION) > 0) {
    // "v1.4.0" is kept as "1.4.0".
    update.latest = tag.starts_with('v') ? tag.substr(1) : tag;
    update.url = page;
    Editor_Log(state, Editor_LogLevel::Info, "Tovek Editor %s is available (this is %s): %s", update.latest.c_str(),
               TOVEK_VERSION, update.url.c_str());
  } else if (update.manual) {
    Editor_Log(state, Editor_LogLevel::Info, "Tovek Editor %s is up to date", TOVEK_VERSION);
  }
  // The worker's last step is setting done, so this join returns promptly.
  if (job->thread.joinable()) job->thread.join();
  delete job;
}

void UpdateCheck_Wait() {
  // Without a joinable thread the job is never done, so a wait would block forever.
  if (update.job && update.job->thread.joinable()) update.job->done.wait(false);
}

int UpdateCheck_Stop() {
  Update_Job* job = update.job;
  if (!job) return -1;
  // Killing curl ends the worker's System_Run, so the join below returns.
  job->cancel.Cancel();
  if (job->thread.joinable()) job->thread.join();
  const int exitCode = job->exitCode;
  // A job whose worker could not start stays: it is never done, and no
  // further check runs in this process.
  if (job->done.load()) {
    update.job = nullptr;
    delete job;
  }
  return exitCode;
}

void UpdateCheck_OpenReleasePage(EditorState* state) {
  if (update.url.empty()) return;
  System_OpenWebPage(state, update.url, GlobalSettings.release_host);
}
