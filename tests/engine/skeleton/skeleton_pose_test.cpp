/*
 * Tests the skeleton pose code against models built by hand rather than loaded from files. The
 * cases cover angle wrapping, key sampling, the setup pose, applying animations with a mix, world
 * transforms, IK solving and event queries. Rig fills a Skeleton_Data through Skel_NewArray, and
 * Ready then builds the pose from it and sets it to the setup pose. Every test edits bones, slots,
 * IK and animations before Ready. World must run before Skeleton_SolveIK, and again after it
 * whenever world values are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/skeleton/skeleton_pose.h"

namespace {

// A model built in code, with its pose.
struct Rig {
  // Every array below is made with Skel_NewArray against this data, and the destructor releases it
  // with Skeleton_DataDestroy.
  Skeleton_Data* data = Skeleton_DataCreate();
  Skeleton_Pose pose;
  // The same resource goes to Skeleton_PoseInit and Skeleton_PoseDestroy, so the pose is built and
  // released through one allocator.
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();

  // Entries start default-constructed; tests overwrite the ones they need before calling Ready.
  Rig(size_t bones, size_t slots) {
    data->bones = Skel_NewArray<Skel_Bone>(data, bones);
    data->slots = Skel_NewArray<Skel_Slot>(data, slots);
  }
  // The pose is released before the data it was built from.
  ~Rig() {
    Skeleton_PoseDestroy(&pose, heap);
    Skeleton_DataDestroy(data, nullptr);
  }
  // Init sizes the pose from data, so it comes after all edits to bone, slot and animation arrays;
  // SetupPose then copies the setup values in.
  void Ready() {
    Skeleton_PoseInit(&pose, data, heap);
    Skeleton_SetupPose(&pose, data);
  }
  // Copies the temporary vector into an array made by Skel_NewArray, so the returned span outlives
  // the argument.
  std::span<Skel_Key> Keys(std::vector<Skel_Key> keys) {
    auto out = Skel_NewArray<Skel_Key>(data, keys.size());
    std::copy(keys.begin(), keys.end(), out.begin());
    return out;
  }
  // Same copy as Keys, for index lists such as draw orders and IK bone chains.
  std::span<int64_t> Order(std::vector<int64_t> order) {
    auto out = Skel_NewArray<int64_t>(data, order.size());
    std::copy(order.begin(), order.end(), out.begin());
    return out;
  }
  // Each call builds a new animations array one longer and copies the old entries over, so a
  // reference from an earlier call does not point into the current array; use the returned one
  // before the next AddAnimation.
  Skel_Animation& AddAnimation(std::vector<Skel_Timeline> timelines) {
    auto grown = Skel_NewArray<Skel_Animation>(data, data->animations.size() + 1);
    std::copy(data->animations.begin(), data->animations.end(), grown.begin());
    data->animations = grown;
    Skel_Animation& anim = grown.back();
    anim.timelines = Skel_NewArray<Skel_Timeline>(data, timelines.size());
    std::copy(timelines.begin(), timelines.end(), anim.timelines.begin());
    return anim;
  }
  // Offset {0,0} and scale {1,1} leave root bones at their local position, which is why the world
  // test finds the root at (10, 20).
  void World() { skel_world(&pose, data, {0, 0}, {1, 1}); }
};

// Only the time and the first two values are set; a third value, curve, name and order keep
// Skel_Key's defaults.
Skel_Key Key(float time, float v0, float v1 = 0) {
  Skel_Key key;
  key.time = time;
  key.v[0] = v0;
  key.v[1] = v1;
  return key;
}

// atan2 of the x axis column (a, c) of the world matrix, in degrees (180/π = 57.29578).
float WorldRotation(const Skel_BonePose& bone) { return std::atan2(bone.c, bone.a) * 57.29578f; }

}  // namespace

// Results lie in -180..180 with both ends kept as they come: 540 gives 180 and -180 stays -180,
// while 355 gives -5 and -190 gives 170.
TEST(SkeletonPose, WrapKeepsAnglesWithinHalfATurn) {
  struct Case {
    float in, want;
  } cases[] = {{355, -5}, {-355, 5}, {180, 180}, {-180, -180}, {720 + 90, 90}, {540, 180}, {-190, 170}, {10, 10}};
  for (const Case& c : cases) EXPECT_NEAR(skel_wrap(c.in), c.want, 1e-4) << c.in;
}

// Linear at 0.25 gives 2.5; times before the first key or after the last clamp to the end values.
// A stepped key holds 0 until time reaches 1. The ease-in bezier gives about 3.15 at the midpoint.
// With two keys at time 1, time 1 yields the later one (20), and 1.5 blends 20 to 30.
TEST(SkeletonPose, SamplesKeys) {
  std::vector<Skel_Key> linear = {Key(0, 0), Key(1, 10)};
  std::vector<Skel_Key> stepped = linear;
  stepped[0].curve.kind = Skel_Curve_Kind::Stepped;
  std::vector<Skel_Key> bezier = linear;
  bezier[0].curve = {Skel_Curve_Kind::Bezier, {0.42f, 0, 1, 1}};
  std::vector<Skel_Key> one = {Key(0.5f, 7)};
  std::vector<Skel_Key> twins = {Key(0, 0), Key(1, 10), Key(1, 20), Key(2, 30)};
  struct Case {
    std::vector<Skel_Key>* keys;
    float time, want;
  } cases[] = {
      {&linear, 0.25f, 2.5f}, {&linear, -1, 0},      {&linear, 5, 10},     {&stepped, 0.99f, 0},
      {&stepped, 1, 10},      {&bezier, 0.5f, 3.15f}, {&one, 0, 7},         {&one, 9, 7},
      {&twins, 1, 20},        {&twins, 1.5f, 25},     {&twins, 0.5f, 5},
  };
  // Only v[0] is checked; 2e-2 covers the approximate bezier solve.
  for (const Case& c : cases) EXPECT_NEAR(skel_sample(*c.keys, c.time)[0], c.want, 2e-2) << c.time;
  // An empty key list yields all four values zero.
  auto none = skel_sample({}, 1);
  EXPECT_EQ(none[0] + none[1] + none[2] + none[3], 0);
}

// The bone initializer is positional: name, parent index, x, y, rotation, scaleX, scaleY, two more
// values, length, inheritRotation, inheritScale.
TEST(SkeletonPose, SetupPoseResetsBonesSlotsAndOrderButNotTheSkin) {
  Rig rig(2, 2);
  rig.data->bones[1] = {"arm", 0, 3, 4, 30, 2, 1, 5, 0, 10, true, true};
  rig.data->slots[1].attachment = "hand";
  rig.data->slots[1].color = {1, 0, 0, 1};
  rig.Ready();
  rig.pose.bones[1].rotation = 99;
  rig.pose.drawOrder[0] = 1;
  rig.pose.skin = 2;
  // A second SetupPose restores bones, attachments, colours and the identity draw order, but
  // leaves the chosen skin index at 2.
  Skeleton_SetupPose(&rig.pose, rig.data);
  EXPECT_EQ(rig.pose.bones[1].rotation, 30);
  EXPECT_EQ(rig.pose.bones[1].scaleX, 2);
  EXPECT_EQ(rig.pose.bones[1].x, 3);
  EXPECT_EQ(rig.pose.attachments[1], "hand");
  EXPECT_EQ(rig.pose.colors[1][1], 0);
  EXPECT_EQ(rig.pose.drawOrder[0], 0);
  EXPECT_EQ(rig.pose.skin, 2);
}

// Skeleton_Apply takes the animation index, the time and a mix from 0 to 1.
TEST(SkeletonPose, RotationTakesTheShorterWayAndAlphaCrossfades) {
  Rig rig(1, 0);
  rig.AddAnimation({{Skel_Timeline_Kind::Rotate, 0, rig.Keys({Key(0, 350)})}});
  rig.AddAnimation({{Skel_Timeline_Kind::Translate, 0, rig.Keys({Key(0, 10, -4)})},
                    {Skel_Timeline_Kind::Scale, 0, rig.Keys({Key(0, 3, 2)})}});
  rig.Ready();
  rig.pose.bones[0].rotation = -5;
  // From -5, the key 350 is reached by wrapping the difference 355 to -5, so full mix lands on -10
  // instead of turning 355 degrees.
  Skeleton_Apply(&rig.pose, rig.data, 0, 0, 1);
  EXPECT_NEAR(rig.pose.bones[0].rotation, -10, 1e-4);

  Skeleton_SetupPose(&rig.pose, rig.data);
  // Half mix moves from the setup values halfway to the key: x 0 to 10 gives 5, y 0 to -4 gives
  // -2, scale 1 to 3 gives 2, and 1 to 2 gives 1.5.
  Skeleton_Apply(&rig.pose, rig.data, 1, 0, 0.5f);
  EXPECT_NEAR(rig.pose.bones[0].x, 5, 1e-5);
  EXPECT_NEAR(rig.pose.bones[0].y, -2, 1e-5);
  EXPECT_NEAR(rig.pose.bones[0].scaleX, 2, 1e-5);
  EXPECT_NEAR(rig.pose.bones[0].scaleY, 1.5f, 1e-5);

  // Indices outside the model do nothing.
  Skeleton_Apply(&rig.pose, rig.data, 2, 0, 1);
  Skeleton_Apply(&rig.pose, rig.data, -1, 0, 1);
  EXPECT_NEAR(rig.pose.bones[0].x, 5, 1e-5);
}

// Attachment and draw-order keys do not blend; they switch only when the mix is at least 0.5 and
// the time has reached the key.
TEST(SkeletonPose, AttachmentAndDrawOrderKeysNeedHalfTheMix) {
  Rig rig(1, 3);
  Skel_Key show = Key(0.5f, 0);
  show.name = "open";
  Skel_Key reorder = Key(0.5f, 0);
  reorder.order = rig.Order({2, 0, 1});
  Skel_Key shortOrder = Key(1, 0);
  shortOrder.order = rig.Order({1, 0});
  Skel_Animation& anim = rig.AddAnimation({{Skel_Timeline_Kind::Attachment, 1, rig.Keys({show})}});
  // Draw-order keys live on the animation itself, not in a timeline; the second key lists only two
  // of the three slots.
  anim.drawOrder = rig.Keys({reorder, shortOrder});
  rig.Ready();
  // Set after Ready so the setup pose does not overwrite it; the slot's data has no attachment.
  rig.pose.attachments[1] = "closed";

  Skeleton_Apply(&rig.pose, rig.data, 0, 0.2f, 1);  // before the first keys
  EXPECT_EQ(rig.pose.attachments[1], "closed");
  EXPECT_EQ(rig.pose.drawOrder[0], 0);
  // A mix of 0.4 is below the threshold, so nothing switches even though time 0.7 is past both 0.5
  // keys.
  Skeleton_Apply(&rig.pose, rig.data, 0, 0.7f, 0.4f);
  EXPECT_EQ(rig.pose.attachments[1], "closed");
  EXPECT_EQ(rig.pose.drawOrder[0], 0);
  Skeleton_Apply(&rig.pose, rig.data, 0, 0.7f, 0.5f);
  EXPECT_EQ(rig.pose.attachments[1], "open");
  EXPECT_EQ((std::vector<int64_t>(rig.pose.drawOrder.begin(), rig.pose.drawOrder.end())),
            (std::vector<int64_t>{2, 0, 1}));
  Skeleton_Apply(&rig.pose, rig.data, 0, 1.5f, 1);  // too short: the setup order
  EXPECT_EQ((std::vector<int64_t>(rig.pose.drawOrder.begin(), rig.pose.drawOrder.end())),
            (std::vector<int64_t>{0, 1, 2}));
}

// The key colour is (1,0,0,1) and the slot's setup colour is white, so half mix takes green from 1
// to 0.5 while red and alpha stay 1.
TEST(SkeletonPose, ColorKeysBlendTowardsTheKeyColour) {
  Rig rig(1, 1);
  Skel_Key red = Key(0, 1);
  red.v[3] = 1;
  rig.AddAnimation({{Skel_Timeline_Kind::Color, 0, rig.Keys({red})}});
  rig.Ready();
  Skeleton_Apply(&rig.pose, rig.data, 0, 0, 0.5f);
  EXPECT_NEAR(rig.pose.colors[0][0], 1, 1e-6);
  EXPECT_NEAR(rig.pose.colors[0][1], 0.5f, 1e-6);
  EXPECT_NEAR(rig.pose.colors[0][3], 1, 1e-6);
}

// The root sits at (10,20), turned 90 degrees and scaled by 2; both children sit 5 along the
// parent's x axis.
TEST(SkeletonPose, WorldTransformsFollowParentsAndInheritance) {
  Rig rig(3, 0);
  rig.data->bones[0] = {"root", -1, 10, 20, 90, 2, 2, 0, 0, 0, true, true};
  rig.data->bones[1] = {"free", 0, 5, 0, 0, 1, 1, 0, 0, 0, false, true};
  rig.data->bones[2] = {"child", 0, 5, 0, 0, 1, 1, 0, 0, 0, true, true};
  rig.Ready();
  rig.World();
  const Skel_BonePose& root = rig.pose.bones[0];
  EXPECT_NEAR(root.wx, 10, 1e-5);
  EXPECT_NEAR(root.wy, 20, 1e-5);
  // Turned by 90 degrees: +x maps to +y (clockwise on screen), scaled by 2.
  EXPECT_NEAR(root.a, 0, 1e-5);
  EXPECT_NEAR(root.c, 2, 1e-5);
  // Parent's x axis is (0,2) per unit, so local (5,0) becomes (0,10) and the world origin (10,30).
  for (int i : {1, 2}) {  // the origin follows the full parent transform
    EXPECT_NEAR(rig.pose.bones[i].wx, 10, 1e-4);
    EXPECT_NEAR(rig.pose.bones[i].wy, 30, 1e-4);
  }
  // With inheritRotation false this bone's matrix comes out as the identity, even though
  // inheritScale is true.
  const Skel_BonePose& free = rig.pose.bones[1];
  EXPECT_NEAR(free.a, 1, 1e-5);
  EXPECT_NEAR(free.b, 0, 1e-5);
  EXPECT_NEAR(free.c, 0, 1e-5);
  EXPECT_NEAR(free.d, 1, 1e-5);
  EXPECT_NEAR(WorldRotation(rig.pose.bones[2]), 90, 1e-3);
  EXPECT_NEAR(std::hypot(rig.pose.bones[2].a, rig.pose.bones[2].c), 2, 1e-5);

  // Not inheriting scale keeps the parent's turn at unit size.
  rig.data->bones[1].inheritRotation = true;
  rig.data->bones[1].inheritScale = false;
  rig.World();
  EXPECT_NEAR(WorldRotation(free), 90, 1e-3);
  EXPECT_NEAR(std::hypot(free.a, free.c), 1, 1e-5);
}

// The arm points along +x and the target lies on +y, so a full aim would be 90 degrees; a mix of
// 0.5 gives 45. The target bone is left unturned.
TEST(SkeletonPose, OneBoneIKTurnsByTheMix) {
  Rig rig(2, 0);
  rig.data->bones[0] = {"arm", -1, 0, 0, 0, 1, 1, 0, 0, 10, true, true};
  rig.data->bones[1] = {"target", -1, 0, 50, 0, 1, 1, 0, 0, 0, true, true};
  rig.data->ik = Skel_NewArray<Skel_IK>(rig.data, 1);
  rig.data->ik[0].bones = rig.Order({0});
  rig.data->ik[0].target = 1;
  rig.data->ik[0].mix = 0.5f;
  rig.Ready();
  // World transforms must exist before SolveIK, which reads them and writes local rotations.
  rig.World();
  Skeleton_SolveIK(&rig.pose, rig.data);
  EXPECT_NEAR(rig.pose.bones[0].rotation, 45, 1e-3);
  EXPECT_NEAR(rig.pose.bones[1].rotation, 0, 1e-6);
}

TEST(SkeletonPose, TwoBoneIKReachesBendsAndStraightens) {
  auto solve = [](bool bendPositive, float tx, float ty) {
    Rig rig(3, 0);
    rig.data->bones[0] = {"upper", -1, 0, 0, 0, 1, 1, 0, 0, 10, true, true};
    rig.data->bones[1] = {"lower", 0, 10, 0, 0, 1, 1, 0, 0, 10, true, true};
    rig.data->bones[2] = {"target", -1, tx, ty, 0, 1, 1, 0, 0, 0, true, true};
    rig.data->ik = Skel_NewArray<Skel_IK>(rig.data, 1);
    rig.data->ik[0].bones = rig.Order({0, 1});
    rig.data->ik[0].target = 2;
    rig.data->ik[0].bendPositive = bendPositive;
    rig.Ready();
    rig.World();
    Skeleton_SolveIK(&rig.pose, rig.data);
    // The solver writes local rotations, so World runs again before the tip is read from the world
    // matrix.
    rig.World();
    const Skel_BonePose& lower = rig.pose.bones[1];
    // The chain's tip, and the side of the joint off the line to the target.
    std::array<float, 3> out = {lower.wx + lower.a * 10, lower.wy + lower.c * 10,
                                tx * lower.wy - ty * lower.wx};
    return out;
  };
  auto reach = solve(true, 12, 8);
  EXPECT_NEAR(reach[0], 12, 1e-2);
  EXPECT_NEAR(reach[1], 8, 1e-2);
  auto other = solve(false, 12, 8);
  EXPECT_NEAR(other[0], 12, 1e-2);
  EXPECT_NEAR(other[1], 8, 1e-2);
  EXPECT_LT(reach[2] * other[2], 0);  // the joints lie on opposite sides
  // The target at 100 exceeds the reach of 20, so the chain lies straight along +y and the tip
  // ends at (0,20).
  auto far = solve(true, 0, 100);     // out of reach: straight towards the target
  EXPECT_NEAR(far[0], 0, 1e-2);
  EXPECT_NEAR(far[1], 20, 1e-2);
}

// Each constraint has one defect: bone -1, a chain holding 7, target 9, or mix 0. With the target
// at y = 40, any applied constraint would turn bone 0.
TEST(SkeletonPose, IKWithBonesOutsideTheModelIsSkipped) {
  Rig rig(2, 0);
  rig.data->ik = Skel_NewArray<Skel_IK>(rig.data, 4);
  rig.data->ik[0].bones = rig.Order({-1});
  rig.data->ik[0].target = 1;
  rig.data->ik[1].bones = rig.Order({0, 7});
  rig.data->ik[1].target = 1;
  rig.data->ik[2].bones = rig.Order({0});
  rig.data->ik[2].target = 9;
  rig.data->ik[3].bones = rig.Order({0});
  rig.data->ik[3].target = 1;
  rig.data->ik[3].mix = 0;
  rig.data->bones[1].y = 40;
  rig.Ready();
  rig.World();
  Skeleton_SolveIK(&rig.pose, rig.data);
  EXPECT_EQ(rig.pose.bones[0].rotation, 0);
}

// Event keys sit at 0, 0.05, 0.5 and 0.95; only their names matter.
TEST(SkeletonPose, EventsAcrossALoop) {
  Rig rig(1, 0);
  Skel_Animation& anim = rig.AddAnimation({});
  std::vector<Skel_Key> events = {Key(0, 0), Key(0.05f, 0), Key(0.5f, 0), Key(0.95f, 0)};
  const char* names[] = {"zero", "early", "middle", "late"};
  for (size_t i = 0; i < events.size(); ++i) events[i].name = names[i];
  anim.events = rig.Keys(events);
  std::pmr::monotonic_buffer_resource memory;
  auto names_of = [&](float prev, float cur) {
    std::vector<std::string_view> out;
    for (const Skel_Key& key : Skeleton_EventsBetween(&anim, prev, cur, &memory)) out.push_back(key.name);
    return out;
  };
  // When cur is below prev the query wraps: keys after 0.9 and keys up to 0.1, including the one
  // at 0, returned in stored key order.
  EXPECT_EQ(names_of(0.9f, 0.1f), (std::vector<std::string_view>{"zero", "early", "late"}));
  // The range excludes prev and includes cur: 0 excludes the key at 0, and (0.4, 0.5] catches the
  // one at 0.5.
  EXPECT_EQ(names_of(0, 0.1f), (std::vector<std::string_view>{"early"}));
  EXPECT_EQ(names_of(0.4f, 0.5f), (std::vector<std::string_view>{"middle"}));
  EXPECT_TRUE(names_of(0.5f, 0.5f).empty());
  // A null animation yields an empty list.
  EXPECT_TRUE(Skeleton_EventsBetween(nullptr, 0, 1, &memory).empty());
}
