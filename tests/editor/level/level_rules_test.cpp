// The Rules tab and the Rules Assistant on copies of sample projects: the
// toolbar's groups, pattern painting and sizing, the queries, the assistant's
// writing and reading back, and the page drawn in a headless frame.

#include "editor/level/level_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory_resource>
#include <string>

#include "editor/level/level_editor.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/shell/editor_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelRules : public ::testing::Test {
 protected:
  // The tests count log lines: start from none whatever ran before.
  void SetUp() override { GlobalEditor.log.clear(); }
  void TearDown() override {
    Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
    LevelRules_Shutdown();
    GlobalEditor.log.clear();
    if (!dir.empty()) fs::remove_all(dir);
  }
  Ldtk_Doc* Open(const char* sample) {
    dir = Test_TempDir("level_rules_");
    const fs::path to = dir / sample;
    fs::copy_file(fs::path(LEVEL_RULES_SAMPLES) / sample, to);
    GlobalLevel.doc = Ldtk_Doc_Load(to.string(), std::pmr::new_delete_resource());
    return GlobalLevel.doc;
  }
  std::string Ask(std::string_view key) {
    std::string text = "stale";
    EXPECT_TRUE(LevelEditor_DriveQuery(key, &text)) << key;
    return text;
  }
  // The uid of rule `index` of a group.
  int64_t RuleOf(int64_t group, size_t index) {
    const LdtkJson* g = Ldtk_Doc_FindRuleGroup(GlobalLevel.doc, group).group;
    const auto rules = LdtkJson_Arr(g, "rules");
    return index < rules.size() ? ldtk_int(rules[index], "uid", -1) : -1;
  }
  // A group's rules as text, uids left out.
  std::string RulesText(int64_t group) {
    std::string out;
    const LdtkJson* g = Ldtk_Doc_FindRuleGroup(GlobalLevel.doc, group).group;
    for (LdtkJson* rule : LdtkJson_Arr(g, "rules")) {
      LdtkJson* copy = LdtkJson_Clone(rule, &GlobalLevel.doc->allocator);
      LdtkJson_Remove(copy, "uid");
      LdtkJson_Remove(copy, "perlinSeed");
      out += LdtkJson_ToString(copy, LdtkJson_Style::Minified) + "\n";
    }
    return out;
  }
  fs::path dir;
};

constexpr int64_t BASIC_LAYER = 72;     // IntGrid_layer, value 1 "walls"
constexpr int64_t ASSISTANT_LAYER = 2;  // Walls
constexpr int64_t ASSISTANT_GROUP = 64;

// The Rules tab in a window of that size at the top left.
void draw_rules_page(float width, float height) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::Begin("Rules host");
  LevelRules_Page();
  ImGui::End();
}

}  // namespace

// Nine tiles picked three wide over a layer without IntGrid values make the
// group "Terrain 1" of nine rules, corners first; eight tiles only log.
TEST_F(LevelRules, TerrainFromAPickedBlock) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  LdtkJson* def = Ldtk_Doc_LayerDef(doc, BASIC_LAYER)->json;
  LdtkJson_Set(def, "intGridValues", LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator), &doc->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  lr.layer = BASIC_LAYER;
  const std::string before = Ask("level.groups");
  EXPECT_EQ(before, "Rocks(1),Plants(2),Walls(7),Level background(1)");

  GlobalLevel.tileSel = {10, 11, 12, 20, 21, 22, 30, 31, 32};
  GlobalLevel.stampWid = 2;
  EXPECT_EQ(level_rules_terrain(BASIC_LAYER), -1);
  GlobalLevel.tileSel.pop_back();
  GlobalLevel.stampWid = 3;
  EXPECT_EQ(level_rules_terrain(BASIC_LAYER), -1);
  ASSERT_EQ(GlobalEditor.log.size(), 2u);
  EXPECT_EQ(GlobalEditor.log.back().message,
            "Pick a 3x3 block of tiles (corners, edges, centre) in the Layers panel's tileset first");
  EXPECT_EQ(Ask("level.groups"), before);
  EXPECT_TRUE(doc->undo.empty());

  GlobalLevel.tileSel.push_back(32);
  const int64_t group = level_rules_terrain(BASIC_LAYER);
  ASSERT_GE(group, 0);
  EXPECT_EQ(doc->undo.size(), 1u);
  EXPECT_EQ(Ask("level.groups"), before + ",Terrain 1(9)");
  const char* expected[9] = {"0,-1,0,-1,1,0,0,0,0", "0,-1,0,0,1,-1,0,0,0", "0,0,0,-1,1,0,0,-1,0",
                             "0,0,0,0,1,-1,0,-1,0", "0,-1,0,0,1,0,0,0,0",  "0,0,0,0,1,0,0,-1,0",
                             "0,0,0,-1,1,0,0,0,0",  "0,0,0,0,1,-1,0,0,0",  "0,0,0,0,1,0,0,0,0"};
  const int tiles[9] = {10, 12, 30, 32, 11, 31, 20, 22, 21};
  for (size_t i = 0; i < 9; ++i) {
    lr.rule = RuleOf(group, i);
    EXPECT_EQ(Ask("level.rulepattern"), expected[i]) << i;
    const LdtkJson* rule = Ldtk_Doc_FindRule(doc, lr.rule).rule;
    EXPECT_EQ(int64_t(LdtkJson_Arr(rule, "tileRectsIds")[0]->items[0]->number), tiles[i]) << i;
  }
  lr.rule = RuleOf(group, 0);
  EXPECT_EQ(Ask("level.rule"), "3 1 100% break");
}

