#pragma once
// Switching plugins from the editor: the project's plugin trust, a plugin's
// off switch and its reload. Each change is written to the settings file at
// once; plugins start and stop through the registry's lifecycle procedures.

#include <string>
#include <string_view>

struct EditorState;
struct Plugin;

// What the Rescan button runs (the plugin service's discovery); nil until
// that service exists.
extern void (*pluginsRescan)(EditorState* state);

// The key under which plugin_trust remembers the open project.
std::string Plugins_TrustKey(const EditorState* state);
// A plugin's id: its folder's name.
std::string_view Plugin_Id(const Plugin& plugin);
// Whether the plugin comes from the project's "plugins" folder.
bool Plugin_IsProjectPlugin(const EditorState* state, const Plugin& plugin);
// Takes the open project's stored trust answer as the editor state's
// projectTrusted (false without one); done when the project opens.
void Plugins_ApplyStoredTrust(EditorState* state);
// Stores the choice (also as the editor state's projectTrusted), writes the
// settings, and starts (allowed) or stops and blocks (not allowed) the
// project's plugins that are not switched off.
void Plugins_SetTrust(EditorState* state, bool allowed);
// The permissions (plugin.json's "process", "network") the user let a project
// plugin use, kept in plugin_trust under "<plugin folder>|<word>". Granting
// records what the manifest asks for now; a plugin that later asks for more
// is not granted until the user allows the project again.
void Plugins_GrantPermissions(const Plugin& plugin);
bool Plugins_HasGrant(const Plugin& plugin);
bool Plugins_PermissionsGranted(const Plugin& plugin);
// Switches the plugin off (stopped, its folder in plugins_off) or on again
// (started when it is a user plugin or the project is trusted, else Blocked);
// writes the settings.
void Plugin_SetOff(EditorState* state, Plugin* plugin, bool off);
// Stops, rereads and starts a Running or Failed plugin; nothing otherwise.
void Plugin_Reload(EditorState* state, Plugin* plugin);
