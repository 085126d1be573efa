#include "editor/services/plugin_api.h"

#include <imgui.h>
#include <lua.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/services/native_dialog.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugin_bounded.h"
#include "editor/services/plugin_events.h"
#include "editor/services/plugin_extend.h"
#include "editor/services/plugin_fs_guard.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugin_scene_gate.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/services/plugins.h"
#include "editor/shell/actions.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/project_trust.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_pool.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"
#include "engine/script/script_manager_options.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* PLUGIN_KEY = "__Tovek_Plugin";
constexpr const char* EDITOR_KEY = "__Tovek_Editor";

// The pending Editor.pick_file: its owner and callback.
struct Pick {
  Plugin* owner = nullptr;
  int ref = LUA_NOREF;
  bool pending = false;
} pendingPick;

// The last Editor.edit: its label and GUI frame.
struct LastEdit {
  std::string label;
  int frame = -100;
} lastEdit;

Plugin* need_plugin(lua_State* L) {
  Plugin* plugin = PluginAPI_PluginOf(L);
  if (!plugin) luaL_error(L, "not a plugin's state");
  return plugin;
}

EditorState* need_editor(lua_State* L) {
  EditorState* state = PluginAPI_EditorOf(L);
  if (!state) luaL_error(L, "no editor");
  return state;
}

int gui_frame_or_zero() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

// ---- the sandbox's libraries -------------------------------------------------

void open_reduced_os(lua_State* L) {
  luaL_requiref(L, "os", luaopen_os, 0);  // the full library, not a global
  lua_createtable(L, 0, 4);
  for (const char* keep : {"clock", "time", "date", "difftime"}) {
    lua_getfield(L, -2, keep);
    lua_setfield(L, -2, keep);
  }
  lua_pushvalue(L, -1);
  lua_setglobal(L, "os");
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "os");  // require("os") gives the same reduced table
  lua_pop(L, 3);
}

void plugin_open_libs(lua_State* L) {
  const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_TABLIBNAME, luaopen_table},
                           {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                           {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_COLIBNAME, luaopen_coroutine},
                           {LUA_LOADLIBNAME, luaopen_package}};
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  for (const char* gone : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setglobal(L, gone);
  }
  open_reduced_os(L);
}

void* plugin_alloc(void* data, void* block, size_t oldSize, size_t newSize) {
  auto* memory = static_cast<Plugin_Memory*>(data);
  const size_t old = block ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    memory->used -= std::min(memory->used, old);
    return nullptr;
  }
  const size_t cap = memory->cap + (memory->editorPush ? PLUGIN_MEMORY_HEADROOM : 0);
  if (newSize > old && memory->used - std::min(memory->used, old) + newSize > cap) return nullptr;
  void* grown = std::realloc(block, newSize);
  if (!grown) return nullptr;
  memory->used = memory->used - std::min(memory->used, old) + newSize;
  return grown;
}

// pcall and xpcall as they are, except that a call past
// its time budget is not swallowed: the error goes on outwards. The call may
// yield, as Lua's own may: it goes on in the continuation.
int budget_guard_done(lua_State* L, int, lua_KContext) {
  if (Plugin_CallTimedOut()) return luaL_error(L, "stopped after 1 s");
  return lua_gettop(L);
}

