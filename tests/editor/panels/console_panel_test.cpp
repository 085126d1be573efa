// The Console tab: the log view's filters and copies, script locations in
// lines, and the Lua line evaluated in the simulation or sent to the game.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "editor/panels/console_panel.h"
#include "editor/panels/lua_console.h"
#include "editor/services/game_processes.h"
#include "editor/settings/toolbar.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace {

// Hosts a one-node scene "s" and resets the console's shared state before each test, so history,
// filters and remote fields set by one test are not seen by the next.
class LuaConsole : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_lua_console_", R"({"name": "s", "root": {"type": "Node", "name": "root"}})", {"s"});
    ASSERT_NE(Open("s"), nullptr);
    lua_console = Lua_Console_State{};
    // Every log level starts shown and the filter text starts empty, so Console_LineShown begins
    // from the unfiltered view.
    for (bool& shown : consoleShow) shown = true;
    consoleFilterBuf[0] = 0;
  }
  void TearDown() override {
    // Simulation is switched off through its toggle, so a test that started it leaves none running
    // for the base teardown.
    if (state.simulating) Editor_ToggleSimulation(&state);
    // These are the remote fields the game test points at its own pipe, which that test closes
    // before returning.
    remote.writer = -1;
    remote.connected = false;
    HostedScenesTest::TearDown();
  }
  // The log's lines from `from` on, as "<Level> <text>".
  std::vector<std::string> Lines(size_t from) const {
    // Only entries from `from` on are returned, so a test records state.log.size() before acting
    // and compares just what that action logged.
    std::vector<std::string> out;
    for (size_t i = from; i < state.log.size(); ++i)
      out.push_back(std::string(Editor_LogLevelName(state.log[i].level)) + " " + state.log[i].message);
    return out;
  }
  using L = std::vector<std::string>;
};

}  // namespace

TEST_F(LuaConsole, SimulationEvaluatesExpressionsAndStatements) {
  Editor_ToggleSimulation(&state);
  ASSERT_TRUE(state.simulating);
  struct Case {
    const char* typed;
    std::vector<std::string> logged;
  };
  // Each submission logs the echo "›" plus the text as typed, then one result: a statement yields
  // "ok" and several values are joined by ", ". For example, after x = 5, "x, x + 1" gives "5, 6";
  // the spaces and leading "=" of "  =1+1 " do not change the result.
  const Case cases[] = {
      {"1+1", {"Info › 1+1", "Info = 2"}},
      {"  =1+1 ", {"Info › =1+1", "Info = 2"}},
      {"x = 5", {"Info › x = 5", "Info = ok"}},
      {"x, x + 1", {"Info › x, x + 1", "Info = 5, 6"}},
      {"error('boom', 0)", {"Info › error('boom', 0)", "Error boom"}},
  };
  for (const Case& c : cases) {
    const size_t from = state.log.size();
    LuaConsole_Submit(&state, c.typed);
    EXPECT_EQ(Lines(from), c.logged) << c.typed;
  }
  // A line that is neither an expression nor a statement names the chunk.
  const size_t from = state.log.size();
  // "1 +" is incomplete, so the error line carries the chunk name "console" instead of a result.
  LuaConsole_Submit(&state, "1 +");
  ASSERT_EQ(Lines(from).size(), 2u);
  EXPECT_TRUE(Lines(from)[1].starts_with("Error console:")) << Lines(from)[1];
}

TEST_F(LuaConsole, WithoutATargetWarnsAndEvaluatesNothing) {
  const size_t from = state.log.size();
  LuaConsole_Submit(&state, "y = 1");
  EXPECT_EQ(Lines(from), L{"Warn Simulate (F7) or Play to evaluate Lua"});
  EXPECT_EQ(LuaConsole_CurrentTarget(state), LuaConsole_Target::None);
}

