/*
 * Checks the skeleton model's building blocks that need no window: the timing curve evaluator,
 * attachment keys and unsigned number formatting, a pose sized from its model and emptied on
 * destroy, and a model handing its page textures back to the resource manager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <raylib.h>

#include "engine/resources/resource_manager.h"
#include "engine/skeleton/skeleton_data.h"
#include "engine/skeleton/timing_curve.h"

// Curve_Eval gives y at x on a cubic timing curve from (0, 0) to (1, 1) through the two given
// control points; for (0.25, 2) and (0.75, 2) x is symmetric, so t = 0.5 and y = 0.75 + 0.75 +
// 0.125 = 1.625, and outside 0..1 x gives 0 or 1 even when the curve overshoots.
TEST(SkeletonCurve, EvaluatesTheTimingCurve) {
  struct Case {
    float x1, y1, x2, y2, x, want;
  } cases[] = {
      {0.42f, 0, 1, 1, 0.5f, 0.315f},     // ease-in
      {0, 0, 0.58f, 1, 0.5f, 0.685f},     // ease-out
      {0.25f, 2, 0.75f, 2, 0.5f, 1.625f}, // overshoot above
      {0.25f, -1, 0.75f, -1, 0.5f, -0.625f},
      {0.42f, 0, 0.58f, 1, -0.5f, 0},     // before the curve
      {0.42f, 0, 0.58f, 1, 1.5f, 1},      // after it
      {0.25f, 2, 0.75f, 2, -3, 0},
      {0.25f, 2, 0.75f, 2, 7, 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Curve_Eval(c.x1, c.y1, c.x2, c.y2, c.x), c.want, 2e-3) << c.x1 << " " << c.y1 << " " << c.x;
  }
  // Control points on the diagonal make the curve a straight line, so y equals x.
  for (float x = 0; x <= 1; x += 0.05f) EXPECT_NEAR(Curve_Eval(0, 0, 1, 1, x), x, 1e-4) << x;
}

TEST(SkeletonCurve, ControlPointXOutsideTheSpanIsClamped) {
  float nan = std::numeric_limits<float>::quiet_NaN();
  for (float x = 0; x <= 1; x += 0.1f) {
    // A NaN control x behaves as 0, and -2 and 5 behave as 0 and 1; even two NaN xs give a number.
    EXPECT_FLOAT_EQ(Curve_Eval(nan, 0.3f, 0.6f, 0.8f, x), Curve_Eval(0, 0.3f, 0.6f, 0.8f, x)) << x;
    EXPECT_FLOAT_EQ(Curve_Eval(-2, 0.3f, 5, 0.8f, x), Curve_Eval(0, 0.3f, 1, 0.8f, x)) << x;
    EXPECT_FALSE(std::isnan(Curve_Eval(nan, 0, nan, 1, x)));
  }
}

// A key is the slot index in decimal, a slash and the name, allocated from the given resource; an
// empty name still keeps the slash. The largest uint32 has ten digits, so 16 bytes hold any
// result.
TEST(SkeletonModel, AttachmentKeys) {
  std::pmr::monotonic_buffer_resource memory;
  EXPECT_EQ(skel_attach_key(12, "sword", &memory), "12/sword");
  EXPECT_EQ(skel_attach_key(0, "", &memory), "0/");
  EXPECT_EQ(skel_attach_key(3, "head", &memory), "3/head");
  char buffer[16];
  EXPECT_EQ(u32_str(4294967295u, buffer), "4294967295");
  EXPECT_EQ(u32_str(0, buffer), "0");
  EXPECT_EQ(u32_str(1005, buffer), "1005");
}

// The pose's bone array is sized by the model's bone count, and its attachments, colours and draw
// order by its slot count; destroying empties them and resets the skin index to 0.
TEST(SkeletonModel, PoseIsSizedForTheModelAndClearedOnDestroy) {
  Skeleton_Data* data = Skeleton_DataCreate();
  ASSERT_NE(data, nullptr);
  data->bones = Skel_NewArray<Skel_Bone>(data, 3);
  data->slots = Skel_NewArray<Skel_Slot>(data, 2);
  ASSERT_EQ(data->bones.size(), 3u);
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
  Skeleton_Pose pose;
  Skeleton_PoseInit(&pose, data, heap);
  EXPECT_EQ(pose.bones.size(), 3u);
  EXPECT_EQ(pose.attachments.size(), 2u);
  EXPECT_EQ(pose.colors.size(), 2u);
  EXPECT_EQ(pose.drawOrder.size(), 2u);
  pose.skin = 4;
  Skeleton_PoseDestroy(&pose, heap);
  EXPECT_TRUE(pose.bones.empty());
  EXPECT_TRUE(pose.drawOrder.empty());
  EXPECT_EQ(pose.skin, 0);
  Skeleton_DataDestroy(data, nullptr);
}

TEST(SkeletonModel, DestroyReleasesPageTexturesSkippingEmptyEntries) {
  ResourceManager resources;
  ResourceManager_Init(&resources);
  Image image = GenImageColor(4, 4, RED);
  SharedTexture* page = ResourceManager_TextureFromImage(&resources, "page.png", image);
  UnloadImage(image);
  ASSERT_NE(page, nullptr);
  // The count is taken after creation so the extra reference GetTexture adds can be seen and then
  // seen released.
  int64_t refs = page->refs;
  SharedTexture* again = nullptr;
  ASSERT_TRUE(GetTexture(&resources, "page.png", &again));
  EXPECT_EQ(page->refs, refs + 1);

  Skeleton_Data* data = Skeleton_DataCreate();
  // The null entries are skipped; the one real entry drops the reference GetTexture added,
  // returning the count to its value after creation.
  data->textures = {nullptr, again, nullptr};
  Skeleton_DataDestroy(data, &resources);
  EXPECT_EQ(page->refs, refs);
  ResourceManager_Terminate(&resources);
}
