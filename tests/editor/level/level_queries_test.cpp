// The driver's "level." queries over a small project held in memory: every
// query asked once with the answer it must give.

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "editor/level/level_editor.h"
#include "editor/level/level_state.h"
#include "editor/level_defs/level_defs_entities.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/editor/drive/query_cases.h"

namespace {

// Two tilesets, a Tiles layer whose instance paints with the second one, an
// IntGrid layer with three rules in two groups, an entity with one field,
// an enum and an external enum, and a level with a placed background.
constexpr const char* QUERIES_PROJECT = R"({"defaultGridSize": 16, "externalLevels": false, "defs": {
  "tilesets": [{"uid": 1, "identifier": "Tiles", "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16},
               {"uid": 2, "identifier": "Other", "relPath": "o.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
  "layers": [{"uid": 1, "identifier": "Ground", "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1,
              "parallaxFactorX": 0.5, "autoRuleGroups": []},
             {"uid": 3, "identifier": "Walls", "type": "IntGrid", "gridSize": 16, "tilesetDefUid": 1,
              "intGridValues": [{"value": 1, "identifier": "stone"}],
              "autoRuleGroups": [
                {"uid": 8, "name": "a", "rules": [{"uid": 9, "size": 1, "pattern": [1], "tileRectsIds": [[0]]},
                                                 {"uid": 10, "size": 1, "pattern": [1], "tileRectsIds": [[1]]}]},
                {"uid": 11, "name": "b", "rules": [{"uid": 12, "size": 1, "pattern": [1], "tileRectsIds": [[2]]}]}]}],
  "entities": [{"uid": 20, "identifier": "Hero", "width": 16, "height": 16,
                "fieldDefs": [{"uid": 21, "identifier": "hp", "__type": "Int", "type": "F_Int",
                               "editorDisplayMode": "ValueOnly"}]}],
  "enums": [{"uid": 30, "identifier": "Colour", "values": [{"id": "Red"}, {"id": "Blue"}]}],
  "externalEnums": [{"uid": 31, "identifier": "Mood", "values": [{"id": "Calm"}]},
                    {"uid": 32, "identifier": "Colour", "values": [{"id": "Shadowed"}]}],
  "levelFields": []},
  "levels": [{"identifier": "Start", "uid": 40, "worldX": 0, "worldY": 0, "pxWid": 64, "pxHei": 64,
              "bgRelPath": "bg.png", "bgPos": "Cover",
              "__bgPos": {"topLeftPx": [0, -8], "scale": [0.5, 1.25], "cropRect": [0, 0, 64, 64]},
              "layerInstances": [
                {"layerDefUid": 1, "__cWid": 4, "__cHei": 4, "gridTiles": [], "overrideTilesetUid": 2},
                {"layerDefUid": 3, "__cWid": 4, "__cHei": 4, "intGridCsv": [], "overrideTilesetUid": null}]}]})";

// Fixture: each test starts from a fresh copy of QUERIES_PROJECT in the shared GlobalLevel state
// with level 0 and layer 0 selected, and TearDown clears that state so one test cannot leak into
// the next.
class LevelQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting GlobalLevel first drops any selection or fields left by an earlier test before the
    // new document is attached.
    GlobalLevel = Level_State{};
    GlobalLevel.doc =
        Ldtk_Doc_LoadFromMemory(QUERIES_PROJECT, "game/world.ldtk", std::pmr::new_delete_resource());
    // Asserting here stops the test if parsing fails, so no query runs against a null document.
    ASSERT_NE(GlobalLevel.doc, nullptr);
    // Level 0 is "Start"; layer 0 is its Ground instance, whose override names tileset uid 2,
    // "Other".
    GlobalLevel.level = 0;
    GlobalLevel.layer = 0;
  }
  void TearDown() override {
    // The guard is needed because WithoutAProject destroys the document itself and leaves doc
    // null.
    if (GlobalLevel.doc) Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
    // ent is reset too because the field-definition test writes its fieldUid.
    ent = Level_Entities_State{};
  }
  // Returns the text that Drive_Ask produces for one key through the level editor's query handler.
  static std::string ask(const std::string& key) { return Drive_Ask(LevelEditor_DriveQuery, key); }
};

}  // namespace

