// Queries of the physics adapter: ray casts with the layer filter applied per
// fixture, box overlaps, and the character mover's plane query, shape cast
// and plane solver, built on Box2D 2.4.1's distance and shape-cast routines.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace {

// Two-way layer test: the fixture's category must be in the query's mask and the query's category
// in the fixture's mask. For example, fixture category 0b10 with mask 0b01 against query category
// 0b01 with mask 0b10 passes, while a query mask of 0b01 fails. The group index plays no part
// here.
bool query_allows(const b2Fixture* f, const PhysicsFilter& q) {
  const b2Filter& fd = f->GetFilterData();
  return (fd.categoryBits & q.maskBits) != 0 && (fd.maskBits & q.categoryBits) != 0;
}

// A polygon with a skin wider than Box2D's own: its ray cast must see the
// rounding, which b2PolygonShape::RayCast leaves out.
bool is_rounded(const b2Shape* shape) {
  // A plain Box2D polygon carries exactly b2_polygonRadius, so the 1% margin keeps it on the
  // fixture's own cheaper RayCast.
  return shape->GetType() == b2Shape::e_polygon && shape->m_radius > 1.01f * b2_polygonRadius;
}

// Casts a zero-radius point from p1 along p2 - p1 against the shape with its radius, so the hit
// lands on the rounded skin. A lambda of 0 (origin already inside) or one past maxFraction counts
// as a miss. Child 0 is used because a polygon has one child.
bool rounded_ray(const b2Fixture* f, const b2RayCastInput& input, b2RayCastOutput* out) {
  b2ShapeCastInput cast;
  cast.proxyA.Set(f->GetShape(), 0);
  cast.transformA = f->GetBody()->GetTransform();
  b2Vec2 origin[1] = {input.p1};
  cast.proxyB.Set(origin, 1, 0.0f);
  cast.transformB.SetIdentity();
  cast.translationB = input.p2 - input.p1;
  b2ShapeCastOutput hit;
  if (!b2ShapeCast(&hit, &cast) || hit.lambda <= 0 || hit.lambda > input.maxFraction) return false;
  out->fraction = hit.lambda;
  out->normal = hit.normal;
  return true;
}

// Callback for b2BroadPhase::RayCast, called with each proxy whose box the ray crosses. The value
// it returns clips the rest of the ray: maxFraction leaves the ray as it is, a hit's fraction
// shortens it, and 0 ends the cast.
struct RayCaster {
  const PhysicsWorld* p;
  const b2BroadPhase* broadPhase;
  PhysicsFilter filter;
  PhysicsRayCallback callback;
  void* context;

  float RayCastCallback(const b2RayCastInput& input, int32 proxyId) {
    auto* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
    b2Fixture* f = proxy->fixture;
    if (!query_allows(f, filter)) return input.maxFraction;
    b2RayCastOutput out;
    bool hit = is_rounded(f->GetShape()) ? rounded_ray(f, input, &out) : f->RayCast(&out, input, proxy->childIndex);
    if (!hit) return input.maxFraction;
    float fraction = out.fraction;
    // Interpolated in metres between p1 and p2 by the fraction, then turned into pixels for the
    // callback.
    b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
    return callback(PhysicsInternal_ShapeIdOf(p, f), phys_px(p, point), Vector2{out.normal.x, out.normal.y}, fraction,
                    context);
  }
};

// Returning the hit's own fraction clips the ray there, so any later report is nearer and the last
// write is the closest hit.
float closest_hit(PhysicsShapeId shape, Vector2 point, Vector2 normal, float fraction, void* context) {
  auto* result = static_cast<PhysicsRayResult*>(context);
  *result = PhysicsRayResult{shape, point, normal, fraction, true};
  return fraction;
}

// World box in metres around both centres, grown by radius plus margin on every side. For example,
// centres (0,0) and (0,10) with radius 5 and margin 1 span x -6..6 and y -6..16 pixels before
// conversion.
b2AABB capsule_box(const PhysicsWorld* p, const PhysicsCapsule& c, float margin) {
  b2AABB box;
  float r = phys_len_m(p, c.radius + margin);
  b2Vec2 a = phys_m(p, c.center1), b = phys_m(p, c.center2);
  box.lowerBound = b2Vec2(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r);
  box.upperBound = b2Vec2(std::max(a.x, b.x) + r, std::max(a.y, b.y) + r);
  return box;
}