// xpcall's message handler (upvalue 1, the plugin's) runs where the error
// was raised, before anything unwinds. A stop is raised from inside the time
// budget's hook, and Lua switches hooks off while a hook runs, so a handler
// run for a stop would run with no hook to stop it: it is not handed a stop,
// which goes on unchanged. Any other error reaches it, watched as usual.
int guarded_message_handler(lua_State* L) {
  if (Plugin_CallTimedOut()) {
    lua_settop(L, 1);
    return 1;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

int budget_guard(lua_State* L) {
  // What the original refuses is refused here, where the error names the
  // function and the caller's line as Lua's own does.
  if (lua_toboolean(L, lua_upvalueindex(2))) {  // xpcall
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, guarded_message_handler, 1);
    lua_replace(L, 2);
  } else {
    luaL_checkany(L, 1);
  }
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_callk(L, n, LUA_MULTRET, 0, budget_guard_done);
  return budget_guard_done(L, LUA_OK, 0);
}

void guard(lua_State* L, const char* name) {
  lua_pushglobaltable(L);
  lua_getfield(L, -1, name);
  lua_pushboolean(L, std::strcmp(name, "xpcall") == 0);
  lua_pushcclosure(L, budget_guard, 2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

// ---- finalizers and metatables ----------------------------------------------

// Finalizers run with hooks off, also when the state closes, so a `__gc`
// that never returns could not be stopped: plugins may not give any value
// one. `setmetatable` refuses a metatable holding `__gc`, `rawset` refuses
// the key, and every metatable the plugin can reach is protected: it can't
// be read through getmetatable nor replaced, and refuses `__gc` as a new
// field (protect_metatables).
//
// Nor may plugins make weak tables: the collector settles a table with weak
// keys in passes over all of its entries, as many passes as a chain of keys
// through its values may need, all in C (200,000 keys chained in shuffled
// order: minutes). The collector reads a table's `__mode` afresh in each
// cycle, from a metatable the plugin may still change, so refusing it in
// `setmetatable` is not enough: every table that is some value's metatable
// is sealed. Its own metatable is then a seal of ours, which the plugin
// never sees: the seal's `__newindex` refuses `__mode` (and `__gc`) as a
// new field (an existing field can't be either: setmetatable refused them
// before it sealed the table), and otherwise does what the table's own
// metatable, as the plugin set it, would do; the seal holds a copy of that
// metatable's other metamethods, kept up as the plugin adds or rawsets them
// (a field of it that the plugin assigns anew, where it exists already, is
// not seen: such a write is Lua's own). getmetatable and setmetatable see
// through a seal to the metatable the plugin set (or none).

char sealKey;   // in a seal: the metatable the plugin set for the sealed table (true: none)
char guardKey;  // in the guard of the engine's metatables, which seals them too
constexpr const char* SEALS_KEY = "__Tovek_Seals";             // registry: a plugin's metatable -> its seal (weak)
constexpr const char* PLAIN_SEAL_KEY = "__Tovek_PlainSeal";   // registry: the seal of tables with no metatable

bool is_key(lua_State* L, int index, std::string_view name) {
  if (lua_type(L, index) != LUA_TSTRING) return false;
  size_t len = 0;
  const char* key = lua_tolstring(L, index, &len);
  return std::string_view(key, len) == name;
}

bool has_field(lua_State* L, int table, const char* key) {
  lua_pushstring(L, key);
  const bool found = lua_rawget(L, table) != LUA_TNIL;
  lua_pop(L, 1);
  return found;
}

// A metamethod a seal copies: a "__" key, except those a seal or its
// wrappers handle (`__newindex`, `__metatable`) and those refused.
bool copied_event(lua_State* L, int key) {
  if (lua_type(L, key) != LUA_TSTRING) return false;
  size_t len = 0;
  const char* text = lua_tolstring(L, key, &len);
  const std::string_view name(text, len);
  return name.starts_with("__") && name != "__newindex" && name != "__metatable" && name != "__mode" &&
         name != "__gc";
}

// Pushes the seal of the plugin's metatable `table` (in the seals map),
// or nil when it has none.
int push_seal_of(lua_State* L, int table) {
  table = lua_absindex(L, table);
  lua_getfield(L, LUA_REGISTRYINDEX, SEALS_KEY);
  lua_pushvalue(L, table);
  const int type = lua_rawget(L, -2);
  lua_remove(L, -2);
  return type;
}

// The seal of a table whose metatable, as the plugin set it, is the key
// written: a copy of a metamethod goes along.
void update_seal(lua_State* L, int table, int key, int value) {
  if (!copied_event(L, key)) return;
  table = lua_absindex(L, table);
  key = lua_absindex(L, key);
  value = lua_absindex(L, value);
  if (push_seal_of(L, table) == LUA_TTABLE) {
    lua_pushvalue(L, key);
    lua_pushvalue(L, value);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

// A seal's __newindex, for a field missing from the sealed table (argument
// 1): refuses `__gc` and `__mode`, as the guard of the engine's metatables
// does; otherwise the plugin's own __newindex (of the metatable it set)
// takes the write, else the field is set.
int seal_newindex(lua_State* L) {
  if (is_key(L, 2, "__gc")) api_fail(L, "plugins may not use __gc");
  if (is_key(L, 2, "__mode")) api_fail(L, "plugins may not use __mode");
  lua_settop(L, 3);
  lua_getmetatable(L, 1);        // 4: the seal
  lua_rawgetp(L, 4, &sealKey);  // 5: the plugin's metatable
  if (lua_type(L, 5) == LUA_TTABLE) {
    lua_pushliteral(L, "__newindex");
    const int type = lua_rawget(L, 5);  // 6
    if (type == LUA_TFUNCTION) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 3);
      lua_call(L, 3, 0);
      return 0;
    }
    if (type == LUA_TTABLE) {  // an assignment to it, as Lua makes one
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 3);
      lua_settable(L, 6);
      return 0;
    }
    // Lua's own errors, at the place of the assignment (luaL_error adds it).
    if (type != LUA_TNIL) return luaL_error(L, "attempt to index a %s value", luaL_typename(L, 6));
  }
  if (lua_isnil(L, 2)) return luaL_error(L, "table index is nil");
  if (lua_type(L, 2) == LUA_TNUMBER && lua_tonumber(L, 2) != lua_tonumber(L, 2))
    return luaL_error(L, "table index is NaN");
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, 1);
  update_seal(L, 1, 2, 3);
  return 0;
}

// Pushes the seal for tables whose metatable, as the plugin sets it, is the
// table at `visible` (0: none); made on first use.
void push_seal(lua_State* L, int visible) {
  if (visible == 0) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, PLAIN_SEAL_KEY) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, seal_newindex);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 1);
    lua_rawsetp(L, -2, &sealKey);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, PLAIN_SEAL_KEY);
    return;
  }
  visible = lua_absindex(L, visible);
  if (push_seal_of(L, visible) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  const int seal = lua_gettop(L);
  unsigned steps = 0;
  lua_pushnil(L);
  while (lua_next(L, visible)) {
    if (copied_event(L, -2)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, seal);
    } else {
      lua_pop(L, 1);
    }
    if (++steps % 1024 == 0) PluginBounded_StopIfLate(L);
  }
  lua_pushcfunction(L, seal_newindex);
  lua_setfield(L, seal, "__newindex");
  lua_pushvalue(L, visible);
  lua_rawsetp(L, seal, &sealKey);
  lua_getfield(L, LUA_REGISTRYINDEX, SEALS_KEY);
  lua_pushvalue(L, visible);
  lua_pushvalue(L, seal);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Whether the table at `index` has a seal (or the engine's guard) for its
// metatable.
bool is_sealed(lua_State* L, int index) {
  if (!lua_getmetatable(L, index)) return false;
  const int meta = lua_gettop(L);
  const bool sealed = lua_rawgetp(L, meta, &sealKey) != LUA_TNIL || lua_rawgetp(L, meta, &guardKey) != LUA_TNIL;
  lua_settop(L, meta - 1);
  return sealed;
}

// Seals the table at `index`, which is about to become a metatable and is
// not sealed yet.
void seal_table(lua_State* L, int index) {
  index = lua_absindex(L, index);
  const int top = lua_gettop(L);
  if (lua_getmetatable(L, index)) push_seal(L, top + 1);  // the plugin's metatable of it: sealed itself
  else push_seal(L, 0);
  lua_setmetatable(L, index);
  lua_settop(L, top);
}

// Pushes the metatable of the value at `index` as the plugin sees it (the
// one it set, through a seal), or nothing and false when there is none.
bool push_visible_metatable(lua_State* L, int index) {
  if (!lua_getmetatable(L, index)) return false;
  if (lua_rawgetp(L, -1, &sealKey) == LUA_TNIL) {
    lua_pop(L, 1);
    return true;
  }
  lua_remove(L, -2);
  if (lua_type(L, -1) == LUA_TTABLE) return true;
  lua_pop(L, 1);
  return false;
}

// getmetatable as Lua's own, through a seal.
int plugin_getmetatable(lua_State* L) {
  luaL_checkany(L, 1);
  if (!push_visible_metatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushliteral(L, "__metatable");
  if (lua_rawget(L, -2) == LUA_TNIL) lua_pop(L, 1);
  return 1;
}

// setmetatable as Lua's own, which seals the metatable: a table becoming
// a metatable for the first time must hold neither `__gc` nor `__mode`, and
// once sealed it can't get either (seal_newindex, plugin_rawset), so that it
// is not looked at again.
int plugin_setmetatable(lua_State* L) {
  const int type = lua_type(L, 2);
  const bool sealedMeta = type == LUA_TTABLE && is_sealed(L, 2);
  if (type == LUA_TTABLE && !sealedMeta) {
    if (has_field(L, 2, "__gc")) api_fail(L, "setmetatable: plugins may not use __gc");
    if (has_field(L, 2, "__mode")) api_fail(L, "setmetatable: plugins may not use __mode");
  }
  // The original's refusals, made here, where the error names the function
  // and the caller's line as Lua's own does.
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argexpected(L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table");
  lua_settop(L, 2);
  bool sealedTable = false;  // the table is a metatable itself: it stays sealed
  if (lua_getmetatable(L, 1)) {
    int visible = 3;
    if (lua_rawgetp(L, 3, &sealKey) != LUA_TNIL) {
      sealedTable = true;
      visible = 4;
    }
    if (lua_type(L, visible) == LUA_TTABLE && has_field(L, visible, "__metatable"))
      return luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
  }
  if (type == LUA_TTABLE && !sealedMeta) seal_table(L, 2);
  if (lua_rawequal(L, 1, 2)) sealedTable = true;  // its own metatable: sealed just now
  if (sealedTable) push_seal(L, type == LUA_TTABLE ? 2 : 0);
  else lua_pushvalue(L, 2);
  lua_setmetatable(L, 1);
  lua_settop(L, 1);
  return 1;
}

int plugin_rawset(lua_State* L) {
  if (is_key(L, 2, "__gc")) api_fail(L, "rawset: plugins may not use __gc");
  if (is_key(L, 2, "__mode")) api_fail(L, "rawset: plugins may not use __mode");
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, 1);
  update_seal(L, 1, 2, 3);
  lua_settop(L, 1);
  return 1;
}

int guarded_meta_newindex(lua_State* L) {
  if (is_key(L, 2, "__gc")) api_fail(L, "plugins may not use __gc");
  if (is_key(L, 2, "__mode")) api_fail(L, "plugins may not use __mode");
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

void forbid_finalizers(lua_State* L) {
  lua_pushcfunction(L, plugin_setmetatable);
  lua_setglobal(L, "setmetatable");
  lua_pushcfunction(L, plugin_getmetatable);
  lua_setglobal(L, "getmetatable");
  lua_pushcfunction(L, plugin_rawset);
  lua_setglobal(L, "rawset");
  lua_newtable(L);  // the seals map, weak both ways: linear for the collector
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "kv");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, SEALS_KEY);
}

// Gathers into the table at `metas` (as keys) the metatables of the value
// at `index` and of everything reachable from it through table keys,
// values and metatables; `seen` holds what was visited.
void gather_metatables(lua_State* L, int index, int seen, int metas, int depth) {
  const int type = lua_type(L, index);
  if ((type != LUA_TTABLE && type != LUA_TUSERDATA) || depth > 32) return;
  index = lua_absindex(L, index);
  lua_pushvalue(L, index);
  if (lua_rawget(L, seen) != LUA_TNIL) {
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, index);
  lua_pushboolean(L, 1);
  lua_rawset(L, seen);
  luaL_checkstack(L, 4, nullptr);
  if (lua_getmetatable(L, index)) {
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, metas);
    gather_metatables(L, -1, seen, metas, depth + 1);
    lua_pop(L, 1);
  }
  if (type != LUA_TTABLE) return;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    gather_metatables(L, -2, seen, metas, depth + 1);
    gather_metatables(L, -1, seen, metas, depth + 1);
    lua_pop(L, 1);
  }
}

