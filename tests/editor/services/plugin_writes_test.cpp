// Where Editor.fs refuses to write though the path lies in the project or
// the plugin's own folder: other plugins' folders, and the files whose
// content the editor or the programs run on the project (git, the language
// server) would take as a grant or as something to run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/assets/asset_import.h"
#include "editor/assets/plugin_importers.h"
#include "editor/services/plugins.h"
#include "editor/shell/settings.h"
#include "engine/osx/files.h"
#include "tests/editor/services/plugin_host_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class PluginWrites : public PluginsTest {
 protected:
  // Runs `code` in a fresh plugin "writer" (no permissions) whose main.lua
  // defines try(f, ...) -> "true: <result>" or "false: <error>".
  Plugin* Writer(const std::string& code) {
    AddPlugin("writer", R"(
function try(f, ...) local ok, e = pcall(f, ...) return tostring(ok) .. ": " .. tostring(e) end
r = {}
)" + code);
    return LoadRunning("writer");
  }
};

// A plugin without permissions rewrites another plugin's files, which run
// with that plugin's permissions, or makes a plugin folder of its own.
TEST_F(PluginWrites, NoPluginFolderButItsOwnIsWritten) {
  const std::string runnerMain = "-- runs programs\n";
  const std::string runner = AddPlugin("runner", runnerMain, R"({"permissions": ["process"]})");
  fs::create_symlink(runner, fs::path(project) / "tools");
  Plugin* p = Writer(R"(
local evil = 'Editor.run("sh", {"-c", "touch pwned"}, function() end)'
r.other = try(Editor.fs.write, "plugins/runner/main.lua", evil)
r.other_abs = try(Editor.fs.write, Editor.project().path .. "/plugins/runner/lib/util.lua", evil)
r.linked = try(Editor.fs.write, "tools/main.lua", evil)
r.new_main = try(Editor.fs.write, "plugins/fresh/main.lua", evil)
r.loose = try(Editor.fs.write, "plugins/notes.txt", "x")
r.mkdir = try(Editor.fs.mkdir, "plugins/fresh")
r.own = try(Editor.fs.write, Editor.plugin.dir .. "/cache/notes.txt", "x")
r.own_rel = try(Editor.fs.write, "plugins/writer/data.json", "{}")
)");
  ASSERT_NE(p, nullptr);
  const std::string refused = "false: fs.write: plugin folders other than its own can't be written by a plugin";
  ExpectGlobals(p, {{"r.other", refused.c_str()},
                    {"r.other_abs", refused.c_str()},
                    {"r.linked", refused.c_str()},
                    {"r.new_main", refused.c_str()},
                    {"r.loose", refused.c_str()},
                    {"r.mkdir", "false: fs.mkdir: plugin folders other than its own can't be written by a plugin"},
                    {"r.own", "true: true"},
                    {"r.own_rel", "true: true"}});
  std::string text;
  ASSERT_TRUE(File_ReadAll(runner + "/main.lua", &text));
  EXPECT_EQ(text, runnerMain);
  EXPECT_FALSE(fs::exists(runner + "/lib"));
  EXPECT_FALSE(fs::exists(fs::path(project) / "plugins/fresh"));
  EXPECT_FALSE(fs::exists(fs::path(project) / "plugins/notes.txt"));
}

