/*
 * Resolves the project's user-data folder, opens it in the desktop's file browser after creating
 * it, or deletes its top-level .json save files and clears the "__tovek_save" entry in the hosted
 * game's Lua registry.
 */
#include "editor/playtest/save_data.h"

#include <lua.hpp>

#include <filesystem>
#include <system_error>

#include "editor/services/system_run.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/core/game.h"
#include "engine/project/save.h"

namespace fs = std::filesystem;

std::string Editor_SaveDataDir(EditorState* state) { return Save_UserDataDir(state->project.name); }

void Editor_OpenSaveDataFolder(EditorState* state) {
  const std::string dir = Editor_SaveDataDir(state);
  std::error_code ec;
  // The error code keeps a failed create from throwing; the folder is opened either way.
  fs::create_directories(dir, ec);
  System_Open(state, dir);
}

void Editor_DeleteSaveData(EditorState* state) {
  const std::string dir = Editor_SaveDataDir(state);
  std::error_code ec;
  // A missing or unreadable folder sets ec and is logged as having no save data.
  fs::directory_iterator it(dir, ec);
  if (ec) {
    Editor_Log(state, Editor_LogLevel::Info, "No save data in %s", dir.c_str());
    return;
  }
  int removed = 0;
  for (const fs::directory_entry& entry : it) {
    std::error_code entry_ec;
    // Entries whose type can't be read are skipped, and a file that fails to be removed is not
    // counted.
    if (!entry.is_regular_file(entry_ec) || !entry.path().filename().string().ends_with(".json")) continue;
    if (fs::remove(entry.path(), entry_ec)) ++removed;
  }
  // The registry field is cleared only while a game with a Lua state is hosted.
  if (state->game != nullptr && state->game->scriptManager.L != nullptr) {
    lua_State* L = state->game->scriptManager.L;
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "__tovek_save");
  }
  Editor_Log(state, Editor_LogLevel::Info, "Deleted %d save file(s) in %s", removed, dir.c_str());
}
