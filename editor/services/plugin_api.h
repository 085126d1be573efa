#pragma once
// A plugin's Lua state and the `Editor` table its code sees. The state is a
// sandbox: no io, debug, dofile or loadfile; `load` takes text only; modules
// come from the plugin's own folder only, never native ones, and
// package.searchpath tries files in the project and the plugin's folder
// only; `os` keeps only clock, time, date and difftime; files are reached
// through Editor.fs, inside the project or the plugin's folder (links
// resolved, plugin_fs_guard.h), and no
// plugin's plugin.json is written; the engine's Project table keeps no
// function that takes a path; programs and the network only through
// Editor.run and Editor.http, with the manifest's permission; no value gets
// a `__gc` finalizer, no table a weak mode (`__mode`), and every metatable
// it reaches is protected; each call
// into the plugin has a time budget, the C functions it reaches are bounded
// (each one's reason is listed in plugin_bounded.h) and the
// state has a memory cap (plugin_upkeep.h); Editor.assets lists the project
// only. Main thread only.

#include <string>
#include <string_view>

struct EditorState;
struct Plugin;
struct lua_State;

// Makes the plugin's manager and its sandboxed Lua state with every API
// table; false when no state could be made.
bool PluginAPI_OpenState(EditorState* state, Plugin* plugin);

// The plugin and the editor a Lua state belongs to (nil outside a plugin).
Plugin* PluginAPI_PluginOf(lua_State* L);
EditorState* PluginAPI_EditorOf(lua_State* L);

// Raises `message` as a Lua error without a position prefix.
[[noreturn]] int api_fail(lua_State* L, std::string_view message);
// The string field `key` of the table at argument 1 (a number does not
// count), cut at its first zero byte; empty otherwise.
std::string field_str(lua_State* L, const char* key);
// Lua's tostring of the value at `index`, as a C++ string.
std::string lua_text(lua_State* L, int index);

// The pending Editor.pick_file forgets its owner: its answer is dropped.
void PluginAPI_ForgetPick(const Plugin* plugin);

// Draws the plugin commands placed in a top menu ("File", "Edit", "View",
// "Tools", "Game", "Help") after a separator; nothing when there are none.
void PluginAPI_MenuItems(EditorState* state, std::string_view menu);

// `Editor.fs` path rule: the absolute path a plugin may use for argument 1,
// or empty when it lies outside the project and the plugin's folder.
std::string fs_path(lua_State* L);
