// Moving and renaming assets: quoted references rewritten in the project's
// JSON and Lua files and its configuration, the settings file moved along,
// refusals that change nothing, and Find Usages.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/assets/asset_browser.h"
#include "editor/assets/asset_move.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_history.h"
#include "editor/drive/drive_query.h"
#include "editor/settings/project_files.h"
#include "editor/services/frame_upkeep.h"
#include "editor/shell/editor_state.h"
#include "engine/base/log.h"
#include "engine/osx/files.h"
#include "engine/project/project_config.h"
#include "engine/scene_files/scene_file.h"
#include "tests/editor/scene/open_scenes_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Fixture with the project one level below a temporary top folder, and a fresh project file list
// each test.
class AssetMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    // The project is one level down, so a move that wrongly left it would
    // still land inside the test's folder.
    top = Test_TempDir("tovek_move_");
    root = top / "project";
    fs::create_directories(root);
    state.projectDir = root.string();
    Editor_InvalidateProjectFiles();
  }
  void TearDown() override {
    // Open code documents and the usages window are globals, so they are closed and reset before
    // the folder is removed.
    Code_CloseAll();
    projectTypesMark = {};
    Editor_InvalidateProjectFiles();
    usages = {};
    fs::remove_all(top);
    Log_SetStderrLevel(LogLevel::Info);
  }
  void Put(const std::string& rel, const std::string& text) { WriteText((root / rel).string(), text); }
  std::string Get(const std::string& rel) const { return ReadText((root / rel).string()); }
  std::string LastLog() const { return state.log.empty() ? "" : state.log.back().message; }

  fs::path top;
  fs::path root;
  EditorState state;
};

}  // namespace

TEST_F(AssetMoveTest, RenamingAnImageRewritesExactlyItsQuotedReferencesAndMovesItsSettings) {
  Put("textures/a.png", "png");
  Put("textures/a.png.import.json", "{\"filter\": \"bilinear\"}");
  const std::string scene = "{\"root\": {\"texture\": \"textures/a.png\", \"old\": \"textures/a.png.bak\"}}";
  const std::string script = "local a = 'textures/a.png'\nlocal b = \"./textures/a.png\"\nlocal c = \"textures/a.png'\n";
  Put("scenes/main.scene.json", scene);
  Put("scripts/p.lua", script);
  Put("levels/w.ldtk", "{\"relPath\": \"textures/a.png\"}");
  Put("notes.txt", "\"textures/a.png\"");

  // Spaces around the new name are trimmed, so the file becomes "textures/b.png" in the same
  // folder.
  ASSERT_TRUE(Asset_Rename(&state, "textures/a.png", "  b.png "));
  // Two references in two files: the scene's "texture" value and the Lua single-quoted string.
  // "textures/a.png.bak", "./textures/a.png", the mismatched quotes, the ".ldtk" file and
  // "notes.txt" are expected unchanged.
  EXPECT_EQ(LastLog(), "Moved textures/a.png to textures/b.png (2 reference(s) in 2 file(s) updated)");
  EXPECT_EQ(Get("textures/b.png"), "png");
  // The settings file moves with the image and keeps its content.
  EXPECT_EQ(Get("textures/b.png.import.json"), "{\"filter\": \"bilinear\"}");
  EXPECT_FALSE(fs::exists(root / "textures/a.png"));
  EXPECT_FALSE(fs::exists(root / "textures/a.png.import.json"));
  EXPECT_EQ(Get("scenes/main.scene.json"),
            "{\"root\": {\"texture\": \"textures/b.png\", \"old\": \"textures/a.png.bak\"}}");
  EXPECT_EQ(Get("scripts/p.lua"),
            "local a = 'textures/b.png'\nlocal b = \"./textures/a.png\"\nlocal c = \"textures/a.png'\n");
  EXPECT_EQ(Get("levels/w.ldtk"), "{\"relPath\": \"textures/a.png\"}");
  EXPECT_EQ(Get("notes.txt"), "\"textures/a.png\"");
}

