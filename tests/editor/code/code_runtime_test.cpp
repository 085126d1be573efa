// Runtime diagnostics: reading a position out of a script message, counting
// repeats, the cap, the entries a document shows, and clearing on save, when
// the running game reloads the file, and when a game or a simulation starts.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_runtime.h"
#include "editor/shell/console_log.h"
#include "editor/playtest/playtest.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/settings/toolbar.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/scene/open_scenes_fixture.h"
#include "tests/env_override.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;
using tovek::lsp::Diagnostic;
using tovek::lsp::RuntimeDiagnostic;

namespace {

TEST(CodeRuntime, ReportReadsThePositionOutOfTheMessage) {
  struct Case {
    const char* message;
    const char* file;  // nullptr: ignored
    int64_t line;
    const char* text;
  };
  const Case cases[] = {
      {"scripts/enemy.lua:42: attempt to index a nil value", "scripts/enemy.lua", 41, "attempt to index a nil value"},
      {"error in @scripts/a.lua:12: bad", "scripts/a.lua", 11, "bad"},
      {"scripts/a.lua:x.lua:7: msg", "scripts/a.lua:x.lua", 6, "msg"},
      {"[string \"x\"]:3: oops", nullptr, 0, ""},
      {"", nullptr, 0, ""},
      {"no position here", nullptr, 0, ""},
      {"ends at the mark a.lua:", nullptr, 0, ""},
      {"a.lua:b", nullptr, 0, ""},
      {"runtime error: (scripts/p.lua:1:   spaced  \nstack traceback:\n\t...", "scripts/p.lua", 0, "spaced"},
      {"'q.lua:0: zero'", "q.lua", 0, "zero'"},
      {"[scripts/w.lua:5]", "scripts/w.lua", 4, "]"},
      {"\tt.lua:3:no blank", "t.lua", 2, "no blank"},
      {"x.lua:99999999999999999999: huge", "x.lua", 2147483646, "huge"},
  };
  for (const Case& c : cases) {
    std::vector<RuntimeDiagnostic> list;
    // The third argument is the warning flag, so every accepted case must come back marked as a
    // warning.
    code_runtime_report(list, c.message, true);
    if (c.file == nullptr) {
      EXPECT_TRUE(list.empty()) << c.message;
      continue;
    }
    ASSERT_EQ(list.size(), 1u) << c.message;
    EXPECT_EQ(list[0].file, c.file) << c.message;
    EXPECT_EQ(list[0].line, c.line) << c.message;
    EXPECT_EQ(list[0].message, c.text) << c.message;
    EXPECT_TRUE(list[0].warning);
    EXPECT_EQ(list[0].repeat_count, 1);
  }
}

TEST(CodeRuntime, RepeatsCountAndNewEntriesStopAtTheCap) {
  std::vector<RuntimeDiagnostic> list;
  // The same file, line and text repeat into one entry whose count rises. The same position with
  // other text makes a second entry.
  for (int i = 0; i < 3; ++i) code_runtime_report(list, "a.lua:2: boom", false);
  code_runtime_report(list, "a.lua:2: other", false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].repeat_count, 3);
  // Distinct line numbers make each report a new entry until the list reaches CODE_RUNTIME_MAX.
  for (int i = 0; list.size() < CODE_RUNTIME_MAX; ++i) code_runtime_report(list, "b.lua:" + std::to_string(i + 1) + ": x", false);
  // At the cap a new entry is dropped, which is why the last entry stays a "b.lua" one. A repeat
  // of an existing entry is still counted, so the first entry reaches 4.
  code_runtime_report(list, "c.lua:1: dropped", false);
  code_runtime_report(list, "a.lua:2: boom", false);
  ASSERT_EQ(std::ssize(list), CODE_RUNTIME_MAX);
  EXPECT_EQ(list.back().file, "b.lua");
  EXPECT_EQ(list[0].repeat_count, 4);
}