TEST_F(LuaConsole, TheRunningGameGetsTheLineAndItsReplyIsLogged) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  remote.writer = fds[1];
  remote.connected = true;
  const size_t from = state.log.size();
  // The newline in the typed text becomes a space both in the echo and in the "eval" line written
  // to the pipe.
  LuaConsole_Submit(&state, "GameState.score\n+ 1");
  EXPECT_EQ(Lines(from), L{"Info › GameState.score + 1  (game)"});
  // The buffer is zeroed and the read leaves its last byte free, so EXPECT_STREQ sees a terminated
  // string.
  char buffer[128] = {};
  ASSERT_GT(read(fds[0], buffer, sizeof buffer - 1), 0);
  EXPECT_STREQ(buffer, "eval GameState.score + 1\n");
  LuaConsole_Reply(&state, R"({"ok": true, "text": "11"})");
  LuaConsole_Reply(&state, R"({"ok": false, "text": "oops"})");
  // A reply that is an array or not JSON logs nothing, so exactly two lines follow the echo.
  LuaConsole_Reply(&state, R"([1, 2])");
  LuaConsole_Reply(&state, "not json");
  // from + 1 skips the echo line, leaving only the replies' lines.
  EXPECT_EQ(Lines(from + 1), (L{"Info = 11", "Error oops"}));
  // The simulation wins when both exist.
  Editor_ToggleSimulation(&state);
  EXPECT_EQ(LuaConsole_CurrentTarget(state), LuaConsole_Target::Simulate);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(LuaConsole, HistoryKeepsOneOfARepeatAndWalksBothWays) {
  LuaConsole_Submit(&state, "a");
  LuaConsole_Submit(&state, "b");
  LuaConsole_Submit(&state, "b");
  // The repeated "b" and the blank line add nothing, leaving two entries.
  LuaConsole_Submit(&state, "   ");
  EXPECT_EQ(lua_console.history, (L{"a", "b"}));
  EXPECT_TRUE(lua_console.refocus);
  EXPECT_EQ(lua_console.input[0], 0);
  std::string text;
  // Stepping -1 walks from newest to oldest and returns false past the oldest; stepping +1 past
  // the newest yields empty text once, then false.
  ASSERT_TRUE(LuaConsole_HistoryStep(-1, &text));
  EXPECT_EQ(text, "b");
  ASSERT_TRUE(LuaConsole_HistoryStep(-1, &text));
  EXPECT_EQ(text, "a");
  EXPECT_FALSE(LuaConsole_HistoryStep(-1, &text));
  ASSERT_TRUE(LuaConsole_HistoryStep(1, &text));
  ASSERT_TRUE(LuaConsole_HistoryStep(1, &text));
  EXPECT_EQ(text, "");  // past the newest the field is empty
  EXPECT_FALSE(LuaConsole_HistoryStep(1, &text));
}

TEST_F(LuaConsole, EnterInTheFieldEvaluatesInTheSimulation) {
  Editor_ToggleSimulation(&state);
  Gui_Headless gui(1280, 400);
  auto draw = [this] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 300));
    ImGui::Begin("console");
    BottomPanel_RenderConsole(&state);
    ImGui::End();
  };
  gui.frame(draw);
  // The click gives keyboard focus to the input field drawn under the "console.lua" id, so typed
  // characters reach it.
  ASSERT_TRUE(gui.click("console.lua", draw));
  const size_t from = state.log.size();
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("20+22");
  gui.frame(draw);
  // Press and release go in separate frames so Enter is seen down during one frame.
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(draw);
  EXPECT_EQ(Lines(from), (L{"Info › 20+22", "Info = 42"}));
  EXPECT_EQ(lua_console.input[0], 0);
}

TEST_F(LuaConsole, FilterTogglesAndCopyAll) {
  state.log.clear();
  Editor_Log(&state, Editor_LogLevel::Info, "loaded fine");
  Editor_Log(&state, Editor_LogLevel::Error, "ERROR in script");
  Editor_Log(&state, Editor_LogLevel::Warn, "an error maybe");
  // The time is set on the first line only; shown("12:00") then finding nothing shows the time is
  // not matched.
  state.log[0].time = "12:00:00";  // the time is not searched
  auto shown = [this](std::string_view filter) {
    int n = 0;
    for (const LogEntry& e : state.log) n += Console_LineShown(e, filter);
    return n;
  };
  EXPECT_EQ(shown(""), 3);
  // "error" matches both "ERROR in script" and "an error maybe", so the match ignores case.
  EXPECT_EQ(shown("error"), 2);
  EXPECT_EQ(shown("12:00"), 0);
  consoleShow[int(Editor_LogLevel::Warn)] = false;
  // With Warn hidden, only the Error line still matches "error".
  EXPECT_EQ(shown("error"), 1);
  // Copy All takes hidden lines too.
  const std::string all = Console_AllText(state);
  EXPECT_NE(all.find("12:00:00 loaded fine\n"), std::string::npos);
  EXPECT_NE(all.find(" an error maybe\n"), std::string::npos);
  Console_Clear(&state);
  EXPECT_TRUE(state.log.empty());
}

TEST(ConsoleLocation, ScriptLocationsInLines) {
  struct Case {
    const char* text;
    bool found;
    const char* file;
    int64_t line;
  };
  // A location is a name ending ".lua" followed by ":" and digits: "x.lua:" has no digits and
  // ".lua:4" no name, and ".luac:3" is skipped so the later "b.lua:9" is taken.
  const Case cases[] = {
      {"[Lua] scripts/player.lua:12: attempt to index nil", true, "scripts/player.lua", 12},
      {"error in \"enemy.lua:7\"", true, "enemy.lua", 7},
      {"(main.lua:3)", true, "main.lua", 3},
      {"x.lua:", false, "", 0},
      {"see .lua:4", false, "", 0},
      {"no location here", false, "", 0},
      {"a.luac:3 then b.lua:9", true, "b.lua", 9},
  };
  for (const Case& c : cases) {
    std::string file;
    int64_t line = 0;
    EXPECT_EQ(Code_ParseLocation(c.text, &file, &line), c.found) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(file, c.file) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
  }
}
