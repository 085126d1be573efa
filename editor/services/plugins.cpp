/*
 * Finds plugins in the project's and the user's plugin folders, reads each one's plugin.json into
 * its Plugin record, and starts, stops and closes their Lua states. Plugins_Load first unloads
 * everything, then discovers project plugins before user plugins, settles trust and first grants,
 * and hands each plugin that is neither switched off nor an untrusted project's to plugin_start.
 * plugin_start checks permissions and the editor version, opens a state, and compiles and runs the
 * main file and on_load inside Plugin_Call before sending that plugin "project_opened".
 * plugin_stop calls on_unload, then plugin_close forgets its registrations and destroys the state.
 */
#include "editor/services/plugins.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "editor/drive/test_drive.h"
#include "editor/services/plugin_api.h"
#include "editor/services/plugin_bounded.h"
#include "editor/settings/plugin_switches.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/base/json_tree.h"
#include "engine/base/version.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

// A manifest text counts only when it is a non-empty JSON string.
void take_text(const JsonTree& manifest, const char* key, std::string* out) {
  // A missing key, another JSON kind or an empty string leaves *out as it was, so
  // plugin_read_manifest's defaults stand.
  const JsonTree* v = manifest.Get(key);
  if (v && v->kind == JsonKind::String && !v->string.empty()) *out = v->string;
}

// The hook through which the switches and the Settings window reach the host.
void install_lifecycle() {
  // Refilled on every Plugins_Load, so these pointers are set once plugins have loaded once.
  GlobalPlugins.lifecycle.stop = plugin_stop;
  GlobalPlugins.lifecycle.start = plugin_start;
  GlobalPlugins.lifecycle.readManifest = [](EditorState*, Plugin* plugin) { plugin_read_manifest(plugin); };
  pluginsRescan = [](EditorState* state) { Plugins_Load(state, false); };
}

// Empty without a project; when fs::absolute fails, the project folder is cleaned as given.
std::string absolute_project(const EditorState* state) {
  if (state->projectDir.empty()) return {};
  std::error_code ec;
  const fs::path abs = fs::absolute(state->projectDir, ec);
  return Path_Clean(ec ? state->projectDir : abs.string());
}

}  // namespace

std::string Plugins_UserFolder() {
  const char* home = std::getenv("HOME");
  // Without HOME no user folder exists, and no user plugins are discovered.
  if (!home || !*home) return {};
  return Path_Join(home, ".config/tovek_editor/plugins");
}

// Every manifest field is reset first, so a key removed from plugin.json, or a manifest that is
// missing, unparsable or not an object, falls back to the defaults on a re-read instead of keeping
// the old value.
void plugin_read_manifest(Plugin* plugin) {
  plugin->id = plugin_id(plugin);
  plugin->name = plugin->id;
  plugin->version = "0.0.0";
  plugin->description.clear();
  plugin->editor.clear();
  plugin->main = "main.lua";
  plugin->permissions = 0;
  std::string text;
  JsonTree manifest;
  const bool read = File_ReadAll(Path_Join(plugin->folder, "plugin.json"), &text);
  // The digest is refreshed on every read, of an empty text when the file cannot be read.
  plugin->manifestDigest = Plugins_ManifestDigest(read ? text : std::string());
  if (!read || !JsonTree_Parse(text, &manifest) || !manifest.IsObject()) return;
  take_text(manifest, "name", &plugin->name);
  take_text(manifest, "version", &plugin->version);
  take_text(manifest, "description", &plugin->description);
  take_text(manifest, "editor", &plugin->editor);
  take_text(manifest, "main", &plugin->main);
  // Unknown names and non-string entries are skipped; a repeated name only sets the same bit
  // again.
  if (const JsonTree* perms = manifest.Get("permissions"); perms && perms->IsArray()) {
    for (const JsonTree& p : perms->items) {
      if (p.kind != JsonKind::String) continue;
      if (p.string == "process") plugin->permissions |= PLUGIN_RUNS_PROGRAMS;
      if (p.string == "network") plugin->permissions |= PLUGIN_USES_NETWORK;
    }
  }
}