class CodeRuntimeDocs : public testing::Test {
 protected:
  CodeRuntimeDocs() {
    dir = Test_TempDir("tovek_code_runtime_");
    state.projectDir = dir.string();
    fs::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts/a.lua") << "local x = 1\n  boom()\n";
    std::ofstream(dir / "scripts/data.lua") << "return {}\n";
    // Installs the report function into editorRuntimeReport, the hook the test then calls with a
    // message, a warning flag and a source name.
    CodeRuntime_InstallReport();
  }
  ~CodeRuntimeDocs() override {
    // An empty name clears every entry. The hook is then reset so later tests in the process do
    // not report into this fixture's state.
    CodeRuntime_Clear({});
    editorRuntimeReport = nullptr;
    Code_CloseAll();
    fs::remove_all(dir);
  }
  // Collects the message text of each diagnostic the LSP holds for the document, runtime entries
  // included.
  std::vector<std::string> Messages(Code_Doc* doc) {
    std::vector<std::string> out;
    for (const Diagnostic& d : GlobalCode.lsp.diagnostics(doc->lsp)) out.push_back(d.message);
    return out;
  }
  fs::path dir;
  EditorState state;
};

TEST_F(CodeRuntimeDocs, ADocumentShowsItsOwnEntriesUntilSavedOrCleared) {
  Code_Doc* data = Editor_OpenScript(&state, (dir / "scripts/data.lua").string());
  Code_Doc* a = Editor_OpenScript(&state, (dir / "scripts/a.lua").string());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(a->name, "scripts/a.lua");
  // Through the seam the script log and the game's output lines use.
  ASSERT_NE(editorRuntimeReport, nullptr);
  // Three identical errors make one entry shown with "(3 times)". Errors carry the "Runtime:"
  // prefix and warnings "Runtime warning:".
  for (int i = 0; i < 3; ++i) editorRuntimeReport("scripts/a.lua:2: attempt to call a nil value", false, "game");
  // A path outside the project is stored, and counted by CodeRuntime_Count, but not shown in a.
  editorRuntimeReport("/elsewhere/scripts/a.lua:1: from another folder", true, "game");
  editorRuntimeReport(dir.string() + "/scripts/a.lua:1: absolute", true, "game");
  // A bare "a.lua" is matched against the end of "scripts/a.lua", not "data.lua".
  editorRuntimeReport("a.lua:1: short name", true, "game");

  EXPECT_EQ(Messages(a), (std::vector<std::string>{"Runtime: attempt to call a nil value (3 times)",
                                                    "Runtime warning: absolute", "Runtime warning: short name"}));
  const std::vector<Diagnostic> shown = GlobalCode.lsp.diagnostics(a->lsp);
  EXPECT_EQ(shown[0].range, (tovek::lsp::Range{{1, 2}, {1, 8}}));
  EXPECT_TRUE(Messages(data).empty());  // "a.lua" is not "data.lua"
  // The four entries are the repeated error, the other folder, the absolute path and the short
  // name.
  EXPECT_EQ(CodeRuntime_Count(), 4);

  // Saving clears the entries named exactly like the document.
  ASSERT_TRUE(Code_SaveDoc(&state, a));
  EXPECT_EQ(Messages(a), (std::vector<std::string>{"Runtime warning: absolute", "Runtime warning: short name"}));
  EXPECT_EQ(CodeRuntime_Count(), 3);
  // Clearing "a.lua" removes the short-name entry. The other-folder and absolute entries are left,
  // giving 2.
  CodeRuntime_Clear("a.lua");
  EXPECT_EQ(CodeRuntime_Count(), 2);
  CodeRuntime_Clear({});
  EXPECT_EQ(CodeRuntime_Count(), 0);
}

