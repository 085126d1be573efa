#pragma once
// File types that plugins import: a plugin registers a Lua function for an
// extension; importing a file of that type calls it with the file's name and
// bytes, and the project files it returns (path -> contents) are written,
// never over an existing file, project.json or the plugins folder, nor
// where Editor.fs.write would refuse them (plugin_fs_guard.h); one refused
// file and none is written. Main thread only.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Plugin;

struct Plugin_Importer {
  Plugin* plugin = nullptr;
  std::string ext;  // lower case, with the dot
  int fnRef = -2;   // Lua registry reference of the import function
};

extern std::vector<Plugin_Importer> pluginImporters;

// Registers an importer (the extension is lower-cased; a leading "." added).
void PluginImporters_Register(Plugin* plugin, std::string_view ext, int fnRef);
// How many importers the plugin has for extensions other than `ext`.
size_t PluginImporters_CountOthers(const Plugin* plugin, std::string_view ext);
// Forgets the importers of a plugin.
void PluginImporters_Forget(const Plugin* plugin);
// The extensions (without dot) of the importers of running plugins, in
// registration order.
std::vector<std::string> PluginImporters_Exts();
// Whether a running plugin's importer takes the file name.
bool PluginImporters_Takes(std::string_view name);
// Imports `source` (file name `name`) through the first running plugin's
// importer that takes it; the report gets a line per written file, or one
// Failed line with the reason. `out` is the first written path; false when
// it failed.
bool PluginImporters_Run(EditorState* state, const std::string& source, const std::string& name, std::string* out);
