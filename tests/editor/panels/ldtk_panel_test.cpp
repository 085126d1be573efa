// The LDtk tab on a small project in headless GUI frames: the node it
// shows, the driver's queries, collision settings, the component and script
// written for an entity (and the identifiers refused for it), the cached cell
// counts, layer visibility, link rules, framing and the world map.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/level/level_editor.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/scene/scene_history.h"
#include "editor/services/system_run.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/status_bar.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/panels/ldtk_panel_fixture.h"
#include "tests/editor/scene/scene_state_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// These tests draw the LDtk tab headless over the fixture project, which is written into a fresh
// temporary directory as levels/panel.ldtk. They check what the driver queries answer, what clicks
// change on the level node, and how many undo steps each change records. This function replaces
// the panel's clock, so the focus highlight window can be checked at exact offsets from a fixed
// instant. SetUp saves the real clock and TearDown restores it along with the system opener, and
// the panel state in lp is reset on both sides so no test sees another's selection or page. Level
// builds a node on the Hall level, and Def looks up an entity definition by identifier.
int64_t fixed_now() { return 1'000'000'000'000; }

class LdtkTab : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    // The panel is reset before the clock is swapped, and the project directory is set before the
    // file is written, so the tab's project-relative path is levels/panel.ldtk.
    LdtkPanel_Reset();
    realNow = ldtkPanelNow;
    ldtkPanelNow = fixed_now;
    dir = Test_TempDir("tovek_ldtk_panel_");
    state.projectDir = dir.string();
    WriteText((dir / "levels/panel.ldtk").string(), LDTK_PANEL_PROJECT);
  }
  void TearDown() override {
    LdtkPanel_Reset();
    ldtkPanelNow = realNow;
    systemOpenProc = System_XdgOpen;
    SceneStateTest::TearDown();
    fs::remove_all(dir);
  }
  // A level node named "Level" on the fixture's Hall level.
  LdtkLevelNode* Level(Node* parent = nullptr) {
    // The node goes under the given parent, or under the scene root when there is none. The EXPECT
    // on the project reports a load failure, but the node is still returned.
    auto* node = Node_As<LdtkLevelNode>(Node_CreateByTypeName(&scene, "LdtkLevelNode", parent));
    Node_SetName(node, "Level");
    Flush();
    LdtkLevelNode_SetProject(node, (dir / "levels/panel.ldtk").string(), "Hall");
    EXPECT_NE(node->project, nullptr);
    node->editorPreview = true;  // as the viewport sets it
    // Global positions are recomputed from the root, so the focus and fit tests read a current
    // globalPosition.
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
    return node;
  }
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 500));
    ImGui::Begin("ldtk");
    LdtkPanel_Render(&state);
    ImGui::End();
  }
  std::string Query(std::string_view key) {
    std::string answer;
    // Only keys the tab answers are passed here. Keys it refuses are tested by calling
    // LdtkPanel_DriveQuery directly.
    EXPECT_TRUE(LdtkPanel_DriveQuery(&state, key, &answer)) << key;
    return answer;
  }
  size_t Undos() const { return state.history.undoStack.size(); }
  std::string File(const char* rel) { return ReadText((dir / rel).string()); }

  int64_t (*realNow)() = nullptr;
  fs::path dir;
};

const LdtkEntityDef& Def(LdtkLevelNode* node, std::string_view identifier) {
  for (const LdtkEntityDef& def : node->project->entityDefs) {
    if (def.identifier == identifier) return def;
  }
  // On a miss, the test is marked failed and a static empty definition is returned, so callers
  // still get a valid reference.
  static LdtkEntityDef none;
  ADD_FAILURE() << identifier;
  return none;
}

}  // namespace

