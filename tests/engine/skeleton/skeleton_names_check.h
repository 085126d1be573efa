#pragma once
// What both skeleton readers must give for the same rig of repeated names:
// bones a, b (parent a), a (parent b), c (parent d, which comes later), d
// (parent a); slots s on a, s on d, t on an unknown bone; an IK targeting b;
// an animation turning bone a and colouring slot s.

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "engine/skeleton/skeleton_data.h"

inline void ExpectFirstOfEqualNamesAndParentsOnlyBefore(const Skeleton_Data* data) {
  std::vector<int64_t> parents;
  for (const Skel_Bone& bone : data->bones) parents.push_back(bone.parent);
  EXPECT_EQ(parents, (std::vector<int64_t>{-1, 0, 1, -1, 0}));
  std::vector<int64_t> slotBones;
  for (const Skel_Slot& slot : data->slots) slotBones.push_back(slot.bone);
  EXPECT_EQ(slotBones, (std::vector<int64_t>{0, 4, 0}));
  ASSERT_EQ(data->ik.size(), 1u);
  EXPECT_EQ(data->ik[0].target, 1);
  ASSERT_EQ(data->animations.size(), 1u);
  const Skel_Animation& w = data->animations[0];
  ASSERT_EQ(w.timelines.size(), 2u);
  EXPECT_EQ(w.timelines[0].target, 0);  // bone "a": the first
  EXPECT_EQ(w.timelines[1].target, 0);  // slot "s": the first
}

// The items of a span as a vector, for comparing.
template <typename T>
std::vector<T> List(std::span<T> items) {
  return std::vector<T>(items.begin(), items.end());
}
