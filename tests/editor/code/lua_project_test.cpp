/*
 * Tests how the editor prepares a project folder for the Lua language server and how it builds the
 * project's type annotations. Lua_ProjectSetup writes a settings file, an engine stub, an optional
 * editor stub and a project types file under the definitions folder, while Lua_ProjectTypesText
 * turns scenes, scripts and component files into aliases, classes and overloads. Each test gets a
 * fresh temporary project folder, and the fixture clears the project-file cache and the kept
 * per-file types both before and after. The rebuild tests compare an incremental build with a
 * build from nothing, made after Lua_ProjectTypesForget. The LSP fixture counts the change notices
 * the server logged.
 */
#include "editor/code/lua_project.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/code/lua_project_stub.h"
#include "editor/code/lua_project_types.h"
#include "editor/scene/scene_tabs.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/core/game.h"
#include "engine/project/asset_manager.h"
#include "engine/lua54/script_api.h"
#include "engine/osx/files.h"
#include "tests/editor/code/code_lsp_support.h"
#include "tests/test_dirs.h"
#include "text_editor/lsp/protocol.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder as state.projectDir, so setup and type generation only
// ever see files the test wrote.
class LuaProject : public testing::Test {
 protected:
  // The project file list and the kept per-file types are cleared first, so nothing read for an
  // earlier test's folder leaks into this one.
  void SetUp() override {
    dir = Test_TempDir("tovek_lua_project_");
    state.projectDir = dir.string();
    Editor_InvalidateProjectFiles();
    Lua_ProjectTypesForget();
  }
  void TearDown() override {
    Editor_InvalidateProjectFiles();
    fs::remove_all(dir);
  }
  std::string At(const std::string& rel) const { return (dir / rel).string(); }
  // Parent folders are created first, so nested paths such as "scenes/main.scene.json" can be
  // written into an empty folder.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    WriteText(At(rel), text);
  }
  // Puts every file's modification time an hour back, so that a rewrite
  // shows whatever the file system's clock granularity.
  void AgeFiles() {
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::hours(1));
  }
  // Sorting by path makes two snapshots compare equal whatever order the directory iteration
  // yields, so any rewritten or added file shows as a difference.
  std::vector<std::pair<std::string, int64_t>> Times() const {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) out.emplace_back(e.path().string(), File_ModTime(e.path().string()));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The file list is invalidated before each build, so files written since the last call are seen.
  std::string Types() {
    Editor_InvalidateProjectFiles();
    return Lua_ProjectTypesText(&state);
  }

  fs::path dir;
  EditorState state;
};

// The exact settings text the editor writes, compared byte for byte, so any change to the
// generator's output must be made here too.
constexpr const char* LUARC =
    "{\n"
    "  \"$schema\": \"https://json.schemastore.org/luarc.json\",\n"
    "  \"runtime.version\": \"Lua 5.4\",\n"
    "  \"workspace.library\": [\".tovek/definitions\"],\n"
    "  \"workspace.checkThirdParty\": false,\n"
    "  \"completion.callSnippet\": \"Replace\",\n"
    "  \"diagnostics.globals\": [\"Engine\", \"Input\", \"Audio\", \"Camera\", \"Physics\", \"Scene\", \"Log\", "
    "\"Project\", \"Tween\", \"Save\", \"Navigation\", \"Locale\", \"tr\"]\n"
    "}\n";

}  // namespace

TEST_F(LuaProject, SetUpWritesTheSettingsByteForByteAndTheDefinitions) {
  // The setup returns the definitions folder path. The types file is written even for an empty
  // project, and the editor stub is left out while there is no plugins folder.
  const std::string defs = Lua_ProjectSetup(&state);
  EXPECT_EQ(defs, (dir / ".tovek/definitions").string());
  EXPECT_EQ(ReadText(At(".luarc.json")), LUARC);
  EXPECT_EQ(ReadText(At(".tovek/definitions/engine_api.lua")), LuaStub_EngineApi());
  EXPECT_TRUE(File_IsRegular(At(".tovek/definitions/project_types.lua")));
  EXPECT_FALSE(Path_Exists(At(".tovek/definitions/editor_api.lua")));
}

