// Projects whose numbers ask for more than the document holds, or that would
// drive loops and ranges past any real project: refused with one line, or
// held within bounds.

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// One IntGrid layer with a tileset and the given rules, over `layers` layer
// instances of w x h cells each.
std::string Project(const std::string& rules, const std::string& w, const std::string& h, int layers = 1,
                    const std::string& csv = "") {
  // Every instance uses definition 1 and the same seed, so several layers differ only in count.
  std::string instances;
  for (int i = 0; i < layers; ++i) {
    if (i) instances += ", ";
    instances += R"({"__identifier": "Ground", "layerDefUid": 1, "seed": 42, "__cWid": )" + w + R"(, "__cHei": )" + h +
                 R"(, "intGridCsv": [)" + csv + "]}";
  }
  // The rules text is spliced raw into the one rule group, so cases can pass numbers no valid
  // project would hold.
  return R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
      "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16, "tilesetDefUid": 1, "intGridValues": [{"value": 1}],
                  "autoRuleGroups": [{"uid": 10, "rules": [)" +
         rules + R"(]}]}]}, "levels": [{"layerInstances": [)" + instances + "]}]}";
}

// name becomes the test's suffix, and text is the whole document handed to the loader.
struct RefusedCase {
  const char* name;
  std::string text;
  const char* says;  // part of the one-line error
};

class LdtkDocRefused : public ::testing::TestWithParam<RefusedCase> {};

// A refused load returns null and one error line that starts with the path it was given.
TEST_P(LdtkDocRefused, LoadFailsWithOneLineAndNothingLeft) {
  const RefusedCase& c = GetParam();
  std::string error;
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(c.text, "game/world.ldtk", std::pmr::new_delete_resource(), &error);
  EXPECT_EQ(doc, nullptr);
  Ldtk_Doc_Destroy(doc);
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  // A newline in the error would break the one-line rule; the NameOnTwoLines case shows it shown
  // as '?'.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // rfind from position 0 returns 0 only when the error starts with the path prefix.
  EXPECT_EQ(error.rfind("game/world.ldtk: ", 0), 0u) << error;
}

// The smallest rule: a 1 x 1 pattern with one tile.
const std::string SMALL_RULE = R"({"uid": 5, "size": 1, "pattern": [1], "tileIds": [0]})";

// Each limit is checked on its own: a 4096 x 4096 layer is exactly 16777216 cells and passes
// alone, but five of them make 83886080, above 67108864. Size 4294967296 is 2^32, whose square
// does not fit in 64 bits. A width at the 64-bit maximum times a height of 2 overflows too.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LdtkDocRefused,
    ::testing::Values(
        // The whole file is 117 bytes.
        RefusedCase{"HugeLayer",
                    R"({"levels":[{"layerInstances":[{"__identifier":"Big","__cWid":200000,"__cHei":200000,"intGridCsv":[1]}]}]})",
                    "layer \"Big\" of 200000 x 200000 cells is too large (a layer holds at most 16777216 cells)"},
        RefusedCase{"LongThinLayer", Project(SMALL_RULE, "9223372036854775807", "2"), "too large"},
        RefusedCase{"NameOnTwoLines",
                    R"({"levels":[{"layerInstances":[{"__identifier":"A\nB","__cWid":1e9,"__cHei":1e9}]}]})",
                    "layer \"A?B\" of 1000000000 x 1000000000 cells"},
        RefusedCase{"LayersTogether", Project(SMALL_RULE, "4096", "4096", 5),
                    "too large (the layers of a project hold at most 67108864 cells)"},
        RefusedCase{"HugeRule", Project(R"({"uid": 7, "size": 100000, "pattern": [1], "tileIds": [0]})", "2", "2"),
                    "rule 7 has a pattern of size 100000, too large (a pattern is at most 1023)"},
        RefusedCase{"RuleSizeOverflowingItsSquare",
                    Project(R"({"uid": 8, "size": 4294967296, "pattern": [1], "tileIds": [0]})", "2", "2"),
                    "rule 8 has a pattern of size 4294967296"},
        RefusedCase{"RulesTogether",
                    Project([] {
                      // Every rule of size 1001 is under 1023, but its 1002001 entries times 17
                      // make 17034017, above 16777216; with 16 rules the total, 16032016, would
                      // still pass.
                      std::string rules;
                      for (int i = 0; i < 17; ++i) rules += std::string(i ? "," : "") + R"({"uid": 9, "size": 1001})";
                      return rules;
                    }(),
                            "2", "2"),
                    "the patterns of a project hold at most 16777216"},
        RefusedCase{"NotJson", "{\"levels\": [", "not a valid JSON text"},
        RefusedCase{"ArrayRoot", "[1, 2]", "the root is not an object"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The limits are inclusive: a layer of exactly 16777216 cells loads, and a size-9 rule gets a full
// 81-entry pattern even though only one value is written.
TEST(LdtkDocBadInput, LayersAndRulesWithinTheLimitsLoad) {
  std::string error;
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(Project(R"({"uid": 5, "size": 9, "pattern": [1], "tileIds": [0]})", "4096", "4096", 1),
                                          "game/world.ldtk", std::pmr::new_delete_resource(), &error);
  ASSERT_NE(doc, nullptr) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(doc->inputError.empty());
  EXPECT_EQ(doc->levels[0].layers[0].intGrid.size(), 4096u * 4096u);
  EXPECT_EQ(doc->layerDefs[0].ruleGroups[0].rules[0].pattern.size(), 81u);
  Ldtk_Doc_Destroy(doc);
}

TEST(LdtkDocBadInput, AMissingFileSaysSoInOneLine) {
  std::string error;
  EXPECT_EQ(Ldtk_Doc_Load("/nonexistent/world.ldtk", std::pmr::new_delete_resource(), &error), nullptr);
  EXPECT_EQ(error, "/nonexistent/world.ldtk: cannot be read");
}

// Rule numbers read from the file, and what the cache holds.
struct ClampCase {
  const char* key;
  const char* value;
  int64_t Ldtk_RuleCache::*field;
  int64_t held;
};

TEST(LdtkDocBadInput, RuleNumbersThatDriveLoopsAndRangesAreHeldWithinBounds) {
  // Values past a bound are clamped to its constant, values within it are kept, and negative
  // octaves become 0.
  const ClampCase cases[] = {
      {"perlinOctaves", "1000000000", &Ldtk_RuleCache::perlinOctaves, LDTK_RULE_MAX_OCTAVES},
      {"perlinOctaves", "-3", &Ldtk_RuleCache::perlinOctaves, 0},
      {"perlinOctaves", "5", &Ldtk_RuleCache::perlinOctaves, 5},
      {"perlinSeed", "1e300", &Ldtk_RuleCache::perlinSeed, LDTK_DOC_MAX_SEED},
      {"tileRandomXMax", "1e300", &Ldtk_RuleCache::tileRandomXMax, LDTK_RULE_MAX_SHIFT},
      {"tileRandomXMin", "-1e300", &Ldtk_RuleCache::tileRandomXMin, -LDTK_RULE_MAX_SHIFT},
      {"tileRandomYMax", "9223372036854775807", &Ldtk_RuleCache::tileRandomYMax, LDTK_RULE_MAX_SHIFT},
      {"tileRandomYMin", "-7", &Ldtk_RuleCache::tileRandomYMin, -7},
      {"tileXOffset", "1e20", &Ldtk_RuleCache::tileXOffset, LDTK_RULE_MAX_SHIFT},
      {"tileYOffset", "-1e20", &Ldtk_RuleCache::tileYOffset, -LDTK_RULE_MAX_SHIFT},
      {"xOffset", "-1e300", &Ldtk_RuleCache::xOffset, -LDTK_RULE_MAX_OFFSET},
      {"yOffset", "1e300", &Ldtk_RuleCache::yOffset, LDTK_RULE_MAX_OFFSET},
  };
  for (const ClampCase& c : cases) {
    // Each case builds a fresh project with one extra key spliced into the rule.
    LdtkTestDoc doc(Project(R"({"uid": 5, "size": 1, "pattern": [1], "tileIds": [0], ")" + std::string(c.key) + "\": " + c.value + "}",
                            "2", "2"));
    ASSERT_NE(doc.doc, nullptr);
    EXPECT_EQ(doc->layerDefs[0].ruleGroups[0].rules[0].*c.field, c.held) << c.key << " " << c.value;
  }
  // Pivots are clamped to [0, 1]: 1e300 becomes 1 and -4 becomes 0.
  LdtkTestDoc pivots(Project(R"({"uid": 5, "size": 1, "pattern": [1], "tileIds": [0], "pivotX": 1e300, "pivotY": -4})", "2", "2"));
  EXPECT_EQ(pivots->layerDefs[0].ruleGroups[0].rules[0].pivotX, 1.0);
  EXPECT_EQ(pivots->layerDefs[0].ruleGroups[0].rules[0].pivotY, 0.0);
}

TEST(LdtkDocBadInput, RunsOfRulesWithHugeNumbersEndAndPlaceTilesInRange) {
  // A billion octaves, offsets at the edge of 64 bits, seeds and uids past
  // 32 bits: the run ends at once and every tile lies within the held range.
  LdtkTestDoc doc(Project(R"({"uid": 9223372036854775807, "size": 1, "pattern": [1], "tileIds": [0], "perlinActive": true,
                              "perlinOctaves": 1000000000, "perlinSeed": 9223372036854775807, "perlinScale": 0.3,
                              "tileRandomXMin": -1e300, "tileRandomXMax": 1e300, "tileRandomYMin": 1e300,
                              "tileRandomYMax": 1e300, "tileXOffset": 5})",
                          "4", "4", 1, "1,1,1,1, 1,1,1,1, 1,1,1,1, 1,1,1,1"));
  ASSERT_NE(doc.doc, nullptr);
  // The octave count is already clamped when the document loads, before any rule runs.
  ASSERT_EQ(doc->layerDefs[0].ruleGroups[0].rules[0].perlinOctaves, LDTK_RULE_MAX_OCTAVES);
  Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
  for (const Ldtk_DocTile& t : doc->levels[0].layers[0].autoTiles) {
    // Cells are row-major on a 4-wide layer with a 16 px grid, so coord 6 starts at (32, 16);
    // taking away that and the x offset of 5 leaves only the random shift.
    const int64_t dx = t.px[0] - (t.coord % 4) * 16 - 5, dy = t.px[1] - (t.coord / 4) * 16;
    EXPECT_GE(dx, -LDTK_RULE_MAX_SHIFT);
    EXPECT_LE(dx, LDTK_RULE_MAX_SHIFT);
    // Both y bounds clamp to the same maximum, so the y shift has exactly one possible value.
    EXPECT_EQ(dy, LDTK_RULE_MAX_SHIFT);
  }
}

}  // namespace
