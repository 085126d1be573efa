/*
 * Tests level background images, background colour and bounds resizing on an LDtk document held by
 * LdtkTestDoc. Each case edits the document through the Ldtk_Doc_* calls, or writes JSON fields
 * directly and then calls ldtk_update_bg_pos. It then reads back stored and derived fields such as
 * bgPos, __bgPos, __bgColor, grid cells, tiles and entity positions. The background test writes
 * its image files into a temporary folder and removes that folder at the end.
 */
#include <gtest/gtest.h>
#include <raylib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_level_bg.h"
#include "engine/ldtk_doc/ldtk_doc_level_resize.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"
#include "tests/test_dirs.h"

namespace {

// A PNG header (signature, IHDR) of the given size; the rest is not needed.
void WritePngHeader(const std::string& path, uint32_t w, uint32_t h) {
  unsigned char bytes[24] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int i = 0; i < 4; ++i) {
    // Width and height are written big-endian at offsets 16 and 20: i = 0 takes the top byte, so
    // 256 becomes 0, 0, 1, 0.
    bytes[16 + i] = (unsigned char)(w >> (24 - 8 * i));
    bytes[20 + i] = (unsigned char)(h >> (24 - 8 * i));
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  // On failure, ASSERT_NE returns only from this helper, not from the test that called it.
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes, 1, sizeof(bytes), file);
  std::fclose(file);
}

// Minified text of the first level's derived __bgPos, which is "null" when no placement could be
// worked out.
std::string BgPos(const LdtkTestDoc& doc) { return Ldtk_Minified(LdtkJson_Get(doc->levels[0].level, "__bgPos")); }

TEST(LdtkDocLevelBounds, BackgroundPlacementByMode) {
  const std::string dir = Test_TempDir("ldtk_bg").string();
  // The upper-case extension still works here, and the size comes from the header: 256 x 128.
  WritePngHeader(dir + "/wide.PNG", 256, 128);
  {
    // A .png name over plain text, used below to show that the name alone does not make an image.
    FILE* fake = std::fopen((dir + "/fake.png").c_str(), "wb");
    std::fputs("not an image at all, just text", fake);
    std::fclose(fake);
  }
  const std::string project = R"j({"levels": [{"pxWid": 512, "pxHei": 512, "bgRelPath": null, "bgPos": null}]})j";
  LdtkTestDoc doc(project, dir + "/world.ldtk");
  Ldtk_Doc_SetLevelBg(doc.doc, 0, "wide.PNG");
  // Because bgPos was null, setting an image picks Cover.
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "bgPos"), "Cover");
  // Cover uses max(512/256, 512/128) = 4 on both axes, so only 512/4 = 128 source pixels fit
  // across, cropped at x = (256 - 128) / 2 = 64.
  EXPECT_EQ(BgPos(doc), R"j({"topLeftPx":[0,0],"scale":[4,4],"cropRect":[64,0,128,128]})j");
  // Contain takes the smaller scale, 2, so the image is 512 x 256 with its top at (512 - 256) x
  // 0.5 = 128. Unscaled at pivot 0.5 gives (512-256)/2 = 128 and (512-128)/2 = 192, and at pivot 1
  // gives 256 and 384. CoverDirty scales each axis on its own, by 2 and 4. An unknown mode gives
  // Cover's numbers with the crop taken at pivot 0.
  struct Case {
    const char* mode;
    double pivot;
    const char* pos;
  } cases[] = {
      {"Contain", 0.5, R"j({"topLeftPx":[0,128],"scale":[2,2],"cropRect":[0,0,256,128]})j"},
      {"Unscaled", 0.5, R"j({"topLeftPx":[128,192],"scale":[1,1],"cropRect":[0,0,256,128]})j"},
      {"CoverDirty", 0.5, R"j({"topLeftPx":[0,0],"scale":[2,4],"cropRect":[0,0,256,128]})j"},
      {"Unscaled", 1, R"j({"topLeftPx":[256,384],"scale":[1,1],"cropRect":[0,0,256,128]})j"},
      {"Nonsense", 0, R"j({"topLeftPx":[0,0],"scale":[4,4],"cropRect":[0,0,128,128]})j"},
  };
  for (const Case& c : cases) {
    // The mode and pivots are written straight into the JSON, and ldtk_update_bg_pos then derives
    // __bgPos from them.
    LdtkJson_SetStr(doc->levels[0].level, "bgPos", c.mode, doc.allocator());
    LdtkJson_SetFloat(doc->levels[0].level, "bgPivotX", c.pivot, doc.allocator());
    LdtkJson_SetFloat(doc->levels[0].level, "bgPivotY", c.pivot, doc.allocator());
    ldtk_update_bg_pos(doc.doc, 0);
    EXPECT_EQ(BgPos(doc), c.pos) << c.mode;
  }
  // A second image keeps the mode; a ".png" that is no PNG is no image.
  Ldtk_Doc_SetLevelBg(doc.doc, 0, "fake.png");
  // The mode left by the loop, Nonsense, is kept, but the file has no readable size, so there is
  // no placement.
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "bgPos"), "Nonsense");
  EXPECT_EQ(BgPos(doc), "null");
  // Other formats are decoded to learn their size.
  Image image = GenImageColor(40, 20, RED);
  ASSERT_TRUE(ExportImage(image, (dir + "/small.bmp").c_str()));
  UnloadImage(image);
  // The pivots are still 0 from the last loop case, so Unscaled puts the 40 x 20 image at the
  // top-left.
  Ldtk_Doc_SetLevelBg(doc.doc, 0, "small.bmp");
  LdtkJson_SetStr(doc->levels[0].level, "bgPos", "Unscaled", doc.allocator());
  ldtk_update_bg_pos(doc.doc, 0);
  EXPECT_EQ(BgPos(doc), R"j({"topLeftPx":[0,0],"scale":[1,1],"cropRect":[0,0,40,20]})j");
  // An empty path sets the image path and both placement fields to null.
  Ldtk_Doc_SetLevelBg(doc.doc, 0, "");
  for (const char* key : {"bgRelPath", "bgPos", "__bgPos"}) {
    EXPECT_EQ(LdtkJson_Get(doc->levels[0].level, key)->kind, LdtkJson_Kind::Null) << key;
  }
  std::filesystem::remove_all(dir);
}

