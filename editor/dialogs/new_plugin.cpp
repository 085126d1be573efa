/*
 * Builds a starter plugin in the project's "plugins" folder: a folder name derived from the typed
 * name, a JSON manifest, and a Lua main file filled in from a template. Plugins_Create trims the
 * name, resolves the project to an absolute path, refuses a folder that already exists, then
 * creates the folder and writes both files, stopping at the first failure. It then settles plugin
 * trust from the global settings, reloads plugins and opens main.lua. Unless the project's plugins
 * were refused, it also shows the new plugin's panel. The template's markers are replaced by the
 * name, quoted where it stands in a Lua string and stripped of control bytes where it stands in a
 * comment.
 */
#include "editor/dialogs/new_plugin.h"

#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/code/lua_project.h"
#include "editor/scene/scene_tabs.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/settings/plugin_switches.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/base/json_writer.h"
#include "engine/base/text_case.h"
#include "engine/script/script_format.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

// plugin_main_text fills the three markers. $LABEL and $TITLE sit where a Lua expression is
// expected, so they get the output of Lua_AppendQuoted. $NAME sits inside a line comment. The
// panel id "panel" ends up in the name Plugins_Create shows.
constexpr std::string_view MAIN_LUA = R"LUA(-- $NAME: a Tovek editor plugin (editor/docs/plugins.md).
-- Saving this file reloads the plugin; Settings > Plugins shows its log.

local clicks = 0

-- A command: Tools menu, the command palette (Ctrl+Shift+P), the keymap.
Editor.add_command({
    id = "hello",
    label = $LABEL,
    menu = "Tools",
    run = function()
        local names = {}
        for _, node in ipairs(Editor.selection()) do
            names[#names + 1] = node.name
        end
        Editor.notify("Hello! Selected: " .. (#names > 0 and table.concat(names, ", ") or "nothing"))
    end,
})

-- A panel, docked next to the Inspector (View > Plugins).
Editor.add_panel({
    id = "panel",
    title = $TITLE,
    dock = "right",
    draw = function(ui)
        local scene = Editor.scene()
        ui.text("Scene: " .. (scene and scene.name or "none"))
        ui.text("Selected: " .. #Editor.selection())
        if ui.button("Click me") then
            clicks = clicks + 1
        end
        ui.same_line()
        ui.dim(clicks .. " clicks")
    end,
})

-- An event.
Editor.on("scene_saved", function(path)
    print("saved " .. path)
end)
)LUA";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not replaced again; "$NAME" made "a$NAME" ends after one pass.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string plugin_lua_quoted(std::string_view text) {
  std::string out;
  Lua_AppendQuoted(&out, text);
  return out;
}

// The name as it may stand in a line comment: control bytes become blanks.
std::string comment_safe(std::string_view name) {
  std::string out(name);
  // The cast to unsigned keeps bytes of 0x80 and above, such as UTF-8, instead of blanking them as
  // negatives. A newline in the name would otherwise end the comment and turn the rest of the name
  // into Lua code.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

// How many plugin folders the project's "plugins" folder holds.
int project_plugin_count(const std::string& pluginsDir) {
  std::error_code ec;
  int count = 0;
  // The error_code overloads make a missing or unreadable folder end the loop with a count of 0
  // instead of throwing.
  for (fs::directory_iterator it(pluginsDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && it->path().filename().string()[0] != '.') ++count;
  return count;
}

}  // namespace

std::string plugin_folder_name(std::string_view name) {
  std::string out;
  for (const char raw : name) {
    const char c = Text_FoldChar(raw);
    // Each blank, "-" or "_" adds its own "_", so "a  b" gives "a__b". Leading separators are
    // dropped, so "  -My Tool!" gives "my_tool".
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    else if ((c == ' ' || c == '-' || c == '_') && !out.empty()) out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  // A name with no letters or digits, such as "!!!", falls back to "plugin".
  return out.empty() ? "plugin" : out;
}

std::string plugin_manifest_text(std::string_view name) {
  std::string out = "{\n  \"name\": ";
  Json_String(&out, name);
  // The version and the empty permissions list are fixed; only the name and description come from
  // the typed name.
  out += ",\n  \"version\": \"0.1.0\",\n  \"description\": ";
  Json_String(&out, std::string(name) + " - a Tovek editor plugin");
  out += ",\n  \"main\": \"main.lua\",\n  \"permissions\": []\n}\n";
  return out;
}

std::string plugin_main_text(std::string_view name) {
  std::string text(MAIN_LUA);
  text = replaced(text, "$LABEL", plugin_lua_quoted("Say Hello (" + std::string(name) + ")"));
  text = replaced(text, "$TITLE", plugin_lua_quoted(name));
  return replaced(text, "$NAME", comment_safe(name));
}

bool Plugins_Create(EditorState* state, std::string_view typed) {
  // A name that is empty after trimming returns false without logging anything.
  const std::string name(Text_Trim(typed));
  if (name.empty()) return false;
  const std::string folderName = plugin_folder_name(name);
  std::error_code ec;
  std::string project = fs::absolute(state->projectDir, ec).lexically_normal().string();
  // If the absolute path cannot be built, the raw projectDir is used. Trailing slashes are then
  // cut, though a lone "/" is kept.
  if (ec || project.empty()) project = state->projectDir;
  while (project.size() > 1 && project.back() == '/') project.pop_back();
  const std::string pluginsDir = Path_Join(project, "plugins");
  const std::string folder = Path_Join(pluginsDir, folderName);
  if (fs::exists(folder, ec)) {
    Editor_Log(state, Editor_LogLevel::Error, "plugins/%s already exists", folderName.c_str());
    return false;
  }
  if (!fs::create_directories(folder, ec) || ec) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not create %s", folder.c_str());
    return false;
  }
  // The manifest is written first. On a failed write the function returns at once, and what was
  // already created stays on disk.
  const std::string files[2][2] = {{"plugin.json", plugin_manifest_text(name)}, {"main.lua", plugin_main_text(name)}};
  for (const auto& [file, text] : files) {
    std::string error;
    const std::string path = Path_Join(folder, file);
    if (!write_project_file(path, text, &error)) {
      Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", path.c_str());
      return false;
    }
  }
  // Trust: asking nothing only where nothing but this plugin would start.
  // A project whose plugins were refused stays refused: making a plugin is
  // not the user allowing the project's other plugins.
  const auto known = GlobalSettings.plugin_trust.find(Plugins_TrustKey(state));
  const bool refused = known != GlobalSettings.plugin_trust.end() && !known->second;
  bool ask = false;
  if (known == GlobalSettings.plugin_trust.end()) {
    if (project_plugin_count(pluginsDir) == 1) Plugins_SetTrust(state, true);
    else ask = true;
  }
  Lua_ProjectSetup(state);
  Plugins_Load(state, false);
  // Set after Plugins_Load, so the load itself runs without prompting and the prompt appears
  // afterwards.
  if (ask) GlobalPlugins.trustPromptPending = true;  // the load starts without a prompt
  Editor_OpenScript(state, Path_Join(folder, "main.lua"));
  // Returns true because the files were made, but no panel is shown for a plugin that will not
  // run.
  if (refused) {
    Editor_Log(state, Editor_LogLevel::Warn,
               "New plugin plugins/%s does not run: plugins are not allowed in this project: Settings > Plugins",
               folderName.c_str());
    return true;
  }
  PluginPanels_Show("plugin." + folderName + ".panel");
  Editor_Log(state, Editor_LogLevel::Info, "New plugin plugins/%s (Settings > Plugins; saving main.lua reloads it)",
             folderName.c_str());
  return true;
}
