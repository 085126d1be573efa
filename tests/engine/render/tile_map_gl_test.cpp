// Tile maps drawn through a real OpenGL context: what the chunk cache draws
// matches drawing every cell, edits redraw one chunk, and the cache keeps to
// its capacity and its frames.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/render/camera_node.h"
#include "engine/render/render_kinds.h"
#include "engine/render/tile_cache.h"
#include "engine/render/tile_map_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/aseprite_resource.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/sprites/aseprite_writer.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int TILE_MAP_W = 1024, TILE_MAP_H = 640;  // 64 x 40 cells of 16 px: enough for the chunk path at zoom 1

// Each test gets a scene with a camera and the four-tile texture. It compares a frame drawn
// through the engine with CellByCell, which draws the same view one cell at a time.
class TileMapGlTest : public GlSceneTest<TILE_MAP_W, TILE_MAP_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    // After a fatal failure in the base setup the fixture is not usable, so the texture and camera
    // are not created.
    if (HasFatalFailure()) return;
    tileset.gpu = FourTilesTexture();
    camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
  }
  void TearDown() override {
    GlSceneTest::TearDown();
    // The texture is unloaded only after the base teardown, so the scene and any map pointing at
    // the tileset are gone first.
    UnloadTexture(tileset.gpu);
  }

  // Builds a columns × rows map of 16 px cells on the shared tileset. TileMapNode_Layout runs
  // before any cell is set so that the tiles array is sized for the grid. Each cell gets (c*7 +
  // r*3) % 5 - 1, a value from -1 (empty) to 3, so empty cells mix with all four tiles. For
  // example, cell (2, 1) gets (14 + 3) % 5 - 1 = 1.
  TileMapNode* Map(int64_t columns, int64_t rows) {
    auto* map = static_cast<TileMapNode*>(Node_CreateByTypeName(scene, "TileMapNode", nullptr));
    map->tileset = &tileset;
    map->tileSize[0] = map->tileSize[1] = 16;
    map->mapSize[0] = columns;
    map->mapSize[1] = rows;
    map->tint = Color{255, 220, 160, 255};
    TileMapNode_Layout(map);
    for (int64_t r = 0; r < rows; ++r) {
      for (int64_t c = 0; c < columns; ++c) TileMapNode_Set(map, c, r, (int32_t)((c * 7 + r * 3) % 5) - 1);
    }
    return map;
  }
  // Looks at world (x, y) at a zoom; the quarter pixel keeps samples off texel edges.
  void Look(float x, float y, float zoom) {
    // Position, target and current values are set together, so the camera has no distance left to
    // move toward its target.
    camera->position = camera->targetPosition = camera->currentPosition = Vector2{x + 0.25f, y + 0.25f};
    camera->zoom = camera->targetZoom = camera->currentZoom = zoom;
  }
  // The same view with every visible cell drawn on its own.
  Image CellByCell(TileMapNode* map) {
    Render_Camera view;
    // The view comes from the scene's camera, so after Look it is the same view the engine's own
    // frame used.
    EXPECT_TRUE(Render_SceneCamera(scene, Vector2{TILE_MAP_W, TILE_MAP_H}, &view));
    BeginTextureMode(target);
    ClearBackground(BLACK);
    BeginMode2D(view.view);
    // A null view makes tilemap_visible_cells return every cell of the map, so the whole grid is
    // drawn cell by cell, whatever the camera shows.
    draw_cells(map, tilemap_tileset_columns(map), tilemap_visible_cells(map, nullptr), TileMap_DrawMode::World);
    EndMode2D();
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    // Read-back rows come bottom first; flipping puts them top to bottom.
    ImageFlipVertical(&image);
    return image;
  }
  // Pixels differing by more than 2 in some channel; both images are unloaded.
  static int Differences(Image a, Image b) {
    int n = CountDifferences(a, b);
    UnloadImage(a);
    UnloadImage(b);
    return n;
  }

  SharedTexture tileset;
  CameraNode* camera = nullptr;
};

}  // namespace

