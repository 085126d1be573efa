// Zoomed-out canvas drawing from chunk images, drawn into a texture and read
// back: the images show what the tiles drawn one by one show (opaque and
// half-transparent tiles alike), and an edit makes again only the image of
// the chunk it touched.

#include <gtest/gtest.h>

#include <raylib.h>

#include <cstdlib>
#include <functional>
#include <memory_resource>
#include <string>
#include <vector>

#include "editor/level/level_canvas_chunks.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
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

// How many pixels of two images of one size differ in any channel (all
// when the sizes differ).
int chunk_differing_pixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const Color p = GetImageColor(a, x, y), q = GetImageColor(b, x, y);
      differ += p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a;
    }
  return differ;
}

// A window for the suites that draw the canvas's images, and the level
// state and images a test leaves cleared after it.
class LevelCanvasWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GuiTest_OpenWindow(320, 240, "canvas images"); }
  static void TearDownTestSuite() { GuiTest_CloseWindow(); }
  void TearDown() override {
    level_chunks_reset();
    if (GlobalLevel.doc) Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
  }
  // Ends drawing into the target and reads it back top row first.
  static Image finish(RenderTexture2D target) {
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&image);
    UnloadRenderTexture(target);
    return image;
  }
};

class LevelCanvasChunks : public LevelCanvasWindow {
 protected:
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
    LevelCanvasWindow::TearDown();
    if (texture.id) UnloadTexture(texture);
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
    return finish(target);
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

// After each edit of a table the images, some made again over the edit's
// part only, are those made afresh, texel for texel.
TEST_F(LevelCanvasChunks, ImagesMadeAgainOverAnEditsPartAreThoseMadeAfresh) {
  struct Edit {
    const char* name;
    std::function<void()> apply;
  };
  Ldtk_Doc* doc = GlobalLevel.doc;
  const std::vector<Edit> edits = {
      {"one tile", [&] { Ldtk_Doc_SetTile(doc, 0, 0, 40, 40, 3, 0, false); }},
      {"a flipped tile", [&] { Ldtk_Doc_SetTile(doc, 0, 0, 41, 40, 1, 3, false); }},
      {"a stacked tile over a half-transparent one", [&] { Ldtk_Doc_SetTile(doc, 0, 0, 170, 5, 2, 0, true); }},
      {"tiles removed on both sides of a chunk edge",
       [&] {
         for (int y = 120; y < 136; ++y) Ldtk_Doc_SetTile(doc, 0, 0, 127 + y % 2, y, -1, 0, false);
       }},
      {"a row of tiles across the level", [&] {
         for (int x = 0; x < CHUNK_CELLS; x += 3) Ldtk_Doc_SetTile(doc, 0, 0, x, 200, x % 4, 0, false);
       }},
  };
  Image first = draw(true);
  UnloadImage(first);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    const int64_t made = level_chunks_made();
    edit.apply();
    Image kept = draw(true);
    EXPECT_GT(level_chunks_made(), made);
    level_chunks_reset();
    Image fresh = draw(true);
    EXPECT_EQ(chunk_differing_pixels(kept, fresh), 0);
    UnloadImage(kept);
    UnloadImage(fresh);
  }
}

// The order images are given up in, least recently drawn first, never one
// drawn in the current frame.
TEST(LevelChunkLru, GivesUpTheLeastRecentlyDrawnFirstAndKeepsTheCurrentFrames) {
  Level_ChunkLru lru;
  lru.add(1, 100, 1);
  lru.add(2, 100, 2);
  lru.add(3, 100, 3);
  EXPECT_EQ(lru.bytes(), 300);
  // Room for 100 more under 300: the oldest goes.
  EXPECT_EQ(lru.evict(100, 300, 4), (std::vector<uint64_t>{1}));
  lru.add(4, 100, 4);
  // Drawing 2 again makes 3 the oldest; room for 200 more gives up 3 and 2.
  lru.drawn(2, 5);
  EXPECT_EQ(lru.evict(200, 300, 6), (std::vector<uint64_t>{3, 4}));
  EXPECT_EQ(lru.bytes(), 100);
  lru.add(5, 100, 6);
  lru.add(6, 100, 6);
  // Everything left was drawn in frame 6 but 2: only 2 can go, and the
  // cache then stays over the cap.
  EXPECT_EQ(lru.evict(300, 100, 6), (std::vector<uint64_t>{2}));
  EXPECT_EQ(lru.bytes(), 200);
  EXPECT_TRUE(lru.evict(100, 100, 6).empty());
  // Among those of one frame the older key goes first.
  EXPECT_EQ(lru.evict(0, 100, 7), (std::vector<uint64_t>{5}));
  lru.remove(6);
  EXPECT_EQ(lru.bytes(), 0);
  EXPECT_EQ(lru.size(), 0u);
}

