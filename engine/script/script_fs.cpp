/*
 * Keeps a process-wide table of embedded script texts and a list of disk prefixes, and resolves
 * script names against both for loading and for Lua's `require`. Every access to the table goes
 * through one spin lock. ScriptVFS_Load holds it only for the embedded lookups and copies the
 * prefixes out, so file reads run without it. Registering and loading both call ScriptVFS_Init
 * first; the lock is not recursive, so that call comes before taking the lock.
 */
#include "engine/script/script_fs.h"

#include <lua.hpp>

#include <atomic>
#include <unordered_map>
#include <vector>

#include "engine/lua54/lua_args.h"
#include "engine/script/script_manager.h"
#include "engine/osx/files.h"

namespace {

// A lock on an atomic word: the table is touched rarely and briefly.
class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct ScriptVFS {
  std::unordered_map<std::string, std::string> embedded;
  std::vector<std::string> searchPaths;
  bool initialised = false;
  SpinLock lock;
};

// Allocated on first use and never deleted, so it stays valid even while static objects are being
// destroyed.
ScriptVFS& vfs() {
  static auto* global = new ScriptVFS();
  return *global;
}

bool ends_with_lua(std::string_view s) { return s.size() >= 4 && s.substr(s.size() - 4) == ".lua"; }

// Returns a copy of the text, so the caller still holds valid text after the lock is released.
std::optional<std::string> find_embedded(const ScriptVFS& v, std::string_view name) {
  auto it = v.embedded.find(std::string(name));
  if (it != v.embedded.end()) return it->second;
  return std::nullopt;
}

}  // namespace

void ScriptVFS_Init() {
  ScriptVFS& v = vfs();
  std::lock_guard guard(v.lock);
  if (v.initialised) return;
  v.searchPaths = {"assets/scripts/", "scripts/", "./"};
  v.initialised = true;
}

void ScriptVFS_RegisterEmbedded(std::string_view name, std::string_view text) {
  ScriptVFS_Init();
  ScriptVFS& v = vfs();
  std::lock_guard guard(v.lock);
  v.embedded[Script_NormalizePath(name)] = std::string(text);
}

// For "ai/enemy", the embedded names tried are "ai/enemy", "ai/enemy.lua", "enemy" and
// "enemy.lua". For "ai/enemy.lua", they are "ai/enemy.lua", "ai/enemy" and "enemy.lua". The first
// match wins, and diskPath stays empty.
std::optional<std::string> ScriptVFS_Load(std::string_view rawName, std::string* diskPath) {
  if (diskPath) diskPath->clear();
  ScriptVFS_Init();
  std::string name = Script_NormalizePath(rawName);
  bool hasLua = ends_with_lua(name);
  ScriptVFS& v = vfs();
  std::vector<std::string> paths;
  {
    std::lock_guard guard(v.lock);
    if (auto hit = find_embedded(v, name)) return hit;
    if (!hasLua) {
      if (auto hit = find_embedded(v, name + ".lua")) return hit;
    } else if (name.size() > 4) {
      if (auto hit = find_embedded(v, std::string_view(name).substr(0, name.size() - 4))) return hit;
    }
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      std::string base = name.substr(slash + 1);
      if (auto hit = find_embedded(v, base)) return hit;
      if (!ends_with_lua(base)) {
        if (auto hit = find_embedded(v, base + ".lua")) return hit;
      }
    }
    paths = v.searchPaths;
  }
  // Disk candidates are the bare name first, then the name under each prefix in order, with a
  // ".lua" form after each when the name has none. The first file that reads is returned.
  std::vector<std::string> candidates{name};
  if (!hasLua) candidates.push_back(name + ".lua");
  for (const std::string& prefix : paths) {
    candidates.push_back(prefix + name);
    if (!hasLua) candidates.push_back(prefix + name + ".lua");
  }
  for (const std::string& path : candidates) {
    std::string text;
    if (File_ReadAll(path, &text)) {
      if (diskPath) *diskPath = path;
      return text;
    }
  }
  return std::nullopt;
}

int lua_vfs_searcher(lua_State* L) {
  std::string_view arg;
  if (!Lua_TextArg(L, 1, &arg)) {
    lua_pushliteral(L, "\n\t[ScriptVFS] module name is nil");
    return 1;
  }
  std::string name(arg);
  // Module names use dots as separators, so `require "ai.enemy"` looks up "ai/enemy".
  for (char& c : name) {
    if (c == '.') c = '/';
  }
  if (std::optional<std::string> text = ScriptVFS_Load(name)) {
    std::string chunk = "@" + name + ".lua";
    // Whatever luaL_loadbufferx leaves on top is returned: the compiled chunk, or its error
    // message.
    luaL_loadbufferx(L, text->data(), text->size(), chunk.c_str(), nullptr);
    return 1;
  }
  lua_pushfstring(L, "\n\t[ScriptVFS] no embedded or disk script matching '%s'", name.c_str());
  return 1;
}
