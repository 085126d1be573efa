// Building a shown level: cells merged into boxes of one static body, trigger
// areas named after their values, entities spawned under the level node with
// their links, and "entity_spawned" before "level_loaded".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/physics/area_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/project/asset_manager.h"
#include "engine/script/script_manager.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Level "L": a 3 x 2 solid block, value 2 ("spikes") in two places, value 3
// (no name) once; entities Door -> Key, a Player and an identifier that tries
// to leave the components folder. Level "Wide" claims a billion columns.
const char* const BUILD_PROJECT = R"({
  "defs": {
    "layers": [
      {"identifier": "Collisions", "type": "IntGrid", "uid": 1, "gridSize": 16, "intGridValues": [
        {"value": 1, "identifier": "wall"}, {"value": 2, "identifier": "spikes"}, {"value": 3}]}
    ],
    "entities": [], "tilesets": [], "enums": []
  },
  "worlds": [{"identifier": "W", "iid": "w", "levels": [
    {"identifier": "L", "iid": "lvl", "worldX": 512, "worldY": 0, "pxWid": 96, "pxHei": 64, "layerInstances": [
      {"__identifier": "Entities", "__type": "Entities", "__cWid": 6, "__cHei": 4, "__gridSize": 16,
       "iid": "layer-ent", "entityInstances": [
        {"__identifier": "Door", "iid": "e-door", "px": [10, 20], "__pivot": [0, 0], "width": 16, "height": 16,
         "fieldInstances": [{"__identifier": "key", "__type": "EntityRef",
                             "__value": {"entityIid": "e-key", "layerIid": "layer-ent", "levelIid": "lvl"}},
                            {"__identifier": "keys", "__type": "Array<EntityRef>", "__value": [
                              {"entityIid": "e-key"}, {"entityIid": "e-key"}, {"entityIid": "e-elsewhere"}]}]},
        {"__identifier": "Key", "iid": "e-key", "px": [40, 36], "width": 8, "height": 8, "fieldInstances": []},
        {"__identifier": "Player", "iid": "e-player", "px": [64, 48], "width": 8, "height": 8, "fieldInstances": [
          {"__identifier": "hp", "__type": "Int", "__value": 3}, {"__identifier": "count", "__type": "Int", "__value": 4},
          {"__identifier": "spot", "__type": "Point", "__value": {"cx": 2, "cy": 1}},
          {"__identifier": "alive", "__type": "Bool", "__value": true},
          {"__identifier": "shade", "__type": "Color", "__value": "#336699"},
          {"__identifier": "label", "__type": "String", "__value": "boss"},
          {"__identifier": "speed", "__type": "Float", "__value": 1.5},
          {"__identifier": "nums", "__type": "Array<Int>", "__value": [1, 2]},
          {"__identifier": "nothing", "__type": "Int", "__value": null},
          {"__identifier": "unexported", "__type": "Int", "__value": 9}]},
        {"__identifier": "../evil", "iid": "e-evil", "px": [0, 0], "width": 8, "height": 8, "fieldInstances": []}
      ]},
      {"__identifier": "Collisions", "__type": "IntGrid", "__cWid": 6, "__cHei": 4, "__gridSize": 16,
       "iid": "layer-col", "intGridCsv": [1, 1, 1, 0, 2, 2,
                                           1, 1, 1, 0, 0, 3,
                                           0, 0, 0, 0, 2, 0,
                                           0, 0, 0, 0, 0, 0]}
    ]},
    {"identifier": "Wide", "iid": "wide", "worldDepth": 1, "layerInstances": [
      {"__identifier": "Collisions", "__type": "IntGrid", "__cWid": 1e9, "__cHei": 1e9, "__gridSize": 16,
       "iid": "wide-col", "intGridCsv": [1, 1, 0, 1]},
      {"__identifier": "Collisions", "__type": "IntGrid", "__cWid": 2, "__cHei": 2, "__gridSize": 0,
       "iid": "flat-col", "intGridCsv": [1, 1, 1, 1]},
      {"__identifier": "Collisions", "__type": "IntGrid", "__cWid": 9223372036854775807, "__cHei": 3,
       "__gridSize": 8, "iid": "overflow-col", "intGridCsv": [1]}
    ]}
  ]}]
})";