TEST_F(LuaProject, ASecondSetUpChangesNoModificationTime) {
  fs::create_directories(dir / "plugins");
  Write("scenes/main.scene.json", R"({"name": "Main", "root": {"name": "Root", "children": []}})");
  Write("scripts/player.lua", "local Player = {}\nreturn Player\n");
  Lua_ProjectSetup(&state);
  // The first setup's files are aged, so a rewrite during the second setup would show as a new
  // time.
  AgeFiles();
  const auto before = Times();
  // The four written files are the settings, the engine stub, the types file and, because the
  // plugins folder exists, the editor stub.
  ASSERT_EQ(before.size(), 6u);  // four written beside the two of the project
  Lua_ProjectSetup(&state);
  EXPECT_EQ(Times(), before);
}

TEST_F(LuaProject, TheSettingsFileIsRewrittenOnlyWhenItIsTheEditors) {
  // ours true means that after two setups the file must be the current editor text; false means it
  // must be left exactly as it was.
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    bool ours;
  };
  const std::string current = LUARC;
  // This replaces only the first occurrence, and `from` must occur in LUARC, because find would
  // otherwise return npos.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = current;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string formerFolder = replaced(".tovek/definitions", ".qiv/definitions");
  const std::string formerSchema = replaced("https://json.schemastore.org/luarc.json",
                                            "https://raw.githubusercontent.com/LuaLS/vscode-lua/master/setting/schema.json");
  // The editor's text with a key the developer added after it wrote it.
  const std::string extended = replaced("  \"completion.callSnippet\"", "  \"hint.enable\": true,\n  \"completion.callSnippet\"");
  // The library list becomes two entries, the former folder and another one, so this is the
  // editor's older text edited by the developer.
  const std::string extendedFormer = replaced(".tovek/definitions", ".qiv/definitions\", \"libs");
  const Case cases[] = {
      {"missing", nullptr, true},
      {"the developer's own", "{\"runtime.version\": \"Lua 5.1\"}\n", false},
      {"the editor's text with a key added", extended.c_str(), false},
      {"an edited one naming the former folder", extendedFormer.c_str(), false},
      {"a short one naming the folder", "{\"workspace.library\": [\".tovek/definitions\", \"x\"]}\n", false},
      {"the editor's text of the former folder name", formerFolder.c_str(), true},
      {"the editor's text with the former schema address", formerSchema.c_str(), true},
  };
  for (const Case& c : cases) {
    // Each case starts from its own file, and the "missing" case relies on this removal.
    fs::remove(dir / ".luarc.json");
    if (c.before) Write(".luarc.json", c.before);
    // Running setup twice checks that the outcome also holds on a later start, not only on the
    // first write.
    Lua_ProjectSetup(&state);
    Lua_ProjectSetup(&state);  // the next start
    EXPECT_EQ(ReadText(At(".luarc.json")), c.ours ? current : std::string(c.before)) << c.name;
  }
}

// editor_api.lua is written while a plugins folder exists and deleted once the folder is gone.
TEST_F(LuaProject, ThePluginStubFollowsThePluginsFolder) {
  Lua_ProjectSetup(&state);
  EXPECT_FALSE(Path_Exists(At(".tovek/definitions/editor_api.lua")));
  fs::create_directories(dir / "plugins");
  Lua_ProjectSetup(&state);
  EXPECT_EQ(ReadText(At(".tovek/definitions/editor_api.lua")), LuaStub_EditorApi());
  fs::remove(dir / "plugins");
  Lua_ProjectSetup(&state);
  EXPECT_FALSE(Path_Exists(At(".tovek/definitions/editor_api.lua")));
}

// Both a path that doesn't exist and a regular file given as the project folder return an empty
// path. The single file found afterwards is game.pkg itself, so nothing else was written.
TEST_F(LuaProject, NoProjectFolderWritesNothing) {
  state.projectDir = (dir / "missing").string();
  EXPECT_EQ(Lua_ProjectSetup(&state), "");
  Write("game.pkg", "not a folder");
  state.projectDir = At("game.pkg");
  EXPECT_EQ(Lua_ProjectSetup(&state), "");
  EXPECT_EQ(Times().size(), 1u);
}

// The expected names come from the script API tables themselves, so the stub can't fall behind the
// engine. Each table must be assigned as "X = XModule", and each member must be defined as
// "function XModule.name(".
TEST_F(LuaProject, TheWrittenEngineStubNamesEveryTableMemberAndNodeMethod) {
  Lua_ProjectSetup(&state);
  const std::string text = ReadText(At(".tovek/definitions/engine_api.lua"));
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods())
    EXPECT_NE(text.find(row.name), std::string::npos) << row.name;
  for (const Lua_ApiTable& table : ScriptApi_Tables()) {
    EXPECT_NE(text.find("\n" + std::string(table.global) + " = " + table.global + "Module\n"), std::string::npos)
        << table.global;
    for (const Lua_ApiRow& row : table.members)
      EXPECT_NE(text.find("function " + std::string(table.global) + "Module." + row.name + "("), std::string::npos)
          << table.global << "." << row.name;
  }
}