// Painting a cell follows the brush and the button; resizing keeps the
// cells centred and comes back to the same nine values.
TEST_F(LevelRules, PaintAndResizeAPattern) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  lr.layer = BASIC_LAYER;
  const int64_t group = level_rules_add_group(BASIC_LAYER);
  const int64_t rule = Ldtk_Doc_AddRule(doc, BASIC_LAYER, group, 1, 0);
  lr.rule = rule;
  const size_t steps = doc->undo.size();
  struct Case {
    int64_t brush;
    int button;
    const char* pattern;
  };
  const Case cases[] = {{0, 0, "1000001,0,0,0,1,0,0,0,0"},
                        {0, 1, "-1000001,0,0,0,1,0,0,0,0"},
                        {2, 1, "-2,0,0,0,1,0,0,0,0"},
                        {5000, 0, "5000,0,0,0,1,0,0,0,0"},
                        {5000, 2, "0,0,0,0,1,0,0,0,0"}};
  for (const Case& c : cases) {
    lr.brush = c.brush;
    level_rules_paint(rule, 0, 0, c.button);
    EXPECT_EQ(Ask("level.rulepattern"), c.pattern) << c.brush << " " << c.button;
  }
  EXPECT_EQ(doc->undo.size(), steps + 5);
  level_rules_paint(rule, 2, 1, 0);
  const std::string three = Ask("level.rulepattern");
  level_rules_resize(BASIC_LAYER, rule, 4);
  EXPECT_EQ(Ask("level.rule").substr(0, 2), "5 ");
  EXPECT_EQ(Ask("level.rulepattern"), "0,0,0,0,0,0,0,0,0,0,0,0,1,5000,0,0,0,0,0,0,0,0,0,0,0");
  level_rules_resize(BASIC_LAYER, rule, 3);
  EXPECT_EQ(Ask("level.rulepattern"), three);
  level_rules_resize(BASIC_LAYER, rule, 12);
  EXPECT_EQ(Ask("level.rule").substr(0, 2), "9 ");
  level_rules_resize(BASIC_LAYER, rule, -3);
  EXPECT_EQ(Ask("level.rule").substr(0, 2), "1 ");
}

