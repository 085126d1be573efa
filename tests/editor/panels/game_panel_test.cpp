// The Game tab and its debugger block, drawn headless with the live link's
// writer a pipe: the commands each control sends, the watch list, and what
// the tab shows before the game answers.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "editor/code/code_debug.h"
#include "editor/panels/debug_panel.h"
#include "editor/panels/game_panel.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/gui_headless.h"

namespace {

// These tests draw the Game tab headless with the live link's writer replaced by the write end of
// a non-blocking pipe, so every command a control sends can be read back from the read end. Each
// test sets up the link and the debugger state, draws or clicks by control id, then compares what
// Sent drains with the expected command lines. The pause state comes from this file-level flag
// through an action seam, because a captureless lambda can only read a global. Frame and scene
// come from seams in the same way, and TearDown puts every replaced global back.
bool gamePaused = false;

class GameTab : public testing::Test {
 protected:
  void SetUp() override {
    // Both ends are non-blocking, so Sent's read loop ends with -1 when the pipe is empty instead
    // of waiting. An ASSERT in SetUp stops the test before any global is changed.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    remote.writer = fds[1];
    remote.connected = true;
    state.gameRunning = true;
    // The debugger state is global, so it is cleared here and in TearDown to keep one test's stop
    // from reaching the next.
    dbg = Code_Debug_State{};
    gamePaused = false;
    actionSeams.gamePaused = [](EditorState*) { return gamePaused; };
    gamePanelLink.frame = [] { return int64_t(120); };
    gamePanelLink.scene = [] { return std::string("main"); };
  }
  void TearDown() override {
    // The writer is detached before both descriptors are closed, and the seams go back to their
    // defaults so later suites see the real behaviour.
    remote.writer = -1;
    remote.connected = false;
    actionSeams = Action_Seams{};
    gamePanelLink = GamePanel_Link{};
    dbg = Code_Debug_State{};
    close(fds[0]);
    close(fds[1]);
  }
  void Draw() {
    // A fixed 1200 x 500 window at the origin gives every control a place inside the 1280 x 720
    // headless display so it can be found and clicked.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 500));
    ImGui::Begin("game");
    GamePanel_Render(&state);
    ImGui::End();
  }
  void Frame() { gui.frame([this] { Draw(); }); }
  // Callers assert on the result so that a control that was not drawn fails the test at the click.
  bool Click(const char* id) { return gui.click(id, [this] { Draw(); }); }
  // The command lines written since the last call.
  std::string Sent() {
    std::string out;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    return out;
  }
  void Stop() {
    dbg.stopped = true;
    dbg.stopFile = "scripts/enemy.lua";
    dbg.stopLine = 12;
    // Three frames are set so the test can click the third one, "debug.frame:2".
    dbg.stack = {{0, "update", "", 12}, {1, "step", "", 40}, {2, "?", "", 3}};
    dbg.locals = {{"dt", "0.016", "number"}};
  }
  // The add button is clicked first so the field is active. Enter is then pressed and released in
  // separate frames so the GUI sees both the key going down and the key coming up.
  void TypeWatch(const char* text) {
    ASSERT_TRUE(Click("debug.watch-add"));
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharactersUTF8(text);
    Frame();
    io.AddKeyEvent(ImGuiKey_Enter, true);
    Frame();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    Frame();
  }

  int fds[2] = {-1, -1};
  EditorState state;
  Gui_Headless gui{1280, 720};
};

}  // namespace

// Three cases are checked in turn: no game running, a game running but not connected, and both.
// Only the last one draws the pause control, and the debugger buttons stay hidden while nothing is
// stopped.
TEST_F(GameTab, BeforeTheGameAnswersThereAreNoControls) {
  state.gameRunning = false;
  Frame();
  EXPECT_EQ(Drive_Find("remote.pause"), nullptr);
  state.gameRunning = true;
  remote.connected = false;
  Frame();
  EXPECT_EQ(Drive_Find("remote.pause"), nullptr);
  remote.connected = true;
  Frame();
  EXPECT_NE(Drive_Find("remote.pause"), nullptr);
  EXPECT_EQ(Drive_Find("debug.continue"), nullptr);
}

TEST_F(GameTab, ControlsSendPauseResumeAndStep) {
  Frame();
  ASSERT_TRUE(Click("remote.pause"));
  ASSERT_TRUE(Click("remote.step"));
  EXPECT_EQ(Sent(), "pause\nstep 1\n");
  // Once the seam reports a pause, the pause control is replaced by resume, while step stays and
  // still sends one step.
  gamePaused = true;
  Frame();
  EXPECT_EQ(Drive_Find("remote.pause"), nullptr);
  ASSERT_TRUE(Click("remote.resume"));
  ASSERT_TRUE(Click("remote.step"));
  EXPECT_EQ(Sent(), "resume\nstep 1\n");
}

