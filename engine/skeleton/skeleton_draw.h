#pragma once
// Skeleton drawing pieces (SkeletonNode_Render itself is declared with the
// node): slot colours, weighted and plain meshes, and the pose's bounds.

#include <span>

#include <raylib.h>

#include "engine/skeleton/skeleton_data.h"

// The slot's pose colour times the node's tint, each channel clamped to 0…1
// and truncated to a byte.
Color Skeleton_SlotColour(const Skel_Color& pose, Color tint);
// A mesh's vertices in skeleton space, one per entry of `out` (at most one per
// texture coordinate): weighted vertices from their bones' posed world values,
// plain ones through the slot's `bone`. A bone outside the pose adds nothing.
void Skeleton_MeshPositions(const Skel_Mesh& mesh, const Skeleton_Pose& pose, const Skel_BonePose& bone,
                            std::span<Vector2> out);
// Sends a mesh attachment's triangles to the current rlgl batch, in skeleton
// space; `bone` is the slot's bone (unweighted meshes follow it alone). A
// triangle whose area has the opposite sign of `facing` (the sign the current
// transforms give to areas) is sent with two corners swapped, so culling
// never drops it.
void skel_draw_mesh(const Skel_Mesh& mesh, const Skeleton_Pose& pose, const Skel_BonePose& bone, Color colour,
                    float facing);
// The box round every bone's origin and tip, 48 units wider on each side, in
// skeleton space; (0, 0, 0, 0) without bones.
Rectangle Skeleton_PoseBounds(const Skeleton_Pose& pose, const Skeleton_Data& data);