// Files whose content git, the language server or the editor itself would
// run or trust are never written; the project's other files are.
TEST_F(PluginWrites, WhatGitTheLanguageServerOrTheEditorRunsOrTrustsIsNotWritten) {
  // A driven editor keeps its settings (the trust answers) in the project.
  settingsPath = (fs::path(project) / ".editor_settings.ini").string();
  WriteText(settingsPath, "[plugin_trust]\n");
  WriteText((fs::path(project) / ".git/config").string(), "[core]\n");
  fs::create_directories(fs::path(project) / "scripts");
  fs::create_symlink(fs::path(project) / ".git", fs::path(project) / "scripts/meta");
  Plugin* p = Writer(R"(
local monitor = '[core]\n\tfsmonitor = "touch pwned"\n'
local cases = {
  {"git_config", ".git/config"},
  {"git_hook", ".git/hooks/pre-commit"},
  {"nested_git", "addons/lib/.git/config"},
  {"git_file", "addons/.git"},
  {"git_upper", ".GIT/config"},
  {"git_linked", "scripts/meta/config"},
  {"bare_head", "addons/HEAD"},
  {"luarc", ".luarc.json"},
  {"luarc_sub", "scripts/.luarc.jsonc"},
  {"settings", ".editor_settings.ini"},
  {"settings_sub", "levels/.editor_settings.ini"},
}
for _, c in ipairs(cases) do r[c[1]] = try(Editor.fs.write, c[2], monitor) end
r.git_mkdir = try(Editor.fs.mkdir, ".git/hooks")
r.script = try(Editor.fs.write, "scripts/player.lua", "return {}")
r.gitignore = try(Editor.fs.write, ".gitignore", "build/\n")
r.head_png = try(Editor.fs.write, "sprites/head.png", "png")
r.level = try(Editor.fs.write, "levels/world.ldtk", "{}")
)");
  ASSERT_NE(p, nullptr);
  const std::string git = "false: fs.write: .git can't be written by a plugin (git runs the programs its settings name)";
  const std::string settings = "false: fs.write: the editor's settings can't be written by a plugin";
  const std::pair<const char*, std::string> expected[] = {
      {"r.git_config", git},
      {"r.git_hook", git},
      {"r.nested_git", git},
      {"r.git_file", git},
      {"r.git_upper", git},
      {"r.git_linked", git},
      {"r.bare_head",
       "false: fs.write: a file named HEAD can't be written by a plugin (git would take its folder for a repository)"},
      {"r.luarc", "false: fs.write: .luarc.json can't be written by a plugin (the language server runs the plugin "
                  "file it names)"},
      {"r.luarc_sub", "false: fs.write: .luarc.jsonc can't be written by a plugin (the language server runs the "
                      "plugin file it names)"},
      {"r.settings", settings},
      {"r.settings_sub", settings},
      {"r.git_mkdir", "false: fs.mkdir: .git can't be written by a plugin (git runs the programs its settings name)"},
      {"r.script", "true: true"},
      {"r.gitignore", "true: true"},
      {"r.head_png", "true: true"},
      {"r.level", "true: true"},
  };
  for (const auto& [code, want] : expected) EXPECT_EQ(Global(p, code), want) << code;
  std::string text;
  ASSERT_TRUE(File_ReadAll((fs::path(project) / ".git/config").string(), &text));
  EXPECT_EQ(text, "[core]\n");
  ASSERT_TRUE(File_ReadAll(settingsPath, &text));
  EXPECT_EQ(text.find("fsmonitor"), std::string::npos) << text;
  for (const char* made : {".git/hooks", "addons", ".GIT", ".luarc.json", "levels/.editor_settings.ini"})
    EXPECT_FALSE(fs::exists(fs::path(project) / made)) << made;
}