TEST_F(AssetMoveTest, AFolderMoveRewritesPathsBelowItAndTheProjectConfiguration) {
  Put("scenes/a.scene.json", "{\"root\": {}}");
  // Inside this scene only "next" is a path below the moved folder; "scenes2/c" only shares its
  // prefix, and the bare "scenes" is expected unchanged.
  Put("scenes/sub/b.scene.json", "{\"root\": {\"next\": \"scenes/sub/b.scene.json\", \"x\": \"scenes2/c\", \"y\": \"scenes\"}}");
  state.project.scenes = {"scenes/a.scene.json", "scenes/sub/b.scene.json"};
  state.project.icon = "scenes/sub/icon.png";
  // The configuration is saved first so that project.json on disk holds the two scene paths and
  // the icon to be rewritten.
  ASSERT_TRUE(Project_SaveConfigToFile(state.projectDir, &state.project));
  state.scenePath = "scenes/sub/b.scene.json";
  assetView.folderOpen = {{"scenes", true}, {"scenes/sub", true}, {"scenes2", true}};

  // A trailing slash on the source is accepted and the log shows "scenes" without it.
  ASSERT_TRUE(Asset_Move(&state, "scenes/", "levels/all"));
  // Open folders in the Assets view follow the move: "scenes" and "scenes/sub" become "levels/all"
  // and "levels/all/sub", while "scenes2" stays as it is.
  EXPECT_TRUE(assetView.folderOpen["levels/all"]);
  EXPECT_TRUE(assetView.folderOpen["levels/all/sub"]);
  EXPECT_FALSE(assetView.folderOpen["levels/all2"]);
  // operator[] in the checks above inserts missing keys, so the map is cleared before the test
  // ends.
  assetView.folderOpen.clear();
  // Four references in two files: "next" in b.scene.json, plus the two scene paths and the icon in
  // project.json.
  EXPECT_EQ(LastLog(), "Moved scenes to levels/all (4 reference(s) in 2 file(s) updated)");
  EXPECT_EQ(Get("levels/all/sub/b.scene.json"),
            "{\"root\": {\"next\": \"levels/all/sub/b.scene.json\", \"x\": \"scenes2/c\", \"y\": \"scenes\"}}");
  EXPECT_EQ(state.project.scenes, (std::vector<std::string>{"levels/all/a.scene.json", "levels/all/sub/b.scene.json"}));
  EXPECT_EQ(state.project.icon, "levels/all/sub/icon.png");
  EXPECT_NE(Get("project.json").find("\"levels/all/a.scene.json\""), std::string::npos);
  // The open scene's path follows the move too.
  EXPECT_EQ(state.scenePath, "levels/all/sub/b.scene.json");
}

