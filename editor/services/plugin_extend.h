#pragma once
// What plugins add to other parts of the editor: Inspector sections drawn
// with `ui`, viewport overlays drawn through a table of world-space drawing
// functions with draggable handles, and file importers (plugin_importers.h
// runs those). Main thread only.

#include <raylib.h>

#include <memory>
#include <string>
#include <vector>

struct EditorState;
struct Node;
struct Plugin;
struct lua_State;

struct Plugin_Inspector {
  Plugin* plugin = nullptr;
  std::string key;    // "plugin.<plugin id>.<id>"
  std::string title;
  std::string type;   // the node kind it is for; empty: every node
  int draw = -2;
};

struct Plugin_Overlay {
  Plugin* plugin = nullptr;
  std::string key;
  std::string title;  // also the undo label of its handle drags
  int draw = -2;
};

extern std::vector<std::unique_ptr<Plugin_Inspector>> pluginInspectors;
extern std::vector<std::unique_ptr<Plugin_Overlay>> pluginOverlays;

int api_add_inspector(lua_State* L);
int api_add_overlay(lua_State* L);
int api_add_importer(lua_State* L);
// Pushes a new overlay drawing table (line, circle, rect, text, handle).
void PluginExtend_OpenDrawing(lua_State* L);

// Draws the plugin sections that apply to the node (end of the Inspector).
void PluginInspectors_Render(EditorState* state, Node* node);
// Whether one of the plugin's overlays is drawing while its handle drag runs
// with the drag's undo step recorded: the plugin moves its nodes then.
bool PluginOverlays_DragRecorded(const Plugin* plugin);
// Removes the plugin's inspectors, overlays and importers.
void PluginExtend_Forget(const Plugin* plugin);
