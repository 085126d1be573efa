#pragma once
// Handles of the physics world's objects. A handle names a slot and the
// slot's generation; it is valid while the slot still holds that generation,
// so a handle to a destroyed body reads as invalid. All zero means none.

#include <cstdint>

#include <raylib.h>

struct PhysicsBodyId {
  uint32_t index = 0;  // 1-based slot; 0 = none
  uint32_t generation = 0;
  bool operator==(const PhysicsBodyId&) const = default;
};

struct PhysicsShapeId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const PhysicsShapeId&) const = default;
};

struct PhysicsChainId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const PhysicsChainId&) const = default;
};

struct PhysicsJointId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const PhysicsJointId&) const = default;
};

struct PhysicsWorldId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const PhysicsWorldId&) const = default;
};

// A rotation as cosine and sine.
struct PhysicsRot {
  float c = 1;
  float s = 0;
};

// One plane pushing a moving capsule away: the capsule may move by `delta`
// while dot(normal, delta) >= offset. The solver accumulates `push` up to
// `pushLimit`; `clipVelocity` lets velocity clipping use the plane.
struct PhysicsCollisionPlane {
  Vector2 normal{};
  float offset = 0;
  float pushLimit = 0;
  float push = 0;
  bool clipVelocity = false;
};