TEST_F(LdtkTab, WithoutALevelNodeOnlyThePageIsAnswered) {
  // With no level node, only the page is answered ("Layers" is the first page), and every other
  // key gives "<no level>".
  EXPECT_EQ(Query("ldtk.page"), "Layers");
  EXPECT_EQ(Query("ldtk.rules"), "<no level>");
  EXPECT_EQ(Query("ldtk.anything"), "<no level>");
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  EXPECT_NE(Drive_Find("ldtk.add:levels/panel.ldtk"), nullptr);
  EXPECT_NE(Drive_Find("ldtk.import"), nullptr);
  // The button adds a level node named after the file, as one undo step.
  ASSERT_TRUE(gui.click("ldtk.add:levels/panel.ldtk", [this] { Draw(); }));
  Flush();
  EXPECT_EQ(Undos(), 1u);
  // The added node is named after the file's stem, so levels/panel.ldtk gives "panel".
  EXPECT_EQ(Query("ldtk.node"), "panel");
  EXPECT_EQ(LastLog(), "Added LDtk level levels/panel.ldtk");
}

TEST_F(LdtkTab, TheShownNodeFollowsTheSelectionAndStaysWhileAlive) {
  LdtkLevelNode* first = Level();
  LdtkLevelNode* second = Level();
  Node_SetName(second, "Second");
  Node* child = Add("Child", second);
  Node* other = Add("Other");
  Flush();
  // A selected child resolves to its level-node ancestor. An explicitly shown node stays while it
  // exists, even when the selection moves to an unrelated node.
  state.selected = child;
  EXPECT_EQ(LdtkPanel_FindNode(&state), second);
  lp.node = second;
  state.selected = other;
  EXPECT_EQ(LdtkPanel_FindNode(&state), second);  // kept while alive and attached
  lp.node = nullptr;
  EXPECT_EQ(LdtkPanel_FindNode(&state), first);   // else the scene's first
}