// The metatable of every protected metatable: new keys pass, except
// `__gc` and `__mode`; it can't be read or replaced itself, and it seals the
// protected metatable as a seal does (is_sealed).
void push_meta_guard(lua_State* L) {
  lua_createtable(L, 0, 3);
  lua_pushcfunction(L, guarded_meta_newindex);
  lua_setfield(L, -2, "__newindex");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pushboolean(L, 1);
  lua_rawsetp(L, -2, &guardKey);
}

// The metatable at `index` answers getmetatable with false, can't be
// replaced on the values that carry it, and refuses a new `__gc` or
// `__mode`.
void protect_metatable(lua_State* L, int index, int guard) {
  index = lua_absindex(L, index);
  lua_pushliteral(L, "__metatable");
  if (lua_rawget(L, index) == LUA_TNIL) {
    lua_pushliteral(L, "__metatable");
    lua_pushboolean(L, 0);
    lua_rawset(L, index);
  }
  lua_pop(L, 1);
  if (lua_getmetatable(L, index)) {
    lua_pop(L, 1);  // one of its own, itself protected as reachable
    return;
  }
  lua_pushvalue(L, guard);
  lua_setmetatable(L, index);
}

// Protects every metatable reachable from the globals, the string metatable
// and the metatables the engine gives values from C (nodes and vectors, the
// latter reachable as Vec2.mt, Vec3.mt and Vec4.mt too). Run once the
// state's globals are all set.
void protect_metatables(lua_State* L) {
  const int top = lua_gettop(L);
  lua_newtable(L);
  const int seen = lua_gettop(L);
  lua_newtable(L);
  const int metas = lua_gettop(L);
  for (const char* key : {"Engine.Vec2", "Engine.Node"}) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) {
      lua_pushboolean(L, 1);
      lua_rawset(L, metas);
    } else {
      lua_pop(L, 1);
    }
  }
  for (const char* vector : {"Vec2", "Vec3", "Vec4"}) {
    if (lua_getglobal(L, vector) == LUA_TTABLE && lua_getfield(L, -1, "mt") == LUA_TTABLE) {
      lua_pushboolean(L, 1);
      lua_rawset(L, metas);
    }
    lua_settop(L, metas);
  }
  lua_pushliteral(L, "");
  if (lua_getmetatable(L, -1)) {  // the string metatable
    lua_pushboolean(L, 1);
    lua_rawset(L, metas);
  }
  lua_settop(L, metas);
  lua_pushglobaltable(L);
  gather_metatables(L, -1, seen, metas, 0);
  lua_settop(L, metas);
  push_meta_guard(L);
  const int guard = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, metas)) {
    lua_pop(L, 1);
    protect_metatable(L, -1, guard);
  }
  lua_settop(L, top);
}

