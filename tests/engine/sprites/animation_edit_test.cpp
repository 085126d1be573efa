// Animation editing: renaming and duplicating animations, and removing,
// copying, pasting and moving frames with ranges and references kept right.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node_registry.h"
#include "engine/resources/resource_manager.h"
#include "engine/sprites/animation_edit.h"
#include "engine/sprites/animation_tracks.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Each test gets a fresh resource manager, eight frame files f0.png to f7.png, two sheet files and
// one player node; the tests then count texture references instead of looking at pixels.
class AnimationEditTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Only fatal messages reach stderr, which keeps the output of loading these files quiet.
    Log_SetStderrLevel(LogLevel::Fatal);
    rm = std::make_unique<ResourceManager>();
    ResourceManager_Init(rm.get());
    // The contents are text, not images; what the tests check is how many references the manager
    // holds on each file.
    for (int i = 0; i < 8; ++i) WriteText(Frame(i), "not decoded without a window");
    WriteText(dir / "sheet.png", "sheet");
    WriteText(dir / "other.png", "other sheet");
    player = static_cast<AnimationPlayerNode*>(Node_CreateByTypeName(&scene, "AnimationPlayerNode", nullptr));
    Flush();
  }
  void TearDown() override {
    ResourceManager_Terminate(rm.get());
    SceneTest::TearDown();
  }
  std::string Frame(int i) { return dir / ("f" + std::to_string(i) + ".png"); }
  // A frame list of `count` frames playing start..end.
  FrameAnimation* List(const char* name, int count, int64_t start, int64_t end) {
    // The string views point into paths, so paths has to outlive the add call.
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(Frame(i));
    std::vector<std::string_view> views(paths.begin(), paths.end());
    FrameAnimation* a = AnimationPlayerNode_AddFrameAnimation(player, rm.get(), name, views, true);
    // The range is set after the add, replacing whatever range the add chose.
    a->startFrame = start;
    a->endFrame = end;
    return a;
  }
  SpriteSheetAnimation* Sheet(const char* name, const std::string& path) {
    // A 4 by 2 grid playing cells 0 through 7 of the given file; the duplicate test reads the 4
    // back from grid[0].
    return AnimationPlayerNode_AddSheetAnimation(player, rm.get(), name, path, 4, 2, 0, 7, true);
  }
  // The sum of reference counts over every texture the manager holds; tests compare it before and
  // after an edit.
  int64_t Refs() {
    int64_t refs = 0;
    for (ResourceTexture* t : rm->textures) refs += t->refs;
    return refs;
  }

  ScratchDir dir;
  std::unique_ptr<ResourceManager> rm;
  AnimationPlayerNode* player = nullptr;
};

TEST_F(AnimationEditTest, RenamingTrimsAndRefusesTakenOrEmptyNames) {
  List("walk", 1, 0, 0);
  List("run", 1, 0, 0);
  player->defaultAnimation = "walk";
  // The name is trimmed to stroll, and the default animation follows the rename.
  AnimationPlayerNode_RenameAnimation(player, 0, "  stroll \t");
  EXPECT_EQ(player->animations[0]->name, "stroll");
  EXPECT_EQ(player->defaultAnimation, "stroll");
  // A name another animation already has, one of only spaces and an empty one are each refused,
  // leaving stroll.
  for (const char* name : {"run", "   ", ""}) {
    AnimationPlayerNode_RenameAnimation(player, 0, name);
    EXPECT_EQ(player->animations[0]->name, "stroll") << '"' << name << '"';
  }
  // Index 7 is past the two animations, so the call has to return without effect.
  AnimationPlayerNode_RenameAnimation(player, 7, "x");  // no such animation
}

