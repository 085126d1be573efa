/*
 * Checks the read-only lookups over a loaded project: worlds, levels, layers, IntGrid value
 * definitions, trigger names, tiles at a point, tile enum tags, entities with their references,
 * and the text form of field values. The fixture loads the project from in-memory fixture files
 * through a read callback before each test and destroys it afterwards. Each test then queries that
 * tree. Hits are checked as pointers into the project's own arrays, and misses or null inputs come
 * back as null, empty or a number-only fallback.
 */
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "engine/ldtk/ldtk_project.h"
#include "tests/engine/ldtk/ldtk_fixtures.h"

namespace {

// Gives every test a freshly loaded project and a pointer to its first level; the tests may read
// but must not outlive this state.
class LdtkQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStderr();  // the fixture's Cave level is missing
    // files is a member initialised before SetUp runs, and its address is passed as the user
    // pointer that LdtkFiles::Read gets for every file the loader asks for.
    project = Ldtk_LoadProjectFromFile("game/world.ldtk", std::pmr::new_delete_resource(), &LdtkFiles::Read, &files);
    // Ending the capture before the assertion keeps stderr from staying captured if the load
    // fails.
    testing::internal::GetCapturedStderr();
    ASSERT_NE(project, nullptr);
    // Only reached when the load succeeded, so start is null in no test body.
    start = &project->levels[0];
  }
  void TearDown() override {
    // A failed load leaves project null, so there is nothing to destroy.
    if (project) Ldtk_DestroyProject(project);
  }
  LdtkFiles files = LdtkFixtureFiles();
  LdtkProject* project = nullptr;
  LdtkLevel* start = nullptr;
};

TEST_F(LdtkQueries, WorldsAndLevels) {
  // "Overworld" is the first world's identifier and the second world's iid:
  // the first world matches first.
  EXPECT_EQ(Ldtk_GetWorld(project, "Overworld"), &project->worlds[0]);
  EXPECT_EQ(Ldtk_GetWorld(project, "World_1"), &project->worlds[1]);
  // A lookup by iid also works when no identifier matches first.
  EXPECT_EQ(Ldtk_GetWorld(project, "w-one"), &project->worlds[0]);
  // An empty name matches nothing, not even a world whose identifier or iid is empty in the
  // fixture.
  EXPECT_EQ(Ldtk_GetWorld(project, ""), nullptr);
  EXPECT_EQ(Ldtk_GetWorld(nullptr, "Overworld"), nullptr);
  // A level name can repeat across worlds; passing world 1 narrows the search to its levels, so
  // this Start is levels[2] rather than levels[0].
  EXPECT_EQ(Ldtk_GetLevelInWorld(project, &project->worlds[1], "Start"), &project->levels[2]);
  EXPECT_EQ(Ldtk_GetLevelInWorld(project, &project->worlds[1], "Cave"), nullptr);
  // With no world the search runs over all levels and returns the first Start.
  EXPECT_EQ(Ldtk_GetLevelInWorld(project, nullptr, "Start"), &project->levels[0]);
  EXPECT_EQ(Ldtk_GetLevelInWorld(project, nullptr, "lvl-cave"), nullptr);  // never by iid
  EXPECT_EQ(Ldtk_GetLayer(start, "Ground"), &start->layers[2]);
  // Layer identifiers are compared case-sensitively.
  EXPECT_EQ(Ldtk_GetLayer(start, "ground"), nullptr);
  EXPECT_EQ(Ldtk_GetLayer(nullptr, "Ground"), nullptr);
}

TEST_F(LdtkQueries, IntGridValueDefinitionsAndTriggerNames) {
  LdtkLayerInstance* shadows = Ldtk_GetLayer(start, "Shadows");  // uid -1: found by identifier
  ASSERT_NE(Ldtk_GetIntGridValueDef(project, shadows, 4), nullptr);
  EXPECT_EQ(Ldtk_GetIntGridValueDef(project, shadows, 4)->identifier, "dark");
  LdtkLayerInstance* renamed = Ldtk_GetLayer(start, "Renamed");  // uid of Collisions wins over its name
  ASSERT_NE(Ldtk_GetIntGridValueDef(project, renamed, 3), nullptr);
  EXPECT_EQ(Ldtk_GetIntGridValueDef(project, renamed, 3)->identifier, "spikes");
  // Value 9 has no definition on that layer, so the lookup fails.
  EXPECT_EQ(Ldtk_GetIntGridValueDef(project, renamed, 9), nullptr);
  EXPECT_EQ(Ldtk_GetIntGridValueDef(nullptr, renamed, 3), nullptr);

  // Trigger naming only reads node.project, so nothing else in the node is set.
  LdtkLevelNode node;
  node.project = project;
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
  // A defined value gives layer name, underscore and the value's identifier.
  EXPECT_EQ(Ldtk_TriggerName(&node, "Collisions", 3, heap), "Collisions_spikes");
  EXPECT_EQ(Ldtk_TriggerName(&node, "Collisions", 2, heap), "Collisions_2");  // unnamed value
  // An undefined value falls back to its number, as the unnamed one does.
  EXPECT_EQ(Ldtk_TriggerName(&node, "Collisions", 7, heap), "Collisions_7");
  // An unknown layer still yields text, and the sign of a negative value is kept.
  EXPECT_EQ(Ldtk_TriggerName(&node, "Nope", -3, heap), "Nope_-3");
  node.project = nullptr;
  // Without a project no definitions can be looked up, so even the named value falls back to its
  // number.
  EXPECT_EQ(Ldtk_TriggerName(&node, "Collisions", 3, heap), "Collisions_3");
}

