#include "engine/project/save.h"

#include <lua.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory_resource>
#include <string>
#include <vector>

#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/log.h"
#include "engine/scene_files/scene_file.h"
#include "engine/osx/files.h"

namespace {

const char* const SAVE_KEY = "__tovek_save";
// The path of a slot file that was found unreadable or not a JSON object when
// the store was read; it is moved aside before the store is written over it.
const char* const BAD_FILE_KEY = "__tovek_save_bad";

// Tables nest at most this many levels below the save table.
constexpr int MAX_DEPTH = 64;
// A table met again inside itself is unrolled down to MAX_DEPTH; past this many
// such re-entries in one write (tables holding themselves under several keys
// would otherwise unroll exponentially) the re-entry is written as null.
constexpr int MAX_CYCLE_ENTRIES = 1024;

struct SaveState {
  std::string gameName;
  std::string userDataDir;
  std::string slot;  // empty means "save"
};

SaveState& state() {
  static SaveState s;
  return s;
}

std::string_view up_to_nul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool safe_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '-' ||
         c == '_' || c == '.';
}

// --- Lua to JSON.

struct LuaJsonWriter {
  lua_State* L = nullptr;
  std::string* out = nullptr;
  std::vector<const void*> open;  // the tables being written, outermost first
  int cycleEntries = 0;
  std::vector<std::string> warned;  // each warning once per write
};

void warn_once(LuaJsonWriter* w, std::string text) {
  if (std::find(w->warned.begin(), w->warned.end(), text) != w->warned.end()) return;
  Log_Write(LogLevel::Warning, text);
  w->warned.push_back(std::move(text));
}


void write_float(std::string* out, double value) {
  if (!std::isfinite(value)) {
    out->append("null");
    return;
  }
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  std::string_view text(buffer, (size_t)n);
  out->append(text);
  if (text.find_first_of(".eE") == std::string_view::npos) out->append(".0");
}

// The member name of a table key, or false when the key is left out.
bool key_text(lua_State* L, int index, std::string* out) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      *out = std::string(up_to_nul(std::string_view(s, len)));
      break;
    }
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) {
        *out = std::to_string((long long)lua_tointeger(L, index));
      } else {
        char buffer[64];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, (double)lua_tonumber(L, index));
        *out = std::string(buffer, r.ptr);
      }
      break;
    default:
      return false;
  }
  return !out->empty();
}

void write_lua(LuaJsonWriter* w, int index, int depth, std::string_view name);

void write_table(LuaJsonWriter* w, int index, int depth, std::string_view name) {
  lua_State* L = w->L;
  std::string* out = w->out;
  const void* id = lua_topointer(L, index);
  bool tooDeep = depth > MAX_DEPTH;
  if (!tooDeep && std::find(w->open.begin(), w->open.end(), id) != w->open.end()) {
    tooDeep = ++w->cycleEntries > MAX_CYCLE_ENTRIES;
  }
  if (tooDeep || !lua_checkstack(L, 4)) {
    warn_once(w, "[Save] " + std::string(name) + ": nested too deep (a cycle?), written as null");
    out->append("null");
    return;
  }
  w->open.push_back(id);

  lua_Unsigned length = lua_rawlen(L, index);
  lua_Unsigned entries = 0;
  if (length > 0) {
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      ++entries;
      lua_pop(L, 1);
    }
  }
  if (length > 0 && entries == length) {
    out->push_back('[');
    for (lua_Unsigned i = 1; i <= length; ++i) {
      if (i > 1) out->append(", ");
      lua_rawgeti(L, index, (lua_Integer)i);
      write_lua(w, lua_gettop(L), depth + 1, name);
      lua_pop(L, 1);
    }
    out->push_back(']');
  } else {
    out->push_back('{');
    bool first = true;
    std::string key;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      if (key_text(L, -2, &key)) {
        if (!first) out->append(", ");
        first = false;
        Json_String(out, key);
        out->append(": ");
        write_lua(w, lua_gettop(L), depth + 1, key);
      }
      lua_pop(L, 1);
    }
    out->push_back('}');
  }
  w->open.pop_back();
}

void write_lua(LuaJsonWriter* w, int index, int depth, std::string_view name) {
  lua_State* L = w->L;
  std::string* out = w->out;
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
      out->append("null");
      break;
    case LUA_TBOOLEAN:
      out->append(lua_toboolean(L, index) ? "true" : "false");
      break;
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) {
        out->append(std::to_string((long long)lua_tointeger(L, index)));
      } else {
        write_float(out, (double)lua_tonumber(L, index));
      }
      break;
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      Json_String(out, up_to_nul(std::string_view(s, len)));
      break;
    }
    case LUA_TTABLE:
      write_table(w, index, depth, name);
      break;
    default:
      warn_once(w, "[Save] " + std::string(name) + ": a " + lua_typename(L, lua_type(L, index)) +
                       " can't be saved (written as null)");
      out->append("null");
      break;
  }
}

// --- JSON to Lua.

