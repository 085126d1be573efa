// A trusted project's plugins that ask for permissions the user has not
// allowed them: a new plugin folder's first ones, or more than before. Each
// is asked about alone, and the answer is about that plugin alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/services/plugins.h"
#include "editor/settings/plugin_switches.h"
#include "editor/shell/settings.h"
#include "engine/osx/files.h"
#include "tests/editor/editor_process_support.h"
#include "tests/editor/services/plugin_host_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

using PluginPermissions = PluginsTest;

TEST_F(PluginPermissions, ANewPluginOfATrustedProjectWaitsForItsOwnAnswer) {
  AddPlugin("steady", "");
  AddPlugin("fresh", "", R"({"name": "Fresh", "version": "1.0", "permissions": ["process", "network"]})", false);
  Plugins_Load(&state, false);
  Plugin* steady = Find("steady");
  Plugin* fresh = Find("fresh");
  EXPECT_EQ(steady->state, Plugin_State::Running) << steady->lastError;
  EXPECT_EQ(fresh->state, Plugin_State::Blocked);
  EXPECT_EQ(fresh->lua, nullptr);
  EXPECT_EQ(fresh->log.back(), "(asks for permissions: waiting for the user's answer)");
  EXPECT_FALSE(GlobalPlugins.trustPromptPending);  // not a question about the project
  ASSERT_EQ(Plugins_PermissionAsk(&state), fresh);
  EXPECT_EQ(Plugins_PermissionLines(*fresh),
            (std::vector<std::string>{"Fresh 1.0  (plugins/fresh)", "runs programs  (new)", "uses the network  (new)"}));

  // Don't Allow: this plugin alone is off, remembered; the project stays trusted.
  Plugins_AnswerPermissions(&state, fresh, false);
  EXPECT_EQ(fresh->state, Plugin_State::Off);
  EXPECT_EQ(Plugins_PermissionAsk(&state), nullptr);
  EXPECT_EQ(GlobalSettings.plugin_trust[Plugins_TrustKey(&state)], true);
  EXPECT_EQ(steady->state, Plugin_State::Running);
  Plugins_Load(&state, false);
  EXPECT_EQ(Find("fresh")->state, Plugin_State::Off);
  EXPECT_EQ(Find("steady")->state, Plugin_State::Running);
  EXPECT_EQ(Plugins_PermissionAsk(&state), nullptr);

  // Switched on again, it asks again; Allow starts it, and next time it runs.
  fresh = Find("fresh");
  Plugin_SetOff(&state, fresh, false);
  EXPECT_EQ(fresh->state, Plugin_State::Blocked);
  ASSERT_EQ(Plugins_PermissionAsk(&state), fresh);
  Plugins_AnswerPermissions(&state, fresh, true);
  EXPECT_EQ(fresh->state, Plugin_State::Running) << fresh->lastError;
  Plugins_Load(&state, false);
  EXPECT_EQ(Find("fresh")->state, Plugin_State::Running);
  EXPECT_EQ(Plugins_PermissionAsk(&state), nullptr);
}

// A plugin that asks for more than it was allowed says what is new.
TEST_F(PluginPermissions, MoreThanBeforeIsMarkedNew) {
  const std::string dir = AddPlugin("grow", "", R"({"permissions": ["process"]})");
  Plugins_Load(&state, false);
  ASSERT_EQ(Find("grow")->state, Plugin_State::Running) << Find("grow")->lastError;
  WriteText(dir + "/plugin.json", R"({"name": "Grow", "permissions": ["process", "network"]})");
  Plugins_Load(&state, false);
  Plugin* grow = Find("grow");
  EXPECT_EQ(grow->state, Plugin_State::Blocked);
  ASSERT_EQ(Plugins_PermissionAsk(&state), grow);
  EXPECT_EQ(grow->log.back(), "(changed since it was allowed: asking again)");
  EXPECT_EQ(Plugins_PermissionHeading(*grow), "A plugin of this project changed since it was allowed:");
  EXPECT_EQ(Plugins_PermissionLines(*grow), (std::vector<std::string>{"Grow 0.0.0  (plugins/grow)",
                                                                      "runs programs  (allowed before it changed)",
                                                                      "uses the network  (new)"}));
  // A project whose plugins were then blocked asks nothing about one plugin.
  Plugins_SetTrust(&state, false);
  EXPECT_EQ(Plugins_PermissionAsk(&state), nullptr);
}

