/*
 * Keeps the list of Lua importer functions that plugins register per file extension, and runs one
 * on a file to import. Registration lowercases the extension and adds a leading dot. Lookups match
 * the end of the lowercased file name against running plugins only and take the first match in
 * registration order. PluginImporters_Run reads the source and calls the plugin's function with
 * the name and bytes. It checks every returned path against the project bounds and the plugin
 * write guard before writing any, then writes them and reports each one as imported. Each failure
 * adds a Failed report entry, logs an error and clears out.
 */
#include "editor/assets/plugin_importers.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "editor/assets/asset_import.h"
#include "editor/services/plugin_fs_guard.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/base/json_writer.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

std::vector<Plugin_Importer> pluginImporters;

namespace {

// An importer counts only while its plugin is running with a live Lua state. Stopped plugins'
// entries stay in the list but are ignored.
bool runs(const Plugin_Importer& imp) {
  return imp.plugin && imp.plugin->state == Plugin_State::Running && imp.plugin->lua && imp.plugin->lua->L;
}

const Plugin_Importer* find_importer(std::string_view name) {
  const std::string lower = Text_Lower(name);
  for (const Plugin_Importer& imp : pluginImporters)
    if (runs(imp) && lower.ends_with(imp.ext)) return &imp;
  return nullptr;
}

bool fail(EditorState* state, const std::string& source, const std::string& name, const std::string& reason,
          std::string* out) {
  AssetImport_AddReport(source, "", Import_Status::Failed, reason);
  Editor_Log(state, Editor_LogLevel::Error, "Import %s: %s", name.c_str(), reason.c_str());
  out->clear();
  return false;
}

std::string extension_text(std::string_view name) {
  const std::string_view ext = Asset_Extension(name);
  return ext.empty() ? std::string("no extension") : std::string(ext);
}

// Where a returned file may not go: outside the project, the editor's data
// folder, the project file and the plugins folder.
bool refused(const std::string& clean) {
  // These are prefix tests, so a root-level name such as ".tovekrc" is refused too.
  return clean.starts_with("/") || clean == ".." || clean.starts_with("../") || clean.starts_with(".tovek") ||
         clean.starts_with(".qiv");
}
bool protected_path(const std::string& clean) {
  // "pluginsX" is allowed; only the folder itself and the paths under it are protected.
  return clean == "project.json" || clean == "plugins" || clean.starts_with("plugins/");
}

}  // namespace

namespace {

// The extension as importers keep it: lower case, with its dot.
std::string importer_ext(std::string_view ext) {
  std::string lower = Text_Lower(ext);
  // "PNG" and ".png" both become ".png", so registrations with or without the dot collide.
  if (!lower.starts_with(".")) lower.insert(lower.begin(), '.');
  return lower;
}

}  // namespace

size_t PluginImporters_CountOthers(const Plugin* plugin, std::string_view ext) {
  const std::string lower = importer_ext(ext);
  return size_t(std::count_if(pluginImporters.begin(), pluginImporters.end(),
                              [&](const Plugin_Importer& imp) { return imp.plugin == plugin && imp.ext != lower; }));
}

void PluginImporters_Register(Plugin* plugin, std::string_view ext, int fnRef) {
  const std::string lower = importer_ext(ext);
  // The plugin's own importer of the extension is replaced; other plugins'
  // stay (the first one registered wins).
  std::erase_if(pluginImporters,
                [&](const Plugin_Importer& imp) { return imp.plugin == plugin && imp.ext == lower; });
  // The entry is appended at the end, so re-registering also moves this plugin behind other
  // plugins for the same extension.
  pluginImporters.push_back({plugin, lower, fnRef});
}

void PluginImporters_Forget(const Plugin* plugin) {
  std::erase_if(pluginImporters, [&](const Plugin_Importer& imp) { return imp.plugin == plugin; });
}

std::vector<std::string> PluginImporters_Exts() {
  std::vector<std::string> exts;
  for (const Plugin_Importer& imp : pluginImporters)
    if (runs(imp)) exts.push_back(imp.ext.substr(1));
  return exts;
}

bool PluginImporters_Takes(std::string_view name) { return find_importer(name) != nullptr; }