TEST_F(LevelQueries, EveryQueryAnswersAsDocumented) {
  // Each case pairs a key with its exact answer; a lookup that finds nothing answers a marker such
  // as "<no layer>", and a key without ".property" answers "<need layer.key>". "level.rules"
  // answers 3 because group a holds two rules and group b holds one.
  const Drive_QueryCase cases[] = {
      {"level.layerprop:Ground.gridSize", "16"},
      {"level.layerprop:Ground.parallaxFactorX", "0.5"},
      {"level.layerprop:Ground.intGridValues", "<none>"},
      {"level.layerprop:Walls.intGridValues", R"([{"value":1,"identifier":"stone"}])"},
      {"level.layerprop:Ground", "<need layer.key>"},
      {"level.layerprop:Roof.gridSize", "<no layer>"},
      {"level.tilesetprop:Other.relPath", "\"o.png\""},
      {"level.tilesetprop:Tiles.tileGridSize", "16"},
      {"level.tilesetprop:Tiles.spacing", "<none>"},
      {"level.tilesetprop:Tiles", "<need tileset.key>"},
      {"level.tilesetprop:Nope.uid", "<no tileset>"},
      {"level.enum:Colour", "Red,Blue"},  // the project's own before the external one
      {"level.enum:Mood", "Calm"},
      {"level.enum:Weather", "<no enum>"},
      {"level.rules", "3"},
      {"level.rulerun", "done"},
      {"level.bg", "Cover bg.png topLeft=0,-8 scale=0.5,1.25"},
      {"level.fielddef", ""},  // nothing selected in the definitions editor
      {"level.layer.override", "Other"},
      {"level.layerdefs", "Ground,Walls"},
      {"level.tilesets", "Tiles,Other"},
  };
  // Asks every key in the table against LevelEditor_DriveQuery and checks the answer.
  Drive_ExpectAnswers(LevelEditor_DriveQuery, cases);
}

TEST_F(LevelQueries, FieldDefinitionOverrideAndBackgroundFollowTheState) {
  // Uid 21 is Hero's hp field, so the answer joins its identifier, __type and editorDisplayMode.
  ent.fieldUid = 21;
  EXPECT_EQ(ask("level.fielddef"), "hp Int ValueOnly");
  // A uid that matches no field definition answers empty, the same as having nothing selected.
  ent.fieldUid = 999;
  EXPECT_EQ(ask("level.fielddef"), "");
  // The IntGrid layer's override is null: no override.
  GlobalLevel.layer = 1;
  // Layer 1 is Walls, whose overrideTilesetUid is null.
  EXPECT_EQ(ask("level.layer.override"), "");
  // An override naming no tileset answers "?".
  LdtkJson* layer = GlobalLevel.doc->levels[0].layers[0].instance;
  // Edits the Ground instance in place; 77 matches neither tileset uid 1 nor uid 2.
  LdtkJson_Get(layer, "overrideTilesetUid")->number = 77;
  GlobalLevel.layer = 0;
  EXPECT_EQ(ask("level.layer.override"), "?");
  // Without "__bgPos" only the mode and the image; without an image nothing.
  LdtkJson* level = GlobalLevel.doc->levels[0].level;
  // The key stays present but turns Null, so the position and scale drop out of the answer.
  LdtkJson_Get(level, "__bgPos")->kind = LdtkJson_Kind::Null;
  EXPECT_EQ(ask("level.bg"), "Cover bg.png");
  // An empty bgRelPath blanks the whole answer, even though bgPos is still "Cover".
  LdtkJson_Get(level, "bgRelPath")->text = "";
  EXPECT_EQ(ask("level.bg"), "");
}

TEST_F(LevelQueries, WithoutAProject) {
  // The document is destroyed and nulled here, so TearDown's guard skips a second destroy.
  Ldtk_Doc_Destroy(GlobalLevel.doc);
  GlobalLevel.doc = nullptr;
  // With no document, layer.override answers empty, while the rules and enum queries below answer
  // "<no level>".
  EXPECT_EQ(ask("level.layer.override"), "");
  EXPECT_EQ(ask("level.rules"), "<no level>");
  EXPECT_EQ(ask("level.enum:Colour"), "<no level>");
}
