#include "engine/project/save.h"

#include <lua.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory_resource>
#include <string>

#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/log.h"
#include "engine/base/text_case.h"
#include "engine/lua54/lua_json.h"
#include "engine/osx/files.h"
#include "engine/core/game.h"
#include "engine/core/services.h"

namespace {

const char* const SAVE_KEY = "__tovek_save";
// The path of a slot file that was found unreadable or not a JSON object when
// the store was read; it is moved aside before the store is written over it.
const char* const BAD_FILE_KEY = "__tovek_save_bad";

struct SaveState {
  std::string gameName;
  std::string userDataDir;
  std::string slot;  // empty means "save"
};

SaveState& state() {
  static SaveState s;
  return s;
}

bool safe_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '-' ||
         c == '_' || c == '.';
}

void mark_bad_file(lua_State* L, const std::string& path) {
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, LUA_REGISTRYINDEX, BAD_FILE_KEY);
}

void forget_bad_file(lua_State* L) {
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, BAD_FILE_KEY);
}

}  // namespace

void Save_PushStore(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, SAVE_KEY) == LUA_TTABLE) return;
  lua_pop(L, 1);
  std::string path = Save_FilePath();
  std::string text;
  struct stat info {};
  bool exists = ::stat(path.c_str(), &info) == 0;
  if (!exists) {
    lua_newtable(L);  // a slot that was never written
  } else if (!S_ISREG(info.st_mode)) {
    lua_newtable(L);  // writing over it fails and says so
  } else if (!File_ReadAll(path, &text)) {
    mark_bad_file(L, path);
    lua_newtable(L);
  } else {
    std::pmr::monotonic_buffer_resource memory;
    JsonError error;
    const JsonValue* root = Json_Parse(text, &memory, &error);
    if (!root) {
      Log_Warning("[Save] %s is not valid JSON (%s); starting empty", path.c_str(), error.message.c_str());
      mark_bad_file(L, path);
      lua_newtable(L);
    } else if (root->kind != JsonKind::Object) {
      mark_bad_file(L, path);
      lua_newtable(L);
    } else {
      Lua_PushJSON(L, root, Lua_JsonRead{false});
    }
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, SAVE_KEY);
}

namespace {

// Moves a slot file that could not be read aside, to "<file>.bad" (or
// "<file>.bad.N" when that is taken). False when it stays where it is.
bool move_bad_file_aside(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return true;  // gone meanwhile
  std::string target = path + ".bad";
  for (int n = 1; ::lstat(target.c_str(), &info) == 0; ++n) {
    if (n > 999) {
      Log_Error("[Save] Could not move the unreadable %s aside: every name up to %s is taken", path.c_str(),
                target.c_str());
      return false;
    }
    target = path + ".bad." + std::to_string(n);
  }
  if (::rename(path.c_str(), target.c_str()) != 0) {
    Log_Error("[Save] Could not move the unreadable %s aside: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  Log_Warning("[Save] %s could not be read as save data; kept as %s", path.c_str(), target.c_str());
  return true;
}

}  // namespace

void Save_SetGameName(std::string_view name) { state().gameName = std::string(name); }

void Save_SetDirectory(std::string_view folder) { state().userDataDir = std::string(folder); }

void Save_ResetState() { state() = SaveState{}; }

std::string Save_SafeName(std::string_view name) {
  name = Text_Trim(name);
  std::string out;
  out.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    auto c = (unsigned char)name[at];
    if (safe_char(c)) {
      out.push_back((char)c);
      ++at;
      continue;
    }
    // One "_" per code point: a lead byte takes its continuation bytes along.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    ++at;
    for (size_t i = 1; i < length && at < name.size() && ((unsigned char)name[at] & 0xC0) == 0x80; ++i) ++at;
    out.push_back('_');
  }
  size_t begin = out.find_first_not_of(". ");
  if (begin == std::string::npos) return "TovekGame";
  size_t end = out.find_last_not_of(". ");
  return out.substr(begin, end - begin + 1);
}

std::string Save_UserDataDir(std::string_view gameName) {
  const SaveState& s = state();
  if (!s.userDataDir.empty()) return s.userDataDir;
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = Path_Join(Path_Join(home ? home : "", ".local"), "share");
  }
  return Path_Join(base, Save_SafeName(gameName));
}

std::string Save_SlotName() { return state().slot.empty() ? std::string("save") : state().slot; }

std::string Save_FilePath() { return Save_UserFilePath(Save_SafeName(Save_SlotName()) + ".json"); }

std::string Save_UserFilePath(std::string_view fileName) {
  return Path_Join(Save_UserDataDir(state().gameName), fileName);
}

bool Save_WriteUserFile(std::string_view fileName, std::string_view text) {
  std::string path = Save_UserFilePath(fileName);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return File_WriteAtomic(path, text, nullptr);
}

bool Save_Flush(lua_State* L) {
  if (!L) return false;
  if (lua_getfield(L, LUA_REGISTRYINDEX, SAVE_KEY) != LUA_TTABLE) {
    lua_pop(L, 1);
    return true;  // never used: nothing to write
  }
  std::string text = Lua_ToJSON(L, -1, Lua_JsonWrite{"[Save]", "Save"});
  lua_pop(L, 1);
  text.push_back('\n');

  std::string path = Save_FilePath();
  std::string temp = path + ".tmp";
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);  // a failure shows in the write

  if (lua_getfield(L, LUA_REGISTRYINDEX, BAD_FILE_KEY) == LUA_TSTRING && path == lua_tostring(L, -1)) {
    lua_pop(L, 1);
    if (!move_bad_file_aside(path)) return false;
    forget_bad_file(L);
  } else {
    lua_pop(L, 1);
  }

  std::string error;
  if (!File_WriteAtomic(path, text, &error)) {
    std::string replacePrefix = "cannot replace " + path + ": ";
    if (error.rfind(replacePrefix, 0) == 0) {
      Log_Error("[Save] Could not replace %s: %s", path.c_str(), error.c_str() + replacePrefix.size());
    } else {
      size_t at = error.find(temp + ": ");
      std::string reason = at == std::string::npos ? error : error.substr(at + temp.size() + 2);
      Log_Error("[Save] Could not write %s: %s", temp.c_str(), reason.c_str());
    }
    return false;
  }
  return true;
}

void Save_ClearStore(lua_State* L) {
  // The file is looked at first, so that one that cannot be read is still
  // moved aside before the empty store is written.
  Save_PushStore(L);
  lua_pop(L, 1);
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, SAVE_KEY);
}

void Save_SwitchSlot(lua_State* L, std::string_view name) {
  name = Text_UpToNul(name);
  if (name.empty() || name == Save_SlotName()) return;
  Save_Flush(L);  // a failed write is logged; the switch goes on
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, SAVE_KEY);
  forget_bad_file(L);
  state().slot = std::string(name);
}

// Pending saves are written while the Lua state that holds them lives.
const Engine_Service SAVE_SERVICE{
    .name = "save",
    .stop =
        [](Game* game) {
          if (game->scriptManager.isReady) Save_Flush(game->scriptManager.L);
        },
    // The game's name and slot go with it; a user-data folder the host gave
    // stays for the next game.
    .shutdown =
        [](Game*) {
          state().gameName.clear();
          state().slot.clear();
        },
};
