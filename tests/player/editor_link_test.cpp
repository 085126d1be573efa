// The runner's end of the live link, run for real: commands on its standard
// input, "@tovek:" replies on its output. Every wait is on the runner's
// output, bounded only by a watchdog for a runner gone silent.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory_resource>
#include <string>
#include <vector>

#include "engine/base/json.h"
#include "engine/scene_files/editor_link.h"
#include "lib/process/child_process.h"
#include "tests/player/runner_replies.h"

namespace {

using tovek::process::ChildProcess;
using tovek::process::LinePipe;

class RunnerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tovek::process::ignore_sigpipe();
    char pattern[] = "/tmp/tovek_link_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(system(("mkdir -p " + dir + "/scenes").c_str()), 0);
    Write("project.json", R"({"name": "Linked", "initial_scene": "main", "scenes": ["scenes/main.scene.json"]})");
    Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
        {"type": "Node", "name": "My Node 2", "position": [1, 2], "children": [{"type": "Node", "name": "Child"}]},
        {"type": "Node", "name": "Other"}]}})");
    tovek::process::SpawnOptions options;
    options.program = TOVEK_RUNNER_EXE;
    options.args = {"--project", dir, "--hidden", "--user-data", dir + "/user", "--editor-link"};
    options.merge_stderr = true;
    std::string error;
    ASSERT_TRUE(runner.spawn(options, &error)) << error;
    out = LinePipe(runner.take_stdout());
    ASSERT_EQ(Next("hello"), "");
  }
  void TearDown() override {
    runner.kill();
    runner.wait(-1);
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
  void Send(const std::string& line) { ASSERT_TRUE(runner.write_all(line + "\n", 10'000)); }
  // The payload of the next reply of that verb; other lines are passed over.
  std::string Next(const std::string& verb) { return Runner_NextReply(&out, &lines, verb); }
  std::string dir;
  ChildProcess runner;
  LinePipe out;
  std::vector<std::string> lines;
};

TEST_F(RunnerLinkTest, TreeIsSentWholeOnceAndThenAsTheSameWhileUnchanged) {
  Send("tree");
  const std::string tree = Next("tree");
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* object = Json_Parse(tree, &memory);
  ASSERT_NE(object, nullptr) << tree;
  EXPECT_EQ(sj_string(object, "scene", ""), "scenes/main.scene.json");
  const JsonValue* children = sj_arr(Json_Get(object, "root"), "children");
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->Length(), 2u);
  EXPECT_EQ(sj_string(&children->Items()[0], "name", ""), "My Node 2");
  EXPECT_EQ(sj_arr(&children->Items()[0], "children")->Length(), 1u);
  const std::string hash(sj_string(object, "hash", ""));
  ASSERT_FALSE(hash.empty());
  Send("tree " + hash);
  EXPECT_NE(Next("tree-same").find("\"frame\":"), std::string::npos);
  Send("remove Other");
  EXPECT_EQ(Next("removed"), "Other true");
  Send("tree " + hash);
  EXPECT_NE(Next("tree").find("\"hash\":"), std::string::npos);  // changed: whole again
}

TEST_F(RunnerLinkTest, SetTakesAnEscapedPathAndInspectShowsTheNewValue) {
  Send("set My%20Node%202 position 5,6.5");
  EXPECT_EQ(Next("set"), "My%20Node%202 position true");
  Send("set My%20Node%202 position nonsense");
  EXPECT_EQ(Next("set"), "My%20Node%202 position false");
  Send("inspect My Node 2");
  const std::string node = Next("node");
  EXPECT_NE(node.find("\"path\":\"My Node 2\""), std::string::npos) << node;
  EXPECT_NE(node.find("[\"position\",\"5,6.5\",\"vec2\",\"\"]"), std::string::npos) << node;
  Send("inspect My Node 2/Child");
  EXPECT_NE(Next("node").find("\"My Node 2/Child\",\"props\":[[\"type\",\"Node\",\"ro\""), std::string::npos);
  Send("remove My Node 2");
  EXPECT_EQ(Next("removed"), "My%20Node%202 true");
  Send("remove My Node 2");
  EXPECT_EQ(Next("removed"), "My%20Node%202 false");
}

TEST_F(RunnerLinkTest, PauseStepResumeDebugDrawEvalAndReload) {
  Send("pause");
  EXPECT_EQ(Next("paused"), "");
  Send("step 1");
  EXPECT_EQ(Next("stepped"), "");
  Send("tree");
  EXPECT_NE(Next("tree").find("\"paused\":true"), std::string::npos);
  Send("resume");
  EXPECT_EQ(Next("resumed"), "");
  Send("debug-draw true");
  EXPECT_EQ(Next("debug-draw"), "true");
  Send("eval 1 + 2");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"3\"}");
  Send("set Other position 9,9");
  EXPECT_EQ(Next("set"), "Other position true");
  Send("reload-scene scenes/main.scene.json");
  EXPECT_EQ(Next("reloaded"), "scenes/main.scene.json");
  Send("inspect Other");
  EXPECT_NE(Next("node").find("[\"position\",\"0,0\""), std::string::npos);  // read from the file again
}

TEST_F(RunnerLinkTest, AnOverlongLineIsDroppedAndTheNextCommandIsAnswered) {
  const std::string junk(3 << 20, 'x');
  ASSERT_TRUE(runner.write_all(junk, 30'000));
  Send("");
  Send("hello");
  EXPECT_EQ(Next("hello"), "");
}

}  // namespace

TEST_F(RunnerLinkTest, MixerCommandsChangeTheGamesMixerAndPeaksAreReported) {
  Send("mixer-set 0 volume 0.25");
  Send("eval Audio.get_bus_volume(\"Master\")");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"0.25\"}");
  Send("mixer-set 0 volume nonsense");  // ignored: the volume stays
  Send("eval Audio.get_bus_volume(\"Master\")");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"0.25\"}");
  Send("mixer-peaks");
  const std::string peaks = Next("mixer-peaks");
  ASSERT_FALSE(peaks.empty());
  EXPECT_EQ(peaks.front(), '[');
  EXPECT_EQ(peaks.back(), ']');
}

