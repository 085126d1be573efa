#pragma once
// Plugin panels and the `ui` widget table: a plugin registers a window with
// Editor.add_panel; each frame every open panel's draw function is called
// with `ui`, whose functions draw widgets into it. Widgets register the
// automation ids "panel:<key>:<label>". After each draw the trees and tables
// the plugin left open are closed, so a plugin cannot unbalance the GUI.
// Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/services/plugin_upkeep.h"
#include "editor/shell/dock_layout.h"

struct EditorState;
struct Plugin;
struct lua_State;

struct Plugin_Panel {
  Plugin* plugin = nullptr;
  std::string key;    // "plugin.<plugin id>.<id>"
  std::string id;
  std::string title;
  Dock_Slot dock = Dock_Slot::Float;
  int draw = -2;      // registry reference of the draw function
  bool open = true;
  bool focus = false;  // brought to the front on its next draw
  bool warned = false;  // the slow-draw line was logged
  bool docked = false;  // placed in its dock host since it was last opened
};

extern std::vector<std::unique_ptr<Plugin_Panel>> pluginPanels;
// The key of the panel or inspector whose draw function runs; empty
// otherwise (the `ui` functions refuse to work then).
extern std::string pluginDrawing;
// A table may have at most this many columns.
inline constexpr int PLUGIN_TABLE_COLUMNS_MAX = 512;

int api_add_panel(lua_State* L);
int api_show_panel(lua_State* L);
// Pushes a new `ui` table.
void PluginPanels_OpenUi(lua_State* L);

// Calls the draw function on the plugin's stack, with the arguments `push`
// adds, with `pluginDrawing` set to `key`; then closes what it left open.
bool PluginUi_Call(EditorState* state, Plugin* plugin, std::string_view label, std::string_view key, Plugin_Push push);

// Draws every open panel of a running plugin (in the editor frame).
void PluginPanels_Render(EditorState* state);
// The View menu's "Plugins" submenu (nothing without panels).
void PluginPanels_ViewMenu();
bool PluginPanels_IsOpen(std::string_view key);
// Opens and brings to the front every panel with this key.
void PluginPanels_Show(std::string_view key);
// Removes the plugin's panels (and their dock tabs).
void PluginPanels_Forget(const Plugin* plugin);
