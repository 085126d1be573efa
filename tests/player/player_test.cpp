#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/base/log.h"
#include "player/player.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

extern char** environ;

namespace {

// A runner process whose standard output and error are read through one pipe.
class PlayerProcess {
 public:
  explicit PlayerProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    std::string exe = TOVEK_RUNNER_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~PlayerProcess() {
    if (pid_ > 0) {  // a test that failed half-way: do not leave the runner behind
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool started() const { return pid_ > 0 && out_ >= 0; }
  void Signal(int signal) const { kill(pid_, signal); }

  // Reads output until it holds `text`; false when the output ends first.
  bool ReadUntil(const std::string& text) {
    while (output.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads the output to its end and waits for the process; gives the exit
  // status, or 128 + the signal that ended it.
  int Finish() {
    while (ReadSome()) {
    }
    int raw = 0;
    if (waitpid(pid_, &raw, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  // Lines written at Error level or above.
  int ErrorLines() const {
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[Error] ", 0) == 0 || line.rfind("[Fatal] ", 0) == 0) ++count;
    }
    return count;
  }
  std::string output;

 private:
  // One read; a runner that stops producing output and never ends is a
  // failure, so a watchdog bounds the wait for its next bytes.
  bool ReadSome() {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 30'000) <= 0) {
      ADD_FAILURE() << "the runner went silent without ending:\n" << output;
      return false;
    }
    char buffer[512];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, (size_t)n);
    return true;
  }
  pid_t pid_ = -1;
  int out_ = -1;
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tovek_player_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    project = dir + "/game";
    ASSERT_EQ(system(("mkdir -p " + project + "/scenes " + project + "/scripts " + dir + "/user").c_str()), 0);
    Write("project.json", R"({"name": "Fixture", "initial_scene": "first",
        "scenes": ["scenes/first.scene.json", "scenes/second.scene.json"]})");
    Write("scenes/first.scene.json", R"({"name": "first", "root": {"children": [
        {"type": "Node", "name": "Runner", "script": {"path": "scripts/first.lua"}}]}})");
    Write("scenes/second.scene.json", R"({"name": "second", "root": {"children": [
        {"type": "Node", "name": "Ender", "script": {"path": "scripts/second.lua"}}]}})");
    Write("scripts/first.lua", R"(return {
        ready = function(self) print("first ready") self.frames = 0 end,
        update = function(self, dt)
          self.frames = self.frames + 1
          if self.frames == 3 then print("first updated") Scene.change_scene("second") end
        end })");
    // The save is written only by the game's teardown: finding it proves the
    // run ended through it.
    Write("scripts/second.lua", R"(return {
        ready = function(self) print("second ready: " .. Scene.get_name()) Save.set("reached", "second") end,
        update = function(self, dt) Engine.quit() end })");
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0); }
  void Write(const std::string& name, const std::string& text) { std::ofstream(project + "/" + name) << text; }
  std::vector<std::string> Args(const std::string& target) {
    return {"--project", target, "--hidden", "--user-data", dir + "/user"};
  }
  std::string SavedText() {
    std::ifstream in(dir + "/user/save.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir, project;
};

}  // namespace

TEST_F(PlayerTest, PlaysAFolderThroughASceneChangeAndQuitsThroughTheEngine) {
  PlayerProcess run(Args(project));
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Finish(), 0) << run.output;
  size_t first = run.output.find("[Lua] first ready");
  size_t updated = run.output.find("[Lua] first updated");
  size_t second = run.output.find("[Lua] second ready: second");
  EXPECT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(updated, std::string::npos) << run.output;
  EXPECT_NE(second, std::string::npos) << run.output;
  EXPECT_LT(first, updated);
  EXPECT_LT(updated, second);
  EXPECT_NE(SavedText().find("\"reached\": \"second\""), std::string::npos) << SavedText();
  EXPECT_EQ(run.ErrorLines(), 0) << run.output;
}

