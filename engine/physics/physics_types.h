#pragma once
// Handles of the physics world's objects. A handle names a slot and the
// slot's generation; it is valid while the slot still holds that generation,
// so a handle to a destroyed body reads as invalid. All zero means none.

#include <cstdint>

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
