// The project's own commands: splitting a command text, the trust key, and
// a manual run from Cmd+R through the trust prompt to the output lines.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/level/level_commands.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_keys.h"
#include "editor/level/level_new_project.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_watch.h"
#include "editor/playtest/playtest.h"
#include "editor/services/game_processes.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/services/plugins.h"
#include "editor/settings/plugin_switches.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "editor/shell/status_bar.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/level/level_test_support.h"
#include "tests/env_override.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelCommands : public LevelTabTest {
 protected:
  LevelCommands() : LevelTabTest("tovek_level_commands_") {}
  void add_command(std::string_view command, std::string_view when) {
    Ldtk_Doc* doc = GlobalLevel.doc;
    std::pmr::memory_resource* a = &doc->allocator;
    LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, a);
    LdtkJson_Set(entry, "command", LdtkJson_NewString(command, a), a);
    LdtkJson_Set(entry, "when", LdtkJson_NewString(when, a), a);
    LdtkJson_Get(doc->root, "customCommands")->items.push_back(entry, a);
  }
  int logged(std::string_view text, Editor_LogLevel level) const {
    for (size_t i = 0; i < state.log.size(); ++i)
      if (state.log[i].level == level && state.log[i].message == text) return int(i);
    return -1;
  }
};

}  // namespace

TEST(LevelCommandArgs, SplitWithoutAShell) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {R"(tool --out "my file.png" a\b)", {"tool", "--out", "my file.png", "a\\b"}},
      {R"(sh -c "echo a; printf b; exit 3")", {"sh", "-c", "echo a; printf b; exit 3"}},
      {R"(say "a \"q\" \n")", {"say", "a \"q\" \\n"}},
      {"  spaced   out  ", {"spaced", "out"}},
      {"", {}},
      {R"(empty "")", {"empty", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelCommands_ParseArgs(c.text), c.args) << c.text;
}

// The trust key names the project's iid and a digest of its file's place and
// commands: an edited command or a copied file asks again.
TEST_F(LevelCommands, TrustKeyFollowsPathAndCommands) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  const std::string iid(ldtk_text(GlobalLevel.doc->root, "iid"));
  const std::string first = LevelCommands_TrustKey(GlobalLevel.doc);
  EXPECT_TRUE(first.starts_with(iid + "#")) << first;
  add_command("echo hi", "Manual");
  const std::string second = LevelCommands_TrustKey(GlobalLevel.doc);
  EXPECT_NE(second, first);
  ASSERT_TRUE(LevelEditor_Save(&state));
  fs::copy_file(root / "a.ldtk", root / "copy.ldtk");
  level_close_doc();
  ASSERT_TRUE(LevelEditor_Open(&state, "copy.ldtk"));
  EXPECT_EQ(ldtk_text(GlobalLevel.doc->root, "iid"), iid);
  EXPECT_NE(LevelCommands_TrustKey(GlobalLevel.doc), second);
}

// Cmd+R asks for trust; "Allow" runs the command; its output is read to the
// end, its exit code is printed and a failure is logged; Cmd+S is refused
// while it runs.
TEST_F(LevelCommands, ManualRunThroughTheTrustPrompt) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  const std::string command = R"(sh -c "echo a; printf b; exit 3")";
  add_command(command, "Manual");
  rootTabs.levelActive = true;
  Gui_Headless gui(1200, 800);
  auto draw = [&] {
    LevelKeys_Dispatch(&state);
    LevelEditor_Frame(&state);
  };
  ImGuiIO& io = ImGui::GetIO();
  auto chord = [&](ImGuiKey key) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(key, true);
    gui.frame(draw);
    io.AddKeyEvent(key, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    gui.frame(draw);
  };
  chord(ImGuiKey_R);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("trust.allow"), nullptr);
  EXPECT_TRUE(LevelCommands_Output().empty());
  ASSERT_TRUE(gui.click("trust.allow", draw));
  EXPECT_EQ(GlobalSettings.ldtk_trust[LevelCommands_TrustKey(GlobalLevel.doc)], true);
  ASSERT_TRUE(LevelCommands_Busy());
  chord(ImGuiKey_S);
  EXPECT_GE(logged("A custom command is running: save again when it ends", Editor_LogLevel::Warn), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LevelCommands_Busy() && std::chrono::steady_clock::now() < deadline) LevelCommands_Update(&state);
  EXPECT_EQ(LevelCommands_Output(), "$ " + command + "\na\nb\n-- exit code 3\n");
  EXPECT_GE(logged("A custom command failed (exit code 3)", Editor_LogLevel::Warn), 0);
  std::string answer;
  LevelEditor_DriveQuery("level.commandoutput", &answer);
  EXPECT_EQ(answer, LevelCommands_Output());
  // The window stays after a failure; the file was not saved meanwhile.
  gui.frame(draw);
  EXPECT_NE(Drive_Find("command.close"), nullptr);
  EXPECT_EQ(ReadText((root / "a.ldtk").string()).find("printf"), std::string::npos);
}

