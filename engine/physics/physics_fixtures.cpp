// Shapes and chains of the physics adapter: each handle owns one to three
// Box2D fixtures. A capsule is a box between two circles of half density (so
// the mass is the capsule's); a rounded polygon is a polygon with a larger
// skin radius and a density raised by the rounding's share of the area (Box2D
// 2.4.1 leaves the skin out of the mass). Geometry is checked before it
// reaches Box2D, whose own checks are assertions.

#include <algorithm>
#include <cmath>

#include <raylib.h>
#include <raymath.h>

#include "engine/physics/physics_internal.h"

namespace {

// The z part of the 2D cross product; its sign gives which side of a the vector b lies on, and 0
// means parallel.
float cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
float len_sq(Vector2 v) { return v.x * v.x + v.y * v.y; }

// Shoelace formula; the absolute value makes either winding positive. Example: the unit square
// gives 1.
float polygon_area(const PhysicsPolygon& poly) {
  float area = 0;
  for (int i = 0; i < poly.count; ++i) area += cross(poly.vertices[i], poly.vertices[(i + 1) % poly.count]);
  return std::fabs(area) * 0.5f;
}

float polygon_perimeter(const PhysicsPolygon& poly) {
  float perimeter = 0;
  for (int i = 0; i < poly.count; ++i)
    perimeter += std::sqrt(len_sq(Vector2Subtract(poly.vertices[(i + 1) % poly.count], poly.vertices[i])));
  return perimeter;
}

// Checks the skin radius, the vertex count's upper bound and every vertex up to count; vertices
// past count are not examined.
bool polygon_finite(const PhysicsPolygon& polygon) {
  if (!phys_finite(polygon.radius) || polygon.count > PHYSICS_MAX_POLYGON_VERTICES) return false;
  for (int i = 0; i < polygon.count; ++i) {
    if (!phys_finite(polygon.vertices[i])) return false;
  }
  return true;
}

// Generation is read before the slot is reset, then raised so ids from the slot's previous life no
// longer match. The slot reference is taken after PhysicsInternal_TakeSlot, which may grow the
// slot vector.
uint32_t new_slot(PhysicsWorld* p) {
  PhysicsWorldInternals& in = *p->internals;
  uint32_t index = PhysicsInternal_TakeSlot(in.shapes, in.freeShapes);
  PhysicsShapeSlot& slot = in.shapes[index];
  uint32_t generation = slot.generation + 1;
  slot = PhysicsShapeSlot{};
  slot.generation = generation;
  slot.live = true;
  return index;
}

// The pre-solve count is lowered before the reset clears the flags that WantsPreSolve reads. The
// generation rises again on release, so each life costs two: a slot at generation 0 is handed out
// as 1, released as 2, and handed out next as 3.
void release_slot(PhysicsWorld* p, uint32_t index) {
  PhysicsShapeSlot& slot = p->internals->shapes[index];
  if (slot.WantsPreSolve()) --p->internals->preSolveShapes;
  slot = PhysicsShapeSlot{.generation = slot.generation + 1};
  p->internals->freeShapes.push_back(index);
}

// When the body no longer resolves, the fixture pointers are only cleared.
void drop_fixtures(PhysicsWorld* p, PhysicsShapeSlot* slot) {
  b2Body* body = PhysicsInternal_Body(p, slot->body);
  for (int i = 0; i < slot->fixtureCount; ++i) {
    if (body && slot->fixtures[i]) body->DestroyFixture(slot->fixtures[i]);
    slot->fixtures[i] = nullptr;
  }
  slot->fixtureCount = 0;
}

// Returns without a fixture when the body is gone or the slot already holds PHYSICS_SLOT_FIXTURES;
// create then sees no fixtures and releases the slot. The user data is the same 1-based index the
// shape id carries, so a value of 0 never comes from here. The density factor is kept per fixture
// so PhysicsShape_SetDensity can reapply it.
void add_fixture(PhysicsWorld* p, uint32_t index, const b2Shape& shape, float densityFactor, bool chainMaterial) {
  PhysicsShapeSlot& slot = p->internals->shapes[index];
  b2Body* body = PhysicsInternal_Body(p, slot.body);
  if (!body || slot.fixtureCount >= PHYSICS_SLOT_FIXTURES) return;
  b2FixtureDef fd;
  fd.shape = &shape;
  fd.userData.pointer = index + 1;
  // A chain keeps the default surface (friction 0.6, no bounce) whatever its shape says.
  fd.friction = chainMaterial ? 0.6f : slot.def.friction;
  fd.restitution = chainMaterial ? 0.0f : slot.def.restitution;
  fd.restitutionThreshold = phys_len_m(p, p->restitutionThreshold);
  fd.density = slot.def.density * densityFactor;
  fd.isSensor = slot.def.isSensor;
  fd.filter = PhysicsInternal_Filter(slot.def.filter);
  slot.densityFactor[slot.fixtureCount] = densityFactor;
  slot.fixtures[slot.fixtureCount++] = body->CreateFixture(&fd);
}

// The radius is raised to at least b2_linearSlop, so a zero or negative radius still gives a tiny
// circle.
void build_circle(PhysicsWorld* p, uint32_t index, Vector2 center, float radius) {
  b2CircleShape circle;
  circle.m_p = phys_m(p, center);
  circle.m_radius = std::max(phys_len_m(p, radius), b2_linearSlop);
  add_fixture(p, index, circle, 1, false);
  p->internals->shapes[index].type = PhysicsGeometryType::Circle;
}

// Example: a box of L by 2r has area 2rL, and two half-density circles of radius r add πr², which
// is the capsule's area. Ends closer than two slops collapse into one circle at the midpoint, but
// the slot's type is still set to Capsule afterwards.
void build_capsule(PhysicsWorld* p, uint32_t index, Vector2 c1, Vector2 c2, float radius) {
  Vector2 axis = Vector2Subtract(c2, c1);
  float length = std::sqrt(len_sq(axis));
  Vector2 mid{(c1.x + c2.x) * 0.5f, (c1.y + c2.y) * 0.5f};
  if (length < 2 * PHYSICS_LINEAR_SLOP) {
    build_circle(p, index, mid, radius);
  } else {
    // The box covers the straight part; each circle overlaps it by half, so
    // half density on the circles gives the capsule's mass.
    b2PolygonShape box;
    float r = std::max(phys_len_m(p, radius), b2_linearSlop);
    // The box takes half the length and the radius as half-extents, is centred on the midpoint,
    // and is turned to the axis's angle.
    box.SetAsBox(phys_len_m(p, length * 0.5f), r, phys_m(p, mid), std::atan2(axis.y, axis.x));
    add_fixture(p, index, box, 1, false);
    b2CircleShape cap;
    cap.m_radius = r;
    cap.m_p = phys_m(p, c1);
    add_fixture(p, index, cap, 0.5f, false);
    cap.m_p = phys_m(p, c2);
    add_fixture(p, index, cap, 0.5f, false);
  }
  p->internals->shapes[index].type = PhysicsGeometryType::Capsule;
}

void build_segment(PhysicsWorld* p, uint32_t index, Vector2 a, Vector2 b) {
  // A segment shorter than a slop is stretched along x to one slop, so the edge always has a
  // length.
  if (len_sq(Vector2Subtract(b, a)) < PHYSICS_LINEAR_SLOP * PHYSICS_LINEAR_SLOP) b.x = a.x + PHYSICS_LINEAR_SLOP;
  b2EdgeShape edge;
  edge.SetTwoSided(phys_m(p, a), phys_m(p, b));
  add_fixture(p, index, edge, 1, false);
  p->internals->shapes[index].type = PhysicsGeometryType::Segment;
}

// When no valid hull can be made, a 1 by 1 box at the origin takes the polygon's place.
void build_polygon(PhysicsWorld* p, uint32_t index, const PhysicsPolygon& polygon) {
  PhysicsPolygon hull;
  if (!Physics_ComputeHull(std::span<const Vector2>(polygon.vertices, (size_t)polygon.count), &hull)) {
    hull = Physics_MakeOffsetBox(0.5f, 0.5f, Vector2{0, 0}, PhysicsRot{});
  }
  b2Vec2 points[PHYSICS_MAX_POLYGON_VERTICES];
  for (int i = 0; i < hull.count; ++i) points[i] = phys_m(p, hull.vertices[i]);
  b2PolygonShape shape;
  shape.Set(points, hull.count);
  float skin = std::max(polygon.radius, 0.0f);
  float factor = 1;
  if (skin > 0) {
    shape.m_radius = std::max(b2_polygonRadius, phys_len_m(p, skin));
    float area = polygon_area(hull);
    // The rounded shape's area is the hull's area, plus a band of width skin along the perimeter,
    // plus a full circle of radius skin at the corners. Example: a 10 by 10 square with skin 1
    // gives (100 + 40 + 3.14) / 100, a factor of about 1.43. The area is floored at 1e-6 before
    // dividing.
    factor = (area + polygon_perimeter(hull) * skin + (float)M_PI * skin * skin) / std::max(area, 1e-6f);
  }
  add_fixture(p, index, shape, factor, false);
  p->internals->shapes[index].type = PhysicsGeometryType::Polygon;
}

template <typename Build>
PhysicsShapeId create(PhysicsWorld* p, PhysicsBodyId body, const PhysicsShapeDef& def, Build build) {
  // Returns an empty id for an unknown body or while the world is locked, without using a slot.
  if (!PhysicsInternal_Body(p, body) || p->world->IsLocked()) return {};
  uint32_t index = new_slot(p);
  PhysicsShapeSlot& slot = p->internals->shapes[index];
  slot.body = body;
  slot.def = def;
  build(index);
  PhysicsShapeSlot& built = p->internals->shapes[index];
  // The pre-solve count is raised before the zero-fixture check, so the decrement in release_slot
  // balances it when the shape is discarded.
  if (built.WantsPreSolve()) ++p->internals->preSolveShapes;
  if (built.fixtureCount == 0) {
    release_slot(p, index);
    return {};
  }
  // Ids are 1-based; the empty id {} names no slot.
  return PhysicsShapeId{index + 1, built.generation};
}

template <typename Build>
void rebuild(PhysicsWorld* p, PhysicsShapeId id, Build build) {
  PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  // Chains cannot be reshaped. New fixtures go into the same slot, so the id and its generation
  // stay valid.
  if (!slot || slot->type == PhysicsGeometryType::Chain || p->world->IsLocked()) return;
  drop_fixtures(p, slot);
  build(id.index - 1);
}

}  // namespace

