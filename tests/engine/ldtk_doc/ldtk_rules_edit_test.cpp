/*
 * Tests the rule-editing calls of an LDtk document against a small fixture project: adding,
 * inserting, moving and removing rules and groups, setting pattern cells and group icons,
 * duplicating a group with its values remapped and its tiles shifted, and pasting rules and groups
 * from JSON text. Each test loads the fixture into its own LdtkTestDoc, edits through doc.doc and
 * reads the result back through Ldtk_Doc_FindRuleGroup, Ldtk_Doc_FindRule and the JSON accessors.
 */
#include <gtest/gtest.h>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// An IntGrid layer (uid 1) with an 8-column tileset (uid 4) and two groups:
// 10 with rules 11, 12 and 20 with rule 21; one level lists group 20 twice
// as optional.
const char* RULES_EDIT_PROJECT = R"({"nextUid": 100, "defs": {
  "tilesets": [{"identifier": "T", "uid": 4, "relPath": "t.png", "pxWid": 128, "pxHei": 128, "tileGridSize": 16}],
  "layers": [{"identifier": "G", "type": "IntGrid", "uid": 1, "gridSize": 16, "tilesetDefUid": 4, "autoRuleGroups": [
    {"uid": 10, "name": "walls", "rules": [
      {"uid": 11, "size": 3, "pattern": [1, -1, 2, 1000001, 0, 0, 0, 0, 0], "outOfBoundsValue": 1, "tileRectsIds": [[0, 1]]},
      {"uid": 12, "size": 3, "pattern": [0, 0, 0, 0, 1, 0, 0, 0, 0], "tileRectsIds": [[2]]}]},
    {"uid": 20, "name": "floor", "rules": [{"uid": 21, "size": 1, "pattern": [3], "tileRectsIds": [[5]]}]}]}]},
  "levels": [{"identifier": "L", "uid": 30, "pxWid": 32, "pxHei": 32, "layerInstances": [
    {"__identifier": "G", "__cWid": 2, "__cHei": 2, "layerDefUid": 1, "intGridCsv": [1, 0, 0, 3], "optionalRules": [20, 20]}]}]})";

// Joins a group's rule uids with a trailing comma each, e.g. "11,12,", so order and count show in
// one string.
std::string RuleUids(const LdtkJson* group) {
  std::string out;
  for (const LdtkJson* rule : LdtkJson_Arr(group, "rules")) out += std::to_string(ldtk_int(rule, "uid", 0)) + ",";
  return out;
}

// Pins the seed to fixed values per uid; the seed of a new rule is later compared against this
// function.
TEST(LdtkRulesEdit, PerlinSeedsFollowTheUid) {
  const struct {
    int64_t uid, seed;
  } cases[] = {{1, 5429201}, {2, 7161325}, {3, 1300318}, {10, 536377}, {100, 4368165}, {1000, 6291601}};
  for (const auto& c : cases) EXPECT_EQ(ldtk_rule_perlin_seed(c.uid), c.seed) << c.uid;
}

TEST(LdtkRulesEdit, AddInsertMoveAndRemove) {
  LdtkTestDoc doc(RULES_EDIT_PROJECT);
  // The fixture's nextUid is 100, so the new group takes uid 100 and goes after groups 10 and 20,
  // at index 2.
  const int64_t group = Ldtk_Doc_AddRuleGroup(doc.doc, 1, "new");
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc.doc, group);
  EXPECT_EQ(found.index, 2);
  EXPECT_EQ(Ldtk_Minified(found.group),
            R"({"uid":100,"name":"new","color":null,"icon":null,"active":true,"isOptional":false,"rules":[],)"
            R"("usesWizard":false,"requiredBiomeValues":[],"biomeRequirementMode":0})");
  // Value 2 lands in the centre of a 3 x 3 pattern and tile 7 is the only tile rect; an unknown
  // group (999) gives -1.
  const int64_t rule = Ldtk_Doc_AddRule(doc.doc, 1, group, 2, 7);
  const LdtkJson* made = Ldtk_Doc_FindRule(doc.doc, rule).rule;
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(made, "pattern")), "[0,0,0,0,2,0,0,0,0]");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(made, "tileRectsIds")), "[[7]]");
  EXPECT_EQ(ldtk_text(made, "checker"), "None");
  EXPECT_EQ(ldtk_int(made, "perlinSeed", 0), ldtk_rule_perlin_seed(rule));
  EXPECT_EQ(Ldtk_Doc_AddRule(doc.doc, 1, 999, 2, 7), -1);
  // A negative position puts the new rule at the front of group 10.
  const int64_t first = Ldtk_Doc_InsertRule(doc.doc, 10, -5);
  EXPECT_EQ(RuleUids(Ldtk_Doc_FindRuleGroup(doc.doc, 10).group), std::to_string(first) + ",11,12,");
  Ldtk_Doc_MoveRule(doc.doc, first, -1);  // first rule of the first group: stays
  EXPECT_EQ(RuleUids(Ldtk_Doc_FindRuleGroup(doc.doc, 10).group), std::to_string(first) + ",11,12,");
  Ldtk_Doc_MoveRule(doc.doc, 21, -1);  // first of the second group: to the end of the first
  EXPECT_EQ(RuleUids(Ldtk_Doc_FindRuleGroup(doc.doc, 10).group), std::to_string(first) + ",11,12,21,");
  Ldtk_Doc_MoveRule(doc.doc, 21, 1);  // last of a group: front of the next
  EXPECT_EQ(RuleUids(Ldtk_Doc_FindRuleGroup(doc.doc, 20).group), "21,");
  // Column 3 lies outside a size-3 pattern, so the edit is refused and the change counter stays.
  const int64_t changes = doc->changes;
  Ldtk_Doc_SetRuleCell(doc.doc, 11, 3, 0, 5);
  EXPECT_EQ(doc->changes, changes);
  // Cell (1, 1) of a 3-wide pattern is index 1 * 3 + 1 = 4, the only entry that changes.
  Ldtk_Doc_SetRuleCell(doc.doc, 11, 1, 1, -4);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Ldtk_Doc_FindRule(doc.doc, 11).rule, "pattern")), "[1,-1,2,1000001,-4,0,0,0,0]");
  // The level listed group 20 twice; afterwards one 20 is left.
  Ldtk_Doc_RemoveRuleGroup(doc.doc, 20);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(doc->levels[0].layers[0].instance, "optionalRules")), "[20]");
  // An icon rect of zero size leaves the icon null.
  Ldtk_Doc_SetRuleGroupIcon(doc.doc, 10, 4, 0, 0, 0, 0);
  EXPECT_EQ(LdtkJson_Get(Ldtk_Doc_FindRuleGroup(doc.doc, 10).group, "icon")->kind, LdtkJson_Kind::Null);
}

