// Files dropped onto the editor: the kinds by name, the import into the kind
// folders, and placement of the placeable kinds only on the viewport.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/assets/asset_import.h"
#include "editor/shell/editor_state.h"
#include "editor/assets/file_drops.h"
#include "editor/drive/test_drive.h"
#include "editor/services/frame_upkeep.h"
#include "engine/base/log.h"
#include "engine/osx/files.h"
#include "tests/test_dirs.h"
#include "tests/editor/assets/asset_bytes.h"

namespace fs = std::filesystem;

namespace {

// Records one call to the placement hook: the project-relative path and the world point.
struct Placed {
  std::string path;
  Vector2 world;
};
// This is global because the hook is a capture-free lambda, which can reach it only this way.
std::vector<Placed> placed;

class FileDropsTest : public ::testing::Test {
 protected:
  // Creates a project folder and a desk folder beside it. Placements are recorded in placed
  // instead of reaching the editor, and the viewport starts as never shown.
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    root = Test_TempDir("tovek_drops_");
    fs::create_directories(root / "project");
    fs::create_directories(root / "desk");
    state.projectDir = (root / "project").string();
    placed.clear();
    dropsPlaceAsset = [](EditorState*, const std::string& path, Vector2 world) { placed.push_back({path, world}); };
    viewportShownFrame = -1;
    assetPanelRect = {};
    // driveDrop is the drop list Editor_HandleFileDrops takes, and it is emptied so no test sees
    // another's drop.
    driveDrop = {};
  }
  void TearDown() override {
    // Restores the real placement hook and clears projectTypesMark, which imports set.
    dropsPlaceAsset = Editor_DropAsset;
    viewportShownFrame = -1;
    assetPanelRect = {};
    projectTypesMark = {};
    fs::remove_all(root);
    Log_SetStderrLevel(LogLevel::Info);
  }
  // Writes a file on the desk, outside the project, and returns its full path.
  std::string Desk(const std::string& name, const std::string& text = "data") {
    return WriteText((root / "desk" / name).string(), text);
  }
  std::string Project(const std::string& rel) const { return ReadText((root / "project" / rel).string()); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const LogEntry& e : state.log) out.push_back(e.message);
    return out;
  }
  // The viewport at (100, 50) sized 800 x 600, drawn in frame 10, with a scene open.
  void ShowViewport(float zoom) {
    state.viewportOrigin = {100, 50};
    state.viewportSize = {800, 600};
    state.viewTarget = {1000, 2000};
    state.viewZoom = zoom;
    state.scene = reinterpret_cast<Scene*>(&sceneStandIn);
    viewportShownFrame = 10;
  }

  fs::path root;
  EditorState state;
  int sceneStandIn = 0;  // only its address is used: placement needs a scene open
};

}  // namespace