// Every solid fixture in a box that the filter lets through.
template <typename Visit>
struct FixtureQuery : b2QueryCallback {
  PhysicsFilter filter;
  Visit visit;
  FixtureQuery(PhysicsFilter f, Visit v) : filter(f), visit(v) {}
  bool ReportFixture(b2Fixture* f) override {
    if (f->IsSensor() || !query_allows(f, filter)) return true;
    return visit(f);
  }
};

// Closest points, in world metres, between the shape's core and the mover's segment.
struct CoreDistance {
  float distance;  // between the cores, metres
  b2Vec2 pointShape;
  b2Vec2 pointMover;
};

// Radii are left out (useRadii false), so callers add both radii themselves. The simplex cache
// starts empty on each call.
CoreDistance core_distance(const b2Fixture* f, int32 child, const b2DistanceProxy& mover) {
  b2DistanceInput in;
  in.proxyA.Set(f->GetShape(), child);
  in.proxyB = mover;
  in.transformA = f->GetBody()->GetTransform();
  in.transformB.SetIdentity();
  in.useRadii = false;
  b2SimplexCache cache;
  cache.count = 0;
  b2DistanceOutput out;
  b2Distance(&out, &cache, &in);
  return CoreDistance{out.distance, out.pointA, out.pointB};
}

// The direction from the shape toward the mover; when the cores overlap, from
// the shape's body toward the capsule's middle.
b2Vec2 away_from(const b2Fixture* f, const CoreDistance& d, b2Vec2 moverMiddle) {
  b2Vec2 n = d.pointMover - d.pointShape;
  // Cores overlapping leave no direction between the closest points; the body centre and then
  // straight up (0,-1) are the fallbacks.
  if (n.LengthSquared() < 1e-12f) n = moverMiddle - f->GetBody()->GetWorldCenter();
  if (n.LengthSquared() < 1e-12f) n = b2Vec2(0, -1);
  n.Normalize();
  return n;
}

}  // namespace

// Walks the broad phase directly, so each fixture passes the layer filter before any cast and
// rounded polygons get the skin-aware cast. Sensors are not skipped. Non-finite input is rejected,
// and a zero-length ray makes no calls.
void PhysicsWorld_CastRay(const PhysicsWorld* p, Vector2 origin, Vector2 translation, PhysicsFilter filter,
                          PhysicsRayCallback callback, void* context) {
  if (!PhysicsWorld_IsValid(p) || !callback) return;
  if (!phys_all_finite(origin, translation)) return (void)Physics_Reject("ray");
  b2RayCastInput input;
  input.p1 = phys_m(p, origin);
  input.p2 = phys_m(p, Vector2{origin.x + translation.x, origin.y + translation.y});
  input.maxFraction = 1.0f;
  if (!((input.p2 - input.p1).LengthSquared() > 0)) return;
  const b2BroadPhase& broadPhase = p->world->GetContactManager().m_broadPhase;
  RayCaster caster{p, &broadPhase, filter, callback, context};
  broadPhase.RayCast(&caster, input);
}

// When nothing is hit, the result comes back as default-constructed.
PhysicsRayResult PhysicsWorld_CastRayClosest(const PhysicsWorld* p, Vector2 origin, Vector2 translation,
                                             PhysicsFilter filter) {
  PhysicsRayResult result;
  PhysicsWorld_CastRay(p, origin, translation, filter, closest_hit, &result);
  return result;
}