void push_json(lua_State* L, const JsonValue* value, bool floatsOnly) {
  luaL_checkstack(L, 3, "save data nested too deep");
  switch (value->kind) {
    case JsonKind::Null:
      lua_pushnil(L);
      break;
    case JsonKind::Integer:
      if (floatsOnly) {
        lua_pushnumber(L, (lua_Number)value->number);
      } else {
        lua_pushinteger(L, (lua_Integer)value->integer);
      }
      break;
    case JsonKind::Float:
      lua_pushnumber(L, (lua_Number)value->number);
      break;
    case JsonKind::Bool:
      lua_pushboolean(L, value->boolean);
      break;
    case JsonKind::String: {
      std::string_view text = up_to_nul(value->String());
      lua_pushlstring(L, text.data(), text.size());
      break;
    }
    case JsonKind::Array: {
      lua_createtable(L, (int)std::min<uint32_t>(value->count, 1u << 20), 0);
      const JsonValue* items = value->Items();
      for (uint32_t i = 0; i < value->count; ++i) {
        if (items[i].kind == JsonKind::Null) continue;  // leaves a hole
        push_json(L, &items[i], floatsOnly);
        lua_rawseti(L, -2, (lua_Integer)i + 1);
      }
      break;
    }
    case JsonKind::Object: {
      lua_createtable(L, 0, (int)std::min<uint32_t>(value->count, 1u << 20));
      const JsonMember* members = value->Members();
      for (uint32_t i = 0; i < value->count; ++i) {
        std::string_view key = up_to_nul(members[i].key);
        lua_pushlstring(L, key.data(), key.size());
        push_json(L, &members[i].value, floatsOnly);
        lua_rawset(L, -3);  // a null member removes an earlier one of that key
      }
      break;
    }
  }
}

void mark_bad_file(lua_State* L, const std::string& path) {
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, LUA_REGISTRYINDEX, BAD_FILE_KEY);
}

void forget_bad_file(lua_State* L) {
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, BAD_FILE_KEY);
}

// Pushes the save table, reading the slot file when the store is not in use
// yet.
void push_data(lua_State* L) {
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
      push_json(L, root, false);
    }
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, SAVE_KEY);
}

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

void check_key(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) luaL_error(L, "Save: the key must be a string");
}

int save_set(lua_State* L) {
  check_key(L);
  lua_settop(L, 2);
  push_data(L);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_rawset(L, -3);
  return 0;
}

int save_get(lua_State* L) {
  check_key(L);
  lua_settop(L, 2);
  push_data(L);
  lua_pushvalue(L, 1);
  if (lua_rawget(L, -2) == LUA_TNIL) lua_pushvalue(L, 2);
  return 1;
}

int save_has(lua_State* L) {
  check_key(L);
  push_data(L);
  lua_pushvalue(L, 1);
  bool has = lua_rawget(L, -2) != LUA_TNIL;
  lua_pushboolean(L, has);
  return 1;
}

int save_delete(lua_State* L) {
  check_key(L);
  lua_settop(L, 1);
  push_data(L);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  lua_rawset(L, -3);
  return 0;
}

int save_keys(lua_State* L) {
  push_data(L);
  int data = lua_gettop(L);
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, data) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      size_t len = 0;
      const char* s = lua_tolstring(L, -2, &len);
      keys.emplace_back(s, len);
    }
    lua_pop(L, 1);
  }
  std::sort(keys.begin(), keys.end());
  lua_createtable(L, (int)keys.size(), 0);
  for (size_t i = 0; i < keys.size(); ++i) {
    lua_pushlstring(L, keys[i].data(), keys[i].size());
    lua_rawseti(L, -2, (lua_Integer)i + 1);
  }
  return 1;
}

int save_clear(lua_State* L) {
  // The file is looked at first, so that one that cannot be read is still
  // moved aside before the empty store is written.
  push_data(L);
  lua_pop(L, 1);
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, SAVE_KEY);
  return 0;
}

int save_flush(lua_State* L) {
  push_data(L);
  lua_pop(L, 1);
  lua_pushboolean(L, Save_Flush(L));
  return 1;
}

int save_slot(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    std::string_view name = up_to_nul(std::string_view(s, len));
    if (!name.empty() && name != Save_SlotName()) {
      Save_Flush(L);  // a failed write is logged; the switch goes on
      lua_pushnil(L);
      lua_setfield(L, LUA_REGISTRYINDEX, SAVE_KEY);
      forget_bad_file(L);
      state().slot = std::string(name);
    }
  }
  std::string current = Save_SlotName();
  lua_pushlstring(L, current.data(), current.size());
  return 1;
}

int save_path(lua_State* L) {
  std::string path = Save_FilePath();
  lua_pushlstring(L, path.data(), path.size());
  return 1;
}

const luaL_Reg SAVE_FUNCTIONS[] = {
    {"set", save_set},     {"get", save_get},     {"has", save_has},   {"delete", save_delete}, {"keys", save_keys},
    {"clear", save_clear}, {"flush", save_flush}, {"slot", save_slot}, {"path", save_path},     {nullptr, nullptr},
};

}  // namespace

void Save_SetGameName(std::string_view name) { state().gameName = std::string(name); }

void Save_SetDirectory(std::string_view folder) { state().userDataDir = std::string(folder); }

void Save_ResetState() { state() = SaveState{}; }

std::string Save_SafeName(std::string_view name) {
  while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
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

std::string Save_FilePath() {
  return Path_Join(Save_UserDataDir(state().gameName), Save_SafeName(Save_SlotName()) + ".json");
}

bool Save_Flush(lua_State* L) {
  if (!L) return false;
  if (lua_getfield(L, LUA_REGISTRYINDEX, SAVE_KEY) != LUA_TTABLE) {
    lua_pop(L, 1);
    return true;  // never used: nothing to write
  }
  std::string text;
  LuaJsonWriter w;
  w.L = L;
  w.out = &text;
  write_lua(&w, lua_gettop(L), 0, "Save");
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

void Save_RegisterLua(lua_State* L) {
  luaL_newlib(L, SAVE_FUNCTIONS);
  lua_setglobal(L, "Save");
}

void Lua_PushJSONText(lua_State* L, std::string_view text) {
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory, nullptr);
  if (!root) {
    lua_pushnil(L);
    return;
  }
  push_json(L, root, true);
}

std::string lua_to_json(lua_State* L, int index) {
  std::string text;
  LuaJsonWriter w;
  w.L = L;
  w.out = &text;
  write_lua(&w, lua_absindex(L, index), 0, "");
  return text;
}
