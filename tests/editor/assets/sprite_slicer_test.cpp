// The sprite-sheet slicer's grid maths, cell picking, collected animations
// and the sheet path following moves.

#include <gtest/gtest.h>

#include "editor/assets/sprite_slicer.h"

namespace {

// Each test starts from a reset slicer opened once, so it sees the first-opening defaults;
// TearDown resets it again so nothing carries over to the next test.
class SlicerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slicer = {};
    Slicer_Open();
  }
  void TearDown() override { slicer = {}; }
};

}  // namespace

TEST_F(SlicerTest, FirstOpeningGivesFourColumnsOneRowLoopingAtTwelve) {
  EXPECT_TRUE(slicer.open);
  EXPECT_EQ(slicer.columns, 4);
  EXPECT_EQ(slicer.rows, 1);
  EXPECT_TRUE(slicer.loop);
  EXPECT_FLOAT_EQ(slicer.fps, 12);
  slicer.columns = 7;
  slicer.open = false;
  // Opening again after closing keeps the user's settings: the defaults apply only to the first
  // opening.
  Slicer_Open();
  EXPECT_EQ(slicer.columns, 7);
}

TEST(SlicerGrid, CellSizesAndCountsFromATypedCellSize) {
  // The numbers fit the third argument being taken off both edges and the fourth between cells.
  // 128 less 2 twice and 4 in each of three gaps leaves 112, a quarter of which is 28. A count of
  // zero gives the whole size.
  EXPECT_FLOAT_EQ(Slicer_CellSize(128, 4, 0, 0), 32);
  EXPECT_FLOAT_EQ(Slicer_CellSize(64, 0, 0, 0), 64);
  EXPECT_FLOAT_EQ(Slicer_CellSize(128, 4, 2, 4), 28);
  EXPECT_EQ(Slicer_CountForCellSize(128, 16, 0, 0), 8);
  EXPECT_EQ(Slicer_CountForCellSize(64, 16, 0, 0), 4);
  // Counting runs the other way. 128 with the same margins fits four 24-pixel cells but not five,
  // 64 fits two, and a cell larger than the image still gives one.
  EXPECT_EQ(Slicer_CountForCellSize(128, 24, 2, 4), 4);
  EXPECT_EQ(Slicer_CountForCellSize(64, 24, 2, 4), 2);
  EXPECT_EQ(Slicer_CountForCellSize(64, 500, 0, 0), 1);
}

// On an 8 by 2 grid of 16 cells, shift-click adds the range from the anchor in walking order and
// skips cells already picked, so a repeated shift-click changes nothing.
TEST_F(SlicerTest, ClicksShiftRangesAndDragsPickCellsInOrder) {
  slicer.columns = 8;
  slicer.rows = 2;
  Slicer_Click(2, false);
  Slicer_Click(6, true);
  EXPECT_EQ(Slicer_Selection(), "2,3,4,5,6");
  Slicer_Click(0, true);
  EXPECT_EQ(Slicer_Selection(), "2,3,4,5,6,1,0");
  Slicer_Click(0, true);
  EXPECT_EQ(Slicer_Selection(), "2,3,4,5,6,1,0");
  // A plain click on a picked cell removes it and keeps the order of the rest.
  Slicer_Click(4, false);
  EXPECT_EQ(Slicer_Selection(), "2,3,5,6,1,0");
  slicer.selection.clear();
  Slicer_Click(3, false);
  Slicer_DragOver(4);
  Slicer_DragOver(5);
  // Dragging back over a picked cell neither repeats nor removes it.
  Slicer_DragOver(4);
  EXPECT_EQ(Slicer_Selection(), "3,4,5");
  // An anchor left over from a larger grid adds only existing cells.
  slicer.selection.clear();
  // Anchor 40 lies outside the 16 cells, so of its range down to 14 only 15 and 14 are added.
  slicer.anchor = 40;
  Slicer_Click(14, true);
  EXPECT_EQ(Slicer_Selection(), "15,14");
}

// Frames keep click order. An unnamed animation is numbered one past the count of animations,
// adding clears the selection, and adding with nothing selected does nothing.
TEST_F(SlicerTest, AnimationsTakeTheNameOrANumberAndRowsMakeOneEach) {
  slicer.columns = 4;
  slicer.rows = 3;
  for (int cell : {5, 2, 7}) Slicer_Click(cell, false);
  Slicer_AddAnimation();
  ASSERT_EQ(slicer.anims.size(), 1u);
  EXPECT_EQ(slicer.anims[0].name, "anim1");
  EXPECT_EQ(slicer.anims[0].frames, (std::vector<int>{5, 2, 7}));
  EXPECT_TRUE(slicer.selection.empty());
  Slicer_AddAnimation();
  EXPECT_EQ(slicer.anims.size(), 1u);
  Slicer_Click(1, false);
  // A name of only spaces counts as none, while " run " is trimmed and the name field is emptied
  // afterwards.
  std::snprintf(slicer.nameBuf, sizeof slicer.nameBuf, "   ");
  Slicer_AddAnimation();
  EXPECT_EQ(slicer.anims[1].name, "anim2");
  Slicer_Click(1, false);
  std::snprintf(slicer.nameBuf, sizeof slicer.nameBuf, " run ");
  Slicer_AddAnimation();
  EXPECT_EQ(slicer.anims[2].name, "run");
  EXPECT_EQ(slicer.nameBuf[0], '\0');
  slicer.anims.clear();
  // Each row makes one animation: row 3 of a 4-column grid holds cells 8 to 11.
  Slicer_AddPerRow();
  ASSERT_EQ(slicer.anims.size(), 3u);
  EXPECT_EQ(slicer.anims[2].name, "row3");
  EXPECT_EQ(slicer.anims[2].frames, (std::vector<int>{8, 9, 10, 11}));
}

TEST_F(SlicerTest, TheSheetPathFollowsMovesOfItOrItsFolder) {
  slicer.texturePath = "textures/hero.png";
  // A move of another file leaves the path alone. A folder move matches whole path parts, so
  // moving "tex" does not touch "textures/hero.png".
  Slicer_AssetMoved("textures/hero2.png", "x.png", false);
  EXPECT_EQ(slicer.texturePath, "textures/hero.png");
  Slicer_AssetMoved("tex", "art", true);
  EXPECT_EQ(slicer.texturePath, "textures/hero.png");
  Slicer_AssetMoved("textures", "art", true);
  EXPECT_EQ(slicer.texturePath, "art/hero.png");
  Slicer_AssetMoved("art/hero.png", "art/h.png", false);
  EXPECT_EQ(slicer.texturePath, "art/h.png");
}