void plugins_discover(const std::string& folder, Plugin_Origin origin) {
  std::error_code ec;
  std::vector<std::string> names;
  // Any iterator error, including a missing folder, ends the scan with the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Hidden entries and plain files are skipped; only folders holding a regular plugin.json
    // count.
    if (name.empty() || name[0] == '.' || !it->is_directory(ec)) continue;
    if (!fs::is_regular_file(it->path() / "plugin.json", ec)) continue;
    names.push_back(name);
  }
  // Sorted by name, so discovery and starting follow the names, not the order the folder lists
  // them in.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    auto plugin = std::make_unique<Plugin>();
    plugin->id = name;
    plugin->folder = Path_Join(folder, name);
    plugin->origin = origin;
    plugin_read_manifest(plugin.get());
    // The stamp as of discovery: the reload poll's starting point for what counts as a later
    // change.
    plugin->newestFileNs = plugin_newest(plugin->folder);
    GlobalPlugins.plugins.push_back(std::move(plugin));
  }
}

void Plugins_Unload(EditorState* state) {
  // Every plugin's on_unload runs while all the others still exist; jobs are then cancelled and
  // joined before any Lua state is destroyed.
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) plugin_stop(state, plugin.get());
  PluginJobs_CancelAll();
  // Also reaches plugins without a state, whose plugin_stop returned early, so their registrations
  // are forgotten too.
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) plugin_close(plugin.get());
  GlobalPlugins.plugins.clear();
  GlobalPlugins.handlers.clear();
  GlobalPlugins.dialogs.clear();
  GlobalPlugins.announcedSelection.clear();
  GlobalPlugins.trustPromptPending = false;
  GlobalPlugins.permissionAsks.clear();
}

void Plugins_Load(EditorState* state, bool promptTrust) {
  install_lifecycle();
  // A full reload: a rescan stops and restarts plugins that were running.
  Plugins_Unload(state);
  const std::string project = absolute_project(state);
  if (!project.empty()) plugins_discover(Path_Join(project, "plugins"), Plugin_Origin::Project);
  // Under the test driver the user's folder is not read, so only the project's plugins take part.
  if (!GlobalDrive.active) {
    if (const std::string user = Plugins_UserFolder(); !user.empty()) plugins_discover(user, Plugin_Origin::User);
  }
  if (GlobalPlugins.plugins.empty()) return;
  const auto trust = GlobalSettings.plugin_trust.find(Plugins_TrustKey(state));
  const bool trusted = trust != GlobalSettings.plugin_trust.end() && trust->second;
  // Recorded true starts project plugins, recorded false blocks them without asking, and no record
  // blocks them and, with promptTrust, raises the prompt.
  const bool ask = promptTrust && trust == GlobalSettings.plugin_trust.end();
  if (trusted) {
    // A plugin of a trusted project seen for the first time that asks for
    // nothing is noted as such, so that asking for more later asks the user;
    // one that asks for permissions waits for the user's answer (its start).
    bool granted = false;
    for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) {
      // Only project plugins with no grant yet that ask for nothing get one here.
      if (plugin->origin != Plugin_Origin::Project || Plugins_HasGrant(*plugin) || plugin->permissions != 0) continue;
      Plugins_GrantPermissions(*plugin);
      granted = true;
    }
    if (granted) Editor_SaveSettings();
  }
  for (const std::unique_ptr<Plugin>& owned : GlobalPlugins.plugins) {
    Plugin* plugin = owned.get();
    // Keyed by folder path; a switched-off plugin stays Off whatever its origin or trust.
    const auto off = GlobalSettings.plugins_off.find(plugin->folder);
    if (off != GlobalSettings.plugins_off.end() && off->second) {
      plugin->state = Plugin_State::Off;
    } else if (!trusted && plugin->origin == Plugin_Origin::Project) {
      plugin->state = Plugin_State::Blocked;
      if (ask) GlobalPlugins.trustPromptPending = true;
    } else {
      plugin_start(state, plugin);
    }
  }
}

namespace {

// The main file's text, compiled by compile_main inside a call.
struct Main_Compile {
  const std::string& text;
  std::string chunk;
  bool failed = false;  // the text does not compile
  std::string error;    // Lua's message then
};

// Returns the compiled main chunk, or nil with the message kept.
int compile_main(lua_State* L) {
  // The Main_Compile arrives as light userdata at index 1, pushed by plugin_start's push.
  auto* compile = static_cast<Main_Compile*>(lua_touserdata(L, 1));
  if (PluginBounded_Load(L, compile->text.data(), compile->text.size(), compile->chunk.c_str()) == LUA_OK) return 1;
  // A timeout inside the compiler is raised so Plugin_Call fails the plugin with it, rather than
  // reporting it as a syntax error.
  if (Plugin_CallTimedOut()) return luaL_error(L, "stopped after 1 s");
  compile->failed = true;
  if (const char* message = lua_tostring(L, -1)) compile->error = message;
  // Nil takes the chunk's place so the one requested result is always there; plugin_start pops it.
  lua_pushnil(L);
  return 1;
}

}  // namespace

