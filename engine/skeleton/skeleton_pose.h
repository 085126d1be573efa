#pragma once
// Posing a skeleton: the setup pose, sampling keys, applying an animation with
// a mix weight (the crossfade), world transforms, IK and the event keys a time
// step crossed. Everything works in skeleton space and allocates nothing but
// the event list.

#include <array>
#include <memory_resource>
#include <span>

#include "engine/skeleton/skeleton_data.h"

// An angle difference in degrees brought into -180…180 (both ends kept).
float skel_wrap(float degrees);

// Resets bones, attachments, colours and draw order from the model; the skin
// is kept.
void Skeleton_SetupPose(Skeleton_Pose* pose, const Skeleton_Data* data);
// The keys' four values at a time (linear, stepped or Bezier between keys).
std::array<float, 4> skel_sample(std::span<const Skel_Key> keys, float time);
// Blends one animation at a time into the pose with weight alpha (0 to 1).
void Skeleton_Apply(Skeleton_Pose* pose, const Skeleton_Data* data, int64_t animation, float time, float alpha);
// World transforms of every bone, roots placed at origin with the given scale.
void skel_world(Skeleton_Pose* pose, const Skeleton_Data* data, Skel_Vec2 origin, Skel_Vec2 scale);
// Solves the IK constraints in order from the last world transforms, changing
// local rotations only.
void Skeleton_SolveIK(Skeleton_Pose* pose, const Skeleton_Data* data);
// The event keys crossed going from prev to cur (cur < prev: the time wrapped
// round a loop), copied in key order with the given allocator.
std::pmr::vector<Skel_Key> Skeleton_EventsBetween(const Skel_Animation* animation, float prev, float cur,
                                                  std::pmr::memory_resource* memory);
