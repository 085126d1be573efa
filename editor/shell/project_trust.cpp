#include "editor/shell/project_trust.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <lua.hpp>

#include "engine/script/script_fs.h"

namespace {

std::filesystem::path resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return {};
  std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : canon;
}

// Calls the original function (upvalue 1) when argument 1 is not a path
// string or names a file inside the project (upvalue 2); raises otherwise.
int guarded_call(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    const char* folder = lua_tostring(L, lua_upvalueindex(2));
    const char* path = lua_tostring(L, 1);
    if (!Trust_PathInside(path, folder)) {
      return luaL_error(L, "'%s' is outside the project: file access is limited until the project is trusted", path);
    }
  }
  if (lua_type(L, 2) == LUA_TSTRING && lua_toboolean(L, lua_upvalueindex(3))) {  // os.rename's target
    const char* folder = lua_tostring(L, lua_upvalueindex(2));
    const char* path = lua_tostring(L, 2);
    if (!Trust_PathInside(path, folder)) {
      return luaL_error(L, "'%s' is outside the project: file access is limited until the project is trusted", path);
    }
  }
  const int args = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L);
}

void guard_field(lua_State* L, const char* table, const char* name, const std::string& folder, bool two_paths) {
  if (lua_getglobal(L, table) != LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  if (lua_getfield(L, -1, name) == LUA_TFUNCTION) {
    lua_pushstring(L, folder.c_str());
    lua_pushboolean(L, two_paths);
    lua_pushcclosure(L, guarded_call, 3);
    lua_setfield(L, -2, name);
  } else {
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void guard_global(lua_State* L, const char* name, const std::string& folder) {
  if (lua_getglobal(L, name) == LUA_TFUNCTION) {
    lua_pushstring(L, folder.c_str());
    lua_pushboolean(L, false);
    lua_pushcclosure(L, guarded_call, 3);
    lua_setglobal(L, name);
  } else {
    lua_pop(L, 1);
  }
}

void remove_field(lua_State* L, const char* table, const char* name) {
  if (lua_getglobal(L, table) == LUA_TTABLE) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

constexpr const char* OUTSIDE_MODULE =
    "\n\t'%s' is outside the project: modules load from the project until it is trusted";

// The engine's module searcher, refusing a module whose file lies outside the
// project (upvalue 1).
int guarded_vfs_searcher(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    std::string name = lua_tostring(L, 1);
    std::replace(name.begin(), name.end(), '.', '/');
    std::string disk;
    if (ScriptVFS_Load(name, &disk) && !disk.empty() && !Trust_PathInside(disk, lua_tostring(L, lua_upvalueindex(1)))) {
      lua_pushfstring(L, OUTSIDE_MODULE, disk.c_str());
      return 1;
    }
  }
  return lua_vfs_searcher(L);
}

// Lua's file searcher (upvalue 1), which first looks the module up on
// package.path with the original package.searchpath (upvalue 2) of the
// package table (upvalue 3) and refuses a file outside the project
// (upvalue 4) before anything of it is read.
int guarded_file_searcher(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    lua_getfield(L, lua_upvalueindex(3), "path");
    if (lua_pcall(L, 2, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING &&
        !Trust_PathInside(lua_tostring(L, -1), lua_tostring(L, lua_upvalueindex(4)))) {
      lua_pushfstring(L, OUTSIDE_MODULE, lua_tostring(L, -1));
      return 1;
    }
    lua_settop(L, 1);
  }
  const int args = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L);
}

// `require` finds modules only in the project: the engine's searcher and
// Lua's file searcher are guarded and the C library searchers, which follow
// the file searcher, are dropped.
void guard_searchers(lua_State* L, const std::string& folder) {
  const int top = lua_gettop(L);
  if (lua_getglobal(L, "package") != LUA_TTABLE || lua_getfield(L, -1, "searchers") != LUA_TTABLE) {
    lua_settop(L, top);
    return;
  }
  const int package = top + 1, searchers = top + 2;
  const lua_Integer count = (lua_Integer)lua_rawlen(L, searchers);
  lua_Integer file = 2;  // after the preload searcher
  for (lua_Integer i = 2; i <= count; ++i) {
    lua_rawgeti(L, searchers, i);
    const bool vfs = lua_tocfunction(L, -1) == lua_vfs_searcher;
    lua_pop(L, 1);
    if (vfs) {
      lua_pushstring(L, folder.c_str());
      lua_pushcclosure(L, guarded_vfs_searcher, 1);
      lua_rawseti(L, searchers, i);
      file = i + 1;
      break;
    }
  }
  if (file <= count) {
    lua_rawgeti(L, searchers, file);
    lua_getfield(L, package, "searchpath");
    lua_pushvalue(L, package);
    lua_pushstring(L, folder.c_str());
    lua_pushcclosure(L, guarded_file_searcher, 4);
    lua_rawseti(L, searchers, file);
  }
  for (lua_Integer i = count; i > file; --i) {
    lua_pushnil(L);
    lua_rawseti(L, searchers, i);
  }
  lua_settop(L, top);
}

}  // namespace

std::string Trust_ResolvedPath(const std::string& path) { return resolved(path).string(); }

bool Trust_PathInside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  const std::filesystem::path p = resolved(path);
  const std::filesystem::path f = resolved(folder);
  if (p.empty() || f.empty()) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

void Trust_RestrictScripts(lua_State* L, const std::string& projectDir) {
  if (L == nullptr) return;
  remove_field(L, "os", "execute");
  remove_field(L, "os", "exit");  // a script must not end the editor
  remove_field(L, "io", "popen");
  remove_field(L, "package", "loadlib");
  lua_pushnil(L);
  lua_setglobal(L, "debug");
  if (lua_getglobal(L, "package") == LUA_TTABLE) {
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");  // no C modules through require
    if (lua_getfield(L, -1, "loaded") == LUA_TTABLE) {
      lua_pushnil(L);
      lua_setfield(L, -2, "debug");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (const char* name : {"open", "lines", "input", "output"}) guard_field(L, "io", name, projectDir, false);
  guard_field(L, "os", "remove", projectDir, false);
  guard_field(L, "os", "rename", projectDir, true);
  guard_global(L, "loadfile", projectDir);
  guard_global(L, "dofile", projectDir);
  guard_searchers(L, projectDir);
}