TEST_F(AssetMoveTest, RefusedMovesChangeNothing) {
  Put("textures/a.png", "a");
  Put("textures/b.png", "b");
  Put("scenes/main.scene.json", "{\"root\": {\"t\": \"textures/a.png\"}}");
  Put("scripts/open.lua", "return 'textures/a.png'");
  struct Case {
    const char* from;
    const char* to;
    const char* log;  // empty: nothing logged
  };
  // Missing source, taken target, a move into itself and targets outside the project are refused
  // with a log line; moving onto itself and an empty source fail with no log line.
  const Case cases[] = {
      {"textures/gone.png", "textures/c.png", "textures/gone.png doesn't exist"},
      {"textures/a.png", "textures/b.png", "textures/b.png already exists"},
      {"scenes", "scenes/old", "Can't move scenes into itself"},
      {"textures/a.png", "../a.png", "../a.png is not a path inside the project"},
      {"textures/a.png", "textures/../../a.png", "textures/../../a.png is not a path inside the project"},
      {"textures/a.png", "/tmp/a.png", "/tmp/a.png is not a path inside the project"},
      {"textures/a.png", "textures/a.png", ""},
      {"", "textures/c.png", ""},
  };
  for (const Case& c : cases) {
    state.log.clear();
    EXPECT_FALSE(Asset_Move(&state, c.from, c.to)) << c.from << " -> " << c.to;
    EXPECT_EQ(LastLog(), c.log) << c.from << " -> " << c.to;
  }
  // Renaming cannot leave the project either.
  EXPECT_FALSE(Asset_Rename(&state, "textures/a.png", "../../escaped.png"));
  EXPECT_FALSE(fs::exists(top / "escaped.png"));
  EXPECT_FALSE(fs::exists(top / "a.png"));

  // An open script with unsaved edits blocks its move.
  Code_Doc* doc = Editor_OpenScript(&state, (root / "scripts/open.lua").string());
  ASSERT_NE(doc, nullptr);
  // Moving saved_version back by one leaves the open document out of step with its saved version,
  // and the move of its folder is refused.
  doc->saved_version -= 1;
  EXPECT_FALSE(Asset_Move(&state, "scripts", "code"));
  EXPECT_EQ(LastLog(), "Save scripts/open.lua before moving it");

  // None of the refused moves touched the files or their references.
  EXPECT_EQ(Get("textures/a.png"), "a");
  EXPECT_EQ(Get("scenes/main.scene.json"), "{\"root\": {\"t\": \"textures/a.png\"}}");
  EXPECT_TRUE(fs::exists(root / "scripts/open.lua"));
}

// Each file is counted by its quoted references: p.lua has two, one single-quoted and one
// double-quoted inside a Lua comment, main has one, and other.scene.json has none and is not
// listed.
TEST_F(AssetMoveTest, FindUsagesCountsQuotedReferencesPerFile) {
  Put("textures/a.png", "a");
  Put("scripts/p.lua", "x = 'textures/a.png' -- \"textures/a.png\"\n");
  Put("scenes/main.scene.json", "{\"root\": {\"t\": \"textures/a.png\"}}");
  Put("scenes/other.scene.json", "{\"root\": {}}");
  Asset_ShowUsages(&state, "textures/a.png", false);
  ASSERT_EQ(usages.entries.size(), 2u);
  EXPECT_EQ(usages.entries[0].path, "scenes/main.scene.json");
  EXPECT_EQ(usages.entries[0].count, 1);
  EXPECT_EQ(usages.entries[1].path, "scripts/p.lua");
  EXPECT_EQ(usages.entries[1].count, 2);
  EXPECT_TRUE(usages.open);
  EXPECT_EQ(LastLog(), "textures/a.png is used in 2 file(s)");
  // While the window is open, the driver's "usages" query gives the number of files; after closing
  // it gives "-1".
  EXPECT_EQ(Drive_Query("usages").text, "2");
  usages.open = false;  // the window's close button
  EXPECT_EQ(Drive_Query("usages").text, "-1");

  // Called for the folder with the last argument true, it finds the same two files, as their paths
  // lie below "textures".
  Asset_ShowUsages(&state, "textures", true);
  EXPECT_EQ(usages.entries.size(), 2u);
  Asset_ShowUsages(&state, "scenes/other.scene.json", false);
  EXPECT_TRUE(usages.entries.empty());
  EXPECT_EQ(LastLog(), "scenes/other.scene.json is used in 0 file(s)");
}