// Reads a regular file of at most `limit` bytes; false with errno set (EFBIG
// for a larger one) otherwise.
bool read_bounded(const std::string& path, size_t limit, std::string* out) {
  size_t size = 0;
  errno = 0;
  const int fd = File_OpenRegular(path, &size);
  if (fd < 0) return false;
  std::string data(std::min(size, limit) + 1, '\0');  // one byte more tells a file that grew past it
  const int64_t n = size > limit ? -2 : File_ReadUpTo(fd, data.data(), data.size());
  const int error = n == -1 ? errno : EFBIG;
  ::close(fd);
  if (n < 0 || size_t(n) > limit) {
    errno = error;
    return false;
  }
  data.resize(size_t(n));
  *out = std::move(data);
  return true;
}

// The module search: a Lua text file in the plugin's folder (upvalue 1),
// never outside it, never precompiled, never native.
int folder_searcher(lua_State* L) {
  const std::string name = luaL_checkstring(L, 1);
  const std::string dir = lua_tostring(L, lua_upvalueindex(1));
  std::string rel = name;
  std::replace(rel.begin(), rel.end(), '.', '/');
  std::string tried;
  for (const std::string& file : {dir + "/" + rel + ".lua", dir + "/" + rel + "/init.lua"}) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !Trust_PathInside(file, dir)) {
      tried += "\n\tno file '" + file + "'";
      continue;
    }
    std::string text;
    if (!read_bounded(file, pluginLimits.readBytes, &text)) {
      const std::string why = std::strerror(errno ? errno : ENOENT);
      return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name.c_str(), file.c_str(),
                        why.c_str());
    }
    const std::string chunk = "@" + file;
    if (PluginBounded_Load(L, text.data(), text.size(), chunk.c_str()) != LUA_OK) {
      if (Plugin_CallTimedOut()) return luaL_error(L, "stopped after 1 s");
      return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name.c_str(), file.c_str(),
                        lua_tostring(L, -1));
    }
    lua_pushstring(L, file.c_str());
    return 2;
  }
  lua_pushstring(L, tried.c_str());
  return 1;
}

void restrict_package(lua_State* L, const std::string& dir) {
  lua_getglobal(L, "package");
  const std::string path = dir + "/?.lua;" + dir + "/?/init.lua";
  lua_pushstring(L, path.c_str());
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_createtable(L, 2, 0);
  lua_getfield(L, -2, "searchers");
  lua_rawgeti(L, -1, 1);  // the preload searcher
  lua_rawseti(L, -3, 1);
  lua_pop(L, 1);
  lua_pushstring(L, dir.c_str());
  lua_pushcclosure(L, folder_searcher, 1);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -2, "searchers");
  lua_pop(L, 1);
}

// ---- logging -----------------------------------------------------------------

// The arguments as Lua's tostring writes them, joined by tabs, as the log
// keeps the line (PluginLog_Cut): only the start of a long line is copied.
std::string joined_args(lua_State* L) {
  constexpr size_t COPY = PLUGIN_LOG_LINE_BYTES + 4;  // room to end on a whole character
  std::string out;
  size_t full = 0;
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    size_t len = 0;
    const char* text = luaL_tolstring(L, i, &len);
    const std::string_view part = i > 1 ? std::string_view("\t") : std::string_view();
    full += part.size() + len;
    if (out.size() < COPY) out.append(part.substr(0, COPY - out.size()));
    if (out.size() < COPY) out.append(text, std::min(len, COPY - out.size()));
    lua_pop(L, 1);
  }
  return PluginLog_Cut(out, full);
}

int plugin_say(lua_State* L, Editor_LogLevel level) {
  Plugin* plugin = PluginAPI_PluginOf(L);
  if (!plugin || plugin->frameUse.logDropped) return 0;  // past the frame's bytes: nothing is converted
  EditorState* state = PluginAPI_EditorOf(L);
  const std::string text = joined_args(L);
  if (!PluginLog_Allow(state, plugin, text.size())) return 0;
  plugin_log(plugin, text);
  if (state) Editor_Log(state, level, "[%s] %s", plugin->name.c_str(), text.c_str());
  return 0;
}

int api_print(lua_State* L) { return plugin_say(L, Editor_LogLevel::Info); }
int api_warn(lua_State* L) { return plugin_say(L, Editor_LogLevel::Warn); }
int api_error(lua_State* L) { return plugin_say(L, Editor_LogLevel::Error); }