// Covers two views at zoom 1 at different offsets and one at zoom 0.5. Each view must build at
// least one chunk and still match the cell drawing with no differing pixel.
TEST_F(TileMapGlTest, ChunksDrawTheSamePixelsAsCells) {
  struct Case {
    float x, y, zoom;
  } cases[] = {{700, 420, 1}, {1333, 801, 1}, {2000, 1500, 0.5f}};
  TileMapNode* map = Map(200, 150);
  for (const Case& c : cases) {
    Look(c.x, c.y, c.zoom);
    // The build count is read before the frame. If the view had fallen back to drawing cells, the
    // count would not grow.
    int64_t builds = TileCache_Builds();
    Image cached = FrameImage();
    EXPECT_GT(TileCache_Builds(), builds) << c.x;  // the chunk path was taken
    EXPECT_EQ(Differences(cached, CellByCell(map)), 0) << c.x;
  }
}

// The first two frames settle the cache, so the build count taken afterwards isolates the effect
// of the edit.
TEST_F(TileMapGlTest, OneEditRedrawsOnlyItsChunk) {
  TileMapNode* map = Map(200, 150);
  Look(700, 420, 1);
  DrawFrame();
  int64_t builds = TileCache_Builds();
  DrawFrame();
  EXPECT_EQ(TileCache_Builds(), builds);  // nothing changed: nothing redrawn
  // The new value always differs from the old one (0 becomes 1, anything else becomes 0). Without
  // that, Set would ignore the write.
  TileMapNode_Set(map, 40, 30, TileMapNode_Get(map, 40, 30) == 0 ? 1 : 0);
  Image cached = FrameImage();
  // Exactly one build happens, because with 32-cell chunks for 16 px tiles, cell (40, 30) lies
  // only in chunk (1, 0).
  EXPECT_EQ(TileCache_Builds(), builds + 1);
  EXPECT_EQ(Differences(cached, CellByCell(map)), 0);
}

// The first frame fills the cache to TILE_CACHE_CAPACITY and still matches the cell drawing, so
// the chunks beyond the capacity are drawn as cells. The second frame builds nothing, so cached
// chunks are not evicted and rebuilt every frame.
TEST_F(TileMapGlTest, AViewBeyondTheCapacityDrawsTheRestAsCellsWithoutThrashing) {
  TileMapNode* map = Map(640, 400);  // 20 x 13 chunks, all in view at zoom 0.1
  // The map is 10240 × 6400 px with its centre at (5120, 3200). At zoom 0.1 the 1024 × 640 target
  // shows exactly that much world, so every chunk is in view.
  Look(5120, 3200, 0.1f);
  Image first = FrameImage();
  EXPECT_EQ(TileCache_Count(), TILE_CACHE_CAPACITY);
  EXPECT_EQ(Differences(first, CellByCell(map)), 0);
  int64_t builds = TileCache_Builds();
  DrawFrame();
  EXPECT_EQ(TileCache_Builds(), builds);
}

// Calls the cache directly. A chunk with version 5 can be drawn only with that version and only in
// a frame in which it was ensured. Ensuring it again in a later frame with the same version only
// stamps it, without running the build callback.
TEST_F(TileMapGlTest, ChunksAreDrawnOnlyInTheFrameTheyWerePreparedIn) {
  TileMapNode* map = Map(64, 64);
  Tile_Chunk_Key key{map, map, 0, 0, 0};
  int built = 0;
  // The callback counts its runs through the data pointer, so `built` tells how often the chunk's
  // content was drawn.
  TileCache_Ensure(key, 5, 64, 64, [](void* data, const Tile_Chunk_Key&) { ++*static_cast<int*>(data); }, &built);
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(TileCache_Draw(key, 5, WHITE, Rectangle{0, 0, 64, 64}, Rectangle{0, 0, 64, 64}, 0, 1));
  // A different version counts as stale, so the draw is refused.
  EXPECT_FALSE(TileCache_Draw(key, 6, WHITE, Rectangle{0, 0, 64, 64}, Rectangle{0, 0, 64, 64}, 0, 1));
  // A new frame starts here. The chunk's stamp from the earlier frame no longer permits drawing.
  TileCache_Prepare(nullptr, nullptr, Vector2{}, Vector2{});  // the next frame, not prepared
  EXPECT_FALSE(TileCache_Draw(key, 5, WHITE, Rectangle{0, 0, 64, 64}, Rectangle{0, 0, 64, 64}, 0, 1));
  TileCache_Ensure(key, 5, 64, 64, [](void* data, const Tile_Chunk_Key&) { ++*static_cast<int*>(data); }, &built);
  EXPECT_EQ(built, 1);  // current: stamped, not redrawn
  EXPECT_TRUE(TileCache_Draw(key, 5, WHITE, Rectangle{0, 0, 64, 64}, Rectangle{0, 0, 64, 64}, 0, 1));
}