// With room for two images, looking at one chunk after another keeps the
// two drawn last and makes a chunk's image again when it comes back; a view
// that needs more keeps them all while it is drawn.
TEST_F(LevelCanvasChunks, ImagesPastTheCapGoLeastRecentlyDrawnFirst) {
  const int64_t image = 256 * 256 * 4;
  level_chunks_set_cap(2 * image);
  const float span = 128.0f * CHUNK_GRID;
  auto look = [&](int cx, int cy) {
    level_chunks_begin_frame();
    const Level_ViewRect view{cx * span + 1, cy * span + 1, (cx + 1) * span - 1, (cy + 1) * span - 1};
    level_chunks_prepare(0, 0, texture, tileset(), {0, 0}, view);
    EXPECT_TRUE(level_chunks_draw(0, 0, {0, 0}, view, 1));
  };
  struct Step {
    int cx, cy;
    int64_t made;   // images made in all
    int64_t bytes;  // kept after the step
  };
  const Step steps[] = {{0, 0, 1, image},     {1, 0, 2, 2 * image}, {0, 1, 3, 2 * image},
                        {1, 0, 3, 2 * image}, {0, 0, 4, 2 * image}, {0, 1, 5, 2 * image}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.cx) + "," + std::to_string(step.cy));
    look(step.cx, step.cy);
    EXPECT_EQ(level_chunks_made(), step.made);
    EXPECT_EQ(level_chunks_bytes(), step.bytes);
  }
  // The whole level: four images, all kept while they are drawn.
  level_chunks_begin_frame();
  Image whole = draw(true);
  UnloadImage(whole);
  EXPECT_EQ(level_chunks_bytes(), 4 * image);
  EXPECT_EQ(level_chunks_made(), 7);
}

namespace {

// An IntGrid layer of 96 x 64 cells with three coloured values in stripes,
// shown as one image of a texel a cell.
class LevelCanvasCells : public LevelCanvasWindow {
 protected:
  void SetUp() override {
    if (!IsWindowReady()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    std::string csv;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) csv += std::string(x || y ? "," : "") + std::to_string((x / 7 + y / 5) % 4);
    GlobalLevel = Level_State{};
    GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(R"({"defs": {"layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16,
        "intGridValues": [{"value": 1, "color": "#FF0000"}, {"value": 2, "color": "#00FF00"}, {"value": 3, "color": "#0000FF"}]}]},
      "levels": [{"pxWid": 1536, "pxHei": 1024, "layerInstances": [
        {"layerDefUid": 1, "__cWid": 96, "__cHei": 64, "intGridCsv": [)" + csv + "]}]}]}",
                                              "game/cells.ldtk", std::pmr::new_delete_resource());
    ASSERT_NE(GlobalLevel.doc, nullptr);
  }
  // The values' image drawn a pixel a cell over black, read back top row
  // first.
  static Image draw() {
    RenderTexture2D target = LoadRenderTexture(W, H);
    BeginTextureMode(target);
    ClearBackground(BLACK);
    Camera2D camera{};
    camera.zoom = 1.0f / 16;
    BeginMode2D(camera);
    EXPECT_TRUE(level_cells_draw(0, 0, {0, 0}, 0.35f));
    EndMode2D();
    return finish(target);
  }
  static constexpr int W = 96, H = 64;
};

}  // namespace

// After each edit of a table the values' image, brought up to date over the
// edit's box where the edit logged one, is the one made afresh; a cell edit
// reads only its box.
TEST_F(LevelCanvasCells, AnEditedImageIsTheOneMadeAfresh) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  struct Edit {
    const char* name;
    std::function<void()> apply;
    int64_t read;  // cells the image reads again; -1 for every cell
  };
  std::vector<uint8_t> mask(W * H, 0);
  for (int y = 10; y < 20; ++y)
    for (int x = 30; x < 50; ++x) mask[size_t(y * W + x)] = (x + y) % 3 != 0;
  const std::vector<Edit> edits = {
      {"a painted cell", [&] { Ldtk_Doc_SetIntGrid(doc, 0, 0, 5, 6, 3); }, 1},
      {"a stroke of cells", [&] {
         Ldtk_Doc_BeginCells(doc, 0, 0, "Paint");
         for (int x = 10; x < 20; ++x) Ldtk_Doc_SetIntGrid(doc, 0, 0, x, 30 + x % 2, 1);
         Ldtk_Doc_EndCells(doc);
       }, 10},
      {"a filled area", [&] { Ldtk_Doc_SetIntGridArea(doc, 0, 0, 30, 10, 49, 19, 2, mask.data()); }, 200},
      {"an erased rectangle", [&] { Ldtk_Doc_SetIntGridArea(doc, 0, 0, 60, 40, 95, 63, 0); }, 36 * 24},
      {"the stroke undone", [&] { Ldtk_Doc_Undo(doc); }, -1},
      {"a cell painted after the undo", [&] { Ldtk_Doc_SetIntGrid(doc, 0, 0, 95, 63, 1); }, 1},
  };
  Image start = draw();
  UnloadImage(start);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    const int64_t read = level_cells_read();
    edit.apply();
    Image kept = draw();
    EXPECT_EQ(level_cells_read() - read, edit.read < 0 ? int64_t(W * H) : edit.read);
    level_chunks_reset();
    Image fresh = draw();
    EXPECT_EQ(chunk_differing_pixels(kept, fresh), 0);
    UnloadImage(kept);
    UnloadImage(fresh);
  }
}