int api_notify(lua_State* L) {
  Plugin* plugin = need_plugin(L);
  size_t len = 0;
  const char* text = luaL_checklstring(L, 1, &len);
  EditorState* state = need_editor(L);
  const std::string line = PluginLog_Cut(std::string_view(text, strnlen(text, len)));
  if (!PluginLog_Allow(state, plugin, line.size())) return 0;
  Editor_Log(state, Editor_LogLevel::Info, "[%s] %s", plugin->name.c_str(), line.c_str());
  return 0;
}

// ---- commands ----------------------------------------------------------------

int fn_ref(lua_State* L, const char* key) {
  if (lua_getfield(L, 1, key) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return -2;
  }
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

int api_add_command(lua_State* L) {
  Plugin* plugin = need_plugin(L);
  luaL_checktype(L, 1, LUA_TTABLE);
  const std::string id = field_str(L, "id"), label = field_str(L, "label");
  if (id.empty() || label.empty()) api_fail(L, "add_command: id and label are needed");
  lua_getfield(L, 1, "run");
  const bool runs = lua_isfunction(L, -1);
  lua_pop(L, 1);
  if (!runs) api_fail(L, "add_command: run must be a function");
  Action row;
  row.id = "plugin." + plugin_id(plugin) + "." + id;
  const size_t have = size_t(std::count_if(GlobalActions.begin(), GlobalActions.end(), [&](const Action& a) {
    return a.plugin == plugin && a.id != row.id;
  }));
  PluginBudget_CheckCount(L, have, PLUGIN_MAX_COMMANDS, "add_command", "commands");
  row.category = plugin->name;
  row.label = label;
  row.scope = field_str(L, "scope") == "scene" ? Action_Scope::Scene : Action_Scope::Global;
  row.plugin = plugin;
  row.menu = field_str(L, "menu");
  row.runRef = fn_ref(L, "run");
  row.enabledRef = fn_ref(L, "enabled");
  row.checkedRef = fn_ref(L, "checked");
  const std::string shortcut = field_str(L, "shortcut");
  if (!shortcut.empty() && !Chord_Parse(shortcut, &row.chords[0])) {
    row.chords[0] = Chord{};
    plugin_log(plugin, "add_command " + id + ": unknown shortcut \"" + shortcut + "\"");
  }
  // A row registered again goes to the end of the table.
  std::erase_if(GlobalActions, [&](const Action& a) { return a.id == row.id && a.plugin != nullptr; });
  Actions_AddPluginCommand(std::move(row));
  return 0;
}

// ---- scene -------------------------------------------------------------------

std::vector<Node*> current_selection(const EditorState* state) {
  if (!state->selection.empty()) return state->selection;
  if (state->selected) return {state->selected};
  return {};
}

void push_nodes(lua_State* L, const std::vector<Node*>& nodes) {
  lua_createtable(L, int(nodes.size()), 0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    push_node_userdata(L, nodes[i]);
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
}

int api_selection(lua_State* L) {
  push_nodes(L, current_selection(need_editor(L)));
  return 1;
}

// A list selects its nodes in order, each one toggled as a click with the
// selection key held toggles it (a node listed twice ends unselected): the
// nodes listed an odd number of times, in the order of their last listing.
// Kept in a map, so that a long list takes as long as it is long.
int api_select(lua_State* L) {
  EditorState* state = need_editor(L);
  Node* node = nullptr;
  if (lua_istable(L, 1)) {
    const lua_Integer n = PluginBounded_ListLength(L, 1, "select");
    std::vector<Node*> picked;  // null where a node was toggled off again
    std::unordered_map<Node*, size_t> at;
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_geti(L, 1, i);
      if (to_node_userdata(L, -1, &node)) {
        if (const auto it = at.find(node); it != at.end()) {
          picked[it->second] = nullptr;
          at.erase(it);
        } else {
          at.emplace(node, picked.size());
          picked.push_back(node);
        }
      }
      lua_pop(L, 1);
      PluginBounded_ListStep(L, i);
    }
    std::erase(picked, nullptr);
    state->selection = std::move(picked);
    state->selected = state->selection.empty() ? nullptr : state->selection.back();
    return 0;
  }
  state->selection.clear();
  state->selected = nullptr;
  if (to_node_userdata(L, 1, &node)) {
    state->selection = {node};
    state->selected = node;
  }
  return 0;
}

void set_str(lua_State* L, const char* key, std::string_view text) {
  lua_pushlstring(L, text.data(), text.size());
  lua_setfield(L, -2, key);
}

int api_scene(lua_State* L) {
  EditorState* state = need_editor(L);
  if (!state->scene) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 3);
  set_str(L, "name", state->scene->name);
  set_str(L, "path", state->scenePath);
  push_node_userdata(L, state->scene->rootNode);
  lua_setfield(L, -2, "root");
  return 1;
}

int api_project(lua_State* L) {
  EditorState* state = need_editor(L);
  lua_createtable(L, 0, 2);
  set_str(L, "name", state->project.name);
  set_str(L, "path", PluginFs_ProjectRoot(state));
  return 1;
}

int api_edit(lua_State* L) {
  EditorState* state = need_editor(L);
  const std::string label = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  if (!state->scene) api_fail(L, "edit: no scene is open");
  if (state->simulating) api_fail(L, "edit: the scene can't be edited while simulating");
  const int frame = gui_frame_or_zero();
  const bool active = ImGui::GetCurrentContext() && ImGui::IsAnyItemActive();
  const bool continues = active && label == lastEdit.label && frame - lastEdit.frame < 2;
  if (!continues) Editor_RecordUndo(state, label);
  lastEdit.label = label;
  lastEdit.frame = frame;
  lua_pushvalue(L, 2);
  PluginSceneGate_Edit(L);
  if (state->scene) Editor_FlushScene(state);
  return 0;
}