TEST_F(AnimationEditTest, DuplicatesHaveUniqueNamesTheirOwnReferencesAndTracks) {
  FrameAnimation* walk = List("walk", 3, 1, 2);
  List("walk_copy", 1, 0, 0);
  AnimationPlayerNode_SetAnimationIndex(player, 0);
  Property_Track* track = Animation_AddTrack(player, walk, ".", "events");
  track->kind = Track_Kind::Method;
  Track_SetEventKey(player, track, 1, "on_step");
  int64_t refs = Refs();
  // walk_copy is taken, so the copy gets walk_copy_2; it goes in straight after the original at
  // index 1, becomes current and starts at walk's start frame 1.
  auto* copy = static_cast<FrameAnimation*>(AnimationPlayerNode_DuplicateAnimation(player, rm.get(), 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "walk_copy_2");
  EXPECT_EQ(player->animations[1], copy);
  EXPECT_EQ(player->animationIndex, 1);
  EXPECT_EQ(player->currentFrame, 1);
  EXPECT_EQ(copy->frames.size(), 3u);
  // One new reference for each of the three frames.
  EXPECT_EQ(Refs(), refs + 3);
  ASSERT_EQ(copy->tracks.size(), 1u);
  EXPECT_EQ(copy->tracks[0].kind, Track_Kind::Method);
  EXPECT_EQ(copy->tracks[0].keys[0].text, "on_step");
  // The text is equal, but the data pointers differ, so the copy's key text does not share the
  // original's storage.
  EXPECT_NE(copy->tracks[0].keys[0].text.data(), track->keys[0].text.data());
  SpriteSheetAnimation* sheet = Sheet("cells", dir / "sheet.png");
  // The sheet now plays cells 3 then 1 over frames 1..1; the copy has to keep both the cell list
  // and the range.
  const int64_t order[] = {3, 1};
  SpriteSheetAnimation_SetCells(sheet, order);
  sheet->startFrame = sheet->endFrame = 1;
  auto* sheetCopy = static_cast<SpriteSheetAnimation*>(
      AnimationPlayerNode_DuplicateAnimation(player, rm.get(), (int64_t)player->animations.size() - 1));
  ASSERT_NE(sheetCopy, nullptr);
  EXPECT_EQ(sheetCopy->cells.size(), 2u);
  EXPECT_EQ(sheetCopy->startFrame, 1);
  EXPECT_NE(sheetCopy->sheet, nullptr);
  EXPECT_EQ(sheetCopy->grid[0], 4);
}

TEST_F(AnimationEditTest, RemovingFramesShrinksTheRangeAndReleasesTextures) {
  FrameAnimation* a = List("a", 6, 1, 4);
  int64_t refs = Refs();
  // Of these indices only 1 and 3 count: the repeated 1, the negative -2 and 40 past the six
  // frames are ignored, so two frames go.
  const int64_t gone[] = {1, 1, 3, -2, 40};
  EXPECT_EQ(Animation_RemoveFrames(a, gone, rm.get()), 2);
  // Both removed frames were inside 1..4, so the range shrinks by two to 1..2, and frame 2 moves
  // into slot 1.
  EXPECT_EQ(a->startFrame, 1);
  EXPECT_EQ(a->endFrame, 2);
  EXPECT_EQ(a->frames.size(), 4u);
  EXPECT_EQ(a->framePaths.size(), 4u);
  EXPECT_EQ(a->framePaths[1], Frame(2));
  EXPECT_EQ(Refs(), refs - 2);
  const int64_t all[] = {0, 1, 2, 3};
  // Removing every frame collapses the range to 0..0.
  Animation_RemoveFrames(a, all, rm.get());
  EXPECT_EQ(a->startFrame, 0);
  EXPECT_EQ(a->endFrame, 0);
  SpriteSheetAnimation* sheet = Sheet("s", dir / "sheet.png");
  const int64_t cells[] = {0, 7};
  // Dropping cells 0 and 7 of 0..7 leaves six cells, and the end moves from 7 to 5.
  EXPECT_EQ(Animation_RemoveFrames(sheet, cells, rm.get()), 2);
  EXPECT_EQ(sheet->cells, (std::pmr::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(sheet->endFrame, 5);
}

TEST_F(AnimationEditTest, PastingGrowsTheRangeWhereItShould) {
  struct Case {
    int64_t at, start, end;
  };
  // Pasting two frames into frames 0..4 playing 1..3: before the range (at 0) both ends move by
  // two; inside it (at 2) only the end grows, to 5; after it (at 5) the range is unchanged.
  const Case cases[] = {{0, 3, 5}, {2, 1, 5}, {5, 1, 3}};
  FrameAnimation* source = List("source", 2, 0, 1);
  Frame_Clip clip;
  // The repeated 1 is copied once and the paths come out in frame order.
  const int64_t both[] = {1, 0, 1};
  Animation_CopyFrames(source, both, &clip);
  ASSERT_EQ(clip.paths, (std::vector<std::string>{Frame(0), Frame(1)}));
  for (const Case& c : cases) {
    FrameAnimation* a = List("a", 5, 1, 3);
    EXPECT_EQ(Animation_PasteFrames(a, c.at, &clip, rm.get()), 2);
    EXPECT_EQ(a->startFrame, c.start) << c.at;
    EXPECT_EQ(a->endFrame, c.end) << c.at;
    EXPECT_EQ(a->framePaths[(size_t)c.at], Frame(0));
  }
  FrameAnimation* empty = List("empty", 0, 0, 0);
  EXPECT_EQ(Animation_PasteFrames(empty, 0, &clip, rm.get()), 2);
  // Two frames pasted into an empty list give the range 0..1.
  EXPECT_EQ(empty->endFrame, 1);
  // Cells go only into the sheet they came from; images only into frame lists.
  SpriteSheetAnimation* sheet = Sheet("s", dir / "sheet.png");
  SpriteSheetAnimation* other = Sheet("o", dir / "other.png");
  // An image clip pasted into a sheet adds nothing.
  EXPECT_EQ(Animation_PasteFrames(sheet, 0, &clip, rm.get()), 0);
  Frame_ClipClear(&clip);
  const int64_t picks[] = {6, 2};
  Animation_CopyFrames(sheet, picks, &clip);
  // The picked cells come out sorted.
  EXPECT_EQ(clip.cells, (std::vector<int64_t>{2, 6}));
  // A cell clip is refused both by a frame list and by a sheet made from a different file.
  EXPECT_EQ(Animation_PasteFrames(source, 0, &clip, rm.get()), 0);
  EXPECT_EQ(Animation_PasteFrames(other, 0, &clip, rm.get()), 0);
  // Index 8 is one past the sheet's eight cells, so both cells are appended: 10 cells, ending in
  // 6.
  EXPECT_EQ(Animation_PasteFrames(sheet, 8, &clip, rm.get()), 2);
  EXPECT_EQ(sheet->cells.size(), 10u);
  EXPECT_EQ(sheet->cells[9], 6);
}

TEST_F(AnimationEditTest, MovingAFrameKeepsTheOthersInOrder) {
  FrameAnimation* a = List("a", 4, 0, 3);
  SharedTexture* first = a->frames[0];
  // Frame 0 goes to index 2, and frames 1 and 2 shift down one place.
  Animation_MoveFrame(a, 0, 2);
  EXPECT_EQ(a->frames[2], first);
  EXPECT_EQ(a->framePaths[0], Frame(1));
  EXPECT_EQ(a->framePaths[2], Frame(0));
  // Index 4 equals the frame count, so it is out of range and nothing moves.
  Animation_MoveFrame(a, 0, 4);  // out of range: nothing
  EXPECT_EQ(a->framePaths[0], Frame(1));
}

TEST_F(AnimationEditTest, DeletingClearsItsReferencesAndReleasesItsTextures) {
  List("walk", 2, 0, 1);
  FrameAnimation* run = List("run", 3, 0, 2);
  SpriteSheetAnimation* sheet = Sheet("cells", dir / "sheet.png");
  List("jump", 1, 0, 0);
  player->defaultAnimation = "run";
  player->blendFrom = run;
  int64_t refs = Refs();
  // run is both the default and the blend source, so deleting it clears both, drops it from owned
  // and gives back its three frame references.
  AnimationPlayerNode_DeleteAnimation(player, rm.get(), 1);
  EXPECT_EQ(player->defaultAnimation, "");
  EXPECT_EQ(player->blendFrom, nullptr);
  ASSERT_EQ(player->animations.size(), 3u);
  EXPECT_EQ(player->animations[0]->name, "walk");
  EXPECT_EQ(player->animations[1]->name, "cells");
  EXPECT_EQ(player->animations[2]->name, "jump");
  EXPECT_EQ(std::count(player->owned.begin(), player->owned.end(), run), 0);
  EXPECT_TRUE(run->frames.empty());
  EXPECT_EQ(Refs(), refs - 3);
  // Another default and blend survive; a sheet gives back its one texture.
  player->defaultAnimation = "walk";
  player->blendFrom = player->animations[0];
  // Deleting the sheet gives back its one texture reference and nulls its sheet pointer.
  AnimationPlayerNode_DeleteAnimation(player, rm.get(), 1);
  EXPECT_EQ(player->defaultAnimation, "walk");
  EXPECT_EQ(player->blendFrom, player->animations[0]);
  EXPECT_EQ(sheet->sheet, nullptr);
  EXPECT_EQ(Refs(), refs - 4);
  // One the player did not make keeps its textures; bad indices do nothing.
  Animation* jump = player->animations[1];
  // jump is taken out of owned, so deleting it must not release any references.
  player->owned.erase(std::find(player->owned.begin(), player->owned.end(), jump));
  AnimationPlayerNode_DeleteAnimation(player, rm.get(), 1);
  EXPECT_EQ(Refs(), refs - 4);
  // After that delete only walk is left, so 1 and 9 are out of range just like -1.
  for (int64_t bad : {-1, 1, 9}) AnimationPlayerNode_DeleteAnimation(player, rm.get(), bad);
  ASSERT_EQ(player->animations.size(), 1u);
  AnimationPlayerNode_DeleteAnimation(player, rm.get(), 0);
  EXPECT_TRUE(player->animations.empty());
  // walk's two frames bring the total released to 3 + 1 + 2.
  EXPECT_EQ(Refs(), refs - 6);
}

}  // namespace