bool PluginImporters_Run(EditorState* state, const std::string& source, const std::string& name, std::string* out) {
  // A missing source is reported with the same message as a file that has no importer.
  if (!Path_Exists(source)) return fail(state, source, name, "unsupported file type (" + extension_text(name) + ")", out);
  std::string data;
  if (!File_ReadAll(source, &data))
    return fail(state, source, name, std::string("could not read (") + std::strerror(errno) + ")", out);
  const Plugin_Importer* imp = find_importer(name);
  if (!imp) return fail(state, source, name, "unsupported file type (" + extension_text(name) + ")", out);
  Plugin* plugin = imp->plugin;
  lua_State* L = plugin->lua->L;
  // top is restored on every exit below, so the plugin's Lua stack does not grow from one import
  // to the next.
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, imp->fnRef);
  const auto push = [&](lua_State* ls) {
    lua_pushlstring(ls, name.data(), name.size());
    lua_pushlstring(ls, data.data(), data.size());
  };
  // A failed call leaves the stack as it found it.
  if (!Plugin_Call(state, plugin, 0, 2, "importer " + imp->ext, push)) {
    return fail(state, source, name, plugin->name + " failed (Settings > Plugins)", out);
  }
  // After the call, two results are read: the file table at -2 and, when that is not a table, a
  // message at -1.
  if (!lua_istable(L, -2)) {
    std::string reason = plugin->name + ": ";
    if (lua_type(L, -1) == LUA_TSTRING) {
      size_t len = 0;
      const char* text = lua_tolstring(L, -1, &len);
      reason.append(text, len);
    } else {
      reason += "it returned no files";
    }
    lua_settop(L, top);
    return fail(state, source, name, reason, out);
  }
  std::vector<std::pair<std::string, std::string>> files;
  std::string refusal;
  lua_pushnil(L);
  // With the nil key pushed, the table is at -3. Each pass pops the value and leaves the key for
  // the next lua_next.
  while (lua_next(L, -3) != 0) {
    // Keys and values must be strings themselves: a number key is skipped
    // (and never converted, which would confuse lua_next).
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
      size_t keyLen = 0, valueLen = 0;
      const char* key = lua_tolstring(L, -2, &keyLen);
      const char* value = lua_tolstring(L, -1, &valueLen);
      // strnlen cuts the key at an embedded zero byte, so the path is the text before it.
      const std::string clean = Path_Clean(std::string(key, strnlen(key, keyLen)));
      // Also where a link in the project leads out of it.
      if (refused(clean) || PluginFs_Allowed(state, plugin, clean, PluginFs_Roots::Project).empty()) {
        std::string quoted;
        Json_String(&quoted, clean);
        refusal = plugin->name + ": " + quoted + " is outside the project";
        // Key and value are both popped when iteration stops early.
        lua_pop(L, 2);
        break;
      }
      // An existing file at any returned path refuses the whole import, so nothing in the project
      // is overwritten.
      if (protected_path(clean) || Path_Exists(Path_Join(state->projectDir, clean))) {
        std::string quoted;
        Json_String(&quoted, clean);
        refusal = plugin->name + ": " + quoted + " would replace a project file";
        lua_pop(L, 2);
        break;
      }
      // Values keep embedded zero bytes, since file contents may be binary.
      files.emplace_back(clean, std::string(value, valueLen));
    }
    lua_pop(L, 1);
  }
  lua_settop(L, top);
  if (!refusal.empty()) return fail(state, source, name, refusal, out);
  // A table with no string-to-string pairs counts as returning no files.
  if (files.empty()) return fail(state, source, name, plugin->name + ": it returned no files", out);
  // The plugin's bytes pass the write guard of Editor.fs, every file before
  // any is written, each with the others counted as written.
  const std::string root = PluginFs_ProjectRoot(state);
  std::vector<std::string> targets;
  for (const auto& file : files) targets.push_back(Path_Join(root, file.first));
  for (size_t i = 0; i < files.size(); ++i) {
    if (const std::string why = PluginFs_WriteRefusal(state, plugin, targets[i], targets); !why.empty()) {
      std::string quoted;
      Json_String(&quoted, files[i].first);
      return fail(state, source, name, plugin->name + ": " + quoted + ": " + why, out);
    }
  }
  out->clear();
  // A write failure part way through leaves the earlier files written and reported.
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [path, contents] = files[i];
    const std::string& full = targets[i];
    if (std::string error; !PluginFs_Write(state, plugin, full, contents, &error)) {
      return fail(state, source, name, "could not write " + path + " (" + error + ")", out);
    }
    AssetImport_AddReport(source, path, Import_Status::Imported, "");
    Editor_Log(state, Editor_LogLevel::Info, "Imported %s -> %s", name.c_str(), path.c_str());
    PluginEvents_EmitTexts(state, "asset_imported", {path});
    // out becomes the first written path.
    if (out->empty()) *out = path;
  }
  // Thumbnails and the project file list are refreshed once, after all the writes.
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  return true;
}
