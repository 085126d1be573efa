#pragma once
// A project folder of its own with real plugin folders in it, trusted, with
// the user's plugins and settings kept out: the fixture of the plugin host's
// tests.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "editor/dialogs/plugin_dialogs.h"
#include "editor/services/plugin_bounded.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugins.h"
#include "editor/settings/plugin_switches.h"
#include "editor/code/code_docs.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/base/ticker.h"
#include "engine/script/script_manager.h"
#include "lib/text/paths.h"
#include "tests/test_dirs.h"

class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Test_TempDir("tovek_plugins_");
    project = (root / "project").string();
    std::filesystem::create_directories(project);
    state.projectDir = project;
    state.project.name = "Demo";
    const char* home = std::getenv("HOME");
    savedHome = home ? home : "";
    setenv("HOME", (root / "home").c_str(), 1);  // no user plugins of the machine
    savedSettings = GlobalSettings;
    savedPath = settingsPath;
    settingsPath = (root / "settings.ini").string();
    GlobalSettings.plugin_trust[Plugins_TrustKey(&state)] = true;
    Actions_Init();
    savedBudget = pluginCallBudgetNs;
    savedLimits = pluginLimits;
    savedClocks = pluginBudgetClocks;
    savedCallClocks = pluginCallClocks;
  }
  void TearDown() override {
    pluginBudgetClocks = savedClocks;  // whatever clocks a test put in, also when it failed
    pluginCallClocks = savedCallClocks;
    PluginBudget_Reset();
    Plugins_Unload(&state);
    Code_CloseAll();  // New Plugin opens the plugin's main.lua
    GlobalPlugins = Plugin_Registry{};
    pluginCallBudgetNs = savedBudget;
    pluginLimits = savedLimits;
    GlobalSettings = savedSettings;
    settingsPath = savedPath;
    if (savedHome.empty()) unsetenv("HOME");
    else setenv("HOME", savedHome.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // plugins/<id>/ with a manifest and main.lua; the permissions the manifest
  // asks for count as allowed by the user before (for this plugin as it is),
  // unless `allowed` is false.
  std::string AddPlugin(const std::string& id, const std::string& main, const std::string& manifest = "{}",
                        bool allowed = true) {
    const std::string dir = (std::filesystem::path(project) / "plugins" / id).string();
    WriteText(dir + "/plugin.json", manifest);
    WriteText(dir + "/main.lua", main);
    if (allowed && (manifest.find("\"process\"") != std::string::npos ||
                    manifest.find("\"network\"") != std::string::npos)) {
      Plugin made;
      made.id = id;
      made.folder = dir;
      plugin_read_manifest(&made);
      Plugins_GrantPermissions(made);
    }
    return dir;
  }
  Plugin* Find(const std::string& id) {
    for (auto& p : GlobalPlugins.plugins)
      if (p->id == id) return p.get();
    return nullptr;
  }
  // A global of the plugin's Lua state as text.
  static std::string Global(Plugin* plugin, const char* code) {
    lua_State* L = plugin->lua->L;
    if (luaL_dostring(L, (std::string("return tostring(") + code + ")").c_str()) != LUA_OK) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + error;
    }
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
  }
  // Loads the project's plugins and gives the one named `id`; null, failing
  // the test, when it is not running.
  Plugin* LoadRunning(const std::string& id) {
    Plugins_Load(&state, false);
    Plugin* plugin = Find(id);
    if (plugin == nullptr || plugin->state != Plugin_State::Running) {
      ADD_FAILURE() << id << " is not running: " << (plugin ? plugin->lastError : "no such plugin");
      return nullptr;
    }
    return plugin;
  }
  // Each expression's value in the plugin's state, as text, is the one given.
  static void ExpectGlobals(Plugin* plugin, std::initializer_list<std::pair<const char*, const char*>> expected) {
    for (const auto& [code, value] : expected) EXPECT_EQ(Global(plugin, code), value) << code;
  }
  bool Logged(const std::string& text) const {
    for (const auto& line : state.log)
      if (line.message.find(text) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path root;
  std::string project;
  std::string savedHome;
  Editor_Settings savedSettings;
  std::string savedPath;
  int64_t savedBudget = 0;
  Plugin_Limits savedLimits;
  PluginBudget_Clocks savedClocks{};
  Plugin_CallClocks savedCallClocks{};
  EditorState state;
};

