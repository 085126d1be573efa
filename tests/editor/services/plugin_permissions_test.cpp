// A trusted project's plugins that ask for permissions the user has not
// allowed them: a new plugin folder's first ones, or more than before. Each
// is asked about alone, and the answer is about that plugin alone.

#include <gtest/gtest.h>

#include <filesystem>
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
  EXPECT_EQ(grow->log.back(), "(asks for permissions that were not allowed: asking again)");
  EXPECT_EQ(Plugins_PermissionLines(*grow), (std::vector<std::string>{"Grow 0.0.0  (plugins/grow)",
                                                                      "runs programs  (allowed before)",
                                                                      "uses the network  (new)"}));
  // A project whose plugins were then blocked asks nothing about one plugin.
  Plugins_SetTrust(&state, false);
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
