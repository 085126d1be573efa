// The resource manager's textures without a window: registration, reference
// counting, lookups by name, atlas regions, prompts and Aseprite routes,
// package files, teardown, and the game's wiring.
#include <gtest/gtest.h>

#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node_registry.h"
#include "engine/resources/resource_manager.h"
#include "engine/scene_files/scene_file.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// No window exists here (`SetUp` asserts it), so nothing is uploaded. The two files only need to
// exist: `hero.png` holds text that is not an image and `tree.png` is empty.
class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(IsWindowReady());
    ASSERT_FALSE(dir.path().empty());
    // Fatal-only stderr hides the errors these tests provoke on purpose.
    Log_SetStderrLevel(LogLevel::Fatal);
    rm = std::make_unique<ResourceManager>();
    ResourceManager_Init(rm.get());
    WriteText(dir / "img/hero.png", "not decoded without a window");
    WriteText(dir / "img/tree.png", "");
  }
  void TearDown() override {
    ResourceManager_Terminate(rm.get());
    // The prompt and Aseprite hooks are global, so a lambda set by one test is cleared before the
    // next.
    Resource_PromptImage = nullptr;
    Resource_AsepriteImage = nullptr;
    Log_SetStderrLevel(LogLevel::Info);
  }

  // Gives null when `texture_load` reports failure, else the record downcast to `ResourceTexture`.
  ResourceTexture* Load(const std::string& path, bool standalone = false) {
    SharedTexture* t = nullptr;
    if (!texture_load(rm.get(), path, standalone, &t)) return nullptr;
    return static_cast<ResourceTexture*>(t);
  }

  ScratchDir dir;
  std::unique_ptr<ResourceManager> rm;
};

}  // namespace

TEST_F(ResourceManagerTest, InitBindsTheProcedureFields) {
  EXPECT_EQ(rm->loadTexture, &LoadTexture_FilePath);
  EXPECT_EQ(rm->getTexture, &GetTexture);
  // The cast selects the manager's overload, since the bare name `UnloadTexture` also refers to
  // raylib's function taking a `Texture2D`.
  EXPECT_EQ(rm->unloadTexture, static_cast<ResourceUnloadProc>(&UnloadTexture));
  EXPECT_EQ(rm->loadAudioSound, &ResourceManager_LoadAudioSound);
  EXPECT_EQ(rm->getAudioSound, &GetAudioSound);
  EXPECT_EQ(rm->unloadAudioSound, &UnloadAudioSound);
  EXPECT_EQ(rm->loadAudioMusic, &ResourceManager_LoadAudioMusic);
  EXPECT_EQ(rm->getAudioMusic, &GetAudioMusic);
  EXPECT_EQ(rm->unloadAudioMusic, &UnloadAudioMusic);
  EXPECT_TRUE(rm->textures.empty());
}

// A fresh record holds one reference and no GPU texture. `page` 0 means "not an atlas region", and
// `modTime` comes from the file on disk, so it is positive.
TEST_F(ResourceManagerTest, LoadingWithoutAWindowRegistersWithoutAGpuTexture) {
  SharedTexture* t = nullptr;
  ASSERT_TRUE(rm->loadTexture(rm.get(), dir / "img/hero.png", &t));
  ASSERT_NE(t, nullptr);
  auto* rt = static_cast<ResourceTexture*>(t);
  EXPECT_EQ(t->gpu.id, 0u);
  EXPECT_EQ(t->refs, 1);
  EXPECT_EQ(t->page, 0);
  EXPECT_EQ(t->path, dir / "img/hero.png");
  EXPECT_EQ(rt->fileName(), "hero.png");
  EXPECT_GT(rt->modTime, 0);
  ASSERT_EQ(rm->textures.size(), 1u);
  EXPECT_EQ(rm->textures[0], rt);
}

TEST_F(ResourceManagerTest, ReferenceCountingLoadTwiceReleaseTwice) {
  ResourceTexture* a = Load(dir / "img/hero.png");
  ResourceTexture* b = Load(dir / "img/hero.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refs, 2);
  EXPECT_EQ(rm->textures.size(), 1u);

  ResourceManager_ReleaseTexture(rm.get(), a);
  EXPECT_EQ(a->refs, 1);
  EXPECT_EQ(rm->textures.size(), 1u);
  ResourceManager_ReleaseTexture(rm.get(), a);
  EXPECT_TRUE(rm->textures.empty());

  // A later load makes a fresh texture.
  ResourceTexture* c = Load(dir / "img/hero.png");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->refs, 1);
  EXPECT_EQ(rm->textures.size(), 1u);
}

