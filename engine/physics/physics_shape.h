#pragma once
// Collision shapes of the body, area and character kinds, and the collision
// layers they sit on.

#include <cstdint>
#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/physics/physics_types.h"
#include "engine/base/reflect.h"

enum class PhysicsShapeType : int64_t { Circle, Capsule, Box, RoundedBox, Polygon, Segment, Chain };
TOVEK_DECLARE_TYPE(PhysicsShapeType);

enum class CollisionLayer : int64_t {
  Layer1,
  Layer2,
  Layer3,
  Layer4,
  Layer5,
  Layer6,
  Layer7,
  Layer8,
  Layer9,
  Layer10,
  Layer11,
  Layer12,
  Layer13,
  Layer14,
  Layer15,
  Layer16,
};
TOVEK_DECLARE_TYPE(CollisionLayer);
using CollisionLayers = BitSet<CollisionLayer>;
inline constexpr uint64_t COLLISION_ALL_LAYERS = 0xFFFF;

inline constexpr int PHYSICS_SHAPE_MAX_VERTICES = 8;

// One collision shape, in the owning node's local space (pixels, degrees).
struct PhysicsShape {
  explicit PhysicsShape(std::pmr::memory_resource* memory) : chainPoints(memory) {}
  PhysicsShapeId shapeId;  // live shape; none = 0, never saved
  PhysicsChainId chainId;  // live chain; none = 0, never saved
  PhysicsShapeType type = PhysicsShapeType::Circle;
  Vector2 offset{};
  float rotation = 0;
  float radius = 0;
  Vector2 size{};
  float cornerRadius = 0;
  Vector2 point1{};
  Vector2 point2{};
  Vector2 vertices[PHYSICS_SHAPE_MAX_VERTICES] = {};
  int64_t vertexCount = 0;
  std::pmr::vector<Vector2> chainPoints;  // owned by the shape
  bool isLoop = false;
  float density = 0;
  float friction = 0;
  float restitution = 0;
  float rollingResistance = 0;
  float tangentSpeed = 0;
  bool isSensor = false;
  bool enableSensorEvents = false;
  bool enableContactEvents = false;
  bool enableHitEvents = false;
  bool enablePreSolveEvents = false;
  CollisionLayers categoryLayers;
  CollisionLayers maskLayers;
  int64_t groupIndex = 0;
  int64_t syncedHash = 0;  // hash of the fields last pushed to the physics world
};
TOVEK_DECLARE_TYPE(PhysicsShape);

// The template every creator of a shape starts from: a 20-radius, 4-vertex
// shape of density 1 on Layer1 that collides with all sixteen layers; the
// creator sets the type and size.
PhysicsShape PhysicsShape_Default(std::pmr::memory_resource* memory, PhysicsShapeType type, Vector2 size);

// A copy of the shape with a node scale applied (both 0 counts as 1):
// offsets, points and vertices by the signed scale, sizes by its magnitude,
// the radius by the larger magnitude (a capsule's by x), the corner radius by
// the smaller; a mirroring scale turns the rotation round. The copy's chain
// points come from `memory`.
PhysicsShape PhysicsShape_Scaled(const PhysicsShape& shape, Vector2 scale, std::pmr::memory_resource* memory);
