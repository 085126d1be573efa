/*
 * Tests how the asset manager finds files and how Game_LoadProject opens a game. Reads try the
 * mounted package, then the project folder, then the path as given. A folder project applies its
 * window and physics settings, loads the initial scene and turns on script hot reload. A package
 * runs without its folder, keeps the installed package when a load fails, and mounts only the
 * sprite atlas found inside it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/project/asset_manager.h"
#include "engine/core/game.h"
#include "engine/physics/physics_world.h"
#include "engine/project/project_config.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace fs = std::filesystem;

namespace {

// A scene whose root has one child, "hero", so finding that node proves the initial scene was
// loaded.
const char* const SCENE_TEXT =
    R"({"name": "title", "root": {"name": "root", "children": [{"type": "Node", "name": "hero"}]}})";

// A project folder with one scene that starts the game.
void WriteProject(const TempDir& dir, const std::string& extra = "") {
  // extra is inserted before the closing brace, so it has to begin with a comma.
  dir.Write("project.json", R"({"name": "Quest", "initial_scene": "scenes/title.scene.json",
      "window": {"virtual_width": 640, "virtual_height": 360},
      "physics": {"gravity": [0, 500], "debug_draw": false},
      "scenes": ["scenes/title.scene.json"])" + extra + "}");
  dir.Write("scenes/title.scene.json", SCENE_TEXT);
}

}  // namespace

class AssetManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only fatal errors reach stderr, which keeps expected errors off the console; LogCapture
    // still sees every line.
    Log_SetStderrLevel(LogLevel::Fatal);
    game = new Game();
    InitializeGame(game);
  }
  void TearDown() override {
    GameTerminate(game);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }
  Game* game = nullptr;
};

// The package first, then the project folder, then the path as given.
TEST_F(AssetManagerTest, ReadOrder) {
  TempDir project, packed, cwd, out;
  packed.Write("a.txt", "from package");
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(packed.path(), out / "p.tovek", true));
  project.Write("a.txt", "from folder");
  project.Write("b.txt", "folder only");
  cwd.Write("c.txt", "working folder only");
  cwd.Write("b.txt", "shadowed");
  ScopedChdir chdir(cwd.path());

  AssetManager assets;
  AssetManager_SetProjectDir(&assets, project.path());
  assets.package_ = TovekPackage_Open(out / "p.tovek");
  ASSERT_NE(assets.package_, nullptr);
  struct Case {
    std::string path;
    bool found;
    std::string bytes;
  };
  // "./a.txt" finds the same package entry as "a.txt". The folder's b.txt shadows the working
  // folder's copy. Missing and empty paths return false and leave the output empty, overwriting
  // "junk".
  const Case cases[] = {
      {"a.txt", true, "from package"},
      {"./a.txt", true, "from package"},
      {"b.txt", true, "folder only"},
      {"c.txt", true, "working folder only"},
      {cwd / "c.txt", true, "working folder only"},
      {"missing.txt", false, ""},
      {"", false, ""},
  };
  LogCapture log;
  for (const Case& c : cases) {
    std::string bytes = "junk";
    EXPECT_EQ(AssetManager_ReadFileBytes(&assets, c.path, &bytes), c.found) << c.path;
    EXPECT_EQ(bytes, c.bytes) << c.path;
  }
  // Failed lookups are not logged.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(AssetManager_ResolveDiskPath(&assets, "img/x.png"), project / "img/x.png");

  // Without a folder, relative paths are read from the working folder.
  AssetManager_Destroy(&assets);
  EXPECT_EQ(assets.package_, nullptr);
  EXPECT_TRUE(assets.projectDir.empty());
  std::string bytes;
  EXPECT_TRUE(AssetManager_ReadFileBytes(&assets, "b.txt", &bytes));
  EXPECT_EQ(bytes, "shadowed");
  EXPECT_EQ(AssetManager_ResolveDiskPath(&assets, "img/x.png"), "img/x.png");
}

TEST_F(AssetManagerTest, OpensAFolderProject) {
  TempDir project;
  WriteProject(project);
  // Opening the project moves the .qiv folder's contents into .tovek and removes .qiv.
  project.Write(".qiv/history.json", "{}");
  EXPECT_EQ(game->loadProject, Game_LoadProject);
  ASSERT_TRUE(game->loadProject(game, project.path()));
  EXPECT_EQ(game->assetManager.projectDir, project.path());
  EXPECT_TRUE(fs::exists(project / ".tovek/history.json"));
  EXPECT_FALSE(fs::exists(project / ".qiv"));
  EXPECT_EQ(game->virtualSize.x, 640);
  EXPECT_EQ(game->physicsWorld.gravity.y, 500);
  EXPECT_FALSE(game->physicsWorld.drawPhysicsDebug);
  Scene* current = game->sceneManager.currentScene;
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->name, "title");
  EXPECT_EQ(current->filePath, "scenes/title.scene.json");
  EXPECT_NE(Scene_FindNodeByName(current, "hero"), nullptr);
  EXPECT_TRUE(game->scriptManager.hotReload);
}

TEST_F(AssetManagerTest, FolderWithoutProjectFile) {
  TempDir project;
  LogCapture log;
  EXPECT_FALSE(Game_LoadProject(game, project.path()));
  EXPECT_EQ(log.Count(LogLevel::Error, "[ProjectLoader] Missing project.json in directory: " + project.path()), 1);
  // The folder stays set on the asset manager even though the load failed.
  EXPECT_EQ(game->assetManager.projectDir, project.path());  // the folder stays set
  project.Write("project.json", "{broken");
  EXPECT_FALSE(Game_LoadProject(game, project.path()));
  EXPECT_EQ(log.Count(LogLevel::Error, "[ProjectParser] JSON parse error"), 1);
  EXPECT_FALSE(Game_LoadProject(nullptr, project.path()));
}

// A packaged game runs from the package alone, whatever the suffix's case.
TEST_F(AssetManagerTest, OpensAPackage) {
  TempDir out;
  std::string path = out / "QUEST.TOVEK";
  {
    TempDir project;
    WriteProject(project);
    // The folder is deleted at the closing brace, so the load below can only succeed from the
    // package.
    ASSERT_TRUE(game->exportTovek(project.path(), path));
  }  // the folder is gone
  ASSERT_TRUE(Game_LoadProject(game, path));
  ASSERT_NE(game->assetManager.package_, nullptr);
  EXPECT_EQ(game->assetManager.package_->filePath, path);
  EXPECT_TRUE(game->assetManager.projectDir.empty());
  EXPECT_FALSE(game->scriptManager.hotReload);
  ASSERT_NE(game->sceneManager.currentScene, nullptr);
  EXPECT_NE(Scene_FindNodeByName(game->sceneManager.currentScene, "hero"), nullptr);
}

TEST_F(AssetManagerTest, PackageFailures) {
  TempDir project, out;
  project.Write("readme.txt", "no project file here");
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(project.path(), out / "a.tovek", true));
  WriteProject(project);
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(project.path(), out / "b.tovek", true));

  // A package without project.json stays installed.
  LogCapture log;
  EXPECT_FALSE(Game_LoadProject(game, out / "a.tovek"));
  EXPECT_EQ(log.Count(LogLevel::Error, "[ProjectLoader] project.json not found in .tovek archive"), 1);
  ASSERT_NE(game->assetManager.package_, nullptr);
  EXPECT_EQ(game->assetManager.package_->filePath, out / "a.tovek");

  // An unsupported version: the package's reason, then the loader's; the
  // installed package stays.
  std::string bytes = ReadText(out / "b.tovek");
  // Writing 2 into byte 4 makes the package report version 2.
  bytes[4] = 2;
  std::string bad = out.Write("bad.tovek", bytes);
  log.Clear();
  EXPECT_FALSE(Game_LoadProject(game, bad));
  // Exactly two lines, first the package's reason and then the loader's.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].text, "[TovekPackage] Unsupported package version: 2");
  EXPECT_EQ(log.lines()[1].text, "[ProjectLoader] Failed to open .tovek archive: " + bad);
  EXPECT_EQ(game->assetManager.package_->filePath, out / "a.tovek");

  // A second package replaces the first.
  EXPECT_TRUE(Game_LoadProject(game, out / "b.tovek"));
  EXPECT_EQ(game->assetManager.package_->filePath, out / "b.tovek");
}

// A package's sprite atlas is mounted and reported; a later package without
// one leaves no atlas behind.
TEST_F(AssetManagerTest, PackagesMountTheirOwnAtlas) {
  TempDir withAtlas, without, out;
  WriteProject(withAtlas);
  withAtlas.Write("atlas/atlas.json", R"({"pages": [{"file": "atlas/page0.png"}, {"file": "atlas/page1.png"}],
      "sprites": {"img/a.png": {"page": 0, "rect": [0, 0, 4, 4]}, "img/b.png": {"page": 1, "rect": [0, 0, 4, 4]},
                  "img/c.png": {"page": 1, "rect": [4, 0, 4, 4]}}})");
  WriteProject(without);
  without.Write("atlas/atlas.json.txt", "not the atlas");
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(withAtlas.path(), out / "a.tovek", true));
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(without.path(), out / "b.tovek", true));
  // A file of that name on disk is not the package's atlas.
  out.Write("atlas/atlas.json", R"({"pages": [], "sprites": {}})");
  ScopedChdir chdir(out.path());

  LogCapture log;
  ASSERT_TRUE(Game_LoadProject(game, out / "a.tovek"));
  // The atlas lists 3 sprites over 2 pages.
  EXPECT_EQ(log.Count(LogLevel::Info, "[ProjectLoader] Sprite atlas: 3 images on 2 page(s)"), 1);
  EXPECT_TRUE(game->resourceManager.atlas.ready);
  EXPECT_EQ(game->resourceManager.atlas.entries.size(), 3u);

  log.Clear();
  ASSERT_TRUE(Game_LoadProject(game, out / "b.tovek"));
  EXPECT_EQ(log.Count(LogLevel::Info, "[ProjectLoader] Sprite atlas"), 0);
  EXPECT_FALSE(game->resourceManager.atlas.ready);
  EXPECT_TRUE(game->resourceManager.atlas.entries.empty());
  // The resource manager reads from the same package object the asset manager holds.
  EXPECT_EQ(game->resourceManager.package_, game->assetManager.package_.get());
}