// Releasing the middle record closes the gap without reordering the other records.
TEST_F(ResourceManagerTest, ReleasingKeepsTheOrderOfTheRest) {
  WriteText(dir / "c.png", "");
  ResourceTexture* a = Load(dir / "img/hero.png");
  ResourceTexture* b = Load(dir / "img/tree.png");
  ResourceTexture* c = Load(dir / "c.png");
  ResourceManager_ReleaseTexture(rm.get(), b);
  ASSERT_EQ(rm->textures.size(), 2u);
  EXPECT_EQ(rm->textures[0], a);
  EXPECT_EQ(rm->textures[1], c);
}

TEST_F(ResourceManagerTest, MissingFileLogsAndRegistersNothing) {
  LogCapture log;
  // A non-null marker value (never dereferenced) proves that the failed load writes null into the
  // out pointer.
  SharedTexture* t = reinterpret_cast<SharedTexture*>(1);
  EXPECT_FALSE(rm->loadTexture(rm.get(), dir / "img/none.png", &t));
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Texture not found: " + (dir / "img/none.png")), 1);
  EXPECT_TRUE(rm->textures.empty());
}

// Release matches records by pointer, not by path. A look-alike with the same path is left
// untouched, and a null manager or null texture is ignored.
TEST_F(ResourceManagerTest, TexturesOnlyTheManagerHoldsAreReleased) {
  SharedTexture foreign;
  foreign.path = dir / "img/hero.png";
  foreign.refs = 3;
  Load(dir / "img/hero.png");
  ResourceManager_ReleaseTexture(rm.get(), &foreign);
  EXPECT_EQ(foreign.refs, 3);
  EXPECT_EQ(rm->textures.size(), 1u);
  EXPECT_EQ(rm->textures[0]->refs, 1);
  ResourceManager_ReleaseTexture(nullptr, rm->textures[0]);
  ResourceManager_ReleaseTexture(rm.get(), nullptr);
  EXPECT_EQ(rm->textures[0]->refs, 1);
}

// `getTexture` matches the bare file name only and adds a reference on each hit (refs 1 to 2).
// `unloadTexture` accepts a full path or a bare name and ignores unknown or empty names.
TEST_F(ResourceManagerTest, GetAndUnloadByNameOrPath) {
  ResourceTexture* hero = Load(dir / "img/hero.png");
  ResourceTexture* tree = Load(dir / "img/tree.png");

  struct Case {
    std::string name;
    bool found;
    ResourceTexture* texture;
  };
  const Case gets[] = {
      {"hero.png", true, hero},
      {"tree.png", true, tree},
      {dir / "img/hero.png", false, nullptr},  // the full path is no file name
      {"img/hero.png", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : gets) {
    SharedTexture* t = nullptr;
    EXPECT_EQ(rm->getTexture(rm.get(), c.name, &t), c.found) << c.name;
    EXPECT_EQ(t, c.texture) << c.name;
  }
  EXPECT_EQ(hero->refs, 2);
  EXPECT_EQ(tree->refs, 2);

  rm->unloadTexture(rm.get(), dir / "img/hero.png");  // full path
  rm->unloadTexture(rm.get(), "tree.png");             // bare name
  EXPECT_EQ(hero->refs, 1);
  EXPECT_EQ(tree->refs, 1);
  rm->unloadTexture(rm.get(), "other.png");
  rm->unloadTexture(rm.get(), "");
  // This drops hero to zero references, which removes it and leaves only tree.
  rm->unloadTexture(rm.get(), "hero.png");
  ASSERT_EQ(rm->textures.size(), 1u);
  EXPECT_EQ(rm->textures[0], tree);
}

// `TextureFromImage` registers once per path, with no upload without a window. Its `modTime` comes
// from the disk file when one exists (positive) and is 0 otherwise. The test frees the image
// itself after the calls.
TEST_F(ResourceManagerTest, TextureFromImageRegistersOnceByPath) {
  Image image = GenImageColor(4, 4, RED);
  SharedTexture* a = ResourceManager_TextureFromImage(rm.get(), dir / "img/hero.png", image);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->refs, 1);
  EXPECT_EQ(a->gpu.id, 0u);
  EXPECT_GT(static_cast<ResourceTexture*>(a)->modTime, 0);
  SharedTexture* b = ResourceManager_TextureFromImage(rm.get(), dir / "img/hero.png", image);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refs, 2);
  // A load of the same path reuses it too.
  EXPECT_EQ(Load(dir / "img/hero.png"), a);
  EXPECT_EQ(a->refs, 3);
  // A decoded image need not exist on disk.
  SharedTexture* decoded = ResourceManager_TextureFromImage(rm.get(), "decoded/only.png", image);
  EXPECT_EQ(static_cast<ResourceTexture*>(decoded)->modTime, 0);
  UnloadImage(image);
  // A null manager gives null.
  EXPECT_EQ(ResourceManager_TextureFromImage(nullptr, "x", Image{}), nullptr);
}