TEST(LdtkDocLevelBounds, BackgroundColourFallsBackToTheProjectDefault) {
  // Runs once with a project default colour and once without one.
  for (const char* root : {R"j({"defaultLevelBgColor": "#102030", "levels": [{}]})j", R"j({"levels": [{}]})j"}) {
    LdtkTestDoc doc(root);
    Ldtk_Doc_SetLevelBgColor(doc.doc, 0, "#FF0000");
    EXPECT_EQ(ldtk_text(doc->levels[0].level, "__bgColor"), "#FF0000");
    Ldtk_Doc_SetLevelBgColor(doc.doc, 0, "");
    EXPECT_EQ(LdtkJson_Get(doc->levels[0].level, "bgColor")->kind, LdtkJson_Kind::Null);
    // Clearing falls back to defaultLevelBgColor, or to #696A79 when the project has none.
    EXPECT_EQ(ldtk_text(doc->levels[0].level, "__bgColor"), ldtk_text(doc->root, "defaultLevelBgColor", "#696A79"));
    EXPECT_TRUE(doc->levels[0].dirty && doc->modified);
  }
}

// A 64 x 32 level with an IntGrid layer (16 px), a Tiles layer, an
// AutoLayer and an Entities layer whose Hero has a point field.
std::string BoundsProject(const char* layout) {
  // With 16 px cells the 64 x 32 level is 4 x 2 cells. IntGrid holds 1 at (0,0), 2 at (3,0) and 3
  // at (1,1). One tile sits at pixel (48,16), which is cell (3,1). Hero h is at (8,8) with point
  // 3,4, and Hero far and Ghost g are both at (60,8).
  return std::string(R"j({"worldLayout": ")j") + layout + R"j(", "defs": {
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16, "pxOffsetX": 2}, {"uid": 2, "type": "Tiles", "gridSize": 16},
               {"uid": 3, "type": "AutoLayer", "gridSize": 16}, {"uid": 4, "type": "Entities", "gridSize": 16}],
    "entities": [{"uid": 10, "identifier": "Hero", "fieldDefs": [{"uid": 20, "type": "F_Point"}]},
                 {"uid": 11, "identifier": "Ghost", "allowOutOfBounds": true}]},
  "levels": [{"worldX": 100, "worldY": 50, "pxWid": 64, "pxHei": 32, "layerInstances": [
    {"layerDefUid": 1, "__cWid": 4, "__cHei": 2, "intGridCsv": [1,0,0,2, 0,3,0,0]},
    {"layerDefUid": 2, "__cWid": 4, "__cHei": 2, "gridTiles": [{"px": [48, 16], "src": [0, 0], "t": 7, "d": [7]}]},
    {"layerDefUid": 3, "__cWid": 4, "__cHei": 2},
    {"layerDefUid": 4, "entityInstances": [
      {"iid": "h", "defUid": 10, "px": [8, 8], "fieldInstances": [{"defUid": 20, "realEditorValues": [{"id": "V_String", "params": ["3,4"]}]}]},
      {"iid": "far", "defUid": 10, "px": [60, 8]},
      {"iid": "g", "defUid": 11, "px": [60, 8]}]}]}]})j";
}