TEST_F(PlayerTest, PlaysTheSameProjectFromAPackage) {
  Log_SetStderrLevel(LogLevel::Warning);
  std::string package = dir + "/game.tovek";
  ASSERT_TRUE(Game_ExportTovekPackage(project, package));
  ASSERT_EQ(system(("rm -rf " + project).c_str()), 0);  // only the package is left
  PlayerProcess run(Args(package));
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Finish(), 0) << run.output;
  EXPECT_NE(run.output.find("[Lua] second ready: second"), std::string::npos) << run.output;
  EXPECT_NE(SavedText().find("\"reached\": \"second\""), std::string::npos) << SavedText();
}

TEST_F(PlayerTest, BrokenSceneFileGivesOneErrorAndANonZeroExit) {
  Write("scenes/first.scene.json", "{ \"root\": {\"children\": [ oops");
  Write("scripts/first.lua", "return { update = function(self, dt) end }");
  PlayerProcess run(Args(project));
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Finish(), 1) << run.output;
  EXPECT_EQ(run.ErrorLines(), 1) << run.output;
  EXPECT_NE(run.output.find("[Error] [SceneLoader] Failed to parse scene JSON: line 1"), std::string::npos)
      << run.output;
}

TEST_F(PlayerTest, MissingProjectGivesOneErrorAndANonZeroExit) {
  PlayerProcess run({"--project", dir + "/nothing-here", "--hidden"});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Finish(), 1) << run.output;
  EXPECT_EQ(run.ErrorLines(), 1) << run.output;
  EXPECT_NE(run.output.find("[Error] [ProjectLoader] Missing project.json in directory: " + dir + "/nothing-here\n"),
            std::string::npos)
      << run.output;
}

// SIGTERM and SIGINT end the frame loop: the game is torn down (its save is
// written) and the runner exits 0 instead of being killed by the signal.
TEST_F(PlayerTest, ATerminationSignalEndsTheGameThroughItsTeardown) {
  Write("scripts/second.lua", R"(return {
      ready = function(self) Save.set("reached", "second") print("second ready") end,
      update = function(self, dt) end })");  // never quits by itself
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(system(("rm -f " + dir + "/user/save.json").c_str()), 0);
    PlayerProcess run(Args(project));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.ReadUntil("[Lua] second ready\n")) << run.output;  // the handlers are in place by now
    EXPECT_EQ(SavedText(), "");
    run.Signal(signal);
    EXPECT_EQ(run.Finish(), 0) << run.output;
    EXPECT_NE(SavedText().find("\"reached\": \"second\""), std::string::npos) << run.output;
  }
}

namespace {

// A stand-in audio device that records how the player uses it; it never
// opens anything, so the game runs as on a machine without a sound card.
struct FakeAudio {
  static inline int opens = 0;
  static inline int closes = 0;
  static void Open() { ++opens; }
  static void Close() { ++closes; }
};

}  // namespace

// The player opens the audio device before the game loads and closes it after
// the teardown; where no device opens, the game still plays through, silent,
// with one warning for its sound node.
TEST_F(PlayerTest, OpensTheAudioDeviceAndPlaysSilentWithoutOne) {
  ASSERT_FALSE(WaveFileBytes(project + "/boom.wav", std::vector<short>(960, 1000), 1, 48000).empty());
  Write("scenes/first.scene.json", R"({"name": "first", "root": {"children": [
      {"type": "SoundNode", "name": "Boom", "audio": "boom.wav"},
      {"type": "Node", "name": "Runner", "script": {"path": "scripts/first.lua"}}]}})");
  Player_Options options;
  options.project = project;
  options.userData = dir + "/user";
  options.hidden = true;
  FakeAudio::opens = FakeAudio::closes = 0;
  LogCapture log;
  EXPECT_EQ(Player_Run(options, Player_AudioDevice{FakeAudio::Open, FakeAudio::Close}), 0);
  EXPECT_EQ(FakeAudio::opens, 1);
  EXPECT_EQ(FakeAudio::closes, 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "No audio device"), 1);
  EXPECT_EQ(log.CountAtLeast(LogLevel::Error), 0);
  EXPECT_NE(SavedText().find("\"reached\": \"second\""), std::string::npos) << SavedText();
}
