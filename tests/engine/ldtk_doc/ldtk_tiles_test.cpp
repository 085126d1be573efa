/*
 * Checks how the LDtk document edits tileset definitions and a Tiles layer: per-tile custom data
 * and the animation lines kept inside it, enum tags, saved tile selections, and a layer's tileset
 * override. Each test builds a fresh LdtkTestDoc from TILES_PROJECT, edits it through the
 * Ldtk_Doc_* calls, and reads the result back as minified JSON of the tileset arrays or through
 * the document's cached structures. The caches, such as the animation table and the layer's grid
 * tiles, must follow the JSON after every edit, and the modified and dirty flags show whether an
 * edit counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_tiles.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Tileset 1 (4 x 4 tiles of 16 px) and tileset 2 (2 columns of 8 px with
// padding 1 and spacing 2); a Tiles layer drawing with tileset 1.
const char* TILES_PROJECT = R"({"defs": {
    "tilesets": [{"uid": 1, "relPath": "a.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16},
                 {"uid": 2, "relPath": "b.png", "pxWid": 20, "pxHei": 20, "tileGridSize": 8, "padding": 1, "spacing": 2}],
    "layers": [{"uid": 5, "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1}]},
  "levels": [{"layerInstances": [{"layerDefUid": 5, "__cWid": 4, "__cHei": 4, "gridTiles": [],
      "__tilesetDefUid": 1, "__tilesetRelPath": "a.png", "overrideTilesetUid": null}]}]})";

// Indexes the defs.tilesets array by position, not by uid: index 0 is uid 1 and index 1 is uid 2.
LdtkJson* Tileset(const LdtkTestDoc& doc, size_t n) { return LdtkJson_Arr(doc.At({"defs"}), "tilesets")[n]; }

TEST(LdtkTiles, CustomDataStaysSortedAndEmptyTextRemoves) {
  LdtkTestDoc doc(TILES_PROJECT);
  // The tiles are set out of order (5, 2, 9), so the expected array below shows that entries are
  // kept sorted by tileId.
  for (int tile : {5, 2, 9}) Ldtk_Doc_SetTileCustomData(doc.doc, 1, tile, "t" + std::to_string(tile));
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Tileset(doc, 0), "customData")),
            R"([{"tileId":2,"data":"t2"},{"tileId":5,"data":"t5"},{"tileId":9,"data":"t9"}])");
  EXPECT_EQ(Ldtk_Doc_TileCustomData(doc.doc, 1, 5), "t5");
  EXPECT_TRUE(doc->modified);
  // Setting empty text removes the entry for tile 5 instead of storing an empty string.
  Ldtk_Doc_SetTileCustomData(doc.doc, 1, 5, "");
  Ldtk_Doc_SetTileCustomData(doc.doc, 1, 7, "");  // absent: nothing
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Tileset(doc, 0), "customData")),
            R"([{"tileId":2,"data":"t2"},{"tileId":9,"data":"t9"}])");
  // Unknown and negative tilesets do nothing.
  Ldtk_Doc_SetTileCustomData(doc.doc, 7, 1, "x");
  Ldtk_Doc_SetTileCustomData(doc.doc, -1, 1, "x");
  EXPECT_EQ(Ldtk_Doc_TileCustomData(doc.doc, 7, 1), "");
  // Tileset uid 2 was never edited, so it has no customData key at all.
  EXPECT_EQ(LdtkJson_Get(Tileset(doc, 1), "customData"), nullptr);
}

TEST(LdtkTiles, AnimationRewritesOnlyItsLines) {
  struct Case {
    const char* before;
    std::vector<int32_t> frames;
    float fps;
    const char* after;  // nullptr: the entry is gone
  } cases[] = {
      {"solid\n\nanim=1,2\nfps=4", {3, 4, 5}, 8, "solid\nanim=3,4,5"},
      {"anim=1,2", {3}, 12, nullptr},
      {"", {1, 2}, 12.5f, "anim=1,2\nfps=12.5"},
      {"fps: 3\r\nanim=1,2\nanim=9,9\nkeep=1", {6, 7}, 12, "fps=12\nanim=6,7\nkeep=1"},
  };
  for (const Case& c : cases) {
    LdtkTestDoc doc(TILES_PROJECT);
    // Empty text would itself remove the entry, so a case with no starting text simply skips the
    // set.
    if (*c.before) Ldtk_Doc_SetTileCustomData(doc.doc, 1, 3, c.before);
    // In the first case the blank line and the old fps line go away and no fps line is written at
    // 8 fps. In the last case the "fps: 3" line becomes "fps=12" where it stood, the CR is
    // dropped, the second anim line is removed and keep=1 is left alone.
    Ldtk_Doc_SetTileAnimation(doc.doc, 1, 3, c.frames, c.fps);
    if (!c.after) {
      // A single frame ({3}) leaves no animation, and with no other lines the whole customData
      // entry is removed.
      EXPECT_TRUE(LdtkJson_Arr(Tileset(doc, 0), "customData").empty()) << c.before;
      continue;
    }
    EXPECT_EQ(Ldtk_Doc_TileCustomData(doc.doc, 1, 3), c.after) << c.before;
    // The cache follows the text.
    const Ldtk_TileAnim* anim = Ldtk_Tileset_Anim(Ldtk_Doc_Tileset(doc.doc, 1), 3);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->frames.size(), c.frames.size());
    // The lines survive a save and a reload.
    LdtkTestDoc back(Ldtk_Compact(doc->root));
    EXPECT_EQ(Ldtk_Doc_TileCustomData(back.doc, 1, 3), c.after);
    EXPECT_NE(Ldtk_Tileset_Anim(Ldtk_Doc_Tileset(back.doc, 1), 3), nullptr);
  }
}

TEST(LdtkTiles, TagsKeepOneSortedEntryPerTile) {
  LdtkTestDoc doc(TILES_PROJECT);
  Ldtk_Doc_SetTileTag(doc.doc, 1, 9, "Wall", true);
  Ldtk_Doc_SetTileTag(doc.doc, 1, 2, "Wall", true);
  // Tagging tile 2 a second time must not add a duplicate id.
  Ldtk_Doc_SetTileTag(doc.doc, 1, 2, "Wall", true);
  EXPECT_TRUE(Ldtk_Doc_TileHasTag(doc.doc, 1, 2, "Wall"));
  // Tag names are matched case-sensitively.
  EXPECT_FALSE(Ldtk_Doc_TileHasTag(doc.doc, 1, 2, "wall"));
  doc->modified = false;
  Ldtk_Doc_SetTileTag(doc.doc, 1, 4, "Water", false);
  // Clearing a tag the tile lacks does not mark the document modified, though the list below then
  // shows a Water entry with no tiles.
  EXPECT_FALSE(doc->modified);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Tileset(doc, 0), "enumTags")),
            R"([{"enumValueId":"Wall","tileIds":[2,9]},{"enumValueId":"Water","tileIds":[]}])");
  Ldtk_Doc_SetTileTag(doc.doc, 1, 9, "Wall", false);
  EXPECT_FALSE(Ldtk_Doc_TileHasTag(doc.doc, 1, 9, "Wall"));
  EXPECT_TRUE(doc->modified);
}

TEST(LdtkTiles, SavedSelectionsReplaceOverlappingOnes) {
  LdtkTestDoc doc(TILES_PROJECT);
  const std::vector<int32_t> first{1, 2, 3}, second{3, 4}, single{4}, other{8, 9};
  Ldtk_Doc_SaveTileSelection(doc.doc, 1, first, false);
  Ldtk_Doc_SaveTileSelection(doc.doc, 1, other, true);
  // {3, 4} shares tile 3 with {1, 2, 3}, so the older selection is dropped and the new one goes to
  // the end, after {8, 9}.
  Ldtk_Doc_SaveTileSelection(doc.doc, 1, second, true);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Tileset(doc, 0), "savedSelections")),
            R"([{"ids":[8,9],"mode":"Random"},{"ids":[3,4],"mode":"Random"}])");
  std::span<const int32_t> ids;
  bool random = false;
  ASSERT_TRUE(Ldtk_Doc_SavedSelectionFor(doc.doc, 1, 4, &ids, &random));
  EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), second);
  EXPECT_TRUE(random);
  // Tile 1 lay only in the selection that was replaced, so nothing is found.
  EXPECT_FALSE(Ldtk_Doc_SavedSelectionFor(doc.doc, 1, 1, &ids, &random));
  // {4} replaces the selection holding 4 but, being one tile, is not saved itself.
  Ldtk_Doc_SaveTileSelection(doc.doc, 1, single, false);  // a single tile only forgets
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Tileset(doc, 0), "savedSelections")), R"([{"ids":[8,9],"mode":"Random"}])");
}

TEST(LdtkTiles, LayerOverrideRedrawsTilesAndClearsToNull) {
  LdtkTestDoc doc(TILES_PROJECT);
  // Places tile 3 in the layer, which becomes gridTiles[0], drawn from tileset 1 before any
  // override.
  ASSERT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 0, 1, 1, 3, 0, false));
  const LdtkJson* instance = doc->levels[0].layers[0].instance;
  // Overriding with tileset 2 also rewrites __tilesetRelPath and recomputes each tile's source.
  Ldtk_Doc_SetLayerTilesetOverride(doc.doc, 0, 0, 2);
  EXPECT_EQ(ldtk_int(instance, "overrideTilesetUid", -1), 2);
  EXPECT_EQ(ldtk_text(instance, "__tilesetRelPath"), "b.png");
  const Ldtk_DocTile& tile = doc->levels[0].layers[0].gridTiles[0];
  // In tileset 2 the offset is padding plus index times (grid plus spacing): 1 + 1 * (8 + 2) = 11
  // on both axes.
  EXPECT_EQ(tile.src[0], 1 + 1 * 10);  // tile 3 of 2 columns: column 1, row 1
  EXPECT_EQ(tile.src[1], 1 + 1 * 10);
  // The definition's own tileset clears the override.
  Ldtk_Doc_SetLayerTilesetOverride(doc.doc, 0, 0, 1);
  EXPECT_EQ(LdtkJson_Get(instance, "overrideTilesetUid")->kind, LdtkJson_Kind::Null);
  EXPECT_EQ(tile.src[0], 48);
  // An override naming a tileset that is gone leaves no tileset at all.
  Ldtk_Doc_SetLayerTilesetOverride(doc.doc, 0, 0, 77);
  EXPECT_EQ(LdtkJson_Get(instance, "__tilesetDefUid")->kind, LdtkJson_Kind::Null);
  // With no tileset behind the layer the tile's source is set to -1.
  EXPECT_EQ(tile.src[0], -1);
  EXPECT_TRUE(doc->levels[0].dirty);
}

}  // namespace
