#pragma once
// What the files of the physics adapter share behind physics_world.h: the
// slot tables, the listeners and the event buffer, and the conversions
// between pixels and Box2D's metres. Only engine/physics includes it.

#include <box2d/box2d.h>
#include <box2d/b2_distance.h>

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/physics/physics_world.h"

// One shape or chain: up to three fixtures (a capsule is a box and two
// circles) on one body.
inline constexpr int PHYSICS_SLOT_FIXTURES = 3;

struct PhysicsShapeSlot {
  bool WantsPreSolve() const { return live && (def.enablePreSolveEvents || def.tangentSpeed != 0); }
  b2Fixture* fixtures[PHYSICS_SLOT_FIXTURES] = {};
  float densityFactor[PHYSICS_SLOT_FIXTURES] = {1, 1, 1};  // share of the shape's density per fixture
  int fixtureCount = 0;
  uint32_t generation = 0;
  bool live = false;
  PhysicsBodyId body;
  PhysicsGeometryType type = PhysicsGeometryType::None;
  PhysicsShapeDef def;
};

struct PhysicsJointSlot {
  b2Joint* joint = nullptr;
  uint32_t generation = 0;
};

enum class PhysicsEventKind : uint8_t { SensorBegin, SensorEnd, ContactBegin, ContactEnd };

// A buffered event: for sensors `a` is the sensor shape and `b` the visitor.
struct PhysicsEvent {
  PhysicsEventKind kind;
  PhysicsShapeId a;
  PhysicsShapeId b;
};

class PhysicsDestructionListener : public b2DestructionListener {
 public:
  explicit PhysicsDestructionListener(PhysicsWorld* physics) : physics_(physics) {}
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture* fixture) override;

 private:
  PhysicsWorld* physics_;
};

class PhysicsContactListener : public b2ContactListener {
 public:
  explicit PhysicsContactListener(PhysicsWorld* physics) : physics_(physics) {}
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

 private:
  void record(b2Contact* contact, bool begin);
  // Whether the contact is between solid shapes and one of them is a one-way
  // platform's; `up` is then the platform's up direction, `platformIsA` its side.
  bool one_way(b2Contact* contact, Vector2* up, bool* platformIsA) const;
  PhysicsWorld* physics_;
};

struct PhysicsPairHash {
  size_t operator()(uint64_t key) const { return std::hash<uint64_t>()(key * 0x9E3779B97F4A7C15ull); }
};

struct PhysicsWorldInternals {
  explicit PhysicsWorldInternals(PhysicsWorld* physics) : destruction(physics), contacts(physics) {}
  std::vector<PhysicsShapeSlot> shapes;  // shapes and chains share the table
  std::vector<uint32_t> freeShapes;
  std::vector<PhysicsJointSlot> joints;
  std::vector<uint32_t> freeJoints;
  std::vector<PhysicsEvent> events;
  std::vector<PhysicsEvent> dispatching;
  std::vector<PhysicsBodyId> kinematicBodies;
  // Touching fixture pairs per shape pair, so a capsule (three fixtures) or a
  // chain (many edges) raises one begin and one end per shape pair.
  std::unordered_map<uint64_t, int, PhysicsPairHash> touching;
  // Live shapes that want the pre-solve step (one-way checks or a tangent
  // speed); while there are none it returns at once.
  int64_t preSolveShapes = 0;
  // Touching contacts with a one-way platform whose begin waits for the
  // pre-solve step to keep them, and those it let through: a body passing
  // through stays let through until it is clear and raises nothing.
  std::unordered_set<const b2Contact*> oneWayPending;
  std::unordered_set<const b2Contact*> oneWayPassing;
  // Sensor overlaps Box2D does not report (no body dynamic), found by the
  // overlap pass: (sensor shape, visitor shape) with their generations.
  struct Overlap {
    PhysicsShapeId sensor;
    PhysicsShapeId visitor;
    bool seen = false;
  };
  std::vector<Overlap> overlaps;
  PhysicsDestructionListener destruction;
  PhysicsContactListener contacts;
};

// --- Input checks ------------------------------------------------------------------

// Box2D asserts (and aborts) on coordinates that are not finite, so every
// value from outside is checked before it goes in.
inline bool phys_finite(float v) { return std::isfinite(v); }
inline bool phys_finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
template <typename... T>
bool phys_all_finite(T... values) {
  return (phys_finite(values) && ...);
}

// --- Conversions -------------------------------------------------------------------

inline b2Vec2 phys_m(const PhysicsWorld* p, Vector2 v) { return b2Vec2(v.x / p->scale, v.y / p->scale); }
inline Vector2 phys_px(const PhysicsWorld* p, b2Vec2 v) { return Vector2{v.x * p->scale, v.y * p->scale}; }
inline float phys_len_m(const PhysicsWorld* p, float px) { return px / p->scale; }

// A generation far from every earlier one, for a new slot: handles kept from
// a destroyed world never match a slot of a later world.
uint32_t PhysicsInternal_FreshGeneration();

// A free slot of a table (a released one first), as a 0-based index.
template <typename Slot>
uint32_t PhysicsInternal_TakeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeSlots) {
  if (!freeSlots.empty()) {
    uint32_t index = freeSlots.back();
    freeSlots.pop_back();
    return index;
  }
  slots.push_back({});
  slots.back().generation = PhysicsInternal_FreshGeneration();
  return (uint32_t)slots.size() - 1;
}

b2Body* PhysicsInternal_Body(const PhysicsWorld* physics, PhysicsBodyId id);
PhysicsShapeSlot* PhysicsInternal_Shape(const PhysicsWorld* physics, PhysicsShapeId id);
PhysicsShapeId PhysicsInternal_ShapeIdOf(const PhysicsWorld* physics, const b2Fixture* fixture);
b2Joint* PhysicsInternal_Joint(const PhysicsWorld* physics, PhysicsJointId id);
PhysicsJointId PhysicsInternal_AddJoint(PhysicsWorld* physics, b2Joint* joint);
// The filter that goes into Box2D: the low 16 bits of the layer words.
b2Filter PhysicsInternal_Filter(PhysicsFilter filter);
