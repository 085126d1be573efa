// Zoomed-out canvas drawing from chunk images, drawn into a texture and read
// back: the images show what the tiles drawn one by one show (opaque and
// half-transparent tiles alike), and an edit makes again only the image of
// the chunk it touched.

#include <gtest/gtest.h>

#include <raylib.h>

#include <cstdlib>
#include <memory_resource>
#include <string>

#include "editor/level/level_canvas_chunks.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "tests/editor/gui_test_window.h"

namespace {

constexpr int CHUNK_CELLS = 256;  // cells on a side: two chunks of 128 tiles
constexpr int CHUNK_GRID = 16;
constexpr float CHUNK_ZOOM = 1.0f / 16;  // a cell is one screen pixel
constexpr int CHUNK_SIDE = CHUNK_CELLS * CHUNK_GRID / 16;

// A Tiles layer of CHUNK_CELLS x CHUNK_CELLS over a tileset of four flat colours
// (tiles 0..3: red, green, blue, white), filled in blocks of 32 x 32 cells.
std::string chunk_test_project() {
  return R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 16, "tileGridSize": 16}],
    "layers": [{"uid": 1, "identifier": "Decor", "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1}]},
  "levels": [{"identifier": "L", "worldX": 0, "worldY": 0, "pxWid": 4096, "pxHei": 4096, "layerInstances": [
    {"layerDefUid": 1, "__cWid": 256, "__cHei": 256, "gridTiles": []}]}]})";
}

Texture2D chunk_flat_tileset() {
  Image image = GenImageColor(64, 16, BLANK);
  const Color colours[4] = {RED, GREEN, BLUE, WHITE};
  for (int t = 0; t < 4; ++t) ImageDrawRectangle(&image, t * 16, 0, 16, 16, colours[t]);
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

int chunk_block_tile(int x, int y) { return (x / 32 + y / 32) % 4; }

class LevelCanvasChunks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GuiTest_OpenWindow(320, 240, "canvas chunks"); }
  static void TearDownTestSuite() { GuiTest_CloseWindow(); }
  void SetUp() override {
    if (!IsWindowReady()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    GlobalLevel = Level_State{};
    GlobalLevel.zoom = CHUNK_ZOOM;
    GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(chunk_test_project(), "game/world.ldtk", std::pmr::new_delete_resource());
    ASSERT_NE(GlobalLevel.doc, nullptr);
    for (int y = 0; y < CHUNK_CELLS; ++y)
      for (int x = 0; x < CHUNK_CELLS; ++x) ASSERT_TRUE(Ldtk_Doc_SetTile(GlobalLevel.doc, 0, 0, x, y, chunk_block_tile(x, y), 0, false));
    // One block of half-transparent tiles.
    for (Ldtk_DocTile& tile : layer().gridTiles)
      if (tile.coord % CHUNK_CELLS >= 160 && tile.coord % CHUNK_CELLS < 192 && tile.coord / CHUNK_CELLS < 32) tile.a = 0.5;
    Ldtk_Doc_Mark(GlobalLevel.doc);
    texture = chunk_flat_tileset();
  }
  void TearDown() override {
    level_chunks_reset();
    if (texture.id) UnloadTexture(texture);
    if (GlobalLevel.doc) Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
  }
  Ldtk_DocLayer& layer() { return GlobalLevel.doc->levels[0].layers[0]; }
  const Ldtk_TilesetCache* tileset() { return Ldtk_Doc_LayerTileset(GlobalLevel.doc, &layer()); }
  // The whole level drawn at CHUNK_ZOOM over grey into a CHUNK_SIDE x CHUNK_SIDE texture, from
  // chunk images or tile by tile; read back top row first.
  Image draw(bool chunks) {
    const Level_ViewRect view{0, 0, float(CHUNK_CELLS * CHUNK_GRID), float(CHUNK_CELLS * CHUNK_GRID)};
    if (chunks) level_chunks_prepare(0, 0, texture, tileset(), {0, 0}, view);
    RenderTexture2D target = LoadRenderTexture(CHUNK_SIDE, CHUNK_SIDE);
    BeginTextureMode(target);
    ClearBackground(GRAY);
    Camera2D camera{};
    camera.zoom = CHUNK_ZOOM;
    BeginMode2D(camera);
    if (chunks) {
      EXPECT_TRUE(level_chunks_draw(0, 0, {0, 0}, view, 1));
    } else {
      for (const Ldtk_DocTile& tile : layer().gridTiles)
        DrawTexturePro(texture, Rectangle{float(tile.src[0]), float(tile.src[1]), CHUNK_GRID, CHUNK_GRID},
                       Rectangle{float(tile.px[0]), float(tile.px[1]), CHUNK_GRID, CHUNK_GRID}, Vector2{0, 0}, 0,
                       Color{255, 255, 255, (unsigned char)(tile.a * 255)});
    }
    EndMode2D();
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&image);
    UnloadRenderTexture(target);
    return image;
  }
  static void expect_near(Color a, Color b, const std::string& where) {
    EXPECT_LE(std::abs(a.r - b.r), 4) << where;
    EXPECT_LE(std::abs(a.g - b.g), 4) << where;
    EXPECT_LE(std::abs(a.b - b.b), 4) << where;
  }
  Texture2D texture{};
};

}  // namespace

TEST_F(LevelCanvasChunks, ImagesShowWhatTheTilesShow) {
  ASSERT_TRUE(level_chunks_apply(tileset(), CHUNK_ZOOM));
  EXPECT_FALSE(level_chunks_apply(tileset(), 1));
  Image tiles = draw(false);
  Image chunks = draw(true);
  // The centre of every block (a cell is a pixel), the half-transparent
  // block among them.
  for (int by = 0; by < CHUNK_CELLS / 32; ++by)
    for (int bx = 0; bx < CHUNK_CELLS / 32; ++bx) {
      const int x = bx * 32 + 16, y = by * 32 + 16;
      expect_near(GetImageColor(chunks, x, y), GetImageColor(tiles, x, y), std::to_string(x) + "," + std::to_string(y));
    }
  const Color half = GetImageColor(chunks, 176, 16);  // tile 1 (green) at half over grey
  EXPECT_GT(half.g, 150);
  EXPECT_LT(half.g, 220);
  UnloadImage(tiles);
  UnloadImage(chunks);
  EXPECT_EQ(level_chunks_made(), 4);
}

TEST_F(LevelCanvasChunks, AnEditMakesAgainOnlyTheImageItTouched) {
  Image first = draw(true);
  UnloadImage(first);
  const int64_t made = level_chunks_made();
  // Nothing changed: nothing is made again, even after a change elsewhere.
  Image again = draw(true);
  UnloadImage(again);
  Ldtk_Doc_Mark(GlobalLevel.doc);
  Image marked = draw(true);
  UnloadImage(marked);
  EXPECT_EQ(level_chunks_made(), made);
  // A tile of the bottom-right chunk turns white.
  ASSERT_TRUE(Ldtk_Doc_SetTile(GlobalLevel.doc, 0, 0, 200, 200, 3, 0, false));
  Ldtk_Doc_MarkLogged(GlobalLevel.doc);
  Image edited = draw(true);
  EXPECT_EQ(level_chunks_made(), made + 1);
  const Color white = GetImageColor(edited, 200, 200);
  EXPECT_GT(white.r, 200);
  EXPECT_GT(white.g, 200);
  EXPECT_GT(white.b, 200);
  UnloadImage(edited);
}