TEST(LdtkDocLevelBounds, GrowingLeftKeepsContentInPlaceInTheWorld) {
  LdtkTestDoc doc(BoundsProject("Free"));
  // Moving the left edge by -32 adds two 16 px columns, giving width 96 and 6 columns. The Free
  // layout moves worldX from 100 to 68.
  EXPECT_EQ(Ldtk_Doc_ResizeLevelBounds(doc.doc, 0, -32, 0, 96, 32), 0);
  const Ldtk_DocLevel& level = doc->levels[0];
  EXPECT_EQ(ldtk_int(level.level, "worldX", 0), 68);
  EXPECT_EQ(ldtk_int(level.level, "pxWid", 0), 96);
  EXPECT_EQ(level.layers[0].cWid, 6);
  // Old cells shift right by two columns: (0,0) moves to (2,0) and (1,1) to (3,1).
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&level.layers[0], 2, 0), 1);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&level.layers[0], 3, 1), 3);
  // The instance offset is now 0, while the total still holds the layer definition's pxOffsetX of
  // 2.
  EXPECT_EQ(ldtk_int(level.layers[0].instance, "pxOffsetX", -1), 0);
  EXPECT_EQ(ldtk_int(level.layers[0].instance, "__pxTotalOffsetX", -1), 2);
  ASSERT_EQ(level.layers[1].gridTiles.size(), 1u);
  EXPECT_EQ(level.layers[1].gridTiles[0].px[0], 80);
  // The tile moves from x 48 to 80, which is cell (5,1), indexed as 5 + 1 * 6 with the new width.
  EXPECT_EQ(level.layers[1].gridTiles[0].coord, 5 + 1 * 6);
  const LdtkJson* hero = LdtkJson_Arr(level.layers[3].instance, "entityInstances")[0];
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(hero, "px")), "[40,8]");
  // The point field moves two cells as well, from 3,4 to 5,4.
  EXPECT_EQ(Ldtk_Doc_FieldText(doc.doc, LdtkJson_Arr(hero, "fieldInstances")[0], 0).text, "5,4");
  EXPECT_EQ(ldtk_int(hero, "__worldX", 0), 108);  // the same world place as before
  EXPECT_TRUE(level.layers[0].gridDirty && level.dirty && doc->modified);
}

TEST(LdtkDocLevelBounds, PartialCellShiftsGoIntoTheOffset) {
  LdtkTestDoc doc(BoundsProject("Free"));
  const Ldtk_DocLayer& tiles = doc->levels[0].layers[1];
  const int32_t* cells = tiles.intGrid.data();
  // -8 is half a cell, so no cells shift; the 8 px go into the Tiles layer's pxOffsetX instead.
  Ldtk_Doc_ResizeLevelBounds(doc.doc, 0, -8, 0, 72, 32);
  EXPECT_EQ(ldtk_int(tiles.instance, "pxOffsetX", -1), 8);
  EXPECT_EQ(ldtk_int(tiles.instance, "__pxTotalOffsetX", -1), 8);
  EXPECT_EQ(tiles.cWid, 4);  // ceil((72 - 8) / 16)
  EXPECT_EQ(tiles.intGrid.data(), cells);  // same size, no cell shift: the grid stays
  // The IntGrid layer's first cell likewise stays at (0,0).
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&doc->levels[0].layers[0], 0, 0), 1);
}

TEST(LdtkDocLevelBounds, ShrinkingDropsWhatFallsOutside) {
  LdtkTestDoc doc(BoundsProject("LinearHorizontal"));
  // Shrinking to 40 px leaves ceil(40/16) = 3 columns, and the tile at x 48 and Hero far at x 60
  // now fall outside.
  EXPECT_EQ(Ldtk_Doc_ResizeLevelBounds(doc.doc, 0, 0, 0, 40, 32), 1);
  const Ldtk_DocLevel& level = doc->levels[0];
  EXPECT_EQ(ldtk_int(level.level, "worldX", 0), 100);  // linear worlds never move it
  EXPECT_EQ(level.layers[0].cWid, 3);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&level.layers[0], 1, 1), 3);
  EXPECT_TRUE(level.layers[1].gridTiles.empty());
  const std::span<LdtkJson* const> left = LdtkJson_Arr(level.layers[3].instance, "entityInstances");
  ASSERT_EQ(left.size(), 2u);
  // Ghost g stays at x 60 because its definition has allowOutOfBounds.
  EXPECT_EQ(ldtk_text(left[1], "iid"), "g");
  LdtkTestDoc moved(BoundsProject("LinearHorizontal"));
  // Growing to the left by 16 is no exception.
  Ldtk_Doc_ResizeLevelBounds(moved.doc, 0, -16, 0, 80, 32);
  EXPECT_EQ(ldtk_int(moved->levels[0].level, "worldX", 0), 100);
}

}  // namespace
