/*
 * Tests derived level data: positions in linear layouts, finding the level at a point, level and
 * world names, the __neighbours lists, the toc table of contents, and undo and redo of a level
 * edit. Levels builds a one-world project in which each LevelBox name is both the identifier and
 * the iid. Neighbours reads a level's __neighbours back as minified JSON.
 * Ldtk_Doc_UpdateNeighbours and Ldtk_Doc_UpdateToc run before the reads. Repeated calls with
 * nothing changed must keep the same nodes, leave the dirty flags alone and not grow the arena.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_doc_level_resize.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

struct LevelBox {
  const char* iid;
  int x, y, w, h, depth;
};

// A single-world project of the given layout and levels.
std::string Levels(const char* layout, std::initializer_list<LevelBox> boxes) {
  std::string levels;
  for (const LevelBox& b : boxes) {
    if (!levels.empty()) levels += ",";
    levels += std::string(R"({"identifier": ")") + b.iid + R"(", "iid": ")" + b.iid + R"(", "worldX": )" +
              std::to_string(b.x) + R"(, "worldY": )" + std::to_string(b.y) + R"(, "pxWid": )" + std::to_string(b.w) +
              R"(, "pxHei": )" + std::to_string(b.h) + R"(, "worldDepth": )" + std::to_string(b.depth) +
              R"(, "__neighbours": []})";
  }
  return std::string(R"({"worldLayout": ")") + layout + R"(", "levels": [)" + levels + "]}";
}

std::string Neighbours(const LdtkTestDoc& doc, size_t level) {
  return Ldtk_Minified(LdtkJson_Get(doc->levels[level].level, "__neighbours"));
}

// A level moved away from its neighbour, or shrunk away from it, as one level
// step: undoing and redoing it brings every level's neighbours along, the
// other level's too.
TEST(LdtkDocLevels, UndoAndRedoOfALevelStepRecomputeEveryLevelsNeighbours) {
  // A either moves to x -1000 or shrinks to 128 px wide, which in both cases leaves a gap before B
  // at 256.
  const struct {
    const char* name;
    void (*edit)(Ldtk_Doc* doc);
  } cases[] = {
      {"move", [](Ldtk_Doc* doc) { Ldtk_Doc_MoveLevel(doc, 0, -1000, 0); }},
      {"resize", [](Ldtk_Doc* doc) { Ldtk_Doc_ResizeLevelBounds(doc, 0, 0, 0, 128, 256); }},
  };
  for (const auto& c : cases) {
    LdtkTestDoc doc(Levels("Free", {{"A", 0, 0, 256, 256, 0}, {"B", 256, 0, 256, 256, 0}}));
    Ldtk_Doc_UpdateNeighbours(doc.doc);
    const std::string aNextToB = R"([{"levelIid":"B","dir":"e"}])", bNextToA = R"([{"levelIid":"A","dir":"w"}])";
    ASSERT_EQ(Neighbours(doc, 1), bNextToA);
    // Records the state before the edit so that Undo can bring it back.
    Ldtk_Doc_Checkpoint(doc.doc, 0, "Level");
    c.edit(doc.doc);
    EXPECT_EQ(Neighbours(doc, 0), "[]") << c.name;
    EXPECT_EQ(Neighbours(doc, 1), "[]") << c.name;
    // B's flag is cleared so the test can show that Undo itself marks B dirty again.
    doc->levels[1].dirty = false;
    ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
    EXPECT_EQ(Neighbours(doc, 0), aNextToB) << c.name;
    EXPECT_EQ(Neighbours(doc, 1), bNextToA) << c.name << ": after undo";
    EXPECT_TRUE(doc->levels[1].dirty) << c.name;  // so the save writes it
    ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
    EXPECT_EQ(Neighbours(doc, 0), "[]") << c.name;
    EXPECT_EQ(Neighbours(doc, 1), "[]") << c.name << ": after redo";
  }
}

TEST(LdtkDocLevels, LinearWorldsPlaceLevelsInARow) {
  // Linear rows ignore the stored worldX: each level starts 48 px after the previous one ends, so
  // 0, then 100 + 48 = 148, then 148 + 200 + 48 = 396.
  LdtkTestDoc row(Levels("LinearHorizontal", {{"a", 5, 5, 100, 10, 0}, {"b", 5, 5, 200, 10, 0}, {"c", 5, 5, 50, 10, 0}}));
  EXPECT_EQ(Ldtk_Doc_LevelPos(row.doc, 0), (Ldtk_LevelXY{0, 0}));
  EXPECT_EQ(Ldtk_Doc_LevelPos(row.doc, 1), (Ldtk_LevelXY{148, 0}));
  EXPECT_EQ(Ldtk_Doc_LevelPos(row.doc, 2), (Ldtk_LevelXY{396, 0}));
  EXPECT_TRUE(ldtk_linear_layout(row.doc, 0));
  LdtkTestDoc column(Levels("LinearVertical", {{"a", 5, 5, 10, 30, 0}, {"b", 7, 9, 10, 30, 0}}));
  // Down a column the second level starts at 30 + 48 = 78, and its stored worldX of 7 is left as
  // it was.
  EXPECT_EQ(Ldtk_Doc_LevelPos(column.doc, 1), (Ldtk_LevelXY{0, 78}));
  EXPECT_EQ(ldtk_int(column->levels[1].level, "worldX", 0), 7);
  LdtkTestDoc free(Levels("Free", {{"a", 5, 6, 10, 30, 0}}));
  EXPECT_EQ(Ldtk_Doc_LevelPos(free.doc, 0), (Ldtk_LevelXY{5, 6}));
  EXPECT_EQ(Ldtk_Doc_LevelSize(free.doc, 0), (Ldtk_LevelXY{10, 30}));
  EXPECT_FALSE(ldtk_linear_layout(free.doc, 0));
}

TEST(LdtkDocLevels, LevelAtPrefersDeeperThenLaterLevels) {
  // a (depth 1) spans 0 to 100; b (depth 0) spans 50 to 150; c (depth 0) spans 50 to 60.
  LdtkTestDoc doc(Levels("Free", {{"a", 0, 0, 100, 100, 1}, {"b", 50, 50, 100, 100, 0}, {"c", 50, 50, 10, 10, 0}}));
  // All three cover (55,55), and a wins by depth even though it comes first.
  EXPECT_EQ(Ldtk_Doc_LevelAt(doc.doc, 0, 55, 55), 0);
  EXPECT_EQ(Ldtk_Doc_LevelAt(doc.doc, 0, 120, 120), 1);
  EXPECT_EQ(Ldtk_Doc_LevelAt(doc.doc, 0, 100, 20), -1);  // right edge is outside
  // (150,149) lies on b's right edge, so it is likewise outside.
  EXPECT_EQ(Ldtk_Doc_LevelAt(doc.doc, 0, 150, 149), -1);
  // With 1 as the second argument nothing is found, even though a, which has depth 1, covers the
  // point.
  EXPECT_EQ(Ldtk_Doc_LevelAt(doc.doc, 1, 55, 55), -1);
  LdtkTestDoc flat(Levels("Free", {{"a", 0, 0, 100, 100, 0}, {"b", 50, 50, 100, 100, 0}}));
  // At equal depths, the later level wins.
  EXPECT_EQ(Ldtk_Doc_LevelAt(flat.doc, 0, 60, 60), 1);
}

TEST(LdtkDocLevels, NamesOfLevelsAndWorlds) {
  LdtkTestDoc single(R"({"identifier": "Root", "levels": [{"identifier": "Start"}]})");
  EXPECT_EQ(Ldtk_Doc_LevelName(single.doc, 0), "Start");
  // An index past the end gives an empty name.
  EXPECT_EQ(Ldtk_Doc_LevelName(single.doc, 3), "");
  // A one-world project's world is named World, not after the root identifier.
  EXPECT_EQ(Ldtk_Doc_WorldName(single.doc, 0), "World");
  LdtkTestDoc multi(R"({"worlds": [{"identifier": "Caves", "levels": []}, {"levels": []}]})");
  EXPECT_EQ(Ldtk_Doc_WorldName(multi.doc, 0), "Caves");
  EXPECT_EQ(Ldtk_Doc_WorldName(multi.doc, 1), "World");
}

TEST(LdtkDocLevels, NeighboursByEdgeCornerAndDepth) {
  const struct {
    LevelBox b;
    const char* fromA;
    const char* fromB;
  } cases[] = {
      {{"B", 256, 0, 256, 256, 0}, "e", "w"},
      {{"B", 256, 256, 256, 256, 0}, "se", "nw"},
      {{"B", 100, 256, 256, 256, 0}, "s", "n"},
      {{"B", -256, -256, 256, 256, 0}, "nw", "se"},
      {{"B", 100, 100, 256, 256, 1}, ">", "<"},
      {{"B", 100, 100, 256, 256, 0}, "o", "o"},
  };
  for (const auto& c : cases) {
    LdtkTestDoc doc(Levels("Free", {{"A", 0, 0, 256, 256, 0}, c.b}));
    Ldtk_Doc_UpdateNeighbours(doc.doc);
    EXPECT_EQ(Neighbours(doc, 0), std::string(R"([{"levelIid":"B","dir":")") + c.fromA + "\"}]") << c.fromA;
    EXPECT_EQ(Neighbours(doc, 1), std::string(R"([{"levelIid":"A","dir":")") + c.fromB + "\"}]") << c.fromA;
    EXPECT_TRUE(doc->levels[0].dirty);
  }
  // B overlaps A but is two depths deeper, and C sits 44 px right of A's edge, so A gets no
  // neighbours.
  LdtkTestDoc far(Levels("Free", {{"A", 0, 0, 256, 256, 0}, {"B", 100, 100, 256, 256, 2}, {"C", 300, 0, 10, 10, 0}}));
  Ldtk_Doc_UpdateNeighbours(far.doc);
  EXPECT_EQ(Neighbours(far, 0), "[]");
  EXPECT_FALSE(far->levels[0].dirty);  // unchanged lists leave levels clean
  LdtkTestDoc row(Levels("LinearHorizontal", {{"A", 0, 0, 256, 256, 0}, {"B", 256, 0, 256, 256, 0}}));
  Ldtk_Doc_UpdateNeighbours(row.doc);
  // Linear layouts get no neighbours, even though A and B touch.
  EXPECT_EQ(Neighbours(row, 0), "[]");
  LdtkTestDoc worlds(R"({"worlds": [
      {"levels": [{"iid": "A", "pxWid": 10, "pxHei": 10}]},
      {"levels": [{"iid": "B", "worldX": 10, "pxWid": 10, "pxHei": 10}]}]})");
  Ldtk_Doc_UpdateNeighbours(worlds.doc);
  // Levels in different worlds are not neighbours, even though they touch at x 10.
  EXPECT_EQ(Neighbours(worlds, 0), "[]");
}

TEST(LdtkDocLevels, TableOfContentsListsExportedEntities) {
  // Door and Key are exported and Coin is not, and only field uid 5 of Door is exported. E1's px
  // holds one number, it has no size, and its field has no __value.
  const std::string project = R"({"dummyWorldIid": "W", "flags": [], "defs": {"entities": [
        {"uid": 1, "identifier": "Door", "exportToToc": true, "fieldDefs": [{"uid": 5, "exportToToc": true}, {"uid": 6}]},
        {"uid": 2, "identifier": "Coin", "exportToToc": false},
        {"uid": 3, "identifier": "Key", "exportToToc": true}]},
      "worldLayout": "Free", "levels": [
        {"iid": "L0", "worldX": 100, "worldY": 10, "layerInstances": [{"iid": "Y0", "entityInstances": [
          {"iid": "E0", "defUid": 1, "px": [4, 8], "width": 16, "height": 32,
           "fieldInstances": [{"__identifier": "to", "defUid": 5, "__value": "L1"}, {"__identifier": "hidden", "defUid": 6, "__value": 1}]},
          {"iid": "C0", "defUid": 2, "px": [0, 0]}]}]},
        {"iid": "L1", "layerInstances": [{"iid": "Y1", "entityInstances": [
          {"iid": "E1", "defUid": 1, "px": [1], "fieldInstances": [{"__identifier": "to", "defUid": 5}]}]}]}]})";
  LdtkTestDoc doc(project);
  Ldtk_Doc_UpdateToc(doc.doc);
  // Entries follow definition order, so Key appears with no instances. E0 is at level (100,10)
  // plus px (4,8), which is (104,18). E1 gets 0 for its position and sizes and null for its field.
  // worldIid comes from dummyWorldIid.
  EXPECT_EQ(Ldtk_Minified(doc.At({"toc"})),
            R"([{"identifier":"Door","instances":[],"instancesData":[)"
            R"({"iids":{"worldIid":"W","levelIid":"L0","layerIid":"Y0","entityIid":"E0"},"worldX":104,"worldY":18,"widPx":16,"heiPx":32,"fields":{"to":"L1"}},)"
            R"({"iids":{"worldIid":"W","levelIid":"L1","layerIid":"Y1","entityIid":"E1"},"worldX":0,"worldY":0,"widPx":0,"heiPx":0,"fields":{"to":null}}]},)"
            R"({"identifier":"Key","instances":[],"instancesData":[]}])");
  const LdtkJson* toc = doc.At({"toc"});
  Ldtk_Doc_UpdateToc(doc.doc);
  EXPECT_EQ(doc.At({"toc"}), toc);  // unchanged: the node stays
  // Setting the flag rebuilds toc, now with instances filled, one per Door.
  Ldtk_Doc_SetProjectFlag(doc.doc, "ExportOldTableOfContentData", true);
  EXPECT_EQ(LdtkJson_Arr(doc.At({"toc"})->items[0], "instances").size(), 2u);
}

TEST(LdtkDocLevels, UnchangedNeighboursAndContentsDoNotGrowTheDocument) {
  LdtkTestDoc doc(Levels("Free", {{"A", 0, 0, 256, 256, 0}, {"B", 256, 0, 256, 256, 0}, {"C", 0, 256, 256, 256, 0}}));
  Ldtk_Doc_UpdateNeighbours(doc.doc);
  Ldtk_Doc_UpdateToc(doc.doc);
  // Arena size after the first build; the 50 unchanged rounds that follow must not allocate.
  const size_t used = Arena_Used(&doc->arena);
  for (int i = 0; i < 50; ++i) {
    Ldtk_Doc_UpdateNeighbours(doc.doc);
    Ldtk_Doc_UpdateToc(doc.doc);
  }
  EXPECT_EQ(Arena_Used(&doc->arena), used);
  // A lists its neighbours in level order: B to the east, C to the south.
  EXPECT_EQ(Neighbours(doc, 0), R"([{"levelIid":"B","dir":"e"},{"levelIid":"C","dir":"s"}])");
}

}  // namespace
