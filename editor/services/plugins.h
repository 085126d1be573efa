#pragma once
// The plugin host: finds the project's and the user's plugin folders, reads
// their manifests, decides which may run, and starts and stops each one in a
// Lua state of its own (plugin_api.h builds the state's sandbox). Main
// thread only.

#include <string>

#include "editor/services/plugin_upkeep.h"

struct EditorState;

// The user's plugin folder ($HOME/.config/tovek_editor/plugins); empty
// without HOME.
std::string Plugins_UserFolder();
// Stops every plugin (on_unload runs), frees the list and cancels the jobs.
void Plugins_Unload(EditorState* state);
// Appends the plugins found in `folder` (sub-folders with a plugin.json,
// sorted by name, hidden ones skipped).
void plugins_discover(const std::string& folder, Plugin_Origin origin);
// (Re)reads plugin.json into the record; a missing or broken manifest
// leaves every field at its default.
void plugin_read_manifest(Plugin* plugin);
// Starts a plugin that has no Lua state: Running, or Failed with a reason.
void plugin_start(EditorState* state, Plugin* plugin);
// Stops a plugin that has a Lua state (its on_unload first); Running ones
// become Off.
void plugin_stop(EditorState* state, Plugin* plugin);
// Forgets everything the plugin registered and closes its Lua state.
void plugin_close(Plugin* plugin);