int api_create_node(lua_State* L) {
  EditorState* state = need_editor(L);
  const std::string type = luaL_checkstring(L, 1);
  if (!state->scene) api_fail(L, "create_node: no scene is open");
  PluginSceneGate_Check(L, "create_node");
  Node* parent = nullptr;
  if (!to_node_userdata(L, 2, &parent)) parent = state->scene->rootNode;
  Node* node = Node_CreateByTypeName(state->scene, type, parent);
  if (!node) {
    std::string quoted = "\"" + type + "\"";
    api_fail(L, "create_node: unknown node type " + quoted);
  }
  node->gameContext = Editor_GameContext(state);
  const std::string name = lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : type;
  Node_SetName(node, Editor_UniqueChildName(state, parent, name, node));
  ProcessNodeQueues(state->scene->manager, Editor_GameContext(state));
  push_node_userdata(L, node);
  return 1;
}

int api_delete(lua_State* L) {
  EditorState* state = need_editor(L);
  Node* node = nullptr;
  if (!to_node_userdata(L, 1, &node) || !state->scene) return 0;
  if (node == state->scene->rootNode) api_fail(L, "delete: the scene's root can't be deleted");
  PluginSceneGate_Check(L, "delete");
  auto& sel = state->selection;
  if (auto it = std::find(sel.begin(), sel.end(), node); it != sel.end()) sel.erase(it);
  if (state->selected == node) state->selected = nullptr;
  if (!node->removing) {
    if (node->pool && node->enabled) {
      node->pool->active = std::max<int64_t>(0, node->pool->active - 1);
      pool_park(node->pool, node, Editor_GameContext(state), true);
    } else {
      remove_tree(state->scene->manager, node);
    }
  }
  ProcessNodeQueues(state->scene->manager, Editor_GameContext(state));
  return 0;
}

// ---- files -------------------------------------------------------------------

std::string path_arg(lua_State* L) {
  if (lua_type(L, 1) == LUA_TNUMBER) lua_tostring(L, 1);  // converted in place
  size_t len = 0;
  const char* text = luaL_checklstring(L, 1, &len);
  return std::string(text, strnlen(text, len));
}

int api_fs_read(lua_State* L) {
  const std::string path = fs_path(L);
  if (path.empty()) api_fail(L, "fs.read: only files in the project or the plugin's folder");
  std::string data;
  if (!read_bounded(path, pluginLimits.readBytes, &data)) {
    const int error = errno ? errno : ENOENT;
    lua_pushnil(L);
    lua_pushstring(L, std::strerror(error));
    return 2;
  }
  lua_pushlstring(L, data.data(), data.size());
  return 1;
}

int api_fs_write(lua_State* L) {
  const std::string path = fs_path(L);
  if (path.empty()) api_fail(L, "fs.write: only files in the project or the plugin's folder");
  if (const std::string why = PluginFs_WriteRefusal(need_editor(L), need_plugin(L), path); !why.empty())
    api_fail(L, "fs.write: " + why);
  size_t len = 0;
  const char* data = luaL_checklstring(L, 2, &len);
  std::string error;
  lua_pushboolean(L, PluginFs_Write(need_editor(L), need_plugin(L), path, std::string_view(data, len), &error));
  return 1;
}

int api_fs_exists(lua_State* L) {
  const std::string path = fs_path(L);
  std::error_code ec;
  lua_pushboolean(L, !path.empty() && fs::exists(path, ec));
  return 1;
}