TEST_F(RunnerLinkTest, StateMachinesReportTheirLiveStateAndPauseOnABreakOnEnterState) {
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "StateMachineNode", "name": "Brain", "state_machine": {
        "states": [{"name": "idle"}, {"name": "run"}], "initial": "idle",
        "transitions": [{"from": "idle", "to": "run", "when": [["after", 3.0]]}]}}]}})");
  Send("reload-scene scenes/main.scene.json");
  EXPECT_EQ(Next("reloaded"), "scenes/main.scene.json");
  // One stepped frame after the reload, so the reloaded machine has run before
  // it is asked about.
  Send("pause");
  Send("step");
  EXPECT_EQ(Next("stepped"), "");
  Send("resume");
  EXPECT_EQ(Next("resumed"), "");
  Send("sm Nobody");
  EXPECT_EQ(Next("sm"), "{\"path\":\"Nobody\",\"missing\":true}");
  Send("sm-break Brain run 1");
  Send("sm Brain");
  const std::string live = Next("sm");
  EXPECT_NE(live.find("\"path\":\"Brain\",\"running\":true,\"current\":\"idle\""), std::string::npos) << live;
  EXPECT_NE(live.find("\"ways\":["), std::string::npos) << live;
  // After 3 s the machine enters "run": the game pauses and says where.
  EXPECT_EQ(Next("sm-break"), "Brain run");
  Send("tree");
  EXPECT_NE(Next("tree").find("\"paused\":true"), std::string::npos);
  Send("sm Brain");
  const std::string after = Next("sm");
  EXPECT_NE(after.find("\"current\":\"run\""), std::string::npos) << after;
  EXPECT_NE(after.find("[\"idle\",\"run\","), std::string::npos) << after;  // the change is in the history
}

