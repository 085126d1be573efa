// The "ldtk_" Lua methods, called from real Lua chunks on a level node that
// shows a small project written by the test: geometry of positions and
// cells, levels and worlds, layers, collisions, tiles, enums, and the
// entities, triggers and links its build made.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/lua54/script_api.h"
#include "engine/physics/area_node.h"
#include "engine/project/asset_manager.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// World "Main": Start (0, 0) and East (80, 0) at depth 0, with a gap between
// them, and Deep at depth 1; world "Other": Far and a level whose identifier
// is Start's iid. Start's cells (16 px):
//   Collisions  0 1 1 0     Lower  1 0 0 0
//               0 1 3 0            0 0 0 0
//               2 0 0 0            0 0 0 0
const char* const LUA_PROJECT = R"({
  "defs": {
    "layers": [
      {"identifier": "Entities", "type": "Entities", "uid": 10, "gridSize": 16},
      {"identifier": "Collisions", "type": "IntGrid", "uid": 11, "gridSize": 16, "intGridValues": [
        {"value": 1, "identifier": "walls", "color": "#102030"}, {"value": 2, "color": "#FF000080"},
        {"value": 3, "identifier": "spikes", "color": "#FFFFFF"}]},
      {"identifier": "Lower", "type": "IntGrid", "uid": 12, "gridSize": 16,
       "intGridValues": [{"value": 1, "identifier": "rock"}]},
      {"identifier": "Ground", "type": "Tiles", "uid": 13, "gridSize": 16, "tilesetDefUid": 20}
    ],
    "entities": [
      {"identifier": "Door", "uid": 30, "width": 16, "height": 32, "color": "#00FF00", "tags": ["solid"],
       "fieldDefs": [{"identifier": "key", "__type": "EntityRef"},
                     {"identifier": "look", "__type": "LocalEnum.Item"}]},
      {"identifier": "Key", "uid": 31, "width": 8, "height": 8, "color": "#FFFF00", "fieldDefs": []}
    ],
    "tilesets": [{"identifier": "Tiles", "uid": 20, "relPath": "", "pxWid": 64, "pxHei": 16, "tileGridSize": 16,
      "tagsSourceEnumUid": 40, "enumTags": [{"enumValueId": "Water", "tileIds": [1]}],
      "customData": [{"tileId": 1, "data": "wet"}]}],
    "enums": [{"identifier": "Item", "uid": 40, "values": [
      {"id": "Water", "color": 255},
      {"id": "Key", "color": 16711680, "tileRect": {"tilesetUid": 20, "x": 16, "y": 0, "w": 16, "h": 16}}]}],
    "externalEnums": [{"identifier": "Mood", "uid": 41, "values": [{"id": "Happy"}]}]
  },
  "worlds": [
    {"identifier": "Main", "iid": "w-main", "worldLayout": "Free", "worldGridWidth": 256, "worldGridHeight": 128,
     "levels": [
      {"identifier": "Start", "iid": "lvl-start", "uid": 1, "worldX": 0, "worldY": 0, "pxWid": 64, "pxHei": 48,
       "__bgColor": "#112233",
       "__neighbours": [{"levelIid": "lvl-east", "dir": "e"}, {"levelIid": "lvl-gone", "dir": "w"}],
       "fieldInstances": [
         {"__identifier": "music", "__type": "String", "__value": "theme"},
         {"__identifier": "count", "__type": "Int", "__value": 3},
         {"__identifier": "spot", "__type": "Point", "__value": {"cx": 4, "cy": 7}},
         {"__identifier": "nums", "__type": "Array<Int>", "__value": [1, 2]},
         {"__identifier": "empty", "__type": "Int", "__value": null}],
       "layerInstances": [
        {"__identifier": "Entities", "__type": "Entities", "__cWid": 4, "__cHei": 3, "__gridSize": 16,
         "iid": "layer-ent", "layerDefUid": 10, "entityInstances": [
          {"__identifier": "Door", "iid": "e-door", "px": [16, 32], "__grid": [1, 2], "__pivot": [0.5, 1],
           "__tags": ["solid"], "__smartColor": "#00FF00", "width": 16, "height": 32, "defUid": 30,
           "__tile": {"tilesetUid": 20, "x": 0, "y": 0, "w": 16, "h": 16},
           "fieldInstances": [
            {"__identifier": "key", "__type": "EntityRef",
             "__value": {"entityIid": "e-key", "layerIid": "layer-ent", "levelIid": "lvl-start", "worldIid": "w-main"}},
            {"__identifier": "look", "__type": "LocalEnum.Item", "__value": "Key"},
            {"__identifier": "keys", "__type": "Array<EntityRef>", "__value": [
              {"entityIid": "e-missing", "layerIid": "", "levelIid": "", "worldIid": ""},
              {"entityIid": "e-far", "layerIid": "layer-far", "levelIid": "lvl-far", "worldIid": "w-other"},
              {"entityIid": "e-key", "layerIid": "layer-ent", "levelIid": "lvl-start", "worldIid": "w-main"}]}]},
          {"__identifier": "Key", "iid": "e-key", "px": [40, 8], "__grid": [2, 0], "__pivot": [0, 0],
           "__smartColor": "#FFFF00", "width": 8, "height": 8, "defUid": 31, "fieldInstances": []}]},
        {"__identifier": "Collisions", "__type": "IntGrid", "__cWid": 4, "__cHei": 3, "__gridSize": 16,
         "iid": "layer-col", "layerDefUid": 11, "intGridCsv": [0, 1, 1, 0, 0, 1, 3, 0, 2, 0, 0, 0]},
        {"__identifier": "Lower", "__type": "IntGrid", "__cWid": 4, "__cHei": 3, "__gridSize": 16,
         "iid": "layer-lower", "layerDefUid": 12, "intGridCsv": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]},
        {"__identifier": "Ground", "__type": "Tiles", "__cWid": 4, "__cHei": 3, "__gridSize": 16,
         "__tilesetDefUid": 20, "iid": "layer-ground", "layerDefUid": 13,
         "gridTiles": [{"px": [0, 0], "src": [16, 0], "f": 1, "t": 1}]}]},
      {"identifier": "East", "iid": "lvl-east", "uid": 2, "worldX": 80, "worldY": 0, "pxWid": 64, "pxHei": 48,
       "layerInstances": [
        {"__identifier": "Collisions", "__type": "IntGrid", "__cWid": 4, "__cHei": 3, "__gridSize": 16,
         "iid": "layer-col-east", "layerDefUid": 11, "intGridCsv": [2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}]},
      {"identifier": "Deep", "iid": "lvl-deep", "uid": 3, "worldX": 64, "worldY": 0, "worldDepth": 1,
       "pxWid": 16, "pxHei": 16, "layerInstances": []}]},
    {"identifier": "Other", "iid": "w-other", "levels": [
      {"identifier": "Far", "iid": "lvl-far", "uid": 4, "worldX": 300, "pxWid": 32, "pxHei": 32, "layerInstances": [
        {"__identifier": "Entities", "__type": "Entities", "__cWid": 2, "__cHei": 2, "__gridSize": 16,
         "iid": "layer-far", "layerDefUid": 10, "entityInstances": [
          {"__identifier": "Key", "iid": "e-far", "px": [8, 8], "__grid": [0, 0], "width": 8, "height": 8,
           "defUid": 31, "fieldInstances": []}]}]},
      {"identifier": "lvl-start", "iid": "lvl-z", "uid": 5, "pxWid": 16, "pxHei": 16, "layerInstances": []}]}
  ]
})";