// Removing the map only queues it. The chunks leave the cache once ProcessNodeQueues destroys the
// map.
TEST_F(TileMapGlTest, DestroyingTheMapRemovesItsChunks) {
  TileMapNode* map = Map(200, 150);
  Look(700, 420, 1);
  DrawFrame();
  // This assertion ensures there were chunks to remove, so the final count of zero means
  // something.
  ASSERT_GT(TileCache_Count(), 0u);
  SceneRemoveNode(scene, map);
  ProcessNodeQueues(scene->manager, &game->gameContext);
  EXPECT_EQ(TileCache_Count(), 0u);
}

// The 30 × 20 cell map is 480 × 320 px and sits fully in view with the camera at its centre, yet
// the build counter must stay unchanged.
TEST_F(TileMapGlTest, SmallViewsAndMaterialsDrawCellByCell) {
  TileMapNode* map = Map(30, 20);  // 600 cells: below the chunk threshold
  Look(240, 160, 1);
  int64_t builds = TileCache_Builds();
  Image direct = FrameImage();
  EXPECT_EQ(TileCache_Builds(), builds);
  EXPECT_EQ(Differences(direct, CellByCell(map)), 0);
}

namespace {

// A 4 px tile map layer "ground" over three 4 × 4 tiles (red 100, 150, 200);
// `cells` are the cel's 3 × 2 raw tile values.
std::string TilemapFile(const std::vector<uint32_t>& cells) {
  using namespace ase_test;
  // Builds the file in memory as a 16 × 16 image with one frame holding a layer, a tileset of
  // three 4 px tiles and a tile cel.
  File f;
  f.width = f.height = 16;
  f.AddFrame().chunks = {
      Layer("ground", 1, 2, 0, 0, 255, 0),
      Tileset(0, 2 | 4, 3, 4, 4, "ts", Fill(16, 0, 0, 0, 0) + Fill(16, 150, 0, 0) + Fill(16, 200, 0, 0)),
      ase_test::CelTiles(0, 4, 0, 3, 2, 32, cells),
  };
  return f.Write();
}

std::vector<std::string>* warnings = nullptr;
// Keeps only warnings, and only while a test points `warnings` at a vector. Otherwise every
// message is dropped.
void keep_warning(int level, std::string_view message) {
  if (warnings && level == SCRIPT_WARNING) warnings->emplace_back(message);
}

}  // namespace