TEST_F(LuaProject, ASceneNamedMainGivesItsSceneName) {
  Write("scenes/main.scene.json", R"({"name": "Main", "root": {"name": "Root", "children": []}})");
  const std::string text = Types();
  // The header must come first; the aliases are looked up anywhere after it.
  EXPECT_TRUE(text.starts_with("---@meta\n-- Generated by the editor from this project: types for "
                               "lua-language-server.\n-- Don't edit: it is rewritten when the project changes.\n"));
  EXPECT_NE(text.find("\n-- Scene names (Scene.change_scene)\n---@alias SceneName\n---| \"Main\"\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n-- Scene files\n---@alias ScenePath\n---| \"scenes/main.scene.json\"\n"), std::string::npos);
  // Nothing else: plain string aliases.
  EXPECT_NE(text.find("\n-- Component files\n---@alias ComponentPath string\n"), std::string::npos);
}

TEST_F(LuaProject, TypesFollowTheScenesScriptsAndComponents) {
  Write("scenes/a.scene.json", R"({"name": "A", "root": {"name": "Root", "children": [
    {"name": "Clock", "type": "timernode"},
    {"name": "A", "type": "Node", "children": [
      {"name": "B", "type": "AreaNode", "script": {"path": "scripts/b.lua"}, "children": [
        {"name": "C", "type": "TimerNode"}]},
      {"name": "X", "type": "TextureNode"}]}]}})");
  Write("scenes/b.scene.json", R"({"name": "B", "root": {"children": [{"name": "Clock", "type": "TextureNode"}]}})");
  // Only literal keys and event names count: 'coins' is found despite the spaces, Save.set(key, 1)
  // adds nothing, and "hit-by" does not appear in ProjectEvent, which lists only "landed".
  Write("scripts/b.lua",
        "---@class Mover : Base\nlocal M = {}\nSave.get(  'coins')\nSave.set(key, 1)\n"
        "self.node:emit(\"hit-by\")\nself.node:emit('landed')\nreturn M\n");
  Write("scripts/m.lua", "local M = {}\nreturn M\n");
  Write("scripts/t.lua", "return {}\n");
  Write("parts/gun.component.json", R"({"node": {"name": "Gun", "type": "TextureNode"}})");
  // Node types are matched regardless of case: "timernode" in scene a is typed as TimerNode.
  const std::string text = Types();
  // Ambiguous: named in both scenes with two kinds, so no typed lookup.
  EXPECT_NE(text.find("---| \"Clock\"\n"), std::string::npos);
  EXPECT_EQ(text.find("fun(name: \"Clock\")"), std::string::npos);
  EXPECT_NE(text.find("---@overload fun(name: \"X\"): TextureNode\n"), std::string::npos);
  EXPECT_NE(text.find("---@overload fun(component: \"parts/gun.component.json\", parent?: Node, x?: number|Vec2, "
                      "y?: number): TextureNode\n"),
            std::string::npos);
  // B runs a script with a class: a class of its own.
  EXPECT_NE(text.find("\n-- \"B\" runs scripts/b.lua\n---@class NodeOf_B : AreaNode\nlocal NodeOf_B = {}\n"),
            std::string::npos);
  EXPECT_NE(text.find("---@overload fun(name: \"B\"): NodeOf_B\n"), std::string::npos);
  // Keys and events from the scripts.
  EXPECT_NE(text.find("---@alias SaveKey\n---| \"coins\"\n\n"), std::string::npos);
  EXPECT_NE(text.find("---@alias ProjectEvent\n---| \"landed\"\n\n"), std::string::npos);
  // The script's class, its node's events and its paths.
  EXPECT_NE(text.find("\n-- scripts/b.lua\n---@class Mover\n---@field node MoverNode_ The node this script is "
                      "attached to.\n"),
            std::string::npos);
  EXPECT_NE(text.find("---@field on_landed? fun(self: Mover, value: any) custom event (emit)\n"), std::string::npos);
  EXPECT_NE(text.find("---@class MoverNode_ : AreaNode\n"), std::string::npos);
  // Paths are relative to B: ".." is A, a Node; "../X" is a TextureNode; "C" is B's child;
  // "../../Clock" goes up through A to Root and reaches a TimerNode.
  for (const char* line : {"---@overload fun(self: MoverNode_, path: \"..\"): Node\n",
                           "---@overload fun(self: MoverNode_, path: \"../X\"): TextureNode\n",
                           "---@overload fun(self: MoverNode_, path: \"C\"): TimerNode\n",
                           "---@overload fun(self: MoverNode_, path: \"../../Clock\"): TimerNode\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Without a node or exported properties a class gets no block.
  EXPECT_EQ(text.find("\n-- scripts/m.lua\n"), std::string::npos);
  EXPECT_EQ(text.find("scripts/t.lua\n---@class"), std::string::npos);
}

// A rebuild reads again only the files whose time or size changed; its text
// is always the one a build from nothing gives.
TEST_F(LuaProject, ARebuildGivesTheTextOfAFullBuildAfterFilesChange) {
  // Forgetting the kept files first makes this a build from nothing, the reference that every
  // incremental rebuild must equal.
  const auto full_build = [&] {
    Lua_ProjectTypesForget();
    return Types();
  };
  Write("scenes/a.scene.json", R"({"name": "Alpha", "root": {"children": [
    {"name": "Gun", "type": "TextureNode", "script": {"path": "scripts/gun.lua"}, "tags": ["armed"]}]}})");
  Write("scenes/b.scene.json", R"({"name": "Bravo", "root": {"children": [{"name": "Door", "type": "AreaNode"}]}})");
  Write("parts/box.component.json", R"({"node": {"name": "Box", "type": "TimerNode"}})");
  Write("scripts/gun.lua", "---@class Gun\nlocal G = {}\nSave.get('ammo')\nreturn G\n");
  Write("scripts/old.lua", "local M = {}\nSave.set('old_key', 1)\nself.node:emit('gone')\nreturn M\n");
  // Aging the files makes the later rewrites carry times that differ from the kept ones.
  AgeFiles();
  const std::string before = Types();
  ASSERT_EQ(before, full_build());

  // Changed (other size), added, removed.
  Write("scenes/a.scene.json", R"({"name": "Alpha", "root": {"children": [
    {"name": "Rifle", "type": "AreaNode", "script": {"path": "scripts/gun.lua"}, "tags": ["loaded"]}]}})");
  Write("scenes/c.scene.json", R"({"name": "Charlie", "root": {"children": [{"name": "Gate", "type": "TimerNode"}]}})");
  Write("scripts/gun.lua", "---@class Rifle\nlocal G = {}\nSave.get('rounds')\nreturn G\n");
  fs::remove(dir / "scripts/old.lua");
  fs::remove(dir / "parts/box.component.json");
  const std::string after = Types();
  for (const char* line : {"---| \"Charlie\"\n", "---| \"Rifle\"\n", "---| \"loaded\"\n", "---| \"rounds\"\n",
                           "---@class Rifle\n"})
    EXPECT_NE(after.find(line), std::string::npos) << line;
  // None of these may survive from the removed or rewritten files, which shows that kept entries
  // for them were dropped.
  for (const char* gone : {"\"Gun\"", "armed", "ammo", "old_key", "old.lua", "gone", "Box"})
    EXPECT_EQ(after.find(gone), std::string::npos) << gone;
  EXPECT_EQ(after, full_build());

  // The same size with a new time is read again.
  const fs::file_time_type bravoTime = fs::last_write_time(dir / "scenes/b.scene.json");
  Write("scenes/b.scene.json", R"({"name": "Delta", "root": {"children": [{"name": "Hall", "type": "AreaNode"}]}})");
  fs::last_write_time(dir / "scenes/b.scene.json", bravoTime + std::chrono::minutes(1));
  const std::string renamed = Types();
  EXPECT_NE(renamed.find("---| \"Delta\"\n"), std::string::npos);
  EXPECT_NE(renamed.find("---| \"Hall\"\n"), std::string::npos);
  EXPECT_EQ(renamed.find("Bravo"), std::string::npos);
  EXPECT_EQ(renamed, full_build());
}