// Names with blanks travel as encoded words both ways.
TEST_F(RunnerLinkTest, BreakOnEnterCarriesNamesWithBlanks) {
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "StateMachineNode", "name": "Big Brain", "state_machine": {
        "states": [{"name": "idle"}, {"name": "hero run"}], "initial": "idle",
        "transitions": [{"from": "idle", "to": "hero run", "when": [["after", 0.2]]}]}}]}})");
  Send("reload-scene scenes/main.scene.json");
  EXPECT_EQ(Next("reloaded"), "scenes/main.scene.json");
  Send("sm-break Big%20Brain hero%20run 1");
  EXPECT_EQ(Next("sm-break"), "Big%20Brain hero%20run");
}

// Commands that come with a reload, in one write, are answered once the
// reloaded scene has run a frame: its state machine has started.
TEST_F(RunnerLinkTest, CommandsAfterAReloadSeeTheReloadedSceneRunning) {
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "StateMachineNode", "name": "Brain", "state_machine": {"states": [{"name": "idle"}], "initial": "idle"}}]}})");
  ASSERT_TRUE(runner.write_all("reload-scene scenes/main.scene.json\nsm Brain\n", 10'000));
  EXPECT_EQ(Next("reloaded"), "scenes/main.scene.json");
  const std::string live = Next("sm");
  EXPECT_NE(live.find("\"path\":\"Brain\",\"running\":true,\"current\":\"idle\""), std::string::npos) << live;
}

namespace {

// A script that counts in a loop on its third frame, calling a helper.
constexpr const char* COUNT_SCRIPT = R"(local function helper(x)
  local y = x + 1
  return y
end
local total = 0
local function count()
  for i = 1, 10 do
    total = total + helper(i)
  end
  finished = total
end
return {
  update = function(self, dt)
    self.frames = (self.frames or 0) + 1
    if self.frames == 3 then count() end
  end,
}
)";

struct Stop {
  std::string file, reason;
  int64_t line = 0;
  std::vector<std::string> frames;  // names, innermost first
  std::map<std::string, std::string> locals;
};

Stop ReadStop(const std::string& payload) {
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* object = Json_Parse(payload, &memory);
  Stop stop;
  if (!object) return stop;
  stop.file = sj_string(object, "file", "");
  stop.reason = sj_string(object, "reason", "");
  stop.line = sj_int(object, "line", 0);
  if (const JsonValue* stack = sj_arr(object, "stack"))
    for (const JsonValue& frame : *stack) stop.frames.emplace_back(sj_string(&frame, "name", ""));
  if (const JsonValue* locals = sj_arr(object, "locals"))
    for (const JsonValue& local : *locals)
      if (local.Length() == 3) stop.locals[std::string(local.Items()[0].String())] = local.Items()[1].String();
  return stop;
}

class RunnerDebuggerTest : public RunnerLinkTest, public ::testing::WithParamInterface<const char*> {};

}  // namespace