// --- Geometry ------------------------------------------------------------------------

bool Physics_ComputeHull(std::span<const Vector2> input, PhysicsPolygon* hull) {
  *hull = PhysicsPolygon{};
  // Only the first PHYSICS_MAX_POLYGON_VERTICES inputs are read; any non-finite vertex fails the
  // whole hull, and a point within half a slop of one already kept is dropped.
  Vector2 ps[PHYSICS_MAX_POLYGON_VERTICES];
  int n = 0;
  const float weld = 0.5f * PHYSICS_LINEAR_SLOP;
  for (size_t i = 0; i < input.size() && i < (size_t)PHYSICS_MAX_POLYGON_VERTICES; ++i) {
    Vector2 v = input[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    bool unique = true;
    for (int j = 0; j < n && unique; ++j) unique = len_sq(Vector2Subtract(v, ps[j])) >= weld * weld;
    if (unique) ps[n++] = v;
  }
  if (n < 3) return false;
  // Gift wrapping from the rightmost point, as Box2D does it.
  int i0 = 0;
  for (int i = 1; i < n; ++i) {
    // The hull starts from the largest x, with ties going to the smallest y.
    if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
  }
  int order[PHYSICS_MAX_POLYGON_VERTICES];
  int m = 0, ih = i0;
  for (;;) {
    // Stops a wrap that would need more corners than a polygon can hold.
    if (m >= PHYSICS_MAX_POLYGON_VERTICES) return false;
    order[m] = ih;
    int ie = 0;
    for (int j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      Vector2 r = Vector2Subtract(ps[ie], ps[order[m]]);
      Vector2 v = Vector2Subtract(ps[j], ps[order[m]]);
      float c = cross(r, v);
      // A point replaces the candidate when it lies on the negative-cross side of the edge so far,
      // or on the same line but farther away; every other point then lies on one side, and
      // collinear middle points are passed over.
      if (c < 0 || (c == 0 && len_sq(v) > len_sq(r))) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return false;
  PhysicsPolygon out;
  out.count = m;
  for (int i = 0; i < m; ++i) out.vertices[i] = ps[order[i]];
  // Box2D needs a real area and no (nearly) collinear corner.
  if (polygon_area(out) <= PHYSICS_LINEAR_SLOP * PHYSICS_LINEAR_SLOP) return false;
  for (int i = 0; i < m; ++i) {
    Vector2 a = out.vertices[(i + m - 1) % m], b = out.vertices[i], c = out.vertices[(i + 1) % m];
    Vector2 e = Vector2Subtract(c, a);
    float l = std::sqrt(len_sq(e));
    // Each corner's distance from the line through its neighbours must be at least half a slop; a
    // zero-length neighbour span also fails.
    if (l <= 0 || std::fabs(cross(e, Vector2Subtract(b, a))) / l < 0.5f * PHYSICS_LINEAR_SLOP) return false;
  }
  *hull = out;
  return true;
}

// The corners are rotated and then moved to center; the radius stays at its default.
PhysicsPolygon Physics_MakeOffsetBox(float hw, float hh, Vector2 center, PhysicsRot rot) {
  PhysicsPolygon poly;
  const Vector2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  poly.count = 4;
  for (int i = 0; i < 4; ++i) {
    Vector2 v = PhysicsRot_Apply(rot, corners[i]);
    poly.vertices[i] = Vector2{v.x + center.x, v.y + center.y};
  }
  return poly;
}

PhysicsPolygon Physics_MakeOffsetRoundedBox(float hw, float hh, Vector2 center, PhysicsRot rot, float radius) {
  PhysicsPolygon poly = Physics_MakeOffsetBox(hw, hh, center, rot);
  // A negative rounding radius becomes 0.
  poly.radius = std::max(radius, 0.0f);
  return poly;
}

PhysicsPolygon Physics_MakeOffsetPolygon(const PhysicsPolygon& hull, Vector2 center, PhysicsRot rot) {
  // The copy keeps the hull's count and radius; only the vertices are rotated and moved.
  PhysicsPolygon poly = hull;
  for (int i = 0; i < poly.count; ++i) {
    Vector2 v = PhysicsRot_Apply(rot, hull.vertices[i]);
    poly.vertices[i] = Vector2{v.x + center.x, v.y + center.y};
  }
  return poly;
}

// --- Creation --------------------------------------------------------------------------

PhysicsShapeId PhysicsShape_CreateCircle(PhysicsWorld* p, PhysicsBodyId body, const PhysicsShapeDef& def,
                                         Vector2 center, float radius) {
  // Non-finite input is reported through Physics_Reject and gives the empty id, before any slot or
  // fixture is touched.
  if (!phys_all_finite(center, radius)) return Physics_Reject("circle"), PhysicsShapeId{};
  return create(p, body, def, [&](uint32_t i) { build_circle(p, i, center, radius); });
}

PhysicsShapeId PhysicsShape_CreateCapsule(PhysicsWorld* p, PhysicsBodyId body, const PhysicsShapeDef& def,
                                          Vector2 c1, Vector2 c2, float radius) {
  if (!phys_all_finite(c1, c2, radius)) return Physics_Reject("capsule"), PhysicsShapeId{};
  return create(p, body, def, [&](uint32_t i) { build_capsule(p, i, c1, c2, radius); });
}

PhysicsShapeId PhysicsShape_CreateSegment(PhysicsWorld* p, PhysicsBodyId body, const PhysicsShapeDef& def,
                                          Vector2 a, Vector2 b) {
  if (!phys_all_finite(a, b)) return Physics_Reject("segment"), PhysicsShapeId{};
  return create(p, body, def, [&](uint32_t i) { build_segment(p, i, a, b); });
}

PhysicsShapeId PhysicsShape_CreatePolygon(PhysicsWorld* p, PhysicsBodyId body, const PhysicsShapeDef& def,
                                          const PhysicsPolygon& polygon) {
  if (!polygon_finite(polygon)) return Physics_Reject("polygon"), PhysicsShapeId{};
  return create(p, body, def, [&](uint32_t i) { build_polygon(p, i, polygon); });
}

PhysicsChainId PhysicsChain_Create(PhysicsWorld* p, PhysicsBodyId body, const PhysicsShapeDef& def,
                                   std::span<const Vector2> points, bool isLoop) {
  // Box2D asserts on chain vertices closer than a slop.
  const float minGap = 2 * PHYSICS_LINEAR_SLOP;
  // Consecutive points closer than two slops (in px) are dropped, keeping the first; a non-finite
  // point rejects the whole chain.
  std::vector<b2Vec2> vertices;
  vertices.reserve(points.size());
  Vector2 last{};
  for (Vector2 v : points) {
    if (!phys_finite(v)) return Physics_Reject("chain"), PhysicsChainId{};
    if (!vertices.empty() && len_sq(Vector2Subtract(v, last)) < minGap * minGap) continue;
    vertices.push_back(phys_m(p, v));
    last = v;
  }
  // For a loop, a last point that closes back onto the first is dropped, comparing in px after
  // converting the first point back from meters.
  if (isLoop && vertices.size() >= 2) {
    Vector2 first = phys_px(p, vertices.front());
    if (len_sq(Vector2Subtract(first, last)) < minGap * minGap) vertices.pop_back();
  }
  // Too few points give an empty id without going through Physics_Reject.
  if (vertices.size() < (isLoop ? 3u : 2u)) return {};
  PhysicsShapeId id = create(p, body, def, [&](uint32_t index) {
    b2ChainShape chain;
    if (isLoop) {
      chain.CreateLoop(vertices.data(), (int32)vertices.size());
    } else {
      size_t n = vertices.size();
      // Open chains get ghost vertices mirrored past each end. Example: v0 (0, 0) and v1 (1, 0)
      // give a previous vertex of (-1, 0).
      b2Vec2 prev = vertices[0] + (vertices[0] - vertices[1]);
      b2Vec2 next = vertices[n - 1] + (vertices[n - 1] - vertices[n - 2]);
      chain.CreateChain(vertices.data(), (int32)n, prev, next);
    }
    add_fixture(p, index, chain, 1, true);
    p->internals->shapes[index].type = PhysicsGeometryType::Chain;
  });
  // A chain id carries the same index and generation as its underlying shape id.
  return PhysicsChainId{id.index, id.generation};
}

void PhysicsShape_Destroy(PhysicsWorld* p, PhysicsShapeId id, bool updateBodyMass) {
  PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  if (!slot || p->world->IsLocked()) return;
  // The body is read before release_slot resets the slot; with updateBodyMass false the mass is
  // not recomputed here.
  PhysicsBodyId body = slot->body;
  drop_fixtures(p, slot);  // Box2D resets the body's mass as each fixture goes
  release_slot(p, id.index - 1);
  if (!updateBodyMass) return;
  PhysicsBody_ApplyMassFromShapes(p, body);
}

void PhysicsChain_Destroy(PhysicsWorld* p, PhysicsChainId id) {
  PhysicsShapeId shape{id.index, id.generation};
  const PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, shape);
  // Only a live chain is destroyed, and without a mass update.
  if (slot && slot->type == PhysicsGeometryType::Chain) PhysicsShape_Destroy(p, shape, false);
}

bool PhysicsShape_IsValid(const PhysicsWorld* p, PhysicsShapeId id) { return PhysicsInternal_Shape(p, id) != nullptr; }

bool PhysicsChain_IsValid(const PhysicsWorld* p, PhysicsChainId id) {
  const PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, PhysicsShapeId{id.index, id.generation});
  return slot && slot->type == PhysicsGeometryType::Chain;
}

PhysicsGeometryType PhysicsShape_GetType(const PhysicsWorld* p, PhysicsShapeId id) {
  const PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  // A stale or unknown id reports None.
  return slot ? slot->type : PhysicsGeometryType::None;
}

PhysicsBodyId PhysicsShape_GetBody(const PhysicsWorld* p, PhysicsShapeId id) {
  const PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  return slot ? slot->body : PhysicsBodyId{};
}

bool PhysicsShape_IsSensor(const PhysicsWorld* p, PhysicsShapeId id) {
  const PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  return slot && slot->def.isSensor;
}

PhysicsFilter PhysicsShape_GetFilter(const PhysicsWorld* p, PhysicsShapeId id) {
  const PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  return slot ? slot->def.filter : PhysicsFilter{};
}

// --- Edits ---------------------------------------------------------------------------------

void PhysicsShape_SetDensity(PhysicsWorld* p, PhysicsShapeId id, float density) {
  PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  if (!slot) return;
  slot->def.density = density;
  // Each fixture gets the new density times its stored factor, so capsule caps stay at half and
  // polygon rounding keeps its share; the body's mass is then recomputed from its shapes.
  for (int i = 0; i < slot->fixtureCount; ++i) slot->fixtures[i]->SetDensity(density * slot->densityFactor[i]);
  PhysicsBody_ApplyMassFromShapes(p, slot->body);
}

void PhysicsShape_SetFriction(PhysicsWorld* p, PhysicsShapeId id, float friction) {
  PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  if (!slot) return;
  slot->def.friction = friction;
  // On a chain this replaces the fixed 0.6 given at creation, as PhysicsShape_SetRestitution below
  // does for bounce.
  for (int i = 0; i < slot->fixtureCount; ++i) slot->fixtures[i]->SetFriction(friction);
}

void PhysicsShape_SetRestitution(PhysicsWorld* p, PhysicsShapeId id, float restitution) {
  PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  if (!slot) return;
  slot->def.restitution = restitution;
  for (int i = 0; i < slot->fixtureCount; ++i) slot->fixtures[i]->SetRestitution(restitution);
}

void PhysicsShape_SetFilter(PhysicsWorld* p, PhysicsShapeId id, PhysicsFilter filter) {
  PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  if (!slot) return;
  // The filter is always stored; fixtures are updated only when category, mask or group differ.
  bool same = slot->def.filter.categoryBits == filter.categoryBits && slot->def.filter.maskBits == filter.maskBits &&
              slot->def.filter.groupIndex == filter.groupIndex;
  slot->def.filter = filter;
  if (same) return;
  for (int i = 0; i < slot->fixtureCount; ++i) slot->fixtures[i]->SetFilterData(PhysicsInternal_Filter(filter));
}

void PhysicsShape_EnableSensorEvents(PhysicsWorld* p, PhysicsShapeId id, bool enable) {
  if (PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id)) slot->def.enableSensorEvents = enable;
}