// Unknown keys are not handled; nothing selected answers empty texts and "0".
TEST_F(LevelRules, QueriesWithoutSelection) {
  ASSERT_TRUE(Open("AutoLayers_1_basic.ldtk"));
  std::string text = "stale";
  EXPECT_FALSE(LevelRules_Query("level.nothing", &text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(LevelEditor_DriveQuery("level.nothing", &text));
  EXPECT_EQ(Ask("level.rule"), "");
  EXPECT_EQ(Ask("level.rulepattern"), "");
  EXPECT_EQ(Ask("level.groups"), "");
  EXPECT_EQ(Ask("level.rulematches"), "0");
}

// Value 3 with tiles only on Wall_N writes one rule flipped vertically; the
// group reopened and updated keeps equal rules, in one undo step each.
TEST_F(LevelRules, AssistantWritesAndRewritesAGroup) {
  Ldtk_Doc* doc = Open("AutoLayers_4_Assistant.ldtk");
  ASSERT_TRUE(doc);
  lr.layer = ASSISTANT_LAYER;
  wizard_open(ASSISTANT_LAYER, -1);
  EXPECT_TRUE(lr.wizardOpen);
  EXPECT_EQ(lr.wizardGroup, -1);
  EXPECT_EQ(lr.wizard.value, 1);
  EXPECT_STREQ(lr.wizardName.data(), "walls");
  EXPECT_EQ(wizard_apply(), -1);  // no tiles yet
  EXPECT_EQ(GlobalEditor.log.back().message, "Give at least one shape some tiles");

  lr.wizard.value = 3;
  lr.wizardShape = Ldtk_WallFragment::Wall_N;
  wizard_use_picked();  // nothing picked: nothing changes
  EXPECT_TRUE(lr.wizard.tiles[size_t(Ldtk_WallFragment::Wall_N)].empty());
  GlobalLevel.tileSel = {7};
  wizard_use_picked();
  const size_t steps = doc->undo.size();
  const int64_t group = wizard_apply();
  ASSERT_GE(group, 0);
  EXPECT_FALSE(lr.wizardOpen);
  EXPECT_EQ(lr.group, group);
  EXPECT_EQ(doc->undo.size(), steps + 1);
  EXPECT_EQ(doc->undo.back().label, "Assistant Rules");
  lr.rule = RuleOf(group, 0);
  EXPECT_EQ(RuleOf(group, 1), -1);
  EXPECT_EQ(Ask("level.rulepattern"), "0,-3,0,0,3,0,0,0,0");
  EXPECT_EQ(Ask("level.rule"), "3 1 100% flipY break");
  EXPECT_EQ(Ask("level.groups"), "Walls (using the Assistant)(19),walls(1)");

  const std::string written = RulesText(group);
  wizard_open(ASSISTANT_LAYER, group);
  EXPECT_EQ(lr.wizardGroup, group);
  EXPECT_EQ(lr.wizard.value, 3);
  EXPECT_EQ(lr.wizard.tiles[size_t(Ldtk_WallFragment::Wall_N)], std::vector<int32_t>{7});
  EXPECT_TRUE(lr.wizard.tiles[size_t(Ldtk_WallFragment::Wall_S)].empty());
  EXPECT_EQ(wizard_apply(), group);
  EXPECT_EQ(doc->undo.back().label, "Update Assistant Rules");
  EXPECT_EQ(doc->undo.size(), steps + 2);
  EXPECT_EQ(RulesText(group), written);
}

// The sample's own assistant group opens with its value, name and tiles.
TEST_F(LevelRules, AssistantOpensTheSampleGroup) {
  ASSERT_TRUE(Open("AutoLayers_4_Assistant.ldtk"));
  wizard_open(ASSISTANT_LAYER, ASSISTANT_GROUP);
  EXPECT_EQ(lr.wizardGroup, ASSISTANT_GROUP);
  EXPECT_EQ(lr.wizard.value, 1);
  EXPECT_STREQ(lr.wizardName.data(), "Walls (using the Assistant)");
  EXPECT_EQ(lr.wizard.tiles[size_t(Ldtk_WallFragment::Single)], std::vector<int32_t>{140});
  int shapes = 0;
  for (const auto& tiles : lr.wizard.tiles) shapes += tiles.empty() ? 0 : 1;
  EXPECT_GT(shapes, 5);
  EXPECT_EQ(lr.wizardShape, Ldtk_WallFragment::Full);
}

// The page drawn in a frame: the layer column, the groups, a rule picked by
// a click with its pattern editor, and the assistant window opened.
TEST_F(LevelRules, PageInAFrame) {
  ASSERT_TRUE(Open("AutoLayers_4_Assistant.ldtk"));
  GlobalLevel.level = 0;
  GlobalLevel.layer = 0;
  Gui_Headless gui(1600, 900);
  auto draw = [] { draw_rules_page(1200, 600); };
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(lr.layer, ASSISTANT_LAYER);
  EXPECT_TRUE(Drive_Find("defs.rules.layer:Walls"));
  EXPECT_TRUE(Drive_Find("defs.group:Walls (using the Assistant)"));
  EXPECT_FALSE(Drive_Find("defs.rule.add:Walls (using the Assistant)"));  // assistant groups get none
  EXPECT_FALSE(Drive_Find("defs.rule.pattern"));
  ASSERT_TRUE(gui.click("defs.rule:Walls (using the Assistant):1", draw));
  EXPECT_EQ(lr.rule, RuleOf(ASSISTANT_GROUP, 1));
  EXPECT_TRUE(Drive_Find("defs.rule.pattern"));
  EXPECT_TRUE(Drive_Find("defs.rule.value:1"));
  ASSERT_TRUE(gui.click("defs.rules.wizard", draw));
  EXPECT_TRUE(lr.wizardOpen);
  EXPECT_TRUE(Drive_Find("wiz.frag:Wall_N"));
  ASSERT_TRUE(gui.click("wiz.frag:Wall_N", draw));
  EXPECT_EQ(lr.wizardShape, Ldtk_WallFragment::Wall_N);
  ASSERT_TRUE(gui.click("wiz.cancel", draw));
  EXPECT_FALSE(lr.wizardOpen);
}

// Duplicate and Remap copies a group right after it with the value mapped
// and tiles moved; Rename Group renames, an empty name included.
TEST_F(LevelRules, RemapAndRenameDialogs) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  lr.layer = BASIC_LAYER;
  Gui_Headless gui(1600, 900);
  auto draw = [] { draw_rules_page(1200, 600); };
  gui.frame(draw);
  remap_open(108);
  EXPECT_EQ(lr.remapFrom, std::vector<int32_t>{1});
  EXPECT_STREQ(lr.remapName.data(), "Rocks copy");
  lr.remapOffset = {0, 4};
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(Drive_Find("defs.remap.name"));
  const size_t steps = doc->undo.size();
  const LdtkJson* rule = Ldtk_Doc_FindRule(doc, RuleOf(108, 0)).rule;
  const int64_t tile = int64_t(LdtkJson_Arr(rule, "tileRectsIds")[0]->items[0]->number);
  ASSERT_TRUE(gui.click("defs.remap.ok", draw));
  EXPECT_EQ(doc->undo.size(), steps + 1);
  EXPECT_EQ(Ask("level.groups"), "Rocks(1),Rocks copy(1),Plants(2),Walls(7),Level background(1)");
  const LdtkJson* copy = Ldtk_Doc_FindRule(doc, RuleOf(lr.group, 0)).rule;
  const int64_t columns = Ldtk_Doc_Tileset(doc, 9)->cWid;
  EXPECT_EQ(int64_t(LdtkJson_Arr(copy, "tileRectsIds")[0]->items[0]->number), tile + 4 * columns);

  lr.renameGroup = lr.group;
  lr.renameBuf = {};
  lr.renameOpen = true;
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("defs.group.rename.ok", draw));
  EXPECT_EQ(Ask("level.groups"), "Rocks(1),(1),Plants(2),Walls(7),Level background(1)");
  EXPECT_EQ(doc->undo.back().label, "Rename Group");
}

