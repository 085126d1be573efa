// Blocks of the map kinds: tile maps and LDtk levels.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/scene_blocks_support.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/render/tile_map_node.h"

namespace {

using WorldBlockTest = BlockTest;

// Tiles are written as [count, value] runs in row order. Three 3s, two -1s, two 7s and one
// INT32_MAX make four runs for the eight cells of the 4 x 2 map.
TEST_F(WorldBlockTest, TileMapRoundTripWritesRuns) {
  auto* map = Make<TileMapNode>("TileMapNode");
  map->tileSize[0] = 16;
  map->tileSize[1] = 8;
  map->mapSize[0] = 4;
  map->mapSize[1] = 2;
  // Layout is run once the sizes are set and before the cells are filled in.
  TileMapNode_Layout(map);
  map->tiles.assign({3, 3, 3, -1, -1, 7, 7, 2147483647});
  map->tilesetPath = Node_CopyString(map, "tiles/dungeon.png");
  std::string text = RoundTrip(map, "TileMapNode");
  EXPECT_EQ(text,
            "{\n  \"tilemap\": {\"tileset\": \"tiles/dungeon.png\", \"tile_size\": [16, 8], \"map_size\": [4, 2], "
            "\"data\": [[3, 3], [2, -1], [2, 7], [1, 2147483647]]}\n}");

  // A map that was never laid out still writes all of its 3 x 2 cells, as one run of six empty
  // (-1) cells. It also writes the default 32 x 32 tile size and an empty tileset.
  auto* empty = Make<TileMapNode>("TileMapNode");
  empty->mapSize[0] = 3;
  empty->mapSize[1] = 2;
  EXPECT_EQ(Write(empty),
            "{\n  \"tilemap\": {\"tileset\": \"\", \"tile_size\": [32, 32], \"map_size\": [3, 2], "
            "\"data\": [[6, -1]]}\n}");
}

TEST_F(WorldBlockTest, TileMapReading) {
  auto* map = Make<TileMapNode>("TileMapNode");
  // A tile side of 0 reads as 1, and 16.9 is truncated to 16. In the data, [2, 5] fills two cells.
  // The string and the runs with zero or negative counts add nothing. [3, 7] fills the two cells
  // left, and its third cell falls past the 2 x 2 grid.
  Read(map, R"({"tilemap": {"map_size": [2, 2], "tile_size": [0, 16.9],
                            "data": [[2, 5], "skip", [0, 9], [-4, 9], [3, 7]]}})");
  EXPECT_EQ(map->tileSize[0], 1);
  EXPECT_EQ(map->tileSize[1], 16);
  EXPECT_EQ(map->tiles, (std::pmr::vector<int32_t>{5, 5, 7, 7}));

  // Without "data" every cell is empty, whatever the node held.
  int64_t version = map->cacheVersion;
  // An empty tilemap block clears every cell to -1 and raises cacheVersion, so anything that
  // caches the tiles sees the change.
  Read(map, R"({"tilemap": {}})");
  EXPECT_EQ(map->tiles, (std::pmr::vector<int32_t>{-1, -1, -1, -1}));
  EXPECT_GT(map->cacheVersion, version);
  EXPECT_EQ(map->tileSize[0], 1);  // missing sizes keep the node's

  // Values beyond 32 bits saturate; runs beyond the grid stop at its end.
  Read(map, R"({"tilemap": {"data": [[1, 1e12], [1e300, -1e12], [5, 3]]}})");
  // [1, 1e12] saturates to INT32_MAX. The count 1e300 saturates too and fills the three remaining
  // cells with INT32_MIN, which leaves no room for [5, 3].
  EXPECT_EQ(map->tiles, (std::pmr::vector<int32_t>{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN}));
}

TEST_F(WorldBlockTest, TileMapSizeIsCapped) {
  auto* map = Make<TileMapNode>("TileMapNode");
  // Both sides are cut down to the caps, and the run of 1e18 cells saturates and fills the grid
  // down to its last cell with 4.
  Read(map, R"({"tilemap": {"map_size": [100000000, 100000000], "data": [[1e18, 4]]}})");
  EXPECT_LE(map->mapSize[0], TILEMAP_MAX_SIDE);
  EXPECT_LE(map->mapSize[1], TILEMAP_MAX_SIDE);
  EXPECT_LE(map->mapSize[0] * map->mapSize[1], TILEMAP_MAX_CELLS);
  EXPECT_EQ((int64_t)map->tiles.size(), map->mapSize[0] * map->mapSize[1]);
  EXPECT_EQ(map->tiles.back(), 4);

  struct Case {
    int64_t width, height, expectWidth, expectHeight;
  };
  // Each side is held between 1 and the side cap, and then the height is cut so that width times
  // height fits the cell cap. So 1 x 40000 keeps only 16384 rows, and 5000 x 5000 keeps 3355, the
  // most rows of 5000 cells that fit within the cap.
  const Case cases[] = {
      {INT64_MAX, INT64_MAX, TILEMAP_MAX_SIDE, TILEMAP_MAX_CELLS / TILEMAP_MAX_SIDE},
      {-5, 0, 1, 1},
      {16384, 2, 16384, 2},
      {1, 40000, 1, 16384},
      {5000, 5000, 5000, 3355},
  };
  for (const Case& c : cases) {
    auto* direct = Make<TileMapNode>("TileMapNode");
    direct->mapSize[0] = c.width;
    direct->mapSize[1] = c.height;
    TileMapNode_Layout(direct);
    EXPECT_EQ(direct->mapSize[0], c.expectWidth) << c.width << " x " << c.height;
    EXPECT_EQ(direct->mapSize[1], c.expectHeight) << c.width << " x " << c.height;
    EXPECT_EQ((int64_t)direct->tiles.size(), c.expectWidth * c.expectHeight);
  }
}