// Closing a project drops the names kept from its files: a project opened
// again reads its files again, even one replaced keeping its time and size,
// and the next project starts from none.
TEST_F(LuaProject, ClosingAProjectDropsItsKeptFiles) {
  // Two projects live in subfolders a and b of the temporary folder and are opened in turn through
  // the editor's own start-up.
  Write("a/project.json", R"({"name": "A", "scenes": ["scenes/a.scene.json"]})");
  Write("a/scenes/a.scene.json", R"({"name": "Alpha", "root": {"children": [{"name": "Gun", "type": "AreaNode"}]}})");
  Write("b/project.json", R"({"name": "B", "scenes": ["scenes/b.scene.json"]})");
  Write("b/scenes/b.scene.json", R"({"name": "Bravo", "root": {"children": [{"name": "Door", "type": "AreaNode"}]}})");
  const auto open = [&](const char* name) {
    Editor_Init(&state, Editor_Args{{"tovek_editor", "--project", At(name)}});
    EXPECT_TRUE(state.projectLoaded) << name;
  };
  const auto close = [&] {
    SceneTabs_Shutdown();
    Editor_Shutdown(&state);
  };
  open("a");
  const std::string first = Types();
  EXPECT_NE(first.find("---| \"Alpha\"\n"), std::string::npos) << first;
  EXPECT_GT(Lua_ProjectTypesKept(), 0u);
  close();
  EXPECT_EQ(Lua_ProjectTypesKept(), 0u);

  // The same size and time, other names.
  const fs::path scene = dir / "a/scenes/a.scene.json";
  const fs::file_time_type time = fs::last_write_time(scene);
  const uintmax_t size = fs::file_size(scene);
  Write("a/scenes/a.scene.json", R"({"name": "Omega", "root": {"children": [{"name": "Axe", "type": "AreaNode"}]}})");
  fs::last_write_time(scene, time);
  ASSERT_EQ(fs::file_size(scene), size);
  open("a");
  const std::string again = Types();
  EXPECT_NE(again.find("---| \"Omega\"\n"), std::string::npos) << again;
  EXPECT_NE(again.find("---| \"Axe\"\n"), std::string::npos);
  EXPECT_EQ(again.find("Alpha"), std::string::npos);
  EXPECT_EQ(again.find("\"Gun\""), std::string::npos);
  close();

  open("b");
  // Opening b after closing a starts with no kept files at all.
  EXPECT_EQ(Lua_ProjectTypesKept(), 0u);
  const std::string second = Types();
  EXPECT_NE(second.find("---| \"Bravo\"\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("Omega"), std::string::npos);
  close();
}

// If a name with a line break were emitted raw into a comment line, the text after the break would
// become Lua code.
TEST_F(LuaProject, NamesWithLineBreaksKeepTheTypesCompiling) {
  // A node type, a state and a script path with line breaks (and what
  // isn't Lua after them).
  Write("scenes/a.scene.json", R"x({"name": "A", "root": {"children": [
    {"name": "Odd", "type": "Sprite\n)( x", "script": {"path": "scripts/b.lua"}},
    {"name": "Walker", "state_machine": {"states": [{"name": "Run\n)( y"}]}}]}})x");
  Write("scripts/b.lua", "---@class Mover\nlocal M = {}\nreturn M\n");
  Write("scripts/c\n)( z.lua", "---@class Other\nlocal M = {}\nreturn M\n");
  const std::string text = Types();
  lua_State* L = luaL_newstate();
  // luaL_loadbuffer only compiles the text, so the test checks syntax without running anything.
  const int status = luaL_loadbuffer(L, text.data(), text.size(), "project_types.lua");
  // On failure, the compile error message is on top of the stack.
  EXPECT_EQ(status, LUA_OK) << lua_tostring(L, -1);
  lua_close(L);
  // The odd type counts as Node.
  EXPECT_NE(text.find("---@class MoverNode_ : Node\n"), std::string::npos);
}

