/*
 * Runs the LDtk project's custom commands as child processes, one at a time, and shows their
 * output. LevelCommands_Run picks the commands for one "when", checks the stored trust decision
 * and either queues them or asks through the trust prompt. LevelCommands_Update, called every
 * frame, reads the running command's output without waiting, reaps it, starts the next queued one
 * and makes a save that waited for the queue. LevelCommands_Window draws the prompt and the output
 * window. All of this shares the single state `lc`, which LevelCommands_Shutdown resets.
 */
#include "editor/level/level_commands.h"

#include <imgui.h>

#include <deque>
#include <filesystem>
#include <memory>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/shell/console_log.h"
#include "editor/shell/icons.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_enum_sources.h"
#include "lib/process/child_process.h"

namespace {

// Output lines kept for the window; command_print_line drops the oldest once there are more than
// this.
constexpr size_t MAX_LINES = 500;
// Help topic given to every tooltip of the prompt and the window.
constexpr const char* COMMANDS_TOPIC = "project.commands";

// The output pipe of a command that has ended but left a process behind
// that still holds it: drained until that process closes it, so that it
// never writes into a closed pipe (and dies of it).
struct Level_Leftover {
  // Pipe taken from the command's process once that process exited; drain_leftovers reads it.
  tovek::process::LinePipe pipe;
  bool dropping = false;  // lines have been dropped (said once)
};

// Everything the module keeps between frames; `lc` is its only instance, and Shutdown replaces it
// with a default one.
struct Level_Commands_State {
  // Command texts waiting to run; start_next takes the front one.
  std::vector<std::string> queue;
  // A save to make once the queue has run out, done in the idle branch of LevelCommands_Update.
  bool saveAfter = false;
  // Set together with `running` only after a successful spawn; both are cleared when the process
  // is reaped.
  std::unique_ptr<tovek::process::ChildProcess> process;
  bool running = false;
  // Bytes read from the pipe that do not yet end in a line feed.
  std::string outPending;
  std::deque<std::string> lines;
  std::vector<Level_Leftover> leftovers;
  bool windowOpen = false;
  // Keeps the output window open after the queue ends: set by a failed start, a kill or a non-zero
  // exit code.
  bool failed = false;
  // One-shot request that makes the next prompt frame open the popup.
  bool trustAsk = false;
  // The "when" and saveAfter of the Run call that waits for the answer, replayed when the user
  // allows.
  std::string trustWhen;
  bool trustSave = false;
  bool trustOpen = false;  // the prompt is asked for or shows
  // The window is centred and sized only on its first showing; later moves and resizes are kept.
  bool windowPlaced = false;
};

Level_Commands_State lc;

bool is_line_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// "Manual" when the entry has no "when" or it is not a string.
std::string_view when_of(const LdtkJson* entry) {
  const LdtkJson* when = LdtkJson_Get(entry, "when");
  return when && when->kind == LdtkJson_Kind::String ? when->text : std::string_view("Manual");
}

// Empty when the entry has no "command" or it is not a string.
std::string_view command_of(const LdtkJson* entry) {
  const LdtkJson* command = LdtkJson_Get(entry, "command");
  return command && command->kind == LdtkJson_Kind::String ? command->text : std::string_view();
}

void command_print_line(std::string_view text) {
  lc.lines.emplace_back(text);
  while (lc.lines.size() > MAX_LINES) lc.lines.pop_front();
}

// Hands every whole line of `outPending` over, trailing white space trimmed.
void take_lines() {
  // Example: "a\r\nb" hands over "a" and leaves "b" pending for the next read.
  size_t start = 0;
  for (size_t nl = lc.outPending.find('\n'); nl != std::string::npos; nl = lc.outPending.find('\n', start)) {
    std::string_view line(lc.outPending.data() + start, nl - start);
    while (!line.empty() && is_line_space(line.back())) line.remove_suffix(1);
    command_print_line(line);
    start = nl + 1;
  }
  lc.outPending.erase(0, start);
}

// How much of the pipe one frame takes, so that a command writing without
// pause cannot hold the frame.
constexpr size_t COMMAND_READ_BUDGET = size_t(1) << 20;

// Reads what the pipe holds now, without waiting. True while the pipe is
// open and held data this time (there may be more).
bool read_output() {
  // Only called while `lc.process` is set, that is while `running`.
  tovek::process::ChildProcess& child = *lc.process;
  bool got = false;
  size_t taken = 0;
  while (child.stdout_open() && taken < COMMAND_READ_BUDGET) {
    // A zero timeout: the frame never waits on a silent command.
    if (child.poll_stdout(0) <= 0) break;
    const size_t before = lc.outPending.size();
    const tovek::process::ReadStatus status = child.read_stdout(lc.outPending, 4096);
    if (status == tovek::process::ReadStatus::EndOfStream || status == tovek::process::ReadStatus::Error) {
      child.close_stdout();
    } else if (status == tovek::process::ReadStatus::NoData) {
      break;
    }
    // Bytes of a read that also hit the end of the stream still count and are kept.
    taken += lc.outPending.size() - before;
    got = got || lc.outPending.size() > before;
  }
  // False once the stream has closed, even when this call still got data.
  return got && child.stdout_open();
}

// What one frame takes from the pipes of processes that commands left
// behind: bytes read from each, and lines logged over all of them (the rest
// of the lines read are dropped).
constexpr size_t LEFTOVER_READ_BUDGET = size_t(64) << 10;
constexpr size_t LEFTOVER_LOG_LINES = 8;

// Reads what the left-behind processes wrote, within the frame's budget, and
// forgets a pipe once its writers have closed it.
void drain_leftovers(EditorState* state) {
  // Shared by all leftover pipes, so at most 8 lines are logged per frame across them.
  size_t logged = 0;
  // The index only moves on when the pipe stays; an erase leaves it on the next element.
  for (size_t i = 0; i < lc.leftovers.size();) {
    Level_Leftover& leftover = lc.leftovers[i];
    bool dropped = false;
    tovek::process::drain_pipe(
        &leftover.pipe,
        [&](std::string_view line) {
          if (logged >= LEFTOVER_LOG_LINES) {
            dropped = true;
            return;
          }
          ++logged;
          Editor_Log(state, Editor_LogLevel::Info, "[command] %.*s", int(line.size()), line.data());
        },
        tovek::process::DrainBudget{LEFTOVER_READ_BUDGET});
    // The note on dropped lines is logged once per leftover pipe.
    if (dropped && !leftover.dropping) {
      leftover.dropping = true;
      Editor_Log(state, Editor_LogLevel::Info,
                 "[command] A process a command left running writes more than is shown: some of its lines are "
                 "dropped");
    }
    if (leftover.pipe.open()) ++i;
    else lc.leftovers.erase(lc.leftovers.begin() + ptrdiff_t(i));
  }
}

void start_next(EditorState* state) {
  (void)state;
  // The command line is echoed before it is parsed, so even a blank or unstartable command shows
  // in the output.
  std::string command = std::move(lc.queue.front());
  lc.queue.erase(lc.queue.begin());
  const std::vector<std::string> args = LevelCommands_ParseArgs(command);
  command_print_line("$ " + command);
  // Nothing was started and `running` stays false: the next Update goes on with the queue.
  if (args.empty()) return;
  tovek::process::SpawnOptions options;
  options.program = args[0];
  options.args.assign(args.begin() + 1, args.end());
  // Commands run in the project file's folder, or in the current folder when no document is
  // loaded.
  options.working_dir = std::string(GlobalLevel.doc ? GlobalLevel.doc->dir : std::string_view("."));
  options.pipe_stdin = false;
  // Standard error comes through the same pipe, so both streams show in the one window in the
  // order written.
  options.merge_stderr = true;
  auto child = std::make_unique<tovek::process::ChildProcess>();
  std::string error;
  if (!child->spawn(options, &error)) {
    command_print_line("-- could not start: " + error);
    // Marks the queue as failed so the window stays open; the rest of the queue still runs.
    lc.failed = true;
    return;
  }
  lc.process = std::move(child);
  lc.running = true;
}

// Saves with the answer of the trust prompt or the end of the queue.
void save_now(EditorState* state) { LevelEditor_SaveNow(state); }

void set_trust(EditorState* state, bool allowed) {
  // True allows, false blocks; the settings are written at once, so the choice holds after a
  // restart.
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(GlobalLevel.doc)] = allowed;
  Editor_SaveSettings();
  (void)state;
}

