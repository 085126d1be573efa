// The World tab on a copied sample: layout, new-level size, adding and
// deleting worlds, and the map of the active world.

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_world.h"
#include "editor/shell/editor_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/editor/level_defs/defs_test_support.h"

namespace {

class DefsWorld : public DefsDocTest {
 protected:
  void SetUp() override {
    DefsDocTest::SetUp();
    lw = Level_World_State{};
    Open("Entities.ldtk");
  }
  void TearDown() override {
    lw = Level_World_State{};
    DefsDocTest::TearDown();
  }
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 800));
    ImGui::Begin("panel");
    LevelDefs_Draw(Level_Panel_Tab::World);
    ImGui::End();
  }
};

}  // namespace

// The layout combo is one step and moves the levels out of their row; the
// grid row shows for GridVania; the level size is
// stored on Enter; the map shows every level of the world.
TEST_F(DefsWorld, LayoutSizeAndMap) {
  Gui_Headless gui(1200, 800);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  ASSERT_NE(Drive_Find("defs.world.map"), nullptr);
  for (const Ldtk_DocLevel& level : doc->levels) {
    const std::string id(ldtk_text(level.level, "identifier"));
    EXPECT_NE(Drive_Find("defs.world.level:" + id), nullptr) << id;
  }
  ASSERT_TRUE(gui.click("defs.world.layout", draw));
  ASSERT_TRUE(gui.click("pick:GridVania", draw));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(ldtk_text(doc->root, "worldLayout"), "GridVania");
  EXPECT_EQ(ldtk_int(doc->levels[0].level, "worldX", -1), 0);
  EXPECT_NE(Drive_Find("defs.world.grid.x"), nullptr);
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.world.levelsize.x", "320", draw));
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(ldtk_int(doc->root, "defaultLevelWidth", 0), 320);
}

// Adding a world turns multiple worlds on and opens its level; deleting it
// again goes back to the first world.
TEST_F(DefsWorld, AddThenDeleteAWorld) {
  Gui_Headless gui(1200, 800);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  const size_t levels = doc->levels.size();
  ASSERT_TRUE(gui.click("defs.world.add", draw));
  EXPECT_EQ(Steps(), 1);
  EXPECT_TRUE(doc->multiWorlds);
  ASSERT_EQ(doc->worlds.size(), 2u);
  EXPECT_EQ(GlobalLevel.world, 1);
  EXPECT_EQ(GlobalLevel.level, int64_t(levels));
  EXPECT_NE(Drive_Find("defs.world:World2"), nullptr);
  // Turning multiple worlds off with two worlds is refused.
  GlobalEditor.log.clear();
  ASSERT_TRUE(gui.click("defs.world.multi", draw));
  EXPECT_TRUE(doc->multiWorlds);
  ASSERT_FALSE(GlobalEditor.log.empty());
  EXPECT_EQ(GlobalEditor.log.back().message, "Delete the other worlds first");
  GlobalEditor.log.clear();
  const Drive_Rect* row = Drive_Find("defs.world:World2");
  ASSERT_NE(row, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent((row->min.x + row->max.x) / 2, (row->min.y + row->max.y) / 2);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, false);
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("ctx:Delete", draw));
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(doc->worlds.size(), 1u);
  EXPECT_EQ(doc->levels.size(), levels);
  EXPECT_EQ(GlobalLevel.world, 0);
}