// The game's output as the editor reads it: its script errors, then its
// answer that it reloaded a script, then what the reloaded code raised.
TEST_F(CodeRuntimeDocs, TheRunningGameReloadingAFileClearsWhatItsOldCodeRaised) {
  Code_Doc* a = Editor_OpenScript(&state, (dir / "scripts/a.lua").string());
  Code_Doc* data = Editor_OpenScript(&state, (dir / "scripts/data.lua").string());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(data, nullptr);
  // Hooks the playtest output handling so that drained game lines reach the runtime report and the
  // reload marker.
  Playtest_InstallHooks();
  int fds[2] = {-1, -1};
  // The pipe is non-blocking so that draining an empty pipe returns instead of waiting.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  tovek::process::LinePipe output(fds[0]);
  // Closes the write end when the test returns, on failing asserts too.
  struct Writer {
    int fd;
    ~Writer() { close(fd); }
  } writer{fds[1]};
  const auto game_says = [&](const std::string& lines) {
    ASSERT_EQ(write(fds[1], lines.data(), lines.size()), ssize_t(lines.size()));
    Procs_DrainPipe(&state, &output, "game");
  };
  // After this, a holds the relative and the absolute entry and data holds one, all fed through
  // the "[Lua] Error" lines.
  game_says("[Lua] Error in update(): scripts/a.lua:2: attempt to call a nil value\n" + dir.string() +
            "/scripts/a.lua:1: warning: absolute path\n[Lua] Error: scripts/data.lua:1: bad data\n");
  ASSERT_EQ(Messages(a).size(), 2u);
  ASSERT_EQ(Messages(data).size(), 1u);
  // The script was fixed and saved; the game still runs its old code a while.
  ASSERT_TRUE(Code_SaveDoc(&state, a));
  // The game still runs the old code, so the error comes back after the save and a shows 2 again.
  game_says("[Lua] Error in update(): scripts/a.lua:2: attempt to call a nil value\n");
  EXPECT_EQ(Messages(a).size(), 2u);
  // The reload marker clears every entry of a, the absolute-path one too, and leaves data's alone.
  game_says("@tovek:reloaded scripts/a.lua\n");
  EXPECT_TRUE(Messages(a).empty());
  EXPECT_EQ(Messages(data), (std::vector<std::string>{"Runtime: bad data"}));
  // What the reloaded code raises shows again.
  game_says("[Lua] Error in update(): scripts/a.lua:1: new problem\n");
  EXPECT_EQ(Messages(a), (std::vector<std::string>{"Runtime: new problem"}));
}

class CodeRuntimeSimulation : public HostedScenesTest {};

TEST_F(CodeRuntimeSimulation, StartingASimulationClearsEveryEntry) {
  HostScenes("tovek_code_runtime_sim_", R"({"name": "a", "root": {"type": "Node", "name": "root"}})", {"a"});
  ASSERT_NE(Open("a"), nullptr);
  CodeRuntime_Report("scripts/a.lua:3: boom", false);
  CodeRuntime_Report("scripts/b.lua:1: careful", true);
  ASSERT_EQ(CodeRuntime_Count(), 2);
  // Turning simulation on empties the list before the run reports anything.
  Editor_ToggleSimulation(&state);
  ASSERT_TRUE(state.simulating);
  EXPECT_EQ(CodeRuntime_Count(), 0);
  CodeRuntime_Report("scripts/a.lua:3: boom", false);
  Editor_ToggleSimulation(&state);  // stopping keeps what the run reported
  EXPECT_FALSE(state.simulating);
  EXPECT_EQ(CodeRuntime_Count(), 1);
  CodeRuntime_Clear({});
}

TEST_F(CodeRuntimeSimulation, AScriptReloadedWhileSimulatingClearsItsEntries) {
  HostScenes("tovek_code_runtime_sim_reload_", R"({"name": "a", "root": {"type": "Node", "name": "root"}})", {"a"});
  ASSERT_NE(Open("a"), nullptr);
  Editor_ToggleSimulation(&state);
  ASSERT_TRUE(state.simulating);
  CodeRuntime_Report("scripts/a.lua:3: boom", false);
  CodeRuntime_Report("scripts/b.lua:1: careful", true);
  // Starting the simulation is expected to set the game's onReloaded callback. Calling it stands
  // in for the script manager reloading a.lua.
  const auto& reloaded = state.game->scriptManager.onReloaded;
  EXPECT_TRUE(reloaded);
  if (reloaded) reloaded("scripts/a.lua");
  std::vector<std::string> left;
  for (const RuntimeDiagnostic& d : GlobalCode.lsp.runtime_diagnostics) left.push_back(d.file);
  EXPECT_EQ(left, std::vector<std::string>{"scripts/b.lua"});
  // Simulation is stopped before the final clear so the next test starts from editing mode.
  Editor_ToggleSimulation(&state);
  CodeRuntime_Clear({});
}

TEST_F(CodeRuntimeSimulation, LaunchingAGameClearsEveryEntryEvenWhenItCannotStart) {
  HostScenes("tovek_code_runtime_launch_", R"({"name": "a", "root": {"type": "Node", "name": "root"}})", {"a"});
  // Points the game runner at a missing file so the launch fails. The clear is still expected to
  // happen.
  EnvOverride runner("TOVEK_GAME_BIN", (root / "no-such-runner").c_str());
  CodeRuntime_Report("scripts/a.lua:3: boom", false);
  ASSERT_EQ(CodeRuntime_Count(), 1);
  Editor_LaunchGame(&state);
  EXPECT_EQ(CodeRuntime_Count(), 0);
}

}  // namespace