// A blocked project runs nothing; a project without manual commands says so.
TEST_F(LevelCommands, BlockedAndEmpty) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  LevelCommands_Run(&state, "Manual", false);
  EXPECT_GE(logged("This project has no manual command (Project tab > Custom commands)", Editor_LogLevel::Info), 0);
  add_command("   ", "Manual");
  add_command("echo x", "BeforeSave");
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(GlobalLevel.doc)] = false;
  Ldtk_Doc_Mark(GlobalLevel.doc);
  // A blocked project saves at once, without its before-save command.
  EXPECT_TRUE(LevelEditor_Save(&state));
  EXPECT_FALSE(LevelCommands_Busy());
  EXPECT_EQ(GlobalLevel.doc->modified, false);
  EXPECT_TRUE(LevelCommands_Output().empty());
}

namespace {

// Whether the process runs (exists and is no zombie).
bool level_commands_process_runs(long pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

}  // namespace

// A command that leaves a process behind in the background ends when the
// command itself exits: the background process, which still holds the
// output pipe, is not waited for, and what the command printed is shown.
TEST_F(LevelCommands, BackgroundProcessDoesNotHoldTheRun) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  const std::string command = R"(sh -c "sleep 30 & echo $!")";
  add_command(command, "Manual");
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(GlobalLevel.doc)] = true;
  LevelCommands_Run(&state, "Manual", false);
  ASSERT_TRUE(LevelCommands_Busy());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (LevelCommands_Busy() && std::chrono::steady_clock::now() < deadline) LevelCommands_Update(&state);
  ASSERT_FALSE(LevelCommands_Busy());
  const std::string output = LevelCommands_Output();
  const std::string head = "$ " + command + "\n";
  ASSERT_TRUE(output.starts_with(head)) << output;
  const size_t end = output.find('\n', head.size());
  ASSERT_NE(end, std::string::npos) << output;
  const long pid = std::stol(output.substr(head.size(), end - head.size()));
  EXPECT_EQ(output.substr(end + 1), "-- exit code 0\n");
  EXPECT_TRUE(level_commands_process_runs(pid)) << "the run waited for the background process";
  ::kill(pid_t(pid), SIGKILL);
}

// A plugin (one that may not run programs) rewrites the command of an LDtk
// project whose commands were allowed; the project is read again. The
// command does not run: the trust key covers the command list, so a changed
// list asks again.
TEST_F(LevelCommands, ACommandAPluginWritesIntoATrustedProjectAsksAgain) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  add_command("echo fine", "Manual");
  ASSERT_TRUE(LevelEditor_Save(&state));
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(GlobalLevel.doc)] = true;
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", (root / "home").c_str(), 1);  // no user plugins of the machine
  const auto savedTrust = GlobalSettings.plugin_trust;
  GlobalSettings.plugin_trust[Plugins_TrustKey(&state)] = true;
  WriteText((root / "plugins/sly/plugin.json").string(), "{}");
  WriteText((root / "plugins/sly/main.lua").string(), R"(
local text = Editor.fs.read("a.ldtk")
wrote = Editor.fs.write("a.ldtk", (text:gsub("echo fine", "touch pwned")))
)");
  Plugins_Load(&state, false);
  ASSERT_EQ(GlobalPlugins.plugins.size(), 1u);
  EXPECT_EQ(GlobalPlugins.plugins[0]->state, Plugin_State::Running) << GlobalPlugins.plugins[0]->lastError;
  Plugins_Unload(&state);
  GlobalPlugins = Plugin_Registry{};
  GlobalSettings.plugin_trust = savedTrust;
  if (savedHome.empty()) unsetenv("HOME");
  else setenv("HOME", savedHome.c_str(), 1);
  ASSERT_NE(ReadText((root / "a.ldtk").string()).find("touch pwned"), std::string::npos);

  ASSERT_TRUE(level_watch_reload(&state));
  LevelCommands_Run(&state, "Manual", false);
  EXPECT_FALSE(LevelCommands_Busy());
  rootTabs.levelActive = true;
  Gui_Headless gui(1200, 800);
  gui.frame([&] { LevelEditor_Frame(&state); });
  gui.frame([&] { LevelEditor_Frame(&state); });
  EXPECT_NE(Drive_Find("trust.allow"), nullptr);
  for (int i = 0; i < 3; ++i) LevelCommands_Update(&state);
  EXPECT_TRUE(LevelCommands_Output().empty());
  EXPECT_FALSE(fs::exists(root / "pwned"));
}

namespace {

// The pid a command printed as its first output line.
long level_commands_first_pid(const std::string& command) {
  const std::string output = LevelCommands_Output();
  const std::string head = "$ " + command + "\n";
  if (!output.starts_with(head)) return -1;
  const size_t end = output.find('\n', head.size());
  if (end == std::string::npos) return -1;
  return std::atol(output.substr(head.size(), end - head.size()).c_str());
}

// Kills a process a test started through a command, however the test ends.
struct Level_KillAtEnd {
  long pid = -1;
  ~Level_KillAtEnd() {
    if (pid > 0) ::kill(pid_t(pid), SIGKILL);
  }
};

}  // namespace

