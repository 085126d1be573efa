/*
 * Checks the rules wizard. It maps wall fragments to pattern matrices and checks that mirroring a
 * fragment matches mirroring its matrix. It writes wizard setups as rules into a new or an
 * existing group, and finds the cells a written rule matches. It also reads a sample group back
 * into a setup and checks that re-applying it rewrites the same rules.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"
#include "engine/ldtk_doc/ldtk_rules_wizard.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// What the assistant writes of each rule, in order.
std::string Written(const LdtkJson* group) {
  std::string out;
  // Each rule becomes one line holding the minified values of six keys, each followed by a space,
  // so the tests compare whole rule lists as strings.
  for (const LdtkJson* rule : LdtkJson_Arr(group, "rules")) {
    for (const char* key : {"size", "pattern", "flipX", "flipY", "tileRectsIds", "outOfBoundsValue"}) {
      out += Ldtk_Minified(LdtkJson_Get(rule, key)) + " ";
    }
    out += "\n";
  }
  return out;
}

// One IntGrid layer (uid 1) drawing from tileset uid 4, and one level of 4 x 2 cells: the top row
// holds value 1 and the bottom row holds 0.
const char* RULES_WIZARD_PROJECT = R"({"nextUid": 100, "defs": {
  "tilesets": [{"identifier": "T", "uid": 4, "relPath": "t.png", "pxWid": 128, "pxHei": 128, "tileGridSize": 16}],
  "layers": [{"identifier": "G", "type": "IntGrid", "uid": 1, "gridSize": 16, "tilesetDefUid": 4, "autoRuleGroups": []}]},
  "levels": [{"identifier": "L", "uid": 30, "pxWid": 64, "pxHei": 32, "layerInstances": [
    {"__identifier": "G", "__cWid": 4, "__cHei": 2, "layerDefUid": 1, "intGridCsv": [1, 1, 1, 1, 0, 0, 0, 0]}]}]})";

TEST(LdtkRulesWizard, MatricesAndMirrors) {
  LdtkTestArena arena;
  const auto rows = Ldtk_FragmentMatrix((int)Ldtk_WallFragment::Corner_NW_to_N, true, false, arena.get());
  // Each of the three rows has three characters, read top to bottom.
  EXPECT_EQ(std::string(rows[0]) + "/" + std::string(rows[1]) + "/" + std::string(rows[2]), "xo-/oox/oo-");
  EXPECT_EQ(ldtk_fragment_flip(Ldtk_WallFragment::Corner_NW_to_N, true, false), Ldtk_WallFragment::Corner_NE_to_N);
  EXPECT_EQ(ldtk_fragment_flip(Ldtk_WallFragment::Corner_NW_to_N, true, true), Ldtk_WallFragment::Corner_SE_to_S);
  EXPECT_EQ(ldtk_fragment_flip(Ldtk_WallFragment::Diagonal_SW_NE, true, true), Ldtk_WallFragment::Diagonal_SW_NE);
  EXPECT_EQ(ldtk_fragment_flip(Ldtk_WallFragment::Diagonal_SW_NE, true, false), Ldtk_WallFragment::Diagonal_NW_SE);
  EXPECT_EQ(ldtk_fragment_flip(Ldtk_WallFragment::TCross_N, true, false), Ldtk_WallFragment::TCross_N);
  // Fragment index 47 gives an empty first row.
  EXPECT_EQ(Ldtk_FragmentMatrix(47, false, false, arena.get())[0], "");
  // The mirror mask m means 1 = X, 2 = Y and 3 = both. For every fragment, the matrix of its
  // flipped counterpart must equal the mirrored matrix of the fragment itself.
  for (int f = 0; f < LDTK_WALL_FRAGMENTS; ++f) {
    for (int m = 1; m < 4; ++m) {
      const Ldtk_WallFragment to = ldtk_fragment_flip((Ldtk_WallFragment)f, m & 1, m & 2);
      EXPECT_EQ(Ldtk_FragmentMatrix((int)to, false, false, arena.get()), Ldtk_FragmentMatrix(f, m & 1, m & 2, arena.get()))
          << f << " " << m;
    }
  }
}

TEST(LdtkRulesWizard, SingleShapesWriteTrimmedMirroredRules) {
  LdtkTestDoc doc(RULES_WIZARD_PROJECT);
  Ldtk_WizardSetup setup;
  setup.name = "walls";
  setup.value = 1;
  setup.tiles[(size_t)Ldtk_WallFragment::Wall_N] = {3};
  // A group uid of -1 makes a new group on layer 1, and the new uid comes back for reuse below.
  const int64_t group = Ldtk_Doc_RulesWizardApply(doc.doc, 1, -1, setup);
  const LdtkJson* g = Ldtk_Doc_FindRuleGroup(doc.doc, group).group;
  EXPECT_TRUE(ldtk_bool(g, "usesWizard", false));
  EXPECT_EQ(Written(g), "3 [0,-1,0,0,1,0,0,0,0] false true [[3]] 1 \n");
  setup.tiles[(size_t)Ldtk_WallFragment::Wall_N].clear();
  setup.tiles[(size_t)Ldtk_WallFragment::Full] = {7, 8};
  // Applying to the same uid rewrites that group: the Wall_N rule is gone, and Full's two tiles
  // share one size-1 rule.
  EXPECT_EQ(Ldtk_Doc_RulesWizardApply(doc.doc, 1, group, setup), group);
  EXPECT_EQ(Written(g), "1 [1] false false [[7],[8]] 1 \n");
  // Full matches every wall cell: the top row of the 4 x 2 level.
  const int64_t rule = ldtk_int(LdtkJson_Arr(g, "rules")[0], "uid", 0);
  const auto cells = Ldtk_Doc_RuleMatchCells(doc.doc, 0, rule, std::pmr::new_delete_resource());
  EXPECT_EQ(cells.size(), 4u);
  // The rule is edited in the JSON directly, so the defs are refreshed before matching again; with
  // xModulo 2 only x = 0 and x = 2 remain.
  LdtkJson_SetInt(LdtkJson_Arr(g, "rules")[0], "xModulo", 2, doc.allocator());
  Ldtk_Doc_RefreshDefs(doc.doc);
  const auto even = Ldtk_Doc_RuleMatchCells(doc.doc, 0, rule, std::pmr::new_delete_resource());
  EXPECT_EQ(even, (std::pmr::vector<Ldtk_Cell>{{0, 0}, {2, 0}}));
  // An unknown rule uid matches no cells.
  EXPECT_TRUE(Ldtk_Doc_RuleMatchCells(doc.doc, 0, 9999, std::pmr::new_delete_resource()).empty());
}

TEST(LdtkRulesWizard, ImportThenApplyRewritesTheSampleGroup) {
  LdtkTestDoc doc(Ldtk_Doc_Load(Ldtk_SamplePath("AutoLayers_4_Assistant.ldtk"), std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  const LdtkJson* group = Ldtk_Doc_FindRuleGroup(doc.doc, 64).group;
  ASSERT_NE(group, nullptr);
  const std::string before = Written(group);
  Ldtk_WizardSetup setup;
  ASSERT_TRUE(Ldtk_Doc_RulesWizardImport(doc.doc, 64, &setup));
  EXPECT_EQ(setup.value, 1);
  EXPECT_EQ(setup.other, 0);
  EXPECT_EQ(Ldtk_Doc_RulesWizardApply(doc.doc, 2, 64, setup), 64);
  // Importing and then applying leaves the sample's written rules unchanged.
  EXPECT_EQ(Written(Ldtk_Doc_FindRuleGroup(doc.doc, 64).group), before);
  Ldtk_WizardSetup fresh;
  // Importing from a group uid that is not found returns false.
  EXPECT_FALSE(Ldtk_Doc_RulesWizardImport(doc.doc, 12345, &fresh));
}

}  // namespace
