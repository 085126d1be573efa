#pragma once
// The New Plugin scaffold: a working example plugin in the project's
// "plugins" folder (plugin.json and main.lua), loaded and opened so that a
// developer starts from a running plugin.

#include <string>
#include <string_view>

struct EditorState;

// The folder name of a plugin name: lower-cased ASCII letters and digits
// kept, a blank, "-" or "_" made "_" (dropped while nothing is written yet),
// everything else dropped, trailing "_" removed; "plugin" when empty.
std::string plugin_folder_name(std::string_view name);
// The two files' texts for a plugin name, the name escaped where it stands
// in a JSON or Lua string and kept to one line in the Lua comments.
std::string plugin_manifest_text(std::string_view name);
std::string plugin_main_text(std::string_view name);

// Creates plugins/<folder>/ with both files. Every failed write is one
// error line and no success line. The project's plugins are trusted without
// asking only when the new one is the project's only plugin; otherwise the
// trust prompt is raised, and a project whose plugins were refused stays so:
// the plugin waits for Settings > Plugins, and the log says why instead of
// announcing it. False when nothing was made.
bool Plugins_Create(EditorState* state, std::string_view typed);
