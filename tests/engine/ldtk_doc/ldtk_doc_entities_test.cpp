/*
 * Checks entity operations on a document. These are rectangles from px, pivot and size, moves that
 * refresh cached grid and world positions, hit tests with hollow outlines, resizing around a
 * pivot, removal and lookup by iid, smart colour and tile, and the rules for entity references.
 * Most tests build a project with EntityProject and take an entity node of level 0, layer 0 with
 * Ldtk_TestEntity. They pass it with its level and layer indices to an Ldtk_Doc_ function, then
 * read the JSON node back.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Entity definitions Hero (10, red, fields 104 colour and 105 enum for the
// smart colour) and hollow Box (11); level L0 at (100, 200) with one
// Entities layer of 16 px; level L1 beside it.
std::string EntityProject(const char* layout = "Free", const char* entities = "") {
  // The entities text is spliced raw into the only layer of L0, so it must be comma-separated JSON
  // objects or empty. L1 always holds one Hero with iid far.
  return std::string(R"j({"worldLayout": ")j") + layout + R"j(", "defs": {
    "layers": [{"uid": 1, "type": "Entities", "gridSize": 16}],
    "enums": [{"uid": 12, "values": [{"id": "A", "color": 65280}, {"id": "B", "color": 255}]}],
    "entities": [
      {"uid": 10, "identifier": "Hero", "color": "#FF0000", "fieldDefs": [
        {"uid": 104, "type": "F_Color", "useForSmartColor": true, "canBeNull": true},
        {"uid": 105, "type": "F_Enum(12)", "useForSmartColor": true, "canBeNull": true}]},
      {"uid": 11, "identifier": "Box", "color": "#0000FF", "hollow": true, "tileRect": {"tilesetUid": 3, "x": 1, "y": 2, "w": 3, "h": 4}}]},
  "levels": [
    {"identifier": "L0", "iid": "lv0", "worldX": 100, "worldY": 200, "pxWid": 256, "pxHei": 256, "layerInstances": [
      {"iid": "ly0", "layerDefUid": 1, "entityInstances": [)j" +
         entities + R"j(]}]},
    {"identifier": "L1", "iid": "lv1", "worldX": 356, "worldY": 200, "pxWid": 256, "pxHei": 256, "layerInstances": [
      {"iid": "ly1", "layerDefUid": 1, "entityInstances": [{"iid": "far", "defUid": 10, "px": [0, 0]}]}]}]})j";
}

TEST(LdtkDocEntities, RectanglePlacesThePivotAtPx) {
  LdtkTestArena arena;
  struct Case {
    const char* entity;
    Ldtk_EntityRect rect;
  } cases[] = {
      {R"j({"px": [10, 20]})j", {10, 20, 16, 16}},
      {R"j({"px": [10, 20], "__pivot": [0.5, 1], "width": 15, "height": 9})j", {3, 11, 15, 9}},
      {R"j({"px": [10], "width": 4.9})j", {0, 0, 4, 16}},
      {"[]", {0, 0, 16, 16}},
  };
  // Width and height default to 16 and the pivot to (0, 0). With pivot (0.5, 1) the box shifts
  // left by half its width and up by its full height, so px (10, 20) gives x 3 and y 20 - 9 = 11.
  // A one-element px reads as (0, 0), a width of 4.9 is cut to 4, and a non-object gives the
  // defaults at the origin.
  for (const Case& c : cases) EXPECT_EQ(Ldtk_Doc_EntityRect(arena.Parse(c.entity)), c.rect) << c.entity;
}

TEST(LdtkDocEntities, MovesRefreshCachedPositions) {
  LdtkTestDoc doc(EntityProject("Free", R"j({"iid": "a", "defUid": 10, "px": [0, 0], "__worldX": 96.0, "__worldY": 1})j"));
  LdtkJson* a = Ldtk_TestEntity(doc, 0);
  // World positions follow the level origin (100, 200): 100 + (-5) = 95 and 200 + 40 = 240. With
  // 16-pixel cells, y 40 is row 2.
  Ldtk_Doc_MoveEntity(doc.doc, 0, 0, a, -5, 40);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(a, "__grid")), "[0,2]");
  EXPECT_EQ(ldtk_int(a, "__worldX", 0), 95);
  EXPECT_EQ(ldtk_int(a, "__worldY", 0), 240);
  // A move marks both the level and the document as changed.
  EXPECT_TRUE(doc->levels[0].dirty && doc->modified);
  // An equal value keeps its node and source text.
  LdtkTestDoc same(EntityProject("Free", R"j({"iid": "a", "defUid": 10, "px": [0, 0], "__worldX": 96.0})j"));
  Ldtk_Doc_MoveEntity(same.doc, 0, 0, Ldtk_TestEntity(same, 0), -4, 0);
  // 96.0 already equals 100 - 4 = 96, so the node keeps its raw text.
  EXPECT_EQ(LdtkJson_Get(Ldtk_TestEntity(same, 0), "__worldX")->raw, "96.0");
  // Linear worlds add world positions only where they already were.
  LdtkTestDoc linear(EntityProject("LinearHorizontal", R"j({"iid": "a", "px": [0, 0]}, {"iid": "b", "px": [0, 0], "__worldX": 0})j"));
  Ldtk_Doc_MoveEntity(linear.doc, 0, 0, Ldtk_TestEntity(linear, 0), 32, 0);
  Ldtk_Doc_MoveEntity(linear.doc, 0, 0, Ldtk_TestEntity(linear, 1), 32, 0);
  // In a linear layout, an entity without __worldX gets none. One that had it is rewritten, here
  // to 32 rather than 100 + 32.
  EXPECT_EQ(LdtkJson_Get(Ldtk_TestEntity(linear, 0), "__worldX"), nullptr);
  EXPECT_EQ(ldtk_int(Ldtk_TestEntity(linear, 1), "__worldX", 0), 32);
}

TEST(LdtkDocEntities, HitTestTakesTheTopmostAndHollowOutlines) {
  LdtkTestDoc doc(EntityProject("Free", R"j(
      {"iid": "under", "defUid": 10, "px": [0, 0], "width": 64, "height": 40},
      {"iid": "flat", "defUid": 11, "px": [0, 0], "width": 64, "height": 16},
      {"iid": "tall", "defUid": 11, "px": [100, 0], "width": 64, "height": 40},
      {"iid": "top", "defUid": 99, "px": [200, 0]})j"));
  // Returns the iid of the entity hit at (x, y) in level 0, layer 0, or "-" when nothing is hit.
  auto hit = [&](int64_t x, int64_t y) {
    const LdtkJson* e = Ldtk_Doc_EntityAt(doc.doc, 0, 0, x, y);
    return e ? std::string(ldtk_text(e, "iid")) : std::string("-");
  };
  EXPECT_EQ(hit(32, 8), "under");  // inside the hollow 3-pixel band of "flat"
  // Later entries lie on top. A hollow Box is hit only on its border band: x 2 and y 13 are in the
  // band of the 64 x 16 "flat", but y 12 is not, so that point falls through to the solid Hero
  // below.
  EXPECT_EQ(hit(2, 8), "flat");
  EXPECT_EQ(hit(32, 13), "flat");
  EXPECT_EQ(hit(32, 12), "under");
  EXPECT_EQ(hit(104, 20), "tall");  // 40 / 8 = 5-pixel band
  EXPECT_EQ(hit(105, 20), "-");
  EXPECT_EQ(hit(205, 5), "top");  // unknown definitions are solid
  // Right edges are exclusive, so x 64 is just past both 64-wide entities at x 0.
  EXPECT_EQ(hit(64, 0), "-");
}

TEST(LdtkDocEntities, ResizeMovesPxOnlyOnThePivotSide) {
  struct Case {
    const char* pivot;
    int64_t width, handle;
    int64_t x, w;
  } cases[] = {
      {"[0, 0]", 48, -1, 84, 48}, {"[0, 0]", 48, 1, 100, 48}, {"[1, 0]", 48, 1, 116, 48},
      {"[0.5, 0.5]", 48, -1, 100, 48}, {"[0, 0]", 0, 1, 100, 1}, {"[0, 0]", -3, -1, 131, 1},
  };
  for (const Case& c : cases) {
    LdtkTestDoc doc(EntityProject("Free", (std::string(R"j({"iid": "a", "px": [100, 50], "width": 32, "height": 8, "__pivot": )j") +
                                           c.pivot + "}").c_str()));
    Ldtk_Doc_ResizeEntityAround(doc.doc, 0, 0, Ldtk_TestEntity(doc, 0), c.width, 8, c.handle, 0);
    // Start at px (100, 50) with width 32. With pivot 0, the left handle keeps the right edge at
    // 132, so width 48 puts px at 84, while the right handle leaves px where it is. With pivot 1,
    // the right handle moves px by the 16 gained, to 116, and with pivot 0.5 and the left handle
    // px stays. Widths below 1 become 1, and for -3 on the left handle the right edge holds: 132 -
    // 1 = 131.
    EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Ldtk_TestEntity(doc, 0), "px")), "[" + std::to_string(c.x) + ",50]") << c.pivot << c.width;
    EXPECT_EQ(ldtk_int(Ldtk_TestEntity(doc, 0), "width", 0), c.w);
  }
}

TEST(LdtkDocEntities, RemoveAndFindByIid) {
  LdtkTestDoc doc(EntityProject("Free", R"j({"iid": "a", "px": [0, 0]}, {"iid": "", "px": [0, 0]}, {"iid": "c", "px": [0, 0]})j"));
  LdtkJson* stranger = LdtkJson_Parse(R"j({"iid": "a"})j", doc.allocator());
  // A node with a matching iid that is not in the layer's list is not removed, and the document
  // stays unmodified.
  Ldtk_Doc_RemoveEntity(doc.doc, 0, 0, stranger);
  EXPECT_FALSE(doc->modified);
  // An empty iid is never found, though an entity holds one. "far" is found in level 1.
  EXPECT_FALSE(Ldtk_Doc_FindEntity(doc.doc, "").found);
  const Ldtk_EntityFound far = Ldtk_Doc_FindEntity(doc.doc, "far");
  EXPECT_TRUE(far.found);
  EXPECT_EQ(far.level, 1);
  Ldtk_Doc_RemoveEntity(doc.doc, 0, 0, Ldtk_TestEntity(doc, 0));
  EXPECT_TRUE(doc->modified);
  // Removing the first entity shifts the rest down, so "c" is now at index 1.
  EXPECT_EQ(ldtk_text(Ldtk_TestEntity(doc, 1), "iid"), "c");
  EXPECT_FALSE(Ldtk_Doc_FindEntity(doc.doc, "a").found);
}

TEST(LdtkDocEntities, SmartColourTakesTheLastFieldThatGivesOne) {
  struct Case {
    const char* colour;
    const char* choice;
    const char* smart;
  } cases[] = {
      {"65280", "\"B\"", "#0000FF"},   // the enum value's colour wins over the colour field
      {"16776960", "\"Z\"", "#FFFF00"},  // an unmatched enum value leaves the colour field's
      {"null", "null", "#FF0000"},      // the definition's own colour
  };
  for (const Case& c : cases) {
    const std::string entity = std::string(R"j({"iid": "a", "defUid": 10, "px": [0, 0], "fieldInstances": [
        {"defUid": 104, "realEditorValues": [{"id": "V_Int", "params": [)j") + c.colour + R"j(]}]},
        {"defUid": 105, "realEditorValues": [{"id": "V_String", "params": [)j" + c.choice + "]}]}]}";
    LdtkTestDoc doc(EntityProject("Free", entity.c_str()));
    // The last smart-colour field with a usable value decides the colour. A Hero definition
    // without a tileRect leaves __tile null.
    Ldtk_Doc_EntitySmart(doc.doc, Ldtk_TestEntity(doc, 0));
    EXPECT_EQ(ldtk_text(Ldtk_TestEntity(doc, 0), "__smartColor"), c.smart) << c.colour;
    EXPECT_EQ(LdtkJson_Get(Ldtk_TestEntity(doc, 0), "__tile")->kind, LdtkJson_Kind::Null);
  }
  LdtkTestDoc box(EntityProject("Free", R"j({"iid": "b", "defUid": 11, "px": [0, 0]})j"));
  Ldtk_Doc_EntitySmart(box.doc, Ldtk_TestEntity(box, 0));
  // Box's __tile is copied from its definition's tileRect. With no smart fields, its smart colour
  // is the definition colour.
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Ldtk_TestEntity(box, 0), "__tile")), R"j({"tilesetUid":3,"x":1,"y":2,"w":3,"h":4})j");
  EXPECT_EQ(ldtk_text(Ldtk_TestEntity(box, 0), "__smartColor"), "#0000FF");
}

TEST(LdtkDocEntities, ReferenceRules) {
  LdtkTestDoc doc(EntityProject("Free", R"j({"iid": "a", "defUid": 10, "__identifier": "Hero", "__tags": ["x"]},
                                           {"iid": "b", "defUid": 11, "__tags": ["y", "z"]})j"));
  LdtkJson* a = Ldtk_TestEntity(doc, 0);
  LdtkJson* b = Ldtk_TestEntity(doc, 1);
  struct Case {
    const char* def;
    const LdtkJson* target;
    int64_t targetLevel;
    const char* reason;
  } cases[] = {
      {R"j({"allowOutOfLevelRef": false})j", a, 1, "an entity can't point at itself"},
      {R"j({"allowOutOfLevelRef": false, "allowedRefs": "Any"})j", b, 1, "only entities of the same level"},
      {R"j({"allowOutOfLevelRef": 0, "allowedRefs": "Any"})j", b, 1, ""},
      {R"j({})j", b, 0, "only Hero entities"},
      {R"j({"allowedRefs": "OnlySpecificEntity", "allowedRefsEntityUid": 11})j", b, 0, ""},
      {R"j({"allowedRefs": "OnlySpecificEntity", "allowedRefsEntityUid": 77})j", b, 0, "only ? entities"},
      {R"j({"allowedRefs": "OnlyTags", "allowedRefTags": []})j", b, 0, ""},
      {R"j({"allowedRefs": "OnlyTags", "allowedRefTags": ["q", "z"]})j", b, 0, ""},
      {R"j({"allowedRefs": "OnlyTags", "allowedRefTags": ["x"]})j", b, 0, "only entities with the allowed tags"},
  };
  // A reference to itself is refused before any other rule. allowOutOfLevelRef false limits
  // targets to level 0, but the number 0 does not. Without allowedRefs, only targets of the
  // source's own definition, Hero, pass, and an unknown allowed uid is named "?". An empty tag
  // list lets any target through, and one shared tag is enough.
  for (const Case& c : cases) {
    // Each case parses a field definition and checks a reference from Hero a in level 0 to a
    // target in the given level. The reason is empty exactly when the reference is allowed.
    const Ldtk_RefCheck check =
        Ldtk_Doc_RefAllowed(doc.doc, LdtkJson_Parse(c.def, doc.allocator()), a, 0, c.target, c.targetLevel);
    EXPECT_EQ(check.allowed, *c.reason == 0) << c.def;
    EXPECT_EQ(check.reason, c.reason) << c.def;
  }
}

}  // namespace
