// The navigation and collision-layer node methods from Lua: paths and
// walkable cells on a tile map's grid with query options, and collision
// layers set from project names, "LayerN" texts and numbers.

#include <string>
#include <vector>

#include "engine/physics/navigation.h"
#include "engine/physics/physics_nodes.h"
#include "engine/render/tile_map_node.h"
#include "tests/engine/lua54/lua_method_test.h"

namespace {

// TearDown calls Nav_Forget on the map before the base TearDown runs, while the map node still
// exists.
class LuaNavTest : public LuaMethodTest {
 protected:
  void TearDown() override {
    Nav_Forget(map);
    LuaMethodTest::TearDown();
  }
  // The global `map`: 16 px tiles, painted tiles (.) are the floor and empty
  // ones (#) walls; the right column is cut off from the rest.
  //   . . # .
  //   . . # .
  //   . . # .
  void Map() {
    map = Make<TileMapNode>("TileMapNode", "map");
    // The tiles are row-major and 4 wide: 0 is painted floor and -1 is empty wall. With 16 px
    // tiles a cell (i, j) is centred at (16i + 8, 16j + 8), so (8, 8) is cell (0, 0), (24, 40) is
    // cell (1, 2) and (56, 8) is cell (3, 0).
    const std::vector<int32_t> tiles = {0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0};
    map->tileSize[0] = map->tileSize[1] = 16;
    // The map size and the built size are set alike.
    map->mapSize[0] = map->builtSize[0] = 4;
    map->mapSize[1] = map->builtSize[1] = 3;
    map->tiles.assign(tiles.begin(), tiles.end());
    // A scale of 1 makes world coordinates equal the map's pixel coordinates.
    map->globalScale = Vector2{1, 1};
  }
  TileMapNode* map = nullptr;
};

TEST_F(LuaNavTest, OtherValuesGetNeutralResults) {
  MakeNeutralTargets();
  Map();
  // T takes each neutral target in turn, and each must give the neutral answer shown.
  ExpectNeutral("show(M.nav_find_path(T, 8, 8, 24, 40))", "nil");
  ExpectNeutral("show(M.nav_is_walkable(T, 8, 8))", "false");
  EXPECT_EQ(Eval("type(map:nav_find_path(8, 8, 24, 40))"), "table") << "the same query on the map";
}

TEST_F(LuaNavTest, PathsRunFromStartToGoalWithTheOptions) {
  Map();
  // The helper lists each waypoint as "x y", joined by ", ", or returns 'nil' when no path is
  // found.
  const char* path = "(function(o) local p = map:nav_find_path(8, 8, 24, 40, o) if not p then return 'nil' end "
                     "local t = {} for i, w in ipairs(p) do t[i] = w[1] .. ' ' .. w[2] end "
                     "return table.concat(t, ', ') end)";
  struct Case {
    const char* options;
    const char* want;
  };
  // Smoothing leaves the two endpoints only. Unsmoothed with diagonals, the path steps down once
  // and then takes a diagonal step. Without diagonals, it goes one cell right and then down two.
  const Case cases[] = {
      {"", "8.0 8.0, 24.0 40.0"},
      {"{diagonal = 0, radius = '20'}", "8.0 8.0, 24.0 40.0"},  // only a boolean or a number counts
      {"{smooth = false}", "8.0 8.0, 8.0 24.0, 24.0 40.0"},
      {"{smooth = false, diagonal = false}", "8.0 8.0, 24.0 8.0, 24.0 24.0, 24.0 40.0"},
      {"{walkable_painted = false}", "nil"},  // painted tiles become walls: the start is one
      {"42", "8.0 8.0, 24.0 40.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(std::string(path) + "(" + c.options + ")"), c.want) << c.options;
  // Column 3 is walled off by the empty column 2.
  EXPECT_EQ(Eval("show(map:nav_find_path(8, 8, 56, 8))"), "nil") << "the right column cannot be reached";
  EXPECT_EQ(Eval("show(map:nav_find_path(8, 8, 8, 8, {walkable_painted = false}))"), "nil") << "the start is a wall";
  // With no arguments the start and goal are both (0, 0), inside floor cell (0, 0), so the path
  // holds two waypoints at the origin.
  EXPECT_EQ(Eval("(function() local p = map:nav_find_path() return show(#p, p[1][1], p[1][2], p[2][1]) end)()"),
            "2,0.0,0.0,0.0")
      << "missing numbers read as 0";
}

TEST_F(LuaNavTest, WalkableCellsHonourTheRadius) {
  Map();
  Nav_Grid* grid = Nav_GridFor(map, NavOptions{});
  ASSERT_NE(grid, nullptr);
  // Index 1 is cell (1, 0) because the grid is row-major and 4 wide.
  Nav_Clearance(grid);
  ASSERT_EQ(grid->clearance[1], 1) << "cell (1, 0) lies next to the wall";
  // Cell (1, 0) has clearance 1, so a radius of 15 px passes and 16 px fails. A radius given as
  // text is ignored. With walkable_painted false the painted cell becomes a wall and the empty
  // cell (2, 0) becomes walkable.
  const std::pair<const char*, const char*> cases[] = {
      {"map:nav_is_walkable(24, 8)", "true"},
      {"map:nav_is_walkable(40, 8)", "false"},     // a wall
      {"map:nav_is_walkable(-8, 8)", "false"},     // outside
      {"map:nav_is_walkable(24, 56)", "false"},    // outside
      {"map:nav_is_walkable(24, 8, {radius = 16})", "false"},  // one cell: clearance 1 is not enough
      {"map:nav_is_walkable(24, 8, {radius = 15})", "true"},
      {"map:nav_is_walkable(24, 8, {radius = '16'})", "true"},
      {"map:nav_is_walkable(24, 8, {walkable_painted = false})", "false"},
      {"map:nav_is_walkable(40, 8, {walkable_painted = false})", "true"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
}

class LuaLayersTest : public LuaMethodTest {
 protected:
  // The names give layer 1 'world', layer 2 'Player', layer 3 'enemies' and layer 7 '3'. TearDown
  // clears them again.
  void SetUp() override {
    LuaMethodTest::SetUp();
    std::vector<std::string> names(PHYSICS_LAYER_COUNT);
    names[0] = "world";
    names[1] = "Player";
    names[2] = "enemies";
    names[6] = "3";
    Physics_SetLayerNames(names);
  }
  void TearDown() override {
    Physics_SetLayerNames({});
    LuaMethodTest::TearDown();
  }
  // A node of the kind as global `name`, with two shapes on layer 1 that
  // collide with every layer.
  Node* Body(const char* kind, const char* name) {
    Node* node = Make<Node>(kind, name);
    // The kind may have no shape list: the EXPECT records the failure and the node is returned
    // with no shapes.
    std::pmr::vector<PhysicsShape>* shapes = Node_PhysicsShapes(node);
    EXPECT_NE(shapes, nullptr) << kind;
    if (!shapes) return node;
    shapes->clear();
    for (int i = 0; i < 2; ++i) {
      PhysicsShape shape = PhysicsShape_Default(shapes->get_allocator().resource(), PhysicsShapeType::Circle, {8, 8});
      // The start bits are category 1 with every mask bit set, which Bits reports as "1/65535".
      shape.categoryLayers.bits = 1;
      shape.maskLayers.bits = COLLISION_ALL_LAYERS;
      shapes->push_back(shape);
    }
    return node;
  }
  // The shapes' bits, "category/mask" when they all agree.
  static std::string Bits(Node* node) {
    std::string out;
    for (const PhysicsShape& shape : *Node_PhysicsShapes(node)) {
      std::string one = std::to_string(shape.categoryLayers.bits) + "/" + std::to_string(shape.maskLayers.bits);
      if (!out.empty() && out != one) return "disagree";
      out = one;
    }
    return out;
  }
};

const char* const UNKNOWN = "unknown collision layer (names from Project Settings > Physics, or 1-16)";

TEST_F(LuaLayersTest, LayersComeFromNamesTextsAndNumbers) {
  Node* body = Body("DynamicBodyNode", "body");
  struct Case {
    const char* code;
    uint64_t category, mask;
  };
  // Each call replaces the category rather than adding to it: 'Layer3' after 'player' gives 0x4,
  // not 0x6. Names match regardless of case, and 'LayerN' takes leading zeros. 'WORLD' and 16 give
  // bit 0 plus bit 15, 0x8001. The mask calls change only the mask: world, enemies and 5 give 0x1
  // | 0x4 | 0x10 = 0x15, and the duplicate layer 2 gives 0x2.
  const Case cases[] = {
      {"body:set_collision_layer('player')", 0x2, 0xFFFF},
      {"body:set_collision_layer('Layer3')", 0x4, 0xFFFF},
      {"body:set_collision_layer('layer3')", 0x4, 0xFFFF},
      {"body:set_collision_layer('Layer03')", 0x4, 0xFFFF},
      {"body:set_collision_layer(3)", 0x4, 0xFFFF},
      {"body:set_collision_layer(3.0)", 0x4, 0xFFFF},
      {"body:set_collision_layer('3')", 0x40, 0xFFFF},  // layer 7 is named 3: names come first
      {"body:set_collision_layer('WORLD', 16)", 0x8001, 0xFFFF},
      {"body:set_collision_layer()", 0, 0xFFFF},
      {"body:set_collision_mask({'world', 'enemies'}, 5)", 0, 0x15},
      {"body:set_collision_mask({}, {2, 'Layer2'})", 0, 0x2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.code), "ok") << c.code;
    EXPECT_EQ(Bits(body), std::to_string(c.category) + "/" + std::to_string(c.mask)) << c.code;
  }
}

TEST_F(LuaLayersTest, UnknownLayersRaiseAndChangeNothing) {
  Node* body = Body("DynamicBodyNode", "body");
  Global("text", Add("text"));
  // An explicit nil raises while no argument at all clears the layer. A node with no shapes still
  // raises on an unknown layer.
  const char* cases[] = {
      "body:set_collision_layer(0)",          "body:set_collision_layer(17)",
      "body:set_collision_layer(2.5)",        "body:set_collision_layer('Layer')",
      "body:set_collision_layer('Layer17')",  "body:set_collision_layer('layerLayer3')",
      "body:set_collision_layer('')",         "body:set_collision_layer(true)",
      "body:set_collision_layer(nil)",        "body:set_collision_layer({{1}})",
      "body:set_collision_layer('world', 99)", "body:set_collision_mask(1, 'nowhere')",
      "text:set_collision_layer('Layer20')",
  };
  for (const char* code : cases) {
    std::string got = Run(code);
    EXPECT_EQ(got, std::string("[string \"") + code + "\"]:1: " + UNKNOWN) << code;
    // Even when the other arguments are valid, as with 'world' next to 99, the bits stay as they
    // were.
    EXPECT_EQ(Bits(body), "1/65535") << code;
  }
  MakeNeutralTargets();
  // A valid layer on a node without shapes, on a dead node or on a non-node succeeds quietly.
  for (const char* target : {"text", "dead", "42", "nil"}) {
    EXPECT_EQ(Run(std::string("M.set_collision_layer(") + target + ", 1)"), "ok") << target;
  }
  for (const char* target : {"dead", "42", "nil"}) {
    EXPECT_EQ(Run(std::string("M.set_collision_mask(") + target + ", 'Layer99')"), "ok") << "no live node: no error";
  }
  // 'Layer3' is valid, yet the bad second argument means nothing is written.
  EXPECT_EQ(Eval("pcall(body.set_collision_layer, body, 'Layer3', 'Layer0')"), "false");
  EXPECT_EQ(Bits(body), "1/65535");
}

TEST_F(LuaLayersTest, EveryBodyKindTakesTheBits) {
  for (const char* kind : {"DynamicBodyNode", "StaticBodyNode", "AreaNode", "CharacterMoverNode"}) {
    Node* body = Body(kind, "body");
    ASSERT_EQ(Run("body:set_collision_layer(2, 4) body:set_collision_mask('world')"), "ok") << kind;
    // Layers 2 and 4 give 0x2 | 0x8 = 10, and 'world' makes the mask 1.
    EXPECT_EQ(Bits(body), "10/1") << kind;
  }
}

}  // namespace
