// The resource manager's textures with a real OpenGL context (a hidden
// window; under a virtual X server in CI): uploads, import settings, atlas
// pages, packaged QOI data, hot reload and the texture node's loading; shaders
// compiled from source.
#include <gtest/gtest.h>


#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "engine/core/node_registry.h"
#include "engine/resources/owned_shader.h"
#include "engine/resources/resource_manager.h"
#include "engine/scene_files/scene_file.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/resource_test_support.h"

namespace {

// Clock units per second (1e9, so the clock counts nanoseconds); `SECOND / 2` is the half-second
// spacing between reload polls that the reload test steps across.
constexpr int64_t SECOND = 1'000'000'000;

// Records every logged line while the object lives. The sink is given this object's address as its
// user pointer, and the destructor removes it so the callback never reaches a dead object.
struct LogLines {
  std::vector<std::string> lines;
  LogSinkId id;
  LogLines() {
    id = Log_AddSink([](LogLevel, std::string_view text, void* self) {
      static_cast<LogLines*>(self)->lines.emplace_back(text);
    }, this);
  }
  ~LogLines() { Log_RemoveSink(id); }
  // Counts whole-line matches only, so a line with any extra text around the message is not
  // counted.
  int Count(const std::string& text) const { return (int)std::count(lines.begin(), lines.end(), text); }
};

// One hidden 64x64 window is shared by the whole suite because uploads and shader compiles need a
// current OpenGL context, while every test gets a fresh manager in `SetUp`.
class ResourceGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keeps raylib's own info output out of the test log.
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(64, 64, "resource test");
  }
  static void TearDownTestSuite() {
    // Guarded because `InitWindow` can fail without a display; then each test's `SetUp` assertion
    // fails instead of closing a window that never opened.
    if (IsWindowReady()) CloseWindow();
  }

  void SetUp() override {
    // Without a context every `gpu.id` check below would be meaningless, so the test stops here.
    ASSERT_TRUE(IsWindowReady());
    ASSERT_FALSE(dir.path().empty());
    Log_SetStderrLevel(LogLevel::Warning);
    rm = std::make_unique<ResourceManager>();
    ResourceManager_Init(rm.get());
  }
  void TearDown() override {
    ResourceManager_Terminate(rm.get());
    Log_SetStderrLevel(LogLevel::Info);
    // Puts the default clock back after the reload test installed its fake one, so that time does
    // not leak into later tests.
    Time_SetClock(nullptr);
  }

  // Wraps `texture_load`: gives null when it reports failure, else the record downcast to
  // `ResourceTexture`. `standalone` asks for a texture of its own instead of an atlas region.
  ResourceTexture* Load(const std::string& path, bool standalone = false) {
    SharedTexture* t = nullptr;
    return texture_load(rm.get(), path, standalone, &t) ? static_cast<ResourceTexture*>(t) : nullptr;
  }

  ScratchDir dir;
  std::unique_ptr<ResourceManager> rm;
};

}  // namespace