// Adds a project file written to a temporary folder, an asset manager pointed at that folder, and
// a level node made by type name in the fixture's scene and tied to ctx, which carries this game
// and scene.
class LdtkBuildTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    path = dir.Write("build.ldtk", BUILD_PROJECT);
    AssetManager_SetProjectDir(&game.assetManager, dir.path());
    ctx.game = &game;
    ctx.scene = &scene;
    // The cast holds because the type asked for by name is LdtkLevelNode; the ASSERT ends SetUp
    // early when creation gives null.
    node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
    ASSERT_NE(node, nullptr);
    node->gameContext = &ctx;
  }
  void TearDown() override {
    ctx.game = nullptr;
    SceneTest::TearDown();
    AssetManager_Destroy(&game.assetManager);
  }
  // Shows a level of the project and builds it as the ready procedure does.
  void Show(const char* level) {
    LdtkLevelNode_SetProject(node, path, level);
    // An ASSERT here returns only from Show; the calling test goes on with an unbuilt node and
    // fails on its own checks.
    ASSERT_NE(node->level, nullptr);
    LdtkLevelNode_Ready(node, &ctx);
    node->isReady = true;
  }
  // Gives the first spawned entity with that name, or nullptr when none was spawned under it.
  Node* Spawned(std::string_view name) const {
    for (Node* n : node->spawnedEntities) {
      if (n->name == name) return n;
    }
    return nullptr;
  }
  Game game{};
  TempDir dir;
  std::string path;
  LdtkLevelNode* node = nullptr;
};

