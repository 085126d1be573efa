/*
 * Keeps two kinds of answers in GlobalSettings.plugin_trust: the project's trust, keyed by its
 * cleaned folder, and per-plugin permission grants keyed "<folder>|<word>|<name>|<digest>".
 * Because the map is sorted, a lower_bound on "<folder>|<word>" walks all of that folder's grants
 * for one word. The Plugin Permissions prompt is a queue of folders in
 * GlobalPlugins.permissionAsks: Plugins_AskPermissions fills it, Plugins_PermissionAsk picks the
 * entry that still waits, and Plugins_AnswerPermissions settles it. Plugins start and stop only
 * through the optional GlobalPlugins.lifecycle hooks, and each switch writes the settings file.
 */
#include "editor/settings/plugin_switches.h"

#include <zlib.h>

#include <algorithm>
#include <map>

#include "editor/services/plugin_upkeep.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/base/text_format.h"
#include "lib/text/paths.h"

void (*pluginsRescan)(EditorState* state) = nullptr;

namespace {

// The lifecycle hooks may be unset, and then starting or stopping is a no-op while the plugin's
// state still changes.
void stop(EditorState* state, Plugin* plugin) {
  if (GlobalPlugins.lifecycle.stop) GlobalPlugins.lifecycle.stop(state, plugin);
}
void start(EditorState* state, Plugin* plugin) {
  if (GlobalPlugins.lifecycle.start) GlobalPlugins.lifecycle.start(state, plugin);
}

// Every grant, check, heading and prompt line loops over this table, so its order is also the
// order of the prompt's permission lines.
constexpr std::pair<const char*, int> PERMISSION_WORDS[] = {{"process", PLUGIN_RUNS_PROGRAMS},
                                                            {"network", PLUGIN_USES_NETWORK}};

// The grants of a folder's word begin with this.
std::string grant_prefix(const Plugin& plugin, const char* word) { return Path_Clean(plugin.folder) + "|" + word; }

// Whether a kept grant's key is one of the folder's word that `prefix`
// names: kept by folder alone, or under an identity.
bool grant_of(const std::string& key, const std::string& prefix) {
  // The boundary test rejects keys where the prefix ends mid-part: with prefix "F|process", both
  // "F|process" and "F|process|Name|digest" match, but "F|processX" does not.
  return key.starts_with(prefix) && (key.size() == prefix.size() || key[prefix.size()] == '|');
}

// The name as a grant's key holds it: its first 64 bytes (whole characters),
// without control characters and "|", which separates the key's parts. The
// digest holds the whole manifest, the name with it.
std::string key_name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    // Dropping '|' keeps the name from adding a separator, which grant_of relies on to tell the
    // key's parts apart.
    if ((unsigned char)c < 0x20 || c == 0x7f || c == '|') continue;
    out += c;
  }
  if (out.size() > 64) {
    size_t cut = 64;
    while (cut > 0 && ((unsigned char)out[cut] & 0xc0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

std::string grant_key(const Plugin& plugin, const char* word) {
  // Gives the plugin's current identity; a changed name or manifest yields a different key, so an
  // old answer no longer matches.
  return grant_prefix(plugin, word) + "|" + key_name(plugin.name) + "|" + plugin.manifestDigest;
}

// Whether a grant of the word, kept by folder alone or under an identity
// other than the plugin's now, allowed it (`allowed`) or answered at all.
bool granted_before(const Plugin& plugin, const char* word, bool allowed) {
  const std::string prefix = grant_prefix(plugin, word);
  const std::string now = grant_key(plugin, word);
  const std::map<std::string, bool>& grants = GlobalSettings.plugin_trust;
  // The key for the current identity is skipped. With allowed false, the test passes for every
  // other matching key, so any earlier answer counts; with allowed true, only an earlier Allow
  // does.
  for (auto it = grants.lower_bound(prefix); it != grants.end() && it->first.starts_with(prefix); ++it)
    if (grant_of(it->first, prefix) && it->first != now && (it->second || !allowed)) return true;
  return false;
}

bool project_trusted(const EditorState* state) {
  // Looked up in the same map as the grants; a missing entry and a stored false both mean
  // untrusted.
  const auto it = GlobalSettings.plugin_trust.find(Plugins_TrustKey(state));
  return it != GlobalSettings.plugin_trust.end() && it->second;
}

}  // namespace

std::string Plugins_TrustKey(const EditorState* state) { return Path_Clean(state->projectDir); }

std::string_view Plugin_Id(const Plugin& plugin) {
  std::string_view folder = plugin.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const size_t slash = folder.rfind('/');
  return slash == std::string_view::npos ? folder : folder.substr(slash + 1);
}

bool Plugin_IsProjectPlugin(const EditorState* state, const Plugin& plugin) {
  if (state->projectDir.empty()) return false;
  // The trailing "/" keeps a sibling such as "plugins2" from counting as the plugins folder.
  const std::string prefix = Path_Join(state->projectDir, "plugins") + "/";
  return Path_Clean(plugin.folder).starts_with(prefix);
}

void Plugins_GrantPermissions(const Plugin& plugin) {
  std::map<std::string, bool>& grants = GlobalSettings.plugin_trust;
  for (const auto& [word, bit] : PERMISSION_WORDS) {
    const std::string prefix = grant_prefix(plugin, word);
    // Before the new answer is written, every earlier grant of this folder and word is erased,
    // whether kept by folder alone or under any identity; taking the iterator from erase keeps the
    // walk valid.
    for (auto it = grants.lower_bound(prefix); it != grants.end() && it->first.starts_with(prefix);)
      it = grant_of(it->first, prefix) ? grants.erase(it) : std::next(it);
    // False is stored for words the manifest does not ask for, so Plugins_HasGrant still finds an
    // answer for the current identity.
    grants[grant_key(plugin, word)] = (plugin.permissions & bit) != 0;
  }
}

bool Plugins_HasGrant(const Plugin& plugin) {
  for (const auto& [word, bit] : PERMISSION_WORDS)
    if (GlobalSettings.plugin_trust.count(grant_key(plugin, word))) return true;
  return false;
}

bool Plugins_PermissionsGranted(const Plugin& plugin) {
  for (const auto& [word, bit] : PERMISSION_WORDS) {
    // A permission the plugin does not ask for is ignored, so a plugin asking for nothing counts
    // as granted.
    if (!(plugin.permissions & bit)) continue;
    const auto it = GlobalSettings.plugin_trust.find(grant_key(plugin, word));
    if (it == GlobalSettings.plugin_trust.end() || !it->second) return false;
  }
  return true;
}

bool Plugins_AllowedBeforeChange(const Plugin& plugin) {
  for (const auto& [word, bit] : PERMISSION_WORDS)
    if (granted_before(plugin, word, false)) return true;
  return false;
}

std::string Plugins_ManifestDigest(std::string_view manifest) {
  // A check-sum is enough: it tells a changed manifest from the one allowed.
  // Whoever can put a plugin in the folder can copy the allowed manifest as
  // well, so nothing is gained by one that is hard to forge.
  const unsigned long crc = crc32_z(0, reinterpret_cast<const Bytef*>(manifest.data()), manifest.size());
  // The result is eight zero-padded hex digits of the CRC, a dash, then the manifest's byte count,
  // for example "0012abcd-312".
  return Text_Format("%08lx-%zu", crc, manifest.size());
}

int Plugins_UngrantedPermissions(const Plugin& plugin) {
  int missing = 0;
  for (const auto& [word, bit] : PERMISSION_WORDS) {
    if (!(plugin.permissions & bit)) continue;
    const auto it = GlobalSettings.plugin_trust.find(grant_key(plugin, word));
    // Returns a bitmask; a bit is set when its key is absent or holds false.
    if (it == GlobalSettings.plugin_trust.end() || !it->second) missing |= bit;
  }
  return missing;
}

void Plugins_AskPermissions(const Plugin& plugin) {
  std::vector<std::string>& asks = GlobalPlugins.permissionAsks;
  // The queue holds folders rather than pointers, and each folder is queued at most once.
  if (std::find(asks.begin(), asks.end(), plugin.folder) == asks.end()) asks.push_back(plugin.folder);
}

Plugin* Plugins_PermissionAsk(const EditorState* state) {
  std::vector<std::string>& asks = GlobalPlugins.permissionAsks;
  // The front entry is returned only while it still waits; otherwise it is erased and the next is
  // examined, so an entry whose plugin has gone or was answered is dropped here.
  while (!asks.empty()) {
    Plugin* waiting = nullptr;
    // In an untrusted project, or for a plugin switched off, the entry is stale.
    if (project_trusted(state) && !GlobalSettings.plugins_off.count(asks.front())) {
      for (const auto& owned : GlobalPlugins.plugins) {
        if (owned->folder != asks.front()) continue;
        if (owned->state == Plugin_State::Blocked && Plugin_IsProjectPlugin(state, *owned) &&
            Plugins_UngrantedPermissions(*owned) != 0)
          waiting = owned.get();
        // Only the first plugin with this folder is examined.
        break;
      }
    }
    if (waiting) return waiting;
    asks.erase(asks.begin());
  }
  return nullptr;
}

std::string Plugins_PermissionHeading(const Plugin& plugin) {
  // An answer under the current identity means this manifest was answered before, so something it
  // asks for was refused; the changed-manifest case is checked only after that.
  if (Plugins_HasGrant(plugin)) return "A plugin of this project asks for more than it was allowed:";
  if (Plugins_AllowedBeforeChange(plugin)) return "A plugin of this project changed since it was allowed:";
  return "A new plugin in this project asks for permissions:";
}

std::vector<std::string> Plugins_PermissionLines(const Plugin& plugin) {
  std::vector<std::string> lines;
  lines.push_back(plugin.name + " " + plugin.version + "  (plugins/" + std::string(Plugin_Id(plugin)) + ")");
  const int missing = Plugins_UngrantedPermissions(plugin);
  for (const auto& [word, bit] : PERMISSION_WORDS) {
    if (!(plugin.permissions & bit)) continue;
    std::string line = bit == PLUGIN_RUNS_PROGRAMS ? "runs programs" : "uses the network";
    // Permissions not missing were allowed before. For missing ones, an earlier Allow under
    // another identity marks a change; otherwise the permission is new.
    const char* mark = !(missing & bit)                     ? "  (allowed before)"
                       : granted_before(plugin, word, true) ? "  (allowed before it changed)"
                                                            : "  (new)";
    lines.push_back(line + mark);
  }
  return lines;
}

void Plugins_AnswerPermissions(EditorState* state, Plugin* plugin, bool allowed) {
  // The entry leaves the queue whatever the answer, so the prompt moves on to the next plugin.
  std::erase(GlobalPlugins.permissionAsks, plugin->folder);
  if (!allowed) {
    plugin_log(plugin, "(its permissions were not allowed: turned off; switching it on asks again)");
    // Grants stay untouched; Plugin_SetOff records the folder in plugins_off and writes the
    // settings.
    Plugin_SetOff(state, plugin, true);
    return;
  }
  Plugins_GrantPermissions(*plugin);
  Editor_SaveSettings();
  // A plugin that is not Blocked keeps its state; a Blocked one passes through Off before
  // starting, as in Plugin_SetOff.
  if (plugin->state != Plugin_State::Blocked) return;
  plugin->state = Plugin_State::Off;
  start(state, plugin);
}

void Plugins_ApplyStoredTrust(EditorState* state) {
  // Without a project folder, the project is untrusted and nothing is looked up.
  state->projectTrusted = !state->projectDir.empty() && project_trusted(state);
}

void Plugins_SetTrust(EditorState* state, bool allowed) {
  GlobalSettings.plugin_trust[Plugins_TrustKey(state)] = allowed;
  // The same answer lifts (or keeps) the limits of the project's own scripts
  // and is what the language server is told.
  state->projectTrusted = allowed;
  // Allowing the project allows what its plugins ask for now.
  if (allowed) {
    // The grants are written before the single Editor_SaveSettings call, so one write stores them
    // together with the trust answer.
    for (auto& owned : GlobalPlugins.plugins)
      if (Plugin_IsProjectPlugin(state, *owned)) Plugins_GrantPermissions(*owned);
  }
  Editor_SaveSettings();
  for (auto& owned : GlobalPlugins.plugins) {
    Plugin* p = owned.get();
    // Plugins the user switched off stay off whichever answer is given.
    if (!Plugin_IsProjectPlugin(state, *p) || GlobalSettings.plugins_off.count(p->folder)) continue;
    if (allowed && p->state == Plugin_State::Blocked) {
      p->state = Plugin_State::Off;
      start(state, p);
    } else if (!allowed && p->state != Plugin_State::Off) {
      stop(state, p);
      p->state = Plugin_State::Blocked;
    }
  }
}

void Plugin_SetOff(EditorState* state, Plugin* plugin, bool off) {
  if (off) {
    stop(state, plugin);
    plugin->state = Plugin_State::Off;
    // emplace leaves an existing entry as it is.
    GlobalSettings.plugins_off.emplace(plugin->folder, true);
  } else {
    GlobalSettings.plugins_off.erase(plugin->folder);
    plugin->state = Plugin_State::Off;
    // The plugin is set Off first, so it starts from Off or, when it is a project plugin of an
    // untrusted project, waits as Blocked.
    if (!Plugin_IsProjectPlugin(state, *plugin) || project_trusted(state)) start(state, plugin);
    else plugin->state = Plugin_State::Blocked;
  }
  Editor_SaveSettings();
}

void Plugin_Reload(EditorState* state, Plugin* plugin) {
  // Off and Blocked plugins are not reloaded, so a reload never starts a plugin that is switched
  // off or waiting for trust.
  if (plugin->state != Plugin_State::Running && plugin->state != Plugin_State::Failed) return;
  stop(state, plugin);
  // The manifest is reread between stop and start so the restarted plugin uses it; if no hook is
  // set, the old manifest stays.
  if (GlobalPlugins.lifecycle.readManifest) GlobalPlugins.lifecycle.readManifest(state, plugin);
  start(state, plugin);
}
