// Level nodes drawn through a real OpenGL context: a large layer drawn from
// cached chunks gives the same pixels as tile by tile (flips, alpha, layer
// opacity, an animated tile on top), and a 256 x 256 layer drawn tile by tile
// reaches its last tile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/node_registry.h"
#include "engine/ldtk/ldtk_draw.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/render/camera_node.h"
#include "engine/render/tile_cache.h"
#include "tests/engine/gl_test_support.h"
#include "tests/engine/ldtk/ldtk_fixtures.h"
#include "tests/engine/ldtk/ldtk_mutation.h"
#include "tests/engine/project_test_support.h"

namespace {

constexpr int LDTK_DRAW_W = 1024, LDTK_DRAW_H = 640;

double clock_seconds = 0;
double fake_clock() { return clock_seconds; }

// A project with one level of one tile layer, `columns` x `rows` cells of 16
// pixels, filled by `tile(column, row)` giving "t,f,a" (tile id, flips, alpha).
template <typename TileOf>
std::string TileProject(int columns, int rows, float opacity, TileOf tile) {
  std::string tiles;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      auto [id, flips, alpha] = tile(c, r);
      if (!tiles.empty()) tiles += ",";
      tiles += "{\"px\": [" + std::to_string(c * 16) + ", " + std::to_string(r * 16) + "], \"src\": [" +
               std::to_string(id * 16) + ", 0], \"f\": " + std::to_string(flips) + ", \"t\": " + std::to_string(id) +
               ", \"a\": " + std::to_string(alpha) + "}";
    }
  }
  return R"({"defs": {"layers": [], "tilesets": [
    {"identifier": "T", "uid": 20, "relPath": "tiles.png", "pxWid": 64, "pxHei": 16, "tileGridSize": 16,
     "spacing": 0, "padding": 0, "customData": [{"tileId": 1, "data": "anim=1,2,3\nfps: 2"}]}]},
  "worlds": [{"identifier": "W", "levels": [{"identifier": "L", "pxWid": 4096, "pxHei": 4096,
    "__bgColor": "#00000000", "layerInstances": [
    {"__identifier": "Ground", "__type": "Tiles", "__cWid": )" +
         std::to_string(columns) + ", \"__cHei\": " + std::to_string(rows) +
         R"(, "__gridSize": 16, "__opacity": )" + std::to_string(opacity) +
         R"(, "__tilesetDefUid": 20, "iid": "g", "gridTiles": [)" + tiles + "]}]}]}]}";
}

struct TileLook {
  int id;
  int flips;
  float alpha;
};

class LdtkDrawGlTest : public GlSceneTest<LDTK_DRAW_W, LDTK_DRAW_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    Image image = FourTilesImage();
    ASSERT_TRUE(ExportImage(image, (dir / "tiles.png").c_str()));
    UnloadImage(image);
    camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
    Ldtk_SetAnimationClock(fake_clock);
    clock_seconds = 1.3;  // frame 2 of the animation: tile 3
  }
  void TearDown() override {
    TileCache_SetOff(false);
    Ldtk_SetAnimationClock(nullptr);
    GlSceneTest::TearDown();
  }
  LdtkLevelNode* Level(const std::string& project) {
    std::string path = dir.Write("p.ldtk", project);
    auto* node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(scene, "LdtkLevelNode", nullptr));
    LdtkLevelNode_SetProject(node, path, "");
    EXPECT_NE(node->project, nullptr);
    EXPECT_TRUE(node->project && node->project->tilesets[0].textureLoaded);
    return node;
  }
  // Looks at world (x, y); the quarter pixel keeps samples off texel edges.
  void Look(float x, float y, float zoom) {
    camera->position = camera->targetPosition = camera->currentPosition = Vector2{x + 0.25f, y + 0.25f};
    camera->zoom = camera->targetZoom = camera->currentZoom = zoom;
  }
  static Color Pixel(Image image, int x, int y) { return static_cast<const Color*>(image.data)[y * image.width + x]; }

  TempDir dir;
  CameraNode* camera = nullptr;
};

TEST_F(LdtkDrawGlTest, CachedChunksDrawTheSamePixelsAsTileByTile) {
  // 64 x 40 = 2560 tiles; the cell at (10, 5) is the animated tile 1.
  LdtkLevelNode* node = Level(TileProject(64, 40, 0.8f, [](int c, int r) {
    if (c == 10 && r == 5) return TileLook{1, 0, 1};
    return TileLook{(c * 7 + r * 3) % 4 == 1 ? 0 : (c * 7 + r * 3) % 4, (c + r) % 4, r % 5 == 0 ? 0.5f : 1.0f};
  }));
  node->tintColor = Color{255, 220, 160, 255};
  struct Case {
    float x, y, zoom;
  } cases[] = {{512, 320, 1}, {700, 400, 1}, {512, 320, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Look(c.x, c.y, c.zoom);
    TileCache_SetOff(false);
    DrawFrame();  // chunks are prepared, then drawn from the next frame on
    int64_t builds = TileCache_Builds();
    Image cached = FrameImage();
    EXPECT_GT(TileCache_Count(), 0u);
    EXPECT_EQ(TileCache_Builds(), builds);  // drawn from chunks, not rebuilt
    TileCache_SetOff(true);
    Image direct = FrameImage();
    EXPECT_EQ(CountDifferences(cached, direct), 0);
    UnloadImage(cached);
    UnloadImage(direct);
  }

  // The animated tile is drawn over its chunk at the current frame.
  Look(512, 320, 1);
  TileCache_SetOff(false);
  DrawFrame();
  Image frame2 = FrameImage();
  clock_seconds = 0.6;  // frame 1: tile 2
  int64_t builds = TileCache_Builds();
  Image frame1 = FrameImage();
  EXPECT_EQ(TileCache_Builds(), builds);
  // Tile (10, 5) centre, x 168 y 88 in the world, (168, 88) on screen; blue
  // is 60 + 60 * tile at opacity 0.8 and tint 160.
  Color at2 = Pixel(frame2, 168, 88), at1 = Pixel(frame1, 168, 88);
  EXPECT_NEAR(at2.b, (60 + 60 * 3) * 0.8 * 160 / 255 * (128 / 255.0), 3);  // tile 3 is half transparent
  EXPECT_NEAR(at1.b, (60 + 60 * 2) * 0.8 * 160 / 255, 3);
  UnloadImage(frame2);
  UnloadImage(frame1);
  // Clocks beyond any frame count saturate: frame 1 of 3 both ways.
  for (double clock : {1e30, -1e30}) {
    clock_seconds = clock;
    Image far = FrameImage();
    EXPECT_NEAR(Pixel(far, 168, 88).b, (60 + 60 * 2) * 0.8 * 160 / 255, 3) << clock;
    UnloadImage(far);
  }
}

TEST_F(LdtkDrawGlTest, TileByTileReachesTheFarCornerOfA256Layer) {
  TileCache_SetOff(true);
  Level(TileProject(256, 256, 1, [](int c, int r) { return TileLook{c == 255 && r == 255 ? 2 : 0, 0, 1}; }));
  Look(2048, 2048, 0.15f);
  Image image = FrameImage();
  // World (4088, 4088) is the corner tile's middle: 512 + 2040 * 0.15 = 818, 320 + 306 = 626.
  EXPECT_GT(Pixel(image, 818, 626).b, 150);  // tile 2 (180), not tile 0 (60)
  EXPECT_LT(Pixel(image, 810, 626).b, 100);
  UnloadImage(image);
}


// Damaged fixtures drawn in every mode, and their layers baked into a chunk
// (the sanitizer build checks the memory).
TEST_F(LdtkDrawGlTest, DamagedFilesDrawCleanly) {
  std::mt19937 rng(20261216);
  Look(0, 0, 1);
  int drawn = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    LdtkFiles files;
    LdtkProject* p = LoadDamagedFixture(round, &rng, &files);
    if (!p) continue;
    for (LdtkTilesetDef& tileset : p->tilesets) {
      tileset.texture = SolidTexture(64, 16, Color{200, 100, 50, 255});
      tileset.textureLoaded = true;
    }
    auto* node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(scene, "LdtkLevelNode", nullptr));
    node->project = p;
    node->ownsProject = true;
    node->drawDebugColliders = node->drawDebugEntities = node->drawEntityTiles = true;
    for (int mode = 0; mode < 3; ++mode) {
      node->worldMode = mode == 1;
      node->editorPreview = mode == 2;
      node->editorShowIntGrid = mode == 2;
      node->editorHighlight = mode == 2 ? std::string_view("Collisions") : std::string_view();
      for (LdtkLevel& level : p->levels) {
        LdtkLevelNode_SetLevel(node, &level);
        DrawFrame(0.016f);
        ++drawn;
        for (LdtkLayerInstance& layer : level.layers) {
          LdtkTilesetDef* tileset = ldtk_layer_tileset(node, &layer);
          if (!tileset) continue;
          LdtkChunkSource source{&layer, tileset};
          Tile_Chunk_Key key{node, &layer, (uint64_t)p->loadId, 0, 0};
          TileCache_Ensure(key, (uint64_t)round + 1, 512, 512, [](void* data, const Tile_Chunk_Key& k) {
            ldtk_build_chunk(*static_cast<LdtkChunkSource*>(data), k);
          }, &source);
        }
      }
    }
    SceneRemoveNode(scene, node);
    DrawFrame(0);
  }
  EXPECT_GT(drawn, 100);
}