TEST(LdtkMergeCells, RunsGrowDownOnlyWithTheSameColumnsAndClass) {
  struct Case {
    const char* name;
    std::vector<int32_t> grid;
    int64_t columns;
    // Coordinates are in cells, with x1 and y1 one past the last covered cell, so the 3 by 2 block
    // reads 0, 0, 3, 2.
    std::vector<std::vector<int64_t>> rects;  // x0, y0, x1, y1, class
  };
  // The grid is row-major, -1 is an empty cell and other values are classes. In notched, row 1
  // splits into runs 0..1 and 2..3, which differ from row 0's run 0..3 and so start boxes of their
  // own; in wider below, the run 1..2 cannot grow into the row below's run 0..2; short last row
  // stops at the five stored cells; zero columns give no boxes.
  const Case cases[] = {
      {"block", {0, 0, 0, 0, 0, 0}, 3, {{0, 0, 3, 2, 0}}},
      {"notched", {0, 0, 0, 0, -1, 0}, 3, {{0, 0, 3, 1, 0}, {0, 1, 1, 2, 0}, {2, 1, 3, 2, 0}}},
      {"classes apart", {0, 1, 0, 1}, 2, {{0, 0, 1, 2, 0}, {1, 0, 2, 2, 1}}},
      {"wider below", {-1, 0, 0, 0}, 2, {{1, 0, 2, 1, 0}, {0, 1, 2, 2, 0}}},
      {"short last row", {0, 0, 0, 0, 0}, 3, {{0, 0, 3, 1, 0}, {0, 1, 2, 2, 0}}},
      {"no columns", {0, 0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int64_t>> got;
    // The rectangles come from the given memory resource; here it is the plain heap one.
    for (const LdtkCellRect& r : Ldtk_MergeCells(c.grid, c.columns, std::pmr::new_delete_resource())) {
      got.push_back({r.x0, r.y0, r.x1, r.y1, r.cls});
    }
    EXPECT_EQ(got, c.rects);
  }
}

TEST_F(LdtkBuildTest, SolidBlockIsOneBoxAndTriggersAreNamedAfterTheirValues) {
  LdtkLevelNode_SetProject(node, path, "L");
  LdtkLevelNode_SetCollisionRule(node, LdtkCollisionRule{"Collisions", 2, LdtkCollisionType::Trigger, 0, 0});
  LdtkLevelNode_SetCollisionRule(node, LdtkCollisionRule{"Collisions", 3, LdtkCollisionType::Trigger, 0, 0});
  // The older setting (value 1 solid) came along as an explicit rule.
  EXPECT_EQ(LdtkLevelNode_CollisionRule(node, "Collisions", 1).type, LdtkCollisionType::Solid);
  Show("L");

  ASSERT_NE(node->staticBody, nullptr);
  EXPECT_EQ(node->staticBody->name, "LdtkLevel_Colliders");
  EXPECT_TRUE(node->staticBody->transient);
  EXPECT_EQ(node->staticBody->parent, node);
  // Value 1 fills columns 0 to 2 of rows 0 and 1 in 16-pixel cells: one box of 48 x 32 pixels
  // whose offset is its centre, (24, 16).
  ASSERT_EQ(node->staticBody->shapes.size(), 1u);
  const PhysicsShape& box = node->staticBody->shapes[0];
  EXPECT_EQ(box.type, PhysicsShapeType::Box);
  EXPECT_FLOAT_EQ(box.size.x, 48);
  EXPECT_FLOAT_EQ(box.size.y, 32);
  EXPECT_FLOAT_EQ(box.offset.x, 24);
  EXPECT_FLOAT_EQ(box.offset.y, 16);
  EXPECT_FLOAT_EQ(box.friction, 0.5f);
  EXPECT_FLOAT_EQ(box.restitution, 0.2f);
  EXPECT_EQ(node->oneWayBody, nullptr);
  EXPECT_EQ(node->solidLayerName, "Collisions");

  std::vector<std::pair<std::string, size_t>> triggers;
  // Each trigger value gets one transient area of sensor shapes. Value 2 at columns 4 and 5 of row
  // 0 merges into one box and column 4 of row 2 is a second box, hence 2 shapes; value 3 at column
  // 5 of row 1 gives 1.
  for (AreaNode* area : node->triggers) {
    triggers.emplace_back(std::string(area->name), area->shapes.size());
    for (const PhysicsShape& shape : area->shapes) EXPECT_TRUE(shape.isSensor);
    EXPECT_TRUE(area->transient);
  }
  // Both spike places share one area; the nameless value goes by its number.
  EXPECT_EQ(triggers, (std::vector<std::pair<std::string, size_t>>{{"Collisions_spikes", 2}, {"Collisions_3", 1}}));

  // A one-way rule makes the second body; switching levels releases the first.
  StaticBodyNode* before = node->staticBody;
  LdtkLevelNode_SetCollisionRule(node, LdtkCollisionRule{"Collisions", 1, LdtkCollisionType::OneWay, 0.1f, 0});
  LdtkLevelNode_ClearBuilt(node);
  // ClearBuilt only marks the old body as removing, so the pointer is still readable here.
  EXPECT_TRUE(before->removing);
  EXPECT_TRUE(node->triggers.empty());
  LdtkLevelNode_Build(node, &ctx);
  ASSERT_NE(node->oneWayBody, nullptr);
  EXPECT_EQ(node->oneWayBody->name, "LdtkLevel_OneWay");
  EXPECT_TRUE(node->oneWayBody->oneWay);
  // With value 1, the only solid value, now one-way, its cells go to the one-way body and no
  // static body is made.
  EXPECT_EQ(node->staticBody, nullptr);
}

TEST_F(LdtkBuildTest, WorldModePlacesShapesAndEntitiesAtTheLevelsPosition) {
  node->worldMode = true;
  Show("L");
  ASSERT_NE(node->staticBody, nullptr);
  ASSERT_EQ(node->staticBody->shapes.size(), 1u);
  // World mode adds the level's worldX of 512 to the box centre of 24 and to the door's px x of
  // 10, giving 536 and 522; worldY is 0, so the door's y stays 20.
  EXPECT_FLOAT_EQ(node->staticBody->shapes[0].offset.x, 512 + 24);
  Node* door = Spawned("Door");
  ASSERT_NE(door, nullptr);
  EXPECT_FLOAT_EQ(door->position.x, 522);
  EXPECT_FLOAT_EQ(door->position.y, 20);
  // The shift is written into each position, so spawnOffset stays 0.
  EXPECT_FLOAT_EQ(node->spawnOffset.x, 0);
}

TEST_F(LdtkBuildTest, EntitySpawnedOncePerNodeBeforeLevelLoaded) {
  // The callbacks are plain function pointers with no capture, so they reach this static list;
  // clearing it keeps a repeated run from starting with old events.
  static std::vector<std::string> events;
  events.clear();
  Subscribe(&node->onEntitySpawned, [](Node*, const EventValue& value, GameContext*, void*) {
    // For entity_spawned the event value holds the spawned Node*; for level_loaded below it holds
    // the level identifier as a string_view.
    events.push_back("spawned " + std::string(std::get<Node*>(value)->name));
  }, nullptr);
  Subscribe(&node->onLevelLoaded, [](Node*, const EventValue& value, GameContext*, void*) {
    events.push_back("loaded " + std::string(std::get<std::string_view>(value)));
  }, nullptr);
  node->enabled = true;
  Show("L");
  // One event per entity, in the order the entities are listed in the layer, and none yet for the
  // level.
  EXPECT_EQ(events, (std::vector<std::string>{"spawned Door", "spawned Key", "spawned Player", "spawned ../evil"}));
  // pendingLoaded records that level_loaded is still owed.
  EXPECT_TRUE(node->pendingLoaded);
  LdtkLevelNode_Update(node, &ctx, 0);  // the spawned nodes are not ready yet
  EXPECT_EQ(events.size(), 4u);
  for (Node* spawned : node->spawnedEntities) {
    EXPECT_TRUE(spawned->transient);
    EXPECT_EQ(spawned->parent, node);
    spawned->isReady = true;
  }
  // Once every spawned node is ready one update sends level_loaded; the second update sends
  // nothing more, so the count stays 5.
  LdtkLevelNode_Update(node, &ctx, 0);
  LdtkLevelNode_Update(node, &ctx, 0);
  EXPECT_EQ(events.back(), "loaded L");
  EXPECT_EQ(events.size(), 5u);

  // A second build is a no-op until the next clear.
  LdtkLevelNode_Build(node, &ctx);
  EXPECT_EQ(node->spawnedEntities.size(), 4u);
}

TEST_F(LdtkBuildTest, LinksAreRecordedAndRulesApplied) {
  LdtkLevelNode_SetProject(node, path, "L");
  // The door's key field points at the key once, and its keys array points at the key twice and at
  // an iid outside this level.
  node->linkRules.push_back(LdtkLinkRule{"Door", "key", LdtkLinkAction::ParentTargetToSource, {}, {}});
  node->linkRules.push_back(LdtkLinkRule{"Door", "keys", LdtkLinkAction::Signal, "opened", "on_open"});
  // This rule would make the door a child of the key, which is already the door's child; the door
  // stays under the level node.
  node->linkRules.push_back(LdtkLinkRule{"Door", "key", LdtkLinkAction::ParentSourceToTarget, {}, {}});  // a cycle
  Show("L");
  Node* door = Spawned("Door");
  Node* key = Spawned("Key");
  ASSERT_TRUE(door && key);
  // One link per reference: key gives links[0] with index -1 as a single field, keys gives
  // links[1] to links[3] with indices 0, 1 and 2.
  ASSERT_EQ(node->links.size(), 4u);
  EXPECT_EQ(node->links[0].field, "key");
  EXPECT_EQ(node->links[0].index, -1);
  EXPECT_EQ(node->links[0].target, key);
  EXPECT_EQ(node->links[1].index, 0);
  EXPECT_EQ(node->links[2].index, 1);
  EXPECT_EQ(node->links[3].target, nullptr);  // not spawned here
  EXPECT_EQ(node->links[3].targetIid, "e-elsewhere");
  // The key hangs under the door at the same place in the level.
  EXPECT_EQ(key->parent, door);
  // The door sits at (10, 20) and the key at (40, 36), so under the door the key's local position
  // is (30, 16).
  EXPECT_FLOAT_EQ(key->position.x, 30);
  EXPECT_FLOAT_EQ(key->position.y, 16);
  EXPECT_EQ(door->parent, node);
  // Two references to one key add one connection.
  ASSERT_EQ(door->signalConnections.size(), 1u);
  // The unresolved e-elsewhere reference adds no connection either, so the one left points at the
  // key.
  EXPECT_EQ(door->signalConnections[0].signal, "opened");
  EXPECT_EQ(door->signalConnections[0].method, "on_open");
  EXPECT_EQ(NodeRef_Resolve(&door->signalConnections[0].node), key);
}

TEST_F(LdtkBuildTest, ComponentsComeOnlyFromTheComponentsFolder) {
  dir.Write("components/Player.component.json", R"({"type": "TimerNode", "name": "FromFile"})");
  // What "components/../evil" would reach.
  dir.Write("evil.component.json", R"({"type": "TimerNode", "name": "Escaped"})");
  // An entity's component is components/<identifier>.component.json when that file exists. An
  // identifier with .. or a backslash gives an empty path even though evil.component.json exists
  // in the project folder, and an identifier with no file gives one too.
  EXPECT_EQ(LdtkLevelNode_EntityComponent(node, "Player", &ctx), "components/Player.component.json");
  EXPECT_EQ(LdtkLevelNode_EntityComponent(node, "../evil", &ctx), "");
  EXPECT_EQ(LdtkLevelNode_EntityComponent(node, "a\\b", &ctx), "");
  EXPECT_EQ(LdtkLevelNode_EntityComponent(node, "Door", &ctx), "");
  // Key is mapped to spawn nothing, and Door to a component file that does not exist.
  LdtkLevelNode_SetEntityMapping(node, LdtkEntityMapping{"Key", LdtkSpawnMode::None, {}});
  LdtkLevelNode_SetEntityMapping(node, LdtkEntityMapping{"Door", LdtkSpawnMode::Component, "missing.json"});
  Show("L");
  Node* player = Spawned("Player");
  ASSERT_NE(player, nullptr);
  EXPECT_STREQ(Node_TypeName(player), "TimerNode");  // named after the entity, not the file
  Node* evil = Spawned("../evil");
  ASSERT_NE(evil, nullptr);
  // With its component path refused, ../evil still spawns, as a plain Node.
  EXPECT_STREQ(Node_TypeName(evil), "Node");
  EXPECT_EQ(Spawned("Key"), nullptr);
  Node* door = Spawned("Door");  // a component that cannot be built: a plain node
  ASSERT_NE(door, nullptr);
  EXPECT_STREQ(Node_TypeName(door), "Node");
}

TEST_F(LdtkBuildTest, HugeOrFlatGridsBuildOnlyTheStoredCells) {
  Show("Wide");
  // The billion-column row holds four stored cells: two boxes.
  ASSERT_NE(node->staticBody, nullptr);
  ASSERT_EQ(node->staticBody->shapes.size(), 3u);
  // Cells 0 and 1 merge into one box 2 x 16 = 32 pixels wide; cell 2 is empty, so cell 3 is a box
  // of its own centred at 3 x 16 + 8 = 56.
  EXPECT_FLOAT_EQ(node->staticBody->shapes[0].size.x, 32);
  EXPECT_FLOAT_EQ(node->staticBody->shapes[1].offset.x, 3 * 16 + 8);
  // The overflowing layer's one cell; the zero-size grid made none.
  EXPECT_FLOAT_EQ(node->staticBody->shapes[2].size.x, 8);
}


TEST_F(LdtkBuildTest, FieldsReachTheExportedScriptProperties) {
  StartScripts();
  LdtkLevelNode_SetProject(node, path, "L");
  const LdtkEntityInstance* player = nullptr;
  // GiveFields takes the parsed entity instance, so the Player instance is looked up in the shown
  // level's layers rather than spawned.
  for (const LdtkLayerInstance& layer : node->level->layers) {
    for (const LdtkEntityInstance& e : layer.entities) {
      if (e.identifier == "Player") player = &e;
    }
  }
  ASSERT_NE(player, nullptr);
  // The fields go to a node added apart from the level, with a script declaring a property for
  // most of the Player's fields.
  Node* spawned = Add("spawned");
  ScriptInstance* script = AttachScript(spawned, R"(return { properties = {
    hp = { type = 'float', default = 0 }, count = { type = 'int', default = 0 },
    spot = { type = 'vector2' }, alive = { type = 'bool', default = false }, shade = { type = 'color' },
    label = { type = 'string', default = '' }, speed = { type = 'float' }, nums = { type = 'int', default = 7 },
    nothing = { type = 'int', default = 5 } } })");
  ASSERT_NE(script, nullptr);
  // Only fields whose name matches a declared property are given, converted to that property's
  // declared type.
  LdtkLevelNode_GiveFields(node, spawned, player, &ctx);
  auto& p = script->properties;
  EXPECT_EQ(p["hp"].type, ScriptPropertyType::Float);
  // hp is an Int field of 3 given to a float property: the type stays Float and the value is 3.
  EXPECT_FLOAT_EQ(p["hp"].valFloat, 3);
  EXPECT_EQ(p["count"].type, ScriptPropertyType::Int);
  EXPECT_EQ(p["count"].valInt, 4);
  // The point cx 2, cy 1 becomes the cell centre in pixels: 2 x 16 + 8 = 40 and 1 x 16 + 8 = 24.
  EXPECT_FLOAT_EQ(p["spot"].valVec2[0], 40);
  EXPECT_FLOAT_EQ(p["spot"].valVec2[1], 24);
  EXPECT_TRUE(p["alive"].valBool);
  // #336699 has 0x99 as its blue byte, scaled to 0..1.
  EXPECT_NEAR(p["shade"].valColor[2], 0x99 / 255.0, 1e-6);
  EXPECT_EQ(p["label"].valString, "boss");
  EXPECT_FLOAT_EQ(p["speed"].valFloat, 1.5f);
  EXPECT_EQ(p["nums"].valInt, 7);  // arrays and nulls are not given
  EXPECT_EQ(p["nothing"].valInt, 5);
  // unexported has no declared property, so no property is created for it.
  EXPECT_EQ(p.count("unexported"), 0u);
}

}  // namespace

