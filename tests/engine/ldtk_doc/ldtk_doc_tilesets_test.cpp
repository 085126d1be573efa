/*
 * Tests tileset edits on an LDtk document: changing the grid size, which renumbers or drops
 * painted tiles and every list of tile ids, the per-tile opacity and average-color summary,
 * replacing the image, and adding, pasting, moving and removing tilesets. Document tests load
 * TILESET_PROJECT through LdtkTestDoc and read results back from both the parsed layers and the
 * raw JSON. PixelDataByTile is a separate per-pixel reference, and the summary is checked against
 * it over several layouts and pixel formats.
 */
#include <gtest/gtest.h>

#include <raylib.h>

#include <algorithm>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// A 64 x 64 tileset of 16-px tiles (uid 5) painted by a Tiles layer with
// tiles 5 and 2, named by a rule, a tag, custom data and a saved selection.
const char* TILESET_PROJECT = R"({"nextUid": 100, "defs": {
  "tilesets": [{"__cWid": 4, "__cHei": 4, "identifier": "Ts", "uid": 5, "relPath": "ts.png", "pxWid": 64, "pxHei": 64,
    "tileGridSize": 16, "spacing": 0, "padding": 0, "enumTags": [{"enumValueId": "A", "tileIds": [2, 5]}],
    "customData": [{"tileId": 2, "data": "x"}, {"tileId": 5, "data": "y"}], "savedSelections": [{"ids": [2, 5], "mode": "Stamp"}]}],
  "layers": [{"__type": "Tiles", "identifier": "Ground", "type": "Tiles", "uid": 1, "gridSize": 16, "tilesetDefUid": 5,
    "autoRuleGroups": [{"uid": 8, "rules": [{"uid": 9, "tileRectsIds": [[2, 5]]}]}]}],
  "entities": [{"uid": 7, "tilesetId": 6, "uiTileRect": {"tilesetUid": 5, "x": 0, "y": 0, "w": 16, "h": 16}}]},
  "levels": [{"identifier": "L", "uid": 10, "pxWid": 64, "pxHei": 64, "layerInstances": [
    {"__identifier": "Ground", "__cWid": 4, "__cHei": 4, "__gridSize": 16, "__tilesetDefUid": 5, "layerDefUid": 1,
     "gridTiles": [{"px": [32, 0], "src": [32, 0], "f": 0, "t": 2, "d": [2], "a": 1},
                   {"px": [16, 16], "src": [16, 16], "f": 0, "t": 5, "d": [5], "a": 1}]}]}]})";

// Tiles are remapped by column and row. At grid 16 the 64 px image has 4 columns, so tile 5 is
// column 1, row 1, and tile 2 is column 2, row 0. At grid 32 there are 2 columns: tile 5 becomes 1
// * 2 + 1 = 3, and tile 2's column no longer exists, so it is dropped.
TEST(LdtkDocTilesets, BiggerGridRemapsAndDropsTiles) {
  LdtkTestDoc doc(TILESET_PROJECT);
  Image image = GenImageColor(64, 64, Color{255, 128, 64, 255});
  // The call reports false here, where a painted tile falls off the new grid, and true below,
  // where none does.
  EXPECT_FALSE(Ldtk_Doc_SetTilesetGrid(doc.doc, 5, 32, image));
  const Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  ASSERT_EQ(layer.gridTiles.size(), 1u);
  EXPECT_EQ(layer.gridTiles[0].t, 3);
  // The kept tile's source moves to the new column and row, so its x is 1 * 32.
  EXPECT_EQ(layer.gridTiles[0].src[0], 32);
  LdtkJson* ts = doc.At({"defs", "tilesets"})->items[0];
  // Dropped ids leave the enum tags, custom data and saved selections entirely; tile 2's "x" data
  // is gone.
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(ts, "enumTags")), R"([{"enumValueId":"A","tileIds":[3]}])");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(ts, "customData")), R"([{"tileId":3,"data":"y"}])");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(ts, "savedSelections")), R"([{"ids":[3],"mode":"Stamp"}])");
  const LdtkJson* rule = LdtkJson_Arr(LdtkJson_Arr(doc.At({"defs", "layers"})->items[0], "autoRuleGroups")[0], "rules")[0];
  // In rule tile rects a dropped id stays in place as -1 rather than being removed.
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(rule, "tileRectsIds")), "[[-1,3]]");
  // Four digits per tile, taken as the high nibbles of alpha, red, green and blue: 255, 255, 128
  // and 64 give f, f, 8 and 4, repeated for the 2 x 2 tiles.
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(ts, "cachedPixelData")), R"({"opaqueTiles":"1111","averageColors":"ff84ff84ff84ff84"})");
  EXPECT_TRUE(Ldtk_Doc_SetTilesetGrid(doc.doc, 5, 16, image));  // back to 4 columns: tile 3 is 5 again
  EXPECT_EQ(doc->levels[0].layers[0].gridTiles[0].t, 5);
  UnloadImage(image);
}