// Writes any Lua value as text with sorted keys: strings quoted, floats with
// a decimal point, node handles as <name>, several values joined by ", ".
const char* const DUMP = R"(
function dump(v)
  local t = type(v)
  if t == "string" then return '"' .. v .. '"' end
  if t == "userdata" then return "<" .. tostring(v:get_name()) .. ">" end
  if t ~= "table" then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b)
    if type(a) ~= type(b) then return type(a) == "number" end
    return a < b
  end)
  local parts = {}
  for i, k in ipairs(keys) do
    if k == i then parts[#parts + 1] = dump(v[k])
    elseif type(k) == "number" then parts[#parts + 1] = "[" .. k .. "]=" .. dump(v[k])
    else parts[#parts + 1] = k .. "=" .. dump(v[k]) end
  end
  return "{" .. table.concat(parts, ",") .. "}"
end
function dumpall(...)
  local out = {}
  for i = 1, select("#", ...) do out[i] = dump((select(i, ...))) end
  return table.concat(out, ", ")
end
)";

// One row for Check. Run turns the code into a chunk, and its dumped result is compared as text
// with expected, so several results appear joined by ", ", and a chunk that fails to load or run
// compares as "error: " followed by the Lua message.
struct LuaCase {
  const char* code;  // an expression, or statements ending in a return
  const char* expected;
};

// Fixture for every test below. It writes LUA_PROJECT into a temporary directory and shows its
// level Start in an LdtkLevelNode. It sets three collision rules and binds the node to the Lua
// global "level". Tests then use Place for geometry, Build when they need spawned entities, and
// Check or Run to evaluate Lua against the expected dumps.
class LdtkLuaTest : public SceneTest {
 protected:
  // The order matters. The base scene comes first, then the script state, because DUMP must be
  // loaded into the same state that Run later uses. The node is created only once both exist.
  void SetUp() override {
    SceneTest::SetUp();
    // The path is kept because EveryMethodGivesItsEmptyResultOnAnythingButItsNode loads a second
    // node from the same file.
    path = dir.Write("lua.ldtk", LUA_PROJECT);
    AssetManager_SetProjectDir(&game.assetManager, dir.path());
    ctx.game = &game;
    ctx.scene = &scene;
    StartScripts();
    // DUMP defines the globals dump and dumpall; every chunk built by Run calls dumpall, so
    // without this line each case would give an error.
    ASSERT_EQ(luaL_dostring(scripts.L, DUMP), LUA_OK);
    node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
    ASSERT_NE(node, nullptr);
    node->gameContext = &ctx;
    // The project is loaded and Start is chosen, but without the ready step, so nothing is spawned
    // and there are no triggers until a test calls Build. The assertion below stops the fixture if
    // the file failed to parse or Start was not found.
    LdtkLevelNode_SetProject(node, path, "Start");
    ASSERT_NE(node->level, nullptr);
    // Collisions value 1 (walls) gets no rule here. Value 2 is one-way, value 3 is a trigger, and
    // Lower's rock is solid; the collision test depends on exactly these three rules.
    SetRule("Collisions", 2, LdtkCollisionType::OneWay);
    SetRule("Collisions", 3, LdtkCollisionType::Trigger);
    SetRule("Lower", 1, LdtkCollisionType::Solid);
    // Every chunk reaches the node through this global, so it must be set after the project is
    // loaded and the rules are in place.
    Global("level", node);
  }
  void TearDown() override {
    // The context is detached from the fixture's game before the scene is torn down, and the asset
    // manager is destroyed only after the scene has gone.
    ctx.game = nullptr;
    SceneTest::TearDown();
    AssetManager_Destroy(&game.assetManager);
  }
  // The layer name and value pick the cells the rule covers. The two float values stay the same in
  // every rule. A later call for the same layer and value takes effect over the earlier one:
  // CollisionIsDecidedByTheTopMostLayerWithARule turns walls into "none" this way.
  void SetRule(const char* layer, int64_t value, LdtkCollisionType type) {
    LdtkLevelNode_SetCollisionRule(node, LdtkCollisionRule{layer, value, type, 0.5f, 0.2f});
  }
  // The handle stays bound to the global even after its node dies, which is how the dead-node rows
  // reach a freed node.
  void Global(const char* name, Node* n) {
    push_node_userdata(scripts.L, n);
    lua_setglobal(scripts.L, name);
  }
  // The node at scene position (100, 50) with scale (2, 2).
  void Place(Vector2 position = {100, 50}, Vector2 scale = {2, 2}) {
    // Local and global transforms are both written because the position queries read the global
    // ones directly. For example, scene point (132, 82) minus (100, 50) gives (32, 32); divided by
    // scale 2 that is local (16, 16), which is cell (1, 1) of a 16 px grid.
    node->position = node->globalPosition = position;
    node->scale = node->globalScale = scale;
  }
  // Builds the level as the node's ready procedure does; the spawned nodes
  // then join the scene.
  void Build() {
    // This runs the ready step by hand and marks the node ready. Flush then lets the spawned
    // entity and trigger nodes join the scene, so the tests can look them up through spawnedByIid.
    LdtkLevelNode_Ready(node, &ctx);
    node->isReady = true;
    Flush();
  }
  // Runs a chunk under pcall and dumps what it gives; an expression without
  // "return" is returned whole.
  std::string Run(const std::string& code) {
    lua_State* L = scripts.L;
    // The choice depends only on the substring "return", so even a string literal holding that
    // word picks the wrapped form. For example, "level:ldtk_get_world()" becomes "return
    // dumpall(level:ldtk_get_world())", while "x = 1 return x" runs inside a function so that its
    // statements can come before the return.
    std::string chunk = code.find("return") == std::string::npos ? "return dumpall(" + code + ")"
                                                                  : "return dumpall((function() " + code + " end)())";
    // The stack height is saved so that an error message or a result is popped again and calls can
    // never pile up on the shared state.
    int top = lua_gettop(L);
    std::string out;
    // Load errors and runtime errors give the same "error: " text, so a wrong expectation shows
    // the Lua message itself.
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      out = std::string("error: ") + lua_tostring(L, -1);
    } else {
      out = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return out;
  }
  // EXPECT rather than ASSERT, so every failing row is reported, each labelled with its code.
  void Check(std::initializer_list<LuaCase> cases) {
    for (const LuaCase& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  }
  // The answer is null before Build, for an iid the build did not spawn, and after a level switch
  // has cleared the map.
  Node* Spawned(std::string_view iid) const {
    auto found = node->spawnedByIid.find(iid);
    return found == node->spawnedByIid.end() ? nullptr : found->second;
  }

  Game game{};
  TempDir dir;
  std::string path;
  LdtkLevelNode* node = nullptr;
};

// The fixture's cells are 16 px, and the node sits at (100, 50) with scale 2, so each cell covers
// 32 scene pixels.
TEST_F(LdtkLuaTest, ScenePositionsCellsAndBack) {
  // Cell to world gives the cell centre. For cell (1, 1): local 16 + 8 = 24, times 2 is 48, plus
  // 100 gives 148.0; for y, 24 × 2 + 50 = 98.0. For world to cell at (1000, −1000): (900 / 2) / 16
  // = 28.125, which floors to 28, and (−1050 / 2) / 16 ≈ −32.8, which floors to −33.
  Place();
  Check({
      {"level:ldtk_get_int_grid('Collisions', 132, 82)", "1"},  // local (16, 16): cell (1, 1)
      {"level:ldtk_get_int_grid_name('Collisions', 132, 82)", R"("walls")"},
      {"level:ldtk_get_int_grid('Collisions', 101, 115)", "2"},  // cell (0, 2)
      {"level:ldtk_get_int_grid_name('Collisions', 101, 115)", R"("")"},  // value without a name
      {"level:ldtk_get_int_grid('Collisions', 99, 50)", "0"},
      {"level:ldtk_get_int_grid('Nope', 132, 82)", "0"},
      {"level:ldtk_get_int_grid(5, 132, 82)", "0"},  // a number is not a layer name
      {"level:ldtk_world_to_cell('Collisions', 99, 50)", "-1, 0"},  // floor, not truncation
      {"level:ldtk_world_to_cell('Collisions', 132, 82)", "1, 1"},
      {"level:ldtk_world_to_cell('Collisions', 1000, -1000)", "28, -33"},  // outside the layer too
      {"level:ldtk_world_to_cell('Nope', 132, 82)", "-1, -1"},
      {"level:ldtk_cell_to_world('Collisions', 1, 1)", "148.0, 98.0"},
      {"level:ldtk_cell_to_world('Nope', 0, 0)", "116.0, 66.0"},  // 16-px cells
      {"level:ldtk_cell_to_world('Collisions', 0, 0, 'East')", "116.0, 66.0"},  // no world offset outside world mode
      {"level:ldtk_cell_to_world(1, 0, 0)", "0.0, 0.0"},
      {"level:ldtk_get_int_grid_cell('Collisions', 2, 1)", "3"},
      {"level:ldtk_get_int_grid_cell('Collisions', 4, 1)", "0"},  // past the row, though index 8 holds a 2
      {"level:ldtk_get_int_grid_cell('Collisions', -1, 1)", "0"},
      {"level:ldtk_get_int_grid_cell('Collisions', 1.5, 0)", "0"},  // not an integer: cell 0
      {"level:ldtk_get_int_grid_cell('Collisions', 1, 0)", "1"},
      {"level:ldtk_get_int_grid_cell('Collisions', 0, 0, 'East')", "2"},
      {"level:ldtk_get_int_grid_cell('Collisions', math.maxinteger, math.maxinteger)", "0"},
      {"level:ldtk_get_level_size()", "64.0, 48.0"},
      {"level:ldtk_level_at(100, 50)", R"("Start")"},
      {"level:ldtk_level_at(99, 50)", "nil"},
      {"level:ldtk_level_at(100 + 2 * 70, 60)", "nil"},  // the gap; Deep lies there at another depth
      {"level:ldtk_level_at(100 + 2 * 80, 60)", R"("East")"},  // just right of the shown level
  });
  // A zero scale component counts as 1.
  Place({100, 50}, {0, 1});
  // With the x scale read as 1: (117 − 100) / 16 gives cell 1; with y scale 1: (66 − 50) / 16
  // gives cell 1.
  Check({{"level:ldtk_world_to_cell('Collisions', 117, 66)", "1, 1"}});
}

// Scene points map to Start's cells as in the first test. (116, 66) is local (8, 8), cell (0, 0),
// where Collisions holds 0 and Lower holds rock. (148, 66) is cell (1, 0) with walls, and (180,
// 98) is cell (2, 1) with spikes.
TEST_F(LdtkLuaTest, CollisionIsDecidedByTheTopMostLayerWithARule) {
  Place();
  Check({
      {"level:ldtk_get_collision(116, 66)", R"("solid", "Lower", "rock")"},  // Collisions holds 0 there
      {"level:ldtk_get_collision(148, 66)", R"("solid", "Collisions", "walls")"},
      {"level:ldtk_get_collision(180, 98)", R"("trigger", "Collisions", "spikes")"},
      {"level:ldtk_get_collision(116, 130)", R"("one_way", "Collisions", 2)"},  // no name: the value
      {"level:ldtk_get_collision(212, 130)", R"("none")"},
      {"level:ldtk_get_collision(0, 0)", R"("none")"},
  });
  // A value whose rule is None lets the layer below decide.
  SetRule("Collisions", 1, LdtkCollisionType::None);
  // Collisions still holds walls at that cell, yet the answer is "none": the None rule stops the
  // search there instead of handing the cell to Lower, which holds 0 at (1, 0) anyway.
  Check({{"level:ldtk_get_collision(148, 66)", R"("none")"}});
  // Colours come from the hex strings: "#102030" gives r=16, g=32, b=48 with alpha 255 when no
  // alpha is written, and "#FF000080" gives a=128. Value 1 now reports collision "none", taken
  // from the rule just set.
  Check({{"level:ldtk_get_int_grid_values('Collisions')",
          R"({{collision="none",color={a=255,b=48,g=32,r=16},identifier="walls",value=1},)"
          R"({collision="one_way",color={a=128,b=0,g=0,r=255},identifier="",value=2},)"
          R"({collision="trigger",color={a=255,b=255,g=255,r=255},identifier="spikes",value=3}})"},
         {"level:ldtk_get_int_grid_values('Nope')", "{}"},
         {"level:ldtk_get_int_grid_values()", "{}"}});
}

// Levels are listed in project order across both worlds. Lookups by name try identifiers before
// iids, which is why 'lvl-start' finds the level lvl-z rather than Start. A number in place of a
// name means the current level or all levels.
TEST_F(LdtkLuaTest, LevelsWorldsLayersTilesAndEnums) {
  Place();
  Check({
      {"level:ldtk_get_levels()", R"({"Start","East","Deep","Far","lvl-start"})"},
      {"level:ldtk_get_levels('w-other')", R"({"Far","lvl-start"})"},
      {"level:ldtk_get_levels('Nope')", "{}"},
      {"level:ldtk_get_levels(3)", R"({"Start","East","Deep","Far","lvl-start"})"},
      {"level:ldtk_get_level()",
       R"({bg_color={a=255,b=51,g=34,r=17},depth=0,fields={count=3,music="theme",nums={1,2},spot={cx=4.0,cy=7.0}},)"
       R"(height=48,identifier="Start",iid="lvl-start",layers={"Entities","Collisions","Lower","Ground"},)"
       R"(neighbours={{dir="e",iid="lvl-east",level="East"},{dir="w",iid="lvl-gone"}},uid=1,width=64,)"
       R"(world="Main",world_x=0,world_y=0,x=100.0,y=50.0})"},
      {"level:ldtk_get_level('lvl-start').iid", R"("lvl-z")"},  // identifiers before iids
      {"level:ldtk_get_level('lvl-far').identifier", R"("Far")"},
      {"level:ldtk_get_level(3).identifier", R"("Start")"},  // a number means the current level
      {"level:ldtk_get_level('')", "nil"},
      {"level:ldtk_get_neighbours('East')", "{}"},
      {"level:ldtk_get_level_field('count')", "3"},
      {"level:ldtk_get_level_field('spot')", "{cx=4.0,cy=7.0}"},
      {"level:ldtk_get_level_field('nums')", "{1,2}"},
      {"level:ldtk_get_level_field('empty')", "nil"},
      {"level:ldtk_get_level_field('music', 'East')", "nil"},
      {"level:ldtk_get_level_field('music', 'Nope')", "nil"},
      {"level:ldtk_get_level_fields('Nope')", "{}"},
      {"level:ldtk_get_worlds()",
       R"({{grid_height=128,grid_width=256,identifier="Main",iid="w-main",layout="Free",levels={"Start","East","Deep"}},)"
       R"({grid_height=256,grid_width=256,identifier="Other",iid="w-other",layout="Free",levels={"Far","lvl-start"}}})"},
      {"level:ldtk_get_world()", R"("Main")"},
      {"level:ldtk_get_layers()[2]",
       R"({entities=0,grid_size=16,height=3,identifier="Collisions",offset_x=0.0,offset_y=0.0,opacity=1.0,)"
       R"(parallax_scaling=true,parallax_x=0.0,parallax_y=0.0,tiles=0,type="IntGrid",visible=true,width=4})"},
      {"#level:ldtk_get_layers(), level:ldtk_get_layers()[1].entities, level:ldtk_get_layers()[4].tiles", "4, 2, 1"},
      {"level:ldtk_get_tile('Ground', 102, 52)",
       R"({custom_data="wet",enums={"Water"},flip_x=true,flip_y=false,id=1,tileset_uid=20})"},
      {"level:ldtk_get_tile_enums('Ground', 102, 52)", R"({"Water"})"},
      {"level:ldtk_get_tile('Ground', 140, 52)", "nil"},
      {"level:ldtk_get_tile_enums('Ground', 140, 52)", "{}"},
      {"level:ldtk_get_enum('Item')",
       R"({{color={a=255,b=255,g=0,r=0},id="Water",index=1},)"
       R"({color={a=255,b=0,g=0,r=255},id="Key",index=2,tile={h=16.0,tileset_uid=20,w=16.0,x=16.0,y=0.0}}})"},
      {"level:ldtk_get_enum('Nope')", "nil"},
      {"level:ldtk_get_enums()", R"({Item={"Water","Key"},Mood={"Happy"}})"},
      {"level:ldtk_get_level_identifier()", R"("Start")"},
  });
}

TEST_F(LdtkLuaTest, SwitchingLevelsWorldsAndWorldMode) {
  // Loading 'lvl-start' picks the level whose identifier is that text, in world Other. Failed
  // loads and failed world switches leave the current level and world as they were. In world mode,
  // East's origin is 100 + 2 × 80 = 260, so its cell (0, 0) centre is at 260 + 2 × 8 = 276.
  Place();
  Check({
      {"level:ldtk_load_level('East'), level:ldtk_get_level_identifier(), level:ldtk_get_world()",
       R"(true, "East", "Main")"},
      {"level:ldtk_load_level('lvl-far'), level:ldtk_get_level_identifier(), level:ldtk_get_world()",
       R"(true, "Far", "Other")"},
      {"level:ldtk_load_level('lvl-start'), level:ldtk_get_level().iid", R"(true, "lvl-z")"},  // the world's own first
      {"level:ldtk_load_level('Nope'), level:ldtk_load_level(1), level:ldtk_get_level_identifier()",
       R"(false, false, "lvl-start")"},
      {"level:ldtk_set_world('Main'), level:ldtk_get_level_identifier()", R"(true, "Start")"},
      {"level:ldtk_set_world('w-other', 'lvl-start'), level:ldtk_get_level().iid", R"(true, "lvl-z")"},
      {"level:ldtk_set_world('Main', 'Far'), level:ldtk_get_level_identifier()", R"(true, "Start")"},
      {"level:ldtk_set_world('Nope'), level:ldtk_set_world(5), level:ldtk_get_world()", R"(false, false, "Main")"},
      {"level:ldtk_set_world_mode(1) return level:ldtk_is_world_mode()", "true"},
      {"level:ldtk_get_level('East').x, level:ldtk_get_level('East').y", "260.0, 50.0"},
      {"level:ldtk_cell_to_world('Collisions', 0, 0, 'East')", "276.0, 66.0"},
      {"level:ldtk_get_int_grid('Collisions', 100 + 2 * 70, 60)", "0"},  // between two levels
      {"level:ldtk_level_at(100 + 2 * 70, 60)", "nil"},
      {"level:ldtk_get_int_grid('Collisions', 100 + 2 * 81, 52)", "2"},  // East's first cell
      {"level:ldtk_level_at(100 + 2 * 81, 52)", R"("East")"},
      {"level:ldtk_get_collision(100 + 2 * 97, 52)", R"("solid", "Collisions", "walls")"},
      {"level:ldtk_set_layer_visible('Collisions') return level:ldtk_is_layer_visible('Collisions')", "false"},
      {"level:ldtk_set_layer_visible('Ground', 0) return level:ldtk_is_layer_visible('Ground')", "true"},
      {"level:ldtk_is_layer_visible('Nope'), level:ldtk_is_layer_visible(1)", "false, false"},
      {"level:ldtk_set_world_mode() return level:ldtk_is_world_mode()", "false"},
  });
  // Both shown levels' layers were hidden; others keep their flag.
  for (LdtkLevel& level : node->project->levels) {
    if (LdtkLayerInstance* layer = Ldtk_GetLayer(&level, "Collisions")) {
      EXPECT_EQ(layer->visible, false) << level.identifier;
    }
  }
  // By now world mode is off and Start is shown alone, so only Start's layer becomes visible
  // again.
  Check({{"level:ldtk_set_layer_visible('Collisions', true) return level:ldtk_is_layer_visible('Collisions')", "true"}});
  // levels[1] is East, the second level in project order, which was not shown by the last call and
  // keeps its hidden flag.
  EXPECT_FALSE(Ldtk_GetLayer(&node->project->levels[1], "Collisions")->visible);
}

TEST_F(LdtkLuaTest, EveryMethodGivesItsEmptyResultOnAnythingButItsNode) {
  // A plain node, a dead level node and a number as the first argument; every
  // row must answer without a Lua error.
  Node* plain = Add("plain");
  // A node of another type; every ldtk_ method reached with it must give the empty answer instead
  // of an error.
  Global("plain", plain);
  // The node is loaded, registered through Flush, bound to a global and then removed. After the
  // second Flush the global holds a handle to a freed node.
  auto* dead = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
  LdtkLevelNode_SetProject(dead, path, "Start");
  Flush();
  Global("dead", dead);
  remove_tree(scene.manager, dead);
  Flush();
  ASSERT_FALSE(Node_IsAlive(dead));
  const LuaCase rows[] = {
      {"ldtk_get_levels", "{}"},        {"ldtk_load_level", "false"},        {"ldtk_get_level", "nil"},
      {"ldtk_get_neighbours", "{}"},    {"ldtk_get_level_size", "0.0, 0.0"}, {"ldtk_get_level_field", "nil"},
      {"ldtk_get_level_fields", "{}"},  {"ldtk_level_at", "nil"},            {"ldtk_get_worlds", "{}"},
      {"ldtk_get_world", "nil"},        {"ldtk_set_world", "false"},         {"ldtk_set_world_mode", ""},
      {"ldtk_is_world_mode", "false"},  {"ldtk_get_layers", "{}"},           {"ldtk_set_layer_visible", ""},
      {"ldtk_is_layer_visible", "false"}, {"ldtk_get_int_grid", "0"},        {"ldtk_get_int_grid_name", R"("")"},
      {"ldtk_get_int_grid_cell", "0"},  {"ldtk_get_int_grid_values", "{}"},  {"ldtk_world_to_cell", "-1, -1"},
      {"ldtk_cell_to_world", "0.0, 0.0"}, {"ldtk_get_collision", R"("none")"}, {"ldtk_get_triggers", "{}"},
      {"ldtk_get_tile", "nil"},         {"ldtk_get_tile_enums", "{}"},       {"ldtk_get_enum", "nil"},
      {"ldtk_get_enums", "{}"},         {"ldtk_get_entities", "{}"},         {"ldtk_get_entities_by_tag", "{}"},
      {"ldtk_get_entity", "nil"},       {"ldtk_get_entity_node", "nil"},     {"ldtk_get_entity_defs", "{}"},
      {"ldtk_get_links", "{}"},         {"ldtk_entity", "nil"},              {"ldtk_level_node", "nil"},
      {"ldtk_field", "nil"},            {"ldtk_ref", "nil"},                 {"ldtk_refs", "{}"},
      {"ldtk_referenced_by", "{}"},     {"ldtk_get_level_identifier", "nil"},
  };
  // Each ldtk_ method registered on nodes must have a row here. A new method without a row makes
  // the count differ and the test fail.
  int ldtkRows = 0;
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods()) {
    if (std::string_view(row.name).starts_with("ldtk_")) ++ldtkRows;
  }
  EXPECT_EQ(ldtkRows, (int)std::size(rows));
  for (const LuaCase& row : rows) {
    // Every method is called on all three targets with the same extra arguments: a layer name, a
    // point inside Start's walls cell and a level name. The expected empty answer therefore cannot
    // come from missing arguments.
    for (const char* self : {"plain", "dead", "7"}) {
      // Looked up through a live handle, as any node offers every method.
      std::string code = std::string("plain.") + row.code + "(" + self + ", 'Collisions', 132, 82, 'Start')";
      EXPECT_EQ(Run(code), row.expected) << code;
    }
  }
}

TEST_F(LdtkLuaTest, TriggersEntitiesAndLinksOfTheBuild) {
  // Collisions value 2 becomes a trigger too, so the build makes two trigger areas, one named
  // after the value and one after the spikes identifier.
  SetRule("Collisions", 2, LdtkCollisionType::Trigger);
  // Build comes before Place, and the expected world_x and world_y values are read later, so they
  // use the position set by Place. The door's world_x is 100 + 2 × 16 = 132 and its world_y is 50
  // + 2 × 32 = 114.
  Build();
  Place();
  Node* door = Spawned("e-door");
  Node* key = Spawned("e-key");
  ASSERT_TRUE(door && key);
  Global("door", door);
  Global("key", key);
  Check({
      {"level:ldtk_get_triggers()", "{Collisions_2=<Collisions_2>,Collisions_spikes=<Collisions_spikes>}"},
      {"level:ldtk_get_entity('e-door')",
       R"({color={a=255,b=0,g=255,r=0},cx=1,cy=2,enums={look="Item"},)"
       R"(fields={key="e-key",keys={"e-missing","e-far","e-key"},look="Key"},height=32.0,identifier="Door",)"
       R"(iid="e-door",level="Start",node=<Door>,pivot_x=0.5,pivot_y=1.0,)"
       R"(refs={{field="key",iid="e-key",index=0,level="Start"},{field="keys",iid="e-missing",index=1},)"
       R"({field="keys",iid="e-far",index=2,level="Far"},{field="keys",iid="e-key",index=3,level="Start"}},)"
       R"(tags={"solid"},tile={h=16.0,tileset_uid=20,w=16.0,x=0.0,y=0.0},width=16.0,world_x=132.0,world_y=114.0,)"
       R"(x=16.0,y=32.0})"},
      {"level:ldtk_get_entity('e-far').world_x, level:ldtk_get_entity('e-far').level, "
       "level:ldtk_get_entity('e-far').node",
       R"(116.0, "Far", nil)"},  // a level not shown: no world offset outside world mode
      {"level:ldtk_get_entity(''), level:ldtk_get_entity('nope'), level:ldtk_get_entity(1)", "nil, nil, nil"},
      {"local out = {} for _, e in ipairs(level:ldtk_get_entities()) do out[#out + 1] = e.iid end return out",
       R"({"e-door","e-key"})"},
      {"#level:ldtk_get_entities(''), #level:ldtk_get_entities(3), #level:ldtk_get_entities('Key')", "2, 2, 1"},
      {"level:ldtk_get_entities('Nope')", "{}"},
      {"level:ldtk_get_entities_by_tag('solid')[1].iid, #level:ldtk_get_entities_by_tag('nope')", R"("e-door", 0)"},
      {"level:ldtk_get_entity_node('e-key'), level:ldtk_get_entity_node('e-far')", "<Key>, nil"},
      {"level:ldtk_get_entity_defs()",
       R"({{color={a=255,b=0,g=255,r=0},fields={{identifier="key",type="EntityRef"},)"
       R"({enum="Item",identifier="look",type="LocalEnum.Item"}},height=32.0,identifier="Door",tags={"solid"},)"
       R"(width=16.0},{color={a=255,b=0,g=255,r=255},fields={},height=8.0,identifier="Key",tags={},width=8.0}})"},
      {"level:ldtk_get_links()",
       R"({{field="key",index=0,source=<Door>,source_iid="e-door",target=<Key>,target_iid="e-key"},)"
       R"({field="keys",index=1,source=<Door>,source_iid="e-door",target_iid="e-missing"},)"
       R"({field="keys",index=2,source=<Door>,source_iid="e-door",target_iid="e-far"},)"
       R"({field="keys",index=3,source=<Door>,source_iid="e-door",target=<Key>,target_iid="e-key"}})"},
      // On the spawned nodes.
      {"door:ldtk_entity().iid", R"("e-door")"},
      {"door:ldtk_field('look'), door:ldtk_field('nope'), door:ldtk_field(1)", R"("Key", nil, nil)"},
      {"door:ldtk_ref('keys'), door:ldtk_ref('key'), door:ldtk_ref('nope')", "<Key>, <Key>, nil"},
      {"door:ldtk_refs('keys')", "{<Key>}"},
      {"door:ldtk_refs()",
       R"({{field="key",iid="e-key",node=<Key>},{field="keys",iid="e-missing"},{field="keys",iid="e-far"},)"
       R"({field="keys",iid="e-key",node=<Key>}})"},
      {"key:ldtk_referenced_by()", R"({{field="key",node=<Door>},{field="keys",node=<Door>}})"},
      {"key:ldtk_referenced_by('keys')", R"({{field="keys",node=<Door>}})"},
      {"key:ldtk_refs(), door:ldtk_referenced_by()", "{}, {}"},
      {"level:ldtk_entity(), level:ldtk_level_node(), level:ldtk_refs()", "nil, nil, {}"},
  });
  // The door reports the level node that spawned it.
  EXPECT_EQ(EvalNode("door:ldtk_level_node()"), node);
  // Moved outside the level node, the node is still found through the scene.
  AddChild(scene.manager, scene.rootNode, door);
  ASSERT_NE(door->parent, node);
  Check({{"door:ldtk_entity().iid, door:ldtk_ref('key')", R"("e-door", <Key>)"}});

  // Switching levels removes what was built: the handles kept die.
  Check({{"triggers = level:ldtk_get_triggers() return level:ldtk_load_level('East')", "true"}});
  // The removed nodes are freed only at this Flush, so the stale handles read as freed only after
  // it.
  Flush();
  Check({{"tostring(triggers.Collisions_spikes), level:ldtk_get_entity_node('e-door'), door:ldtk_entity()",
          R"x("Node (freed)", nil, nil)x"},
         {"level:ldtk_get_triggers()", "{Collisions_2=<Collisions_2>}"},
         {"level:ldtk_get_links(), level:ldtk_get_entities()", "{}, {}"}});

  // World mode shows Start beside East again and places entities at their
  // level's world position, also those of levels it does not show.
  Check({{"level:ldtk_set_world_mode(true) local out = {} "
          "for _, e in ipairs(level:ldtk_get_entities()) do out[#out + 1] = e.iid end return out",
          R"({"e-door","e-key"})"},
         {"level:ldtk_get_entity('e-far').world_x, level:ldtk_get_entity('e-door').world_x", "716.0, 132.0"}});
}

// The grid sizes here are far larger than the stored cells or make no sense, and every read must
// stay within the intGridCsv array that was actually stored.
TEST_F(LdtkLuaTest, HugeAndFlatGridsAreReadWithinTheStoredCells) {
  std::string huge = dir.Write("huge.ldtk", R"({"levels": [{"identifier": "H", "pxWid": 64, "pxHei": 64,
    "layerInstances": [
      {"__identifier": "Huge", "__type": "IntGrid", "__cWid": 4e9, "__cHei": 4e9, "__gridSize": 16,
       "intGridCsv": [7, 0, 5]},
      {"__identifier": "Flat", "__type": "IntGrid", "__cWid": 2, "__cHei": 2, "__gridSize": 0,
       "intGridCsv": [1, 1, 1, 1]},
      {"__identifier": "Wide", "__type": "IntGrid", "__cWid": 1e300, "__cHei": -5, "__gridSize": 1e300,
       "intGridCsv": [1]}]}]})");
  // The node now shows level H of this second file in place of the fixture project; the rules
  // below apply to its layers.
  LdtkLevelNode_SetProject(node, huge, "H");
  ASSERT_NE(node->level, nullptr);
  // Huge's value 7 and Flat's value 1 are made solid, so get_collision can show which layer
  // answers a point.
  SetRule("Huge", 7, LdtkCollisionType::Solid);
  SetRule("Flat", 1, LdtkCollisionType::Solid);
  // Huge holds only three stored cells, so reading past index 2, including from an index that
  // would overflow, gives 0. Flat has a grid size of 0, so position lookups cannot reach its
  // cells, while reads by cell still can. Wide, with its enormous width and negative height, gives
  // 0 both ways.
  Check({
      {"level:ldtk_get_int_grid_cell('Huge', 2, 0)", "5"},
      {"level:ldtk_get_int_grid_cell('Huge', 3, 0)", "0"},  // beyond the stored cells
      {"level:ldtk_get_int_grid_cell('Huge', 0, 1)", "0"},
      {"level:ldtk_get_int_grid_cell('Huge', 3999999999, 3999999999)", "0"},  // index overflows
      {"level:ldtk_get_int_grid('Huge', 1, 1), level:ldtk_get_int_grid('Huge', 1e30, 1e30)", "7, 0"},
      {"level:ldtk_world_to_cell('Huge', 1e30, -1e30)", "9223372036854775807, -9223372036854775808"},
      {"level:ldtk_world_to_cell('Huge', 0/0, 0)", "0, 0"},
      {"level:ldtk_world_to_cell('Flat', 1, 1)", "-1, -1"},
      {"level:ldtk_get_int_grid('Flat', 1, 1)", "0"},
      {"level:ldtk_get_int_grid_cell('Flat', 1, 1)", "1"},
      {"level:ldtk_get_int_grid_cell('Wide', 0, 0), level:ldtk_get_int_grid('Wide', 0, 0)", "0, 0"},
      {"level:ldtk_get_collision(1, 1)", R"("solid", "Huge", 7)"},
      {"level:ldtk_get_collision(17, 1)", R"("none")"},  // Flat has no cells to hit
  });
}

}  // namespace