// The class name is taken from a ---@class annotation, or else from the name in the final return
// statement; a bare table return or no return gives an empty name. A blank annotation ("---@class
// ") falls back to M, and the spaces around return are ignored.
TEST(LuaProjectTypes, ScriptClassNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"---@class Player : Base\nlocal P = {}\nreturn P\n", "Player"},
      {"local M = {}\nreturn M\n", "M"},
      {"return {}\n", ""},
      {"---@class  \nlocal M = {}\n  return M  \n", "M"},
      {"local x = 1\n", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(script_class(text), name) << text;
}

TEST(LuaProjectTypes, SortedUniqueByBytes) {
  // Empty strings and duplicates are dropped, and the order is by byte value, so "B" (0x42) comes
  // before "a" (0x61).
  EXPECT_EQ(sorted_unique({"b", "", "a", "B", "ab", "a"}), (std::vector<std::string>{"B", "a", "ab", "b"}));
}

// The language server hears of a changed types file, and only then.
class LuaProjectLsp : public Code_LspFixture {
 protected:
  // Counts each occurrence of the method name in received.jsonl, the log of messages the server
  // received.
  int Notices() {
    const std::string log = ReadText((dir / "received.jsonl").string());
    int n = 0;
    for (size_t at = log.find("workspace/didChangeWatchedFiles"); at != std::string::npos;
         at = log.find("workspace/didChangeWatchedFiles", at + 1))
      ++n;
    return n;
  }
};

