/*
 * Tests level edits made through the Ldtk_Doc_* calls: moves, depth, reordering within a world,
 * renames and automatic naming from levelNamePattern. World builds a one-world project of 64 x 64
 * levels from NamedLevel entries, giving each an iid of i0, i1 and so on. LevelNames reads the
 * names back in document order. Each case then checks the JSON, including any attached external
 * level JSON, the stale file list and the dirty and modified flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// automatic becomes useAutoIdentifier; x, y and depth become worldX, worldY and worldDepth.
struct NamedLevel {
  const char* name;
  bool automatic;
  int x = 0, y = 0, depth = 0;
};

// One world of the layout with 64 x 64 levels named as given.
std::string World(const char* layout, std::initializer_list<NamedLevel> levels, const char* pattern = "Level_%idx") {
  std::string list;
  int n = 0;
  for (const NamedLevel& l : levels) {
    if (!list.empty()) list += ",";
    list += std::string(R"j({"identifier": ")j") + l.name + R"j(", "iid": "i)j" + std::to_string(n++) +
            R"j(", "useAutoIdentifier": )j" + (l.automatic ? "true" : "false") + R"j(, "worldX": )j" +
            std::to_string(l.x) + R"j(, "worldY": )j" + std::to_string(l.y) + R"j(, "worldDepth": )j" +
            std::to_string(l.depth) + R"j(, "pxWid": 64, "pxHei": 64, "__neighbours": []})j";
  }
  // The world grid is 256 px, which the %gx and %gy cases below rely on.
  return std::string(R"j({"levelNamePattern": ")j") + pattern + R"j(", "worldLayout": ")j" + layout +
         R"j(", "worldGridWidth": 256, "worldGridHeight": 256, "levels": [)j" + list + "]}";
}

std::vector<std::string> LevelNames(const LdtkTestDoc& doc) {
  std::vector<std::string> names;
  // Indexes run over every world's levels in turn; the two-world reorder test below relies on
  // this.
  for (size_t i = 0; i < doc->levels.size(); ++i) names.emplace_back(Ldtk_Doc_LevelName(doc.doc, (int64_t)i));
  return names;
}

using V = std::vector<std::string>;

TEST(LdtkDocLevelEdit, MovesAndDepthsReachTheExternalFileAndNeighbours) {
  LdtkTestDoc doc(R"({"worldLayout": "Free", "levels": [
      {"iid": "a", "worldX": 0, "worldY": 0, "pxWid": 16, "pxHei": 16, "externalRelPath": "w/A.ldtkl", "__neighbours": []},
      {"iid": "b", "worldX": 100, "worldY": 0, "pxWid": 16, "pxHei": 16, "__neighbours": [],
       "layerInstances": [{"layerDefUid": 1, "entityInstances": [{"px": [3, 4]}]}]}]})");
  LdtkJson* external = LdtkJson_Parse(R"({"iid": "a", "worldX": 0, "worldY": 0, "layerInstances": []})", doc.allocator());
  // Level a gets an external JSON so the test can see edits copied into it.
  doc->levels[0].external = external;
  const LdtkJson* unchanged = LdtkJson_Get(doc->levels[0].level, "worldY");
  // MoveLevel takes a position, not an offset. b goes from 100 to 16, so its entity at x 3 is at
  // world x 19, and b now touches a's east edge.
  Ldtk_Doc_MoveLevel(doc.doc, 1, 16, 0);
  EXPECT_EQ(ldtk_int(LdtkJson_Arr(doc->levels[1].layers[0].instance, "entityInstances")[0], "__worldX", 0), 19);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(doc->levels[0].level, "__neighbours")), R"([{"levelIid":"b","dir":"e"}])");
  Ldtk_Doc_MoveLevel(doc.doc, 0, 5, 0);
  EXPECT_EQ(ldtk_int(external, "worldX", 0), 5);
  // worldY did not change, so it keeps the same node.
  EXPECT_EQ(LdtkJson_Get(doc->levels[0].level, "worldY"), unchanged);
  Ldtk_Doc_SetLevelDepth(doc.doc, 0, 3);
  EXPECT_EQ(ldtk_int(external, "worldDepth", 0), 3);
  EXPECT_TRUE(doc->levels[0].dirty && doc->modified);
}

TEST(LdtkDocLevelEdit, OrderMovesStayInsideTheWorld) {
  LdtkTestDoc doc(R"({"worlds": [
      {"worldLayout": "LinearHorizontal", "levels": [{"identifier": "a", "pxWid": 10}, {"identifier": "b", "pxWid": 20}]},
      {"levels": [{"identifier": "c"}]}]})");
  // The result is the level's index afterwards. Index 0 cannot go up, and b, last in world 0,
  // cannot pass into world 1, so neither call changes anything.
  EXPECT_EQ(Ldtk_Doc_MoveLevelOrder(doc.doc, 0, -1), 0);
  EXPECT_EQ(Ldtk_Doc_MoveLevelOrder(doc.doc, 1, 1), 1);
  EXPECT_FALSE(doc->modified);
  EXPECT_EQ(Ldtk_Doc_MoveLevelOrder(doc.doc, 1, -1), 0);
  EXPECT_EQ(LevelNames(doc), (V{"b", "a", "c"}));
  EXPECT_EQ(ldtk_text(doc->worlds[0].levels->items[0], "identifier"), "b");
  // In the row, b (20 px) now comes first, so a starts at 20 plus the 48 px gap, which is 68.
  EXPECT_EQ(Ldtk_Doc_LevelPos(doc.doc, 1).x, 68);
  EXPECT_TRUE(doc->levels[0].dirty && doc->levels[1].dirty);
}

TEST(LdtkDocLevelEdit, UniqueNamesAndRenames) {
  LdtkTestDoc doc(World("Free", {{"Level_0", false}, {"Level_1", false}}));
  ArenaResource* arena = &doc->allocator;
  // Level_0 and Level_1 are taken, so the next free index is 2.
  EXPECT_EQ(Ldtk_Doc_UniqueLevelName(doc.doc, 0, arena), "Level_2");
  LdtkTestDoc worlds(R"({"levelNamePattern": "%world_%idx", "worlds": [{"identifier": "Caves", "levels": []}]})");
  // %world takes the world's identifier.
  EXPECT_EQ(Ldtk_Doc_UniqueLevelName(worlds.doc, 0, &worlds->allocator), "Caves_0");
  EXPECT_FALSE(Ldtk_Doc_RenameLevel(doc.doc, 0, "  "));
  // A blank name and a name held by another level are refused, and the document stays unmodified.
  EXPECT_FALSE(Ldtk_Doc_RenameLevel(doc.doc, 0, "Level_1"));
  EXPECT_FALSE(doc->modified);
  EXPECT_TRUE(Ldtk_Doc_RenameLevel(doc.doc, 1, "Level_1"));  // its own name
  // A manual rename turns automatic naming off.
  EXPECT_FALSE(ldtk_bool(doc->levels[1].level, "useAutoIdentifier", true));
  // Surrounding spaces are trimmed off.
  EXPECT_TRUE(Ldtk_Doc_RenameLevel(doc.doc, 0, "  Hall "));
  EXPECT_EQ(LevelNames(doc), (V{"Hall", "Level_1"}));
}

TEST(LdtkDocLevelEdit, RenamingAnExternalLevelMarksItsOldFileStale) {
  LdtkTestDoc doc(R"({"externalLevels": true, "levels": [{"identifier": "A", "externalRelPath": "world/A.ldtkl"}]})");
  doc->levels[0].external = LdtkJson_Parse(R"({"identifier": "A"})", doc.allocator());
  EXPECT_TRUE(Ldtk_Doc_RenameLevel(doc.doc, 0, "Big Hall"));
  // The file name comes from the identifier with the space turned into an underscore, and the old
  // path is queued in staleFiles.
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "externalRelPath"), "world/Big_Hall.ldtkl");
  EXPECT_EQ(ldtk_text(doc->levels[0].external, "identifier"), "Big Hall");
  ASSERT_EQ(doc->staleFiles.size(), 1u);
  EXPECT_EQ(doc->staleFiles[0], "world/A.ldtkl");
  // A name that walks out of the folder is cleaned into it.
  EXPECT_TRUE(Ldtk_Doc_RenameLevel(doc.doc, 0, "../../up"));
  // Each of the six characters of ../../ becomes an underscore, and the folder stays world/.
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "externalRelPath"), "world/______up.ldtkl");
  EXPECT_TRUE(Ldtk_Doc_RenameLevel(doc.doc, 0, "Big Hall"));
  // Setting the same identifier again changes nothing.
  doc->levels[0].dirty = false;
  ldtk_level_set_identifier(doc.doc, 0, "Big Hall");
  EXPECT_FALSE(doc->levels[0].dirty);
  ldtk_level_set_identifier(doc.doc, 0, "#0");  // temporary names keep the file
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "externalRelPath"), "world/Big_Hall.ldtkl");
}

TEST(LdtkDocLevelEdit, AutomaticNamesFollowThePattern) {
  // %idx is the position among all levels, manual ones included, and %idx1 counts from 1. %x and
  // %y are empty in linear layouts. %gx and %gy divide by the 256 px grid, so 512, 256 gives 2, 1.
  // %d and %depth are the depth, and %world is World in a one-world project. A taken name ending
  // in a number counts upward (Level_2); a name without one gets 2, then 3.
  struct Case {
    std::string project;
    V names;
  } cases[] = {
      {World("Free", {{"Level_2", true}, {"Level_1", true}, {"Level_0", true}}), {"Level_0", "Level_1", "Level_2"}},
      {World("Free", {{"a", true}, {"Mine", false}, {"b", true}, {"c", true}}), {"Level_0", "Mine", "Level_2", "Level_3"}},
      {World("Free", {{"a", true}, {"b", true}}, "L%idx1_%idx"), {"L1_0", "L2_1"}},
      {World("LinearHorizontal", {{"a", true}}, "P%x_%y"), {"P_"}},
      {World("GridVania", {{"a", true, 0, 0}, {"b", true, 512, 256, 2}}, "G%gx_%gy_%d_%depth"), {"G0_0_0_0", "G2_1_2_2"}},
      {World("Free", {{"a", true, 7, 9}}, "%world_%x_%y"), {"World_7_9"}},
      {World("Free", {{"a", true}, {"Level_0", false}, {"Level_1", false}}, "Level_0"), {"Level_2", "Level_0", "Level_1"}},
      {World("Free", {{"a", true}, {"b", true}, {"Hall", false}}, "Hall"), {"Hall2", "Hall3", "Hall"}},
  };
  for (const Case& c : cases) {
    LdtkTestDoc doc(c.project);
    Ldtk_Doc_ApplyAutoLevelIdentifiers(doc.doc, 0);
    EXPECT_EQ(LevelNames(doc), c.names) << c.project;
    EXPECT_TRUE(doc->modified);
  }
  LdtkTestDoc manual(World("Free", {{"a", false}}));
  Ldtk_Doc_ApplyAutoLevelIdentifiers(manual.doc, 0);
  // With no automatic level, nothing changes and the document stays unmodified.
  EXPECT_FALSE(manual->modified);
  LdtkTestDoc worlds(R"({"levelNamePattern": "%world_%idx", "worlds": [
      {"identifier": "Caves", "levels": [{"identifier": "x", "useAutoIdentifier": true}]}]})");
  Ldtk_Doc_ApplyAutoLevelIdentifiers(worlds.doc, 0);
  EXPECT_EQ(LevelNames(worlds), (V{"Caves_0"}));
}

}  // namespace
