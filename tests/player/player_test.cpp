#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/core/game.h"
#include "engine/base/log.h"

namespace {

struct PlayerRun {
  std::string output;
  int status = -1;
};

PlayerRun run_player(const std::string& args) {
  std::string command = std::string(TOVEK_RUNNER_EXE) + " " + args + " 2>&1";
  PlayerRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return run;
}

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
    Write("scripts/second.lua", R"(return {
        ready = function(self) print("second ready: " .. Scene.get_name()) end,
        update = function(self, dt) os.exit(0) end })");
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0); }
  void Write(const std::string& name, const std::string& text) { std::ofstream(project + "/" + name) << text; }
  std::string dir, project;
};

}  // namespace

TEST_F(PlayerTest, PlaysAFolderThroughASceneChange) {
  PlayerRun run = run_player("--project " + project + " --hidden --user-data " + dir + "/user");
  EXPECT_EQ(run.status, 0) << run.output;
  size_t first = run.output.find("[Lua] first ready");
  size_t updated = run.output.find("[Lua] first updated");
  size_t second = run.output.find("[Lua] second ready: second");
  EXPECT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(updated, std::string::npos) << run.output;
  EXPECT_NE(second, std::string::npos) << run.output;
  EXPECT_LT(first, updated);
  EXPECT_LT(updated, second);
}

TEST_F(PlayerTest, PlaysTheSameProjectFromAPackage) {
  Log_SetStderrLevel(LogLevel::Warning);
  std::string package = dir + "/game.tovek";
  ASSERT_TRUE(Game_ExportTovekPackage(project, package));
  ASSERT_EQ(system(("rm -rf " + project).c_str()), 0);  // only the package is left
  PlayerRun run = run_player("--project " + package + " --hidden --user-data " + dir + "/user");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[Lua] second ready: second"), std::string::npos) << run.output;
}

TEST_F(PlayerTest, BrokenSceneFileGivesOneErrorAndANonZeroExit) {
  Write("scenes/first.scene.json", "{ \"root\": {\"children\": [ oops");
  Write("scripts/first.lua", "return { update = function(self, dt) end }");
  PlayerRun run = run_player("--project " + project + " --hidden --user-data " + dir + "/user");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[SceneLoader] Failed to parse scene JSON: line 1"), std::string::npos) << run.output;
}

TEST_F(PlayerTest, MissingProjectGivesOneErrorAndANonZeroExit) {
  PlayerRun run = run_player("--project " + dir + "/nothing-here --hidden");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("[Player] cannot open the project"), std::string::npos) << run.output;
}

TEST_F(PlayerTest, EndsSoonAfterATerminationSignal) {
  Write("scripts/second.lua", "return { update = function(self, dt) end }");  // never quits by itself
  std::string command = std::string(TOVEK_RUNNER_EXE) + " --project " + project + " --hidden --user-data " + dir +
                        "/user > /dev/null 2>&1 & pid=$!; sleep 1; start=$(date +%s%N); kill -TERM $pid; wait $pid;"
                        " echo $(( ($(date +%s%N) - start) / 1000000 ))";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[64] = {};
  ASSERT_NE(fgets(buffer, sizeof buffer, pipe), nullptr);
  pclose(pipe);
  EXPECT_LT(std::atoi(buffer), 50 + 100) << "milliseconds from SIGTERM to exit";  // 50 ms, with room for a busy machine
}