// Switching levels again and again keeps the node's memory where the first
// switches left it: nothing of a shown level is copied into the node for good.
TEST_F(LdtkBuildTest, SwitchingLevelsDoesNotGrowTheNodesMemory) {
  // Entities and physics are switched on so each switch spawns and builds all it can.
  node->enabled = true;
  node->spawnEntities = true;
  node->enablePhysics = true;
  Show("L");
  // Each switch sets the same level again, so every round does the same work and any growth comes
  // from what is kept between rounds.
  LdtkLevel* level = node->level;
  auto switchOnce = [&] {
    ASSERT_TRUE(LdtkLevelNode_SetLevel(node, level));
    Flush();
  };
  // Three warm-up switches let the arena reach its steady size before it is measured.
  for (int i = 0; i < 3; ++i) switchOnce();
  // Each switch leaves the four entities of L spawned, not an accumulation of them.
  ASSERT_EQ(node->spawnedEntities.size(), 4u);
  // Fifty more switches must leave this count unchanged, byte for byte.
  size_t used = Arena_Used(&node->allocator.arena);
  for (int i = 0; i < 50; ++i) switchOnce();
  EXPECT_EQ(Arena_Used(&node->allocator.arena), used);
  EXPECT_EQ(node->levelIdentifier, "L");
  EXPECT_EQ(node->worldIdentifier, "W");
}
