/*
 * Opens a sprite file in an external Aseprite program as a child process that runs on its own.
 * Aseprite_Edit makes the path absolute and records it. Under an active test drive it only logs.
 * Otherwise it reaps finished children, looks for the program through Aseprite_FindProgram, and
 * falls back to System_Open when none is found. It then spawns the program with the file as its
 * one argument and keeps the child in a list that Aseprite_Reap prunes.
 */
#include "editor/assets/aseprite_editor.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/services/system_run.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/osx/files.h"
#include "lib/process/child_process.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

// This is set before the test-drive check, so a scripted run can still read which file would have
// been opened.
std::string lastAsepriteOpen;

namespace {

// Started programs, kept until they end so they are reaped. Never destroyed:
// an editor that quits leaves the user's Aseprite running.
std::vector<std::unique_ptr<tovek::process::ChildProcess>>& children() {
  static auto* list = new std::vector<std::unique_ptr<tovek::process::ChildProcess>>();
  return *list;
}

}  // namespace

int Aseprite_Reap() {
  auto& list = children();
  // try_wait is true for a child that has ended. Those entries are erased, which destroys their
  // ChildProcess, and the ones still running stay in the list.
  std::erase_if(list, [](const auto& child) { return child->try_wait(); });
  return int(list.size());
}

std::string Aseprite_FindProgram() {
  if (!GlobalSettings.aseprite_path.empty()) return GlobalSettings.aseprite_path;
  const char* homeVar = std::getenv("HOME");
  // With HOME unset, the Steam places become paths under the root, such as
  // "/.steam/steam/steamapps/common/Aseprite/aseprite".
  const std::string home = homeVar ? homeVar : "";
  const std::string places[] = {"/usr/bin/aseprite", "/usr/local/bin/aseprite",
                                home + "/.steam/steam/steamapps/common/Aseprite/aseprite",
                                home + "/.local/share/Steam/steamapps/common/Aseprite/aseprite"};
  // The first regular file wins, in the listed order, so the system-wide paths are tried before
  // the per-user Steam installs.
  for (const std::string& place : places)
    if (File_IsRegular(place)) return place;
  return {};
}

void Aseprite_Edit(EditorState* state, const std::string& path) {
  std::error_code ec;
  std::string absolute = fs::absolute(path, ec).string();
  // If the path cannot be made absolute, it is used as given.
  if (ec) absolute = path;
  lastAsepriteOpen = absolute;
  if (GlobalDrive.active) {
    Editor_Log(state, Editor_LogLevel::Info, "Would open in Aseprite: %s", absolute.c_str());
    return;
  }
  // Reaping on each launch keeps the list from growing with editors that have already closed.
  Aseprite_Reap();
  const std::string name(Path_Base(absolute));
  const std::string program = Aseprite_FindProgram();
  if (program.empty()) {
    Editor_Log(state, Editor_LogLevel::Warn,
               "Aseprite not found (Settings > General > Aseprite): opening %s with the system's app", name.c_str());
    System_Open(state, absolute);
    return;
  }
  tovek::process::SpawnOptions options;
  options.program = program;
  options.args = {absolute};
  options.pipe_stdin = false;
  options.pipe_stdout = false;
  auto child = std::make_unique<tovek::process::ChildProcess>();
  if (std::string error; !child->spawn(options, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not start Aseprite (%s): %s", program.c_str(), error.c_str());
    return;
  }
  // Only a child that started is kept. On a spawn failure, the unique_ptr is released when the
  // function returns.
  children().push_back(std::move(child));
  Editor_Log(state, Editor_LogLevel::Info, "Editing %s in Aseprite (saving there updates the editor)", name.c_str());
}