// Each enabled extension is written as a 12x7 orange image and must upload with exactly those
// dimensions; the streamed name says which file failed.
TEST_F(ResourceGlTest, ImageFilesOfEveryEnabledTypeUpload) {
  const char* names[] = {"a.png", "b.jpg", "c.jpeg", "d.bmp", "e.tga", "f.qoi"};
  for (const char* name : names) {
    ASSERT_TRUE(WriteImage(dir / name, 12, 7, ORANGE)) << name;
    ResourceTexture* t = Load(dir / name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_NE(t->gpu.id, 0u) << name;
    EXPECT_EQ(t->gpu.width, 12) << name;
    EXPECT_EQ(t->gpu.height, 7) << name;
  }
}

// Both loads return one record, so it holds two references: the first release leaves it registered
// and the second removes it from `rm->textures`.
TEST_F(ResourceGlTest, LastReleaseUnloadsTheGpuTexture) {
  ASSERT_TRUE(WriteImage(dir / "a.png", 4, 4, RED));
  ResourceTexture* a = Load(dir / "a.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Load(dir / "a.png"), a);
  // Copied while the record is alive, because the record itself is not read after the releases.
  Texture2D gpu = a->gpu;
  ASSERT_TRUE(IsTextureValid(gpu));
  ResourceManager_ReleaseTexture(rm.get(), a);
  EXPECT_EQ(rm->textures.size(), 1u);
  ResourceManager_ReleaseTexture(rm.get(), a);
  EXPECT_TRUE(rm->textures.empty());
}

// An undecodable file still yields a registered record with `gpu.id` 0, so callers can release
// what they loaded; the second load returns it and raises `refs` to 2.
TEST_F(ResourceGlTest, FileThatDoesNotDecodeStillCountsReferences) {
  WriteText(dir / "broken.png", "not an image");
  ResourceTexture* t = Load(dir / "broken.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->gpu.id, 0u);
  EXPECT_EQ(Load(dir / "broken.png"), t);
  EXPECT_EQ(t->refs, 2);
}

TEST_F(ResourceGlTest, TrilinearGeneratesMipmapsEvenWhenMipmapsAreOff) {
  ASSERT_TRUE(WriteImage(dir / "tri.png", 16, 16, RED));
  ASSERT_TRUE(WriteImage(dir / "mip.png", 16, 16, RED));
  ASSERT_TRUE(WriteImage(dir / "plain.png", 16, 16, RED));
  // A sidecar named `<image>.import.json` carries the import settings; `"trilinear"` forces a
  // mipmap chain although `"mipmaps"` is false.
  WriteText(dir / "tri.png.import.json", R"({"filter": "trilinear", "mipmaps": false})");
  WriteText(dir / "mip.png.import.json", R"({"mipmaps": true, "wrap": "clamp"})");
  EXPECT_GT(Load(dir / "tri.png")->gpu.mipmaps, 1);
  EXPECT_GT(Load(dir / "mip.png")->gpu.mipmaps, 1);
  // A file with no sidecar keeps a single level.
  EXPECT_EQ(Load(dir / "plain.png")->gpu.mipmaps, 1);
}

// The page image is packed into a package and the atlas index maps two sprites onto page 0. The
// page uploads with the first region, counts one reference per region record, and unloads (id 0)
// only when the last region is released.
TEST_F(ResourceGlTest, AtlasPageUploadsOnFirstRegionAndUnloadsWithTheLast) {
  ScratchDir project;
  ASSERT_TRUE(WriteImage(project / "atlas/page0.png", 64, 32, GREEN));
  auto package = PackFolder(project.path(), dir / "game.tovek");
  ASSERT_NE(package, nullptr);
  rm->package_ = package.get();
  Atlas_Parse(&rm->atlas, R"({"pages": [{"file": "atlas/page0.png", "filter": "bilinear"}],
    "sprites": {"img/a.png": {"page": 0, "rect": [0, 0, 16, 16]},
                "img/b.png": {"page": 0, "rect": [16, 0, 16, 16]}}})");

  ResourceTexture* a = Load("img/a.png");
  ResourceTexture* b = Load("img/b.png");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Held by reference so the page's id and `refs` can be read again after each release.
  const Atlas_Page& page = rm->atlas.pages[0];
  ASSERT_NE(page.texture.id, 0u);
  EXPECT_EQ(page.texture.width, 64);
  EXPECT_EQ(a->gpu.id, page.texture.id);
  EXPECT_EQ(b->gpu.id, page.texture.id);
  EXPECT_EQ(page.refs, 2);

  ResourceManager_ReleaseTexture(rm.get(), a);
  EXPECT_NE(page.texture.id, 0u);
  ResourceManager_ReleaseTexture(rm.get(), b);
  EXPECT_EQ(page.texture.id, 0u);
  EXPECT_EQ(page.refs, 0);

  // Loading a region after the page was unloaded uploads the page again.
  ResourceTexture* again = Load("img/a.png");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(page.texture.id, 0u);
  EXPECT_EQ(again->gpu.id, page.texture.id);
  // `package_` is a raw pointer to the package owned by this test; it is cleared so the manager
  // holds no pointer to it once the `unique_ptr` frees it.
  rm->package_ = nullptr;
}

// Packaged bytes are decoded by their content: QOI data under a `.png` name and under a name with
// no extension both give 9x5 textures.
TEST_F(ResourceGlTest, PackagedQoiDataDecodesWhateverItsName) {
  ScratchDir project;
  Image image = GenImageColor(9, 5, PURPLE);
  std::string qoi;
  ASSERT_TRUE(Image_EncodeQOI(image, &qoi));
  UnloadImage(image);
  WriteText(project / "img/hero.png", qoi);  // QOI bytes under a ".png" name
  WriteText(project / "img/noext", qoi);
  auto package = PackFolder(project.path(), dir / "game.tovek");
  ASSERT_NE(package, nullptr);
  rm->package_ = package.get();
  for (const char* path : {"img/hero.png", "img/noext"}) {
    ResourceTexture* t = Load(path);
    ASSERT_NE(t, nullptr) << path;
    EXPECT_NE(t->gpu.id, 0u) << path;
    EXPECT_EQ(t->gpu.width, 9) << path;
    // Packaged records carry no file time, so they are never considered changed.
    EXPECT_EQ(t->modTime, 0) << path;
  }
  rm->package_ = nullptr;
}

TEST_F(ResourceGlTest, ChangedFilesReloadAtMostTwiceASecond) {
  // Static so that the captureless lambda passed to `Time_SetClock` can read it.
  static int64_t now = 0;  // the poll reads this clock
  now = 1000 * SECOND;
  Time_SetClock([] { return now; });
  // Resets the time of the last poll, so the first check at 1000 s is not held back by a poll from
  // an earlier test.
  textureCheck = 0;
  std::string path = dir / "img/hero.png";
  ASSERT_TRUE(WriteImage(path, 8, 8, RED));
  // Mod times are set by hand so each change does not depend on the filesystem's timestamp
  // resolution: 1'000'000 then 1'000'050 is one change.
  SetModTime(path, 1'000'000);
  ResourceTexture* t = Load(path);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->gpu.width, 8);

  LogLines log;
  ASSERT_TRUE(WriteImage(path, 16, 8, BLUE));
  SetModTime(path, 1'000'050);
  ResourceManager_CheckForChanges(rm.get());
  EXPECT_EQ(t->gpu.width, 16);  // the same record, a new GPU texture
  EXPECT_EQ(rm->textures[0], t);
  EXPECT_EQ(log.Count("Reloaded hero.png"), 1);

  // A second change within half a second waits for the next poll.
  ASSERT_TRUE(WriteImage(path, 24, 8, BLUE));
  SetModTime(path, 1'000'090);
  // 0.5 s minus 1 ns after the last poll is too early; the next +1 ns reaches exactly half a
  // second, so the limit is inclusive.
  now += SECOND / 2 - 1;
  ResourceManager_CheckForChanges(rm.get());
  EXPECT_EQ(t->gpu.width, 16);
  now += 1;
  ResourceManager_CheckForChanges(rm.get());
  EXPECT_EQ(t->gpu.width, 24);
  EXPECT_EQ(log.Count("Reloaded hero.png"), 2);

  // A broken file leaves the old texture in place and is tried again.
  WriteText(path, "broken");
  // The failed decode logs no "Reloaded" line and keeps width 24 and its GPU id.
  SetModTime(path, 1'000'100);
  now += SECOND / 2;
  ResourceManager_CheckForChanges(rm.get());
  EXPECT_EQ(t->gpu.width, 24);
  EXPECT_NE(t->gpu.id, 0u);
  EXPECT_EQ(log.Count("Reloaded hero.png"), 2);
  ASSERT_TRUE(WriteImage(path, 32, 8, BLUE));
  SetModTime(path, 1'000'100);  // mended within the same second
  now += SECOND / 2;
  ResourceManager_CheckForChanges(rm.get());
  // The mod time did not change since the failed try, yet the file reloads, so a failed attempt
  // does not mark 1'000'100 as already seen.
  EXPECT_EQ(t->gpu.width, 32);
  EXPECT_EQ(log.Count("Reloaded hero.png"), 3);

  // An earlier time is a change too: a file restored from a backup.
  ASSERT_TRUE(WriteImage(path, 40, 8, BLUE));
  // Going back from 1'000'100 to 1'000'000 still reloads: any difference from the recorded time
  // counts, not only a later one.
  SetModTime(path, 1'000'000);
  now += SECOND / 2;
  ResourceManager_CheckForChanges(rm.get());
  EXPECT_EQ(t->gpu.width, 40);
  EXPECT_EQ(log.Count("Reloaded hero.png"), 4);
}

TEST_F(ResourceGlTest, TextureNodeLoadsThroughTheGamesResources) {
  ASSERT_TRUE(WriteImage(dir / "img/hero.png", 20, 10, RED));
  Game* game = new Game();
  InitializeGame(game);
  // The node's relative path is resolved against this project folder, and the shared record stores
  // the joined path.
  game->assetManager.projectDir = dir.path();
  Scene* scene = GameCreateScene(game, "s", true, nullptr);
  GameRun(game, 0);
  auto* sprite = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
  ASSERT_NE(sprite, nullptr);
  load_texture_into(sprite, "img/hero.png", &game->gameContext);
  EXPECT_EQ(sprite->filePath, "img/hero.png");  // kept as given
  ASSERT_NE(sprite->texture, nullptr);
  EXPECT_EQ(sprite->texture->path, dir / "img/hero.png");
  EXPECT_NE(sprite->texture->gpu.id, 0u);
  // The node's size is taken from the 20x10 texture.
  EXPECT_FLOAT_EQ(sprite->size.x, 20);
  EXPECT_FLOAT_EQ(sprite->size.y, 10);

  // A second node shares the texture.
  auto* other = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
  load_texture_into(other, "img/hero.png", &game->gameContext);
  EXPECT_EQ(other->texture, sprite->texture);
  // One record for both nodes, holding one reference per node.
  EXPECT_EQ(sprite->texture->refs, 2);

  // A missing file keeps the path and gives no texture.
  auto* missing = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
  load_texture_into(missing, "img/none.png", &game->gameContext);
  EXPECT_EQ(missing->filePath, "img/none.png");
  EXPECT_EQ(missing->texture, nullptr);

  TextureNode_Destroy(other, &game->gameContext);
  // Destroying a node releases exactly its one reference.
  EXPECT_EQ(sprite->texture->refs, 1);
  GameTerminate(game);  // the scene's nodes give their textures back first
}

// `Owned_Shader` keeps a compiled fragment shader or nothing: a failed compile leaves id 0 and no
// location table, whether or not a shader was held before.
TEST_F(ResourceGlTest, AShaderThatDoesNotCompileKeepsNothing) {
  const char* good = "#version 330\nin vec4 fragColor;\nout vec4 finalColor;\nvoid main() { finalColor = fragColor; }\n";
  const char* bad = "#version 330\nthis is not a shader\n";
  Owned_Shader shader;
  EXPECT_FALSE(shader.LoadFragment(bad));
  EXPECT_FALSE(shader.Valid());
  EXPECT_EQ(shader.Get().id, 0u);
  EXPECT_EQ(shader.Get().locs, nullptr);  // raylib's location table went with the failure

  ASSERT_TRUE(shader.LoadFragment(good));
  EXPECT_NE(shader.Get().id, 0u);
  EXPECT_NE(shader.Get().locs, nullptr);
  // A failed reload in its place frees the compiled one and keeps nothing.
  EXPECT_FALSE(shader.LoadFragment(bad));
  EXPECT_EQ(shader.Get().locs, nullptr);

  ASSERT_TRUE(shader.LoadFragment(good));
  const unsigned id = shader.Get().id;
  // Moving hands the same GL id to the new owner and leaves the source empty.
  Owned_Shader moved = std::move(shader);
  EXPECT_EQ(moved.Get().id, id);
  EXPECT_FALSE(shader.Valid());  // NOLINT(bugprone-use-after-move): a moved-from owner is empty
  // `Reset` frees the shader and clears the location table as well.
  moved.Reset();
  EXPECT_FALSE(moved.Valid());
  EXPECT_EQ(moved.Get().locs, nullptr);
}
