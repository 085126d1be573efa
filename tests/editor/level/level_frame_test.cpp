// The Level tab's frame: its dock layout, the windows it draws with and
// without a project, the Level Panel's tabs, tooltips with topics and the
// "level." queries.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "editor/level/level_editor.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/status_bar.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/editor/drive/query_cases.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalLevel = Level_State{};
    levelDock.space.nodes.clear();
    lref = Level_Ref_State{};
    rootTabs = Root_Tabs{};
    LevelDefs_Page = nullptr;
  }
  void TearDown() override {
    GlobalLevel = Level_State{};
    levelDock.space.nodes.clear();
    rootTabs = Root_Tabs{};
    LevelDefs_Page = nullptr;
  }
  std::string Ask(std::string_view key, bool* known = nullptr) {
    return Drive_Ask(LevelEditor_DriveQuery, key, known, "stale");
  }
};

ImGuiWindow* drawn(const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w && w->Active ? w : nullptr;
}

Level_Panel_Tab lastPage = Level_Panel_Tab::World;
int pageCalls = 0;

}  // namespace

// The default layout splits the tab's rectangle into four leaves, one window
// each: Levels a 0.156 column on the left, Layers 0.185 of the rest on the
// right, the Level Panel the lower 0.37 under the canvas.
TEST_F(LevelFrame, DefaultLayoutSplitsTheRectangle) {
  Dock_Space space;
  Level_BuildDockLayout(&space, 77, Dock_Rect{0, 100, 1000, 800});
  const Dock_Node* levels = space.leaf_of(LEVEL_WINDOW_LEVELS);
  const Dock_Node* layers = space.leaf_of(LEVEL_WINDOW_LAYERS);
  const Dock_Node* panel = space.leaf_of(LEVEL_WINDOW_PANEL);
  const Dock_Node* canvas = space.leaf_of(LEVEL_WINDOW_CANVAS);
  ASSERT_TRUE(levels && layers && panel && canvas);
  for (const Dock_Node* leaf : {levels, layers, panel, canvas}) EXPECT_EQ(leaf->windows.size(), 1u);
  EXPECT_EQ(levels->rect, (Dock_Rect{0, 100, 156, 800}));
  // 0.185 of 844 is 156.14: 156 px.
  EXPECT_EQ(layers->rect, (Dock_Rect{844, 100, 156, 800}));
  // 0.37 of 800 is 296 px for the panel under a 504 px canvas.
  EXPECT_EQ(canvas->rect, (Dock_Rect{156, 100, 688, 504}));
  EXPECT_EQ(panel->rect, (Dock_Rect{156, 604, 688, 296}));
}

// Without a project the canvas shows the start page, with a button per
// project LDtk file and the new-project button, and the three panels show
// that no level is open; the windows fill the given rectangle and it is
// kept as the tab's rectangle.
TEST_F(LevelFrame, StartPageWithoutAProject) {
  const fs::path root = Test_TempDir("tovek_level_frame_");
  EditorState state;
  state.projectDir = root.string();
  WriteText((root / "levels/world.ldtk").string(), "{}");
  WriteText((root / "maps/b.ldtk").string(), "{}");
  Editor_InvalidateProjectFiles();
  Gui_Headless gui(1600, 900);
  auto draw = [&] { LevelEditor_Render(&state, ImVec2(0, 96), ImVec2(1600, 776)); };
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(GlobalLevel.tabRect, (std::array<float, 4>{0, 96, 1600, 776}));
  EXPECT_TRUE(GlobalLevel.layoutDone);
  for (const char* id : {"level.open:levels/world.ldtk", "level.open:maps/b.ldtk", "level.new",
                         "section:Project levels"})
    EXPECT_NE(Drive_Find(id), nullptr) << id;
  EXPECT_EQ(Drive_Find("level.tab:World"), nullptr);
  for (const char* w : {LEVEL_WINDOW_CANVAS, LEVEL_WINDOW_LEVELS, LEVEL_WINDOW_LAYERS, LEVEL_WINDOW_PANEL}) {
    ImGuiWindow* window = drawn(w);
    ASSERT_NE(window, nullptr) << w;
    EXPECT_GE(window->Pos.x, 0);
    EXPECT_GE(window->Pos.y, 96);
    EXPECT_LE(window->Pos.x + window->Size.x, 1600.5f) << w;
    EXPECT_LE(window->Pos.y + window->Size.y, 96 + 776.5f) << w;
  }
  // The new-project button opens the prompt with the default path.
  ASSERT_TRUE(gui.click("level.new", draw));
  EXPECT_FALSE(GlobalLevel.newPrompt);
  EXPECT_NE(Drive_Find("level.new.path"), nullptr);
  EXPECT_STREQ(GlobalLevel.newPathBuf.data(), "levels/world.ldtk");
  ASSERT_TRUE(gui.click("level.new.cancel", draw));
  EXPECT_EQ(Drive_Find("level.new.path"), nullptr);
  // A second size moves the layout with it.
  auto smaller = [&] { LevelEditor_Render(&state, ImVec2(0, 96), ImVec2(800, 600)); };
  gui.frame(smaller);
  const Dock_Node* levels = levelDock.space.leaf_of(LEVEL_WINDOW_LEVELS);
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->rect.h, 600);
  fs::remove_all(root);
}