int api_fs_list(lua_State* L) {
  const std::string path = fs_path(L);
  if (path.empty()) api_fail(L, "fs.list: only folders in the project or the plugin's folder");
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (names.size() >= pluginLimits.listItems)
      api_fail(L, "fs.list: more than " + std::to_string(pluginLimits.listItems) + " entries");
    names.push_back(it->path().filename().string() + (it->is_directory(ec) ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  lua_createtable(L, int(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushstring(L, names[i].c_str());
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  return 1;
}

int api_fs_mkdir(lua_State* L) {
  const std::string path = fs_path(L);
  if (path.empty()) api_fail(L, "fs.mkdir: only folders in the project or the plugin's folder");
  if (const std::string why = PluginFs_WriteRefusal(need_editor(L), need_plugin(L), path); !why.empty())
    api_fail(L, "fs.mkdir: " + why);
  lua_pushboolean(L, PluginFs_MakeFolder(need_editor(L), need_plugin(L), path));
  return 1;
}

// Walks the project's files below `dir` into `out`; false once it has
// taken `*left` entries (files and folders).
bool walk_assets(const fs::path& dir, const std::string& root, const std::string& ending,
                 std::vector<std::string>* out, int depth, size_t* left) {
  if (depth > 64) return true;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (*left == 0) return false;
    --*left;
    if (it->is_directory(ec)) {
      if (!it->is_symlink(ec) && !walk_assets(it->path(), root, ending, out, depth + 1, left)) return false;
      continue;
    }
    if (!ending.empty() && !name.ends_with(ending)) continue;
    std::string rel = it->path().lexically_relative(root).generic_string();
    std::replace(rel.begin(), rel.end(), '\\', '/');
    out->push_back(rel);
  }
  return true;
}

int api_assets(lua_State* L) {
  EditorState* state = need_editor(L);
  const std::string root = PluginFs_ProjectRoot(state);
  const std::string folder = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "";
  const std::string ending = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
  // Confined as Editor.fs is, to the project alone.
  const std::string dir = PluginFs_Allowed(state, need_plugin(L), folder, PluginFs_Roots::Project);
  if (dir.empty()) api_fail(L, "assets: only folders in the project");
  std::vector<std::string> paths;
  size_t left = pluginLimits.listItems;
  if (!walk_assets(fs::path(dir), root, ending, &paths, 0, &left))
    api_fail(L, "assets: more than " + std::to_string(pluginLimits.listItems) + " entries");
  std::sort(paths.begin(), paths.end());
  lua_createtable(L, int(paths.size()), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    lua_pushstring(L, paths[i].c_str());
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  return 1;
}

// ---- jobs and dialogs ----------------------------------------------------------

void job_start(lua_State* L, std::vector<std::string> command, int callbackIndex) {
  Plugin* plugin = need_plugin(L);
  luaL_checktype(L, callbackIndex, LUA_TFUNCTION);
  lua_pushvalue(L, callbackIndex);
  auto job = std::make_unique<Plugin_Job>();
  job->plugin = plugin;
  job->startedBy = plugin;
  job->callbackRef = luaL_ref(L, LUA_REGISTRYINDEX);
  job->command = std::move(command);
  job->places.places = Plugin_NamedPlaces(plugin, job->command);
  GlobalPlugins.jobs.push_back(std::move(job));
  PluginJobs_Pump();
}

int api_run(lua_State* L) {
  Plugin* plugin = need_plugin(L);
  if (!(plugin->permissions & PLUGIN_RUNS_PROGRAMS))
    api_fail(L, "run: the plugin needs the \"process\" permission (plugin.json)");
  std::vector<std::string> command = {luaL_checkstring(L, 1)};
  if (lua_istable(L, 2)) {
    const lua_Integer n = PluginBounded_ListLength(L, 2, "run");
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_geti(L, 2, i);
      command.push_back(lua_text(L, -1));
      lua_pop(L, 1);
      PluginBounded_ListStep(L, i);
    }
  }
  job_start(L, std::move(command), 3);
  return 0;
}

int api_http(lua_State* L) {
  Plugin* plugin = need_plugin(L);
  if (!(plugin->permissions & PLUGIN_USES_NETWORK))
    api_fail(L, "http: the plugin needs the \"network\" permission (plugin.json)");
  const std::string address = luaL_checkstring(L, 1);
  std::string lower = address.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) {
    // A refused address is an answer, as an unreachable one is: the
    // callback hears it in a later frame.
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    auto job = std::make_unique<Plugin_Job>();
    job->plugin = plugin;
    job->callbackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    job->output = "http: only http:// and https:// addresses";
    job->exitCode = -1;
    job->done = true;
    GlobalPlugins.jobs.push_back(std::move(job));
    return 0;
  }
  // Only http(s), also after redirects, and the address can never be taken
  // for an option.
  job_start(L,
            {"curl", "-fsSL", "-m", "30", "--proto", "=http,https", "--proto-redir", "=http,https", "--", address},
            2);
  return 0;
}

// A plugin has at most one dialog waiting: another one before it is answered
// raises "<function>: a dialog of the plugin is already open".
int dialog_open(lua_State* L, Plugin_DialogKind kind, int callbackIndex) {
  Plugin* plugin = need_plugin(L);
  const std::string text = luaL_checkstring(L, 1);
  std::string initial;
  if (kind == Plugin_DialogKind::Prompt && lua_type(L, 2) == LUA_TSTRING) initial = lua_tostring(L, 2);
  luaL_checktype(L, callbackIndex, LUA_TFUNCTION);
  for (const std::unique_ptr<Plugin_Dialog>& d : GlobalPlugins.dialogs)
    if (d->plugin == plugin)
      api_fail(L, std::string(kind == Plugin_DialogKind::Confirm ? "confirm" : "prompt") +
                      ": a dialog of the plugin is already open");
  lua_pushvalue(L, callbackIndex);
  PluginDialog_Push(plugin, kind, text, initial, luaL_ref(L, LUA_REGISTRYINDEX));
  return 0;
}

int api_confirm(lua_State* L) { return dialog_open(L, Plugin_DialogKind::Confirm, 2); }
int api_prompt(lua_State* L) { return dialog_open(L, Plugin_DialogKind::Prompt, 3); }

void pick_done(EditorState* state, const std::vector<std::string>& paths) {
  Plugin* owner = pendingPick.owner;
  const int ref = pendingPick.ref;
  pendingPick = Pick{};
  if (!owner || owner->state != Plugin_State::Running || !plugin_has_lua(owner)) return;
  lua_State* L = owner->lua->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  Plugin_Call(state, owner, 0, 0, "pick_file callback", [&](lua_State* ls) {
    lua_createtable(ls, int(paths.size()), 0);
    for (size_t i = 0; i < paths.size(); ++i) {
      lua_pushstring(ls, paths[i].c_str());
      lua_rawseti(ls, -2, lua_Integer(i + 1));
    }
  });
  if (plugin_has_lua(owner)) luaL_unref(owner->lua->L, LUA_REGISTRYINDEX, ref);
}

int api_pick_file(lua_State* L) {
  Plugin* plugin = need_plugin(L);
  EditorState* state = need_editor(L);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (nativeDialog.job != nullptr || pendingPick.pending) api_fail(L, "pick_file: a file dialog is already open");
  Dialog_Options options;
  if (lua_getfield(L, 1, "exts") == LUA_TTABLE) {
    const lua_Integer n = PluginBounded_ListLength(L, -1, "pick_file");
    for (lua_Integer i = 1; i <= n; ++i) {
      const int t = lua_geti(L, -1, i);
      options.extensions.push_back(t == LUA_TSTRING || t == LUA_TNUMBER ? lua_tostring(L, -1) : "");
      lua_pop(L, 1);
      PluginBounded_ListStep(L, i);
    }
  }
  lua_pop(L, 1);
  options.title = field_str(L, "title");
  lua_getfield(L, 1, "folders");
  options.folder = lua_toboolean(L, -1);
  lua_getfield(L, 1, "multiple");
  options.multiple = lua_toboolean(L, -1);
  lua_pop(L, 2);
  if (lua_getfield(L, 1, "fn") != LUA_TFUNCTION) api_fail(L, "pick_file: fn must be a function");
  pendingPick.owner = plugin;
  pendingPick.ref = luaL_ref(L, LUA_REGISTRYINDEX);
  pendingPick.pending = true;
  options.startFolder = PluginFs_ProjectRoot(state);
  if (!NativeDialog_Open(state, options, pick_done)) {
    luaL_unref(L, LUA_REGISTRYINDEX, pendingPick.ref);
    pendingPick = Pick{};
    api_fail(L, "pick_file: no file dialog on this system");
  }
  return 0;
}

// ---- tables ------------------------------------------------------------------

void set_functions(lua_State* L, std::initializer_list<luaL_Reg> fns) {
  for (const luaL_Reg& r : fns) {
    lua_pushcfunction(L, r.func);
    lua_setfield(L, -2, r.name);
  }
}

void push_editor_table(lua_State* L, const Plugin* plugin) {
  lua_newtable(L);
  set_functions(L, {{"log", api_print},
                    {"warn", api_warn},
                    {"error", api_error},
                    {"add_command", api_add_command},
                    {"selection", api_selection},
                    {"select", api_select},
                    {"scene", api_scene},
                    {"project", api_project},
                    {"edit", api_edit},
                    {"create_node", api_create_node},
                    {"delete", api_delete},
                    {"assets", api_assets},
                    {"notify", api_notify},
                    {"confirm", api_confirm},
                    {"prompt", api_prompt},
                    {"pick_file", api_pick_file},
                    {"run", api_run},
                    {"http", api_http},
                    {"add_panel", api_add_panel},
                    {"show_panel", api_show_panel},
                    {"on", api_on},
                    {"add_inspector", api_add_inspector},
                    {"add_overlay", api_add_overlay},
                    {"add_importer", api_add_importer}});
  lua_newtable(L);
  set_functions(L, {{"read", api_fs_read},
                    {"write", api_fs_write},
                    {"exists", api_fs_exists},
                    {"list", api_fs_list},
                    {"mkdir", api_fs_mkdir}});
  lua_setfield(L, -2, "fs");
  lua_createtable(L, 0, 4);
  set_str(L, "id", plugin_id(plugin));
  set_str(L, "name", plugin->name);
  set_str(L, "version", plugin->version);
  set_str(L, "dir", plugin->folder);
  lua_setfield(L, -2, "plugin");
}

}  // namespace

[[noreturn]] int api_fail(lua_State* L, std::string_view message) {
  lua_pushlstring(L, message.data(), message.size());
  lua_error(L);
  __builtin_unreachable();
}

std::string field_str(lua_State* L, const char* key) {
  std::string out;
  if (lua_getfield(L, 1, key) == LUA_TSTRING) {
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    out.assign(text, strnlen(text, len));
  }
  lua_pop(L, 1);
  return out;
}

std::string lua_text(lua_State* L, int index) {
  size_t len = 0;
  const char* text = luaL_tolstring(L, index, &len);
  std::string out(text, len);
  lua_pop(L, 1);
  return out;
}

Plugin* PluginAPI_PluginOf(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, PLUGIN_KEY);
  auto* plugin = static_cast<Plugin*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return plugin;
}

