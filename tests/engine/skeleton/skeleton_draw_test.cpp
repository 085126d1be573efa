// The drawing pieces that need no window: slot colours and pose bounds.

#include <gtest/gtest.h>

#include "engine/skeleton/skeleton_draw.h"

namespace {

// Each case scales the pose colour's channels by the tint's, clamps to 0..255 and truncates: alpha
// 0.5 × 255 = 127.5 gives 127, blue 0.5 × 255 gives 127, a red key of 2 gives 510 and clamps to
// 255, and -1 clamps to 0.
TEST(SkeletonDraw, SlotColoursAreTintedClampedAndTruncated) {
  struct Case {
    Skel_Color pose;
    Color tint, want;
  } cases[] = {
      {{1, 1, 1, 0.5f}, {255, 128, 0, 255}, {255, 128, 0, 127}},
      {{2, 1, 0.5f, 1}, {255, 255, 255, 255}, {255, 255, 127, 255}},  // a bright key clamps
      {{-1, 0, 1, 1}, {255, 255, 255, 0}, {0, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    Color got = Skeleton_SlotColour(c.pose, c.tint);
    EXPECT_EQ(got.r, c.want.r);
    EXPECT_EQ(got.g, c.want.g);
    EXPECT_EQ(got.b, c.want.b);
    EXPECT_EQ(got.a, c.want.a);
  }
}

// The bounds hold each bone's origin and its tip, widened by 48 on every side: one bone from (0,
// 0) along x with length 100 gives x -48, width 100 + 96 and height 0 + 96.
TEST(SkeletonDraw, BoundsReachEveryBoneTipWithAMargin) {
  Skeleton_Data data;
  Skel_Bone bones[2];
  bones[0].length = 100;
  bones[1].length = -10;  // a negative length still counts here
  Skel_BonePose posed[2];
  posed[0].a = 1, posed[0].d = 1;
  Skeleton_Pose pose;
  data.bones = std::span<Skel_Bone>(bones, 1);
  pose.bones = std::span<Skel_BonePose>(posed, 1);
  Rectangle one = Skeleton_PoseBounds(pose, data);
  EXPECT_FLOAT_EQ(one.x, -48);
  EXPECT_FLOAT_EQ(one.y, -48);
  EXPECT_FLOAT_EQ(one.width, 196);
  EXPECT_FLOAT_EQ(one.height, 96);
  // With a = 0 and c = 1 the second bone points along y from (10, 5); its length of -10 puts the
  // tip at (10, -5), so y spans -5 to 5.
  posed[1].a = 0, posed[1].c = 1, posed[1].wx = 10, posed[1].wy = 5;
  data.bones = std::span<Skel_Bone>(bones, 2);
  pose.bones = std::span<Skel_BonePose>(posed, 2);
  Rectangle two = Skeleton_PoseBounds(pose, data);
  EXPECT_FLOAT_EQ(two.y, -5 - 48);  // the second bone points up to y -5
  EXPECT_FLOAT_EQ(two.height, 10 + 96);
  // With no posed bones the result is an all-zero rectangle, without the 48 margin.
  pose.bones = {};
  Rectangle none = Skeleton_PoseBounds(pose, data);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.x, 0);
}

}  // namespace
