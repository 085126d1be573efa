// New projects from the built-in templates and from template folders, and
// the welcome window's Create.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor/drive/test_drive.h"
#include "editor/settings/project_templates.h"
#include "editor/settings/welcome.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/resources.h"
#include "editor/shell/settings.h"
#include "engine/project/project_config.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder in root, and TearDown removes it with everything below
// it.
class Templates : public ::testing::Test {
 protected:
  void SetUp() override { root = Test_TempDir("tovek_templates_"); }
  void TearDown() override { fs::remove_all(root); }
  // Tree lists every file and folder below dir as a path relative to dir, sorted, so expected
  // lists do not depend on the order the iterator visits entries.
  std::vector<std::string> Tree(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path root;
};

}  // namespace

TEST_F(Templates, EmptyWritesSixFoldersTheSceneAndTheProject) {
  const fs::path dir = root / "Game";
  ASSERT_TRUE(Project_CreateFromTemplate(dir.string(), "My Game", Project_Template::Empty));
  // Sorted, "scenes/main.scene.json" comes right after "scenes", and the six folders and
  // project.json fill the rest of the list.
  EXPECT_EQ(Tree(dir), (std::vector<std::string>{"audio", "components", "levels", "project.json", "scenes",
                                                 "scenes/main.scene.json", "scripts", "textures"}));
  // The scene is compared byte for byte: a root Node with one child, a CameraNode at 640, 360 with
  // isCurrent set.
  EXPECT_EQ(ReadText((dir / "scenes/main.scene.json").string()),
            "{\"name\": \"main\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": [{\"type\": "
            "\"CameraNode\", \"name\": \"Camera\", \"position\": [640, 360], \"properties\": {\"isCurrent\": "
            "true}}]}}");
  // project.json is parsed back: the given name fills both name and title, and the one scene is
  // the initial scene and the only listed scene.
  ProjectConfig config;
  ASSERT_TRUE(Project_ParseConfig(ReadText((dir / "project.json").string()), &config));
  EXPECT_EQ(config.name, "My Game");
  EXPECT_EQ(config.title, "My Game");
  EXPECT_EQ(config.initial_scene, "scenes/main.scene.json");
  EXPECT_EQ(config.scenes, std::vector<std::string>{"scenes/main.scene.json"});
}

TEST_F(Templates, MenuAddsTheTitleSceneAndItsButtonScript) {
  const fs::path dir = root / "Menu";
  // The name holds double quotes, so the menu scene's JSON shows whether they are escaped when the
  // name is written as the title text.
  ASSERT_TRUE(Project_CreateFromTemplate(dir.string(), "Say \"Hi\"", Project_Template::Menu));
  const std::string script = ReadText((dir / "scripts/play_button.lua").string());
  // Both the size and the text of the written script are compared with the
  // TEMPLATE_PLAY_BUTTON_LUA constant.
  EXPECT_EQ(script.size(), 205u);
  EXPECT_EQ(script, TEMPLATE_PLAY_BUTTON_LUA);
  const std::string menu = ReadText((dir / "scenes/menu.scene.json").string());
  // In C++ escapes, this search string is the JSON "text": "Say \"Hi\"", the name with its quotes
  // escaped.
  EXPECT_NE(menu.find("\"text\": \"Say \\\"Hi\\\"\""), std::string::npos) << menu;
  ProjectConfig config;
  ASSERT_TRUE(Project_ParseConfig(ReadText((dir / "project.json").string()), &config));
  EXPECT_EQ(config.initial_scene, "scenes/menu.scene.json");
  // The menu scene is listed first and starts the game, with main after it, and main's text is
  // whatever template_main_scene gives for Menu.
  EXPECT_EQ(config.scenes, (std::vector<std::string>{"scenes/menu.scene.json", "scenes/main.scene.json"}));
  EXPECT_EQ(ReadText((dir / "scenes/main.scene.json").string()), template_main_scene(Project_Template::Menu));
}

TEST_F(Templates, NothingIsOverwritten) {
  // A folder with a project, or with any file a template writes, is refused
  // before anything is written.
  struct Case {
    const char* existing;
    Project_Template templ;
  } cases[] = {{"project.json", Project_Template::Empty},
               {"scenes/main.scene.json", Project_Template::Empty},
               {"scripts/play_button.lua", Project_Template::Menu}};
  for (const Case& c : cases) {
    // Each case gets its own folder, named after the file it holds, so one case's file cannot
    // refuse another.
    const fs::path dir = root / c.existing;
    // WriteText returns the path it wrote, which is kept to check that the file still reads
    // "mine".
    const std::string file = WriteText((dir / c.existing).string(), "mine");
    EXPECT_FALSE(Project_CreateFromTemplate(dir.string(), "X", c.templ)) << c.existing;
    EXPECT_EQ(ReadText(file), "mine");
    // A refused call adds nothing, so the tree holds the file plus one folder per slash. For
    // "scenes/main.scene.json" that is "scenes" and the file, two entries.
    EXPECT_EQ(Tree(dir).size(), std::count(c.existing, c.existing + strlen(c.existing), '/') + 1u) << c.existing;
  }
}

// Three template folders: shooter has a full template.json and extra files, plain has an empty
// object, and broken has an array where an object is expected.
TEST_F(Templates, FolderTemplatesAreReadAndCopiedWithoutTheirOwnFiles) {
  const fs::path folders = root / "templates";
  WriteText((folders / "shooter/template.json").string(),
            "{\"name\": \"Shooter\", \"order\": 1.9, \"icon\": \"rocket\", \"kind\": \"sample\"}");
  WriteText((folders / "shooter/preview.png").string(), "png");
  WriteText((folders / "shooter/project.json").string(), "{\"name\": \"Template\", \"version\": \"2.0.0\"}");
  WriteText((folders / "shooter/.hidden").string(), "kept");
  WriteText((folders / "shooter/scenes/a.scene.json").string(), "{}");
  WriteText((folders / "plain/template.json").string(), "{}");
  WriteText((folders / "broken/template.json").string(), "[1]");
  std::vector<Template_Entry> entries;
  Templates_ReadFolder(folders.string(), &entries);
  // Entries are sorted by name, so the checks do not depend on the order the folders were read.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  // broken is left out, so only shooter and plain are read.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Shooter");
  // The order 1.9 from the file comes back as 1.
  EXPECT_EQ(entries[0].order, 1);
  EXPECT_TRUE(entries[0].sample);
  // The icon name becomes a glyph string, and plain, which names no icon, gets a different one.
  EXPECT_EQ(entries[0].icon, "\uF135");
  EXPECT_FALSE(entries[0].preview.empty());
  // plain's template.json gives no name, so the entry takes its folder's name.
  EXPECT_EQ(entries[1].name, "plain");
  EXPECT_EQ(entries[1].icon, "\uF15B");

  const fs::path dir = root / "copy";
  ASSERT_TRUE(Project_CreateFromEntry(entries[0], "Mine", dir.string()));
  // The copy leaves out template.json and preview.png but keeps the dot file, project.json and the
  // scenes folder.
  EXPECT_EQ(Tree(dir), (std::vector<std::string>{".hidden", "project.json", "scenes", "scenes/a.scene.json"}));
  ProjectConfig config;
  ASSERT_TRUE(Project_ParseConfig(ReadText((dir / "project.json").string()), &config));
  // The copied project.json takes the new name, and fields the template set, such as version, are
  // kept.
  EXPECT_EQ(config.name, "Mine");
  EXPECT_EQ(config.version, "2.0.0");
  // A second copy into the same folder is refused.
  EXPECT_FALSE(Project_CreateFromEntry(entries[0], "Again", dir.string()));
}

TEST_F(Templates, BuiltInEntriesComeFirstSamplesLast) {
  // Templates_List reads the real resources here, so only the order is checked: Empty and Menu
  // first, then every sample after every entry that is not one.
  const std::vector<Template_Entry> entries = Templates_List();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Empty");
  EXPECT_EQ(entries[1].name, "Menu");
  bool sample = false;
  for (const Template_Entry& e : entries) {
    // sample records whether a sample has been seen yet, and any later entry that is not a sample
    // fails here.
    EXPECT_TRUE(e.sample || !sample) << e.name;
    sample = sample || e.sample;
  }
}

TEST_F(Templates, TheCheckoutsDemoIsOfferedByItsPathBesideTheExecutable) {
  // The global resources are replaced with values rooted in the temporary folder and put back
  // right after listing, so later tests see the old ones.
  const Editor_Resources before = editorResources;
  editorResources = {root.string(), true, (root / "build").string()};
  // A demo project is placed at assets/demo_project under the replaced root before the list is
  // read.
  WriteText((root / "assets/demo_project/project.json").string(), "{\"name\": \"Demo\"}");
  const std::vector<Template_Entry> entries = Templates_List();
  editorResources = before;
  const auto sample = std::find_if(entries.begin(), entries.end(), [](const Template_Entry& e) { return e.sample; });
  ASSERT_NE(sample, entries.end());
  // The sample entry points at the demo folder itself and is copied like any template entry.
  EXPECT_EQ(sample->folder, (root / "assets/demo_project").string());
  const fs::path dir = root / "mine";
  ASSERT_TRUE(Project_CreateFromEntry(*sample, "Mine", dir.string()));
  EXPECT_TRUE(fs::exists(dir / "project.json"));
}

TEST_F(Templates, WelcomeCreatesIntoTheNamedFolderOnce) {
  EditorState state;
  GlobalSettings = Editor_DefaultSettings();
  GlobalDrive.active = true;  // the switch only logs
  welcome = Welcome_State{};
  // Blanks around the name are trimmed, and the folder name has inner spaces turned into
  // underscores, while project.json keeps "My Cool Game".
  std::snprintf(welcome.name, sizeof welcome.name, "%s", "  My Cool Game ");
  std::snprintf(welcome.location, sizeof welcome.location, "%s", root.c_str());
  EXPECT_EQ(welcome_target(welcome.location, welcome.name), (root / "My_Cool_Game").string());
  ASSERT_TRUE(welcome_create(&state));
  const fs::path dir = root / "My_Cool_Game";
  ProjectConfig config;
  ASSERT_TRUE(Project_ParseConfig(ReadText((dir / "project.json").string()), &config));
  EXPECT_EQ(config.name, "My Cool Game");
  EXPECT_EQ(state.log.back().message, "Would open project " + dir.string());
  // open is set again before a second create into the same folder, which fails, logs why and
  // leaves the window open.
  welcome.open = true;
  EXPECT_FALSE(welcome_create(&state));
  EXPECT_EQ(state.log.back().message, "Could not create a project in " + dir.string() + " (is there one already?)");
  EXPECT_TRUE(welcome.open);
  // A name of blanks creates nothing.
  std::snprintf(welcome.name, sizeof welcome.name, "%s", "   ");
  // A name of blanks creates nothing and logs nothing, so the log length is kept to compare.
  const size_t lines = state.log.size();
  EXPECT_FALSE(welcome_create(&state));
  EXPECT_EQ(state.log.size(), lines);
  // GlobalDrive is shared, so the flag is reset for later tests.
  GlobalDrive.active = false;
}

TEST_F(Templates, WelcomeOpensAtStartOnlyWhenAskedAndKeepsWhatWasTyped) {
  EditorState state;
  // The project folder ends in a slash, and the welcome window's default location is the folder
  // above it, root/games.
  state.projectDir = (root / "games/demo/").string();
  GlobalSettings = Editor_DefaultSettings();
  Gui_Headless gui(1600, 900);
  GlobalDrive.active = false;  // as at a start without a script
  auto draw = [&] { Welcome_Render(&state); };
  // Each pass starts from a fresh Welcome_State and draws one frame, and the window is open after
  // it only when show_welcome is on.
  for (bool show : {false, true}) {
    welcome = Welcome_State{};
    GlobalSettings.show_welcome = show;
    gui.frame(draw);
    EXPECT_EQ(welcome.open, show);
  }
  // The defaults filled in on opening: "My Game" as the name and the current project's parent
  // folder as the location.
  EXPECT_STREQ(welcome.name, "My Game");
  EXPECT_EQ(std::string(welcome.location), (root / "games").string());
  GlobalDrive.active = true;
  gui.frame(draw);
  ASSERT_TRUE(gui.click("welcome.close", draw));
  EXPECT_FALSE(welcome.open);
  std::snprintf(welcome.name, sizeof welcome.name, "%s", "Kept");
  // Opening again keeps the name typed before the close.
  Welcome_Open(&state);
  EXPECT_STREQ(welcome.name, "Kept");
  Welcome_Shutdown();
}