TEST_F(ResourceManagerTest, AtlasRegionsShareThePageAndStandaloneLoadsDoNot) {
  // Paths under the project folder are turned into atlas keys such as `img/hero.png` by dropping
  // this prefix.
  rm->projectDir = dir.path();
  Atlas_Parse(&rm->atlas, R"({
    "pages": [{"file": "atlas/page0.png", "filter": "bilinear"}, {"file": "atlas/page1.png"}],
    "sprites": {
      "img/hero.png": {"page": 1, "rect": [8, 16, 32, 24]},
      "img/tree.png": {"page": 1, "rect": [40, 0, 16, 16]},
      "img/bad.png": {"page": 7, "rect": [0, 0, 1, 1]}
    }})");
  ASSERT_TRUE(rm->atlas.ready);
  ASSERT_EQ(rm->atlas.pages.size(), 2u);
  EXPECT_EQ(rm->atlas.pages[0].filter, Texture_Filter::Bilinear);
  // A page without a `"filter"` key gets `Point`.
  EXPECT_EQ(rm->atlas.pages[1].filter, Texture_Filter::Point);

  ResourceTexture* hero = Load(dir / "img/hero.png");
  ASSERT_NE(hero, nullptr);
  // `page` holds the atlas page index plus one: the entry's page 1 gives 2, leaving 0 for "no
  // region".
  EXPECT_EQ(hero->page, 2);
  EXPECT_EQ(hero->modTime, 0);
  EXPECT_FLOAT_EQ(hero->region.x, 8);
  EXPECT_FLOAT_EQ(hero->region.y, 16);
  // A region's size is its rectangle, 32x24, not the page's.
  EXPECT_FLOAT_EQ(SharedTexture_Size(hero).x, 32);
  EXPECT_FLOAT_EQ(SharedTexture_Size(hero).y, 24);
  EXPECT_EQ(rm->atlas.pages[1].refs, 1);

  // A standalone load makes a separate record with a texture of its own and no region, even though
  // the atlas has an entry for this path.
  ResourceTexture* own = Load(dir / "img/hero.png", true);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, hero);
  EXPECT_EQ(own->page, 0);
  EXPECT_EQ(own->region.width, 0);
  // A plain load keeps taking the region (first in load order); a standalone
  // one the texture of its own.
  EXPECT_EQ(Load(dir / "img/hero.png"), hero);
  EXPECT_EQ(Load(dir / "img/hero.png", true), own);
  EXPECT_EQ(hero->refs, 2);
  EXPECT_EQ(own->refs, 2);

  ResourceTexture* tree = Load("img/tree.png");  // relative paths are atlas keys as they are
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(rm->atlas.pages[1].refs, 2);

  // An entry naming a page that does not exist is not an atlas region.
  WriteText(dir / "img/bad.png", "");
  ResourceTexture* bad = Load(dir / "img/bad.png");
  ASSERT_NE(bad, nullptr);
  // Page 7 of a two-page atlas does not count as a region, so this loads as a plain file; that is
  // why the file is written first.
  EXPECT_EQ(bad->page, 0);

  ResourceManager_ReleaseTexture(rm.get(), tree);
  EXPECT_EQ(rm->atlas.pages[1].refs, 1);
  ResourceManager_ReleaseTexture(rm.get(), hero);
  // Hero holds two references, so two releases are needed before page 1's count reaches 0.
  ResourceManager_ReleaseTexture(rm.get(), hero);
  EXPECT_EQ(rm->atlas.pages[1].refs, 0);
  // The texture of its own stays.
  EXPECT_EQ(Load(dir / "img/hero.png"), own);

  // Unmounting clears the pages and entries and marks the index not ready.
  Atlas_Unmount(&rm->atlas);
  EXPECT_FALSE(rm->atlas.ready);
  EXPECT_TRUE(rm->atlas.pages.empty());
  EXPECT_TRUE(rm->atlas.entries.empty());
}