void plugin_start(EditorState* state, Plugin* plugin) {
  // A plugin that has a state already is left as it is.
  if (plugin->lua) return;
  // A project plugin without granted permissions waits as Blocked; its log says which of the three
  // cases applies before the question is queued.
  if (plugin->origin == Plugin_Origin::Project && !Plugins_PermissionsGranted(*plugin)) {
    plugin->state = Plugin_State::Blocked;
    if (Plugins_HasGrant(*plugin)) plugin_log(plugin, "(asks for permissions that were not allowed: asking again)");
    else if (Plugins_AllowedBeforeChange(*plugin)) plugin_log(plugin, "(changed since it was allowed: asking again)");
    else plugin_log(plugin, "(asks for permissions: waiting for the user's answer)");
    Plugins_AskPermissions(*plugin);
    return;
  }
  plugin->lastError.clear();
  if (plugin->state == Plugin_State::Failed) plugin->state = Plugin_State::Off;
  if (!plugin->editor.empty()) {
    std::string_view need = plugin->editor;
    while (!need.empty() && (need[0] == '>' || need[0] == '=' || need[0] == ' ')) need.remove_prefix(1);
    if (!need.empty() && Version_Compare(TOVEK_VERSION, need) < 0) {
      plugin_fail(state, plugin,
                  "needs Tovek Editor " + std::string(need) + " or newer (this is " + TOVEK_VERSION + ")");
      return;
    }
  }
  if (!PluginAPI_OpenState(state, plugin)) {
    plugin_fail(state, plugin, "cannot make a Lua state");
    return;
  }
  lua_State* L = plugin->lua->L;
  std::string text;
  if (!File_ReadAll(Path_Join(plugin->folder, plugin->main), &text)) {
    plugin_fail(state, plugin, "cannot read " + plugin->main);
    return;
  }
  // Compiled within a call's time budget (the compiler does work that grows
  // faster than the text); a syntax error is reported as Lua gives it.
  Main_Compile compile{text, "@" + plugin->id + "/" + plugin->main};
  // With nargs -1 the push supplies compile_main as the function and the compile record as its
  // argument; on success its one result stays on the stack.
  if (!Plugin_Call(state, plugin, -1, 1, plugin->main, [&](lua_State* ls) {
        lua_pushcfunction(ls, compile_main);
        lua_pushlightuserdata(ls, &compile);
      }))
    return;
  if (compile.failed) {
    lua_pop(L, 1);
    plugin_fail(state, plugin, compile.error.empty() ? "cannot load " + plugin->main : compile.error);
    return;
  }
  // Set before the chunk runs, so a failure inside it leaves the plugin Failed rather than
  // Running.
  plugin->state = Plugin_State::Running;
  // nargs 0: the compiled chunk left by the compile call is the function called.
  if (!Plugin_Call(state, plugin, 0, 0, plugin->main)) return;
  // Looked up raw and inside the call: a trap on the globals table runs no
  // code outside the call's protection and budget.
  if (!Plugin_Call(state, plugin, -1, 0, "on_load", [](lua_State* ls) { Plugin_PushGlobalFunction(ls, "on_load"); }))
    return;
  // Only this plugin hears it; a failing handler ends its Running state, so "started" is logged
  // only when it survived.
  PluginEvents_EmitTo(state, plugin, "project_opened", state->project.name);
  if (plugin->state == Plugin_State::Running) plugin_log(plugin, "started (" + plugin->version + ")");
}

void plugin_stop(EditorState* state, Plugin* plugin) {
  if (!plugin->lua) return;
  // A failed plugin gets no on_unload call.
  if (plugin->state == Plugin_State::Running && plugin_has_lua(plugin)) {
    Plugin_Call(state, plugin, -1, 0, "on_unload", [](lua_State* L) { Plugin_PushGlobalFunction(L, "on_unload"); });
  }
  plugin_close(plugin);
  // Failed and Blocked stay as they are, so a failed plugin keeps showing its error.
  if (plugin->state == Plugin_State::Running) plugin->state = Plugin_State::Off;
}

void plugin_close(Plugin* plugin) {
  // Runs before the check, so registrations are forgotten even when no Lua state exists.
  PluginAPI_Forget(plugin);
  if (!plugin->lua) return;
  Plugin_DestroyState(plugin->lua);
  plugin->lua = nullptr;
}