TEST_F(LdtkQueries, TilesAtPointsAndTheirTags) {
  const LdtkLayerInstance* ground = Ldtk_GetLayer(start, "Ground");  // offset (8, 8)
  struct Case {
    float x, y;
    bool found;
    int64_t tileId;
  };
  // Found cells span [8, 24) on each axis from the layer offset, so 24 and 7.9 miss and x = 40
  // lands two cells to the right.
  const Case cases[] = {
      {8, 8, true, 1},        // hand-placed over the rule tile at the same place
      {23.9f, 23.9f, true, 1},
      {24, 8, false, 0},      // right edge is outside
      {7.9f, 8, false, 0},
      {24, 24, true, 0},      // a rule tile alone
      {40, 8, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // The not-found cases expect tileId 0, so the tile must read 0 when nothing is found.
    LdtkTileInstance tile;
    // ASSERT stops a case before the tile is checked when the found flag is wrong.
    ASSERT_EQ(Ldtk_GetTileAt(ground, c.x, c.y, &tile), c.found);
    EXPECT_EQ(tile.tileId, c.tileId);
  }
  EXPECT_EQ(Ldtk_GetTileEnumTags(project, 20, 3).size(), 2u);
  EXPECT_EQ(Ldtk_GetTileEnumTags(project, 20, 3)[1], "Lava");
  // A different tile, a different first number or a null project each give an empty list, not an
  // error.
  EXPECT_TRUE(Ldtk_GetTileEnumTags(project, 20, 2).empty());
  EXPECT_TRUE(Ldtk_GetTileEnumTags(project, 21, 3).empty());
  EXPECT_TRUE(Ldtk_GetTileEnumTags(nullptr, 20, 3).empty());
}

TEST_F(LdtkQueries, EntitiesAndTheirReferences) {
  // The search covers all levels and returns the entity together with the level holding it.
  LdtkFoundEntity chest = Ldtk_FindEntity(project, "ent-chest");
  ASSERT_NE(chest.entity, nullptr);
  EXPECT_EQ(chest.level, &project->levels[2]);
  EXPECT_EQ(chest.entity->layerIid, "layer-ent-2");
  EXPECT_EQ(Ldtk_FindEntity(project, "").entity, nullptr);
  // A miss leaves both the entity and the level null.
  EXPECT_EQ(Ldtk_FindEntity(project, "nope").level, nullptr);

  LdtkFoundEntity player = Ldtk_FindEntity(project, "ent-player");
  ASSERT_NE(player.entity, nullptr);
  // References come back in field order: a single-value field has index -1, and an array field
  // gives one entry per non-null element with that element's position.
  std::pmr::vector<LdtkFieldRef> refs = Ldtk_EntityRefs(player.entity, std::pmr::new_delete_resource());
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0].field, "target");
  EXPECT_EQ(refs[0].index, -1);
  EXPECT_EQ(refs[1].field, "targets");
  EXPECT_EQ(refs[1].index, 0);
  EXPECT_EQ(refs[2].index, 2);  // the null element still counts
  EXPECT_EQ(refs[2].ref.levelIid, "lvl-start-2");
  EXPECT_TRUE(Ldtk_EntityRefs(nullptr, std::pmr::new_delete_resource()).empty());
}

TEST_F(LdtkQueries, FieldValueTexts) {
  const LdtkEntityInstance* player = Ldtk_FindEntity(project, "ent-player").entity;
  ASSERT_NE(player, nullptr);
  const std::pair<const char*, const char*> cases[] = {
      {"hp", "5"},          {"speed", "2.5"},      {"items", "[Sword, null]"},
      {"target", "-> ent-door"}, {"targets", "[-> ent-door, null, -> ent-chest]"},
      {"spot", "(4, 7)"},   {"path", "[(1, 2), (3, 4)]"}, {"tint", "#nothex"},
      {"icon", "tile 16,0"}, {"alive", "true"},   {"missing", "null"},
      {"nothing", "null"},  {"nums", "[1, 2, 3]"}, {"ratio", "0.1"},
      {"mood", "Happy"},
  };
  for (auto [name, want] : cases) {
    const LdtkFieldInstance* field = nullptr;
    // No break, so if two fields shared a name the last would be checked.
    for (const LdtkFieldInstance& f : player->fields) {
      if (f.identifier == name) field = &f;
    }
    ASSERT_NE(field, nullptr) << name;
    // Arrays print in brackets with null elements as null, references as "-> iid" and points as
    // "(x, y)".
    EXPECT_EQ(Ldtk_FieldValueText(field, std::pmr::new_delete_resource()), want) << name;
  }
}

}  // namespace