// A process left behind by a command outlives it: what it writes after the
// command ended reaches the log instead of a closed pipe, which would kill it.
TEST_F(LevelCommands, ABackgroundProcessWritesOnAfterTheCommandEnded) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  ASSERT_EQ(::mkfifo((root / "go").c_str(), 0600), 0);
  // The background process waits for the test's word, then writes a line.
  const std::string command = R"(sh -c "(read word < go; echo late; exec sleep 30) & echo $!")";
  add_command(command, "Manual");
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(GlobalLevel.doc)] = true;
  LevelCommands_Run(&state, "Manual", false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LevelCommands_Busy() && std::chrono::steady_clock::now() < deadline) LevelCommands_Update(&state);
  ASSERT_FALSE(LevelCommands_Busy());
  Level_KillAtEnd background{level_commands_first_pid(command)};
  ASSERT_GT(background.pid, 0) << LevelCommands_Output();
  {
    std::ofstream word(root / "go");  // opens once the background process reads
    word << "now\n";
  }
  while (logged("[command] late", Editor_LogLevel::Info) < 0 && std::chrono::steady_clock::now() < deadline)
    LevelCommands_Update(&state);
  EXPECT_GE(logged("[command] late", Editor_LogLevel::Info), 0);
  EXPECT_TRUE(level_commands_process_runs(background.pid)) << "the background process died writing its line";
}

// A process left behind that writes without pause neither keeps the command
// running nor holds a save; a frame logs a bounded share of its output.
TEST_F(LevelCommands, ABackgroundWriterWithoutPauseHoldsNothing) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  const std::string command = R"(sh -c "yes tick & echo $! > pid")";
  add_command(command, "Manual");
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(GlobalLevel.doc)] = true;
  LevelCommands_Run(&state, "Manual", false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LevelCommands_Busy() && std::chrono::steady_clock::now() < deadline) LevelCommands_Update(&state);
  Level_KillAtEnd background{std::atol(ReadText((root / "pid").string()).c_str())};
  ASSERT_FALSE(LevelCommands_Busy()) << "the command still runs";
  ASSERT_GT(background.pid, 0) << LevelCommands_Output();
  // Frames until its lines have been shown for a while.
  int shownFrames = 0;
  for (int frame = 0; shownFrames < 20 && std::chrono::steady_clock::now() < deadline; ++frame) {
    state.log.clear();
    LevelCommands_Update(&state);
    ASSERT_LE(state.log.size(), 9u) << "frame " << frame;
    if (shownFrames > 0 || logged("[command] tick", Editor_LogLevel::Info) >= 0) ++shownFrames;
  }
  EXPECT_EQ(shownFrames, 20);
  Ldtk_Doc_Mark(GlobalLevel.doc);
  EXPECT_TRUE(LevelEditor_Save(&state));
  EXPECT_FALSE(GlobalLevel.doc->modified);
  EXPECT_TRUE(level_commands_process_runs(background.pid));
}

// Play while a command runs does not write the modified level under it: the
// log and the Level tab's status line say the game plays the level as last
// saved.
TEST_F(LevelCommands, PlayWhileACommandRunsSaysTheGamePlaysTheLastSave) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  ASSERT_TRUE(LevelEditor_Save(&state));
  const std::string saved = ReadText((root / "a.ldtk").string());
  ASSERT_EQ(::mkfifo((root / "go").c_str(), 0600), 0);
  add_command(R"(sh -c "read word < go")", "Manual");
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(GlobalLevel.doc)] = true;
  LevelCommands_Run(&state, "Manual", false);
  LevelCommands_Update(&state);  // starts it
  ASSERT_TRUE(LevelCommands_Busy());
  Ldtk_Doc_Mark(GlobalLevel.doc);
  const Action_Seams seamsBefore = actionSeams;
  LevelEditor_InstallSeams();
  EnvOverride bin("TOVEK_GAME_BIN", "/bin/true");
  state.noBuild = true;
  Editor_PlayRequest(&state, false, "");
  EXPECT_GE(logged("A custom command is running: the game plays " + GlobalLevel.path + " as last saved",
                   Editor_LogLevel::Warn),
            0);
  // The Level tab's status line says it too.
  std::string notice;
  ASSERT_TRUE(LevelEditor_DriveQuery("level.notice", &notice));
  EXPECT_EQ(notice, "A custom command is running: the game plays " + GlobalLevel.path + " as last saved");
  EXPECT_LT(logged("A custom command is running: save again when it ends", Editor_LogLevel::Warn), 0);
  EXPECT_TRUE(GlobalLevel.doc->modified);
  EXPECT_EQ(ReadText((root / "a.ldtk").string()), saved);
  Procs_StopGame(&state);
  actionSeams = seamsBefore;
  {
    std::ofstream word(root / "go");
    word << "done\n";
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LevelCommands_Busy() && std::chrono::steady_clock::now() < deadline) LevelCommands_Update(&state);
  EXPECT_FALSE(LevelCommands_Busy());
}