TEST_F(WorldBlockTest, LdtkLevel) {
  auto* level = Make<LdtkLevelNode>("LdtkLevelNode");
  EXPECT_EQ(Write(level), "{\n}");
  // The project path and the level name are read into their own fields and written back in the
  // same nested block.
  Read(level, R"({"ldtk": {"project": "levels/world.ldtk", "level": "Level_0"}})");
  EXPECT_EQ(level->projectPath, "levels/world.ldtk");
  EXPECT_EQ(level->levelIdentifier, "Level_0");
  EXPECT_EQ(RoundTrip(level, "LdtkLevelNode"),
            "{\n  \"ldtk\": {\"project\": \"levels/world.ldtk\", \"level\": \"Level_0\"}\n}");

  // Every optional section of the block at once: world, world mode, a collision rule, an entity
  // mapping, both link actions and layer visibility. After a read, all of it is written back byte
  // for byte.
  std::string full =
      "{\n  \"ldtk\": {\"project\": \"w.ldtk\", \"level\": \"A\", \"world\": \"W\", \"world_mode\": true, "
      "\"collision\": [{\"layer\": \"Walls\", \"value\": 2, \"type\": \"one_way\", \"friction\": 0.25, "
      "\"restitution\": 0}], \"entities\": {\"Door\": {\"mode\": \"node\", \"component\": \"door.component.json\"}}, "
      "\"links\": [{\"entity\": \"Lever\", \"field\": \"target\", \"action\": \"signal\", \"signal\": \"pulled\", "
      "\"method\": \"open\"}, {\"entity\": \"Box\", \"field\": \"owner\", \"action\": \"parent_source\"}], "
      "\"layer_visibility\": {\"A\": true, \"B\": false, \"a\": true}}\n}";
  auto* copy = Make<LdtkLevelNode>("LdtkLevelNode");
  Read(copy, full);
  EXPECT_EQ(Write(copy), full);
}

TEST_F(WorldBlockTest, LdtkSettings) {
  auto* level = Make<LdtkLevelNode>("LdtkLevelNode");
  // The older "properties" keys still set the collision layer and solid values. The value 2.9
  // reads as 2 with friction 0.5, and the bare 4 still yields a rule, with restitution 0.2. Both
  // entities count as mappings. The uppercase action does not match and reads as Signal. The
  // visibility "yes" is not a boolean, so only Bottom is kept.
  Read(level, R"({"properties": {"collisionLayer": "Walls", "solidValues": "1,2"},
                  "ldtk": {"project": "p.ldtk", "collision": [{"value": 2.9}, 4],
                           "entities": {"Coin": {"mode": "auto", "component": "c.json"}, "Bat": 1},
                           "links": [{"action": "PARENT_SOURCE"}],
                           "layer_visibility": {"Top": "yes", "Bottom": false}}})");
  EXPECT_EQ(level->collisionLayer, "Walls");
  EXPECT_EQ(level->solidValues, "1,2");
  ASSERT_EQ(level->collisionRules.size(), 2u);
  EXPECT_EQ(level->collisionRules[0].value, 2);
  EXPECT_FLOAT_EQ(level->collisionRules[0].friction, 0.5f);
  EXPECT_FLOAT_EQ(level->collisionRules[1].restitution, 0.2f);
  EXPECT_EQ(level->entityMappings.size(), 2u);
  EXPECT_EQ(level->linkRules[0].action, LdtkLinkAction::Signal);
  EXPECT_EQ(level->layerVisibility.size(), 1u);
  std::string text = Write(level);
  EXPECT_FALSE(Has(text, "Coin")) << text;  // Auto mappings are not written
  EXPECT_FALSE(Has(text, "collision_layer")) << text;  // rules replace the older setting

  // Without collision rules, the older pair is written again inside the ldtk block.
  level->collisionRules.clear();
  text = Write(level);
  EXPECT_TRUE(Has(text, "\"collision_layer\": \"Walls\", \"solid_values\": \"1,2\"")) << text;
  auto* newer = Make<LdtkLevelNode>("LdtkLevelNode");
  // The ldtk block's own collision_layer wins over the older properties key, and an empty
  // solid_values reads as "1".
  Read(newer, R"({"properties": {"collisionLayer": "Old"}, "ldtk": {"collision_layer": "New", "solid_values": ""}})");
  EXPECT_EQ(newer->collisionLayer, "New");
  EXPECT_EQ(newer->solidValues, "1");
}

}  // namespace
