// Editor plugins in the editor child under a display, driven by a script.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/editor_process_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class PluginDrive : public Editor_DriveTest {
 protected:
  PluginDrive() : Editor_DriveTest("tovek_plugin_drive_") {}
};

}  // namespace

// New Plugin: the example runs, its command shows in Tools, its panel is open.
TEST_F(PluginDrive, NewPluginRunsWithItsPanelOpen) {
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/services/new_plugin.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("new_plugin.drive: 5 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_new-plugin-panel.png")) << child.text;
  EXPECT_TRUE(fs::exists(project / "plugins/my_cool_tool/main.lua"));
}

// A command looping for ever fails its plugin; the next frames still draw.
TEST_F(PluginDrive, ACommandThatNeverReturnsFailsItsPluginAndTheEditorKeepsDrawing) {
  WriteText((project / "plugins/spin/plugin.json").string(), "{}");
  WriteText((project / "plugins/spin/main.lua").string(),
            "Editor.add_command({ id = 'loop', label = 'Loop', run = function() while true do end end })\n");
  WriteText((project / "plugins/steady/plugin.json").string(), "{}");
  WriteText((project / "plugins/steady/main.lua").string(),
            "Editor.add_panel({ id = 'p', title = 'Steady', draw = function(ui) ui.button('Still here') end })\n");
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/services/plugin_loop.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("plugin_loop.drive: 5 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_after-loop.png")) << child.text;
}

// A plugin that calls every ui and g function with the arguments the
// annotation file written into the project declares, and checks what they
// give back against the declared returns.
TEST_F(PluginDrive, EveryWidgetAndDrawingFunctionWorksAsItsAnnotationSays) {
  const fs::path source = fs::path(TOVEK_SOURCE_DIR) / "tests/editor/services";
  WriteText((project / "plugins/calls/plugin.json").string(), "{}");
  fs::copy_file(source / "stub_calls.lua", project / "plugins/calls/main.lua");
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, source / "stub_calls.drive", {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("stub_calls.drive: 5 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_stub-calls.png")) << child.text;
}

// A plugin that asks again from each answer has one dialog up at a time, and
// the dialog stops it.
TEST_F(PluginDrive, ANaggingPluginIsStoppedFromItsOwnDialog) {
  WriteText((project / "plugins/nag/plugin.json").string(), "{}");
  WriteText((project / "plugins/nag/main.lua").string(),
            "local function ask() Editor.confirm('Again?', function() ask() end) end\n"
            "for i = 1, 1000 do pcall(ask) end\n");
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/services/plugin_nag.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("plugin_nag.drive: 4 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_nag-dialog.png")) << child.text;
}

// Questions of 4 MB and of 400 lines stay inside the dialog, which answers.
TEST_F(PluginDrive, ALongQuestionStaysInsideItsDialog) {
  WriteText((project / "plugins/asker/plugin.json").string(), "{}");
  WriteText((project / "plugins/asker/main.lua").string(),
            "local lines = {}\n"
            "for i = 1, 400 do lines[i] = 'Line ' .. i .. ' of a question that goes on and on' end\n"
            "local long = string.rep('This plugin asks a question long enough to wrap inside its dialog. ', 60000)\n"
            "Editor.confirm(long, function(ok)\n"
            "  print('first: ' .. tostring(ok))\n"
            "  Editor.confirm(table.concat(lines, '\\n'), function(ok) print('second: ' .. tostring(ok)) end)\n"
            "end)\n");
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/services/plugin_question.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("plugin_question.drive: 7 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_long-question.png")) << child.text;
  EXPECT_TRUE(fs::exists(shots / "02_many-lines.png")) << child.text;
}

// Keys typed in the code view after a plugin with a docked panel failed and
// came back stay in the code view.
TEST_F(PluginDrive, AReloadedPluginPanelLeavesTheKeyboardWithTheCodeView) {
  const std::string panel =
      "Editor.add_panel({ id = 'p', title = 'Gems', dock = 'right', draw = function(ui) ui.text('ok') end })\n";
  WriteText((project / "plugins/gems/plugin.json").string(), "{}");
  WriteText((project / "plugins/gems/main.lua").string(), panel);
  WriteText((root / "fixed.lua").string(), panel);
  WriteText((root / "broken.lua").string(), "Editor.add_panel({ id = \n");
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/services/plugin_reload_focus.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("plugin_reload_focus.drive: 12 passed, 0 failed"), std::string::npos) << child.text;
}