TEST_F(LuaProjectLsp, ARewriteNotifiesTheServerAndAnUnchangedOneDoesNot) {
  Start(Json::object(), {{"scripts/main.lua", "local M = {}\nreturn M\n"}});
  const int before = Notices();
  const std::string types = (dir / ".tovek/definitions/project_types.lua").string();
  ASSERT_TRUE(File_IsRegular(types));  // written when the server started
  // Each pass changes the scene's name and writes twice. Only the first write changes the types
  // file, so two passes must give exactly two notices.
  for (const char* name : {"Main", "Other"}) {
    WriteText((dir / "main.scene.json").string(), std::string(R"({"name": ")") + name + R"(", "root": {}})");
    Editor_InvalidateProjectFiles();
    Lua_WriteProjectTypes(&state);
    Lua_WriteProjectTypes(&state);  // unchanged: no notice
  }
  ASSERT_TRUE(Pump([&] { return Notices() >= before + 2; }));
  // A request answered after them: every notice sent before it is logged.
  GlobalCode.lsp.client.request_hover(doc->lsp.uri, {0, 0});
  ASSERT_TRUE(Pump([&] { return GlobalCode.lsp.client.hover_generation > 0; }));
  EXPECT_EQ(Notices(), before + 2);
  const std::string log = ReadText((dir / "received.jsonl").string());
  // The notice must name the types file by its file URI.
  EXPECT_NE(log.find(tovek::lsp::file_uri(types)), std::string::npos);
}

// Scripts load as modules in the hosted game's state: their exported
// properties become fields; a script that never returns is stopped; plugin
// files are not run.
TEST_F(LuaProject, ScriptModulesLoadInTheGamesStateUnderATimeLimit) {
  // Three cases are covered: a module returning a class with exported properties, a script that
  // loops forever, and a plugin that would set a global if it ran.
  Write("scripts/mover.lua",
        "---@class Mover\nlocal Mover = {}\nMover.properties = {\n"
        "    speed = { type = \"float\", default = 100.0, label = \"Speed\" },\n}\nreturn Mover\n");
  Write("scripts/loop.lua", "---@class Loop\nLoop = {properties = {a = {type = \"int\"}}}\nwhile true do end\n");
  Write("plugins/tool/main.lua", "---@class Tool\nPLUGIN_RAN = true\nreturn {properties = {b = {type = \"int\"}}}\n");
  // A game with the project folder set on its asset manager is needed, so scripts load in its Lua
  // state.
  state.game = new Game();
  InitializeGame(state.game);
  AssetManager_SetProjectDir(&state.game->assetManager, dir.string());
  const std::string text = Types();
  EXPECT_NE(text.find("\n-- scripts/mover.lua\n---@class Mover\n"), std::string::npos) << text;
  // The "float" property is typed as number, and its label becomes the field's description.
  EXPECT_NE(text.find("---@field speed number Speed\n"), std::string::npos);
  EXPECT_EQ(text.find("---@class Loop\n"), std::string::npos);
  EXPECT_EQ(text.find("---@class Tool\n"), std::string::npos);
  lua_State* L = state.game->scriptManager.L;
  // The plugin's global is absent, so its main.lua never ran in the game's state.
  EXPECT_EQ(lua_getglobal(L, "PLUGIN_RAN"), LUA_TNIL);
  lua_pop(L, 1);
  // The game's state runs on unhooked.
  EXPECT_EQ(lua_gethook(L), nullptr);
  // state.game is reset after termination, so nothing later uses the ended game.
  GameTerminate(state.game);
  state.game = nullptr;
}