// Text that is not an object still marks the index ready but empty, so lookups fail instead of
// re-parsing; a null manager also fails.
TEST_F(ResourceManagerTest, AtlasTextThatIsNotAnObjectLeavesAnEmptyReadyIndex) {
  Atlas_Parse(&rm->atlas, "[1, 2, 3]");
  EXPECT_TRUE(rm->atlas.ready);
  EXPECT_TRUE(rm->atlas.pages.empty());
  Atlas_Entry entry;
  EXPECT_FALSE(Atlas_Lookup(rm.get(), "img/hero.png", &entry));
  EXPECT_FALSE(Atlas_Lookup(nullptr, "img/hero.png", &entry));
}

// `prompts:` names go through `Resource_PromptImage`: with no hook, an error is logged and null
// returned. A hook that declines a name (`xbox_b`) also gives null.
TEST_F(ResourceManagerTest, PromptsAskTheInputLayerForTheGlyph) {
  LogCapture log;
  EXPECT_EQ(Load("prompts:xbox_a"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "No button prompt prompts:xbox_a"), 1);

  Resource_PromptImage = [](ResourceManager*, std::string_view name, Image* out) {
    if (name != "prompts:xbox_a") return false;
    *out = GenImageColor(8, 8, WHITE);
    return true;
  };
  ResourceTexture* t = Load("prompts:xbox_a");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->modTime, 0);
  // The name has no separator, so the whole name is its file name.
  EXPECT_EQ(t->fileName(), "prompts:xbox_a");
  EXPECT_EQ(Load("prompts:xbox_b"), nullptr);
}