TEST_F(LdtkTab, QueriesOfTheNode) {
  LdtkLevelNode* node = Level();
  struct Case {
    const char* key;
    const char* answer;
  };
  // A collision key needs exactly layer:value, so both the bare layer and a key with an extra part
  // answer "<layer:value>".
  const Case cases[] = {
      {"ldtk.node", "Level"},
      {"ldtk.level", "Hall"},
      {"ldtk.world-mode", "false"},
      {"ldtk.active-levels", "1"},
      {"ldtk.mapping:Door", "auto"},
      {"ldtk.collision:Ground", "<layer:value>"},
      {"ldtk.collision:Ground:1:2", "<layer:value>"},
      {"ldtk.layer-visible:Nowhere", "<no layer>"},
      {"ldtk.layer-visible:Ground", "true"},
      {"ldtk.focus", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(c.key), c.answer) << c.key;
  std::string answer;
  EXPECT_FALSE(LdtkPanel_DriveQuery(&state, "ldtk.unknown", &answer));
  (void)node;
}

TEST_F(LdtkTab, SolidOnAValueGivesDefaultFrictionAndBounce) {
  LdtkLevelNode* node = Level();
  // Page index 2 is the Collision page, as the page query later confirms.
  lp.page = 2;
  EXPECT_EQ(Query("ldtk.collision:Ground:2"), "none");
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  ASSERT_TRUE(gui.click("ldtk.coll:Ground:2", [this] { Draw(); }));
  ASSERT_TRUE(gui.click("pick:Solid", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.collision:Ground:2"), "solid");
  // Picking Solid on an unset value fills in friction 0.5 and restitution 0.2 in one undo step.
  const LdtkCollisionRule rule = LdtkLevelNode_CollisionRule(node, "Ground", 2);
  EXPECT_FLOAT_EQ(rule.friction, 0.5f);
  EXPECT_FLOAT_EQ(rule.restitution, 0.2f);
  EXPECT_EQ(Undos(), 1u);
  EXPECT_EQ(Query("ldtk.page"), "Collision");
  // A later change of type keeps the values.
  ASSERT_TRUE(gui.click("ldtk.coll:Ground:2", [this] { Draw(); }));
  ASSERT_TRUE(gui.click("pick:One-way", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.collision:Ground:2"), "one_way");
  EXPECT_FLOAT_EQ(LdtkLevelNode_CollisionRule(node, "Ground", 2).friction, 0.5f);
}

TEST_F(LdtkTab, CellCountsAreTakenOnceUntilTheLevelsChange) {
  LdtkLevelNode* node = Level();
  // Hall's Ground cells are [1, 1, 0, 2, 1, 0, 0, 2], which is three 1s and two 2s. World mode
  // adds Yard's [1, 1, 1, 2], giving 6 and 3.
  EXPECT_EQ(LdtkPanel_CellCount(node, "Ground", 1), 3);
  EXPECT_EQ(LdtkPanel_CellCount(node, "Ground", 2), 2);
  lp.page = 2;
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  // The counter is read after the first Collision frame. Three more frames on that page and two on
  // Layers add only one recount, which shows the cached counts are reused.
  const int64_t taken = ldtkCellRecounts;
  for (int i = 0; i < 3; ++i) gui.frame([this] { Draw(); });
  lp.page = 0;
  gui.frame([this] { Draw(); });
  gui.frame([this] { Draw(); });
  EXPECT_EQ(ldtkCellRecounts, taken + 1);  // the Layers page's one IntGrid layer
  // World mode adds the Yard's cells.
  LdtkLevelNode_SetWorldMode(node, true);
  EXPECT_EQ(LdtkPanel_CellCount(node, "Ground", 1), 6);
  EXPECT_EQ(LdtkPanel_CellCount(node, "Ground", 2), 3);
}

TEST_F(LdtkTab, CreateComponentWritesTheComponentAndScript) {
  LdtkLevelNode* node = Level();
  lp.page = 1;
  // The stale name matches no definition, so drawing the Entities page (index 1) falls back to the
  // first definition, Door.
  lp.selectedEntity = "Gone";
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  EXPECT_EQ(lp.selectedEntity, "Door");  // a name of no definition: the first
  ASSERT_TRUE(gui.click("ldtk.create-component", [this] { Draw(); }));
  EXPECT_EQ(File("components/Door.component.json"),
            "{\n  \"name\": \"Door\",\n  \"component\": true,\n  \"type\": \"Node\",\n"
            "  \"script\": {\"path\": \"scripts/door.lua\"}\n}\n");
  // Door's Bool and Float fields become typed properties with zero defaults, the array field
  // becomes a comment, and the EntityRef field is only suggested as a commented ldtk_ref line in
  // ready. The script path uses the snake name "door".
  EXPECT_EQ(File("scripts/door.lua"),
            "-- door: spawned for each LDtk Door entity.\n"
            "-- LDtk fields with the same name as a property below are copied onto\n"
            "-- it when the level is built; self.node:ldtk_entity() has all of them.\n"
            "---@class Door : ScriptInstanceBase\n"
            "local Door = {}\n"
            "\n"
            "Door.properties = {\n"
            "    open = { type = \"bool\", default = false },\n"
            "    speed = { type = \"float\", default = 0.0 },\n"
            "    -- tags (Array<String>): self.node:ldtk_field(\"tags\")\n"
            "}\n"
            "\n"
            "function Door:ready()\n"
            "    -- local target = self.node:ldtk_ref(\"target\")  -- linked entity's node\n"
            "end\n"
            "\n"
            "---@param dt number\n"
            "function Door:update(dt)\n"
            "end\n"
            "\n"
            "return Door\n");
  EXPECT_EQ(Query("ldtk.mapping:Door"), "component components/Door.component.json");
  EXPECT_EQ(LastLog(), "Created components/Door.component.json (spawned for LDtk Door entities)");
  EXPECT_EQ(Undos(), 1u);
  // A second press reuses the file and sets the mapping again.
  Ldtk_CreateEntityComponent(&state, node, Def(node, "Door"));
  EXPECT_EQ(LastLog(), "components/Door.component.json already exists: using it");
  EXPECT_EQ(Query("ldtk.mapping:Door"), "component components/Door.component.json");
}

TEST_F(LdtkTab, IdentifiersThatCannotNameFilesAreRefused) {
  LdtkLevelNode* node = Level();
  for (const char* identifier : {"../x", "a\"b"}) {
    // Each refused identifier must add exactly one Error line and leave the mapping on auto.
    // Nothing is written: no components or scripts folder, no file beside the temporary directory,
    // and no undo step.
    const size_t lines = state.log.size();
    Ldtk_CreateEntityComponent(&state, node, Def(node, identifier));
    ASSERT_EQ(state.log.size(), lines + 1) << identifier;
    EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error) << identifier;
    EXPECT_EQ(Query(std::string("ldtk.mapping:") + identifier), "auto");
  }
  EXPECT_FALSE(fs::exists(dir / "components"));
  EXPECT_FALSE(fs::exists(dir / "scripts"));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "x.component.json"));
  EXPECT_EQ(Undos(), 0u);
  // A field named after a Lua keyword becomes a comment, the others properties.
  const std::string gate = Ldtk_EntityScriptText(Def(node, "Gate"));
  EXPECT_NE(gate.find("    -- end (Int): self.node:ldtk_field(\"end\")\n"), std::string::npos) << gate;
  EXPECT_EQ(gate.find("    end = {"), std::string::npos) << gate;
  EXPECT_NE(gate.find("    height = { type = \"int\", default = 0 },\n"), std::string::npos) << gate;
  // Texts from outside are escaped in the component's JSON.
  EXPECT_EQ(Ldtk_EntityComponentText("a\"b", "scripts/x.lua"),
            "{\n  \"name\": \"a\\\"b\",\n  \"component\": true,\n  \"type\": \"Node\",\n"
            "  \"script\": {\"path\": \"scripts/x.lua\"}\n}\n");
}

TEST(LdtkNames, SnakeAndClassNames) {
  struct Case {
    const char* identifier;
    const char* snake;
    const char* klass;
  };
  // Uppercase runs split before their last capital, so XMLParser gives xml_parser, but a digit
  // starts no new word, so Enemy2Boss gives enemy2boss. The class name capitalises only the first
  // letter of each word. " _Lead " is trimmed and keeps its underscore only in the snake name.
  const Case cases[] = {
      {"DoorKey", "door_key", "DoorKey"},     {"XMLParser", "xml_parser", "Xmlparser"},
      {"Big-Chest", "big_chest", "BigChest"}, {"Enemy2Boss", "enemy2boss", "Enemy2boss"},
      {"door_key", "door_key", "DoorKey"},    {" _Lead ", "_lead", "Lead"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ldtk_SnakeName(c.identifier), c.snake) << c.identifier;
    EXPECT_EQ(Ldtk_ClassName(c.identifier), c.klass) << c.identifier;
  }
  // A safe identifier is non-empty, starts with a letter or underscore, and holds only letters,
  // digits and underscores.
  for (const char* bad : {"", "../x", "a\"b", "2x", "a b", "a.b"}) EXPECT_FALSE(Ldtk_SafeIdentifier(bad)) << bad;
  for (const char* good : {"Door", "_x", "a1_B"}) EXPECT_TRUE(Ldtk_SafeIdentifier(good)) << good;
}

TEST_F(LdtkTab, EyeOverridesAndSolo) {
  LdtkLevelNode* node = Level();
  lp.page = 0;
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  // Hiding a layer that LDtk marks visible stores one override, and soloing Things is recorded
  // separately on the node.
  ASSERT_TRUE(gui.click("ldtk.layer.eye:Ground", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.layer-visible:Ground"), "false");
  ASSERT_EQ(node->layerVisibility.size(), 1u);
  ASSERT_TRUE(gui.click("ldtk.layer.solo:Things", [this] { Draw(); }));
  EXPECT_EQ(node->editorSoloLayer, "Things");
  // Showing the layer again matches LDtk's flag: the override goes, and the
  // eye ends the solo.
  ASSERT_TRUE(gui.click("ldtk.layer.eye:Ground", [this] { Draw(); }));
  EXPECT_TRUE(node->layerVisibility.empty());
  EXPECT_TRUE(node->editorSoloLayer.empty());
  EXPECT_EQ(Drive_Find("ldtk.layers.reset"), nullptr);
  EXPECT_EQ(Undos(), 2u);
}

TEST_F(LdtkTab, LinkRulesAreAddedAndRemovedByIndex) {
  LdtkLevelNode* node = Level();
  // Page index 3 holds the link rules, and each add button is keyed by entity and field.
  lp.page = 3;
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  ASSERT_TRUE(gui.click("ldtk.link.add:Door.target", [this] { Draw(); }));
  ASSERT_TRUE(gui.click("ldtk.link.add:Door.target", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.link-rules"), "2");
  node->linkRules[1].signal = Node_CopyString(node, "opened");
  // Removing index 0 shifts the later rule down, so the rule with the "opened" signal becomes rule
  // 0 and its signal control is renamed to match.
  ASSERT_TRUE(gui.click("ldtk.link.remove:0", [this] { Draw(); }));
  ASSERT_EQ(node->linkRules.size(), 1u);
  EXPECT_EQ(node->linkRules[0].signal, "opened");
  EXPECT_NE(Drive_Find("ldtk.link.signal:0"), nullptr);
  EXPECT_EQ(Undos(), 3u);
}

TEST_F(LdtkTab, FocusAndFit) {
  LdtkLevelNode* node = Level();
  node->position = Vector2{100, 50};
  Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
  const LdtkEntityInstance& door = node->level->layers[0].entities[0];
  // The Door sits at px (16, 16) and is 16 wide, so its centre is 24 cells of pixels in from the
  // node at (100, 50). The view target becomes (124, 74).
  Ldtk_FocusEntity(&state, node, node->level, &door);
  EXPECT_EQ(Query("ldtk.focus"), "door-0001-aaaa");
  // The highlight lasts through fixed_now plus 2,000,000,000 inclusive and is gone one unit later.
  EXPECT_EQ(Ldtk_HighlightedIid(fixed_now() + 2'000'000'000), "door-0001-aaaa");
  EXPECT_EQ(Ldtk_HighlightedIid(fixed_now() + 2'000'000'001), "");
  EXPECT_FLOAT_EQ(state.viewTarget.x, 100 + 24);
  EXPECT_FLOAT_EQ(state.viewTarget.y, 50 + 24);
  // No viewport size yet: 800 x 450 around the 64 x 32 level.
  state.viewportSize = Vector2{0, 0};
  // The view target lands on the level's centre: 100 + 64 / 2 = 132 and 50 + 32 / 2 = 66.
  LdtkPanel_Fit(&state, node, node->activeLevels);
  EXPECT_FLOAT_EQ(state.viewZoom, 10);
  EXPECT_FLOAT_EQ(state.viewTarget.x, 132);
  EXPECT_FLOAT_EQ(state.viewTarget.y, 66);
  LdtkLevel empty;
  LdtkLevel* levels[] = {&empty};
  state.viewZoom = 2;
  // A level with no size gives nothing to frame, so the zoom set just before is left alone.
  LdtkPanel_Fit(&state, node, levels);
  EXPECT_FLOAT_EQ(state.viewZoom, 2);
}

TEST_F(LdtkTab, WorldMapOpensALevelOrOnlyFramesInWorldMode) {
  LdtkLevelNode* node = Level();
  lp.page = 6;
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  // On the world map page (index 6), clicking the level already shown records no undo step.
  // Clicking Yard switches levels in one step.
  ASSERT_TRUE(gui.click("ldtk.map:Hall", [this] { Draw(); }));
  EXPECT_EQ(Undos(), 0u);  // the current level: nothing
  ASSERT_TRUE(gui.click("ldtk.map:Yard", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.level"), "Yard");
  EXPECT_EQ(Undos(), 1u);
  ASSERT_TRUE(gui.click("ldtk.world-mode-check", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.world-mode"), "true");
  EXPECT_EQ(Query("ldtk.active-levels"), "2");
  const size_t undos = Undos();
  // In world mode a map click only frames the level: it stays on Yard, no undo is added, and the
  // view centres on Hall's x (its width of 64 / 2 = 32).
  ASSERT_TRUE(gui.click("ldtk.map:Hall", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.level"), "Yard");
  EXPECT_EQ(Undos(), undos);
  EXPECT_FLOAT_EQ(state.viewTarget.x, node->globalPosition.x + 32);
}

TEST_F(LdtkTab, HeaderButtons) {
  LdtkLevelNode* node = Level();
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  // The world combo appears only when the project has more than one world.
  EXPECT_EQ(Drive_Find("ldtk.world"), nullptr);  // one world: no world combo
  // World mode off and on: two undo steps.
  ASSERT_TRUE(gui.click("ldtk.world-mode", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.active-levels"), "2");
  ASSERT_TRUE(gui.click("ldtk.world-mode", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.world-mode"), "false");
  EXPECT_EQ(Undos(), 2u);
  // The preview switches change no undo step.
  ASSERT_TRUE(gui.click("ldtk.parallax", [this] { Draw(); }));
  ASSERT_TRUE(gui.click("ldtk.intgrid", [this] { Draw(); }));
  EXPECT_TRUE(lp.parallaxOff);
  EXPECT_TRUE(lp.showIntGrid);
  EXPECT_EQ(Undos(), 2u);
  ASSERT_TRUE(gui.click("ldtk.reload", [this] { Draw(); }));
  EXPECT_EQ(LastLog(), "Reloaded levels/panel.ldtk");
  EXPECT_NE(node->project, nullptr);
  // The opener is replaced with one that fails, so its error text shows up in the log. TearDown
  // restores the real opener.
  systemOpenProc = [](const std::string&, std::string* error) {
    *error = "no opener";
    return false;
  };
  ASSERT_TRUE(gui.click("ldtk.open", [this] { Draw(); }));
  EXPECT_EQ(LastLog(), "Could not open " + (dir / "levels/panel.ldtk").string() + ": no opener");
}

// A level node added from the tab builds its level at once: its entities
// are spawned, and a reload builds them again.
TEST_F(LdtkTab, AnAddedLevelBuildsAtOnceAndOnReload) {
  // The full path: without a game the tab's project-relative one does not
  // resolve here.
  Editor_AddLevel(&state, (dir / "levels/panel.ldtk").string(), Vector2{0, 0});
  // The Door and the Key are both spawned, and the count is still two after the reload rebuilds
  // them.
  Flush();
  EXPECT_EQ(Query("ldtk.level"), "Hall");
  EXPECT_EQ(Query("ldtk.spawned"), "2");
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  ASSERT_TRUE(gui.click("ldtk.reload", [this] { Draw(); }));
  EXPECT_EQ(Query("ldtk.spawned"), "2");
}

// "Edit in the Level tab" opens the node's project in the Level tab at the
// node's level.
TEST_F(LdtkTab, EditInTheLevelTabOpensTheProjectAtTheLevel) {
  // The seams are saved because installing the Level editor's seams replaces them. They are
  // restored, together with the global level state and root tabs, at the end of the test.
  const Action_Seams seams = actionSeams;
  LevelEditor_InstallSeams();
  LdtkLevelNode* node = Level();
  // levels[1] is Yard, so the Level tab must open at the node's current level and not at Hall.
  LdtkLevelNode_SetLevel(node, &node->project->levels[1]);  // Yard
  Gui_Headless gui(1400, 500);
  gui.frame([this] { Draw(); });
  ASSERT_TRUE(gui.click("ldtk.edit", [this] { Draw(); }));
  std::string open, level;
  LevelEditor_DriveQuery("level.open", &open);
  LevelEditor_DriveQuery("level.level", &level);
  EXPECT_EQ(open, "levels/panel.ldtk");
  EXPECT_EQ(level, "Yard");
  EXPECT_TRUE(rootTabs.levelActive);
  LevelEditor_Shutdown();
  GlobalLevel = Level_State{};
  rootTabs = Root_Tabs{};
  actionSeams = seams;
}