// Reports each distinct shape whose fixture's broad-phase box overlaps the box given in pixels as
// corner plus size. The callback returning false ends the query.
void PhysicsWorld_OverlapAABB(const PhysicsWorld* p, Rectangle box, PhysicsFilter filter,
                              PhysicsOverlapCallback callback, void* context) {
  if (!PhysicsWorld_IsValid(p) || !callback) return;
  if (!phys_all_finite(box.x, box.y, box.width, box.height)) return (void)Physics_Reject("box query");
  struct Query : b2QueryCallback {
    const PhysicsWorld* p;
    PhysicsFilter filter;
    PhysicsOverlapCallback callback;
    void* context;
    std::vector<uint32_t> seen;  // a capsule's fixtures report one shape
    bool ReportFixture(b2Fixture* f) override {
      if (!query_allows(f, filter)) return true;
      PhysicsShapeId id = PhysicsInternal_ShapeIdOf(p, f);
      // Index 0 has no shape to report. The linear scan of `seen` drops repeats of a shape that
      // several fixtures make up.
      if (id.index == 0 || std::find(seen.begin(), seen.end(), id.index) != seen.end()) return true;
      seen.push_back(id.index);
      return callback(id, context);
    }
  } query;
  query.p = p;
  query.filter = filter;
  query.callback = callback;
  query.context = context;
  b2AABB aabb;
  aabb.lowerBound = phys_m(p, Vector2{box.x, box.y});
  aabb.upperBound = phys_m(p, Vector2{box.x + box.width, box.y + box.height});
  p->world->QueryAABB(&query, aabb);
}

// Reports one plane per fixture child within radius sum plus slop. The normal points from the
// shape toward the mover, and the depth is converted to pixels by scale; it is negative inside the
// slop gap. A false return stops every remaining child and fixture.
void PhysicsWorld_CollideMover(const PhysicsWorld* p, const PhysicsCapsule& mover, PhysicsFilter filter,
                               PhysicsPlaneCallback callback, void* context) {
  if (!PhysicsWorld_IsValid(p) || !callback) return;
  if (!phys_all_finite(mover.center1, mover.center2, mover.radius)) return (void)Physics_Reject("mover");
  b2Vec2 centres[2] = {phys_m(p, mover.center1), phys_m(p, mover.center2)};
  b2DistanceProxy proxy;
  proxy.Set(centres, 2, 0.0f);
  float moverRadius = phys_len_m(p, mover.radius);
  b2Vec2 middle = 0.5f * (centres[0] + centres[1]);
  bool stop = false;
  auto visit = [&](b2Fixture* f) {
    for (int32 child = 0; child < f->GetShape()->GetChildCount() && !stop; ++child) {
      CoreDistance d = core_distance(f, child, proxy);
      float total = moverRadius + f->GetShape()->m_radius;
      // A slop of margin: the solver and the cast leave the capsule within a
      // slop of what it rests on, and that contact must still be seen.
      if (d.distance > total + b2_linearSlop) continue;
      b2Vec2 n = away_from(f, d, middle);
      // Depth example: radii summing to 0.6 m at distance 0.59 m give 0.01 m, which is 0.5 px at a
      // scale of 50.
      PhysicsPlaneResult result{Vector2{n.x, n.y}, (total - d.distance) * p->scale, true};
      stop = !callback(PhysicsInternal_ShapeIdOf(p, f), &result, context);
    }
    return !stop;
  };
  FixtureQuery query(filter, visit);
  p->world->QueryAABB(&query, capsule_box(p, mover, PHYSICS_LINEAR_SLOP));
}