// "Use picked tiles" replaces, "Add picked" appends: one rectangle per tile,
// or one rectangle of them all for a stamp rule. Biome values toggle in and
// out of the group's list, which keeps its mode. The group's icon comes from
// the palette's pick.
TEST_F(LevelRules, PickedTilesAndBiomeValues) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  LdtkJson* rule = Ldtk_Doc_FindRule(doc, RuleOf(108, 0)).rule;
  auto rects = [&] {
    std::string out;
    for (const LdtkJson* rect : LdtkJson_Arr(rule, "tileRectsIds")) {
      out += "[";
      for (const LdtkJson* id : rect->items) out += std::to_string(int64_t(id->number)) + ";";
      out += "]";
    }
    return out;
  };
  GlobalLevel.tileSel = {4, 5, 6};
  set_rule_tiles(rule, false, true);
  EXPECT_EQ(rects(), "[4;][5;][6;]");
  set_rule_tiles(rule, true, false);
  EXPECT_EQ(rects(), "[4;][5;][6;][4;5;6;]");
  set_rule_tiles(rule, false, false);
  EXPECT_EQ(rects(), "[4;][5;][6;][4;5;6;][4;][5;][6;]");

  auto biomes = [&] {
    const LdtkJson* group = Ldtk_Doc_FindRuleGroup(doc, 108).group;
    std::string out;
    for (const LdtkJson* item : LdtkJson_Arr(group, "requiredBiomeValues")) out += std::string(item->text) + ";";
    return out + std::to_string(ldtk_int(group, "biomeRequirementMode", -1));
  };
  const size_t steps = doc->undo.size();
  level_rules_toggle_biome(108, "Forest");
  level_rules_toggle_biome(108, "Cave");
  EXPECT_EQ(biomes(), "Forest;Cave;0");
  level_rules_biome_mode(108, 1);
  level_rules_toggle_biome(108, "Forest");
  EXPECT_EQ(biomes(), "Cave;1");
  EXPECT_EQ(doc->undo.size(), steps + 4);
  EXPECT_EQ(doc->undo.back().label, "Group Biome");
  lr.layer = BASIC_LAYER;
  EXPECT_EQ(Ask("level.groups").substr(0, 9), "Rocks(1),");

  // The icon comes from the pick in the active layer's tileset; no pick, no step.
  GlobalLevel.level = 0;
  const auto& layers = doc->levels[0].layers;
  for (size_t i = 0; i < layers.size(); ++i)
    if (doc->layerDefs[size_t(layers[i].defIndex)].uid == BASIC_LAYER) GlobalLevel.layer = int64_t(i);
  GlobalLevel.tileSel.clear();
  const size_t before = doc->undo.size();
  EXPECT_FALSE(level_rules_icon_from_pick(108));
  EXPECT_EQ(doc->undo.size(), before);
  GlobalLevel.tileSel = {3};
  GlobalLevel.stampWid = GlobalLevel.stampHei = 1;
  ASSERT_TRUE(level_rules_icon_from_pick(108));
  EXPECT_EQ(doc->undo.back().label, "Group Icon");
  const LdtkJson* icon = LdtkJson_Get(Ldtk_Doc_FindRuleGroup(doc, 108).group, "icon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(ldtk_int(icon, "tilesetUid", -1), Ldtk_Doc_LayerDef(doc, BASIC_LAYER)->tilesetDefUid);
}

