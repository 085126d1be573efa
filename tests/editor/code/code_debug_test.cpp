// The script debugger's editor side with the live link's writer a pipe:
// the lines that breakpoints, conditions, watches and Run to Here send, the
// replies that fill the stop, and the driver's queries.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "editor/code/code_debug.h"
#include "editor/code/code_docs.h"
#include "editor/playtest/remote_game.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"

namespace {

class CodeDebug : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    remote.writer = fds[1];
    remote.connected = true;
    dbg = Code_Debug_State{};
  }
  void TearDown() override {
    remote.writer = -1;
    remote.connected = false;
    remote.queue.clear();
    dbg = Code_Debug_State{};
    close(fds[0]);
    close(fds[1]);
  }
  // The command lines written since the last call.
  std::string Sent() {
    std::string out;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    return out;
  }
  void Reply(std::string_view verb, std::string_view payload) { Debug_HandleReply(nullptr, verb, payload); }
  int fds[2] = {-1, -1};
};

TEST_F(CodeDebug, TogglingSendsTheFilesLinesAndClearsTheCondition) {
  Debug_ToggleBreakpoint("scripts/player.lua", 12);
  EXPECT_EQ(Sent(), "break-set scripts/player.lua 12\n");
  Debug_ToggleBreakpoint("scripts/player.lua", 12);
  EXPECT_EQ(Sent(), "break-cond scripts/player.lua 12 \nbreak-set scripts/player.lua \n");
  EXPECT_EQ(dbg.breakpoints.count("scripts/player.lua"), 1u);  // kept, empty
  for (int64_t line : {30, 5, 12}) Debug_ToggleBreakpoint("scripts/player.lua", line);
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(sent.rfind("break-set")), "break-set scripts/player.lua 5,12,30\n");
}

// A path with a blank or a line feed stays one field of the line.
TEST_F(CodeDebug, AFileWithBlanksTravelsAsOneEncodedWord) {
  Debug_SetCondition("scripts/my script.lua", 3, "  i == 4 ", true);
  EXPECT_EQ(Sent(), "break-set scripts/my%20script.lua 3\nbreak-cond scripts/my%20script.lua 3 i == 4\n");
  Debug_ToggleBreakpoint("odd\nname.lua", 1);
  EXPECT_EQ(Sent(), "break-set odd%20name.lua 1\n");
}

TEST_F(CodeDebug, ConditionsAddTheBreakpointOrSendOnlyThemselves) {
  Debug_ToggleBreakpoint("a.lua", 4);
  Debug_SetCondition("a.lua", 4, "x > 1", true);
  Sent();
  Debug_SetCondition("a.lua", 9, "y", true);  // no breakpoint there yet
  EXPECT_EQ(Sent(), "break-set a.lua 4,9\nbreak-cond a.lua 4 x > 1\nbreak-cond a.lua 9 y\n");
  Debug_SetCondition("a.lua", 4, "x > 2", true);  // on an existing breakpoint
  EXPECT_EQ(Sent(), "break-cond a.lua 4 x > 2\n");
  Debug_SetCondition("a.lua", 4, "   ", true);  // blanks clear it, the breakpoint stays
  EXPECT_EQ(Sent(), "break-cond a.lua 4 \n");
  EXPECT_EQ(Debug_Condition("a.lua", 4), "");
  EXPECT_TRUE(Debug_HasBreakpoint("a.lua", 4));
}

TEST_F(CodeDebug, NothingGoesOutUntilHelloAndThenEveryFileDoes) {
  remote.connected = false;
  Debug_ToggleBreakpoint("b.lua", 2);
  Debug_SetCondition("b.lua", 2, "n == 1", false);
  Debug_ToggleBreakpoint("a.lua", 7);
  EXPECT_EQ(Sent(), "");
  remote.connected = true;
  Debug_ResendAll();
  EXPECT_EQ(Sent(), "break-set a.lua 7\nbreak-set b.lua 2\nbreak-cond b.lua 2 n == 1\n");
}

