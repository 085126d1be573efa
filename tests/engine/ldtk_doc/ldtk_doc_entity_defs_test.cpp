/*
 * Checks edits to entity definitions and how they reach placed entities. It covers adding and
 * duplicating definitions, reordering, placement under a count limit, removal that clears
 * references to the removed instances, and tile changes that set the render mode. Each test loads
 * ENTITY_DEFS_PROJECT afresh, so the level always starts with Door door-1 and Key key-1, whose
 * door field points at door-1.
 */
#include <gtest/gtest.h>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// One level with two Entities layers (uids 1, 2); definition 7 "Door"
// with an EntityRef field (uid 8) held by a "Key" (definition 9).
const char* ENTITY_DEFS_PROJECT = R"({"nextUid": 100, "defaultEntityWidth": 24.7, "defs": {
  "layers": [{"identifier": "A", "type": "Entities", "uid": 1, "gridSize": 16},
             {"identifier": "B", "type": "Entities", "uid": 2, "gridSize": 16}],
  "entities": [{"identifier": "Door", "uid": 7, "width": 16, "height": 16, "color": "#FF0000", "tags": ["t"],
                "maxCount": 1, "limitScope": "PerLevel", "limitBehavior": "MoveLastOne", "fieldDefs": []},
               {"identifier": "Key", "uid": 9, "width": 16, "height": 16, "fieldDefs": [
                 {"identifier": "door", "uid": 8, "__type": "EntityRef", "type": "F_EntityRef", "isArray": false, "canBeNull": true}]}]},
  "levels": [{"identifier": "L", "uid": 10, "worldX": 0, "worldY": 0, "pxWid": 256, "pxHei": 256, "layerInstances": [
    {"__identifier": "A", "__cWid": 16, "__cHei": 16, "layerDefUid": 1, "entityInstances": [
      {"__identifier": "Door", "iid": "door-1", "defUid": 7, "px": [0, 0], "width": 16, "height": 16, "fieldInstances": []},
      {"__identifier": "Key", "iid": "key-1", "defUid": 9, "px": [32, 0], "width": 16, "height": 16, "fieldInstances": [
        {"__identifier": "door", "__type": "EntityRef", "__value": {"entityIid": "door-1"}, "defUid": 8,
         "realEditorValues": [{"id": "V_String", "params": ["door-1"]}]}]}]},
    {"__identifier": "B", "__cWid": 16, "__cHei": 16, "layerDefUid": 2, "entityInstances": []}]}]})";

TEST(LdtkDocEntityDefs, NewDefinitionsTakeDefaultsAndPaletteColours) {
  LdtkTestDoc doc(ENTITY_DEFS_PROJECT);
  // The new uid comes from nextUid, 100. Width is defaultEntityWidth 24.7 cut to 24, and the
  // definition goes last, at index 2.
  const int64_t uid = Ldtk_Doc_AddEntityDef(doc.doc);
  const LdtkJson* def = doc.At({"defs", "entities"})->items[2];
  EXPECT_EQ(ldtk_int(def, "uid", 0), uid);
  EXPECT_EQ(ldtk_text(def, "identifier"), "Entity");
  EXPECT_EQ(ldtk_int(def, "width", 0), 24);
  EXPECT_EQ(ldtk_int(def, "height", 0), 16);
  EXPECT_EQ(ldtk_text(def, "color"), "#63C64D");  // two definitions before it: index 8
  EXPECT_EQ(Ldtk_Minified(def).substr(0, 40), R"({"identifier":"Entity","uid":100,"tags":)");
  // The copy of Key goes right after Key, at index 2, and is named Key2. Its field definition gets
  // the uid after the copy's own, and an unknown uid gives -1.
  const int64_t copy = Ldtk_Doc_DuplicateEntityDef(doc.doc, 9);
  const LdtkJson* dup = doc.At({"defs", "entities"})->items[2];
  EXPECT_EQ(ldtk_int(dup, "uid", 0), copy);
  EXPECT_EQ(ldtk_text(dup, "identifier"), "Key2");
  EXPECT_EQ(ldtk_int(LdtkJson_Arr(dup, "fieldDefs")[0], "uid", 0), copy + 1);
  EXPECT_EQ(Ldtk_Doc_DuplicateEntityDef(doc.doc, 55), -1);
  // Door is already first, so moving it up leaves it at index 0.
  Ldtk_Doc_MoveEntityDef(doc.doc, 7, -1);
  EXPECT_EQ(ldtk_int(doc.At({"defs", "entities"})->items[0], "uid", 0), 7);
}

