/*
 * Checks the export pass run after a save. It covers per-layer PNG images, the simplified folder
 * (data.json, CSV and composite), Tiled maps with a world file, file naming, and the handling of
 * bad level names and missing tileset images. Project builds the shared one-level project,
 * WriteTileset paints its tileset with raylib, and ReadPng reads images back with libpng. Attr and
 * MapLayers read Tiled maps through libxml2. Tests that write files use a temporary folder holding
 * game.ldtk, and the exports land under a game folder beside it.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>
#include <raylib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_export.h"
#include "engine/ldtk_doc/ldtk_doc_export_simplified.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// One 32 x 16 level with a Tiles layer painting tile 5 mirrored in X (at
// cell 0) and tile 1 (cell 1) from a 3-column tileset with spacing 1 (tiles
// of 8 px), and a 2 x 1 IntGrid layer without tileset.
std::string Project(std::string_view levelName) {
  // The level name is spliced raw into the JSON, so tests can pass names that are bad as file
  // names.
  return R"({"nextUid": 100, "imageExportMode": "OneImagePerLayer", "simplifiedExport": false, "exportTiled": true,
    "defs": {"tilesets": [{"identifier": "Ts", "uid": 5, "relPath": "ts.png", "pxWid": 26, "pxHei": 26,
      "tileGridSize": 8, "spacing": 1, "padding": 0}],
    "layers": [{"identifier": "Ground", "type": "Tiles", "uid": 1, "gridSize": 8, "tilesetDefUid": 5},
               {"identifier": "Walls", "type": "IntGrid", "uid": 2, "gridSize": 8, "intGridValues": [
                 {"value": 1, "identifier": "a", "color": "#FF0000"}, {"value": 2, "identifier": "b", "color": "#00FF00"}]}]},
    "levels": [{"identifier": ")" + std::string(levelName) + R"(", "iid": "i0", "uid": 10, "worldX": 0, "worldY": 0,
      "pxWid": 16, "pxHei": 8, "__bgColor": "#102030", "layerInstances": [
      {"__identifier": "Ground", "__cWid": 2, "__cHei": 1, "layerDefUid": 1, "__tilesetDefUid": 5, "gridTiles": [
        {"px": [0, 0], "src": [18, 9], "f": 1, "t": 5, "d": [0], "a": 1},
        {"px": [8, 0], "src": [9, 0], "f": 0, "t": 1, "d": [1], "a": 1}]},
      {"__identifier": "Walls", "__cWid": 2, "__cHei": 1, "layerDefUid": 2, "intGridCsv": [2, 0]}]}]})";
}

// A 26 x 26 tileset: tile (col, row) filled with colour (40 col, 40 row, 200).
void WriteTileset(const fs::path& path) {
  Image image = GenImageColor(26, 26, BLANK);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Tiles are 8 px with a 1 px gap, so tile (col, row) starts at (9 col, 9 row) and the gaps
      // stay transparent.
      ImageDrawRectangle(&image, col * 9, row * 9, 8, 8, Color{(unsigned char)(40 * col), (unsigned char)(40 * row), 200, 255});
    }
  }
  ExportImage(image, path.string().c_str());
  UnloadImage(image);
}

// RGBA pixels of a PNG file, read with libpng.
std::vector<uint8_t> ReadPng(const fs::path& path, int* width, int* height) {
  // The libpng simplified API needs a zeroed struct with its version set before reading.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> pixels;
  // On failure the vector comes back empty, and width and height are left as they were.
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return pixels;
  // The format is set after the header is read, so PNG_IMAGE_SIZE sizes the buffer at four bytes
  // per pixel. A row stride of 0 means the rows are packed back to back.
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  *width = (int)image.width;
  *height = (int)image.height;
  return pixels;
}

std::string Attr(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, (const xmlChar*)name);
  // A missing attribute gives an empty string.
  std::string out = value ? (const char*)value : "";
  xmlFree(value);
  return out;
}

TEST(LdtkDocExport, AllExportsAfterASave) {
  const fs::path dir = Test_TempDir("ldtk_export");
  WriteTileset(dir / "ts.png");
  fs::create_directories(dir / "game" / "tiled");  // a user's own folder, no marker
  WriteText((dir / "game" / "tiled" / "mine.txt").string(), "keep");
  LdtkTestDoc doc(Project("Level_0"), (dir / "game.ldtk").string());
  Ldtk_ExportResult result = Ldtk_Doc_RunExports(doc.doc);
  EXPECT_TRUE(fs::exists(dir / "game" / "tiled" / "mine.txt"));  // refused, not wiped
  EXPECT_FALSE(fs::exists(dir / "game" / "tiled" / "game.world"));
  int w = 0, h = 0;
  // Image names join the level and layer identifiers with two underscores, and the IntGrid image
  // adds -int.
  const std::vector<uint8_t> layer = ReadPng(dir / "game" / "png" / "Level_0__Ground.png", &w, &h);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 8);
  // Tile 5 is column 2, row 1: colour (80, 40, 200); tile 1 is (40, 0, 200).
  EXPECT_EQ(std::vector<uint8_t>(layer.begin(), layer.begin() + 4), (std::vector<uint8_t>{80, 40, 200, 255}));
  // Byte offset 8 * 4 is pixel 8, the first pixel of cell 1.
  EXPECT_EQ(std::vector<uint8_t>(layer.begin() + 8 * 4, layer.begin() + 8 * 4 + 4), (std::vector<uint8_t>{40, 0, 200, 255}));
  const std::vector<uint8_t> grid = ReadPng(dir / "game" / "png" / "Level_0__Walls-int.png", &w, &h);
  EXPECT_EQ(w, 2);
  // The IntGrid image has one pixel per cell. Cell 0 holds value 2, drawn in its colour #00FF00.
  EXPECT_EQ(std::vector<uint8_t>(grid.begin(), grid.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_TRUE(fs::exists(dir / "game" / "png" / "Level_0_bg.png"));

  // Removing the user's folder lets the Tiled export write there on the next run.
  fs::remove_all(dir / "game" / "tiled");
  LdtkJson_SetBool(doc->root, "simplifiedExport", true, doc.allocator());
  result = Ldtk_Doc_RunExports(doc.doc);
  EXPECT_TRUE(result.errors.empty()) << result.errors[0];
  // With simplified export on, the per-layer png folder is removed.
  EXPECT_FALSE(fs::exists(dir / "game" / "png"));
  const std::string data = ReadText((dir / "game" / "simplified" / "Level_0" / "data.json").string());
  LdtkTestArena arena;
  const LdtkJson* level = arena.Parse(data);
  std::string keys;
  for (std::string_view key : level->keys) keys += std::string(key) + ",";
  // data.json holds exactly these keys, in this order and with this spelling.
  EXPECT_EQ(keys, "identifier,uniqueIdentifer,x,y,width,height,bgColor,neighbourLevels,customFields,layers,entities,");
  // The IntGrid layer is written as CSV, one row per line.
  EXPECT_EQ(ReadText((dir / "game" / "simplified" / "Level_0" / "Walls.csv").string()), "2,0\n");
  EXPECT_TRUE(fs::exists(dir / "game" / "simplified" / "Level_0" / "_composite.png"));

  xmlDoc* tmx = xmlReadFile((dir / "game" / "tiled" / "Level_0.tmx").string().c_str(), nullptr, 0);
  ASSERT_NE(tmx, nullptr);
  xmlNode* map = xmlDocGetRootElement(tmx);
  // The map has two layers, so the next layer id is 3.
  EXPECT_EQ(Attr(map, "nextlayerid"), "3");
  std::string csv, columns;
  for (xmlNode* node = map->children; node; node = node->next) {
    if (std::string((const char*)node->name) == "tileset" && Attr(node, "name") == "Ts") columns = Attr(node, "columns");
    if (std::string((const char*)node->name) == "layer" && Attr(node, "name") == "Ground") {
      xmlChar* text = xmlNodeGetContent(node->children);
      csv = (const char*)text;
      xmlFree(text);
    }
  }
  xmlFreeDoc(tmx);
  EXPECT_EQ(columns, "3");  // (26 + 1) / (8 + 1)
  // Tile 5 (column 2, row 1) mirrored in X, tile 1: gids 1 + 5 | 0x80000000 and 1 + 1.
  EXPECT_EQ(csv, "2147483654,2");
  EXPECT_TRUE(fs::exists(dir / "game" / "tiled" / "game.world"));

  LdtkJson_SetBool(doc->root, "exportTiled", false, doc.allocator());
  LdtkJson_SetBool(doc->root, "simplifiedExport", false, doc.allocator());
  LdtkJson_SetStr(doc->root, "imageExportMode", "None", doc.allocator());
  Ldtk_Doc_RunExports(doc.doc);
  EXPECT_FALSE(fs::exists(dir / "game"));  // every export folder was ours
  fs::remove_all(dir);
}

// Layer name and CSV text of each tile layer of a map, in order.
std::vector<std::pair<std::string, std::string>> MapLayers(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  // Parses the text from memory; "map.tmx" only names the buffer.
  xmlDoc* tmx = xmlReadMemory(text.data(), (int)text.size(), "map.tmx", nullptr, 0);
  if (!tmx) return out;
  for (xmlNode* node = xmlDocGetRootElement(tmx)->children; node; node = node->next) {
    if (std::string((const char*)node->name) != "layer") continue;
    xmlChar* csv = xmlNodeGetContent(node->children);
    // The first child of a layer node holds its CSV text.
    out.emplace_back(Attr(node, "name"), (const char*)csv);
    xmlFree(csv);
  }
  xmlFreeDoc(tmx);
  return out;
}

TEST(LdtkDocExport, StackedTilesGoToNumberedMapLayers) {
  std::string project = Project("Level_0");
  const std::string tiles = R"({"px": [8, 0], "src": [9, 0], "f": 0, "t": 1, "d": [1], "a": 1}]},)";
  // The second Ground tile is located by its exact text so new tiles can be spliced after it. A
  // change to Project makes this find fail.
  const size_t at = project.find(tiles);
  ASSERT_NE(at, std::string::npos);
  // Cell 0 holds tile 5 under tile 4 (flipped in Y), cell 1 tile 1; one tile
  // lies outside the layer and shows nowhere.
  project.replace(at, tiles.size(), R"({"px": [8, 0], "src": [9, 0], "f": 0, "t": 1, "d": [1], "a": 1},
        {"px": [0, 0], "src": [9, 9], "f": 2, "t": 4, "d": [0], "a": 1},
        {"px": [99, 0], "src": [0, 0], "f": 0, "t": 0, "d": [7], "a": 1}]},)");
  LdtkTestDoc doc(project);
  Ldtk_ExportResult result;
  // Walls is written before Ground. Tiles stacked in one cell split into numbered layers, with the
  // first listed tile of each cell in Ground_1. Tile 4 flipped in Y is gid 1 + 4 with bit
  // 0x40000000, 1073741829. The tile at x 99 is outside the 16-pixel layer and appears in neither.
  const auto layers = MapLayers(tiled_level(doc.doc, 0, 8, ".", &result));
  using Layer = std::pair<std::string, std::string>;
  EXPECT_EQ(layers, (std::vector<Layer>{{"Walls", "11,0"}, {"Ground_1", "2147483654,2"}, {"Ground_2", "1073741829,0"}}));
}

TEST(LdtkDocExport, NamesThatLeaveTheFolderWriteNothing) {
  const fs::path dir = Test_TempDir("ldtk_export_names");
  WriteTileset(dir / "ts.png");
  // Each name leaves the export folder, is empty, or holds a backslash.
  for (const char* name : {"../x", "..", "", "a\\b"}) {
    LdtkTestDoc doc(Project(name), (dir / "game.ldtk").string());
    LdtkJson_SetBool(doc->root, "simplifiedExport", true, doc.allocator());
    const Ldtk_ExportResult result = Ldtk_Doc_RunExports(doc.doc);
    EXPECT_FALSE(result.errors.empty()) << name;
    bool couldNot = false;
    // At least one error must say that a file could not be written.
    for (const std::string& error : result.errors) couldNot = couldNot || error.starts_with("Could not write");
    EXPECT_TRUE(couldNot) << name;
    // Only the tileset image and paths starting with game may appear in the folder.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
      const std::string rel = fs::relative(entry.path(), dir).string();
      EXPECT_TRUE(rel == "ts.png" || rel.starts_with("game")) << rel;
    }
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists(dir / "game" / "x"));
  }
  fs::remove_all(dir);
}

TEST(LdtkDocExport, FileNamesAndCsv) {
  LdtkTestDoc doc(Project("Level_0"));
  // By default the name joins the level and layer identifiers with the suffix; the layer given as
  // 2 is Walls.
  EXPECT_EQ(Ldtk_Doc_PngFileName(doc.doc, "", 0, 2, "int"), "Level_0__Walls-int");
  // %level_idx prints four digits and %layer_idx two, so Walls, the second layer, prints as 01.
  EXPECT_EQ(Ldtk_Doc_PngFileName(doc.doc, "%world-%level_idx-%layer_idx", 0, 2, ""), "World-0000-01");
  // In a 2 x 2 grid with only cell 1 set, the other cells print as 0 and the value prints as an
  // unsigned decimal.
  EXPECT_EQ(csv_string(2, 2, {{1, 0x80000006u}}), "0,2147483654,0,0");
  EXPECT_TRUE(ldtk_export_name_ok("Level_0"));
  // Names that are empty, made only of dots, or holding a slash, backslash or tab are refused.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\tb"}) EXPECT_FALSE(ldtk_export_name_ok(bad)) << bad;
}

}  // namespace

// A layer's total pixel offset becomes the map layer's offset; a layer
// without one writes none.
TEST(LdtkDocExport, MapLayersKeepTheLayerOffset) {
  std::string project = Project("Level_0");
  const std::string ground = R"("__identifier": "Ground", "__cWid": 2,)";
  const size_t at = project.find(ground);
  ASSERT_NE(at, std::string::npos);
  project.replace(at, ground.size(), R"("__identifier": "Ground", "__pxTotalOffsetX": 4, "__pxTotalOffsetY": -16, "__cWid": 2,)");
  LdtkTestDoc doc(project);
  Ldtk_ExportResult result;
  // Level 0 is written to a string only, with no file.
  const std::string text = tiled_level(doc.doc, 0, 8, ".", &result);
  xmlDoc* tmx = xmlReadMemory(text.data(), (int)text.size(), "map.tmx", nullptr, 0);
  ASSERT_NE(tmx, nullptr);
  std::vector<std::string> offsets;
  for (xmlNode* node = xmlDocGetRootElement(tmx)->children; node; node = node->next) {
    if (std::string((const char*)node->name) != "layer") continue;
    offsets.push_back(Attr(node, "name") + ":" + Attr(node, "offsetx") + "," + Attr(node, "offsety"));
  }
  xmlFreeDoc(tmx);
  // Walls has no offset, so both of its attributes come back empty.
  EXPECT_EQ(offsets, (std::vector<std::string>{"Walls:,", "Ground:4,-16"}));
}

// A tileset image that is not there: the exports are written without its
// tiles, and the result names the tileset, its image and the layer.
TEST(LdtkDocExport, AMissingTilesetImageIsReported) {
  const fs::path dir = Test_TempDir("ldtk_export_missing");
  LdtkTestDoc doc(Project("Level_0"), (dir / "game.ldtk").string());
  // No ts.png has been written yet, so the tileset image is missing.
  const Ldtk_ExportResult result = Ldtk_Doc_RunExports(doc.doc);
  const std::string line = "Tileset Ts: its image ts.png is missing, so layer Ground is exported without its tiles";
  // The message appears exactly once, and the layer image is still written.
  EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), line), 1);
  EXPECT_TRUE(fs::exists(dir / "game" / "png" / "Level_0__Ground.png"));
  WriteTileset(dir / "ts.png");
  const Ldtk_ExportResult again = Ldtk_Doc_RunExports(doc.doc);
  // With the image in place, the rerun reports nothing about it.
  EXPECT_EQ(std::count(again.errors.begin(), again.errors.end(), line), 0);
  fs::remove_all(dir);
}
