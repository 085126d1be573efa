// The update check against a feed served on 127.0.0.1, and the release page
// opener that only opens https:// pages on the configured release host.

#include "editor/services/update_check.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/main_menu.h"
#include "editor/shell/settings.h"
#include "editor/services/system_run.h"
#include "editor/drive/test_drive.h"
#include "engine/base/version.h"
#include "engine/osx/files.h"
#include "tests/editor/services/opener_test_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/services/http_test_server.h"
#include "tests/env_override.h"

namespace {


// Fixture for the update checker. Each test starts from default settings, an empty global update
// record and the recording opener. Each test ends by draining any check still running, so the next
// test never inherits a job or a stale result.
class UpdateCheck : public ::testing::Test {
 protected:
  // The update record is global, so its fields are reset here. Otherwise a version or page found
  // by an earlier test would leak into this one's expectations.
  void SetUp() override {
    GlobalSettings = Editor_DefaultSettings();
    update.latest.clear();
    update.url.clear();
    update.manual = false;
    openedTargets.clear();
    // Swapping the opener makes release pages land in openedTargets instead of being launched;
    // TearDown puts System_XdgOpen back.
    systemOpenProc = OpenerTest_Record;
  }
  void TearDown() override {
    // Wait comes before Poll, so a check a test left running has ended and its outcome is taken
    // off the shared state here, not in the next test.
    UpdateCheck_Wait();
    UpdateCheck_Poll(&state);
    update.latest.clear();
    update.url.clear();
    systemOpenProc = System_XdgOpen;
    GlobalSettings = Editor_DefaultSettings();
    // Some tests mark a script as running to block automatic checks; clearing it lets later tests
    // start checks again.
    GlobalDrive.active = false;
  }
  // Runs one check against the server to its end.
  void run(Http_TestServer& server, bool manual) {
    // The variable's feed overrides the settings' feed and runs even when automatic checks are
    // off, so every run reaches only the local test server.
    setenv("TOVEK_UPDATE_URL", server.url().c_str(), 1);
    // The call order is the one the checker needs: Start publishes a background job in update.job,
    // Wait blocks until it ends, and Poll moves its outcome into the log and update record and
    // clears the job. The asserts check both ends of that sequence.
    UpdateCheck_Start(&state, manual);
    ASSERT_NE(update.job, nullptr);
    UpdateCheck_Wait();
    UpdateCheck_Poll(&state);
    EXPECT_EQ(update.job, nullptr);
  }
  // Log lines come back as level word then message, e.g. "Info …" or "Warn …", which is the form
  // every expectation below uses.
  std::vector<std::string> messages() const { return LogTest_Lines(state); }
  // Both variables start unset; the values a test sets are undone with them.
  EnvOverride feedUrl{"TOVEK_UPDATE_URL", nullptr};
  EnvOverride offSwitch{"TOVEK_NO_UPDATE_CHECK", nullptr};
  // Receives the log lines Poll writes; tests that run several checks clear state.log between them
  // because Poll appends.
  EditorState state;
};

}  // namespace