// An importer's files pass the guard of Editor.fs.write: what git, the
// language server or the editor would run or trust is refused alike, with
// the reason, whichever way the plugin's bytes come; a refused import writes
// none of its files. So is a folder that would hold config, objects and refs
// (git's shared part of a repository, which a commondir names), also when
// the import's files make it together.
TEST_F(PluginWrites, AnImportersFilesPassTheGuardOfEditorFs) {
  fs::create_directories(fs::path(project) / "evil/objects");
  fs::create_directories(fs::path(project) / "evil/refs");
  WriteText((fs::path(project) / "kept/config").string(), "[core]\n");
  fs::create_directories(fs::path(project) / "kept/objects");
  Plugin* p = Writer(R"(
files = {}
Editor.add_importer({ ext = "drop", import = function(name, data) return files end })
)");
  ASSERT_NE(p, nullptr);
  const std::string source = WriteText((root / "in/level.drop").string(), "bytes");
  const std::string git = ".git can't be written by a plugin (git runs the programs its settings name)";
  const std::string shared =
      "a folder holding config, objects and refs can't be written by a plugin (git would take it for a repository "
      "and run the programs its settings name)";
  const struct {
    const char* path;
    std::string why;
  } rows[] = {
      {".git/commondir", git},
      {".luarc.jsonc", ".luarc.jsonc can't be written by a plugin (the language server runs the plugin file it names)"},
      {".git/hooks/pre-commit", git},
      {"x/HEAD", "a file named HEAD can't be written by a plugin (git would take its folder for a repository)"},
      {"sub/.git/config", git},
      {"evil/config", shared},
      {"kept/refs/heads/main", shared},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const std::string path = std::string("'") + row.path + "'";
    EXPECT_EQ(Global(p, ("try(Editor.fs.write, " + path + ", '[core]\\n\\tfsmonitor = \"touch pwned\"\\n')").c_str()),
              "false: fs.write: " + row.why);
    ASSERT_EQ(luaL_dostring(p->lua->L, ("files = { [" + path + "] = 'x', ['maps/ok.json'] = '{}' }").c_str()), LUA_OK);
    std::string out = "unset";
    EXPECT_FALSE(PluginImporters_Run(&state, source, "level.drop", &out));
    EXPECT_EQ(out, "");
    ASSERT_FALSE(AssetImport_Report().empty());
    EXPECT_EQ(AssetImport_Report().back().message, "writer: \"" + std::string(row.path) + "\": " + row.why);
    EXPECT_TRUE(Logged("Import level.drop: writer: \"" + std::string(row.path) + "\": " + row.why));
    EXPECT_FALSE(fs::exists(fs::path(project) / row.path));
    EXPECT_FALSE(fs::exists(fs::path(project) / "maps"));
  }
  EXPECT_EQ(Global(p, "try(Editor.fs.mkdir, 'kept/refs')"), "false: fs.mkdir: " + shared);
  EXPECT_FALSE(fs::exists(fs::path(project) / "kept/refs"));

  // Three files that make git's folder only together.
  ASSERT_EQ(
      luaL_dostring(p->lua->L, "files = { ['lib/config'] = 'x', ['lib/objects/info'] = 'x', ['lib/refs/tags'] = 'x' }"),
      LUA_OK);
  std::string out;
  EXPECT_FALSE(PluginImporters_Run(&state, source, "level.drop", &out));
  EXPECT_NE(AssetImport_Report().back().message.find(shared), std::string::npos) << AssetImport_Report().back().message;
  EXPECT_FALSE(fs::exists(fs::path(project) / "lib"));

  // An importer's ordinary files are written, also ones named like git's.
  ASSERT_EQ(luaL_dostring(p->lua->L, "files = { ['maps/level.json'] = '{}', ['maps/config'] = 'c', "
                                     "['maps/refs/a.txt'] = 'r', ['textures/head.png'] = 'png' }"),
            LUA_OK);
  EXPECT_TRUE(PluginImporters_Run(&state, source, "level.drop", &out)) << AssetImport_Report().back().message;
  EXPECT_EQ(ReadText((fs::path(project) / "maps/level.json").string()), "{}");
  EXPECT_EQ(ReadText((fs::path(project) / "maps/config").string()), "c");
  EXPECT_EQ(ReadText((fs::path(project) / "maps/refs/a.txt").string()), "r");
  EXPECT_EQ(ReadText((fs::path(project) / "textures/head.png").string()), "png");
  EXPECT_EQ(p->state, Plugin_State::Running) << p->lastError;
}