namespace {

// A hosted scene whose sprite uses textures/hero.png, with open scripts that
// quote the same path.
class AssetMoveScenesTest : public HostedScenesTest {
 protected:
  // The hosted scene "main" has a TextureNode using textures/hero.png, and two scripts quote the
  // same path with different quotes.
  void SetUp() override {
    HostScenes("tovek_move_scenes_",
               R"({"name": "s", "root": {"type": "Node", "name": "root", "children": [)"
               R"({"type": "Node", "name": "Other"},)"
               R"({"type": "TextureNode", "name": "Hero", "texture": "textures/hero.png"}]}})",
               {"main"});
    fs::create_directories(root / "textures");
    fs::create_directories(root / "scripts");
    WriteText((root / "textures/hero.png").string(), "png");
    WriteText((root / "scripts/clean.lua").string(), "local t = \"textures/hero.png\"\n");
    WriteText((root / "scripts/edited.lua").string(), "local t = 'textures/hero.png'\n");
    // The file list is invalidated after the files are written, so the move sees them.
    Editor_InvalidateProjectFiles();
  }
  void TearDown() override {
    Code_CloseAll();
    projectTypesMark = {};
    Editor_InvalidateProjectFiles();
    HostedScenesTest::TearDown();
  }
  // Returns a document's current buffer text, edits included.
  static std::string Text(Code_Doc* doc) { return buffer_to_string(&doc->buffer); }
};

}  // namespace

TEST_F(AssetMoveScenesTest, AFolderMoveRewritesTheOpenSceneItsHistoryAndOpenScripts) {
  Scene* scene = Open("main");
  ASSERT_NE(scene, nullptr);
  Node* hero = Scene_FindNodeByName(scene, "Hero");
  ASSERT_NE(hero, nullptr);
  // The undo step is recorded before the edit, so the undo history holds a snapshot with the old
  // path that the move has to rewrite.
  Editor_RecordUndo(&state, "Move Hero");
  hero->position.x = 40;
  state.selected = hero;
  state.selection = {hero};
  const bool modified = Editor_SceneIsModified(&state.history, scene);
  Code_Doc* clean = Editor_OpenScript(&state, (root / "scripts/clean.lua").string());
  Code_Doc* edited = Editor_OpenScript(&state, (root / "scripts/edited.lua").string());
  ASSERT_TRUE(clean && edited);
  // Replacing the text makes this document modified, so its edits must survive the move.
  code_replace_text(edited, "-- mine\nlocal t = 'textures/hero.png'\n");

  // The move rewrites the scene in memory without rebuilding it in a way that loses the selection:
  // the selected node is still Hero and the scene's modified state is unchanged.
  ASSERT_TRUE(Asset_Move(&state, "textures", "art"));
  // The scene in memory: a save writes the new path; the selection stays.
  const std::string json = Scene_SerializeToJSON(state.scene);
  EXPECT_NE(json.find("\"art/hero.png\""), std::string::npos) << json;
  EXPECT_EQ(json.find("textures/hero.png"), std::string::npos) << json;
  ASSERT_NE(state.selected, nullptr);
  EXPECT_EQ(state.selected->name, "Hero");
  EXPECT_EQ(state.selection, std::vector<Node*>{state.selected});
  EXPECT_EQ(Editor_SceneIsModified(&state.history, scene), modified);
  // Open scripts: the clean one shows its rewritten file and stays clean;
  // the edited one keeps its edits with the path rewritten.
  EXPECT_EQ(Text(clean), "local t = \"art/hero.png\"\n");
  EXPECT_FALSE(code_doc_modified(*clean));
  EXPECT_EQ(Text(edited), "-- mine\nlocal t = 'art/hero.png'\n");
  EXPECT_TRUE(code_doc_modified(*edited));
  ASSERT_TRUE(Code_SaveDoc(&state, edited));
  EXPECT_EQ(ReadText((root / "scripts/edited.lua").string()), "-- mine\nlocal t = 'art/hero.png'\n");
  // Undoing the earlier step restores a snapshot that uses the new path.
  Editor_Undo(&state);
  const std::string undone = Scene_SerializeToJSON(state.scene);
  EXPECT_NE(undone.find("\"art/hero.png\""), std::string::npos) << undone;
  EXPECT_EQ(undone.find("textures/hero.png"), std::string::npos) << undone;
  EXPECT_NE(undone.find("\"Hero\""), std::string::npos);
}