void PhysicsShape_EnableContactEvents(PhysicsWorld* p, PhysicsShapeId id, bool enable) {
  if (PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id)) slot->def.enableContactEvents = enable;
}

void PhysicsShape_EnableHitEvents(PhysicsWorld* p, PhysicsShapeId id, bool enable) {
  if (PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id)) slot->def.enableHitEvents = enable;
}

void PhysicsShape_EnablePreSolveEvents(PhysicsWorld* p, PhysicsShapeId id, bool enable) {
  PhysicsShapeSlot* slot = PhysicsInternal_Shape(p, id);
  if (!slot) return;
  bool before = slot->WantsPreSolve();
  slot->def.enablePreSolveEvents = enable;
  // The count moves by the change in WantsPreSolve, so it goes up by 1, down by 1 or stays the
  // same.
  p->internals->preSolveShapes += (int64_t)slot->WantsPreSolve() - (int64_t)before;
}

void PhysicsShape_SetCircle(PhysicsWorld* p, PhysicsShapeId id, Vector2 center, float radius) {
  // Invalid geometry is rejected before rebuild, so the shape keeps its old fixtures.
  if (!phys_all_finite(center, radius)) return (void)Physics_Reject("circle");
  rebuild(p, id, [&](uint32_t i) { build_circle(p, i, center, radius); });
}

void PhysicsShape_SetCapsule(PhysicsWorld* p, PhysicsShapeId id, Vector2 c1, Vector2 c2, float radius) {
  if (!phys_all_finite(c1, c2, radius)) return (void)Physics_Reject("capsule");
  rebuild(p, id, [&](uint32_t i) { build_capsule(p, i, c1, c2, radius); });
}

void PhysicsShape_SetSegment(PhysicsWorld* p, PhysicsShapeId id, Vector2 a, Vector2 b) {
  if (!phys_all_finite(a, b)) return (void)Physics_Reject("segment");
  rebuild(p, id, [&](uint32_t i) { build_segment(p, i, a, b); });
}

void PhysicsShape_SetPolygon(PhysicsWorld* p, PhysicsShapeId id, const PhysicsPolygon& polygon) {
  if (!polygon_finite(polygon)) return (void)Physics_Reject("polygon");
  rebuild(p, id, [&](uint32_t i) { build_polygon(p, i, polygon); });
}