TEST(AssetKinds, TheKindComesFromTheLowerCasedName) {
  // The kind comes from the name's ending after lower-casing: .SCENE.json counts as Scene, while
  // scene.json.bak is Other because it ends in .bak.
  const std::pair<const char*, Asset_Kind> cases[] = {
      {"a/Level1.SCENE.json", Asset_Kind::Scene},  {"x.component.json", Asset_Kind::Component},
      {"p.lua", Asset_Kind::Script},              {"w.LDtk", Asset_Kind::Level},
      {"game.tovek", Asset_Kind::Package},        {"old.QIV", Asset_Kind::Package},
      {"hero.aseprite", Asset_Kind::Sprite},      {"hero.ase", Asset_Kind::Sprite},
      {"glow.fs", Asset_Kind::Shader},            {"c.glsl", Asset_Kind::Shader},
      {"d.frag", Asset_Kind::Shader},             {"i.PNG", Asset_Kind::Texture},
      {"i.jpg", Asset_Kind::Texture},             {"i.jpeg", Asset_Kind::Texture},
      {"i.bmp", Asset_Kind::Texture},             {"i.tga", Asset_Kind::Texture},
      {"s.wav", Asset_Kind::Audio},               {"s.ogg", Asset_Kind::Audio},
      {"s.Mp3", Asset_Kind::Audio},               {"notes.json", Asset_Kind::Other},
      {"README", Asset_Kind::Other},              {"scene.json.bak", Asset_Kind::Other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(Asset_KindOf(name), kind) << name;
}

TEST_F(FileDropsTest, ImportCopiesIntoKindFoldersKeepsFolderLayoutAndNamesClashesFreely) {
  const std::string hero = Desk("hero.png", AssetBytes("hero.png", 1));
  Desk("art/ship.png", AssetBytes("ship.png", 2));
  Desk("art/sfx/jump.wav", AssetBytes("jump.wav"));
  // Hidden folders inside a dropped folder are skipped.
  Desk("art/.cache/skip.png", "no");
  Desk("art/readme.txt", "text");
  fs::create_directories(root / "project" / "textures");
  // Different bytes under the same name force the import to rename.
  std::ofstream(root / "project" / "textures" / "hero.png") << "other";  // a different hero.png is there
  // A file already inside the project is not copied; its relative path is returned as is.
  const std::string inside = (root / "project" / "scripts" / "p.lua");
  fs::create_directories(root / "project" / "scripts");
  std::ofstream(inside) << "return {}";

  const std::vector<std::string> results =
      Asset_ImportFiles(&state, {hero, (root / "desk" / "art").string() + "/", inside, (root / "desk" / "gone.png").string()});
  EXPECT_EQ(results, (std::vector<std::string>{"textures/hero_2.png", "audio/art/sfx/jump.wav", "textures/art/ship.png",
                                               "scripts/p.lua"}));
  EXPECT_EQ(Project("textures/hero_2.png"), AssetBytes("hero.png", 1));
  EXPECT_EQ(Project("textures/hero.png"), "other");
  EXPECT_EQ(Project("audio/art/sfx/jump.wav"), AssetBytes("jump.wav"));
  EXPECT_FALSE(fs::exists(root / "project" / "textures" / "art" / ".cache"));
  const std::vector<std::string> log = Messages();
  // The summary counts 3 imported (hero_2, jump, ship), 2 failed (readme.txt, gone.png) and 1
  // already there (p.lua).
  for (const char* line : {"Imported hero.png -> textures/hero_2.png", "Import readme.txt: unsupported file type (.txt)",
                           "Import gone.png: file not found",
                           "Imported 3 asset(s), 2 failed, 1 already in the project - see Import Results"})
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
  // The first report entry explains the rename.
  EXPECT_EQ(AssetImport_Report()[0].message, "renamed to hero_2.png (a different hero.png exists)");
  EXPECT_TRUE(projectTypesMark.dirty);

  // A file whose copy is already there: nothing written.
  const std::string moon = Desk("moon.png", AssetBytes("moon.png", 3));
  ASSERT_EQ(Asset_ImportFiles(&state, {moon}), std::vector<std::string>{"textures/moon.png"});
  state.log.clear();
  EXPECT_EQ(Asset_ImportFiles(&state, {moon}), std::vector<std::string>{"textures/moon.png"});
  EXPECT_EQ(Messages(), std::vector<std::string>{"Already in the project: textures/moon.png"});
  EXPECT_FALSE(fs::exists(root / "project" / "textures" / "moon_2.png"));
}

TEST_F(FileDropsTest, ThreeImagesDroppedOnTheViewportArePlacedTwentyFourUnitsApart) {
  // Traced: at zoom 1 the viewport centre (500, 350) maps to the view target (1000, 2000). Each
  // further image lands 24 units further right and down.
  ShowViewport(1);
  driveDrop.paths = {Desk("a.png", AssetBytes("a.png", 1)), Desk("b.png", AssetBytes("b.png", 2)),
                     Desk("c.png", AssetBytes("c.png", 3))};
  driveDrop.pos = {500, 350};  // the viewport's centre
  // Frame 11 against a viewport shown in frame 10 still counts as recent.
  Drops_Handle(&state, driveDrop.paths, Vector2{driveDrop.pos.x, driveDrop.pos.y}, 11);  // drawn in the previous frame
  ASSERT_EQ(placed.size(), 3u);
  const float want[3][2] = {{1000, 2000}, {1024, 2024}, {1048, 2048}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(placed[i].path, std::string("textures/") + char('a' + i) + ".png");
    EXPECT_FLOAT_EQ(placed[i].world.x, want[i][0]);
    EXPECT_FLOAT_EQ(placed[i].world.y, want[i][1]);
  }
}

TEST_F(FileDropsTest, DropsOffTheViewportOrOfUnplaceableKindsOnlyImport) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    Vector2 point;
    int64_t frame;
    bool assetsPanel;  // the Assets panel covers the point
    float zoom;
    size_t placedCount;
    Vector2 firstWorld;
  };
  // For zoom 2, (100, 50) is 400 left of and 300 above the centre. Halved that is 200 and 150,
  // giving (800, 1850). Only the texture and the sound are placed, while the script and shader are
  // only imported.
  const Case cases[] = {
      {"zoom 2, the top-left corner (edges count)", {"t.png", "s.wav", "p.lua", "f.fs"}, {100, 50}, 10, false, 2, 2,
       {800, 1850}},
      {"a script and a shader only", {"p.lua", "f.fs"}, {500, 350}, 10, false, 1, 0, {}},
      {"outside the viewport", {"t.png"}, {99, 50}, 10, false, 1, 0, {}},
      {"viewport not drawn lately", {"t.png"}, {500, 350}, 12, false, 1, 0, {}},
      {"on the Assets panel", {"t.png"}, {500, 350}, 10, true, 1, 0, {}},
  };
  // A point one pixel left of the viewport, a viewport last shown two frames earlier, or the
  // Assets panel over the point each stops placement.
  for (const Case& c : cases) {
    placed.clear();
    ShowViewport(c.zoom);
    assetPanelRect = c.assetsPanel ? Asset_PanelRect{{400, 300}, {600, 400}, 10} : Asset_PanelRect{};
    std::vector<std::string> paths;
    for (const std::string& f : c.files) paths.push_back(Desk(f, AssetBytes(f, static_cast<int>(f.size()))));
    Drops_Handle(&state, paths, c.point, c.frame);
    EXPECT_EQ(placed.size(), c.placedCount) << c.what;
    if (!placed.empty()) {
      EXPECT_EQ(placed[0].path, "textures/t.png") << c.what;
      EXPECT_FLOAT_EQ(placed[0].world.x, c.firstWorld.x) << c.what;
      EXPECT_FLOAT_EQ(placed[0].world.y, c.firstWorld.y) << c.what;
      EXPECT_EQ(placed[1].path, "audio/s.wav");
    }
    // Every case still imports each file into its kind folder.
    for (const std::string& f : c.files)
      EXPECT_TRUE(fs::exists(root / "project" / Asset_ImportFolder(Asset_KindOf(f)) / f)) << c.what << " " << f;
  }
}

TEST_F(FileDropsTest, WithoutAProjectTheDropIsRefusedAndTheTestDriversListIsTaken) {
  // Without a project nothing is imported, but the drop list is still emptied so it is not handled
  // again.
  state.projectDir.clear();
  driveDrop.paths = {Desk("a.png")};
  driveDrop.pos = {10, 10};
  Editor_HandleFileDrops(&state);
  EXPECT_TRUE(driveDrop.paths.empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Open a project before importing assets"});
  EXPECT_FALSE(fs::exists(root / "project" / "textures"));
  Editor_HandleFileDrops(&state);  // nothing dropped: nothing happens
  EXPECT_EQ(state.log.size(), 1u);
}