// A conditional breakpoint in a loop stops once, where the condition holds;
// a watch sees the frame's locals; the steps go to the next line, into the
// helper and back out; continue runs the loop to its end.
TEST_P(RunnerDebuggerTest, StopsOnAConditionWatchesAndSteps) {
  const std::string file = GetParam();
  ASSERT_EQ(system(("mkdir -p " + dir + "/scripts").c_str()), 0);
  Write(file, COUNT_SCRIPT);
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "Node", "name": "Counter", "script": {"path": ")" + file + R"("}}]}})");
  Send("break-set " + Link_EncodeArg(file) + " 7");
  Send("break-cond " + Link_EncodeArg(file) + " 7 i == 4");
  Send("reload-scene scenes/main.scene.json");
  EXPECT_EQ(Next("reloaded"), "scenes/main.scene.json");

  Stop stop = ReadStop(Next("stopped"));
  EXPECT_EQ(stop.file, file);
  EXPECT_EQ(stop.line, 7);
  EXPECT_EQ(stop.reason, "breakpoint");
  EXPECT_EQ(stop.locals["i"], "4");
  ASSERT_GE(stop.frames.size(), 2u);
  EXPECT_EQ(stop.frames[0], "count");
  EXPECT_EQ(stop.frames[1], "update");  // called by the engine: named from the script's table
  const size_t depth = stop.frames.size();
  Send("watch 0 i * 2");
  EXPECT_EQ(Next("watch"), R"({"expr":"i * 2","text":"8","ok":true})");
  Send("watch 0 helper(i)");  // an upvalue of the frame
  EXPECT_EQ(Next("watch"), R"x({"expr":"helper(i)","text":"5","ok":true})x");
  Send("watch 0 while true do end");
  EXPECT_NE(Next("watch").find("\"ok\":false"), std::string::npos);

  Send("step-over");
  EXPECT_EQ(Next("running"), "");
  stop = ReadStop(Next("stopped"));
  EXPECT_EQ(stop.line, 8);
  EXPECT_EQ(stop.reason, "step");
  EXPECT_EQ(stop.locals["i"], "4");

  Send("step-in");
  stop = ReadStop(Next("stopped"));
  EXPECT_EQ(stop.line, 2);
  EXPECT_EQ(stop.frames.size(), depth + 1);
  EXPECT_EQ(stop.frames[0], "helper");
  EXPECT_EQ(stop.locals["x"], "4");

  Send("step-out");
  stop = ReadStop(Next("stopped"));
  EXPECT_EQ(stop.line, 7);  // the loop's header, after the call's line
  EXPECT_EQ(stop.frames.size(), depth);
  EXPECT_EQ(stop.frames[0], "count");

  Send("locals 0");
  EXPECT_NE(Next("locals").find("[\"total\","), std::string::npos);
  Send("continue");
  EXPECT_EQ(Next("running"), "");
  Send("eval finished");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"65\"}");
}

INSTANTIATE_TEST_SUITE_P(Files, RunnerDebuggerTest, ::testing::Values("scripts/count.lua", "scripts/my script.lua"));

// A condition that fails stops with its error; commands sent while stopped
// that are not the debugger's run once the game goes on.
TEST_F(RunnerLinkTest, AFailingConditionStopsWithItsErrorAndHeldCommandsRunAfter) {
  ASSERT_EQ(system(("mkdir -p " + dir + "/scripts").c_str()), 0);
  Write("scripts/count.lua", COUNT_SCRIPT);
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "Node", "name": "Counter", "script": {"path": "scripts/count.lua"}}]}})");
  Send("break-set count.lua 2");  // the file named by the end of its path
  Send("break-cond count.lua 2 nothing.here > 1");
  Send("reload-scene scenes/main.scene.json");
  const Stop stop = ReadStop(Next("stopped"));
  EXPECT_EQ(stop.file, "count.lua");
  EXPECT_EQ(stop.line, 2);
  EXPECT_EQ(stop.reason.rfind("condition error: ", 0), 0u) << stop.reason;
  Send("eval 1 + 1");
  Send("break-set count.lua ");
  Send("continue");
  EXPECT_EQ(Next("running"), "");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"2\"}");
  Send("eval finished");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"65\"}");
}

// A breakpoint line as large as an int costs the game nothing in memory, and
// a breakpoint far down a long file still stops there.
TEST_F(RunnerLinkTest, ALargeBreakpointLineNeedsNoTableOfThatSize) {
  ASSERT_EQ(system(("mkdir -p " + dir + "/scripts").c_str()), 0);
  const std::string blank(70'000, '\n');
  Write("scripts/long.lua", "return {\n  update = function(self, dt)\n" + blank + "    finished = 65\n  end,\n}\n");
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "Node", "name": "Long", "script": {"path": "scripts/long.lua"}}]}})");
  Send("break-set long.lua 2147483647,70003");
  Send("reload-scene scenes/main.scene.json");
  const Stop stop = ReadStop(Next("stopped"));
  EXPECT_EQ(stop.line, 70003);
  // The runner's peak resident memory stays far below the 2 GiB a table of
  // one byte per line would take.
  std::ifstream status("/proc/" + std::to_string(runner.pid()) + "/status");
  std::string key;
  int64_t peakKb = -1;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> peakKb;
      break;
    }
  }
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, 1'000'000);
  Send("continue");
  EXPECT_EQ(Next("running"), "");
}