// With a project the Level Panel shows its eight tabs; a request selects a
// tab once, the pages of every tab but Level go to the definition pages, and
// a newly inspected entity asks for the Level tab once.
TEST_F(LevelFrame, LevelPanelTabsAndRequests) {
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
  Ldtk_Doc doc(heap);
  GlobalLevel.doc = &doc;
  GlobalLevel.level = 5;
  EditorState state;
  pageCalls = 0;
  LevelDefs_Page = [](Level_Panel_Tab tab) {
    lastPage = tab;
    ++pageCalls;
  };
  Gui_Headless gui(1600, 900);
  auto draw = [&] { LevelEditor_Render(&state, ImVec2(0, 96), ImVec2(1600, 776)); };
  gui.frame(draw);
  // A project without levels keeps the index 0.
  EXPECT_EQ(GlobalLevel.level, 0);
  for (const char* name : LEVEL_TAB_NAME) EXPECT_NE(Drive_Find(std::string("level.tab:") + name), nullptr) << name;
  EXPECT_EQ(Drive_Find("level.new"), nullptr);
  EXPECT_EQ(GlobalLevel.panelTab, Level_Panel_Tab::World);
  EXPECT_EQ(lastPage, Level_Panel_Tab::World);

  Level_RequestPanelTab(Level_Panel_Tab::Rules);
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(GlobalLevel.panelTab, Level_Panel_Tab::Rules);
  EXPECT_FALSE(GlobalLevel.panelTabPending);
  EXPECT_EQ(lastPage, Level_Panel_Tab::Rules);

  ASSERT_TRUE(gui.click("level.tab:Level", draw));
  EXPECT_EQ(GlobalLevel.panelTab, Level_Panel_Tab::Level);
  const int calls = pageCalls;
  gui.frame(draw);
  EXPECT_EQ(pageCalls, calls);  // the Level page is not a definition page

  ASSERT_TRUE(gui.click("level.tab:Tilesets", draw));
  LdtkJson entity{};
  GlobalLevel.inspectedEntity = &entity;
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(GlobalLevel.panelTab, Level_Panel_Tab::Level);
  ASSERT_TRUE(gui.click("level.tab:Enums", draw));
  gui.frame(draw);
  EXPECT_EQ(GlobalLevel.panelTab, Level_Panel_Tab::Enums);  // the same entity asks once

  // Zen mode begins none of the three panels.
  GlobalLevel.zen = true;
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("level.tab:World"), nullptr);
  EXPECT_EQ(drawn(LEVEL_WINDOW_PANEL), nullptr);
  EXPECT_NE(drawn("##LevelZenCanvas"), nullptr);
  GlobalLevel.doc = nullptr;
}

