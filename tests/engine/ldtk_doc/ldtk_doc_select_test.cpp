/*
 * Exercises selecting, moving, duplicating, deleting, copying and pasting cells and entities in an
 * LDtk document loaded from small JSON projects through LdtkTestDoc. The early tests check
 * hand-traced results. Later tests compare each bulk edit with the same edit done one cell at a
 * time through Ldtk_Doc_SetIntGrid and Ldtk_Doc_SetTile. The last test runs a one-record-per-cell
 * reference selection and clipboard (the Plain* helpers) beside the real ones, step by step, with
 * the same deterministic iid source. After each step it compares saved texts, change marks,
 * selections and clipboards, then undoes and redoes every edit on both documents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_select.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Level 0 (64 x 48): layer 0 IntGrid of 16 px (4 x 3), layer 1 Tiles of
// 8 px shifted 4 px right (7 x 6), layer 2 AutoLayer, layers 3 and 4
// Entities, layer 5 a hidden IntGrid, layer 6 an IntGrid that may not be
// selected while inactive. Level 1 has only the IntGrid and Entities layers.
const char* SELECT_PROJECT = R"j({"defs": {
    "tilesets": [{"uid": 9, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 8}],
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16}, {"uid": 2, "type": "Tiles", "gridSize": 8, "tilesetDefUid": 9},
               {"uid": 3, "type": "AutoLayer", "gridSize": 16, "autoSourceLayerDefUid": 1, "tilesetDefUid": 9,
                "autoRuleGroups": [{"uid": 8, "rules": [{"uid": 12, "size": 1, "pattern": [1], "tileIds": [5]}]}]}, {"uid": 4, "type": "Entities", "gridSize": 16},
               {"uid": 5, "type": "Entities", "gridSize": 8}, {"uid": 6, "type": "IntGrid", "gridSize": 16},
               {"uid": 7, "type": "IntGrid", "gridSize": 16, "canSelectWhenInactive": false}]},
  "levels": [
    {"pxWid": 64, "pxHei": 48, "layerInstances": [
      {"layerDefUid": 1, "__cWid": 4, "__cHei": 3, "intGridCsv": [1,0,0,0, 0,2,0,0, 0,0,0,3]},
      {"layerDefUid": 2, "__cWid": 7, "__cHei": 6, "__pxTotalOffsetX": 4, "gridTiles": [
        {"px": [0, 0], "src": [8, 0], "f": 0, "t": 1, "d": [0]}, {"px": [0, 0], "src": [16, 0], "f": 1, "t": 2, "d": [0]}]},
      {"layerDefUid": 3, "__cWid": 4, "__cHei": 3, "intGridCsv": [1,1,1,1, 1,1,1,1, 1,1,1,1]},
      {"layerDefUid": 4, "entityInstances": [{"iid": "e", "px": [40, 20], "width": 8, "height": 8}]},
      {"layerDefUid": 5, "entityInstances": []},
      {"layerDefUid": 6, "visible": false, "__cWid": 4, "__cHei": 3, "intGridCsv": [1,1,1,1, 1,1,1,1, 1,1,1,1]},
      {"layerDefUid": 7, "__cWid": 4, "__cHei": 3, "intGridCsv": [0,0,0,0, 0,0,0,0, 0,0,0,9]}]},
    {"pxWid": 64, "pxHei": 48, "layerInstances": [
      {"layerDefUid": 1, "__cWid": 4, "__cHei": 3, "intGridCsv": [0,0,0,0, 0,0,0,0, 0,0,0,0]},
      {"layerDefUid": 4, "entityInstances": []}]}]})j";

// Flattens a selection's cells to "layer:x,y" strings and sorts them, so expectations do not
// depend on the order in which cells are stored; the sort is by text, so "0:10,0" comes before
// "0:2,0", which is harmless because both sides of every comparison go through it.
std::vector<std::string> Cells(const Ldtk_Selection& s) {
  std::vector<std::string> out;
  for (const Ldtk_SelCell& c : Ldtk_Selection_Cells(&s)) out.push_back(std::to_string(c.layer) + ":" + std::to_string(c.x) + "," + std::to_string(c.y));
  std::sort(out.begin(), out.end());
  return out;
}

using V = std::vector<std::string>;

// Points straight into the document's level and layer vectors without bounds checks; callers only
// pass indices that exist in the loaded project.
const Ldtk_DocLayer* Layer(const LdtkTestDoc& doc, size_t level, size_t layer) { return &doc->levels[level].layers[layer]; }

TEST(LdtkDocSelect, TogglesAddAndRemove) {
  Ldtk_Selection s;
  // Toggling 1,1 on, 2,1 on and then 1,1 again leaves only 2,1, because a toggle of a selected
  // cell removes it.
  Ldtk_Selection_ToggleCell(&s, {0, 1, 1});
  Ldtk_Selection_ToggleCell(&s, {0, 2, 1});
  Ldtk_Selection_ToggleCell(&s, {0, 1, 1});
  EXPECT_EQ(Cells(s), (V{"0:2,1"}));
  LdtkJson node;
  Ldtk_Selection_ToggleEntity(&s, 3, &node);
  Ldtk_Selection_ToggleEntity(&s, 4, &node);  // another layer index still removes it
  EXPECT_TRUE(s.entities.empty());
  // Destroy must leave the per-layer cell storage empty, which the next line checks.
  Ldtk_Selection_Destroy(&s);
  EXPECT_TRUE(s.layers.empty());
}

TEST(LdtkDocSelect, RectanglesSelectByLayerGridAndRules) {
  LdtkTestDoc doc(SELECT_PROJECT);
  // Each case is a rectangle in level pixels, the one layer to restrict to and the active layer
  // (-1 for none), whether empty cells are taken, and the expected cells and entity count. In the
  // second case the entity at px 40,20 on the 16 px Entities layer lies in cell 2,1, both Tiles
  // entries at px 0,0 give 1:0,0, hidden layer 5 is skipped and layer 6 gives its 9 at 3,2.
  struct Case {
    int64_t x, y, w, h, only, active;
    bool empty;
    V cells;
    size_t entities;
  } cases[] = {
      {16, 0, 1, 48, 0, -1, false, {"0:1,1"}, 0},               // one column at a cell's left edge
      {0, 0, 64, 48, -1, -1, false, {"0:0,0", "0:1,1", "0:3,2", "1:0,0", "6:3,2"}, 1},
      {0, 0, 64, 48, -1, 0, false, {"0:0,0", "0:1,1", "0:3,2", "1:0,0"}, 1},  // layer 6 only when active
      {-20, 0, 28, 1, 1, -1, true, {"1:0,0"}, 0},               // left of the offset clamps to column 0
      {0, 0, 32, 16, 0, -1, true, {"0:0,0", "0:1,0"}, 0},
      {0, 0, 32, 16, 2, -1, true, {}, 0},                        // auto layers never
  };
  for (const Case& c : cases) {
    Ldtk_Selection s;
    // First case: x 16 and w 1 on the 16 px grid give columns floor(16/16) = 1 through
    // floor(16/16) = 1 and rows 0..2, where only 1,1 is non-zero. Fourth case: x minus the 4 px
    // offset is -24, so columns run from floor(-24/8) = -3 to floor(3/8) = 0 and clamp to column
    // 0.
    Ldtk_Doc_SelectRect(doc.doc, &s, 0, c.x, c.y, c.w, c.h, c.only, c.active, c.empty);
    EXPECT_EQ(Cells(s), c.cells) << c.x << " " << c.only << " " << c.active;
    EXPECT_EQ(s.entities.size(), c.entities) << c.x << " " << c.only;
  }
  Ldtk_Selection s;
  // Level index 7 is past both levels, and the selection stays empty.
  Ldtk_Doc_SelectRect(doc.doc, &s, 7, 0, 0, 64, 48, -1, -1, true);
  EXPECT_TRUE(s.layers.empty());
  // A cell outside the 4 x 3 grid is added first; it is absent from the result of SelectAll
  // restricted to layer 0 with layer 0 active.
  Ldtk_Selection_AddCell(&s, {0, 9, 9});
  Ldtk_Doc_SelectAll(doc.doc, &s, 0, 0, 0);
  EXPECT_EQ(Cells(s), (V{"0:0,0", "0:1,1", "0:3,2"}));
}

TEST(LdtkDocSelect, MovesByWholeCellsAndDropsWhatLeaves) {
  LdtkTestDoc doc(SELECT_PROJECT);
  Ldtk_Selection s;
  // With no layer restriction and no active layer this selects 0:0,0, 0:1,1, 0:3,2, 1:0,0, 6:3,2
  // and the one entity.
  Ldtk_Doc_SelectAll(doc.doc, &s, 0, -1, -1);
  // 8 px is half a cell of the 16 px layers in the selection, so the move is refused, and the move
  // that follows leaves the document unmodified.
  EXPECT_FALSE(Ldtk_Doc_SelectionCanMove(doc.doc, &s, 0, 8, 0));
  Ldtk_Doc_MoveSelection(doc.doc, &s, 0, 8, 0, false);
  EXPECT_FALSE(doc->modified);
  // 16 px is one cell of layers 0 and 6 and two cells of the 8 px Tiles layer: 0:0,0 goes to 1,0,
  // 0:1,1 to 2,1 and 1:0,0 to 2,0, while 0:3,2 and 6:3,2 would reach column 4 of a 4-wide grid and
  // are dropped.
  ASSERT_TRUE(Ldtk_Doc_SelectionCanMove(doc.doc, &s, 0, 16, 0));
  Ldtk_Doc_MoveSelection(doc.doc, &s, 0, 16, 0, false);
  EXPECT_EQ(Cells(s), (V{"0:1,0", "0:2,1", "1:2,0"}));  // 0:3,2 and 6:3,2 left their layers
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 0, 0), 0);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 1, 0), 1);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 3, 2), 0);
  // The moved Tiles stack keeps its order: the tile with f 1 is still second.
  const std::span<const Ldtk_DocTile> stack = Ldtk_Doc_TilesAt(Layer(doc, 0, 1), 2, 0);
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[1].f, 1);
  EXPECT_TRUE(Ldtk_Doc_TilesAt(Layer(doc, 0, 1), 0, 0).empty());
  // The entity's x goes from 40 to 40 + 16 = 56; its y is unchanged.
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(s.entities[0].entity, "px")), "[56,20]");
  EXPECT_TRUE(doc->levels[0].dirty && doc->modified);
  // The auto layer reading the IntGrid layer was re-run over the old and new cells.
  const auto& made = Layer(doc, 0, 2)->autoTiles;
  // After the move, cell 1,0 is the only cell of layer 0 holding 1, the value the single rule's
  // pattern names, so exactly one auto tile is made, at coord 1 (x 1 + y 0 × 4 columns), with the
  // rule's tile 5.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].coord, 1);
  EXPECT_EQ(made[0].t, 5);
}

TEST(LdtkDocSelect, DuplicatingKeepsTheSourceAndSelectsCopies) {
  LdtkTestDoc doc(SELECT_PROJECT);
  Ldtk_Selection s;
  // Columns 0..1 and rows 0..2 of layer 0 select its filled cells 0:0,0 and 0:1,1.
  Ldtk_Doc_SelectRect(doc.doc, &s, 0, 0, 0, 32, 48, 0, -1, false);
  // A second rectangle adds to the first: on layer 3 it covers columns 2..3 and rows 1..2, which
  // hold the entity's cell 2,1 from px 40,20.
  Ldtk_Doc_SelectRect(doc.doc, &s, 0, 32, 16, 32, 32, 3, -1, false);
  // Duplicating by one 16 px row puts the copies at 0,1 and 1,2, while the source cell 0,0 keeps
  // its 1.
  Ldtk_Doc_MoveSelection(doc.doc, &s, 0, 0, 16, true);
  EXPECT_EQ(Cells(s), (V{"0:0,1", "0:1,2"}));
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 0, 0), 1);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 0, 1), 1);
  const std::span<LdtkJson* const> entities = LdtkJson_Arr(Layer(doc, 0, 3)->instance, "entityInstances");
  ASSERT_EQ(entities.size(), 2u);
  // The copy is appended after the original in the layer's list, the selection points at the copy,
  // and the copy has a new iid and px y 20 + 16 = 36.
  EXPECT_EQ(s.entities[0].entity, entities[1]);
  EXPECT_NE(ldtk_text(entities[1], "iid"), "e");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(entities[1], "px")), "[40,36]");
}

TEST(LdtkDocSelect, DeleteEmptiesCellsAndRemovesEntities) {
  LdtkTestDoc doc(SELECT_PROJECT);
  Ldtk_Selection s;
  Ldtk_Doc_SelectAll(doc.doc, &s, 0, -1, -1);
  // Delete empties every selected cell, removes the selected entity and clears the selection.
  Ldtk_Doc_DeleteSelection(doc.doc, &s, 0);
  EXPECT_TRUE(s.layers.empty() && s.entities.empty());
  EXPECT_TRUE(Ldtk_Doc_TilesAt(Layer(doc, 0, 1), 0, 0).empty());
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 1, 1), 0);
  EXPECT_TRUE(LdtkJson_Arr(Layer(doc, 0, 3)->instance, "entityInstances").empty());
}

TEST(LdtkDocSelect, EntitiesMoveOnlyToOtherEntitiesLayers) {
  LdtkTestDoc doc(SELECT_PROJECT);
  LdtkJson* e = LdtkJson_Arr(Layer(doc, 0, 3)->instance, "entityInstances")[0];
  // The arguments are level, source layer index, target layer index and entity. Moving onto the
  // same layer and moving onto IntGrid layer 0 both return false.
  EXPECT_FALSE(Ldtk_Doc_MoveEntityToLayer(doc.doc, 0, 3, 3, e));
  EXPECT_FALSE(Ldtk_Doc_MoveEntityToLayer(doc.doc, 0, 3, 0, e));
  EXPECT_FALSE(Ldtk_Doc_MoveEntityToLayer(doc.doc, 0, 4, 3, e));  // not in the source layer
  EXPECT_FALSE(doc->modified);
  // On the 8 px target layer, __grid is px divided by 8: 40/8 = 5 and 20/8 = 2.
  EXPECT_TRUE(Ldtk_Doc_MoveEntityToLayer(doc.doc, 0, 3, 4, e));
  EXPECT_EQ(LdtkJson_Arr(Layer(doc, 0, 4)->instance, "entityInstances")[0], e);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(e, "__grid")), "[5,2]");  // the target layer's 8 px grid
}

TEST(LdtkDocSelect, CopyAndPasteIntoMatchingLayers) {
  LdtkTestDoc doc(SELECT_PROJECT);
  Ldtk_Selection s;
  Ldtk_Clipboard clip;
  Ldtk_Doc_SelectAll(doc.doc, &s, 0, -1, -1);
  Ldtk_Selection_AddCell(&s, {99, 0, 0});  // entries of layers that are gone are left out
  // An entity entry naming layer index 42, past the level's layers, is also left out, so only one
  // entity is copied.
  s.entities.push_back({42, s.entities[0].entity});
  Ldtk_Doc_CopySelection(doc.doc, &s, &clip, 0);
  // Origin and size are the box around everything copied: the Tiles cell spans x 4..12 because of
  // its offset, and layer 0's cell 3,2 spans x 48..64 and y 32..48, so the box runs from 0,0 to
  // 64,48.
  EXPECT_EQ(clip.origin[0], 0);
  EXPECT_EQ(clip.origin[1], 0);
  EXPECT_EQ(clip.size[0], 64);
  EXPECT_EQ(clip.size[1], 48);
  size_t copied = 0;
  // The masks hold 5 copied cells: three on layer 0, one Tiles stack, and 6:3,2.
  for (const Ldtk_ClipLayer& layer : clip.layers) copied += (size_t)std::count(layer.mask.begin(), layer.mask.end(), 1);
  EXPECT_EQ(copied, 5u);
  ASSERT_EQ(clip.entities.size(), 1u);
  // The entity's offset is its px 40 minus origin x 0.
  EXPECT_EQ(clip.entities[0].offset[0], 40);
  // Same level, one cell down: every part lands at the same relative place.
  Ldtk_Doc_Paste(doc.doc, &s, &clip, 0, 0, 16);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 0, 1), 1);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 1, 2), 2);
  EXPECT_EQ(Ldtk_Doc_TilesAt(Layer(doc, 0, 1), 0, 2).size(), 2u);
  // The paste replaces the selection with exactly the cells that landed.
  EXPECT_EQ(Cells(s), (V{"0:0,1", "0:1,2", "1:0,2"}));
  ASSERT_EQ(s.entities.size(), 1u);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(s.entities[0].entity, "px")), "[40,36]");
  // A level without the Tiles layer takes the rest.
  Ldtk_Doc_Paste(doc.doc, &s, &clip, 1, 0, 0);
  EXPECT_EQ(Cells(s), (V{"0:0,0", "0:1,1", "0:3,2"}));
  // The entity is pasted into level 1's Entities layer at index 1.
  EXPECT_EQ(LdtkJson_Arr(Layer(doc, 1, 1)->instance, "entityInstances").size(), 1u);
  // Destroy must leave the clipboard's layers empty.
  Ldtk_Clipboard_Destroy(&clip);
  EXPECT_TRUE(clip.layers.empty());
}

// A Button whose "targets" name the Door beside it and a Lamp further away,
// and a Door whose "opener" names the Button.
const char* REFS_PROJECT = R"j({"defs": {
    "layers": [{"uid": 1, "type": "Entities", "gridSize": 16}],
    "entities": [
      {"uid": 10, "identifier": "Button", "fieldDefs": [{"uid": 20, "identifier": "targets", "type": "F_EntityRef",
        "__type": "Array<EntityRef>", "isArray": true, "canBeNull": true, "allowedRefs": "Any"}]},
      {"uid": 11, "identifier": "Door", "fieldDefs": [{"uid": 21, "identifier": "opener", "type": "F_EntityRef",
        "__type": "EntityRef", "isArray": false, "canBeNull": true, "allowedRefs": "Any"}]},
      {"uid": 12, "identifier": "Lamp", "fieldDefs": []}]},
  "levels": [{"iid": "level-0", "pxWid": 128, "pxHei": 64, "layerInstances": [{"iid": "layer-0", "layerDefUid": 1, "entityInstances": [
    {"iid": "button", "__identifier": "Button", "defUid": 10, "px": [16, 16], "width": 16, "height": 16, "fieldInstances": [
      {"__identifier": "targets", "__type": "Array<EntityRef>", "__value": [], "defUid": 20, "realEditorValues": [
        {"id": "V_String", "params": ["door"]}, {"id": "V_String", "params": ["lamp"]}]}]},
    {"iid": "door", "__identifier": "Door", "defUid": 11, "px": [48, 16], "width": 16, "height": 16, "fieldInstances": [
      {"__identifier": "opener", "__type": "EntityRef", "__value": null, "defUid": 21, "realEditorValues": [
        {"id": "V_String", "params": ["button"]}]}]},
    {"iid": "lamp", "__identifier": "Lamp", "defUid": 12, "px": [112, 16], "width": 16, "height": 16, "fieldInstances": []}]}]}]})j";

// The iids named by an entity's EntityRef field, as stored and as exported.
std::string RefsOf(const Ldtk_Doc* doc, const LdtkJson* entity) {
  // For each field, lists every stored editor value read through Ldtk_Doc_FieldText, each followed
  // by a comma, then "=" and the entityIid/layerIid pair of each object in __value; __value may be
  // one object or an array, and non-object entries add nothing.
  std::string out;
  for (const LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) {
    for (int64_t i = 0, n = Ldtk_Doc_FieldArrayLen(doc, field); i < n; ++i) {
      out += std::string(Ldtk_Doc_FieldText(doc, field, i).text) + ",";
    }
    const LdtkJson* value = LdtkJson_Get(field, "__value");
    std::vector<const LdtkJson*> values;
    if (value && value->kind == LdtkJson_Kind::Array) values.assign(value->items.begin(), value->items.end());
    else if (value) values.push_back(value);
    out += "=";
    for (const LdtkJson* ref : values) {
      if (ref->kind == LdtkJson_Kind::Object) out += std::string(ldtk_text(ref, "entityIid")) + "/" + std::string(ldtk_text(ref, "layerIid")) + ",";
    }
  }
  return out;
}

// Entities cut and pasted, or duplicated, together keep naming each other
// through their new iids; a name of an entity left behind stays.
TEST(LdtkDocSelect, ReferencesAmongPastedOrDuplicatedEntitiesFollowTheirNewIids) {
  // Runs twice: once duplicating in place 32 px down, once by copy, delete and paste at the copied
  // origin, so the pasted entities sit where the originals were.
  for (const bool duplicate : {false, true}) {
    SCOPED_TRACE(duplicate ? "duplicate" : "cut and paste");
    LdtkTestDoc doc(REFS_PROJECT);
    ASSERT_NE(doc.doc, nullptr);
    const LdtkJson* original = LdtkJson_Arr(Layer(doc, 0, 0)->instance, "entityInstances")[0];
    Ldtk_Selection s;
    // The rectangle covers columns 0..4 of the 16 px layer, which hold the Button (px 16) and the
    // Door (px 48) but not the Lamp (px 112).
    Ldtk_Doc_SelectRect(doc.doc, &s, 0, 0, 0, 80, 64, 0, -1, false);
    ASSERT_EQ(s.entities.size(), 2u);
    if (duplicate) {
      Ldtk_Doc_MoveSelection(doc.doc, &s, 0, 0, 32, true);
    } else {
      Ldtk_Clipboard clip;
      Ldtk_Doc_CopySelection(doc.doc, &s, &clip, 0);
      Ldtk_Doc_DeleteSelection(doc.doc, &s, 0);
      Ldtk_Doc_Paste(doc.doc, &s, &clip, 0, clip.origin[0], clip.origin[1]);
      Ldtk_Clipboard_Destroy(&clip);
    }
    ASSERT_EQ(s.entities.size(), 2u);
    // The checks rely on the first selected entity being the Button, which the next assertion
    // confirms.
    const LdtkJson* button = s.entities[0].entity;
    const LdtkJson* door = s.entities[1].entity;
    ASSERT_EQ(ldtk_text(button, "__identifier"), "Button");
    const std::string buttonIid(ldtk_text(button, "iid")), doorIid(ldtk_text(door, "iid"));
    EXPECT_NE(buttonIid, "button");
    EXPECT_NE(doorIid, "door");
    // The Button's targets name the Door copy's new iid in both the stored and the exported form,
    // while "lamp", which was not selected, keeps its old iid.
    EXPECT_EQ(RefsOf(doc.doc, button), doorIid + ",lamp,=" + doorIid + "/layer-0,lamp/layer-0,");
    EXPECT_EQ(RefsOf(doc.doc, door), buttonIid + ",=" + buttonIid + "/layer-0,");
    if (duplicate) {
      // In the duplicate case the source Button still names the old Door and the Lamp, and its
      // exported __value stays an empty array.
      EXPECT_EQ(RefsOf(doc.doc, original), "door,lamp,=");
    }
  }
}

// An IntGrid and a Tiles layer of 6 x 4 cells, some tile stacks repeating a
// tile, compared after each edit with the same edit made one cell at a time
// through the single-cell setters.
const char* BULK_PROJECT = R"j({"defs": {
    "tilesets": [{"uid": 9, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 8}],
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 8}, {"uid": 2, "type": "Tiles", "gridSize": 8, "tilesetDefUid": 9}]},
  "levels": [{"pxWid": 48, "pxHei": 32, "layerInstances": [
      {"layerDefUid": 1, "__cWid": 6, "__cHei": 4, "intGridCsv": [1,2,0,3,0,4, 0,5,6,0,7,0, 8,0,0,9,1,2, 0,3,0,0,0,4]},
      {"layerDefUid": 2, "__cWid": 6, "__cHei": 4, "gridTiles": [
        {"px": [0, 0], "src": [8, 0], "f": 0, "t": 1, "d": [0]}, {"px": [0, 0], "src": [16, 0], "f": 1, "t": 2, "d": [0]},
        {"px": [8, 0], "src": [24, 0], "f": 0, "t": 3, "d": [1]},
        {"px": [8, 8], "src": [8, 0], "f": 2, "t": 1, "d": [7]}, {"px": [8, 8], "src": [8, 0], "f": 2, "t": 1, "d": [7]},
        {"px": [8, 8], "src": [32, 0], "f": 0, "t": 4, "d": [7]},
        {"px": [32, 16], "src": [40, 0], "f": 3, "t": 5, "d": [16]}]}]}]})j";

// The edit one cell at a time: every cell read first, the sources emptied
// unless copying, then each written where it lands.
void MoveOneByOne(Ldtk_Doc* doc, std::vector<Ldtk_SelCell> cells, int64_t dx, int64_t dy, bool copy) {
  // Each Taken holds a cell with its value and tile stack read before any write, so overlapping
  // sources and destinations are read as they were before the edit.
  struct Taken {
    Ldtk_SelCell cell;
    int64_t value;
    std::vector<Ldtk_DocTile> tiles;
  };
  std::vector<Taken> taken;
  for (const Ldtk_SelCell& c : cells) {
    const Ldtk_DocLayer* layer = &doc->levels[0].layers[(size_t)c.layer];
    const auto tiles = Ldtk_Doc_TilesAt(layer, c.x, c.y);
    taken.push_back({c, Ldtk_Doc_GetIntGrid(layer, c.x, c.y), {tiles.begin(), tiles.end()}});
  }
  for (const Taken& t : taken) {
    // A copy leaves its sources as they are.
    if (copy) break;
    if (t.cell.layer == 0) Ldtk_Doc_SetIntGrid(doc, 0, 0, t.cell.x, t.cell.y, 0);
    else Ldtk_Doc_SetTile(doc, 0, 1, t.cell.x, t.cell.y, -1, 0, false);
  }
  for (const Taken& t : taken) {
    // dx / 8 turns pixels into cells for this project's 8 px grids, e.g. -16 becomes -2;
    // destinations outside the grid are passed to the setters unchanged.
    const int64_t x = t.cell.x + dx / 8, y = t.cell.y + dy / 8;
    if (t.cell.layer == 0) {
      Ldtk_Doc_SetIntGrid(doc, 0, 0, x, y, t.value);
      continue;
    }
    // The destination stack is first emptied with tile -1, then refilled in order, each tile after
    // the first added with the last flag true; an empty taken stack therefore empties the
    // destination.
    Ldtk_Doc_SetTile(doc, 0, 1, x, y, -1, 0, false);
    for (size_t i = 0; i < t.tiles.size(); ++i) Ldtk_Doc_SetTile(doc, 0, 1, x, y, t.tiles[i].t, t.tiles[i].f, i > 0);
  }
}

// Both layers' cells as text: values row by row, then every tile.
std::string CellsText(const Ldtk_Doc* doc) {
  std::string out;
  // Lists values row by row, then every tile in stored order with coord, tile, flip, px, src and
  // rule, so equality also checks tile order and the derived pixel fields.
  for (int32_t v : doc->levels[0].layers[0].intGrid) out += std::to_string(v) + ",";
  for (const Ldtk_DocTile& t : doc->levels[0].layers[1].gridTiles) {
    out += " " + std::to_string(t.coord) + ":" + std::to_string(t.t) + "/" + std::to_string(t.f) + "@" +
           std::to_string(t.px[0]) + "," + std::to_string(t.px[1]) + "<" + std::to_string(t.src[0]) + "," +
           std::to_string(t.src[1]) + "<" + std::to_string(t.rule);
  }
  return out;
}

TEST(LdtkDocSelect, BulkEditsMatchOneCellAtATime) {
  struct Case {
    int64_t x, y, w, h;  // the selected rectangle, level pixels
    bool empty;          // with empty cells
    int64_t dx, dy;
    bool copy;
  } cases[] = {
      {0, 0, 48, 32, false, 16, 0, false},   // overlapping, the right part leaves the layer
      {0, 0, 32, 24, true, 8, 8, false},     // overlapping, empty cells carried along
      {8, 0, 40, 32, false, -16, -8, false}, // leaves at the top and left
      {0, 0, 24, 16, false, 8, 0, true},     // duplicate over its own source
      {0, 0, 48, 32, true, 0, 24, true},     // all but the first row leaves
      {0, 0, 48, 32, false, 48, 0, false},   // everything leaves
  };
  // Each case gets two fresh documents: bulk takes Ldtk_Doc_MoveSelection, and single takes the
  // cell-by-cell edit.
  for (const Case& c : cases) {
    LdtkTestDoc bulk(BULK_PROJECT), single(BULK_PROJECT);
    Ldtk_Selection s;
    Ldtk_Doc_SelectRect(bulk.doc, &s, 0, c.x, c.y, c.w, c.h, -1, -1, c.empty);
    // The cells are read before the move, because the move rewrites the selection.
    const std::vector<Ldtk_SelCell> before = Ldtk_Selection_Cells(&s);
    MoveOneByOne(single.doc, before, c.dx, c.dy, c.copy);
    Ldtk_Doc_MoveSelection(bulk.doc, &s, 0, c.dx, c.dy, c.copy);
    EXPECT_EQ(CellsText(bulk.doc), CellsText(single.doc)) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
    // The expected selection is each selected cell shifted by dx/8 and dy/8, kept only inside the
    // 6 x 4 grid; in the first case, column 5 + 2 = 7 drops.
    V landed;
    for (const Ldtk_SelCell& cell : before) {
      const int64_t x = cell.x + c.dx / 8, y = cell.y + c.dy / 8;
      if (x >= 0 && y >= 0 && x < 6 && y < 4) landed.push_back(std::to_string(cell.layer) + ":" + std::to_string(x) + "," + std::to_string(y));
    }
    std::sort(landed.begin(), landed.end());
    EXPECT_EQ(Cells(s), landed) << c.dx << "," << c.dy;
    // The Tiles layer's gridDirty mark must also match the cell-by-cell edit.
    EXPECT_EQ(bulk->levels[0].layers[1].gridDirty, single->levels[0].layers[1].gridDirty) << c.dx << "," << c.dy;

    // Copying the same cells and pasting them by the same offset in one
    // level is the duplicate.
    LdtkTestDoc pasted(BULK_PROJECT), duplicated(BULK_PROJECT);
    Ldtk_Selection from, into;
    Ldtk_Clipboard clip;
    Ldtk_Doc_SelectRect(pasted.doc, &from, 0, c.x, c.y, c.w, c.h, -1, -1, c.empty);
    MoveOneByOne(duplicated.doc, Ldtk_Selection_Cells(&from), c.dx, c.dy, true);
    Ldtk_Doc_CopySelection(pasted.doc, &from, &clip, 0);
    // Pasting at the clipboard origin plus the offset shifts every cell by the same amount as the
    // duplicate does.
    Ldtk_Doc_Paste(pasted.doc, &into, &clip, 0, clip.origin[0] + c.dx, clip.origin[1] + c.dy);
    EXPECT_EQ(CellsText(pasted.doc), CellsText(duplicated.doc)) << "paste by " << c.dx << "," << c.dy;
    // The paste's selection must be the same landed cells as the move's.
    EXPECT_EQ(Cells(into), landed) << "paste by " << c.dx << "," << c.dy;
  }
}


// --- The selection against a plain one-record-per-cell selection -------------

// Level 0 (192 x 128): layer 0 IntGrid of 8 px (24 x 16), layer 1 Tiles of
// 8 px shifted 4 px right with stacked tiles, layer 2 an AutoLayer over
// layer 0 (wide enough that its rules re-run only near the touched cells),
// layer 3 Entities, layer 4 IntGrid of 16 px. Level 1 (48 x 48) has only the
// IntGrid layers and the Entities layer, in another order.
std::string CasesProject() {
  // Grid values are (x*3 + y*5) % 4, e.g. 3 at x 1, y 0. A tile with t (x + y) % 7 goes where (x +
  // y) % 3 == 0, and tiles 3/0 and 4/1 are added where x % 4 == 1 and y is even, so x 1, y 2
  // stacks 3/0, 3/0, 4/1. Each d is the row-major index x + y * 24.
  std::string grid, tiles, big;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      grid += (grid.empty() ? "" : ",") + std::to_string((x * 3 + y * 5) % 4);
      auto tile = [&](int t, int f) {
        if (!tiles.empty()) tiles += ",";
        tiles += "{\"px\": [" + std::to_string(x * 8) + ", " + std::to_string(y * 8) + "], \"src\": [0, 0], \"f\": " +
                 std::to_string(f) + ", \"t\": " + std::to_string(t) + ", \"d\": [" + std::to_string(x + y * 24) + "]}";
      };
      if ((x + y) % 3 == 0) tile((x + y) % 7, 0);
      if (x % 4 == 1 && y % 2 == 0) {
        tile(3, 0);
        tile(4, 1);
      }
    }
  // The 16 px layer has 12 x 8 = 96 cells, 0 where i % 3 == 0 and 7 elsewhere.
  for (int i = 0; i < 96; ++i) big += (big.empty() ? "" : ",") + std::to_string(i % 3 == 0 ? 0 : 7);
  // Level B lists Entities, the 16 px IntGrid and the 8 px IntGrid in that order, so its layer
  // indices differ from level A's and a paste must find layers by definition uid.
  return R"j({"defs": {
    "tilesets": [{"uid": 9, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 8}],
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 8}, {"uid": 2, "type": "Tiles", "gridSize": 8, "tilesetDefUid": 9},
               {"uid": 3, "type": "AutoLayer", "gridSize": 8, "autoSourceLayerDefUid": 1, "tilesetDefUid": 9,
                "autoRuleGroups": [{"uid": 8, "rules": [{"uid": 12, "size": 1, "pattern": [1], "tileIds": [5]}]}]},
               {"uid": 4, "type": "Entities", "gridSize": 8}, {"uid": 5, "type": "IntGrid", "gridSize": 16}]},
  "levels": [
    {"identifier": "A", "iid": "la", "pxWid": 192, "pxHei": 128, "layerInstances": [
      {"layerDefUid": 1, "__cWid": 24, "__cHei": 16, "intGridCsv": [)j" +
         grid + R"j(]},
      {"layerDefUid": 2, "__cWid": 24, "__cHei": 16, "__pxTotalOffsetX": 4, "gridTiles": [)j" +
         tiles + R"j(]},
      {"layerDefUid": 3, "__cWid": 24, "__cHei": 16, "autoLayerTiles": []},
      {"layerDefUid": 4, "__cWid": 24, "__cHei": 16, "entityInstances": [
        {"iid": "e1", "px": [8, 8], "width": 8, "height": 8}, {"iid": "e2", "px": [40, 16], "width": 16, "height": 8},
        {"iid": "e3", "px": [152, 96], "width": 8, "height": 8}]},
      {"layerDefUid": 5, "__cWid": 12, "__cHei": 8, "intGridCsv": [)j" +
         big + R"j(]}]},
    {"identifier": "B", "iid": "lb", "pxWid": 48, "pxHei": 48, "layerInstances": [
      {"layerDefUid": 4, "__cWid": 6, "__cHei": 6, "entityInstances": []},
      {"layerDefUid": 5, "__cWid": 3, "__cHei": 3, "intGridCsv": [0,0,0, 0,0,0, 0,0,0]},
      {"layerDefUid": 1, "__cWid": 6, "__cHei": 6, "intGridCsv": [0,0,0,0,0,0, 0,0,0,0,0,0, 0,0,0,0,0,0, 0,0,0,0,0,0, 0,0,0,0,0,0, 0,0,0,0,0,0]}]}]})j";
}

// A plain selection and clipboard, one record per cell, and the operations
// on them one cell at a time through the single-cell edits.
struct PlainSelection {
  // A cell appears at most once: PlainSelectRect checks before adding and PlainToggle removes a
  // cell it finds.
  std::vector<Ldtk_SelCell> cells;
  std::vector<Ldtk_SelEntity> entities;
};

struct PlainClipCell {
  // The place is relative to the cell that holds the clipboard origin in that layer, so the same
  // uid can be pasted into a layer with another offset.
  int64_t layerDefUid, x, y;
  int64_t value;
  std::vector<Ldtk_DocTile> tiles;
};

struct PlainClipboard {
  std::vector<PlainClipCell> cells;
  std::vector<Ldtk_ClipEntity> entities;
  // Origin and size are in level pixels; both keep their previous values when an empty selection
  // is copied.
  int64_t origin[2] = {0, 0}, size[2] = {0, 0};
};

// Integer division rounded toward negative infinity: PlainFloor(-4, 8) = 0 - 1 = -1,
// PlainFloor(-24, 8) = -3, PlainFloor(12, 8) = 1.
int64_t PlainFloor(int64_t a, int64_t b) { return a / b - ((a % b != 0 && ((a < 0) != (b < 0))) ? 1 : 0); }

struct PlainGrid {
  int64_t offX, offY, g;
};

PlainGrid PlainGridOf(const Ldtk_Doc* doc, const Ldtk_DocLayer& layer) {
  const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, layer);
  // Offsets default to 0, and the grid size is at least 1, so PlainFloor never divides by zero
  // when the definition is absent or has size 0.
  return {ldtk_int(layer.instance, "__pxTotalOffsetX", 0), ldtk_int(layer.instance, "__pxTotalOffsetY", 0),
          std::max<int64_t>(1, def ? def->gridSize : 1)};
}

bool PlainPx(const LdtkJson* entity, int64_t out[2]) {
  const auto px = LdtkJson_Arr(entity, "px");
  // Fails unless px holds at least two numbers; the values are truncated to integers.
  if (px.size() < 2 || px[0]->kind != LdtkJson_Kind::Number || px[1]->kind != LdtkJson_Kind::Number) return false;
  out[0] = (int64_t)px[0]->number;
  out[1] = (int64_t)px[1]->number;
  return true;
}

void PlainToggle(PlainSelection* s, Ldtk_SelCell cell) {
  // Removal swaps in the last cell, so order is not kept; every comparison sorts first.
  const auto at = std::find(s->cells.begin(), s->cells.end(), cell);
  if (at == s->cells.end()) return s->cells.push_back(cell);
  *at = s->cells.back();
  s->cells.pop_back();
}

void PlainSelectRect(const Ldtk_Doc* doc, PlainSelection* s, int64_t level, int64_t x, int64_t y, int64_t w, int64_t h,
                     int64_t only, int64_t active, bool empty) {
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  for (size_t i = 0; i < lv.layers.size(); ++i) {
    const int64_t u = (int64_t)i;
    const Ldtk_DocLayer& layer = lv.layers[i];
    // Skips layers other than the one named by only, and hidden layers.
    if ((only >= 0 && u != only) || !ldtk_bool(layer.instance, "visible", true)) continue;
    const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, layer);
    // Skips layers without a definition, and layers that may not be selected while another layer
    // is active.
    if (!def || (active >= 0 && u != active && !ldtk_bool(def->json, "canSelectWhenInactive", true))) continue;
    const PlainGrid g = PlainGridOf(doc, layer);
    // Inclusive cell range in this layer's grid, e.g. x 16 and w 1 on 16 px gives 1..1; a width of
    // 0 gives x1 < x0 and no cells.
    const int64_t x0 = PlainFloor(x - g.offX, g.g), x1 = PlainFloor(x - g.offX + w - 1, g.g);
    const int64_t y0 = PlainFloor(y - g.offY, g.g), y1 = PlainFloor(y - g.offY + h - 1, g.g);
    // Entities are picked by the grid cell of their px, without the layer offset and without
    // clamping, and each is added once.
    if (def->type == LdtkLayerType::Entities) {
      for (LdtkJson* e : LdtkJson_Arr(layer.instance, "entityInstances")) {
        int64_t px[2];
        if (!PlainPx(e, px)) continue;
        const int64_t cx = PlainFloor(px[0], g.g), cy = PlainFloor(px[1], g.g);
        const bool had = std::any_of(s->entities.begin(), s->entities.end(), [&](auto& s) { return s.entity == e; });
        if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1 && !had) s->entities.push_back({u, e});
      }
      continue;
    }
    // AutoLayer and other layer types are never selected.
    if (def->type != LdtkLayerType::IntGrid && def->type != LdtkLayerType::Tiles) continue;
    // The cell range is clamped to the layer's grid.
    for (int64_t cy = std::max<int64_t>(y0, 0); cy <= std::min(y1, layer.cHei - 1); ++cy)
      for (int64_t cx = std::max<int64_t>(x0, 0); cx <= std::min(x1, layer.cWid - 1); ++cx) {
        const bool filled = def->type == LdtkLayerType::Tiles ? !Ldtk_Doc_TilesAt(&layer, cx, cy).empty()
                                                              : Ldtk_Doc_GetIntGrid(&layer, cx, cy) != 0;
        const Ldtk_SelCell cell{u, cx, cy};
        // Adds filled cells, or every cell when empty is true; the selection builds up across
        // calls instead of being cleared.
        if ((filled || empty) && std::find(s->cells.begin(), s->cells.end(), cell) == s->cells.end())
          s->cells.push_back(cell);
      }
  }
}

// Writes one cell: a value into an IntGrid layer, a stack into others.
void PlainWrite(Ldtk_Doc* doc, int64_t level, int64_t u, int64_t x, int64_t y, int64_t value,
                const std::vector<Ldtk_DocTile>& tiles) {
  // IntGrid layers take the value; any other layer has its stack emptied and refilled in order, so
  // an empty stack clears the cell.
  const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, doc->levels[(size_t)level].layers[(size_t)u]);
  if (def->type == LdtkLayerType::IntGrid) {
    Ldtk_Doc_SetIntGrid(doc, level, u, x, y, value);
    return;
  }
  Ldtk_Doc_SetTile(doc, level, u, x, y, -1, 0, false);
  for (size_t i = 0; i < tiles.size(); ++i) Ldtk_Doc_SetTile(doc, level, u, x, y, tiles[i].t, tiles[i].f, i > 0);
}

// Touched rectangles per layer, re-run once each at the end.
struct PlainTouched {
  // Keyed by layer index, each entry an inclusive box x0, y0, x1, y1 of the cells touched in that
  // layer.
  std::map<int64_t, std::array<int64_t, 4>> rects;
  void Add(int64_t u, int64_t x, int64_t y) {
    // The first cell of a layer starts its box; later cells widen it.
    auto [at, made] = rects.try_emplace(u, std::array<int64_t, 4>{x, y, x, y});
    if (made) return;
    auto& r = at->second;
    r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x), std::max(r[3], y)};
  }
  void Apply(Ldtk_Doc* doc, int64_t level) {
    // Each layer's box is re-run once, in ascending layer index.
    for (const auto& [u, r] : rects) Ldtk_Doc_ApplyRules(doc, level, u, r[0], r[1], r[2], r[3]);
  }
};

bool PlainCanMove(const Ldtk_Doc* doc, const PlainSelection& s, int64_t level, int64_t dx, int64_t dy) {
  // Every selected cell's layer grid must divide dx and dy, e.g. dx 8 fails on a 16 px layer;
  // entities are not checked, and an empty selection passes.
  for (const Ldtk_SelCell& c : s.cells) {
    const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, doc->levels[(size_t)level].layers[(size_t)c.layer]);
    if (!def || def->gridSize <= 0 || dx % def->gridSize || dy % def->gridSize) return false;
  }
  return true;
}

void PlainMove(Ldtk_Doc* doc, PlainSelection* s, int64_t level, int64_t dx, int64_t dy, bool copy) {
  // Returns without change for an empty selection, a zero-offset move or an uneven offset; a
  // zero-offset copy still runs and duplicates in place.
  if ((s->cells.empty() && s->entities.empty()) || (dx == 0 && dy == 0 && !copy) || !PlainCanMove(doc, *s, level, dx, dy))
    return;
  Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  struct Taken {
    Ldtk_SelCell cell;
    int64_t value;
    std::vector<Ldtk_DocTile> tiles;
  };
  std::vector<Taken> taken;
  // Every cell is read before any write, as in MoveOneByOne.
  for (const Ldtk_SelCell& c : s->cells) {
    const auto tiles = Ldtk_Doc_TilesAt(&lv.layers[(size_t)c.layer], c.x, c.y);
    taken.push_back({c, Ldtk_Doc_GetIntGrid(&lv.layers[(size_t)c.layer], c.x, c.y), {tiles.begin(), tiles.end()}});
  }
  // Sources are emptied unless copying.
  for (const Taken& t : taken)
    if (!copy) PlainWrite(doc, level, t.cell.layer, t.cell.x, t.cell.y, 0, {});
  // The selection is rebuilt from the cells that land.
  s->cells.clear();
  PlainTouched touched;
  for (const Taken& t : taken) {
    const Ldtk_DocLayer& layer = lv.layers[(size_t)t.cell.layer];
    const int64_t g = Ldtk_Doc_RecordDef(doc, layer)->gridSize;
    // The source cell counts as touched even when its destination is off the grid, so rules re-run
    // where content vanished.
    touched.Add(t.cell.layer, t.cell.x, t.cell.y);
    // The shift is per layer, e.g. dy -48 is -6 rows on an 8 px layer and -3 rows on a 16 px
    // layer.
    const int64_t x = t.cell.x + dx / g, y = t.cell.y + dy / g;
    // Destinations outside the grid are neither written nor selected.
    if (x < 0 || y < 0 || x >= layer.cWid || y >= layer.cHei) continue;
    touched.Add(t.cell.layer, x, y);
    PlainWrite(doc, level, t.cell.layer, x, y, t.value, t.tiles);
    s->cells.push_back({t.cell.layer, x, y});
  }
  // Rules re-run after all cell writes and before entities move.
  touched.Apply(doc, level);
  for (Ldtk_SelEntity& e : s->entities) {
    int64_t px[2];
    if (!PlainPx(e.entity, px)) continue;
    if (!copy) {
      Ldtk_Doc_MoveEntity(doc, level, e.layer, e.entity, px[0] + dx, px[1] + dy);
      continue;
    }
    LdtkJson* list = LdtkJson_Get(lv.layers[(size_t)e.layer].instance, "entityInstances");
    // A copy clones the entity, gives it a fresh iid, appends it to the same layer, moves the
    // clone and points the selection at the clone, leaving the original in place.
    LdtkJson* twin = LdtkJson_Clone(e.entity, &doc->allocator);
    LdtkJson_Set(twin, "iid", jstr(Ldtk_Doc_Iid(&doc->allocator), &doc->allocator), &doc->allocator);
    list->items.push_back(twin, list->allocator);
    Ldtk_Doc_MoveEntity(doc, level, e.layer, twin, px[0] + dx, px[1] + dy);
    e.entity = twin;
  }
  // The level is marked dirty and the document marked changed, even when nothing landed.
  lv.dirty = true;
  Ldtk_Doc_Mark(doc);
}

void PlainDelete(Ldtk_Doc* doc, PlainSelection* s, int64_t level) {
  PlainTouched touched;
  // Each cell is emptied and its layer's box re-run once afterwards; entities are removed, then
  // the selection is cleared.
  for (const Ldtk_SelCell& c : s->cells) {
    PlainWrite(doc, level, c.layer, c.x, c.y, 0, {});
    touched.Add(c.layer, c.x, c.y);
  }
  touched.Apply(doc, level);
  for (const Ldtk_SelEntity& e : s->entities) Ldtk_Doc_RemoveEntity(doc, level, e.layer, e.entity);
  *s = {};
  Ldtk_Doc_Mark(doc);
}

void PlainCopy(const Ldtk_Doc* doc, const PlainSelection& s, PlainClipboard* clip, int64_t level) {
  clip->cells.clear();
  clip->entities.clear();
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  // The bounds start at the extremes so the first cell or entity sets them.
  int64_t min[2] = {INT64_MAX, INT64_MAX}, max[2] = {INT64_MIN, INT64_MIN};
  auto extend = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
    min[0] = std::min(min[0], x), min[1] = std::min(min[1], y);
    max[0] = std::max(max[0], x + w), max[1] = std::max(max[1], y + h);
  };
  for (const Ldtk_SelCell& c : s.cells) {
    const PlainGrid g = PlainGridOf(doc, lv.layers[(size_t)c.layer]);
    // A cell covers offset + index × grid to that plus one grid size in level pixels.
    extend(g.offX + c.x * g.g, g.offY + c.y * g.g, g.g, g.g);
  }
  for (const Ldtk_SelEntity& e : s.entities) {
    const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(e.entity);
    extend(r.x, r.y, r.w, r.h);
  }
  // With nothing selected, min stays above max and the copy ends with empty lists.
  if (min[0] > max[0]) return;
  clip->origin[0] = min[0], clip->origin[1] = min[1];
  clip->size[0] = max[0] - min[0], clip->size[1] = max[1] - min[1];
  for (const Ldtk_SelCell& c : s.cells) {
    const Ldtk_DocLayer& layer = lv.layers[(size_t)c.layer];
    const PlainGrid g = PlainGridOf(doc, layer);
    const auto tiles = Ldtk_Doc_TilesAt(&layer, c.x, c.y);
    // Places are stored relative to the origin's cell in each layer, e.g. the Tiles cell 0 with
    // offset 4 and origin 0 becomes 0 - floor(-4/8) = 1.
    clip->cells.push_back({Ldtk_Doc_RecordDef(doc, layer)->uid, c.x - PlainFloor(min[0] - g.offX, g.g),
                           c.y - PlainFloor(min[1] - g.offY, g.g), Ldtk_Doc_GetIntGrid(&layer, c.x, c.y),
                           {tiles.begin(), tiles.end()}});
  }
  for (const Ldtk_SelEntity& e : s.entities) {
    int64_t px[2] = {0, 0};
    // An entity without readable px is taken as being at 0,0.
    if (!PlainPx(e.entity, px)) px[0] = px[1] = 0;
    Ldtk_ClipEntity copy;
    copy.layerDefUid = Ldtk_Doc_RecordDef(doc, lv.layers[(size_t)e.layer])->uid;
    // Entity offsets are level pixels from the origin, and the entity is kept as minified text so
    // each paste parses a fresh object.
    copy.offset[0] = px[0] - min[0];
    copy.offset[1] = px[1] - min[1];
    copy.json = LdtkJson_ToString(e.entity, LdtkJson_Style::Minified);
    clip->entities.push_back(copy);
  }
}

void PlainPaste(Ldtk_Doc* doc, PlainSelection* s, const PlainClipboard& clip, int64_t level, int64_t x, int64_t y) {
  *s = {};
  Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  // Returns the index of the first layer in the target level whose definition has this uid, or -1.
  auto find = [&](int64_t uid) -> int64_t {
    for (size_t u = 0; u < lv.layers.size(); ++u) {
      const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, lv.layers[u]);
      if (def && def->uid == uid) return (int64_t)u;
    }
    return -1;
  };
  PlainTouched touched;
  for (const PlainClipCell& c : clip.cells) {
    const int64_t u = find(c.layerDefUid);
    if (u < 0) continue;
    const Ldtk_DocLayer& layer = lv.layers[(size_t)u];
    const PlainGrid g = PlainGridOf(doc, layer);
    // Inverse of PlainCopy's offset, e.g. pasting at x 0 into the 4 px shifted layer gives
    // floor(-4/8) = -1, plus the stored 1, giving column 0.
    const int64_t cx = PlainFloor(x - g.offX, g.g) + c.x, cy = PlainFloor(y - g.offY, g.g) + c.y;
    // Cells outside the target grid are skipped and not selected.
    if (cx < 0 || cy < 0 || cx >= layer.cWid || cy >= layer.cHei) continue;
    PlainWrite(doc, level, u, cx, cy, c.value, c.tiles);
    touched.Add(u, cx, cy);
    s->cells.push_back({u, cx, cy});
  }
  touched.Apply(doc, level);
  for (const Ldtk_ClipEntity& copied : clip.entities) {
    const int64_t u = find(copied.layerDefUid);
    if (u < 0) continue;
    // Each pasted entity is parsed from text, gets a fresh iid, is appended to its layer and is
    // moved to its offset plus the paste place.
    LdtkJson* entity = LdtkJson_Parse(copied.json, &doc->allocator);
    LdtkJson_Set(entity, "iid", jstr(Ldtk_Doc_Iid(&doc->allocator), &doc->allocator), &doc->allocator);
    LdtkJson* target = LdtkJson_Get(lv.layers[(size_t)u].instance, "entityInstances");
    target->items.push_back(entity, target->allocator);
    Ldtk_Doc_MoveEntity(doc, level, u, entity, copied.offset[0] + x, copied.offset[1] + y);
    s->entities.push_back({u, entity});
  }
  // The target level is marked dirty and the document changed.
  lv.dirty = true;
  Ldtk_Doc_Mark(doc);
}

// Iids counted up from 1, so that both paths name their copies alike.
uint64_t casesIidCounter = 0;
// Each call bumps the counter and writes its bytes low byte first into both halves, so counter 1
// gives 1 in bytes 0 and 8 and zero elsewhere.
void CasesIid(void*, uint8_t out[16]) {
  ++casesIidCounter;
  for (int i = 0; i < 16; ++i) out[i] = uint8_t(casesIidCounter >> (8 * (i % 8)));
}

// Everything the user and the saved files can see of a document and a
// selection: the files' texts, the change marks and the selected cells and
// entities.
std::string CasesState(const Ldtk_Doc* doc, const std::vector<Ldtk_SelCell>& cells,
                       const std::vector<Ldtk_SelEntity>& entities) {
  // Concatenates every saved text, then the modified flag, each level's dirty mark with one
  // character per layer's gridDirty, then the sorted cells.
  std::string out;
  for (const std::string& text : ldtk_project_texts(doc)) out += text + "\n";
  out += doc->modified ? "modified" : "saved";
  for (const Ldtk_DocLevel& lv : doc->levels) {
    out += lv.dirty ? " dirty[" : " clean[";
    for (const Ldtk_DocLayer& layer : lv.layers) out += layer.gridDirty ? "d" : "-";
    out += "]";
  }
  std::vector<std::string> names;
  for (const Ldtk_SelCell& c : cells) names.push_back(std::to_string(c.layer) + ":" + std::to_string(c.x) + "," + std::to_string(c.y));
  std::sort(names.begin(), names.end());
  out += "\ncells";
  for (const std::string& n : names) out += " " + n;
  out += "\nentities";
  // Entities are listed in stored order as layer index and iid, so the order of the selection's
  // entities also has to match.
  for (const Ldtk_SelEntity& e : entities) out += " " + std::to_string(e.layer) + ":" + std::string(ldtk_text(e.entity, "iid"));
  return out;
}

// The clipboard cell by cell: definition, place, value or stack.
std::vector<std::string> CasesClip(const Ldtk_Clipboard& clip) {
  // Each clipboard layer is a w × h rectangle at x, y with a row-major mask; tile stack i spans
  // stackEnds[i-1] up to stackEnds[i], starting at 0 for the first cell.
  std::vector<std::string> out;
  for (const Ldtk_ClipLayer& c : clip.layers)
    for (int64_t r = 0; r < c.h; ++r)
      for (int64_t k = 0; k < c.w; ++k) {
        const size_t i = (size_t)(r * c.w + k);
        if (!c.mask[i]) continue;
        std::string cell = std::to_string(c.layerDefUid) + "@" + std::to_string(c.x + k) + "," + std::to_string(c.y + r) + "=";
        if (c.intGrid) cell += std::to_string(c.values[i]);
        else
          for (uint32_t t = i ? c.stackEnds[i - 1] : 0; t < c.stackEnds[i]; ++t)
            cell += std::to_string(c.tiles[t].t) + "/" + std::to_string(c.tiles[t].f) + " ";
        out.push_back(cell);
      }
  std::sort(out.begin(), out.end());
  return out;
}

// The same lines from the plain clipboard: IntGrid cells print their value and other cells their
// stack, so the output matches when the real clipboard layer's x, y use the same relative cell
// places.
std::vector<std::string> CasesClip(const Ldtk_Doc* doc, const PlainClipboard& clip) {
  std::vector<std::string> out;
  for (const PlainClipCell& c : clip.cells) {
    std::string cell = std::to_string(c.layerDefUid) + "@" + std::to_string(c.x) + "," + std::to_string(c.y) + "=";
    const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, c.layerDefUid);
    if (def && def->type == LdtkLayerType::IntGrid) cell += std::to_string(c.value);
    for (const Ldtk_DocTile& t : c.tiles)
      if (!def || def->type != LdtkLayerType::IntGrid) cell += std::to_string(t.t) + "/" + std::to_string(t.f) + " ";
    out.push_back(cell);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(LdtkDocSelect, MasksGiveWhatOneRecordPerCellGave) {
  enum Op { Rect, All, Toggle, Move, Copy, Cut, Paste, Delete };
  struct Step {
    Op op;
    int64_t a = 0, b = 0, c = 0, d = 0;  // rectangle, toggled cell (layer, x, y), offset, paste level and place
    int64_t only = -1, active = -1;
    bool flag = false;  // include empty cells; copy when moving
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"move every layer down right", {{Rect, 0, 0, 40, 32}, {Move, 16, 16}}},
      {"move a wide band up", {{Rect, 0, 64, 192, 24}, {Move, 0, -48}}},
      {"move with empty cells, out at the left", {{Rect, 8, 0, 64, 40, -1, -1, true}, {Move, -16, 0}}},
      {"duplicate toggled cells and entities",
       {{Toggle, 0, 1, 1}, {Toggle, 0, 2, 1}, {Toggle, 0, 3, 2}, {Toggle, 0, 1, 1}, {Toggle, 1, 5, 2}, {Toggle, 1, 1, 0},
        {Toggle, 1, 9, 7}, {Toggle, 0, 22, 14}, {Toggle, 1, 23, 15}, {Rect, 0, 0, 80, 64, 3}, {Move, 8, 0, 0, 0, -1, -1, true}}},
      {"move all", {{All}, {Move, 16, 16}}},
      {"move all out of the level", {{All}, {Move, 192, 0}}},
      {"move all partly out at the bottom right", {{All}, {Move, 96, 64}}},
      {"a grid that does not divide the offset", {{All}, {Move, 8, 0}}},
      {"move only the inactive-selectable layers", {{Rect, 0, 0, 80, 64, -1, 4}, {Move, 0, -16}}},
      {"paste into a level with some of the layers", {{Rect, 0, 0, 48, 40}, {Copy}, {Paste, 1, 8, 8}}},
      {"paste clipped at the level's edge", {{Rect, 0, 0, 80, 64, -1, -1, true}, {Copy}, {Paste, 0, 144, 96}}},
      {"paste a wide band far off", {{Rect, 0, 0, 192, 24}, {Copy}, {Paste, 0, 0, 96}}},
      {"paste before the level's top-left", {{Rect, 8, 8, 56, 40}, {Copy}, {Paste, 0, -24, -16}}},
      {"cut toggled cells and paste them",
       {{Toggle, 0, 4, 4}, {Toggle, 0, 6, 4}, {Toggle, 0, 5, 6}, {Toggle, 0, 20, 12}, {Rect, 40, 0, 8, 24, 3}, {Cut}, {Paste, 0, 16, 24}}},
      {"stacked tiles copied over tiles", {{Rect, 0, 0, 120, 64, 1}, {Copy}, {Paste, 0, 64, 8}, {Move, 0, -8}}},
      {"delete everything", {{All}, {Delete}}},
      {"duplicate over its own source from before the level", {{Rect, -20, -20, 50, 50}, {Move, 16, -16, 0, 0, -1, -1, true}}},
      {"two rectangles, then the copy moved",
       {{Rect, 0, 0, 24, 16}, {Rect, 96, 32, 64, 64}, {Move, 0, 16, 0, 0, -1, -1, true}, {Move, -16, 0}}},
  };
  // Both documents load the same text, and the counting iid source stays installed for the whole
  // test.
  const std::string project = CasesProject();
  Ldtk_Doc_SetIidSource(CasesIid, nullptr);
  for (const Case& c : cases) {
    LdtkTestDoc masked(project), plain(project);
    ASSERT_TRUE(masked.doc && plain.doc);
    Ldtk_Selection s;
    Ldtk_Clipboard clip;
    PlainSelection ps;
    PlainClipboard pc;
    int64_t level = 0;
    int steps = 0;
    // Reads either path's state through CasesState; the real selection is flattened with
    // Ldtk_Selection_Cells first.
    auto state = [&](Ldtk_Doc* doc, bool isPlain) {
      return isPlain ? CasesState(doc, ps.cells, ps.entities) : CasesState(doc, Ldtk_Selection_Cells(&s), s.entities);
    };
    for (const Step& step : c.steps) {
      // Both documents take the step with the same run of iids.
      const uint64_t iids = casesIidCounter;
      for (int path = 0; path < 2; ++path) {
        casesIidCounter = iids;
        Ldtk_Doc* doc = path ? plain.doc : masked.doc;
        const bool p = path == 1;
        switch (step.op) {
          case Rect:
            if (p) PlainSelectRect(doc, &ps, level, step.a, step.b, step.c, step.d, step.only, step.active, step.flag);
            else Ldtk_Doc_SelectRect(doc, &s, level, step.a, step.b, step.c, step.d, step.only, step.active, step.flag);
            break;
          case All:
            // The plain path clears its selection, then selects a rectangle far beyond the level
            // on every side; clamping to each grid leaves every filled cell and every entity with
            // readable px.
            if (p) ps = {}, PlainSelectRect(doc, &ps, level, -100000, -100000, 200192, 200128, -1, -1, false);
            else Ldtk_Doc_SelectAll(doc, &s, level, -1, -1);
            break;
          case Toggle:
            if (p) PlainToggle(&ps, {step.a, step.b, step.c});
            else Ldtk_Selection_ToggleCell(&s, {step.a, step.b, step.c});
            break;
          case Move:
            // Each edit is preceded by a checkpoint so it can be undone; a paste checkpoints its
            // target level instead.
            Ldtk_Doc_Checkpoint(doc, level, "Move Selection");
            if (p) PlainMove(doc, &ps, level, step.a, step.b, step.flag);
            else Ldtk_Doc_MoveSelection(doc, &s, level, step.a, step.b, step.flag);
            break;
          case Copy:
          case Cut:
            if (p) PlainCopy(doc, ps, &pc, level);
            else Ldtk_Doc_CopySelection(doc, &s, &clip, level);
            if (step.op == Copy) break;
            Ldtk_Doc_Checkpoint(doc, level, "Cut");
            if (p) PlainDelete(doc, &ps, level);
            else Ldtk_Doc_DeleteSelection(doc, &s, level);
            break;
          case Paste:
            Ldtk_Doc_Checkpoint(doc, step.a, "Paste");
            if (p) PlainPaste(doc, &ps, pc, step.a, step.b, step.c);
            else Ldtk_Doc_Paste(doc, &s, &clip, step.a, step.b, step.c);
            break;
          case Delete:
            Ldtk_Doc_Checkpoint(doc, level, "Delete");
            if (p) PlainDelete(doc, &ps, level);
            else Ldtk_Doc_DeleteSelection(doc, &s, level);
            break;
        }
      }
      // A paste makes its target level the working level for the steps after it.
      if (step.op == Paste) level = step.a;
      // Only the steps that made a checkpoint are counted, so the undo loop walks back exactly
      // those.
      if (step.op == Move || step.op == Cut || step.op == Paste || step.op == Delete) ++steps;
      // ASSERT stops the case at the first difference; the message gives the case name and the
      // step's index.
      ASSERT_EQ(state(masked.doc, false), state(plain.doc, true)) << c.name << ", step " << int(&step - c.steps.data());
      if (step.op == Copy || step.op == Cut) {
        EXPECT_EQ(CasesClip(clip), CasesClip(plain.doc, pc)) << c.name;
        // The origins and sizes must match.
        EXPECT_EQ(std::vector<int64_t>({clip.origin[0], clip.origin[1], clip.size[0], clip.size[1]}),
                  std::vector<int64_t>({pc.origin[0], pc.origin[1], pc.size[0], pc.size[1]}))
            << c.name;
        ASSERT_EQ(clip.entities.size(), pc.entities.size()) << c.name;
        // Entity texts must match exactly, including the iids both paths minted.
        for (size_t i = 0; i < pc.entities.size(); ++i) EXPECT_EQ(clip.entities[i].json, pc.entities[i].json) << c.name;
      }
    }
    // Every step undoes and redoes to the same documents.
    for (int i = 0; i < steps; ++i) {
      // Undoes each counted step on both documents, comparing saved texts after each, then redoes
      // them all the same way.
      ASSERT_TRUE(Ldtk_Doc_Undo(masked.doc) && Ldtk_Doc_Undo(plain.doc)) << c.name;
      EXPECT_EQ(ldtk_project_texts(masked.doc), ldtk_project_texts(plain.doc)) << c.name << ", undo " << i;
    }
    for (int i = 0; i < steps; ++i) {
      ASSERT_TRUE(Ldtk_Doc_Redo(masked.doc) && Ldtk_Doc_Redo(plain.doc)) << c.name;
      EXPECT_EQ(ldtk_project_texts(masked.doc), ldtk_project_texts(plain.doc)) << c.name << ", redo " << i;
    }
    Ldtk_Clipboard_Destroy(&clip);
  }
  // Restores the default iid source so later tests do not get counted iids.
  Ldtk_Doc_SetIidSource(nullptr, nullptr);
}

}  // namespace