TEST_F(GameTab, DebuggerButtonsAndStackSendTheirCommands) {
  Stop();
  Frame();
  struct Case {
    const char* id;
    const char* sent;
  };
  // The frame button for stack index 2 asks for that frame's locals rather than changing frames at
  // once.
  const Case cases[] = {
      {"debug.continue", "continue\n"},   {"debug.step-over", "step-over\n"}, {"debug.step-in", "step-in\n"},
      {"debug.step-out", "step-out\n"},   {"debug.frame:2", "locals 2\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Click(c.id)) << c.id;
    EXPECT_EQ(Sent(), c.sent) << c.id;
  }
  // The locals title follows the game's reply, not the click.
  EXPECT_EQ(dbg.frame, 0);
  // Once the game runs again the buttons are gone and send nothing.
  dbg.stopped = false;
  Frame();
  EXPECT_EQ(Drive_Find("debug.continue"), nullptr);
}

TEST_F(GameTab, WatchesAreAddedOnceAndRemovedInPlace) {
  Stop();
  Frame();
  TypeWatch("  self.vx ");
  // The surrounding spaces are trimmed, and the 0 in the command is the index of the new watch.
  EXPECT_EQ(Sent(), "watch 0 self.vx\n");
  // A duplicate expression sends nothing, yet the input buffer is still emptied.
  TypeWatch("self.vx");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(dbg.watchInput[0], 0);
  // A blank entry adds no watch, so the list keeps only "self.vx".
  TypeWatch("   ");
  ASSERT_EQ(dbg.watches.size(), 1u);
  // While the game runs a watch is listed and sent at the next stop.
  dbg.stopped = false;
  Debug_AddWatch("#enemies");
  Debug_AddWatch("score");
  EXPECT_EQ(Sent(), "");
  ASSERT_EQ(dbg.watches.size(), 3u);
  Stop();
  Frame();
  // Removing index 1 ("#enemies") keeps the order of the rest, so "score" moves up to index 1.
  ASSERT_TRUE(Click("debug.watch-remove:1"));
  ASSERT_EQ(dbg.watches.size(), 2u);
  EXPECT_EQ(dbg.watches[0].expr, "self.vx");
  EXPECT_EQ(dbg.watches[1].expr, "score");
}

TEST_F(GameTab, TheWatchFieldKeepsTheKeyboardAfterEnter) {
  Stop();
  Frame();
  TypeWatch("a");
  EXPECT_EQ(Sent(), "watch 0 a\n");
  // The next expression is typed straight on, without clicking the field again.
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("b");
  Frame();
  io.AddKeyEvent(ImGuiKey_Enter, true);
  Frame();
  io.AddKeyEvent(ImGuiKey_Enter, false);
  Frame();
  EXPECT_EQ(Sent(), "watch 0 b\n");
}

TEST(DebugWatchText, AValueIsOneLineCutToTheWidthWithAnEllipsis) {
  // Measuring one unit per byte makes the room a byte budget, so the rows below can be counted by
  // hand.
  const auto width = [](std::string_view t) { return static_cast<float>(t.size()); };  // one per byte
  struct Row {
    const char* value;
    float room;
    const char* shown;
  };
  // Each newline becomes one space, so "{\n  x = 1,\n}" turns into "{" + " " + "  x = 1," + " " +
  // "}". With room 8 the three-byte ellipsis leaves five bytes of text. With room 6, three bytes
  // would split the two-byte character, so the cut falls back to "ab". Room 0 still shows the
  // ellipsis alone.
  const Row rows[] = {
      {"12", 10, "12"},
      {"{\n  x = 1,\n}", 20, "{   x = 1, }"},
      {"abcdefghij", 8, "abcde\xE2\x80\xA6"},  // five bytes and the three of the ellipsis
      {"ab\xC3\xA9" "cde", 6, "ab\xE2\x80\xA6"},  // never half of a character
      {"abc", 0, "\xE2\x80\xA6"},
  };
  for (const Row& r : rows) EXPECT_EQ(Debug_OneLine(r.value, r.room, width), r.shown) << r.value;
}

TEST_F(GameTab, DebuggerQueries) {
  Stop();
  dbg.reason = "breakpoint";
  dbg.watches = {{"self.vx", "3.5", true}};
  struct Case {
    const char* key;
    const char* answer;
  };
  const Case cases[] = {
      {"debug-stopped", "true"},          {"debug-reason", "breakpoint"},  {"debug-line", "scripts/enemy.lua:12"},
      {"debug-stack", "update,step,?"},   {"debug-watch:self.vx", "3.5"},  {"debug-watch:nope", "<none>"},
      {"debug-local:dt", "0.016"},        {"debug-local:x", "<none>"},
  };
  for (const Case& c : cases) {
    std::string answer;
    ASSERT_TRUE(Debug_Query(c.key, &answer)) << c.key;
    EXPECT_EQ(answer, c.answer) << c.key;
  }
  std::string answer;
  // A condition key with no line, or with an empty file before the colon, is not answered at all.
  EXPECT_FALSE(Debug_Query("debug-condition:x.lua", &answer));  // no line
  EXPECT_FALSE(Debug_Query("debug-condition::1", &answer));
  dbg.stopped = false;
  // Once the game runs again, the line query is still answered, but with an empty text.
  ASSERT_TRUE(Debug_Query("debug-line", &answer));
  EXPECT_EQ(answer, "");
}