EditorState* PluginAPI_EditorOf(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, EDITOR_KEY);
  auto* state = static_cast<EditorState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return state;
}

std::string fs_path(lua_State* L) {
  Plugin* plugin = need_plugin(L);
  return PluginFs_Allowed(need_editor(L), plugin, path_arg(L));
}

void PluginAPI_ForgetPick(const Plugin* plugin) {
  if (pendingPick.owner == plugin) pendingPick.owner = nullptr;
}

bool PluginAPI_OpenState(EditorState* state, Plugin* plugin) {
  plugin->memory = Plugin_Memory{};
  auto* manager = new ScriptManager();
  ScriptManager_Options options;
  options.alloc = plugin_alloc;
  options.allocData = &plugin->memory;
  options.openLibs = plugin_open_libs;
  options.pluginApi = true;
  Game* game = state ? state->game : nullptr;
  if (!ScriptManager_InitWith(manager, game, options)) {
    delete manager;
    return false;
  }
  if (game) manager->context = game->gameContext;
  plugin->lua = manager;
  lua_State* L = manager->L;
  restrict_package(L, Path_Clean(plugin->folder));
  guard(L, "pcall");
  guard(L, "xpcall");
  forbid_finalizers(L);
  PluginBounded_Install(L);
  PluginSceneGate_Install(L, plugin);
  if (lua_getglobal(L, "Project") == LUA_TTABLE) {
    // Each takes paths the project and plugin folders do not bound; plugins
    // reach files through Editor.fs.
    for (const char* gone : {"load", "export_tovek", "export_qiv", "read_file", "has_file"}) {
      lua_pushnil(L);
      lua_setfield(L, -2, gone);
    }
  }
  lua_pop(L, 1);
  lua_pushlightuserdata(L, plugin);
  lua_setfield(L, LUA_REGISTRYINDEX, PLUGIN_KEY);
  lua_pushlightuserdata(L, state);
  lua_setfield(L, LUA_REGISTRYINDEX, EDITOR_KEY);
  lua_pushcfunction(L, api_print);
  lua_setglobal(L, "print");
  push_editor_table(L, plugin);
  lua_setglobal(L, "Editor");
  PluginPanels_OpenUi(L);
  lua_setglobal(L, "ui");
  PluginExtend_OpenDrawing(L);
  lua_setglobal(L, "__Tovek_Overlay_G");
  Plugin_InstallHook(L);
  protect_metatables(L);
  return true;
}

void PluginAPI_MenuItems(EditorState* state, std::string_view menu) {
  bool first = true;
  for (size_t i = 0; i < GlobalActions.size(); ++i) {
    const Action& row = GlobalActions[i];
    if (!row.plugin || row.menu.empty() || row.plugin->state != Plugin_State::Running) continue;
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
      const size_t slash = row.menu.find('/', at);
      parts.push_back(row.menu.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    if (parts[0] != menu) continue;
    if (first) ImGui::Separator();
    first = false;
    const std::string id = row.id;
    size_t opened = 0;
    bool shown = true;
    for (size_t p = 1; p < parts.size(); ++p) {
      // Registered as "menu:" and the path so far ("menu:Tools/Align").
      const bool open = Drive_BeginMenu(parts[p].c_str());
      if (!open) {
        shown = false;
        break;
      }
      ++opened;
    }
    if (shown) Actions_MenuItem(state, id);
    for (size_t p = 0; p < opened; ++p) Drive_EndMenu();
  }
}