void commands_trust_prompt(EditorState* state) {
  // OpenPopup is called once; ImGui keeps the modal open on later frames until CloseCurrentPopup.
  if (lc.trustAsk) {
    lc.trustAsk = false;
    ImGui::OpenPopup("Custom Commands###LevelTrust");
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // The answer below is only handled on frames where the modal is shown.
  if (!ImGui::BeginPopupModal("Custom Commands###LevelTrust", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  UI_DimText("This project runs commands on your computer:");
  if (GlobalLevel.doc) {
    for (const LdtkJson* entry : LdtkJson_Arr(GlobalLevel.doc->root, "customCommands")) {
      const std::string_view command = command_of(entry);
      const std::string_view when = when_of(entry);
      ImGui::BulletText("%.*s  (%.*s)", int(command.size()), command.data(), int(when.size()), when.data());
      // Each argument as the program will get it: no shell reads the text.
      const std::vector<std::string> args = LevelCommands_ParseArgs(command);
      for (size_t i = 0; i < args.size(); ++i)
        UI_DimText(Text_Format("      argv[%zu] = %s", i, args[i].c_str()));
    }
  }
  UI_DimText("Only allow them if you trust where the project comes from.");
  UI_DimText("(Your choice is remembered; the Project tab can reset it.)");
  enum { NONE, ALLOW, BLOCK, CANCEL } choice = NONE;
  if (UI_PrimaryButton("Allow", "trust.allow")) choice = ALLOW;
  level_tip("Run this project's commands (now and later)", COMMANDS_TOPIC);
  ImGui::SameLine();
  if (UI_Button("Block", "trust.block")) choice = BLOCK;
  level_tip("Never run this project's commands", COMMANDS_TOPIC);
  ImGui::SameLine();
  // Escape counts as Cancel.
  if (UI_Button("Cancel", "trust.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) choice = CANCEL;
  level_tip("Not now (asks again next time)", COMMANDS_TOPIC);
  if (choice != NONE) {
    ImGui::CloseCurrentPopup();
    lc.trustOpen = false;
  }
  ImGui::EndPopup();
  // Taken before acting: with the decision now stored, Run queues the commands instead of asking
  // again.
  const std::string when = lc.trustWhen;
  const bool save = lc.trustSave;
  if (choice == ALLOW) {
    set_trust(state, true);
    LevelCommands_Run(state, when, save);
  } else if (choice == BLOCK) {
    set_trust(state, false);
    if (save) save_now(state);
  } else if (choice == CANCEL && save) {
    save_now(state);
  }
}

void command_window() {
  if (!lc.windowOpen) return;
  if (!lc.windowPlaced) {
    lc.windowPlaced = true;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(560, 300), ImGuiCond_Always);
  }
  // The "###" part keeps the window's ID fixed whatever the label shows.
  const bool shown = ImGui::Begin(Text_Format("%s  Command###LevelCommand", ICON_TERMINAL).c_str(), &lc.windowOpen,
                                  ImGuiWindowFlags_NoCollapse);
  // Reports the window's rectangle to the test drive under "command.window".
  Drive_ItemRect("command.window", false, ImGui::GetWindowPos(),
                 ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                        ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
  if (shown) {
    if (lc.running) {
      if (UI_Button(Text_Format("%s  Kill", ICON_XMARK), "command.kill")) {
        if (lc.process) lc.process->kill();
        command_print_line("-- sent kill signal");
        // The killed process is still reaped by LevelCommands_Update; `failed` keeps the window
        // open afterwards.
        lc.failed = true;
      }
      level_tip("Stop the running command", COMMANDS_TOPIC);
      ImGui::SameLine();
      UI_DimText("running...");
    } else {
      // The Close button only shows once nothing runs; the title bar's close button clears
      // `windowOpen` at any time.
      if (UI_Button("Close", "command.close")) lc.windowOpen = false;
      level_tip("Close the output", COMMANDS_TOPIC);
    }
    ImGui::Separator();
    if (ImGui::BeginChild("##cmdout")) {
      for (const std::string& line : lc.lines) ImGui::TextUnformatted(line.c_str());
      // Keeps the newest output in view while the command runs.
      if (lc.running) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
  }
  ImGui::End();
}

}  // namespace

// Only a space outside quotes ends an argument, and runs of spaces collapse. Double quotes toggle
// quoting and are dropped; inside quotes a backslash before a quote gives the quote, and before
// anything else is kept. Example: `run "a b" "x\"y"` gives ["run", "a b", "x\"y"].
std::vector<std::string> LevelCommands_ParseArgs(std::string_view text) {
  std::vector<std::string> result;
  std::string current;
  bool quoted = false, escape = false, started = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' && !quoted) {
      // `started` is set by a quote too, so `""` gives one empty argument.
      if (started) result.push_back(current);
      current.clear();
      started = false;
      while (i < text.size() && text[i] == ' ') ++i;
      // Trailing spaces end the text without an empty argument.
      if (i >= text.size()) return result;
      quoted = false;
      continue;
    }
    if (c == '"') {
      if (escape) current += '"';
      else quoted = !quoted;
      escape = false;
    } else if (c == '\\' && quoted && !escape) {
      escape = true;
    } else {
      if (escape) current += '\\';
      current += c;
      escape = false;
    }
    started = true;
    ++i;
  }
  // Only the last argument is trimmed; an unclosed quote runs to the end of the text.
  if (started) result.emplace_back(Text_Trim(current));
  return result;
}

// Empty for no document. The digest covers the canonical path and then, for each command in order,
// "\n", its "when", a tab and its text, so moving the file or changing, adding or reordering
// commands gives a new key and asks again.
std::string LevelCommands_TrustKey(const Ldtk_Doc* doc) {
  if (!doc) return {};
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(std::string(doc->path), error);
  // When the path cannot be made canonical, it is used as written.
  if (error) canonical = std::string(doc->path);
  std::string material = canonical.string();
  for (const LdtkJson* entry : LdtkJson_Arr(doc->root, "customCommands")) {
    material += '\n';
    material += when_of(entry);
    material += '\t';
    material += command_of(entry);
  }
  return std::string(ldtk_text(doc->root, "iid")) + "#" + Ldtk_Md5Hex(material);
}

void LevelCommands_Run(EditorState* state, std::string_view when, bool saveAfter) {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return;
  std::vector<std::string> commands;
  for (const LdtkJson* entry : LdtkJson_Arr(doc->root, "customCommands")) {
    const std::string_view command = command_of(entry);
    // A blank command is skipped, but a kept one is queued untrimmed.
    if (when_of(entry) == when && !Text_Trim(command).empty()) commands.emplace_back(command);
  }
  if (commands.empty()) {
    // Only a manual run reports that there is nothing to run; a save that was asked for is made
    // anyway.
    if (when == "Manual")
      Level_Notice(state, Editor_LogLevel::Info, "This project has no manual command (Project tab > Custom commands)");
    if (saveAfter) save_now(state);
    return;
  }
  const auto it = GlobalSettings.ldtk_trust.find(LevelCommands_TrustKey(doc));
  // No decision yet: the call is kept for the prompt and nothing is queued.
  if (it == GlobalSettings.ldtk_trust.end()) {
    lc.trustWhen = std::string(when);
    lc.trustSave = saveAfter;
    lc.trustAsk = true;
    lc.trustOpen = true;
    return;
  }
  // A blocked project runs nothing, but the save still happens.
  if (!it->second) {
    if (saveAfter) save_now(state);
    return;
  }
  // Appended after commands already waiting; `saveAfter` is replaced by this call's value.
  for (std::string& command : commands) lc.queue.push_back(std::move(command));
  lc.saveAfter = saveAfter;
  lc.windowOpen = true;
  lc.failed = false;
}

void LevelCommands_Update(EditorState* state) {
  drain_leftovers(state);
  // While a command runs, this branch is all the frame does: the next command starts on the frame
  // after the reap.
  if (lc.running) {
    read_output();
    take_lines();
    // The command has ended once its own process exited: a process it left
    // running in the background may keep the pipe open for as long as it
    // lives, so the pipe's end is not waited for.
    if (!lc.process->try_wait()) return;
    // What the child wrote before it exited is in the pipe now.
    read_output();
    take_lines();
    // A pipe still open is held by what the command left behind: it is
    // drained from now on, never closed under its writers.
    if (lc.process->stdout_open())
      lc.leftovers.push_back(Level_Leftover{tovek::process::LinePipe(lc.process->take_stdout())});
    // A last line without a line feed is printed as it stands, untrimmed.
    if (!lc.outPending.empty()) {
      command_print_line(lc.outPending);
      lc.outPending.clear();
    }
    // Read before the process object is released.
    const int code = lc.process->exit_code();
    lc.process.reset();
    lc.running = false;
    command_print_line(Text_Format("-- exit code %d", code));
    if (code != 0) {
      lc.failed = true;
      Editor_Log(state, Editor_LogLevel::Warn, "A custom command failed (exit code %d)", code);
    }
    return;
  }
  // With the queue empty or the document gone, waiting commands are dropped and a pending save is
  // made; the window closes itself only when nothing failed.
  if (lc.queue.empty() || !GlobalLevel.doc) {
    lc.queue.clear();
    if (lc.saveAfter) {
      lc.saveAfter = false;
      save_now(state);
    }
    if (lc.windowOpen && !lc.failed) lc.windowOpen = false;
    return;
  }
  start_next(state);
}

void LevelCommands_Window(EditorState* state) {
  commands_trust_prompt(state);
  command_window();
}

bool LevelCommands_Busy() { return lc.running || !lc.queue.empty(); }

// Also true while the trust prompt holds back a save.
bool LevelCommands_SavePending() { return lc.saveAfter || (lc.trustSave && lc.trustOpen); }

std::string LevelCommands_Output() {
  std::string out;
  for (const std::string& line : lc.lines) out += line + "\n";
  return out;
}

void LevelCommands_Shutdown() {
  if (lc.process && lc.running) lc.process->kill();
  // Leftover pipes and output are dropped along with everything else.
  lc = Level_Commands_State{};
}
