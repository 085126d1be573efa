/*
 * Checks layer-definition operations and the definition helpers behind them on a small project.
 * GridProject gives one 256 by 256 level with an IntGrid layer, an AutoLayer reading it, and an
 * Entities layer holding two Hero entities. The tests compare the JSON definitions under defs with
 * the per-level Ldtk_DocLayer records that mirror them (cWid, intGrid, autoTiles, gridTiles). An
 * edit to a definition must reach every layer instance: uids come from nextUid, identifiers are
 * cleaned and numbered, and instance order follows definition order.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Builds the comma list for intGridCsv, so the 16 by 16 Walls layer starts with 256 empty cells.
std::string Zeros(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += i ? ",0" : "0";
  return out;
}

// One 256 x 256 level: an IntGrid layer (uid 1, grid 16), an AutoLayer
// reading it (uid 2), an Entities layer (uid 3) with one entity at (40, 24).
std::string GridProject() {
  // The second Hero is 32 px wide against its definition's 16, which matters when a grid change
  // rescales entities.
  return R"({"nextUid": 100, "defs": {"layers": [
    {"__type": "IntGrid", "identifier": "Walls", "type": "IntGrid", "uid": 1, "gridSize": 16,
     "intGridValues": [{"value": 1, "identifier": "a", "color": "#000000", "tile": null, "groupUid": 0},
                       {"value": 2, "identifier": "b", "color": "#000000", "tile": null, "groupUid": 0},
                       {"value": 5, "identifier": "c", "color": "#000000", "tile": null, "groupUid": 0}],
     "intGridValuesGroups": [{"uid": 1, "identifier": null, "color": null}, {"uid": 4, "identifier": null, "color": null}]},
    {"__type": "AutoLayer", "identifier": "Auto", "type": "AutoLayer", "uid": 2, "gridSize": 16, "autoSourceLayerDefUid": 1},
    {"__type": "Entities", "identifier": "Things", "type": "Entities", "uid": 3, "gridSize": 16}],
   "entities": [{"identifier": "Hero", "uid": 7, "width": 16, "height": 16}]},
  "levels": [{"identifier": "L0", "uid": 10, "worldX": 0, "worldY": 0, "pxWid": 256, "pxHei": 256, "layerInstances": [
    {"__identifier": "Walls", "__cWid": 16, "__cHei": 16, "__gridSize": 16, "layerDefUid": 1, "intGridCsv": [)" +
         Zeros(256) + R"(]},
    {"__identifier": "Auto", "__cWid": 16, "__cHei": 16, "__gridSize": 16, "layerDefUid": 2, "intGridCsv": []},
    {"__identifier": "Things", "__cWid": 16, "__cHei": 16, "__gridSize": 16, "layerDefUid": 3, "entityInstances": [
      {"__identifier": "Hero", "defUid": 7, "px": [40, 24], "width": 16, "height": 16},
      {"__identifier": "Hero", "defUid": 7, "px": [0, 0], "width": 32, "height": 16}]}]}]})";
}

TEST(LdtkDocDefObjects, FieldOwnerAndInstanceWalkMarkEveryLevel) {
  LdtkTestDoc doc(R"({"defs": {"levelFields": [{"uid": 5}],
    "entities": [{"uid": 7, "fieldDefs": [{"uid": 5}, {"uid": 6}]}]},
    "levels": [{"uid": 1, "fieldInstances": [{"defUid": 5}]}, {"uid": 2, "layerInstances": [
      {"layerDefUid": 9, "entityInstances": [{"fieldInstances": [{"defUid": 6}, {"defUid": 5}]}]}]}]})");
  EXPECT_EQ(ldtk_field_owner(doc.doc, 5).entityUid, -1);  // level fields win in a broken project
  // The owner reports the list the field definition sits in, and an unknown uid gives a null list.
  EXPECT_EQ(ldtk_field_owner(doc.doc, 5).list, doc.At({"defs", "levelFields"}));
  EXPECT_EQ(ldtk_field_owner(doc.doc, 6).entityUid, 7);
  EXPECT_EQ(ldtk_field_owner(doc.doc, 8).list, nullptr);
  // Field 5 has an instance on level 1 and one inside an entity on level 2, so the walk visits two
  // instances whichever definition owns the uid.
  int seen = 0;
  ldtk_each_field_instance(doc.doc, 5, [](Ldtk_Doc*, LdtkJson*, void* user) { ++*(int*)user; }, &seen);
  EXPECT_EQ(seen, 2);
  seen = 0;
  // With every dirty flag cleared, a walk for an unknown uid visits nothing but still marks each
  // level dirty.
  for (Ldtk_DocLevel& level : doc->levels) level.dirty = false;
  ldtk_each_field_instance(doc.doc, 42, [](Ldtk_Doc*, LdtkJson*, void* user) { ++*(int*)user; }, &seen);
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(doc->levels[0].dirty && doc->levels[1].dirty);
  // ldtk_pair_f keeps 0.5 and writes the whole number 2 without a fraction.
  EXPECT_EQ(Ldtk_Minified(ldtk_pair_f(0.5, 2, doc.allocator())), "[0.5,2]");
}

TEST(LdtkDocDefObjects, DefsArrMakesOrReplacesInPlace) {
  LdtkTestDoc bare(R"({"a": 1})");
  // A missing defs object is created, and a second call returns the same array rather than a new
  // one.
  LdtkJson* made = defs_arr(bare.doc, "entities");
  EXPECT_EQ(defs_arr(bare.doc, "entities"), made);
  EXPECT_EQ(Ldtk_Minified(bare.At({"defs"})), R"({"entities":[]})");
  // A null entry is replaced where it stands, so the key order in defs stays entities, then x.
  LdtkTestDoc nulled(R"({"defs": {"entities": null, "x": 1}})");
  defs_arr(nulled.doc, "entities");
  EXPECT_EQ(Ldtk_Minified(nulled.At({"defs"})), R"({"entities":[],"x":1})");
}

TEST(LdtkDocLayers, AddPutsTheDefinitionAndInstancesFirst) {
  LdtkTestDoc doc(GridProject());
  const int64_t changes = doc->changes;
  // The new uid comes from nextUid 100, and the call counts as exactly one change.
  const int64_t uid = Ldtk_Doc_AddLayerDef(doc.doc, (int)LdtkLayerType::Entities, "Things", 5);
  EXPECT_EQ(uid, 100);
  EXPECT_EQ(doc->changes, changes + 1);
  // The definition goes first in defs.layers; Things is already taken, so the new layer is named
  // Things2.
  LdtkJson* def = doc.At({"defs", "layers"})->items[0];
  EXPECT_EQ(ldtk_text(def, "identifier"), "Things2");
  // The Entities layer gets a null tilesetDefUid although 5 was passed; the Tiles layer added
  // below does take 5.
  EXPECT_EQ(LdtkJson_Get(def, "tilesetDefUid")->kind, LdtkJson_Kind::Null);
  // The first 61 characters pin the leading key order: __type, identifier, type.
  EXPECT_EQ(Ldtk_Minified(def).substr(0, 61), R"({"__type":"Entities","identifier":"Things2","type":"Entities")");
  EXPECT_EQ(ldtk_int(def, "gridSize", 0), 16);
  // Every level gets a matching instance at the front of its layers, which makes four.
  EXPECT_EQ(ldtk_int(doc->levels[0].layers[0].instance, "layerDefUid", 0), 100);
  EXPECT_EQ(doc->levels[0].layers.size(), 4u);
  const int64_t tiles = Ldtk_Doc_AddLayerDef(doc.doc, (int)LdtkLayerType::Tiles, "T", 5);
  EXPECT_EQ(ldtk_int(layer_def_obj(doc.doc, tiles).second, "tilesetDefUid", 0), 5);
}

TEST(LdtkDocLayers, GridChangeKeepsCellsAndFollowsAutoLayersAndEntities) {
  LdtkTestDoc doc(GridProject());
  // Sets cell (3,4) of the 16-wide grid through index y * 16 + x.
  doc->levels[0].layers[0].intGrid[4 * 16 + 3] = 2;
  // Halving the grid to 8 doubles the width to 32 cells, and the cell keeps its coordinates at
  // index 4 * 32 + 3. The AutoLayer reading layer 1 takes the same grid size and width.
  Ldtk_Doc_SetLayerGrid(doc.doc, 1, 8);
  const Ldtk_DocLayer& walls = doc->levels[0].layers[0];
  EXPECT_EQ(walls.cWid, 32);
  EXPECT_EQ(ldtk_int(walls.instance, "__cWid", 0), 32);
  EXPECT_EQ(walls.intGrid[4 * 32 + 3], 2);
  EXPECT_EQ(ldtk_int(layer_def_obj(doc.doc, 2).second, "gridSize", 0), 8);
  EXPECT_EQ(doc->levels[0].layers[1].cWid, 32);
  // For the Entities layer, positions are scaled by the grid ratio, so (40,24) becomes (20,12).
  Ldtk_Doc_SetLayerGrid(doc.doc, 3, 8);
  const auto entities = LdtkJson_Arr(doc->levels[0].layers[2].instance, "entityInstances");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(entities[0], "px")), "[20,12]");
  EXPECT_EQ(ldtk_int(entities[0], "width", 0), 16);  // at its definition's size
  EXPECT_EQ(ldtk_int(entities[1], "width", 0), 16);  // resized one scales
  // An oversized grid size is clamped to 1024.
  Ldtk_Doc_SetLayerGrid(doc.doc, 1, 5000);
  EXPECT_EQ(ldtk_int(layer_def_obj(doc.doc, 1).second, "gridSize", 0), 1024);
}

TEST(LdtkDocLayers, OffsetChangesTheCellCount) {
  LdtkTestDoc doc(GridProject());
  // A 16 px X offset leaves 240 px for 16 px cells, so once LayerDefChanged runs the width drops
  // from 16 to 15 and the cell array holds 15 by 16 cells.
  LdtkJson_SetInt(layer_def_obj(doc.doc, 1).second, "pxOffsetX", 16, doc.allocator());
  Ldtk_Doc_LayerDefChanged(doc.doc, 1);
  EXPECT_EQ(ldtk_int(doc->levels[0].layers[0].instance, "__cWid", 0), 15);
  EXPECT_EQ(doc->levels[0].layers[0].intGrid.size(), 15u * 16u);
}

TEST(LdtkDocLayers, MoveRemoveRenameAndPaste) {
  LdtkTestDoc doc(GridProject());
  Ldtk_Doc_MoveLayerDef(doc.doc, 1, -1);  // already first
  EXPECT_EQ(ldtk_int(doc.At({"defs", "layers"})->items[0], "uid", 0), 1);
  // Moving down by one swaps the definition with the next one, and the level's layer instances are
  // reordered to match.
  Ldtk_Doc_MoveLayerDef(doc.doc, 1, 1);
  EXPECT_EQ(ldtk_int(doc.At({"defs", "layers"})->items[1], "uid", 0), 1);
  EXPECT_EQ(ldtk_int(doc->levels[0].layers[1].instance, "layerDefUid", 0), 1);
  // The new name is cleaned to My_walls and copied into each instance's __identifier.
  Ldtk_Doc_RenameLayerDef(doc.doc, 1, "my walls");
  EXPECT_EQ(ldtk_text(doc->levels[0].layers[1].instance, "__identifier"), "My_walls");
  LdtkJson* walls = layer_def_obj(doc.doc, 1).second;
  // Rule groups and rules carry uids of their own, which a paste has to renumber.
  LdtkJson_Set(walls, "autoRuleGroups",
               LdtkJson_Parse(R"([{"uid": 50, "rules": [{"uid": 51}, {"uid": 52}]}, {"uid": 53, "rules": []}])",
                              doc.allocator()),
               doc.allocator());
  // The copy lands at index 2, next to its source at index 1. The definition takes nextUid 100,
  // then each group and rule takes the following uids in order, 101 to 104, and each level gets an
  // instance for it.
  const int64_t copy = Ldtk_Doc_PasteLayerDef(doc.doc, LdtkJson_ToString(walls, LdtkJson_Style::Minified), 1);
  EXPECT_EQ(copy, 100);
  const auto [index, def] = layer_def_obj(doc.doc, copy);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(ldtk_text(def, "identifier"), "My_walls2");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(def, "autoRuleGroups")),
            R"([{"uid":101,"rules":[{"uid":102},{"uid":103}]},{"uid":104,"rules":[]}])");
  EXPECT_EQ(ldtk_int(doc->levels[0].layers[2].instance, "layerDefUid", 0), copy);
  // This text does not give a pasteable layer definition, so the call returns -1.
  EXPECT_EQ(Ldtk_Doc_PasteLayerDef(doc.doc, R"({"type": "Tiles"})", 1), -1);
  // Removing the IntGrid layer sets the AutoLayer's source uid to null and drops the layer's
  // instance from each level.
  Ldtk_Doc_RemoveLayerDef(doc.doc, 1);
  EXPECT_EQ(LdtkJson_Get(layer_def_obj(doc.doc, 2).second, "autoSourceLayerDefUid")->kind, LdtkJson_Kind::Null);
  EXPECT_EQ(doc->levels[0].layers.size(), 3u);
}

TEST(LdtkDocLayers, IntGridValuesAndGroups) {
  LdtkTestDoc doc(GridProject());
  // The new value is one above the largest existing value, 5. Its entry has a null identifier, the
  // color shown and group 0.
  EXPECT_EQ(Ldtk_Doc_AddIntGridValue(doc.doc, 1, ""), 6);
  LdtkJson* values = LdtkJson_Get(layer_def_obj(doc.doc, 1).second, "intGridValues");
  EXPECT_EQ(Ldtk_Minified(values->items[3]), R"({"value":6,"identifier":null,"color":"#E53B44","tile":null,"groupUid":0})");
  EXPECT_EQ(Ldtk_Doc_AddIntGridValue(doc.doc, 99, ""), -1);
  // The new group's uid is one above the largest group uid, 4, and does not come from nextUid.
  Ldtk_Doc_AddIntGridGroup(doc.doc, 1);
  const LdtkJson* groups = LdtkJson_Get(layer_def_obj(doc.doc, 1).second, "intGridValuesGroups");
  EXPECT_EQ(ldtk_int(groups->items[2], "uid", 0), 5);
  // The group identifier is cleaned but keeps its lower case.
  Ldtk_Doc_SetIntGridGroup(doc.doc, 1, 5, "my group", "");
  EXPECT_EQ(ldtk_text(groups->items[2], "identifier"), "my_group");
  // Value 2 joins group 5; removing that group sends it back to group 0.
  Ldtk_Doc_SetIntGridValueGroup(doc.doc, 1, 2, 5);
  Ldtk_Doc_RemoveIntGridGroup(doc.doc, 1, 5);
  EXPECT_EQ(ldtk_int(values->items[1], "groupUid", -1), 0);
  // The tile is found by value 5 and stored with tileset 7 and the given rectangle.
  Ldtk_Doc_SetIntGridValueTile(doc.doc, 1, 5, 7, 16, 32, 16, 16);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(values->items[2], "tile")), R"({"tilesetUid":7,"x":16,"y":32,"w":16,"h":16})");
  // Value 1 is already first, so moving it up does nothing; moving it down swaps it with value 2.
  Ldtk_Doc_MoveIntGridValue(doc.doc, 1, 1, -1);
  EXPECT_EQ(ldtk_int(values->items[0], "value", 0), 1);
  Ldtk_Doc_MoveIntGridValue(doc.doc, 1, 1, 1);
  EXPECT_EQ(ldtk_int(values->items[1], "value", 0), 1);
  // A cell painted with value 2 is cleared when that value is removed, and the level is marked
  // dirty for it.
  doc->levels[0].layers[0].intGrid[7] = 2;
  doc->levels[0].dirty = false;
  Ldtk_Doc_RemoveIntGridValue(doc.doc, 1, 2);
  EXPECT_EQ(doc->levels[0].layers[0].intGrid[7], 0);
  EXPECT_TRUE(doc->levels[0].dirty);
}

TEST(LdtkDocLayers, MoveEntitiesHonoursTargetTags) {
  LdtkTestDoc doc(GridProject());
  const int64_t other = Ldtk_Doc_AddLayerDef(doc.doc, (int)LdtkLayerType::Entities, "More", -1);
  // No entity carries the tag none, so nothing moves.
  EXPECT_EQ(Ldtk_Doc_MoveEntitiesBetweenLayers(doc.doc, 3, other, Ldtk_EntityFilter::Tag, "none"), 0);
  LdtkJson_Set(doc.At({"defs", "entities"})->items[0], "tags", LdtkJson_Parse(R"(["bad"])", doc.allocator()),
               doc.allocator());
  LdtkJson_Set(layer_def_obj(doc.doc, other).second, "excludedTags", LdtkJson_Parse(R"(["bad"])", doc.allocator()),
               doc.allocator());
  // The refresh picks up the hand-edited tags and excludedTags, so the Hero definition now has a
  // tag that the target layer excludes.
  Ldtk_Doc_RefreshDefs(doc.doc);
  // Moving by definition name is refused with -1 because the target excludes Hero's tag, yet the
  // All filter moves both Heroes and returns 2.
  EXPECT_EQ(Ldtk_Doc_MoveEntitiesBetweenLayers(doc.doc, 3, other, Ldtk_EntityFilter::Def, "Hero"), -1);
  EXPECT_EQ(Ldtk_Doc_MoveEntitiesBetweenLayers(doc.doc, 3, other, Ldtk_EntityFilter::All, ""), 2);
  // Moving from a layer to itself moves nothing.
  EXPECT_EQ(Ldtk_Doc_MoveEntitiesBetweenLayers(doc.doc, other, other, Ldtk_EntityFilter::All, ""), 0);
}

TEST(LdtkDocLayers, BakeRefusesWithoutTilesetAndNamesCopies) {
  LdtkTestDoc doc(GridProject());
  EXPECT_FALSE(Ldtk_Doc_BakeLayer(doc.doc, 2, Ldtk_BakeFate::Keep).has_value());  // no tileset
  EXPECT_FALSE(Ldtk_Doc_BakeLayer(doc.doc, 1, Ldtk_BakeFate::Keep).has_value());  // an AutoLayer reads it
  // Giving the AutoLayer tileset 40 and refreshing the cached definitions lets it be baked.
  LdtkJson_SetInt(layer_def_obj(doc.doc, 2).second, "tilesetDefUid", 40, doc.allocator());
  Ldtk_Doc_RefreshDefs(doc.doc);
  // Adds one auto tile whose t is 3 and f is 1, so the bake has a tile to copy.
  doc->levels[0].layers[1].autoTiles.push_back(Ldtk_DocTile{{16, 16}, {0, 0}, 3, 17, 5, 0, 0, 1, 1});
  // Keep leaves the AutoLayer in place and inserts the baked layer right after it at index 2,
  // named with a _baked suffix.
  const auto baked = Ldtk_Doc_BakeLayer(doc.doc, 2, Ldtk_BakeFate::Keep);
  ASSERT_TRUE(baked.has_value());
  EXPECT_EQ(ldtk_text(layer_def_obj(doc.doc, *baked).second, "identifier"), "Auto_baked");
  EXPECT_EQ(layer_def_obj(doc.doc, *baked).first, 2);
  ASSERT_EQ(doc->levels[0].layers[2].gridTiles.size(), 1u);
  EXPECT_EQ(doc->levels[0].layers[2].gridTiles[0].t, 3);
  EXPECT_EQ(doc->levels[0].layers[2].gridTiles[0].f, 1);
  // A second bake takes the next free name, Auto_baked2, and Delete removes the source layer 2.
  const auto again = Ldtk_Doc_BakeLayer(doc.doc, 2, Ldtk_BakeFate::Delete);
  EXPECT_EQ(ldtk_text(layer_def_obj(doc.doc, *again).second, "identifier"), "Auto_baked2");
  EXPECT_EQ(layer_def_obj(doc.doc, 2).second, nullptr);
}

}  // namespace