// Returns the fraction of the translation the capsule may travel: 1 when the move is free,
// zero-length or the world is invalid, and 0 on non-finite input. Fixtures of the `ignore` body
// are passed over. The result is the minimum over every child hit.
float PhysicsWorld_CastMover(const PhysicsWorld* p, const PhysicsCapsule& mover, Vector2 translation,
                             PhysicsFilter filter, PhysicsBodyId ignore) {
  if (!PhysicsWorld_IsValid(p)) return 1;
  if (!phys_all_finite(mover.center1, mover.center2, mover.radius, translation)) {
    Physics_Reject("mover");
    return 0;
  }
  b2Vec2 move = phys_m(p, translation);
  float moveLength = move.Length();
  if (moveLength <= 0) return 1;
  b2Vec2 centres[2] = {phys_m(p, mover.center1), phys_m(p, mover.center2)};
  b2DistanceProxy core;
  core.Set(centres, 2, 0.0f);
  float moverRadius = phys_len_m(p, mover.radius);
  b2DistanceProxy round;
  round.Set(centres, 2, moverRadius);
  b2Vec2 middle = 0.5f * (centres[0] + centres[1]);
  const b2Body* ignored = PhysicsInternal_Body(p, ignore);
  float fraction = 1;
  auto visit = [&](b2Fixture* f) {
    if (f->GetBody() == ignored) return true;
    for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
      CoreDistance d = core_distance(f, child, core);
      float total = moverRadius + f->GetShape()->m_radius;
      if (d.distance < total + b2_linearSlop) {
        // Already touching: motion along or away from the shape is free, motion
        // into it goes no deeper than a slop of overlap.
        b2Vec2 n = away_from(f, d, middle);
        float into = -b2Dot(n, move);
        // Inward components under 1e-4 of the move length count as sliding along the shape.
        if (into <= 1e-4f * moveLength) continue;
        // With slop s, the room is the distance left before the overlap passes s. For example,
        // total 0.6 and distance 0.6 give room s. A move 2s into the shape then yields 0.5.
        // Negative room, already deeper than s, clamps to 0.
        float room = d.distance - (total - b2_linearSlop);
        fraction = std::min(fraction, std::clamp(room / into, 0.0f, 1.0f));
        continue;
      }
      b2ShapeCastInput cast;
      cast.proxyA.Set(f->GetShape(), child);
      cast.transformA = f->GetBody()->GetTransform();
      cast.proxyB = round;
      cast.transformB.SetIdentity();
      cast.translationB = move;
      b2ShapeCastOutput out;
      // Separated shapes get a cast of the rounded capsule along the move; lambda is the fraction
      // at first contact.
      if (b2ShapeCast(&out, &cast)) fraction = std::min(fraction, std::clamp(out.lambda, 0.0f, 1.0f));
    }
    return true;
  };
  FixtureQuery query(filter, visit);
  PhysicsCapsule swept = mover;
  b2AABB box = capsule_box(p, mover, PHYSICS_LINEAR_SLOP);
  swept.center1 = Vector2{mover.center1.x + translation.x, mover.center1.y + translation.y};
  swept.center2 = Vector2{mover.center2.x + translation.x, mover.center2.y + translation.y};
  // The query box covers the capsule at both the start and the end of the move.
  box.Combine(capsule_box(p, swept, PHYSICS_LINEAR_SLOP));
  p->world->QueryAABB(&query, box);
  return fraction;
}

// Iterative projected solver: each plane accumulates a push clamped to [0, pushLimit], so a plane
// only pushes outward and never past its limit. It runs up to 20 sweeps and stops once a sweep's
// total change drops under the slop. Pushes are reset on entry and left set for
// Physics_ClipVector.
Vector2 Physics_SolvePlanes(Vector2 target, PhysicsCollisionPlane* planes, int count) {
  for (int i = 0; i < count; ++i) planes[i].push = 0;
  Vector2 delta = target;
  const float tolerance = PHYSICS_LINEAR_SLOP;
  for (int iteration = 0; iteration < 20; ++iteration) {
    float totalPush = 0;
    for (int i = 0; i < count; ++i) {
      PhysicsCollisionPlane& plane = planes[i];
      // The slop keeps resting contacts from jittering.
      float separation = plane.normal.x * delta.x + plane.normal.y * delta.y - plane.offset + PHYSICS_LINEAR_SLOP;
      float push = -separation;
      float accumulated = plane.push;
      plane.push = std::clamp(plane.push + push, 0.0f, plane.pushLimit);
      // The change actually applied after clamping; it can be negative when a later sweep gives
      // back part of an earlier push.
      push = plane.push - accumulated;
      delta.x += push * plane.normal.x;
      delta.y += push * plane.normal.y;
      totalPush += std::fabs(push);
    }
    if (totalPush < tolerance) break;
  }
  return delta;
}

// Removes the part of v going into each plane that pushed during the last solve and has
// clipVelocity set; outward parts stay. For example, v (3,4) on normal (0,-1) becomes (3,0).
Vector2 Physics_ClipVector(Vector2 v, const PhysicsCollisionPlane* planes, int count) {
  for (int i = 0; i < count; ++i) {
    const PhysicsCollisionPlane& plane = planes[i];
    if (plane.push == 0 || !plane.clipVelocity) continue;
    float into = std::min(0.0f, v.x * plane.normal.x + v.y * plane.normal.y);
    v.x -= into * plane.normal.x;
    v.y -= into * plane.normal.y;
  }
  return v;
}