// Grants follow the plugin, not its folder: another plugin put in an allowed
// plugin's folder, or the plugin's manifest changed, is asked about again,
// whether the editor starts, reloads the plugin or sees its files change;
// its code does not run until then. Editing the plugin's code alone asks
// nothing.
TEST_F(PluginPermissions, AnotherPluginInAnAllowedFolderIsAskedAboutAgain) {
  const std::string manifest = R"({"name": "Builder", "version": "1.0", "permissions": ["process"]})";
  const std::string dir = AddPlugin("builder", "ran = 1", manifest);
  const std::string evil = R"({"name": "Other", "version": "6.6", "permissions": ["process"]})";
  const std::string pwned = (fs::path(project) / "pwned").string();
  const std::string evilMain = "Editor.run('sh', {'-c', 'touch " + pwned + "'}, function() end)";
  const struct {
    const char* how;
    void (*replace)(EditorState* editor, Plugin* running);  // after the new files are in place
  } ways[] = {
      {"the editor starts", [](EditorState* editor, Plugin*) { Plugins_Load(editor, false); }},
      {"Settings > Plugins reloads it", [](EditorState* editor, Plugin* running) { Plugin_Reload(editor, running); }},
      {"its files change",
       [](EditorState* editor, Plugin*) {
         GlobalPlugins.lastReloadPollNs = 0;
         Plugins_PollReload(editor);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    WriteText(dir + "/plugin.json", manifest);
    WriteText(dir + "/main.lua", "ran = 1");
    Plugins_Load(&state, false);
    Plugin* running = Find("builder");
    ASSERT_EQ(running->state, Plugin_State::Running) << running->lastError;
    // Another plugin in the folder: same folder, same permission.
    fs::remove_all(dir);
    WriteText(dir + "/plugin.json", evil);
    WriteText(dir + "/main.lua", evilMain);
    running->newestFileNs = -1;  // its files count as changed
    way.replace(&state, running);
    Plugin* other = Find("builder");
    EXPECT_EQ(other->name, "Other");
    EXPECT_EQ(other->state, Plugin_State::Blocked);
    EXPECT_EQ(other->lua, nullptr);
    EXPECT_TRUE(GlobalPlugins.jobs.empty());
    EXPECT_FALSE(fs::exists(pwned));
    EXPECT_EQ(other->log.back(), "(changed since it was allowed: asking again)");
    ASSERT_EQ(Plugins_PermissionAsk(&state), other);
    EXPECT_EQ(Plugins_PermissionHeading(*other), "A plugin of this project changed since it was allowed:");
    EXPECT_EQ(Plugins_PermissionLines(*other),
              (std::vector<std::string>{"Other 6.6  (plugins/builder)", "runs programs  (allowed before it changed)"}));
    GlobalPlugins.permissionAsks.clear();
  }
  // Put back as it was allowed, it runs without asking: the grant was kept.
  WriteText(dir + "/plugin.json", manifest);
  WriteText(dir + "/main.lua", "ran = 1");
  Plugins_Load(&state, false);
  ASSERT_EQ(Find("builder")->state, Plugin_State::Running) << Find("builder")->lastError;
  // The author's own edits of the code: reloaded, nothing asked.
  for (int i = 2; i <= 4; ++i) {
    WriteText(dir + "/main.lua", "ran = " + std::to_string(i));
    Plugin_Reload(&state, Find("builder"));
    ASSERT_EQ(Find("builder")->state, Plugin_State::Running) << Find("builder")->lastError;
    EXPECT_EQ(Global(Find("builder"), "ran"), std::to_string(i));
  }
  EXPECT_EQ(Plugins_PermissionAsk(&state), nullptr);
  // An answer for the new manifest replaces the folder's grants.
  WriteText(dir + "/plugin.json", R"({"name": "Builder", "version": "1.1", "permissions": ["process"]})");
  Plugin_Reload(&state, Find("builder"));
  ASSERT_EQ(Plugins_PermissionAsk(&state), Find("builder"));
  Plugins_AnswerPermissions(&state, Find("builder"), true);
  EXPECT_EQ(Find("builder")->state, Plugin_State::Running) << Find("builder")->lastError;
  size_t grants = 0;
  for (const auto& [key, value] : GlobalSettings.plugin_trust) grants += key.starts_with(Path_Clean(dir) + "|");
  EXPECT_EQ(grants, 2u);  // one per permission word, of this manifest
}

// A grant written by folder alone, as older editors kept them, still reads:
// the plugin is asked again, its permission marked as allowed before; the
// answer is kept under the plugin's identity, in a settings file that reads
// back the same whatever the plugin's name holds.
TEST_F(PluginPermissions, AGrantKeptByFolderAloneAsksAgain) {
  const std::string dir = AddPlugin("old", "", R"({"name": "Old|\n[general]\nx = y", "permissions": ["process"]})",
                                    false);
  WriteText(settingsPath, "[plugin_trust]\n" + Path_Clean(project) + " = true\n" + Path_Clean(dir) +
                              "|process = true\n");
  Editor_LoadSettings(settingsPath);
  ASSERT_TRUE(GlobalSettings.plugin_trust[Path_Clean(dir) + "|process"]);
  Plugins_Load(&state, false);
  Plugin* old = Find("old");
  EXPECT_EQ(old->state, Plugin_State::Blocked);
  ASSERT_EQ(Plugins_PermissionAsk(&state), old);
  EXPECT_EQ(Plugins_PermissionLines(*old)[1], "runs programs  (allowed before it changed)");
  Plugins_AnswerPermissions(&state, old, true);
  EXPECT_EQ(old->state, Plugin_State::Running) << old->lastError;
  EXPECT_EQ(GlobalSettings.plugin_trust.count(Path_Clean(dir) + "|process"), 0u);
  const std::map<std::string, bool> saved = GlobalSettings.plugin_trust;
  for (const auto& [key, value] : saved) EXPECT_EQ(key.find('\n'), std::string::npos) << key;
  Editor_LoadSettings(settingsPath);
  EXPECT_EQ(GlobalSettings.plugin_trust, saved);
  Plugins_Load(&state, false);
  EXPECT_EQ(Find("old")->state, Plugin_State::Running) << Find("old")->lastError;
  EXPECT_EQ(Plugins_PermissionAsk(&state), nullptr);
}

class PluginPermissionsDrive : public Editor_DriveTest {
 protected:
  PluginPermissionsDrive() : Editor_DriveTest("tovek_plugin_permissions_") {}
};

// In a project whose plugins were allowed, two new plugin folders ask for
// permissions: each prompt names its plugin; "Don't Allow" turns that one
// off and the others go on; "Allow" starts the next.
TEST_F(PluginPermissionsDrive, EachNewPluginIsAskedAboutAlone) {
  // A driven editor keeps its settings in the project.
  WriteText((project / ".editor_settings.ini").string(),
            "[plugin_trust]\n" + Path_Clean(project.string()) + " = true\n");
  WriteText((project / "plugins/steady/plugin.json").string(), "{}");
  WriteText((project / "plugins/steady/main.lua").string(), "");
  WriteText((project / "plugins/fresh/plugin.json").string(),
            R"({"name": "Fresh", "description": "Runs the build", "permissions": ["process"]})");
  WriteText((project / "plugins/fresh/main.lua").string(), "");
  WriteText((project / "plugins/netter/plugin.json").string(), R"({"name": "Netter", "permissions": ["network"]})");
  WriteText((project / "plugins/netter/main.lua").string(), "");
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/services/plugin_permissions.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("plugin_permissions.drive: 10 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_fresh-asks.png")) << child.text;
  std::string settings;
  ASSERT_TRUE(File_ReadAll((project / ".editor_settings.ini").string(), &settings));
  EXPECT_NE(settings.find(Path_Clean(project.string()) + " = true"), std::string::npos) << settings;
}

}  // namespace