TEST(LdtkDocEntityDefs, PlacementHonoursTheLimit) {
  LdtkTestDoc doc(ENTITY_DEFS_PROJECT);
  LdtkJson* placed = nullptr;
  // Door allows one per level with MoveLastOne. Placing it on the same layer moves door-1 to (48,
  // 64) and returns true.
  EXPECT_TRUE(Ldtk_Doc_PlaceEntity(doc.doc, 0, 0, 7, 48, 64, &placed));  // moves the one door
  EXPECT_EQ(ldtk_text(placed, "iid"), "door-1");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(placed, "px")), "[48,64]");
  // On another layer the old door is removed and a new instance is made, so false comes back with
  // a new node. The node gets __grid (16, 16) / 16 = [1,1] and the definition's colour and tags.
  EXPECT_FALSE(Ldtk_Doc_PlaceEntity(doc.doc, 0, 1, 7, 16, 16, &placed));  // other layer: removed and added
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(LdtkJson_Arr(doc->levels[0].layers[0].instance, "entityInstances").size(), 1u);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(placed, "__grid")), "[1,1]");
  EXPECT_EQ(ldtk_text(placed, "__smartColor"), "#FF0000");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(placed, "__tags")), R"(["t"])");
  // With PreventAdding nothing is placed, placed is set to null, and layer B keeps its one door.
  LdtkJson_SetStr(doc.At({"defs", "entities"})->items[0], "limitBehavior", "PreventAdding", doc.allocator());
  EXPECT_FALSE(Ldtk_Doc_PlaceEntity(doc.doc, 0, 1, 7, 0, 0, &placed));
  EXPECT_EQ(placed, nullptr);
  EXPECT_EQ(LdtkJson_Arr(doc->levels[0].layers[1].instance, "entityInstances").size(), 1u);
}

TEST(LdtkDocEntityDefs, RemovingADefinitionNullsReferencesToItsInstances) {
  LdtkTestDoc doc(ENTITY_DEFS_PROJECT);
  // Door's instance goes, and the Key's reference to door-1 becomes null in both realEditorValues
  // and __value.
  Ldtk_Doc_RemoveEntityDef(doc.doc, 7);
  const auto left = LdtkJson_Arr(doc->levels[0].layers[0].instance, "entityInstances");
  ASSERT_EQ(left.size(), 1u);
  const LdtkJson* field = LdtkJson_Arr(left[0], "fieldInstances")[0];
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(field, "realEditorValues")), "[null]");
  EXPECT_EQ(LdtkJson_Get(field, "__value")->kind, LdtkJson_Kind::Null);
  EXPECT_EQ(doc.At({"defs", "entities"})->items.size(), 1u);
}

TEST(LdtkDocEntityDefs, ChangesReachInstancesAndTilesSetTheRenderMode) {
  LdtkTestDoc doc(ENTITY_DEFS_PROJECT);
  LdtkJson* def = doc.At({"defs", "entities"})->items[0];
  // The width is set on the definition JSON only. After SetEntityTile, door-1 also reads width 32
  // and carries the tile.
  LdtkJson_SetInt(def, "width", 32, doc.allocator());
  Ldtk_Doc_SetEntityTile(doc.doc, 7, 3, 16, 0, 16, 16);
  EXPECT_EQ(ldtk_text(def, "renderMode"), "Tile");
  const LdtkJson* door = LdtkJson_Arr(doc->levels[0].layers[0].instance, "entityInstances")[0];
  EXPECT_EQ(ldtk_int(door, "width", 0), 32);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(door, "__tile")), R"({"tilesetUid":3,"x":16,"y":0,"w":16,"h":16})");
  // A tileset of -1 clears the tile: the render mode goes back to Rectangle and tilesetId to null.
  Ldtk_Doc_SetEntityTile(doc.doc, 7, -1, 0, 0, 0, 0);
  EXPECT_EQ(ldtk_text(def, "renderMode"), "Rectangle");
  EXPECT_EQ(LdtkJson_Get(def, "tilesetId")->kind, LdtkJson_Kind::Null);
}

}  // namespace