TEST_F(CodeDebug, AStopFillsTheStateAndAsksForTheWatches) {
  Debug_AddWatch("hp");
  Debug_AddWatch(" hp ");  // the same watch
  ASSERT_EQ(dbg.watches.size(), 1u);
  EXPECT_EQ(Sent(), "");  // running: sent at the next stop
  Reply("stopped", R"({"file":"scripts/e.lua","line":7.9,"reason":"step","stack":[
      {"level":0,"name":"update","file":"scripts/e.lua","line":7},{"level":2,"file":"scripts/m.lua","line":3},5],
      "locals":[["dt","0.5","number"],["bad"],["self","{...}","table"]]})");
  EXPECT_TRUE(dbg.stopped);
  EXPECT_EQ(dbg.stopLine, 7);
  ASSERT_EQ(dbg.stack.size(), 2u);
  EXPECT_EQ(dbg.stack[1].name, "?");
  ASSERT_EQ(dbg.locals.size(), 2u);
  EXPECT_EQ(Sent(), "watch 0 hp\n");
  Reply("watch", R"({"expr":"hp","text":"12","ok":true})");
  Reply("locals", R"({"level":2,"locals":[["x","1","number"]]})");
  EXPECT_EQ(Sent(), "watch 2 hp\n");
  std::string file;
  int64_t line = 0;
  ASSERT_TRUE(Debug_SelectedFrame(&file, &line));
  EXPECT_EQ(file + ":" + std::to_string(line), "scripts/m.lua:3");
  struct Case {
    const char* key;
    const char* answer;
  };
  const Case cases[] = {
      {"debug-stopped", "true"}, {"debug-line", "scripts/e.lua:7"}, {"debug-reason", "step"},
      {"debug-stack", "update,?"}, {"debug-watch:hp", "12"},       {"debug-local:x", "1"},
  };
  for (const Case& c : cases) {
    std::string answer;
    ASSERT_TRUE(Debug_Query(c.key, &answer)) << c.key;
    EXPECT_EQ(answer, c.answer) << c.key;
  }
  Reply("stopped", "not json");  // ignored
  EXPECT_EQ(dbg.stopLine, 7);
  Reply("running", "");
  EXPECT_FALSE(dbg.stopped);
  Reply("stopped", R"({"file":"scripts/e.lua","line":8})");
  Debug_Detach();
  EXPECT_FALSE(dbg.stopped);
  EXPECT_TRUE(dbg.stack.empty());
  EXPECT_TRUE(dbg.locals.empty());
}

TEST_F(CodeDebug, RunToHereLeavesNoBreakpointBehindButKeepsAnOldOne) {
  Debug_ToggleBreakpoint("a.lua", 3);
  Reply("stopped", R"({"file":"a.lua","line":3})");
  Sent();
  Debug_RunTo("a.lua", 3);  // has one: only continue
  EXPECT_EQ(Sent(), "continue\n");
  Reply("stopped", R"({"file":"a.lua","line":3})");
  EXPECT_TRUE(Debug_HasBreakpoint("a.lua", 3));
  Debug_RunTo("a.lua", 9);
  EXPECT_EQ(Sent(), "break-set a.lua 3,9\ncontinue\n");
  Reply("running", "");
  EXPECT_TRUE(Debug_HasBreakpoint("a.lua", 9));  // until the next stop, wherever it is
  Reply("stopped", R"({"file":"a.lua","line":3})");
  EXPECT_FALSE(Debug_HasBreakpoint("a.lua", 9));
  EXPECT_TRUE(Debug_HasBreakpoint("a.lua", 3));
  Reply("running", "");
  Debug_RunTo("a.lua", 5);  // not stopped: nothing
  EXPECT_FALSE(Debug_HasBreakpoint("a.lua", 5));
}

TEST_F(CodeDebug, ConditionQueriesSplitAtTheLastColon) {
  Debug_SetCondition("scripts/a:b.lua", 12, "hp < 0", true);
  std::string answer;
  ASSERT_TRUE(Debug_Query("debug-condition:scripts/a:b.lua:12", &answer));
  EXPECT_EQ(answer, "hp < 0");
  ASSERT_TRUE(Debug_Query("debug-condition:scripts/a:b.lua:1x2", &answer));
  EXPECT_EQ(answer, "hp < 0");
  EXPECT_FALSE(Debug_Query("debug-condition:nocolon", &answer));
  // The popup's buffer holds at most 255 bytes of a long condition.
  Debug_SetCondition("c.lua", 1, std::string(300, 'x'), true);
  Debug_EditCondition("c.lua", 1);
  EXPECT_EQ(std::string(dbg.conditionInput).size(), 255u);
  EXPECT_TRUE(dbg.conditionOpenRequest);
}

}  // namespace

// A stop naming a device (an endless one, or one that would wait for input)
// or a line beyond any number opens nothing it can't and leaves the editor
// running; a regular file opens at its first line.
TEST_F(CodeDebug, AStopOpensOnlyRegularFilesAtAnyLine) {
  EditorState state;
  state.projectDir = "/";
  const std::string script = Test_TempDir("tovek_debug_stop").string() + "/a.lua";
  WriteText(script, "local a = 1\nreturn a\n");
  const std::string minLine = "-9223372036854775808";
  for (const char* device : {"/dev/zero", "/dev/stdin"}) {
    Debug_HandleReply(&state, "stopped", R"({"file":")" + std::string(device) + R"(","line":)" + minLine + "}");
    const std::string refused = std::string("Could not open ") + device + ": not a regular file";
    EXPECT_TRUE(std::any_of(state.log.begin(), state.log.end(), [&](const LogEntry& e) { return e.message == refused; }))
        << refused;
  }
  EXPECT_TRUE(GlobalCode.docs.empty());
  Debug_HandleReply(&state, "stopped", R"({"file":")" + script + R"(","line":)" + minLine + "}");
  ASSERT_EQ(GlobalCode.docs.size(), 1u);
  EXPECT_EQ(GlobalCode.docs[0]->buffer.cursors.back().line, 0);
  Code_CloseAll();
  std::filesystem::remove_all(std::filesystem::path(script).parent_path());
}
