/*
 * Tests the LdtkLevelNode scene node: loading a project from a path, choosing the shown world and
 * level with fallbacks, the active levels in single-level and world mode, layer visibility under
 * the editor settings, and reading project files through an AssetManager from its project folder
 * or from a package. Each test gets a fresh node, created by type name in a SceneTest scene, and a
 * temporary folder holding the WORLDS project. After each call the node's fields are read directly
 * to see what it settled on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/node_registry.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/project/asset_manager.h"
#include "engine/project/tovek_package.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Three worlds: A holds four levels at depths 0, 1, 1, 0; B holds two levels without depths; Empty
// has no levels and no iid. Levels are numbered in file order across worlds, so project->levels[3]
// is A3.
const char* const WORLDS = R"({"worlds": [
  {"identifier": "A", "iid": "wa", "levels": [
    {"identifier": "A0", "worldDepth": 0}, {"identifier": "A1", "worldDepth": 1},
    {"identifier": "A2", "worldDepth": 1}, {"identifier": "A3", "worldDepth": 0}]},
  {"identifier": "B", "iid": "wb", "levels": [{"identifier": "B0"}, {"identifier": "Only"}]},
  {"identifier": "Empty", "levels": []}]})";

class LdtkLevelNodeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    path = dir.Write("worlds.ldtk", WORLDS);
    // Built through the node registry as a scene file would build it; the cast relies on the
    // registered name producing an LdtkLevelNode, and null is checked next.
    node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
    ASSERT_NE(node, nullptr);
  }
  // Identifiers of the levels the node currently shows, in the node's order, for comparison with
  // expected lists.
  std::vector<std::string> Active() const {
    std::vector<std::string> names;
    for (LdtkLevel* level : node->activeLevels) names.emplace_back(level->identifier);
    return names;
  }
  TempDir dir;
  std::string path;
  LdtkLevelNode* node = nullptr;
};

TEST_F(LdtkLevelNodeTest, PicksTheWantedLevelOrFallsBack) {
  struct Case {
    const char* world;  // stored before the load, as the scene reader does
    const char* level;
    const char* shownLevel;
    const char* shownWorld;
  };
  // Trace: {"wb", "A2"} finds world B by its iid, A2 is not among B's levels, so B's first level
  // B0 is shown and the world field becomes the identifier B. {"Nope", "A2"} names no world, so A2
  // is looked up across the project and its world A is shown.
  const Case cases[] = {
      {"", "Only", "Only", "B"},
      {"", "", "A0", "A"},
      {"", "Nope", "A0", "A"},
      {"B", "", "B0", "B"},
      {"wb", "A2", "B0", "B"},  // not inside the wanted world: its first level
      {"Empty", "A2", "A0", "A"},  // a world without levels: the project's first level
      {"Nope", "A2", "A2", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.world << "/" << c.level);
    // The world is written into the node before the load, and one node serves every case, so each
    // SetProject replaces the previous project.
    node->projectPath = Node_CopyString(node, path);
    node->worldIdentifier = Node_CopyString(node, c.world);
    LdtkLevelNode_SetProject(node, path, c.level);
    ASSERT_NE(node->project, nullptr);
    EXPECT_TRUE(node->ownsProject);
    ASSERT_NE(node->level, nullptr);
    EXPECT_EQ(node->levelIdentifier, c.shownLevel);
    EXPECT_EQ(node->worldIdentifier, c.shownWorld);
    EXPECT_EQ(Active(), std::vector<std::string>{c.shownLevel});
    EXPECT_EQ(node->fileModTime, File_ModTime(path));
  }
}

TEST_F(LdtkLevelNodeTest, ANewPathForgetsTheWorld) {
  std::string other = dir.Write("other.ldtk", R"({"levels": [{"identifier": "Solo"}]})");
  // Loading the same path again keeps world B, so an empty level name resolves to B's first level
  // B0, and loadId grows because the file is parsed again.
  LdtkLevelNode_SetProject(node, path, "B0");
  EXPECT_EQ(node->worldIdentifier, "B");
  int64_t firstLoad = node->project->loadId;
  LdtkLevelNode_SetProject(node, path, "");  // the same path keeps the world
  EXPECT_EQ(node->levelIdentifier, "B0");
  EXPECT_GT(node->project->loadId, firstLoad);
  node->worldIdentifier = Node_CopyString(node, "A");
  // A different path drops the stored world A; the new project has only root levels, which load as
  // one world named World.
  LdtkLevelNode_SetProject(node, other, "");
  EXPECT_EQ(node->worldIdentifier, "World");
  EXPECT_EQ(node->levelIdentifier, "Solo");
}

TEST_F(LdtkLevelNodeTest, AFailedLoadIsLoggedAndShowsNothing) {
  LogCapture log;
  LdtkLevelNode_SetProject(node, path, "A1");
  ASSERT_NE(node->project, nullptr);
  std::string broken = dir.Write("broken.ldtk", "{\"worlds\": [");
  // A syntax error and a missing file both clear the project, level and active levels while
  // keeping the requested path and level name, and each logs exactly one error naming the path.
  for (const std::string& bad : {broken, dir / "missing.ldtk"}) {
    LdtkLevelNode_SetProject(node, bad, "A1");
    EXPECT_EQ(node->project, nullptr);
    EXPECT_EQ(node->level, nullptr);
    EXPECT_FALSE(node->ownsProject);
    EXPECT_TRUE(node->activeLevels.empty());
    EXPECT_EQ(node->projectPath, bad);
    EXPECT_EQ(node->levelIdentifier, "A1");
    EXPECT_EQ(log.Count(LogLevel::Error, "[LDtk] Failed to load project: " + bad), 1);
  }
  // The empty path adds no error, so the total stays at the two logged in the loop.
  LdtkLevelNode_SetProject(node, "", "");  // an empty path shows nothing, quietly
  EXPECT_EQ(node->project, nullptr);
  EXPECT_EQ(log.CountAtLeast(LogLevel::Error), 2);
}

// In world mode the active levels are those at the current level's depth: A2 at depth 1 brings A1
// and A2, and switching to A3 at depth 0 brings A0 and A3.
TEST_F(LdtkLevelNodeTest, WorldModeShowsTheLevelsAtTheSameDepth) {
  LdtkLevelNode_SetProject(node, path, "A2");
  LdtkLevelNode_SetWorldMode(node, true);
  EXPECT_EQ(Active(), (std::vector<std::string>{"A1", "A2"}));
  // Asking for the mode already set leaves the active list unchanged.
  LdtkLevelNode_SetWorldMode(node, true);
  EXPECT_EQ(Active(), (std::vector<std::string>{"A1", "A2"}));
  ASSERT_TRUE(LdtkLevelNode_SetLevel(node, &node->project->levels[3]));
  EXPECT_EQ(Active(), (std::vector<std::string>{"A0", "A3"}));
  LdtkLevelNode_SetWorldMode(node, false);
  EXPECT_EQ(Active(), std::vector<std::string>{"A3"});
}

TEST_F(LdtkLevelNodeTest, SwitchingLevelsAndWorlds) {
  EXPECT_FALSE(LdtkLevelNode_SetWorld(node, "A", ""));  // no project yet
  LdtkLevelNode_SetProject(node, path, "A1");
  // A null level is refused and the shown level stays A1.
  EXPECT_FALSE(LdtkLevelNode_SetLevel(node, nullptr));
  EXPECT_EQ(node->levelIdentifier, "A1");
  // A world with no levels, or a name that matches nothing, is refused and the world stays A.
  EXPECT_FALSE(LdtkLevelNode_SetWorld(node, "Empty", ""));
  EXPECT_FALSE(LdtkLevelNode_SetWorld(node, "Nope", ""));
  EXPECT_EQ(node->worldIdentifier, "A");
  // SetWorld accepts an iid and stores the matching world's identifier.
  ASSERT_TRUE(LdtkLevelNode_SetWorld(node, "wb", "Only"));
  EXPECT_EQ(node->levelIdentifier, "Only");
  EXPECT_EQ(node->worldIdentifier, "B");
  ASSERT_TRUE(LdtkLevelNode_SetWorld(node, "A", "B0"));  // not in A: its first level
  EXPECT_EQ(node->levelIdentifier, "A0");
  EXPECT_EQ(Active(), std::vector<std::string>{"A0"});
}

// Outside editor preview only the layer's own visible flag counts. In preview the layerVisibility
// map can also hide a layer, and a solo layer name shows only that layer, even one whose own flag
// is false.
TEST_F(LdtkLevelNodeTest, LayerVisibility) {
  LdtkLayerInstance shown{"Shown", LdtkLayerType::Tiles, 1, 1, 16, {}, {}};
  LdtkLayerInstance hidden{"Hidden", LdtkLayerType::Tiles, 1, 1, 16, {}, {}};
  hidden.visible = false;
  node->layerVisibility[Node_CopyString(node, "Shown")] = false;
  EXPECT_TRUE(LdtkLevelNode_LayerVisible(node, &shown));  // outside the editor the map is ignored
  EXPECT_FALSE(LdtkLevelNode_LayerVisible(node, &hidden));
  node->editorPreview = true;
  EXPECT_FALSE(LdtkLevelNode_LayerVisible(node, &shown));
  EXPECT_FALSE(LdtkLevelNode_LayerVisible(node, &hidden));
  node->editorSoloLayer = Node_CopyString(node, "Hidden");
  EXPECT_FALSE(LdtkLevelNode_LayerVisible(node, &shown));
  EXPECT_TRUE(LdtkLevelNode_LayerVisible(node, &hidden));
}

// The node reads through its game context's AssetManager: a relative project path that does not
// exist from the working folder is found under the manager's project folder, along with its
// external level file.
TEST_F(LdtkLevelNodeTest, TheGameFilesServeWhatTheDiskLacks) {
  dir.Write("game/levels/w.ldtk", R"({"levels": [{"identifier": "L", "externalRelPath": "w/L.ldtkl"}]})");
  dir.Write("game/levels/w/L.ldtkl", R"({"layerInstances": [{"__identifier": "Floor"}]})");
  AssetManager assets;
  AssetManager_SetProjectDir(&assets, dir / "game/");
  ctx.assetManager = &assets;
  node->gameContext = &ctx;
  ScopedChdir elsewhere(dir.path());  // "levels/..." is not on disk from here
  LdtkLevelNode_SetProject(node, "levels/w.ldtk", "");
  ASSERT_NE(node->project, nullptr);
  ASSERT_NE(node->level, nullptr);
  ASSERT_EQ(node->level->layers.size(), 1u);
  EXPECT_EQ(node->level->layers[0].identifier, "Floor");
  std::string_view bytes;
  // An absolute path inside the project folder is served, a path with no file fails, and a null
  // asset manager fails.
  EXPECT_TRUE(Ldtk_AssetReader(dir / "game/levels/w/L.ldtkl", &assets, &bytes));
  EXPECT_FALSE(Ldtk_AssetReader("levels/none.ldtk", &assets, &bytes));
  EXPECT_FALSE(Ldtk_AssetReader("levels/w.ldtk", nullptr, &bytes));
  // The project is unloaded through an empty path before the asset manager it was read through is
  // destroyed.
  LdtkLevelNode_SetProject(node, "", "");
  AssetManager_Destroy(&assets);
}

// A packaged game: neither the project nor its level file is on disk; the
// reader finds both in the package by their paths below the project folder.
TEST_F(LdtkLevelNodeTest, PackagedGamesReadTheirLevelsFromThePackage) {
  dir.Write("src/levels/w.ldtk", R"({"levels": [{"identifier": "L", "externalRelPath": "w/L.ldtkl"}]})");
  dir.Write("src/levels/w/L.ldtkl", R"({"layerInstances": [{"__identifier": "Floor"}]})");
  // The package is built from src, so its entries sit at paths relative to that folder, such as
  // levels/w.ldtk.
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(dir / "src", dir / "game.tovek", true));
  AssetManager assets;
  assets.package_ = TovekPackage_Open(dir / "game.tovek");
  ASSERT_NE(assets.package_, nullptr);
  // A project folder that does not exist on disk; requested paths below it are looked up in the
  // package by the part after the folder.
  const std::string projectDir = dir / "not-on-disk";
  AssetManager_SetProjectDir(&assets, projectDir + "/");
  ctx.assetManager = &assets;
  node->gameContext = &ctx;
  LdtkLevelNode_SetProject(node, projectDir + "/levels/w.ldtk", "");
  ASSERT_NE(node->project, nullptr);
  ASSERT_NE(node->level, nullptr);
  ASSERT_EQ(node->level->layers.size(), 1u);
  EXPECT_EQ(node->level->layers[0].identifier, "Floor");
  EXPECT_EQ(node->fileModTime, 0);  // no file on disk to ask
  std::string_view bytes;
  // A path already relative to the project folder is looked up in the package as it is.
  EXPECT_TRUE(Ldtk_AssetReader("levels/w.ldtk", &assets, &bytes));
  EXPECT_FALSE(Ldtk_AssetReader(dir / "elsewhere/levels/w.ldtk", &assets, &bytes));  // outside: unchanged
  LdtkLevelNode_SetProject(node, "", "");
  AssetManager_Destroy(&assets);
}

}  // namespace