namespace {

class RunnerReloadTest : public RunnerLinkTest {
 protected:
  // The text of an "eval" reply to the expression.
  std::string Eval(const std::string& expression) {
    Send("eval " + expression);
    return Runner_EvalText(Next("eval"));
  }
  // Waits for a log line (not a reply) holding the text.
  bool LogLine(const std::string& text) {
    while (true) {
      for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view verb, payload;
        if (!Link_ParseReply(lines[i], &verb, &payload) && lines[i].find(text) != std::string::npos) {
          lines.erase(lines.begin(), lines.begin() + long(i) + 1);
          return true;
        }
      }
      pollfd p{out.fd(), POLLIN, 0};
      if (!out.open() || poll(&p, 1, 30'000) <= 0) return false;
      tovek::process::drain_pipe(&out, [&](std::string_view line) { lines.emplace_back(line); });
    }
  }
};

// The runner on a clock of the test's (TOVEK_TEST_CLOCK): its time moves
// only when the test moves it, however slowly the machine runs it.
class RunnerClockTest : public RunnerReloadTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tovek_clock_XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    clockFile = pattern;
    void* map = ftruncate(fd, sizeof(int64_t)) == 0
                    ? mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                    : MAP_FAILED;
    close(fd);
    ASSERT_NE(map, MAP_FAILED);
    clock = static_cast<int64_t*>(map);
    Advance(1'000'000'000);
    setenv("TOVEK_TEST_CLOCK", clockFile.c_str(), 1);
    RunnerReloadTest::SetUp();
    unsetenv("TOVEK_TEST_CLOCK");
  }
  void TearDown() override {
    RunnerReloadTest::TearDown();
    if (clock) munmap(clock, sizeof(int64_t));
    if (!clockFile.empty()) unlink(clockFile.c_str());
  }
  // Moves the game's clock on by `seconds`.
  void Advance(double seconds) {
    __atomic_store_n(clock, __atomic_load_n(clock, __ATOMIC_ACQUIRE) + int64_t(seconds * 1e9), __ATOMIC_RELEASE);
  }
  // Lets the game run until its script has counted `frames` more frames,
  // its clock moving on by a 60th of a second at each look.
  void PlayFrames(int frames) {
    const int until = std::stoi(Eval("frames")) + frames;
    do {
      Advance(1.0 / 60);
    } while (std::stoi(Eval("frames")) < until);
  }
  // The frames the game has ended so far.
  int64_t FrameCount() {
    Send("tree");
    const std::string tree = Next("tree");
    const size_t at = tree.find("\"frame\":");
    return at == std::string::npos ? -1 : std::stoll(tree.substr(at + 8));
  }
  // Waits until a whole frame, clock read and commands taken, has passed
  // since now: the frame that answers now may have read the clock before
  // and the one after it may still take the next command sent, so the
  // answer must come from the frame after that.
  void WholeFramePasses() {
    const int64_t now = FrameCount();
    ASSERT_GE(now, 0);
    while (FrameCount() < now + 2) {
    }
  }
  std::string clockFile;
  int64_t* clock = nullptr;
};

}  // namespace

