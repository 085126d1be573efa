/*
 * Turns a script's file name into a Lua identifier, makes that name unique among the project's
 * other globals, and adds or removes the script's entry in project.globals. After a change it
 * saves project.json, flags the asset thumbnails, project file list and Lua project types for
 * refresh, and re-applies the globals to the game when it is not simulating.
 */
#include "editor/assets/asset_globals.h"

#include <algorithm>

#include "editor/services/frame_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/project/project_apply.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

std::string Globals_DefaultName(std::string_view path) {
  std::string_view file = Path_Base(path);
  // Only a lower-case ".lua" ending is stripped. A file named just ".lua" leaves nothing behind
  // and so gives "Global".
  if (file.size() > 3 && file.ends_with(".lua")) file.remove_suffix(4);
  std::string name;
  bool word = true;
  for (size_t i = 0; i < file.size();) {
    const unsigned char c = static_cast<unsigned char>(file[i]);
    // A whole UTF-8 sequence is one code point, dropped like any non-ASCII one.
    const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (letter || digit) {
      // The underscore is added only when the first kept character is a digit, so the name never
      // starts with one.
      if (digit && name.empty()) name += '_';
      name += word && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c);
      word = false;
    } else {
      word = true;
    }
    i += len;
  }
  return name.empty() ? std::string("Global") : name;
}

std::string Globals_UniqueName(const EditorState* state, std::string_view path) {
  const std::string base = Globals_DefaultName(path);
  // Only another script's entry makes a name taken, so asking again for a script that is already
  // global gives back its own name.
  auto taken = [&](const std::string& name) {
    return std::any_of(state->project.globals.begin(), state->project.globals.end(),
                       [&](const Global_Script& g) { return g.name == name && g.script != path; });
  };
  std::string name = base;
  // Example: if base "Hud" belongs to another script and "Hud_2" is free, the result is "Hud_2".
  for (int n = 2; taken(name); ++n) name = base + "_" + std::to_string(n);
  return name;
}

void Editor_SetScriptGlobal(EditorState* state, const std::string& path, bool makeGlobal) {
  auto& globals = state->project.globals;
  const auto it = std::find_if(globals.begin(), globals.end(), [&](const Global_Script& g) { return g.script == path; });
  // Both early returns cover the case where the script already has the wanted state: nothing is
  // logged, saved or refreshed.
  if (it != globals.end() && makeGlobal) return;
  if (it == globals.end() && !makeGlobal) return;
  if (it != globals.end()) {
    Editor_Log(state, Editor_LogLevel::Info, "%s is no longer global (%s)", path.c_str(), it->name.c_str());
    globals.erase(it);
  } else {
    const std::string name = Globals_UniqueName(state, path);
    globals.push_back({name, path});
    Editor_Log(state, Editor_LogLevel::Info, "%s is global: every script can use %s", path.c_str(), name.c_str());
  }
  if (!Project_SaveConfigToFile(state->projectDir, &state->project))
    Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", Path_Join(state->projectDir, "project.json").c_str());
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  Lua_MarkProjectTypesDirty();
  // A running simulation keeps the globals it started with. Only an idle game gets the new set.
  if (!state->simulating && state->game) Project_ApplyGlobalScripts(state->game, &state->project, false);
}