TEST_F(ResourceManagerTest, AsepriteSuffixInAnyCaseTakesTheAsepriteRoute) {
  // A decodable image under an Aseprite name is still an Aseprite file.
  WriteText(dir / "hero.ASE", "");
  WriteText(dir / "hero.Aseprite", "");
  LogCapture log;
  EXPECT_EQ(Load(dir / "hero.ASE"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Aseprite"), 1);

  // Static so the captureless hook can count its calls.
  static int calls;
  calls = 0;
  Resource_AsepriteImage = [](ResourceManager*, std::string_view, Image* out) {
    ++calls;
    *out = GenImageColor(2, 2, BLUE);
    return true;
  };
  EXPECT_NE(Load(dir / "hero.ASE"), nullptr);
  EXPECT_NE(Load(dir / "hero.Aseprite"), nullptr);
  // The suffix test ignores case, so both `.ASE` and `.Aseprite` reach the hook.
  EXPECT_EQ(calls, 2);
  Resource_AsepriteImage = [](ResourceManager*, std::string_view, Image*) { return false; };
  // The hook fails for this name, so the load gives null.
  EXPECT_EQ(Load(dir / "other.ase"), nullptr);
}

// `resource_bytes` finds packaged data by key. An absolute path under `projectDir` has that prefix
// dropped, with or without a trailing `/`, and a relative key is used as it is.
TEST_F(ResourceManagerTest, PackagedImagesLoadWithoutAFileOnDisk) {
  ScratchDir project;
  ASSERT_TRUE(WriteImage(project / "img/boxed.png", 4, 4, RED));
  auto package = PackFolder(project.path(), dir / "game.tovek");
  ASSERT_NE(package, nullptr);
  rm->package_ = package.get();
  rm->projectDir = dir / "shipped";

  std::string bytes;
  EXPECT_TRUE(resource_bytes(rm.get(), dir / "shipped/img/boxed.png", &bytes));
  EXPECT_FALSE(bytes.empty());
  EXPECT_TRUE(resource_bytes(rm.get(), "img/boxed.png", &bytes));
  rm->projectDir = dir / "shipped/";  // a trailing "/" changes nothing
  EXPECT_TRUE(resource_bytes(rm.get(), dir / "shipped/img/boxed.png", &bytes));
  rm->projectDir = dir / "shipped";

  ResourceTexture* t = Load(dir / "shipped/img/boxed.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->modTime, 0);  // never hot-reloaded
  EXPECT_EQ(Load(dir / "shipped/img/missing.png"), nullptr);

  rm->package_ = nullptr;
  // Without a package the lookup fails and also empties the output string.
  EXPECT_FALSE(resource_bytes(rm.get(), "img/boxed.png", &bytes));
  EXPECT_TRUE(bytes.empty());
}

// `Terminate` frees every record even though hero still holds two references. It also unmounts the
// atlas and empties both the cached import settings and the global import table.
TEST_F(ResourceManagerTest, TerminateFreesEverythingWhateverTheCounts) {
  ResourceTexture* a = Load(dir / "img/hero.png");
  Load(dir / "img/hero.png");
  Load(dir / "img/tree.png");
  ASSERT_NE(a, nullptr);
  Atlas_Parse(&rm->atlas, R"({"pages": [{"file": "p.png"}], "sprites": {}})");
  // Fills the import-settings cache, so the check after `Terminate` proves it was emptied.
  Asset_ImportGet(rm.get(), dir / "img/hero.png");
  Texture_Import_Entry row{"img/hero.png", Texture_Filter::Bilinear, Texture_Wrap::Clamp, false};
  Texture_ImportsSet({&row, 1});
  ResourceManager_Terminate(rm.get());
  EXPECT_TRUE(rm->textures.empty());
  EXPECT_FALSE(rm->atlas.ready);
  EXPECT_EQ(Asset_ImportsCached(), 0u);
  EXPECT_TRUE(Texture_Imports().empty());
  // The manager can be used again.
  EXPECT_NE(Load(dir / "img/hero.png"), nullptr);
}

// The file is marked 100 s in the future, yet without a window the poll returns before recording a
// poll time or touching the record; a null manager is ignored as well.
TEST_F(ResourceManagerTest, HotReloadNeedsAWindow) {
  ResourceTexture* t = Load(dir / "img/hero.png");
  int64_t before = textureCheck;
  SetModTime(dir / "img/hero.png", time(nullptr) + 100);
  ResourceManager_CheckForChanges(rm.get());
  ResourceManager_CheckForChanges(nullptr);
  EXPECT_EQ(textureCheck, before);
  EXPECT_EQ(t->gpu.id, 0u);
}

TEST_F(ResourceManagerTest, FileNamesAreTheLastComponent) {
  EXPECT_EQ(Resource_FileName("a/b/c.png"), "c.png");
  EXPECT_EQ(Resource_FileName("c.png"), "c.png");
  // Backslashes separate components too; a path ending in a separator has an empty file name.
  EXPECT_EQ(Resource_FileName("a\\b.png"), "b.png");
  EXPECT_EQ(Resource_FileName("dir/"), "");
}

// --- The game's wiring -------------------------------------------------------------

TEST(ResourceGameTest, GameBindsAndTearsDownTheResourceManager) {
  // Silences the errors this test provokes.
  Log_SetStderrLevel(LogLevel::Fatal);
  ScratchDir dir;
  WriteText(dir / "img/hero.png", "");
  Game* game = new Game();
  InitializeGame(game);
  ResourceManager* rm = &game->resourceManager;
  EXPECT_EQ(rm->loadTexture, &LoadTexture_FilePath);

  game->assetManager.projectDir = dir.path();
  Scene* scene = GameCreateScene(game, "s", true, nullptr);
  GameRun(game, 0);
  auto* sprite = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
  ASSERT_NE(sprite, nullptr);
  // Without a window only the path is kept.
  load_texture_into(sprite, "img/hero.png", &game->gameContext);
  EXPECT_EQ(sprite->filePath, "img/hero.png");
  EXPECT_EQ(sprite->texture, nullptr);
  EXPECT_TRUE(rm->textures.empty());

  // A texture the node holds is given back when the node goes.
  SharedTexture* held = nullptr;
  // Loaded directly so the node holds a reference; destroying the node must release it and clear
  // its pointer.
  ASSERT_TRUE(rm->loadTexture(rm, dir / "img/hero.png", &held));
  sprite->texture = held;
  TextureNode_Destroy(sprite, &game->gameContext);
  EXPECT_EQ(sprite->texture, nullptr);
  EXPECT_TRUE(rm->textures.empty());

  // Whatever is still held when the game ends is freed with it.
  ASSERT_TRUE(rm->loadTexture(rm, dir / "img/hero.png", &held));
  // Frees the record still held by this last load along with the game.
  GameTerminate(game);
  // Frees the temporary allocations made during the run.
  Temp_FreeAll();
  Log_SetStderrLevel(LogLevel::Info);
}
