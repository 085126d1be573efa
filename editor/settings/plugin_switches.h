#pragma once
// Switching plugins from the editor: the project's plugin trust, a plugin's
// off switch and its reload. Each change is written to the settings file at
// once; plugins start and stop through the registry's lifecycle procedures.

#include <string>
#include <string_view>
#include <vector>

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
// plugin use, kept in plugin_trust under the plugin's identity:
// "<plugin folder>|<word>|<name>|<manifest digest>". Granting records what
// the manifest asks for now and forgets what the folder held before; a
// plugin whose manifest changed (another plugin put in the folder, or more
// asked for) is not granted until the user allows it again. A grant kept by
// folder alone ("<plugin folder>|<word>", as older editors wrote them)
// counts only as allowed before: the plugin is asked again.
void Plugins_GrantPermissions(const Plugin& plugin);
// Whether the user answered for the plugin as it is now.
bool Plugins_HasGrant(const Plugin& plugin);
bool Plugins_PermissionsGranted(const Plugin& plugin);
// Whether the plugin's folder held a plugin the user allowed something,
// which has changed since.
bool Plugins_AllowedBeforeChange(const Plugin& plugin);
// The digest of a manifest's bytes, as the identity holds it.
std::string Plugins_ManifestDigest(std::string_view manifest);
// The permission bits the plugin asks for that the user has not allowed it.
int Plugins_UngrantedPermissions(const Plugin& plugin);
// Queues the Plugin Permissions prompt about the plugin (once per plugin).
void Plugins_AskPermissions(const Plugin& plugin);
// The plugin the Plugin Permissions prompt asks about now: the first queued
// one that still waits (a project plugin of the trusted project, blocked,
// asking for something not allowed); stale entries are dropped. Null when
// none waits.
Plugin* Plugins_PermissionAsk(const EditorState* state);
// The prompt's heading and its lines about the plugin, one per line: the
// plugin (name, version, folder), then each permission it asks for, marked
// "(new)" when it was not allowed before, "(allowed before it changed)" when
// the folder's plugin was allowed it before its manifest changed.
std::string Plugins_PermissionHeading(const Plugin& plugin);
std::vector<std::string> Plugins_PermissionLines(const Plugin& plugin);
// The answer: Allow lets the plugin do what it asks now and starts it; Don't
// Allow turns this plugin alone off (remembered in plugins_off; switching it
// on again asks again). The project's other plugins are not touched.
void Plugins_AnswerPermissions(EditorState* state, Plugin* plugin, bool allowed);
// Switches the plugin off (stopped, its folder in plugins_off) or on again
// (started when it is a user plugin or the project is trusted, else Blocked);
// writes the settings.
void Plugin_SetOff(EditorState* state, Plugin* plugin, bool off);
// Stops, rereads and starts a Running or Failed plugin; nothing otherwise.
void Plugin_Reload(EditorState* state, Plugin* plugin);