TEST(LdtkRulesEdit, DuplicateAndRemap) {
  LdtkTestDoc doc(RULES_EDIT_PROJECT);
  // Patterns 1, -1 and 2 give the values {1, 2}; the group value 1000001 adds none.
  EXPECT_EQ(Ldtk_Doc_RuleGroupValues(doc.doc, 10, std::pmr::new_delete_resource()),
            (std::pmr::vector<int32_t>{1, 2}));
  // Mapping 1 to 2 turns 1 and -1 into 2 and -2 and the out-of-bounds 1 into 2; a shift of 4 rows
  // on an 8-column tileset adds 32 to each tile id. An empty name gives "walls copy", placed right
  // after the source.
  const int64_t copy = Ldtk_Doc_DuplicateRuleGroup(doc.doc, 10, "", {{1, 2}}, 0, 4);
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc.doc, copy);
  EXPECT_EQ(found.index, 1);
  EXPECT_EQ(ldtk_text(found.group, "name"), "walls copy");
  const LdtkJson* rule = LdtkJson_Arr(found.group, "rules")[0];
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(rule, "pattern")), "[2,-2,2,1000001,0,0,0,0,0]");
  EXPECT_EQ(ldtk_int(rule, "outOfBoundsValue", 0), 2);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(rule, "tileRectsIds")), "[[32,33]]");
  EXPECT_NE(ldtk_int(rule, "uid", 0), 11);
  // An unknown after-uid (999) appends at the end; text "{}" makes no rule and gives -1.
  const int64_t pasted = Ldtk_Doc_PasteRule(doc.doc, 20, LdtkJson_ToString(rule, LdtkJson_Style::Minified), 999);
  EXPECT_EQ(RuleUids(Ldtk_Doc_FindRuleGroup(doc.doc, 20).group), "21," + std::to_string(pasted) + ",");
  EXPECT_EQ(Ldtk_Doc_PasteRule(doc.doc, 20, "{}", 21), -1);
  // The copy goes right after rule 21, ahead of the pasted one.
  const int64_t dup = Ldtk_Doc_DuplicateRule(doc.doc, 21);
  EXPECT_EQ(RuleUids(Ldtk_Doc_FindRuleGroup(doc.doc, 20).group),
            "21," + std::to_string(dup) + "," + std::to_string(pasted) + ",");
  const int64_t group = Ldtk_Doc_PasteRuleGroup(doc.doc, 1, LdtkJson_ToString(found.group, LdtkJson_Style::Minified));
  EXPECT_EQ(ldtk_text(Ldtk_Doc_FindRuleGroup(doc.doc, group).group, "name"), "walls copy");
  // -1 clears the out-of-bounds value of the group's rules to null.
  Ldtk_Doc_SetRuleGroupOutOfBounds(doc.doc, 10, -1);
  EXPECT_EQ(LdtkJson_Get(Ldtk_Doc_FindRule(doc.doc, 11).rule, "outOfBoundsValue")->kind, LdtkJson_Kind::Null);
}

}  // namespace