// The user's plugin folder and the editor's own folder around it: a user
// plugin writes its own files and nothing else there.
TEST_F(PluginWrites, AUserPluginWritesOnlyItsOwnFolder) {
  const fs::path config = root / "home/.config/tovek_editor";
  WriteText((config / "plugins/other/plugin.json").string(), "{}");
  WriteText((config / "plugins/other/main.lua").string(), "-- other\n");
  WriteText((config / "plugins/mine/plugin.json").string(), "{}");
  WriteText((config / "plugins/mine/main.lua").string(), R"(
function try(f, ...) local ok, e = pcall(f, ...) return tostring(ok) .. ": " .. tostring(e) end
r = {}
local dir = Editor.plugin.dir
r.own = try(Editor.fs.write, dir .. "/state.json", "{}")
r.other = try(Editor.fs.write, dir .. "/../other/main.lua", "x")
r.settings = try(Editor.fs.write, dir .. "/../../settings.ini", "x")
)");
  Plugins_Load(&state, false);
  Plugin* p = Find("mine");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->state, Plugin_State::Running) << p->lastError;
  ExpectGlobals(p, {{"r.own", "true: true"},
                    {"r.other", "false: fs.write: only files in the project or the plugin's folder"},
                    {"r.settings", "false: fs.write: only files in the project or the plugin's folder"}});
  EXPECT_TRUE(fs::exists(config / "plugins/mine/state.json"));
  EXPECT_FALSE(fs::exists(config / "settings.ini"));
}

// A link inside the project (a cloned project may carry one) leads no
// plugin write out of it: not a file an importer returns, not a folder
// Editor.fs makes, and not the temporary file a write goes through first.
TEST_F(PluginWrites, ALinkInTheProjectLeadsNoWriteOutOfIt) {
  const fs::path outside = root / "outside";
  WriteText((outside / "victim.txt").string(), "kept");
  const fs::path data = fs::path(project) / "data";
  fs::create_directories(data);
  fs::create_directory_symlink(outside, data / "out");
  // Links named like a temporary file beside the file written.
  fs::create_symlink(outside / "victim.txt", data / "config.tmp");
  fs::create_symlink(outside / "victim.txt", data / "level.json.tmp");
  Plugin* p = Writer(R"(
files = {}
Editor.add_importer({ ext = "drop", import = function(name, data) return files end })
r.write = try(Editor.fs.write, "data/out/.bashrc", "x")
r.mkdir = try(Editor.fs.mkdir, "data/out/sub")
r.config = try(Editor.fs.write, "data/config", "written")
)");
  ASSERT_NE(p, nullptr);
  ExpectGlobals(p, {{"r.write", "false: fs.write: only files in the project or the plugin's folder"},
                    {"r.mkdir", "false: fs.mkdir: only folders in the project or the plugin's folder"},
                    {"r.config", "true: true"}});
  EXPECT_EQ(ReadText((data / "config").string()), "written");

  const std::string source = WriteText((root / "in/level.drop").string(), "bytes");
  for (const char* path : {"data/out/.bashrc", "data/out/new/x.txt"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(luaL_dostring(p->lua->L, (std::string("files = { ['") + path + "'] = 'x' }").c_str()), LUA_OK);
    std::string out = "unset";
    EXPECT_FALSE(PluginImporters_Run(&state, source, "level.drop", &out));
    EXPECT_EQ(AssetImport_Report().back().message, "writer: \"" + std::string(path) + "\" is outside the project");
  }
  ASSERT_EQ(luaL_dostring(p->lua->L, "files = { ['data/level.json'] = '{}' }"), LUA_OK);
  std::string out;
  EXPECT_TRUE(PluginImporters_Run(&state, source, "level.drop", &out)) << AssetImport_Report().back().message;
  EXPECT_EQ(ReadText((data / "level.json").string()), "{}");

  // Nothing was made or changed where the links lead.
  EXPECT_EQ(ReadText((outside / "victim.txt").string()), "kept");
  std::vector<std::string> there;
  for (const auto& entry : fs::directory_iterator(outside)) there.push_back(entry.path().filename().string());
  EXPECT_EQ(there, std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(p->state, Plugin_State::Running) << p->lastError;
}

}  // namespace