TEST_F(LevelFrame, TooltipTextAndTopicShift) {
  EXPECT_EQ(level_tip_text("Open a", "overview"), "Open a\n\nF1: more");
  EXPECT_EQ(level_tip_text("Open a", ""), "Open a");
  EXPECT_EQ(level_tip_text("", "overview"), "");
  lref.hoverTopic = "tab.world";
  lref.areaTopic = "tab.rules";
  LevelRef_ShiftTopics();
  EXPECT_EQ(lref.lastHoverTopic, "tab.world");
  EXPECT_EQ(lref.lastAreaTopic, "tab.rules");
  EXPECT_TRUE(lref.hoverTopic.empty());
  EXPECT_TRUE(lref.areaTopic.empty());
  LevelRef_ShiftTopics();
  EXPECT_TRUE(lref.lastHoverTopic.empty());
}

// The state's starting values and the tool table's names.
TEST_F(LevelFrame, StartingStateAndTools) {
  const Level_State lv;
  EXPECT_TRUE(lv.showGrid);
  EXPECT_TRUE(lv.intGridOverAuto);
  EXPECT_EQ(lv.zoom, 2);
  EXPECT_EQ(lv.paletteZoom, 2);
  EXPECT_EQ(lv.layerDrag, -1);
  EXPECT_EQ(lv.tool, Level_Tool::Brush);
  EXPECT_EQ(lv.panelTab, Level_Panel_Tab::World);
  EXPECT_STREQ(LEVEL_TOOL_INFO[int(Level_Tool::Move_Level)].name, "Move levels");
  EXPECT_EQ(Level_ToolName(Level_Tool::Move_Level), "Move_Level");
}

TEST_F(LevelFrame, QueriesWithoutAProject) {
  const Drive_QueryCase cases[] = {
      {"level.tab", "game"},         {"level.open", ""},         {"level.tool", "Brush"},
      {"level.paneltab", "World"},   {"level.tilemode", "Stamp"}, {"level.stacking", "false"},
      {"level.layer.override", ""},  {"level.ref", ""},          {"level.levels", "<no level>"},
      {"level.zoom", "<no level>"},  {"level.nothing", "<no level>"},
  };
  Drive_ExpectAnswers(LevelEditor_DriveQuery, cases);
  rootTabs.levelActive = true;
  GlobalLevel.tool = Level_Tool::Move_Level;
  GlobalLevel.panelTab = Level_Panel_Tab::Project;
  GlobalLevel.tileRandom = true;
  GlobalLevel.tileStack = true;
  EXPECT_EQ(Ask("level.tab"), "level");
  EXPECT_EQ(Ask("level.tool"), "Move_Level");
  EXPECT_EQ(Ask("level.paneltab"), "Project");
  EXPECT_EQ(Ask("level.tilemode"), "Random");
  EXPECT_EQ(Ask("level.stacking"), "true");
  bool known = true;
  EXPECT_EQ(Ask("levels", &known), "");
  EXPECT_FALSE(known);
}

TEST_F(LevelFrame, QueriesWithAProject) {
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
  Ldtk_Doc doc(heap);
  GlobalLevel.doc = &doc;
  GlobalLevel.zoom = 1.5f;
  GlobalLevel.tileSel = {5, 9};
  GlobalLevel.intGridValue = 3;
  EXPECT_EQ(Ask("level.modified"), "false");
  EXPECT_EQ(Ask("level.levels"), "0");
  EXPECT_EQ(Ask("level.undo"), "0");
  EXPECT_EQ(Ask("level.value"), "3");
  EXPECT_EQ(Ask("level.tilesel"), "5,9");
  EXPECT_EQ(Ask("level.zoom"), "1.50");
  EXPECT_EQ(Ask("level.modes"), "single=false auto=true details=true empty=false zen=false");
  bool known = true;
  EXPECT_EQ(Ask("level.nothing", &known), "");
  EXPECT_FALSE(known);
  GlobalLevel.doc = nullptr;
}
