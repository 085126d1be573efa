/*
 * Connects the engine to a Box2D world: callers work in pixels and degrees, and the world's
 * `scale` (its length units per metre) converts to Box2D's metres and radians. Bodies, shapes and
 * joints are reached through handles made of a slot and a generation, and each Box2D object's user
 * data holds its 1-based slot index so the listeners can map it back. While a step runs, the
 * contact listener collects begin and end events in `internals->events`. `PhysicsWorld_Step` then
 * adds sensor overlaps that Box2D misses for kinematic bodies and hands every event to area and
 * body nodes. `PhysicsWorld_Init` must run before any other call on a world, and
 * `PhysicsWorld_Destroy` drops all of its slots at once.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "engine/core/events.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_nodes.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/static_body_node.h"
#include "engine/core/services.h"

// Layer names by 0-based index. `Physics_LayerByName` answers with index + 1 and uses 0 for "no
// such layer". The service shutdown clears them.
std::string collisionLayerNames[PHYSICS_LAYER_COUNT];

namespace {

// The fallback world for `Physics_WorldOf` and for node pausing. The first `PhysicsWorld_Init`
// sets it when it is unset, and destroying that world clears it.
PhysicsWorld* currentPhysics = nullptr;
// Rises on each init, so a world that is destroyed and initialised again gets a new `worldId`
// generation. The index is always 1.
uint32_t nextWorldGeneration = 0;
// One-way platforms and their world up directions.
std::unordered_map<const Node*, Vector2> oneWayBodies;
// When each kind of rejected value was last logged (Time_MonotonicNs).
std::unordered_map<std::string_view, int64_t> rejectLogged;

// Resolves a body handle. A missing world, index 0, an index past the table or a stale generation
// all give null. Example: handle {3, 5} reads `bodies[2]`; once a destroy has raised that slot to
// generation 6, the same handle gives null.
b2Body* body_of(const PhysicsWorld* p, PhysicsBodyId id) {
  if (!p || !p->world || id.index == 0 || id.index > p->bodies.size()) return nullptr;
  const PhysicsBodySlot& slot = p->bodies[id.index - 1];
  return slot.generation == id.generation ? slot.body : nullptr;
}

// The slot index a fixture's user data holds (1-based), or 0.
uint32_t slot_index_of(const b2Fixture* fixture) { return (uint32_t)const_cast<b2Fixture*>(fixture)->GetUserData().pointer; }

float to_radians(float degrees) { return degrees * PHYSICS_DEG_TO_RAD; }

}  // namespace

PhysicsWorld::PhysicsWorld() = default;
// `PhysicsWorld_Destroy` runs only while a Box2D world exists, so an object that was never
// initialised, or was already destroyed, is simply freed.
PhysicsWorld::~PhysicsWorld() {
  if (world) PhysicsWorld_Destroy(this);
}

// An exact zero angle returns the exact identity instead of going through cos and sin.
PhysicsRot DegreesToRot(float degrees) {
  if (degrees == 0.0f) return PhysicsRot{1, 0};
  float r = degrees * PHYSICS_DEG_TO_RAD;
  return PhysicsRot{std::cos(r), std::sin(r)};
}

PhysicsWorld* Physics_Current() { return currentPhysics; }
void Physics_SetCurrent(PhysicsWorld* physics) { currentPhysics = physics; }

// Precedence: the explicit context's game, then the node's own context's game, then the current
// world. The result is null when none of these exists.
PhysicsWorld* Physics_WorldOf(const Node* node, const GameContext* ctx) {
  if (ctx && ctx->game) return &ctx->game->physicsWorld;
  if (node && node->gameContext && node->gameContext->game) return &node->gameContext->game->physicsWorld;
  return currentPhysics;
}

// --- Internals shared with the other adapter files ---------------------------------

bool Physics_Reject(const char* what) {
  // A bad value tends to come back every frame: one line per second and kind.
  const int64_t now = Time_MonotonicNs();
  // Keys compare by text, so every call site passing the same label shares one throttle. Example:
  // "force" is logged at 0 s, rejected silently at 0.5 s and logged again at 1.2 s.
  auto it = rejectLogged.find(what);
  if (it == rejectLogged.end() || now - it->second >= 1'000'000'000) {
    rejectLogged[what] = now;
    Log_Error("[Physics] %s: a value is not a finite number; ignored", what);
  }
  // Always false, so a caller can hand back the result of a rejected set-up directly.
  return false;
}

// One counter shared by every world and every caller. Each call returns 4096 more than the one
// before, starting at 4096, and wraps when the 32-bit value overflows.
uint32_t PhysicsInternal_FreshGeneration() {
  static uint32_t seed = 0;
  seed += 1u << 12;
  return seed;
}

b2Body* PhysicsInternal_Body(const PhysicsWorld* p, PhysicsBodyId id) { return body_of(p, id); }

// Shape slots are reset to not live when their fixtures die, so the `live` flag is checked besides
// the generation.
PhysicsShapeSlot* PhysicsInternal_Shape(const PhysicsWorld* p, PhysicsShapeId id) {
  if (!p || !p->internals || id.index == 0 || id.index > p->internals->shapes.size()) return nullptr;
  PhysicsShapeSlot& slot = p->internals->shapes[id.index - 1];
  return slot.live && slot.generation == id.generation ? &slot : nullptr;
}

// Rebuilds a handle from a fixture's user data, using the slot's current generation. Fixtures
// outside the table, or whose slot is no longer live, give the empty handle. `p` must be non-null.
PhysicsShapeId PhysicsInternal_ShapeIdOf(const PhysicsWorld* p, const b2Fixture* fixture) {
  uint32_t index = slot_index_of(fixture);
  if (!p->internals || index == 0 || index > p->internals->shapes.size()) return {};
  const PhysicsShapeSlot& slot = p->internals->shapes[index - 1];
  if (!slot.live) return {};
  return PhysicsShapeId{index, slot.generation};
}

b2Joint* PhysicsInternal_Joint(const PhysicsWorld* p, PhysicsJointId id) {
  if (!p || !p->internals || id.index == 0 || id.index > p->internals->joints.size()) return nullptr;
  const PhysicsJointSlot& slot = p->internals->joints[id.index - 1];
  return slot.generation == id.generation ? slot.joint : nullptr;
}

// A null joint gives the empty handle. Raising the generation makes handles to an earlier occupant
// of a reused slot fail. The 1-based index is stored in the joint so `SayGoodbye` can find its
// slot.
PhysicsJointId PhysicsInternal_AddJoint(PhysicsWorld* p, b2Joint* joint) {
  if (!joint) return {};
  PhysicsWorldInternals& in = *p->internals;
  uint32_t index = PhysicsInternal_TakeSlot(in.joints, in.freeJoints);
  PhysicsJointSlot& slot = in.joints[index];
  slot.joint = joint;
  ++slot.generation;
  joint->GetUserData().pointer = index + 1;
  return PhysicsJointId{index + 1, slot.generation};
}

// Box2D's filter fields are 16 bits wide. Category and mask keep their low 16 bits, and the group
// is clamped rather than truncated. Example: group 40000 becomes 32767, and category 0x1FFFF
// becomes 0xFFFF.
b2Filter PhysicsInternal_Filter(PhysicsFilter filter) {
  b2Filter f;
  f.categoryBits = (uint16)(filter.categoryBits & 0xFFFF);
  f.maskBits = (uint16)(filter.maskBits & 0xFFFF);
  f.groupIndex = (int16)std::clamp<int32_t>(filter.groupIndex, INT16_MIN, INT16_MAX);
  return f;
}

// --- Listeners -----------------------------------------------------------------------

void PhysicsDestructionListener::SayGoodbye(b2Joint* joint) {
  // Box2D calls this for joints it destroys implicitly, such as when one of their bodies goes. A
  // joint whose user data points at a slot holding a different joint is ignored.
  PhysicsWorldInternals& in = *physics_->internals;
  uint32_t index = (uint32_t)joint->GetUserData().pointer;
  if (index == 0 || index > in.joints.size() || in.joints[index - 1].joint != joint) return;
  PhysicsJointSlot& slot = in.joints[index - 1];
  slot.joint = nullptr;
  ++slot.generation;  // the node's joint handle now reads as invalid
  in.freeJoints.push_back(index - 1);
}

// One shape slot may own several fixtures. The fixture must be one of them, so a slot that was
// reused meanwhile is left alone.
void PhysicsDestructionListener::SayGoodbye(b2Fixture* fixture) {
  PhysicsWorldInternals& in = *physics_->internals;
  uint32_t index = slot_index_of(fixture);
  if (index == 0 || index > in.shapes.size()) return;
  PhysicsShapeSlot& slot = in.shapes[index - 1];
  if (!slot.live) return;
  bool mine = false;
  for (int i = 0; i < slot.fixtureCount; ++i) mine = mine || slot.fixtures[i] == fixture;
  if (!mine) return;
  // The first fixture of a slot to go releases the whole slot; Box2D takes the
  // others with the same body.
  if (slot.WantsPreSolve()) --in.preSolveShapes;
  // Everything but the raised generation returns to its defaults, including `live`, so later
  // goodbyes from the same slot stop at the `live` test.
  slot = PhysicsShapeSlot{.generation = slot.generation + 1};
  in.freeShapes.push_back(index - 1);
}

namespace {

// Example: `pair_key(2, 5)` is 0x0000000200000005.
uint64_t pair_key(uint32_t a, uint32_t b) { return ((uint64_t)a << 32) | b; }

}  // namespace

// Turns a Box2D begin or end into a buffered event whose first shape is the sensor, if there is
// one. Contacts whose shapes are no longer registered are dropped.
void PhysicsContactListener::record(b2Contact* contact, bool begin) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  PhysicsShapeId a = PhysicsInternal_ShapeIdOf(physics_, fa);
  PhysicsShapeId b = PhysicsInternal_ShapeIdOf(physics_, fb);
  if (a.index == 0 || b.index == 0) return;
  bool sensorA = fa->IsSensor(), sensorB = fb->IsSensor();
  if (sensorA && sensorB) return;  // sensors do not see each other
  PhysicsWorldInternals& in = *physics_->internals;
  bool sensor = sensorA || sensorB;
  if (sensorB) std::swap(a, b);  // sensor first
  const PhysicsShapeSlot& sa = in.shapes[a.index - 1];
  const PhysicsShapeSlot& sb = in.shapes[b.index - 1];
  // Shapes of one fixture without children touch through one contact; the
  // others need their touching fixture pairs counted.
  bool counted = sa.fixtureCount > 1 || sb.fixtureCount > 1 || fa->GetShape()->GetChildCount() > 1 ||
                 fb->GetShape()->GetChildCount() > 1;
  // A shape with several fixtures, or with a chain's child edges, gets one Box2D contact per
  // touching fixture pair. Example: a box resting on two segments of a chain gets two begins; the
  // count goes 0→1, which emits, then 1→2, which does not. The ends go 2→1 silently, then 1→0,
  // which emits and erases the entry.
  if (counted) {
    // Sensor pairs keep their sensor-then-visitor order. Contact pairs are ordered by min and max
    // so both directions share one count, and bit 63 keeps contact counts apart from sensor
    // counts.
    uint64_t key = sensor ? pair_key(a.index, b.index) : pair_key(std::min(a.index, b.index), std::max(a.index, b.index));
    if (!sensor) key |= 1ull << 63;
    auto& counts = in.touching;
    int& n = counts[key];
    if (begin) {
      if (n++ != 0) return;
    } else {
      // An end with no counted begin. `operator[]` has just made an entry for it, so the entry is
      // erased and no event is raised.
      if (n <= 0) {
        counts.erase(key);
        return;
      }
      if (--n != 0) return;
      counts.erase(key);
    }
  }
  if (sensor) {
    // A sensor event needs both shapes to ask for sensor events; a contact event needs only one
    // shape to ask.
    if (!sa.def.enableSensorEvents || !sb.def.enableSensorEvents) return;
    in.events.push_back({begin ? PhysicsEventKind::SensorBegin : PhysicsEventKind::SensorEnd, a, b});
  } else {
    if (!sa.def.enableContactEvents && !sb.def.enableContactEvents) return;
    in.events.push_back({begin ? PhysicsEventKind::ContactBegin : PhysicsEventKind::ContactEnd, a, b});
  }
}

// A contact is one-way when either fixture's shape has pre-solve events on and its body's node is
// in the platform registry. Contacts involving a sensor never are. Side A is tested first, so when
// both sides are platforms, A and its `up` are used.
bool PhysicsContactListener::one_way(b2Contact* contact, Vector2* up, bool* platformIsA) const {
  if (oneWayBodies.empty() || contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) return false;
  auto side_of = [&](const b2Fixture* fixture) {
    const PhysicsShapeSlot* slot = PhysicsInternal_Shape(physics_, PhysicsInternal_ShapeIdOf(physics_, fixture));
    if (!slot || !slot->def.enablePreSolveEvents) return false;
    const Node* node = PhysicsBody_GetNode(physics_, slot->body);
    auto it = node ? oneWayBodies.find(node) : oneWayBodies.end();
    if (it == oneWayBodies.end()) return false;
    *up = it->second;
    return true;
  };
  if (side_of(contact->GetFixtureA())) {
    *platformIsA = true;
    return true;
  }
  *platformIsA = false;
  return side_of(contact->GetFixtureB());
}

// A one-way contact does not begin yet. It waits in `oneWayPending` until `PreSolve` decides
// whether it lands or passes through.
void PhysicsContactListener::BeginContact(b2Contact* contact) {
  Vector2 up;
  bool platformIsA;
  if (one_way(contact, &up, &platformIsA)) {
    physics_->internals->oneWayPending.insert(contact);
    return;
  }
  record(contact, true);
}

void PhysicsContactListener::EndContact(b2Contact* contact) {
  PhysicsWorldInternals& in = *physics_->internals;
  // A pending or passing contact never recorded a begin, so it records no end. The sum clears the
  // contact from both sets in one go.
  bool neverBegan = in.oneWayPending.erase(contact) + in.oneWayPassing.erase(contact) != 0;
  if (!neverBegan) record(contact, false);
}

// Runs for each touching, non-sensor contact during the step.
void PhysicsContactListener::PreSolve(b2Contact* contact, const b2Manifold*) {
  PhysicsWorldInternals& in = *physics_->internals;
  // Nothing here applies unless some shape wants pre-solve or a one-way contact is in flight.
  if (in.preSolveShapes == 0 && in.oneWayPending.empty() && in.oneWayPassing.empty()) return;
  // Box2D enables each contact again before `PreSolve`, so a pass-through contact is disabled on
  // every call until it ends.
  if (in.oneWayPassing.count(contact)) {
    contact->SetEnabled(false);
    return;
  }
  const PhysicsShapeSlot* sa = PhysicsInternal_Shape(physics_, PhysicsInternal_ShapeIdOf(physics_, contact->GetFixtureA()));
  const PhysicsShapeSlot* sb = PhysicsInternal_Shape(physics_, PhysicsInternal_ShapeIdOf(physics_, contact->GetFixtureB()));
  if (!sa || !sb) return;
  float tangent = sa->def.tangentSpeed + sb->def.tangentSpeed;
  // Tangent speeds are in pixels per second; Box2D's are in metres per second. Example: with a
  // scale of 50, 100 px/s becomes 2 m/s.
  if (tangent != 0) contact->SetTangentSpeed(tangent / physics_->scale);
  Vector2 up;
  bool platformIsA;
  if (one_way(contact, &up, &platformIsA)) {
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    // Example: `up` = {0, -1}, platform is A, normal {0, -1}: `along` = 1 and the contact is kept.
    // With B as the platform the normal points the other way, hence the negative test. With a unit
    // `up`, both tests keep normals within 60° of it.
    float along = manifold.normal.x * up.x + manifold.normal.y * up.y;  // the normal points from A to B
    bool keep = platformIsA ? along > 0.5f : along < -0.5f;
    if (!keep) {
      contact->SetEnabled(false);
      // Only a contact still pending, one that never landed, becomes a pass-through. A contact
      // that already landed is just switched off for this step.
      if (in.oneWayPending.erase(contact) != 0) in.oneWayPassing.insert(contact);
      return;
    }
  }
  // Kept: a one-way contact begins now (the landing), once.
  if (in.oneWayPending.erase(contact) != 0) record(contact, true);
}

// --- World ---------------------------------------------------------------------------

void PhysicsWorld_Init(PhysicsWorld* p) {
  // A world that is already live is torn down first, so init can run again.
  if (p->world) PhysicsWorld_Destroy(p);
  p->lengthUnitsPerMeter = PHYSICS_LENGTH_UNITS_PER_METER;
  p->scale = p->lengthUnitsPerMeter;
  // Pixels per second squared; positive y points down the screen.
  p->gravity = Vector2{0, 300};
  p->subStepCount = PHYSICS_DEFAULT_SUB_STEPS;
  // The thresholds and speed limits are given per metre and are stored in pixels.
  p->restitutionThreshold = PHYSICS_DEFAULT_RESTITUTION_THRESHOLD * p->lengthUnitsPerMeter;
  p->hitEventThreshold = PHYSICS_DEFAULT_HIT_EVENT_THRESHOLD * p->lengthUnitsPerMeter;
  p->contactHertz = PHYSICS_DEFAULT_CONTACT_HERTZ;
  p->contactDampingRatio = PHYSICS_DEFAULT_CONTACT_DAMPING_RATIO;
  p->maxContactPushSpeed = PHYSICS_DEFAULT_MAX_CONTACT_PUSH_SPEED * p->lengthUnitsPerMeter;
  p->maximumLinearSpeed = PHYSICS_DEFAULT_MAXIMUM_LINEAR_SPEED * p->lengthUnitsPerMeter;
  p->enableSleep = true;
  p->enableContinuous = true;
  p->enableWarmStarting = true;
  p->drawPhysicsDebug = true;
  p->paused = false;
  // The listeners live inside the internals, so these must exist before the Box2D world is given
  // them.
  p->internals = std::make_unique<PhysicsWorldInternals>(p);
  p->world = std::make_unique<b2World>(phys_m(p, p->gravity));
  p->world->SetDestructionListener(&p->internals->destruction);
  p->world->SetContactListener(&p->internals->contacts);
  PhysicsWorld_SyncSettings(p);
  // Assigned last; until then `PhysicsWorld_IsValid` is false for this world.
  p->worldId = PhysicsWorldId{1, ++nextWorldGeneration};
  // A later world does not replace the current one here; the service's `start` sets it explicitly.
  if (!currentPhysics) currentPhysics = p;
}

void PhysicsWorld_Destroy(PhysicsWorld* p) {
  if (!p) return;
  if (p->world) {
    // Box2D's destructor calls no listener; the slots are dropped wholesale.
    p->world->SetDestructionListener(nullptr);
    p->world->SetContactListener(nullptr);
  }
  p->world.reset();
  // Handles still held by nodes now fail the range check in `body_of`, because the table is empty.
  for (PhysicsBodySlot& slot : p->bodies) {
    slot.body = nullptr;
    slot.node = nullptr;
  }
  p->bodies.clear();
  p->freeBodies.clear();
  // Also drops the shape and joint tables, the event buffer and the overlap list.
  p->internals.reset();
  p->worldId = PhysicsWorldId{};
  if (currentPhysics == p) currentPhysics = nullptr;
}

bool PhysicsWorld_IsValid(const PhysicsWorld* p) { return p && p->world && p->worldId.index != 0; }

// `PhysicsWorld_Step` calls this every step, so edits to the world's fields take effect on the
// next step.
void PhysicsWorld_SyncSettings(PhysicsWorld* p) {
  if (!PhysicsWorld_IsValid(p)) return;
  // The length unit is fixed for the life of the world: every live handle's
  // geometry was converted with it.
  if (phys_finite(p->gravity)) {
    p->world->SetGravity(phys_m(p, p->gravity));
  } else {
    // The last good gravity stays in force.
    Physics_Reject("gravity");
    // The rejected field is overwritten with the world's gravity, converted back to pixels.
    b2Vec2 g = p->world->GetGravity();
    p->gravity = phys_px(p, g);
  }
  p->world->SetAllowSleeping(p->enableSleep);
  p->world->SetContinuousPhysics(p->enableContinuous);
  p->world->SetWarmStarting(p->enableWarmStarting);
}

namespace {

// Box2D 2.4.1 makes no contact unless a body is dynamic, so a static area
// never sees a kinematic body (a character mover). This pass tests the
// fixtures of kinematic bodies against sensors on non-dynamic bodies (and
// kinematic sensors against non-dynamic shapes) and feeds changes into the
// same event buffer.
struct OverlapQuery : b2QueryCallback {
  // Set by `overlap_pass` before each query: the world, the kinematic fixture and which of its
  // children is queried, and the list that collects results.
  PhysicsWorld* p;
  b2Fixture* mine;
  int32 mineChild;
  std::vector<std::pair<PhysicsShapeId, PhysicsShapeId>>* found;
  // Returning true keeps Box2D's query going. Dynamic bodies are skipped because Box2D already
  // makes contacts for them, and exactly one of the two fixtures must be a sensor.
  bool ReportFixture(b2Fixture* other) override {
    if (other->GetBody() == mine->GetBody() || other->GetBody()->GetType() == b2_dynamicBody) return true;
    bool sensorMine = mine->IsSensor(), sensorOther = other->IsSensor();
    if (sensorMine == sensorOther) return true;
    const b2Filter& fa = mine->GetFilterData();
    const b2Filter& fb = other->GetFilterData();
    // Box2D's own rule: a shared non-zero group overrides the layers, never colliding when
    // negative and always when positive; otherwise each side's mask must hold the other's
    // category.
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) {
      if (fa.groupIndex < 0) return true;
    } else if ((fa.maskBits & fb.categoryBits) == 0 || (fa.categoryBits & fb.maskBits) == 0) {
      return true;
    }
    PhysicsShapeId a = PhysicsInternal_ShapeIdOf(p, mine);
    PhysicsShapeId b = PhysicsInternal_ShapeIdOf(p, other);
    if (a.index == 0 || b.index == 0) return true;
    const b2Transform& xa = mine->GetBody()->GetTransform();
    const b2Transform& xb = other->GetBody()->GetTransform();
    bool overlap = false;
    // The query's bounds only overlap; this tests the shapes exactly, against each child of the
    // other shape.
    for (int32 c = 0; c < other->GetShape()->GetChildCount() && !overlap; ++c) {
      overlap = b2TestOverlap(mine->GetShape(), mineChild, other->GetShape(), c, xa, xb);
    }
    // Stored sensor first. Two kinematic bodies can find the same pair from both sides;
    // `overlap_pass` folds the repeat into one entry.
    if (overlap) found->push_back(sensorMine ? std::make_pair(a, b) : std::make_pair(b, a));
    return true;
  }
};

// Compares this step's overlaps against last step's list, emitting a begin for each new pair and
// an end for each pair that is gone.
void overlap_pass(PhysicsWorld* p) {
  PhysicsWorldInternals& in = *p->internals;
  if (in.kinematicBodies.empty() && in.overlaps.empty()) return;
  std::vector<std::pair<PhysicsShapeId, PhysicsShapeId>> found;
  size_t keep = 0;
  for (PhysicsBodyId id : in.kinematicBodies) {
    b2Body* body = body_of(p, id);
    if (!body) continue;
    // Compacts the list in place, dropping handles to destroyed bodies.
    in.kinematicBodies[keep++] = id;
    // A disabled body stays listed but finds nothing, so its overlaps end this pass.
    if (!body->IsEnabled()) continue;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
      for (int32 c = 0; c < f->GetShape()->GetChildCount(); ++c) {
        OverlapQuery query;
        query.p = p;
        query.mine = f;
        query.mineChild = c;
        query.found = &found;
        p->world->QueryAABB(&query, f->GetAABB(c));
      }
    }
  }
  in.kinematicBodies.resize(keep);
  for (auto& o : in.overlaps) o.seen = false;
  for (auto& [sensor, visitor] : found) {
    auto it = std::find_if(in.overlaps.begin(), in.overlaps.end(),
                           [&](const auto& o) { return o.sensor == sensor && o.visitor == visitor; });
    if (it != in.overlaps.end()) {
      it->seen = true;
      continue;
    }
    in.overlaps.push_back({sensor, visitor, true});
    const PhysicsShapeSlot* ss = PhysicsInternal_Shape(p, sensor);
    const PhysicsShapeSlot* vs = PhysicsInternal_Shape(p, visitor);
    // The begin needs both shapes to ask for sensor events, as in `record`.
    if (ss && vs && ss->def.enableSensorEvents && vs->def.enableSensorEvents) {
      in.events.push_back({PhysicsEventKind::SensorBegin, sensor, visitor});
    }
  }
  std::erase_if(in.overlaps, [&](const auto& o) {
    if (o.seen) return false;
    in.events.push_back({PhysicsEventKind::SensorEnd, o.sensor, o.visitor});
    return true;
  });
}

// The live node on the body of a shape, or nil.
Node* shape_node(const PhysicsWorld* p, PhysicsShapeId shape) {
  // Null when the shape is gone or its body's node is no longer alive.
  const PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, shape);
  if (!slot) return nullptr;
  Node* node = PhysicsBody_GetNode(p, slot->body);
  return Node_IsAlive(node) ? node : nullptr;
}

// Only these three node kinds have collision subjects; any other node gets none and is not
// notified.
EventSubject* collision_subject(Node* node, bool started) {
  if (auto* s = Node_As<StaticBodyNode>(node)) return started ? &s->onCollisionStarted : &s->onCollisionEnded;
  if (auto* d = Node_As<DynamicBodyNode>(node)) return started ? &d->onCollisionStarted : &d->onCollisionEnded;
  if (auto* m = Node_As<CharacterMoverNode>(node)) return started ? &m->onCollisionStarted : &m->onCollisionEnded;
  return nullptr;
}

EventValue node_value(Node* node) { return Node_IsAlive(node) ? EventValue{node} : EventValue{}; }

void area_refresh(AreaNode* area) {
  area->overlapCount = (int64_t)area->overlappingNodes.size();
  area->hasOverlaps = area->overlapCount > 0;
}

// `e.a` is always the sensor, because both `record` and `overlap_pass` put the sensor first. A
// visitor whose node is gone still notifies, but with an empty value and without being listed.
void dispatch_sensor(PhysicsWorld* p, const PhysicsEvent& e, GameContext* ctx) {
  auto* area = Node_As<AreaNode>(shape_node(p, e.a));
  if (!area) return;
  Node* visitor = shape_node(p, e.b);
  if (e.kind == PhysicsEventKind::SensorBegin) {
    if (visitor && std::find(area->overlappingNodes.begin(), area->overlappingNodes.end(), visitor) ==
                       area->overlappingNodes.end()) {
      area->overlappingNodes.push_back(visitor);
    }
    area_refresh(area);
    Notify(&area->onBodyEntered, area, node_value(visitor), ctx);
  } else {
    if (visitor) {
      auto it = std::find(area->overlappingNodes.begin(), area->overlappingNodes.end(), visitor);
      if (it != area->overlappingNodes.end()) {
        *it = area->overlappingNodes.back();
        area->overlappingNodes.pop_back();
      }
    }
    area_refresh(area);
    Notify(&area->onBodyExited, area, node_value(visitor), ctx);
  }
}

// Both sides hear of the contact, A first, each given the other node as its value.
void dispatch_contact(PhysicsWorld* p, const PhysicsEvent& e, GameContext* ctx) {
  bool started = e.kind == PhysicsEventKind::ContactBegin;
  Node* a = shape_node(p, e.a);
  Node* b = shape_node(p, e.b);
  if (EventSubject* subject = collision_subject(a, started)) Notify(subject, a, node_value(b), ctx);
  // A's handlers may have removed either node.
  if (!Node_IsAlive(b)) return;
  if (EventSubject* subject = collision_subject(b, started)) Notify(subject, b, node_value(a), ctx);
}

void dispatch_events(PhysicsWorld* p, GameContext* ctx) {
  PhysicsWorldInternals& in = *p->internals;
  if (in.events.empty()) return;
  // Handlers may destroy bodies, which buffers new events for the next step.
  std::vector<PhysicsEvent> batch;
  // Events raised by handlers land in the emptied buffer and are delivered after the next step.
  batch.swap(in.events);
  // Each kind in its own pass, in buffer order: sensor begins, sensor ends,
  // contact begins, contact ends.
  constexpr PhysicsEventKind ORDER[] = {PhysicsEventKind::SensorBegin, PhysicsEventKind::SensorEnd,
                                        PhysicsEventKind::ContactBegin, PhysicsEventKind::ContactEnd};
  // Example: a buffer of [ContactBegin X, SensorBegin Y, SensorEnd Z] is delivered as Y, Z, X.
  for (PhysicsEventKind kind : ORDER) {
    bool sensor = kind == PhysicsEventKind::SensorBegin || kind == PhysicsEventKind::SensorEnd;
    for (const PhysicsEvent& e : batch) {
      // A handler may destroy the world, which frees `in`; `batch` is local and stays usable until
      // this check stops the loop.
      if (!PhysicsWorld_IsValid(p)) return;
      if (e.kind != kind) continue;
      if (sensor) dispatch_sensor(p, e, ctx);
      else dispatch_contact(p, e, ctx);
    }
  }
}

// A body node on its way out of the tree must not leave its areas through the
// sensor ends Box2D reports while destroying its body (`from` onwards in the
// buffer), nor through the overlaps the kinematic pass holds for its shapes:
// both are taken out. Each area it was in keeps an empty slot for it, which
// the area's next update prunes with one "body_exited" carrying an empty
// value. The slot is cleared at once so a new node later given the same
// address is never mistaken for the one that left.
void leave_areas(PhysicsWorld* p, Node* node, const std::vector<uint32_t>& shapes, size_t from) {
  // `shapes` holds slot indices collected before the body's fixtures were destroyed. Those slots
  // have since been released and their generations raised, so events are matched by index alone.
  PhysicsWorldInternals& in = *p->internals;
  auto mine = [&](PhysicsShapeId id) { return std::find(shapes.begin(), shapes.end(), id.index) != shapes.end(); };
  std::vector<PhysicsShapeId> sensors;
  // Only events appended from `from` onwards, the ones raised while this body was destroyed, are
  // examined.
  for (size_t i = from; i < in.events.size(); ++i) {
    const PhysicsEvent& e = in.events[i];
    if (e.kind == PhysicsEventKind::SensorEnd && mine(e.b)) sensors.push_back(e.a);
  }
  in.events.erase(std::remove_if(in.events.begin() + (ptrdiff_t)from, in.events.end(),
                                 [&](const PhysicsEvent& e) { return e.kind == PhysicsEventKind::SensorEnd && mine(e.b); }),
                  in.events.end());
  std::erase_if(in.overlaps, [&](const auto& o) {
    if (!mine(o.visitor)) return false;
    sensors.push_back(o.sensor);
    return true;
  });
  for (PhysicsShapeId sensor : sensors) {
    auto* area = Node_As<AreaNode>(shape_node(p, sensor));
    if (!area) continue;
    // The node becomes a null entry, not a removal, which leaves the exit for the area's own
    // update.
    std::replace(area->overlappingNodes.begin(), area->overlappingNodes.end(), node, (Node*)nullptr);
  }
}

}  // namespace

void PhysicsWorld_Step(PhysicsWorld* p, GameContext* ctx, float dt) {
  if (!PhysicsWorld_IsValid(p)) return;
  PhysicsWorld_SyncSettings(p);
  // A dt of 0, a negative dt and NaN all fail this test and return silently; +infinity passes it
  // and is rejected next. Settings are still synced while paused.
  if (p->paused || !(dt > 0.00001f)) return;
  if (!phys_finite(dt)) {
    Physics_Reject("step time");
    return;
  }
  // The count is clamped to 1..64. Example: dt = 1/60 with 4 sub-steps runs four Box2D steps of
  // 1/240 s, then handles events once.
  int64_t steps = p->subStepCount > 0 ? std::min<int64_t>(p->subStepCount, 64) : 1;
  float h = dt / (float)steps;
  for (int64_t i = 0; i < steps; ++i) p->world->Step(h, PHYSICS_VELOCITY_ITERATIONS, PHYSICS_POSITION_ITERATIONS);
  overlap_pass(p);
  dispatch_events(p, ctx);
}

// --- Bodies --------------------------------------------------------------------------

PhysicsBodyId PhysicsBody_CreateDef(PhysicsWorld* p, const PhysicsBodyDef& d) {
  // A locked world is in the middle of a step or callback, when Box2D forbids creating bodies; the
  // empty handle is returned.
  if (!PhysicsWorld_IsValid(p) || p->world->IsLocked()) return {};
  if (!phys_all_finite(d.position, d.rotation, d.linearVelocity, d.angularVelocity, d.linearDamping,
                       d.angularDamping, d.gravityScale)) {
    Physics_Reject("body");
    return {};
  }
  b2BodyDef def;
  def.type = d.type == PhysicsBodyType::Static      ? b2_staticBody
             : d.type == PhysicsBodyType::Kinematic ? b2_kinematicBody
                                                    : b2_dynamicBody;
  def.position = phys_m(p, d.position);
  def.angle = to_radians(d.rotation);
  def.linearVelocity = phys_m(p, d.linearVelocity);
  def.angularVelocity = to_radians(d.angularVelocity);
  def.linearDamping = d.linearDamping;
  def.angularDamping = d.angularDamping;
  def.gravityScale = d.gravityScale;
  def.allowSleep = d.enableSleep;
  def.awake = d.isAwake;
  def.fixedRotation = d.fixedRotation;
  def.bullet = d.isBullet;
  def.enabled = d.isEnabled;
  b2Body* body = p->world->CreateBody(&def);
  uint32_t index = PhysicsInternal_TakeSlot(p->bodies, p->freeBodies);
  PhysicsBodySlot& slot = p->bodies[index];
  slot.body = body;
  slot.node = d.node;
  ++slot.generation;
  // The 1-based slot index lets `PhysicsBody_GetNode` find the owning node from Box2D's side.
  body->GetUserData().pointer = index + 1;
  PhysicsBodyId id{index + 1, slot.generation};
  // Only bodies created kinematic are listed for the overlap pass.
  if (d.type == PhysicsBodyType::Kinematic) p->internals->kinematicBodies.push_back(id);
  return id;
}

// All other fields keep `PhysicsBodyDef`'s defaults.
PhysicsBodyId PhysicsBody_Create(PhysicsWorld* p, PhysicsBodyType type, Vector2 position, float degrees) {
  PhysicsBodyDef def;
  def.type = type;
  def.position = position;
  def.rotation = degrees;
  return PhysicsBody_CreateDef(p, def);
}

// Invalid handles and a locked world are ignored.
void PhysicsBody_Destroy(PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  if (!body || p->world->IsLocked()) return;
  Node* node = p->bodies[id.index - 1].node;
  // Its node leaving the tree (not a rebuilt or torn-down body): the areas
  // it is in see it go on their next update.
  bool leaving = Node_IsAlive(node) && node->removing;
  std::vector<uint32_t> shapes;
  if (leaving) {
    // Collected before `DestroyBody`, after which the fixtures no longer exist.
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) shapes.push_back(slot_index_of(f));
  }
  // Marks where the events raised by this destroy will start in the buffer.
  size_t mark = p->internals->events.size();
  p->world->DestroyBody(body);  // says goodbye to its joints and fixtures, ends its contacts
  PhysicsBodySlot& slot = p->bodies[id.index - 1];
  slot.body = nullptr;
  slot.node = nullptr;
  ++slot.generation;  // old handles read as invalid
  p->freeBodies.push_back(id.index - 1);
  if (leaving) leave_areas(p, node, shapes, mark);
}

bool PhysicsBody_IsValid(const PhysicsWorld* p, PhysicsBodyId id) { return body_of(p, id) != nullptr; }

Node* PhysicsBody_GetNode(const PhysicsWorld* p, PhysicsBodyId id) {
  return body_of(p, id) ? p->bodies[id.index - 1].node : nullptr;
}

// An invalid handle reads as static.
PhysicsBodyType PhysicsBody_GetType(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  if (!body) return PhysicsBodyType::Static;
  return body->GetType() == b2_dynamicBody     ? PhysicsBodyType::Dynamic
         : body->GetType() == b2_kinematicBody ? PhysicsBodyType::Kinematic
                                               : PhysicsBodyType::Static;
}

bool PhysicsBody_IsEnabled(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body && body->IsEnabled();
}

void PhysicsBody_Enable(PhysicsWorld* p, PhysicsBodyId id) {
  if (b2Body* body = body_of(p, id); body && !p->world->IsLocked()) body->SetEnabled(true);
}

void PhysicsBody_Disable(PhysicsWorld* p, PhysicsBodyId id) {
  if (b2Body* body = body_of(p, id); body && !p->world->IsLocked()) body->SetEnabled(false);
}

void PhysicsBody_SetTransform(PhysicsWorld* p, PhysicsBodyId id, Vector2 position, float degrees) {
  if (b2Body* body = body_of(p, id); body && !p->world->IsLocked()) {
    if (!phys_all_finite(position, degrees)) {
      Physics_Reject("body transform");
      return;
    }
    body->SetTransform(phys_m(p, position), to_radians(degrees));
  }
}

// Moves the body by velocity, so it reaches the target pose after `dt` while still pushing what it
// meets. Example: at 350° with a target of 10°, the difference of -340° wraps through `remainder`
// to +20°, giving the short turn.
void PhysicsBody_SetTargetTransform(PhysicsWorld* p, PhysicsBodyId id, Vector2 position, float degrees, float dt) {
  b2Body* body = body_of(p, id);
  // A dt of 0, a negative dt or NaN returns without logging.
  if (!body || !(dt > 0)) return;
  if (!phys_all_finite(position, degrees, dt)) {
    Physics_Reject("body target transform");
    return;
  }
  b2Vec2 target = phys_m(p, position);
  b2Vec2 v = (1.0f / dt) * (target - body->GetPosition());
  float da = std::remainder(to_radians(degrees) - body->GetAngle(), 2.0f * b2_pi);
  body->SetLinearVelocity(v);
  body->SetAngularVelocity(da / dt);
  // Wakes the body only when it has to move.
  if (v.LengthSquared() > 0 || da != 0) body->SetAwake(true);
}

Vector2 PhysicsBody_GetPosition(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  // An invalid handle reads as the origin; `PhysicsBody_GetRotation` gives the identity, and
  // `PhysicsBody_GetWorldPoint` gives the point unchanged.
  return body ? phys_px(p, body->GetPosition()) : Vector2{0, 0};
}

PhysicsRot PhysicsBody_GetRotation(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  if (!body) return {};
  const b2Rot& q = body->GetTransform().q;
  return PhysicsRot{q.c, q.s};
}

Vector2 PhysicsBody_GetWorldPoint(const PhysicsWorld* p, PhysicsBodyId id, Vector2 localPoint) {
  b2Body* body = body_of(p, id);
  return body ? phys_px(p, body->GetWorldPoint(phys_m(p, localPoint))) : localPoint;
}

void PhysicsBody_SetLinearVelocity(PhysicsWorld* p, PhysicsBodyId id, Vector2 velocity) {
  // The value is checked before the handle, so a non-finite value is logged even for a stale body.
  if (!phys_finite(velocity)) {
    Physics_Reject("linear velocity");
    return;
  }
  if (b2Body* body = body_of(p, id)) body->SetLinearVelocity(phys_m(p, velocity));
}

Vector2 PhysicsBody_GetLinearVelocity(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body ? phys_px(p, body->GetLinearVelocity()) : Vector2{0, 0};
}

void PhysicsBody_SetAngularVelocity(PhysicsWorld* p, PhysicsBodyId id, float degreesPerSecond) {
  if (!phys_finite(degreesPerSecond)) {
    Physics_Reject("angular velocity");
    return;
  }
  if (b2Body* body = body_of(p, id)) body->SetAngularVelocity(to_radians(degreesPerSecond));
}

float PhysicsBody_GetAngularVelocity(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body ? body->GetAngularVelocity() * PHYSICS_RAD_TO_DEG : 0;
}

void PhysicsBody_SetLinearDamping(PhysicsWorld* p, PhysicsBodyId id, float damping) {
  // Here and in the two setters below, a non-finite value is dropped without a log line.
  if (b2Body* body = body_of(p, id); body && phys_finite(damping)) body->SetLinearDamping(damping);
}

void PhysicsBody_SetAngularDamping(PhysicsWorld* p, PhysicsBodyId id, float damping) {
  if (b2Body* body = body_of(p, id); body && phys_finite(damping)) body->SetAngularDamping(damping);
}

void PhysicsBody_SetGravityScale(PhysicsWorld* p, PhysicsBodyId id, float scale) {
  if (b2Body* body = body_of(p, id); body && phys_finite(scale)) body->SetGravityScale(scale);
}

void PhysicsBody_EnableSleep(PhysicsWorld* p, PhysicsBodyId id, bool enable) {
  if (b2Body* body = body_of(p, id)) body->SetSleepingAllowed(enable);
}

bool PhysicsBody_IsAwake(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body && body->IsAwake();
}

void PhysicsBody_SetAwake(PhysicsWorld* p, PhysicsBodyId id, bool awake) {
  if (b2Body* body = body_of(p, id)) body->SetAwake(awake);
}

bool PhysicsBody_IsFixedRotation(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body && body->IsFixedRotation();
}

void PhysicsBody_SetFixedRotation(PhysicsWorld* p, PhysicsBodyId id, bool fixed) {
  if (b2Body* body = body_of(p, id)) body->SetFixedRotation(fixed);
}

bool PhysicsBody_IsBullet(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body && body->IsBullet();
}

void PhysicsBody_SetBullet(PhysicsWorld* p, PhysicsBodyId id, bool bullet) {
  if (b2Body* body = body_of(p, id)) body->SetBullet(bullet);
}

// Box2D's masses are density x square metres; the engine's are density x
// square pixels, scale² larger. Forces scale by scale³ (mass x length),
// torques and angular impulses by scale⁴.
float PhysicsBody_GetMass(const PhysicsWorld* p, PhysicsBodyId id) {
  // Example: with a scale of 32, a Box2D mass of 0.5 reads as 0.5 × 1024 = 512.
  b2Body* body = body_of(p, id);
  return body ? body->GetMass() * p->scale * p->scale : 0;
}

// Box2D recomputes mass, centre and inertia from the densities of the body's fixtures.
void PhysicsBody_ApplyMassFromShapes(PhysicsWorld* p, PhysicsBodyId id) {
  if (b2Body* body = body_of(p, id); body && !p->world->IsLocked()) body->ResetMassData();
}

namespace {
// Example: with a scale of 10, an engine force of 1000 reaches Box2D as 1. Linear impulses use the
// same factor, and torques and angular impulses divide once more by the scale.
float force_scale(const PhysicsWorld* p) { return 1.0f / (p->scale * p->scale * p->scale); }
float torque_scale(const PhysicsWorld* p) { return force_scale(p) / p->scale; }
b2Vec2 mul(b2Vec2 v, float k) { return b2Vec2(v.x * k, v.y * k); }
}  // namespace

void PhysicsBody_ApplyForce(PhysicsWorld* p, PhysicsBodyId id, Vector2 force, Vector2 point, bool wake) {
  if (!phys_all_finite(force, point)) {
    Physics_Reject("force");
    return;
  }
  if (b2Body* body = body_of(p, id)) {
    // The force is scaled as mass × length, while the point is converted as a position.
    body->ApplyForce(mul(b2Vec2(force.x, force.y), force_scale(p)), phys_m(p, point), wake);
  }
}

void PhysicsBody_ApplyForceToCenter(PhysicsWorld* p, PhysicsBodyId id, Vector2 force, bool wake) {
  if (!phys_finite(force)) {
    Physics_Reject("force");
    return;
  }
  if (b2Body* body = body_of(p, id)) body->ApplyForceToCenter(mul(b2Vec2(force.x, force.y), force_scale(p)), wake);
}

void PhysicsBody_ApplyLinearImpulse(PhysicsWorld* p, PhysicsBodyId id, Vector2 impulse, Vector2 point, bool wake) {
  if (!phys_all_finite(impulse, point)) {
    Physics_Reject("impulse");
    return;
  }
  if (b2Body* body = body_of(p, id)) {
    body->ApplyLinearImpulse(mul(b2Vec2(impulse.x, impulse.y), force_scale(p)), phys_m(p, point), wake);
  }
}

void PhysicsBody_ApplyLinearImpulseToCenter(PhysicsWorld* p, PhysicsBodyId id, Vector2 impulse, bool wake) {
  if (!phys_finite(impulse)) {
    Physics_Reject("impulse");
    return;
  }
  if (b2Body* body = body_of(p, id)) {
    body->ApplyLinearImpulseToCenter(mul(b2Vec2(impulse.x, impulse.y), force_scale(p)), wake);
  }
}

void PhysicsBody_ApplyTorque(PhysicsWorld* p, PhysicsBodyId id, float torque, bool wake) {
  if (!phys_finite(torque)) {
    Physics_Reject("torque");
    return;
  }
  if (b2Body* body = body_of(p, id)) body->ApplyTorque(torque * torque_scale(p), wake);
}

void PhysicsBody_ApplyAngularImpulse(PhysicsWorld* p, PhysicsBodyId id, float impulse, bool wake) {
  if (!phys_finite(impulse)) {
    Physics_Reject("angular impulse");
    return;
  }
  if (b2Body* body = body_of(p, id)) body->ApplyAngularImpulse(impulse * torque_scale(p), wake);
}

// A centred circle, with every other shape setting left at `PhysicsShapeDef`'s defaults.
void PhysicsBody_AddCircle(PhysicsWorld* p, PhysicsBodyId id, float radius, float density) {
  PhysicsShapeDef def;
  def.density = density;
  PhysicsShape_CreateCircle(p, id, def, Vector2{0, 0}, radius);
}

// --- Joints --------------------------------------------------------------------------

bool PhysicsJoint_IsValid(const PhysicsWorld* p, PhysicsJointId id) { return PhysicsInternal_Joint(p, id) != nullptr; }

void PhysicsJoint_Destroy(PhysicsWorld* p, PhysicsJointId id) {
  b2Joint* joint = PhysicsInternal_Joint(p, id);
  if (!joint || p->world->IsLocked()) return;
  // Box2D says no goodbye for a joint destroyed directly, so the slot is released here.
  p->world->DestroyJoint(joint);  // no goodbye for joints we destroy ourselves
  PhysicsJointSlot& slot = p->internals->joints[id.index - 1];
  slot.joint = nullptr;
  ++slot.generation;
  p->internals->freeJoints.push_back(id.index - 1);
}

// --- Layers --------------------------------------------------------------------------

namespace {

// Strips ASCII whitespace from both ends.
std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Names beyond the layer count are ignored, and missing ones are cleared. Example: three names
// fill layers 1–3 and leave the rest empty.
void Physics_SetLayerNames(std::span<const std::string> names) {
  for (int i = 0; i < PHYSICS_LAYER_COUNT; ++i) {
    collisionLayerNames[i] = i < (int)names.size() ? std::string(trim_blanks(names[i])) : std::string();
  }
}

int Physics_LayerByName(std::string_view name) {
  // An empty name never matches, so unnamed layers cannot be found. With duplicate names, the
  // lowest layer wins.
  if (name.empty()) return 0;
  for (int i = 0; i < PHYSICS_LAYER_COUNT; ++i) {
    if (collisionLayerNames[i] == name) return i + 1;
  }
  return 0;
}

// --- One-way platforms ---------------------------------------------------------------

void Physics_SetOneWay(Node* node, bool on, PhysicsWorld*, Vector2 up) {
  if (!node) return;
  if (!on) {
    oneWayBodies.erase(node);
    return;
  }
  // The registry is keyed by node address and shared by every world; setting a node again replaces
  // its `up`.
  oneWayBodies[node] = up;  // the contact listener checks the registry itself
}

bool Physics_IsOneWay(const Node* node) { return node && oneWayBodies.count(node) != 0; }

// --- World pose to node ----------------------------------------------------------------

void Physics_SetWorldTransform(Node* node, Vector2 p, float r) {
  if (!node) return;
  const GameContext* ctx = node->gameContext;
  // With a live scene, the world pose is converted into the parent's space. Example: a parent at
  // (100, 0), turned 90° with scale (2, 2), and a world point (100, 50) give d = (0, 50), rotated
  // to (50, 0) and divided to a local position of (25, 0).
  if (ctx && ctx->scene && ctx->scene->manager) {
    if (Node* parent = node->parent) {
      Vector2 d{p.x - parent->globalPosition.x, p.y - parent->globalPosition.y};
      if (parent->globalRotation != 0) {
        float a = -parent->globalRotation * PHYSICS_DEG_TO_RAD;
        float c = std::cos(a), s = std::sin(a);
        d = Vector2{d.x * c - d.y * s, d.x * s + d.y * c};
      }
      // A zero scale counts as 1 here, so the division cannot be by zero.
      float sx = parent->globalScale.x != 0 ? parent->globalScale.x : 1;
      float sy = parent->globalScale.y != 0 ? parent->globalScale.y : 1;
      node->position = Vector2{d.x / sx, d.y / sy};
    } else {
      node->position = p;
    }
  } else {
    // Without a scene, the node keeps the last known offset between its global and local position.
    node->position = Vector2{p.x - (node->globalPosition.x - node->position.x),
                             p.y - (node->globalPosition.y - node->position.y)};
  }
  node->rotation = r - (node->globalRotation - node->rotation);
  // The globals are written at once, so readers later in the same frame see the new pose.
  node->globalPosition = p;
  node->globalRotation = r;
}

const Engine_Service PHYSICS_SERVICE{
    .name = "physics",
    .start =
        [](Game* game) {
          PhysicsWorld_Init(&game->physicsWorld);
          // Makes this game's world current even when another world already is.
          Physics_SetCurrent(&game->physicsWorld);
        },
    .shutdown =
        [](Game* game) {
          PhysicsWorld_Destroy(&game->physicsWorld);
          // The layer names, platforms and log times of this game go with it.
          for (std::string& name : collisionLayerNames) name.clear();
          oneWayBodies.clear();
          rejectLogged.clear();
        },
    .step = [](Game* game, float dt) { PhysicsWorld_Step(&game->physicsWorld, &game->gameContext, dt); },
    .newState = []() -> void* { return new PhysicsWorld(); },
    .deleteState = [](void* state) { delete static_cast<PhysicsWorld*>(state); },
    // A paused node's body leaves the simulation until it runs again.
    .nodePaused =
        [](Node* node, bool paused) {
          // Null when the node has no body handle.
          PhysicsBodyId* body = Node_PhysicsBody(node, false);
          if (!body || !Node_IsAlive(node)) return;
          // Resolved through the current world, not the node's game.
          PhysicsWorld* physics = Physics_Current();
          if (!PhysicsBody_IsValid(physics, *body)) return;
          if (paused) PhysicsBody_Disable(physics, *body);
          else PhysicsBody_Enable(physics, *body);
        },
    // Only the current scene's bodies take part in the simulation.
    .sceneShown =
        [](Scene* scene, bool current) {
          if (!scene->manager) return;
          // The manager's node list may hold null entries; nodes still waiting in `addition` are
          // switched too.
          for (Node* node : scene->manager->nodes) {
            if (node) Node_SetPhysicsEnabled(node, current);
          }
          for (Node* node : scene->manager->addition) Node_SetPhysicsEnabled(node, current);
        },
    .nodePooled = [](Node* node, bool taken) { Physics_PoolBodies(node, taken); },
};