// A layer claiming a billion cells each way draws only what it stores: from
// chunks in view, tile by tile without culling, and with the editor's cell
// overlay.
TEST_F(LdtkDrawGlTest, ABillionCellLayerDrawsWhatItStores) {
  std::string project = TileProject(50, 42, 1, [](int c, int r) { return TileLook{(c + r) % 3, 0, 1}; });
  size_t at = project.find("\"__cWid\": 50, \"__cHei\": 42");
  ASSERT_NE(at, std::string::npos);
  project.replace(at, std::string("\"__cWid\": 50, \"__cHei\": 42").size(),
                  "\"__cWid\": 1e9, \"__cHei\": 1e9, \"__type\": \"IntGrid\", \"intGridCsv\": [1, 0, 2]");
  LdtkLevelNode* node = Level(project);
  ASSERT_NE(node->level, nullptr);
  ASSERT_EQ(node->level->layers[0].cWid, 1'000'000'000);
  Look(400, 336, 1);
  Image cached = FrameImage();
  EXPECT_GT(Pixel(cached, 600, 300).b, 0);  // tiles were drawn
  TileCache_SetOff(true);
  Image direct = FrameImage();
  EXPECT_EQ(CountDifferences(cached, direct), 0);
  UnloadImage(cached);
  UnloadImage(direct);
  TileCache_SetOff(false);
  node->editorPreview = node->editorShowIntGrid = true;
  node->editorHighlight = "Ground";
  DrawFrame();
  // Outside any camera nothing is culled: the whole claimed range is in view.
  BeginTextureMode(target);
  LdtkLevelNode_Render(node, &game->gameContext);
  EndTextureMode();
}

}  // namespace