// A map bound to the "ground" layer takes its tile size, grid, cells and an atlas of the tiles it
// uses from the file, and rebuilds colliders because it is solid. A sync with no change keeps
// everything as it is. After the file is rewritten and rechecked, the map follows the new content.
TEST_F(TileMapGlTest, AsepriteLayerGivesTheGridAndFollowsReloads) {
  ScratchDir dir;
  std::string path = dir / "level.aseprite";
  WriteText(path, TilemapFile({1, 2, 0, 0, 0x20000001, 1}));
  auto* map = static_cast<TileMapNode*>(Node_CreateByTypeName(scene, "TileMapNode", nullptr));
  map->tilesetPath = Node_CopyString(map, path);
  map->asepriteLayer = Node_CopyString(map, "ground");
  map->solid = true;
  map->isReady = true;
  TileMapNode_SyncAseprite(map, &game->gameContext);
  ASSERT_NE(map->tileset, nullptr);
  EXPECT_EQ(map->tileset->gpu.width, 8);  // three references: 2 × 2 tiles of 4 px
  EXPECT_EQ(map->tileset->gpu.height, 8);
  EXPECT_EQ(map->tileSize[0], 4);
  EXPECT_EQ(map->mapSize[0], 4);  // 3 columns after one whole tile of offset
  EXPECT_EQ(map->mapSize[1], 2);
  // Row 0 reads -1, 0, 1, -1 and row 1 reads -1, -1, 2, 0. The offset column is empty, raw 0
  // becomes -1, and the three distinct non-zero raw values become atlas entries 0, 1 and 2 in the
  // order they appear.
  EXPECT_EQ(std::vector<int32_t>(map->tiles.begin(), map->tiles.end()), (std::vector<int32_t>{-1, 0, 1, -1, -1, -1, 2, 0}));
  ASSERT_NE(map->staticBody, nullptr);  // solid maps rebuild their colliders
  // One box per horizontal run gives two boxes: cells 1 to 2 of row 0 and cells 2 to 3 of row 1.
  EXPECT_EQ(map->staticBody->shapes.size(), 2u);

  // Nothing changed: the same texture and no new colliders.
  SharedTexture* before = map->tileset;
  StaticBodyNode* body = map->staticBody;
  TileMapNode_SyncAseprite(map, &game->gameContext);
  EXPECT_EQ(map->tileset, before);
  EXPECT_EQ(map->staticBody, body);

  WriteText(path, TilemapFile({2, 2, 2, 0, 0, 0}));
  // The modification time is set 10 s ahead so the change check sees the file as newer, even if
  // the rewrite happened in the same second.
  SetModTime(path, time(nullptr) + 10);
  Ase_CheckForChanges(&game->resourceManager);
  TileMapNode_SyncAseprite(map, &game->gameContext);
  // Only raw 2 is used now, so it becomes atlas entry 0 in row 0's three cel columns, and the
  // atlas is a single 4 × 4 tile.
  EXPECT_EQ(std::vector<int32_t>(map->tiles.begin(), map->tiles.end()), (std::vector<int32_t>{-1, 0, 0, 0, -1, -1, -1, -1}));
  EXPECT_EQ(map->tileset->gpu.width, 4);  // one reference
  EXPECT_EQ(map->tileset->gpu.height, 4);
  EXPECT_EQ(map->aseVersion, map->aseRes->version);
}

// A layer name the file does not have leaves the grid and the fixture's tileset untouched. It
// warns once, and the second sync of the same file version stays silent.
TEST_F(TileMapGlTest, AMissingAsepriteLayerWarnsOncePerVersionAndKeepsTheGrid) {
  ScratchDir dir;
  std::string path = dir / "level.aseprite";
  WriteText(path, TilemapFile({1, 1, 1, 1, 1, 1}));
  TileMapNode* map = Map(5, 4);
  map->tilesetPath = Node_CopyString(map, path);
  map->asepriteLayer = Node_CopyString(map, "walls");
  std::vector<int32_t> cells(map->tiles.begin(), map->tiles.end());
  std::vector<std::string> seen;
  warnings = &seen;
  // The previous sink is restored before any ASSERT can return early, so a failing check cannot
  // leave keep_warning installed.
  Script_LogSink saved = scriptLogSink;
  scriptLogSink = keep_warning;
  TileMapNode_SyncAseprite(map, &game->gameContext);
  TileMapNode_SyncAseprite(map, &game->gameContext);
  scriptLogSink = saved;
  warnings = nullptr;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "TileMap TileMap: " + path + " has no tilemap layer \"walls\"");
  EXPECT_EQ(std::vector<int32_t>(map->tiles.begin(), map->tiles.end()), cells);
  EXPECT_EQ(map->tileset, &tileset);
}