// update_parse picks the newest non-draft release and keeps its tag text as written, leading v
// included. For 0.3.0, v0.4.0 and 0.3.5 it returns "v0.4.0". On a tie (1.0.0 vs v1.0.0) the first
// entry wins. Non-object entries and non-string tags are skipped, and a non-string html_url yields
// an empty page. A lone object counts as a feed; drafts only, a bare string, non-JSON or an empty
// body find nothing.
TEST(UpdateParse, NewestReleaseOfTheFeed) {
  struct Case {
    const char* body;
    bool found;
    const char* tag;
    const char* page;
  };
  const Case cases[] = {
      {R"([{"tag_name":"9.0.0","draft":true},{"tag_name":"0.2.0","html_url":"http://127.0.0.1/r"}])", true, "0.2.0",
       "http://127.0.0.1/r"},
      {R"([{"tag_name":"0.3.0"},{"tag_name":"v0.4.0","html_url":"u4"},{"tag_name":"0.3.5"}])", true, "v0.4.0", "u4"},
      {R"([{"tag_name":"1.0.0","html_url":"first"},{"tag_name":"v1.0.0","html_url":"second"}])", true, "1.0.0",
       "first"},
      {R"([1, "x", {"name":"no tag"}, {"tag_name":2}, {"tag_name":"0.5.0","draft":false,"html_url":3}])", true,
       "0.5.0", ""},
      {R"({"tag_name":"v0.1.1","html_url":"page"})", true, "v0.1.1", "page"},
      {R"({"tag_name":7})", false, "", ""},
      {R"([{"tag_name":"9.9.9","draft":true}])", false, "", ""},
      {R"("0.2.0")", false, "", ""},
      {"<html>not json", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    // The outputs start as "unset" and are compared only when a release was found, so nothing is
    // asserted about them on failure.
    std::string tag = "unset", page = "unset";
    EXPECT_EQ(update_parse(c.body, &tag, &page), c.found) << c.body;
    if (c.found) {
      EXPECT_EQ(tag, c.tag) << c.body;
      EXPECT_EQ(page, c.page) << c.body;
    }
  }
}

// The draft 9.0.0 is skipped, so 0.2.0 is the release logged and stored with its page.
TEST_F(UpdateCheck, NewerReleaseIsLoggedAndKeptForTheStatusBar) {
  Http_TestServer server(R"([{"tag_name":"9.0.0","draft":true},{"tag_name":"0.2.0","html_url":"http://127.0.0.1/r"}])");
  run(server, false);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Info Tovek Editor 0.2.0 is available (this is " + std::string(TOVEK_VERSION) + "): http://127.0.0.1/r"});
  EXPECT_EQ(update.latest, "0.2.0");
  EXPECT_EQ(update.url, "http://127.0.0.1/r");
  const std::string request = server.request();
  // rfind at position 0 is a starts-with test: the request line must open the request.
  EXPECT_EQ(request.rfind("GET /feed HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Accept: application/json\r\n"), std::string::npos) << request;
}

// The parser keeps "v0.1.1", but the stored and logged version drops the v, giving 0.1.1.
TEST_F(UpdateCheck, LeadingVIsDroppedFromTheVersion) {
  Http_TestServer server(R"({"tag_name":"v0.1.1","html_url":"https://tovek.dev/r/0.1.1"})");
  run(server, true);
  EXPECT_EQ(update.latest, "0.1.1");
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Info Tovek Editor 0.1.1 is available (this is " + std::string(TOVEK_VERSION) + "): https://tovek.dev/r/0.1.1"});
}

// The same version and an older 0.0.9 both log "up to date" only when manual. A non-200 status or
// an unparsable body warns only when manual. Automatic checks stay silent in every case.
// update.latest stays empty throughout, so only a newer release is ever stored.
TEST_F(UpdateCheck, UpToDateAndFailuresAreReportedOnlyForManualChecks) {
  struct Case {
    std::string body;
    const char* status;
    bool manual;
    std::vector<std::string> log;
  };
  const std::string current = TOVEK_VERSION;
  const std::string upToDate = "Info Tovek Editor " + current + " is up to date";
  const Case cases[] = {
      {R"({"tag_name":")" + current + R"("})", "200 OK", true, {upToDate}},
      {R"({"tag_name":")" + current + R"("})", "200 OK", false, {}},
      {R"({"tag_name":"0.0.9"})", "200 OK", true, {upToDate}},
      {R"({"tag_name":"9.0.0"})", "404 Not Found", true, {"Warn Could not check for updates (offline?)"}},
      {R"({"tag_name":"9.0.0"})", "500 Internal Server Error", false, {}},
      {"not json", "200 OK", true, {"Warn Could not check for updates (offline?)"}},
      {"[]", "200 OK", false, {}},
  };
  for (const Case& c : cases) {
    // The log is cleared per case because Poll appends to it.
    state.log.clear();
    Http_TestServer server(c.body, c.status);
    run(server, c.manual);
    EXPECT_EQ(messages(), c.log) << c.body << " " << c.status << " manual " << c.manual;
    EXPECT_TRUE(update.latest.empty());
  }
}

TEST_F(UpdateCheck, UnreachableFeedWarnsOnlyWhenManual) {
  // A port nobody listens on: one the system picked, held bound (never
  // listening) for the whole test, so a connection is refused and no other
  // process running beside this one can be given the port meanwhile.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Binding to port 0 lets the system pick a free loopback port, and getsockname reads it back.
  // Without listen the port refuses connections.
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/feed";
  // An automatic check runs first and a manual one second against the same refused port; only the
  // manual one may warn.
  for (const bool manual : {false, true}) {
    state.log.clear();
    setenv("TOVEK_UPDATE_URL", url.c_str(), 1);
    UpdateCheck_Start(&state, manual);
    UpdateCheck_Wait();
    UpdateCheck_Poll(&state);
    EXPECT_EQ(messages(), manual ? std::vector<std::string>{"Warn Could not check for updates (offline?)"}
                                 : std::vector<std::string>{});
  }
  close(fd);
}

TEST_F(UpdateCheck, StartsOnlyWhenAllowedAndOneAtATime) {
  // Automatic checks of the built-in feed: off by the setting or while a
  // script runs; the variable's feed always runs.
  GlobalSettings.check_updates = false;
  // With the setting off, an automatic check of the built-in feed never creates a job.
  UpdateCheck_Start(&state, false);
  EXPECT_EQ(update.job, nullptr);
  GlobalSettings.check_updates = true;
  GlobalDrive.active = true;
  // Here the setting is on, but a running script still blocks the automatic check.
  UpdateCheck_Start(&state, false);
  EXPECT_EQ(update.job, nullptr);
  GlobalDrive.active = false;

  // The setting is off again, yet with the variable set the check below must still start.
  GlobalSettings.check_updates = false;
  Http_TestServer server(R"({"tag_name":"0.0.1"})");
  setenv("TOVEK_UPDATE_URL", server.url().c_str(), 1);
  EXPECT_EQ(UpdateCheck_FeedURL(), server.url());
  UpdateCheck_Start(&state, false);
  Update_Job* first = update.job;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->url, server.url());
  // A second Start while one runs keeps the first job and does not turn its manual flag on.
  UpdateCheck_Start(&state, true);  // one runs: nothing happens
  EXPECT_EQ(update.job, first);
  EXPECT_FALSE(update.manual);
  UpdateCheck_Wait();
  UpdateCheck_Poll(&state);
  // An automatic check that finds no newer release logs nothing.
  EXPECT_TRUE(state.log.empty());
}

TEST_F(UpdateCheck, StoppingEndsARunningCheckAtOnce) {
  // A feed that takes the connection and never answers: curl would wait for
  // its whole time limit.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // listen with no accept: the kernel completes the connection, so curl sends its request and
  // waits for a reply that never comes.
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/feed";
  setenv("TOVEK_UPDATE_URL", url.c_str(), 1);
  UpdateCheck_Start(&state, true);
  Update_Job* job = update.job;
  ASSERT_NE(job, nullptr);
  // Wait until curl runs (its pid is published), then stop.
  while (true) {
    {
      // The job publishes curl's pid under its mutex once curl is spawned; the loop yields until
      // it appears.
      std::lock_guard lock(job->cancel.mutex);
      if (job->cancel.pid > 0) break;
    }
    std::this_thread::yield();
  }
  pid_t curl = 0;
  {
    std::lock_guard lock(job->cancel.mutex);
    curl = job->cancel.pid;
  }
  // Stop reports the shell-style status of a signal death, 128 + 9 = 137 for SIGKILL. A curl that
  // ended by its own time limit would report something else.
  EXPECT_EQ(UpdateCheck_Stop(), 128 + SIGKILL);  // killed, not given up by itself
  EXPECT_EQ(update.job, nullptr);
  // curl is reaped: no such process is left.
  errno = 0;
  // Signal 0 only tests whether the pid exists. ESRCH means it is gone, so it was reaped rather
  // than left a zombie.
  EXPECT_EQ(kill(curl, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  UpdateCheck_Poll(&state);
  // Stop already cleared the job, so this Poll has no outcome to report.
  EXPECT_TRUE(state.log.empty());  // stopping reports nothing
  close(listener);
}

// Whether the process has ended (gone, or ended and not yet reaped).
bool process_ended(pid_t pid) {
  // ESRCH means no such process. Any other failure, such as EPERM, means it exists, so it has not
  // ended.
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::string stat;
  // If the stat file can no longer be read, the process vanished in between and counts as ended.
  if (!File_ReadAll("/proc/" + std::to_string(pid) + "/stat", &stat)) return true;
  // The name in parentheses may itself contain spaces or ')', so the state is found two characters
  // after the last ')'. In "1234 (curl) Z …" the ')' is at index 10 and the state 'Z' at 12; Z
  // (zombie) and X (dead) both count as ended.
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && (stat[paren + 2] == 'Z' || stat[paren + 2] == 'X');
}

TEST_F(UpdateCheck, AProcessThatExitsDuringACheckEndsItsCurl) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/feed";
  setenv("TOVEK_UPDATE_URL", url.c_str(), 1);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // The forked child starts a check and calls exit() while curl waits on the silent listener. The
  // parent learns curl's pid through the pipe and then waits for curl to end.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An editor process that ends by exit() while its check waits for the
    // feed, as the windowing library ends it when the display goes away.
    close(pipe_fds[0]);
    EditorState local;
    UpdateCheck_Start(&local, true);
    pid_t curl = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The child gives up if the job disappears or after 10 s. It then sends pid 0, which the
    // parent's ASSERT_GT rejects.
    while (curl <= 0 && update.job != nullptr && std::chrono::steady_clock::now() < deadline) {
      std::lock_guard lock(update.job->cancel.mutex);
      curl = update.job->cancel.pid;
    }
    (void)!write(pipe_fds[1], &curl, sizeof curl);
    std::exit(0);
  }
  close(pipe_fds[1]);
  pid_t curl = 0;
  // A short read means the child ended before writing the pid.
  ASSERT_EQ(read(pipe_fds[0], &curl, sizeof curl), static_cast<ssize_t>(sizeof curl));
  close(pipe_fds[0]);
  int status = 0;
  // The child is reaped first, so its exit has fully run before curl is watched.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_GT(curl, 0) << "curl did not start";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!process_ended(curl) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(process_ended(curl)) << "curl outlived the process that started it";
  // Kills a curl that is still left, so it does not outlive the test run.
  if (!process_ended(curl)) kill(curl, SIGKILL);
  close(listener);
}

TEST(SystemRun, ACancelledRunEndsItsProgramOrNeverStartsIt) {
  // A cancel made before the run means the program is never spawned.
  System_RunCancel before;
  before.Cancel();
  const System_RunResult never = System_Run("sleep", {"30"}, &before);
  EXPECT_FALSE(never.started);

  System_RunCancel during;
  // The canceller waits until System_Run publishes sleep's pid, then cancels. This kills a running
  // program, and the kill shows as 128 + SIGKILL.
  std::thread canceller([&] {
    while (true) {
      {
        std::lock_guard lock(during.mutex);
        if (during.pid > 0) break;
      }
      std::this_thread::yield();
    }
    during.Cancel();
  });
  const System_RunResult killed = System_Run("sleep", {"30"}, &during);
  canceller.join();
  EXPECT_TRUE(killed.started);
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
}

TEST_F(UpdateCheck, FeedAddressComesFromTheSettingsUnlessTheVariableIsSet) {
  // With the variable unset the feed comes from the settings, and the default feed's host is the
  // default release host.
  EXPECT_EQ(UpdateCheck_FeedURL(), GlobalSettings.update_feed_url);
  EXPECT_EQ(Url_Host(GlobalSettings.update_feed_url), GlobalSettings.release_host);
  // An empty variable counts as unset.
  setenv("TOVEK_UPDATE_URL", "", 1);
  EXPECT_EQ(UpdateCheck_FeedURL(), GlobalSettings.update_feed_url);
  Editor_Settings back;
  settings_from_ini(
      "[general]\ncheck_updates = false\n[services]\nupdate_feed_url = https://mirror.example/feed\n"
      "release_host = mirror.example\nissue_tracker_url = https://mirror.example/t\n",
      &back);
  EXPECT_FALSE(back.check_updates);
  EXPECT_EQ(back.update_feed_url, "https://mirror.example/feed");
  EXPECT_EQ(back.release_host, "mirror.example");
  EXPECT_EQ(back.issue_tracker_url, "https://mirror.example/t");
  Editor_Settings again;
  // Round trip: text produced from parsed settings parses back to settings that produce identical
  // text.
  settings_from_ini(settings_to_ini(back), &again);
  EXPECT_EQ(settings_to_ini(again), settings_to_ini(back));
}

// --- Opening the release page ------------------------------------------------

TEST(UrlHost, OnlyHttpsAddressesOnTheHostPass) {
  struct Case {
    const char* url;
    bool ok;
  };
  // Scheme and host compare without case. These fail: plain http even on the host, the host as a
  // suffix, in the path or in user info, an explicit port, spaces or newlines, other schemes, and
  // option-like text.
  const Case cases[] = {
      {"https://tovek.dev/releases/0.2.0", true},
      {"HTTPS://Tovek.Dev/releases", true},
      {"https://tovek.dev", true},
      {"http://tovek.dev/releases", false},
      {"http://127.0.0.1/r", false},
      {"https://tovek.dev.evil.example/", false},
      {"https://evil.example/tovek.dev", false},
      {"https://tovek.dev@evil.example/", false},
      {"https://evil.example@tovek.dev/", false},
      {"https://tovek.dev:8443/", false},
      {"https://tovek.dev/a b", false},
      {"https://tovek.dev/a\nb", false},
      {"file:///etc/passwd", false},
      {"--help", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Url_IsHttpsOnHost(c.url, "tovek.dev"), c.ok) << c.url;
  // An empty host lets no address pass.
  EXPECT_FALSE(Url_IsHttpsOnHost("https://tovek.dev/", ""));
}

TEST_F(UpdateCheck, ReleasePageOpensOnlyOnTheReleaseHost) {
  update.latest = "0.2.0";
  update.url = "http://127.0.0.1/r";
  // An http page is refused. The warning names the configured release host, and nothing reaches
  // the opener.
  UpdateCheck_OpenReleasePage(&state);
  EXPECT_TRUE(openedTargets.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Warn Not opening http://127.0.0.1/r: only https:// pages on tovek.dev are opened"});

  state.log.clear();
  update.url = "https://tovek.dev/releases/0.2.0";
  UpdateCheck_OpenReleasePage(&state);
  EXPECT_EQ(openedTargets, std::vector<std::string>{"https://tovek.dev/releases/0.2.0"});
  EXPECT_TRUE(state.log.empty());

  // The host is a setting.
  openedTargets.clear();
  // The release host is read from the settings at open time, so the page accepted just before is
  // now refused.
  GlobalSettings.release_host = "mirror.example";
  UpdateCheck_OpenReleasePage(&state);
  EXPECT_TRUE(openedTargets.empty());
  update.url = "https://mirror.example/r";
  UpdateCheck_OpenReleasePage(&state);
  EXPECT_EQ(openedTargets, std::vector<std::string>{"https://mirror.example/r"});
}

TEST_F(UpdateCheck, OpenerThatCannotStartIsLogged) {
  // The failing opener makes the spawn fail; its reason is logged after "spawn:".
  systemOpenProc = OpenerTest_Fail;
  update.url = "https://tovek.dev/r";
  UpdateCheck_OpenReleasePage(&state);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"Error Could not open https://tovek.dev/r: spawn: No such file or directory"});
}

TEST_F(UpdateCheck, HelpMenuEntryStartsAManualCheck) {
  Http_TestServer server(R"([{"tag_name":"9.0.0","draft":true},{"tag_name":"0.2.0","html_url":"http://127.0.0.1/r"}])");
  setenv("TOVEK_UPDATE_URL", server.url().c_str(), 1);
  Actions_Init();
  Dock_Editor dock;
  Gui_Headless gui(1600, 900);
  auto draw = [&] { Editor_DrawMainMenu(&state, &dock); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("menu:Help", draw));
  ASSERT_TRUE(gui.click("menu:Help/Check for Updates", draw));
  ASSERT_NE(update.job, nullptr);
  // The menu entry starts a manual check, so its outcome is logged even when there is nothing new.
  EXPECT_TRUE(update.manual);
  UpdateCheck_Wait();
  UpdateCheck_Poll(&state);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Info Tovek Editor 0.2.0 is available (this is " + std::string(TOVEK_VERSION) + "): http://127.0.0.1/r"});
  EXPECT_EQ(update.latest, "0.2.0");
}

TEST_F(UpdateCheck, TheOffSwitchKeepsTheSettingsFeedUnfetched) {
  // The settings' feed is a server of the test's own, so a check that
  // wrongly runs is seen in its log instead of reaching the network.
  Http_TestServer server(R"({"tag_name":"9.0.0","html_url":"http://127.0.0.1/r"})", "200 OK", 2);
  GlobalSettings.update_feed_url = server.url();
  GlobalSettings.check_updates = true;
  setenv("TOVEK_NO_UPDATE_CHECK", "1", 1);
  // A non-empty TOVEK_NO_UPDATE_CHECK turns checks of the settings' feed off.
  ASSERT_TRUE(UpdateCheck_Off());
  for (const bool manual : {false, true}) {
    state.log.clear();
    // Under the switch no job starts. A manual check explains why in the log; an automatic one
    // stays silent.
    UpdateCheck_Start(&state, manual);
    EXPECT_EQ(update.job, nullptr) << "manual " << manual;
    EXPECT_EQ(messages(), manual ? std::vector<std::string>{"Info Update check is off (TOVEK_NO_UPDATE_CHECK is set)"}
                                 : std::vector<std::string>{});
  }
  // A test's own feed still runs under the switch.
  state.log.clear();
  // run sets TOVEK_UPDATE_URL, and that feed runs despite the switch; it is the server's first of
  // its two answers.
  run(server, false);
  EXPECT_EQ(update.latest, "9.0.0");

  // Without it (or with it empty) the settings' feed is fetched.
  setenv("TOVEK_NO_UPDATE_CHECK", "", 1);
  EXPECT_FALSE(UpdateCheck_Off());
  // Unsetting the variable makes the settings' feed, the same local server, the one fetched; this
  // takes its second answer.
  unsetenv("TOVEK_UPDATE_URL");
  update.latest.clear();
  UpdateCheck_Start(&state, false);
  ASSERT_NE(update.job, nullptr);
  EXPECT_EQ(update.job->url, server.url());
  UpdateCheck_Wait();
  UpdateCheck_Poll(&state);
  EXPECT_EQ(update.latest, "9.0.0");
}