// The rule editor's rows in a frame: the out-of-bounds and tile-mode combos
// write their keys, a stamp rule shows its pivot picker, help opens the
// reference.
TEST_F(LevelRules, RuleEditorRows) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  lr.layer = BASIC_LAYER;
  lr.rule = RuleOf(108, 0);
  Gui_Headless gui(1600, 900);
  auto draw = [] { draw_rules_page(1500, 880); };
  gui.frame(draw);
  gui.frame(draw);
  for (const char* id : {"defs.rule.help", "defs.rule.tilemode", "defs.rule.tiles", "defs.rule.tiles.add",
                         "defs.rule.oob", "defs.rule.perlin"})
    EXPECT_TRUE(Drive_Find(id)) << id;
  EXPECT_FALSE(Drive_Find("defs.rule.pivot:0"));
  auto rule = [&] { return Ldtk_Doc_FindRule(doc, lr.rule).rule; };

  ASSERT_TRUE(gui.click("defs.rule.oob", draw));
  ASSERT_TRUE(gui.click("pick:empty", draw));
  const LdtkJson* oob = LdtkJson_Get(rule(), "outOfBoundsValue");
  ASSERT_TRUE(oob);
  EXPECT_EQ(oob->kind, LdtkJson_Kind::Number);
  EXPECT_EQ(oob->number, 0);
  EXPECT_EQ(doc->undo.back().label, "Out of Bounds");
  ASSERT_TRUE(gui.click("defs.rule.oob", draw));
  ASSERT_TRUE(gui.click("pick:no value (doesn't match)", draw));
  EXPECT_EQ(LdtkJson_Get(rule(), "outOfBoundsValue")->kind, LdtkJson_Kind::Null);

  ASSERT_TRUE(gui.click("defs.rule.tilemode", draw));
  ASSERT_TRUE(gui.click("pick:Rectangles of tiles (stamps)", draw));
  EXPECT_NE(Ask("level.rule").find(" stamp"), std::string::npos);
  EXPECT_EQ(doc->undo.back().label, "Rule Tile Mode");
  ASSERT_TRUE(gui.click("defs.rule.pivot:8", draw));
  EXPECT_EQ(ldtk_num(rule(), "pivotX", -1), 1);
  EXPECT_EQ(ldtk_num(rule(), "pivotY", -1), 1);
  EXPECT_EQ(doc->undo.back().label, "Stamp Pivot");

  ASSERT_TRUE(gui.click("defs.rule.help", draw));
  EXPECT_TRUE(lref.open);
  lref = Level_Ref_State{};
}
