#pragma once
// The level the Level tab benchmarks paint on: 1024 x 1024 cells of 16 px,
// layer 0 an IntGrid layer with a tileset and a rule that puts its tile on
// every cell with a value (auto tiles), layer 1 a Tiles layer with a tile on
// every cell. The tileset is a 256 x 256 image of 16 px tiles. With
// `valueTwoRule` a second rule, last in the list (drawn first), puts another
// tile on every cell of value 2: painting value 2 over value 1 then adds
// tiles near the front of the layer's list, erasing removes them there.

#include <raylib.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace level_bench {

constexpr int CELLS = 1024;
constexpr int GRID = 16;
constexpr int TILESET_COLUMNS = 16;

// Tile id and flip of a cell: the auto tiles (layer 0) are the rule's tile,
// unflipped.
constexpr int32_t RULE_TILE = 5;
constexpr int32_t VALUE_TWO_TILE = 6;
inline int32_t tile_of(int x, int y, int layer) {
  return layer == 0 ? RULE_TILE : (x * 7 + y * 3 + layer * 5) % (TILESET_COLUMNS * TILESET_COLUMNS);
}
inline uint8_t flip_of(int x, int y, int layer) { return layer == 0 ? 0 : uint8_t((x ^ y) & 3); }
inline int32_t value_of(int x, int y) { return 1 + (x / 8 + y / 8) % 2; }

inline Image tileset_image() {
  return GenImageChecked(TILESET_COLUMNS * GRID, TILESET_COLUMNS * GRID, 8, 8, Color{200, 120, 80, 255},
                         Color{60, 90, 160, 255});
}

inline Ldtk_DocTile make_tile(int x, int y, int layer) {
  Ldtk_DocTile tile;
  tile.t = tile_of(x, y, layer);
  tile.px[0] = x * GRID;
  tile.px[1] = y * GRID;
  tile.src[0] = (tile.t % TILESET_COLUMNS) * GRID;
  tile.src[1] = (tile.t / TILESET_COLUMNS) * GRID;
  tile.coord = x + y * CELLS;
  tile.f = flip_of(x, y, layer);
  return tile;
}

// The project's text: the IntGrid values, no tiles yet.
inline std::string project_text(std::string_view tilesetPath, bool valueTwoRule = false) {
  std::string csv;
  csv.reserve(size_t(CELLS * CELLS * 2));
  for (int y = 0; y < CELLS; ++y)
    for (int x = 0; x < CELLS; ++x) csv += std::to_string(value_of(x, y)) + ((x + 1 < CELLS || y + 1 < CELLS) ? "," : "");
  const std::string side = std::to_string(CELLS), px = std::to_string(CELLS * GRID);
  return R"({"iid": "b", "jsonVersion": "1.5.3", "defaultGridSize": 16, "defs": {
    "tilesets": [{"uid": 1, "identifier": "Tiles", "relPath": ")" +
         std::string(tilesetPath) + R"(", "pxWid": 256, "pxHei": 256, "tileGridSize": 16}],
    "layers": [{"uid": 1, "identifier": "Ground", "type": "IntGrid", "gridSize": 16, "tilesetDefUid": 1,
                "intGridValues": [{"value": 1, "color": "#40A0FF"}, {"value": 2, "color": "#A0FF40"}],
                "autoRuleGroups": [{"uid": 10, "name": "All", "active": true, "rules": [
                  {"uid": 100, "size": 1, "pattern": [1000001], "tileIds": [)" +
         std::to_string(RULE_TILE) + "]}" +
         (valueTwoRule ? R"(, {"uid": 101, "size": 1, "pattern": [2], "tileIds": [)" + std::to_string(VALUE_TWO_TILE) + "]}"
                       : std::string()) +
         R"(]}]},
               {"uid": 2, "identifier": "Decor", "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1}],
    "entities": [], "enums": [], "externalEnums": [], "levelFields": []},
  "levels": [{"identifier": "Big", "iid": "l", "uid": 0, "worldX": 0, "worldY": 0, "pxWid": )" +
         px + R"(, "pxHei": )" + px + R"(, "layerInstances": [
    {"layerDefUid": 1, "__identifier": "Ground", "__type": "IntGrid", "__gridSize": 16, "__cWid": )" + side +
         R"(, "__cHei": )" + side + R"(, "intGridCsv": [)" + csv + R"(]},
    {"layerDefUid": 2, "__identifier": "Decor", "__type": "Tiles", "__gridSize": 16, "__cWid": )" + side +
         R"(, "__cHei": )" + side + R"(, "gridTiles": []}]}]})";
}

// The project with its tiles: every Decor cell's tile, and the rule's tiles
// made; nil when it did not load.
inline Ldtk_Doc* make_doc(std::string_view path, std::string_view tilesetPath = "tiles.png", bool valueTwoRule = false) {
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(project_text(tilesetPath, valueTwoRule), path, std::pmr::new_delete_resource());
  if (!doc || doc->levels.empty() || doc->levels[0].layers.size() < 2) return doc;
  Ldtk_DocLayer& ground = doc->levels[0].layers[0];
  Ldtk_DocLayer& decor = doc->levels[0].layers[1];
  for (int y = 0; y < CELLS; ++y)
    for (int x = 0; x < CELLS; ++x) decor.gridTiles.push_back(make_tile(x, y, 1));
  decor.gridDirty = true;
  Ldtk_Doc_ApplyRulesFull(doc, 0);
  const size_t expected = size_t(CELLS) * CELLS + (valueTwoRule ? size_t(CELLS) * CELLS / 2 : 0);
  if (ground.autoTiles.size() != expected) Ldtk_Doc_Destroy(std::exchange(doc, nullptr));
  return doc;
}

}  // namespace level_bench