// A script saved while the game runs takes effect in it, and the game says
// so; a save that does not compile keeps the running version, and the fix
// saved after it is reloaded again.
TEST_F(RunnerReloadTest, SavedScriptsReachTheRunningGame) {
  ASSERT_EQ(system(("mkdir -p " + dir + "/scripts").c_str()), 0);
  Write("scripts/gem.lua", "return { update = function(self, dt) seen = 'old' end }\n");
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "Node", "name": "Gem", "script": {"path": "scripts/gem.lua"}}]}})");
  Send("reload-scene scenes/main.scene.json");
  EXPECT_EQ(Next("reloaded"), "scenes/main.scene.json");
  EXPECT_EQ(Eval("seen"), "\"old\"");
  Write("scripts/gem.lua", "return { update = function(self, dt) seen = 'new' end }\n");
  EXPECT_EQ(Next("reloaded"), "scripts/gem.lua");
  EXPECT_EQ(Eval("seen"), "\"new\"");
  Write("scripts/gem.lua", "return { update = function(self, dt) seen = end }\n");
  EXPECT_TRUE(LogLine("keeping the previous version")) << "no word of the broken save";
  EXPECT_EQ(Eval("seen"), "\"new\"");
  Write("scripts/gem.lua", "return { update = function(self, dt) seen = 'fixed' end }\n");
  EXPECT_EQ(Next("reloaded"), "scripts/gem.lua");
  EXPECT_EQ(Eval("seen"), "\"fixed\"");
}

// Time the game stood still, paused by the editor or stopped at a
// breakpoint, is not handed to it as the next frame's time step, neither as
// `dt` nor as Engine.get_delta_time().
TEST_F(RunnerClockTest, TimeSpentPausedIsNoTimeStep) {
  ASSERT_EQ(system(("mkdir -p " + dir + "/scripts").c_str()), 0);
  Write("scripts/clock.lua", R"(return {
  update = function(self, dt)
    frames = (frames or 0) + 1
    if frames > 2 and dt > (biggest or 0) then biggest = dt end
    if stop_now then
      stop_now = false
    end
    local step = Engine.get_delta_time()
    if frames > 2 and step > (biggest_step or 0) then biggest_step = step end
  end,
}
)");
  Write("scenes/main.scene.json", R"({"name": "main", "root": {"children": [
      {"type": "Node", "name": "Clock", "script": {"path": "scripts/clock.lua"}}]}})");
  Send("break-set scripts/clock.lua 6");
  Send("reload-scene scenes/main.scene.json");
  EXPECT_EQ(Next("reloaded"), "scenes/main.scene.json");
  PlayFrames(5);
  constexpr double HELD = 10.0;  // long beside a frame

  Send("eval biggest, biggest_step = 0, 0");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"ok\"}");
  Send("pause");
  EXPECT_EQ(Next("paused"), "");
  Advance(HELD);
  // The paused game's frames go on: a whole one passes after the time did.
  WholeFramePasses();
  Send("resume");
  EXPECT_EQ(Next("resumed"), "");
  PlayFrames(5);
  EXPECT_LT(std::stod(Eval("biggest")), HELD / 2) << "after a pause";
  EXPECT_LT(std::stod(Eval("biggest_step")), HELD / 2) << "Engine.get_delta_time() after a pause";

  Send("eval biggest, biggest_step = 0, 0");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"ok\"}");
  Send("eval stop_now = true");
  EXPECT_EQ(Next("eval"), "{\"ok\":true,\"text\":\"ok\"}");
  const std::string stop = Next("stopped");
  EXPECT_NE(stop.find("\"line\":6"), std::string::npos) << stop;
  Advance(HELD);
  Send("watch 0 frames");
  Next("watch");
  Send("continue");
  EXPECT_EQ(Next("running"), "");
  PlayFrames(5);
  EXPECT_LT(std::stod(Eval("biggest")), HELD / 2) << "after a stop at a breakpoint";
  EXPECT_LT(std::stod(Eval("biggest_step")), HELD / 2) << "Engine.get_delta_time() after a stop at a breakpoint";
  // The clock was the test's: the frames in play had time steps of its.
  EXPECT_GT(std::stod(Eval("biggest")), 0.0);
}