TEST(LdtkDocTilesets, GeometryAndPixelData) {
  // Partial tiles count: 100 / 16 is 6.25, which gives 7 columns, and 50 / 16 gives 4.
  EXPECT_EQ(ldtk_tile_count(100, 16, 0, 0), 7);
  EXPECT_EQ(ldtk_tile_count(50, 16, 0, 0), 4);
  // Spacing and padding take room from the image, so the same widths give one fewer tile.
  EXPECT_EQ(ldtk_tile_count(100, 16, 1, 2), 6);
  EXPECT_EQ(ldtk_tile_count(50, 16, 1, 2), 3);
  LdtkTestArena arena;
  Image clear = GenImageColor(32, 16, BLANK);
  ImageDrawRectangle(&clear, 16, 0, 16, 16, Color{255, 128, 64, 255});
  // The left tile is fully transparent: it is not opaque, and with no pixel counted its average is
  // all zeros. The right tile gives ff84.
  EXPECT_EQ(Ldtk_Minified(Ldtk_TilesetPixelData(clear, 16, 0, 0, arena.get())),
            R"({"opaqueTiles":"01","averageColors":"0000ff84"})");
  UnloadImage(clear);
}

// Tile by tile, every pixel averaged as a double: what the pixel data must
// equal for any layout and pixel format.
std::string PixelDataByTile(const Image& image, int64_t size, int64_t spacing, int64_t padding) {
  // Tile origins are padding + index * (size + spacing). Each tile's loop clips to the image, so
  // partial tiles and tiles larger than the image average only the pixels that exist.
  const int64_t cols = ldtk_tile_count(image.width, size, spacing, padding);
  const int64_t rows = ldtk_tile_count(image.height, size, spacing, padding);
  // LoadImageColors converts any pixel format to 8-bit RGBA, so the reference reads every case the
  // same way.
  Color* pixels = LoadImageColors(image);
  std::string opaque, colors;
  static const char HEX[] = "0123456789abcdef";
  for (int64_t row = 0; row < rows; ++row) {
    for (int64_t col = 0; col < cols; ++col) {
      const int64_t x0 = padding + col * (size + spacing), y0 = padding + row * (size + spacing);
      bool solid = true;
      double sum[4] = {0, 0, 0, 0};
      int64_t counted = 0;
      for (int64_t y = std::max<int64_t>(0, y0); y < std::min<int64_t>(y0 + size, image.height); ++y) {
        for (int64_t x = std::max<int64_t>(0, x0); x < std::min<int64_t>(x0 + size, image.width); ++x) {
          const Color c = pixels[y * image.width + x];
          // Opacity is tested before the transparency skip, so a single clear pixel makes the tile
          // not solid.
          solid = solid && c.a == 255;
          // Fully transparent pixels add nothing to the average. A tile of only such pixels keeps
          // counted at zero and gets "0" digits.
          if (c.a == 0) continue;
          sum[0] += c.a;
          sum[1] += c.r;
          sum[2] += c.g;
          sum[3] += c.b;
          ++counted;
        }
      }
      opaque += solid ? '1' : '0';
      // Each average is truncated to an integer, then shifted right by 4, giving one hex digit per
      // channel in the order a, r, g, b.
      for (double channel : sum) colors += counted ? HEX[((int)(channel / (double)counted)) >> 4] : '0';
    }
  }
  UnloadImageColors(pixels);
  return R"({"opaqueTiles":")" + opaque + R"(","averageColors":")" + colors + R"("})";
}

TEST(LdtkDocTilesets, PixelDataMatchesATileByTileAverage) {
  struct Case {
    int width, height, size, spacing, padding, format;
  };
  const Case cases[] = {
      {64, 48, 16, 0, 0, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},
      {70, 53, 16, 0, 0, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},  // partial tiles at the right and bottom
      {71, 61, 16, 1, 2, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},
      {50, 50, 8, 3, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8},     // no alpha: every tile solid
      {50, 50, 8, 0, 0, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA},
      {40, 40, 64, 0, 0, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},  // one tile larger than the image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " size " << c.size << " format " << c.format);
    // Pixels come from a fixed linear congruential sequence, so every run draws the same image.
    // The low bits of x feed blue.
    Image image = GenImageColor(c.width, c.height, BLANK);
    uint32_t seed = 17;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // Picks alpha 0, 255 or a partial value by the remainder mod 3, so tiles mix clear, solid
        // and blended pixels.
        const unsigned char a = (seed >> 8) % 3 == 0 ? 0 : (seed >> 8) % 3 == 1 ? 255 : (unsigned char)(seed >> 24);
        ImageDrawPixel(&image, x, y, Color{(unsigned char)(seed >> 10), (unsigned char)(seed >> 16), (unsigned char)x, a});
      }
    }
    // The conversion happens after drawing, so formats without alpha or color lose that data
    // before both computations read the image.
    ImageFormat(&image, c.format);
    LdtkTestArena arena;
    EXPECT_EQ(Ldtk_Minified(Ldtk_TilesetPixelData(image, c.size, c.spacing, c.padding, arena.get())),
              PixelDataByTile(image, c.size, c.spacing, c.padding));
    UnloadImage(image);
  }
}

TEST(LdtkDocTilesets, ImageReplacementsTrimPaddingOrRemap) {
  LdtkTestDoc doc(TILESET_PROJECT);
  LdtkJson* ts = doc.At({"defs", "tilesets"})->items[0];
  Image same = GenImageColor(64, 64, WHITE);
  // An image of the same size needs no change.
  EXPECT_EQ(Ldtk_Doc_SetTilesetImage(doc.doc, 5, "", same), Ldtk_TilesetImageResult::Ok);
  LdtkJson_SetInt(ts, "padding", 4, doc.allocator());
  Ldtk_Doc_RefreshDefs(doc.doc);
  Image smaller = GenImageColor(60, 60, WHITE);
  // The 60 px image is 4 px short of 64, which the padding of 4 can absorb: 2 px comes off each
  // side. The new path also reaches the layer instance's __tilesetRelPath.
  EXPECT_EQ(Ldtk_Doc_SetTilesetImage(doc.doc, 5, "b.png", smaller), Ldtk_TilesetImageResult::Trimmed_Padding);
  EXPECT_EQ(ldtk_int(ts, "padding", 0), 2);
  EXPECT_EQ(ldtk_text(doc->levels[0].layers[0].instance, "__tilesetRelPath"), "b.png");
  Image taller = GenImageColor(60, 90, WHITE);
  // A height of 90 px changes the row count, so tiles are renumbered instead of trimmed.
  EXPECT_EQ(Ldtk_Doc_SetTilesetImage(doc.doc, 5, "", taller), Ldtk_TilesetImageResult::Remapped);
  UnloadImage(same);
  UnloadImage(smaller);
  UnloadImage(taller);
}

TEST(LdtkDocTilesets, AddPasteMoveAndRemove) {
  LdtkTestDoc doc(TILESET_PROJECT);
  Image image = GenImageColor(100, 50, WHITE);
  // The identifier comes from the file name, with the space replaced by an underscore. A 100 x 50
  // image at a grid of 16 gives 7 columns and 4 rows, matching ldtk_tile_count.
  const int64_t uid = Ldtk_Doc_AddTileset(doc.doc, "art/Cave tiles.png", image);
  LdtkJson* added = doc.At({"defs", "tilesets"})->items[1];
  EXPECT_EQ(ldtk_text(added, "identifier"), "Cave_tiles");
  EXPECT_EQ(ldtk_int(added, "__cWid", 0), 7);
  EXPECT_EQ(ldtk_int(added, "__cHei", 0), 4);
  const std::string text = LdtkJson_ToString(added, LdtkJson_Style::Minified);
  // Pasting a tileset's JSON adds a copy with a new uid at index 1. A copy whose identifier is
  // taken gets the suffix 2.
  const int64_t pasted = Ldtk_Doc_PasteTileset(doc.doc, text, 5);
  EXPECT_EQ(ldtk_text(doc.At({"defs", "tilesets"})->items[1], "identifier"), "Cave_tiles2");
  // JSON that is not a usable tileset is rejected with -1.
  EXPECT_EQ(Ldtk_Doc_PasteTileset(doc.doc, "{}", 5), -1);
  const int64_t changes = doc->changes;
  // Tileset 5 is already first, so moving it up changes nothing and leaves the change counter
  // alone.
  Ldtk_Doc_MoveTileset(doc.doc, 5, -1);
  EXPECT_EQ(doc->changes, changes);
  // Moving the pasted tileset down one place swaps it with the added one.
  Ldtk_Doc_MoveTileset(doc.doc, pasted, 1);
  EXPECT_EQ(ldtk_int(doc.At({"defs", "tilesets"})->items[2], "uid", 0), pasted);
  EXPECT_NE(uid, pasted);
  // Removal clears every reference to uid 5: the layer's tilesetDefUid and the entity's uiTileRect
  // become null.
  Ldtk_Doc_RemoveTileset(doc.doc, 5);
  EXPECT_EQ(LdtkJson_Get(doc.At({"defs", "layers"})->items[0], "tilesetDefUid")->kind, LdtkJson_Kind::Null);
  const LdtkJson* entity = doc.At({"defs", "entities"})->items[0];
  EXPECT_EQ(LdtkJson_Get(entity, "uiTileRect")->kind, LdtkJson_Kind::Null);
  // The entity's tilesetId is 6, not 5, so removal leaves it as it is.
  EXPECT_EQ(ldtk_int(entity, "tilesetId", 0), 6);
  // The instance's __tilesetRelPath no longer reads as text, so the default "x" comes back.
  EXPECT_EQ(ldtk_text(doc->levels[0].layers[0].instance, "__tilesetRelPath", "x"), "x");
  UnloadImage(image);
}

}  // namespace
