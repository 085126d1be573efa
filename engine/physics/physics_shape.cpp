/*
 * Editable shape records and their live physics counterparts: defaults, a node-scaled working
 * copy, a change hash, creation on a body, in-place updates and debug drawing. PhysicsShape_Append
 * stores a copy in the node's memory with its live ids and syncedHash cleared.
 * PhysicsShape_AttachToBody then creates the live shape or chain and records the hash.
 * PhysicsShape_SyncToBox2D compares a fresh hash with syncedHash and either does nothing, updates
 * the live shape in place, or rebuilds it. The ids and syncedHash are the state these calls share,
 * and PhysicsShape_Destroy clears them.
 */
#include "engine/physics/physics_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <raylib.h>
#include <raymath.h>

#include "engine/base/arena.h"
#include "engine/core/node.h"
#include "engine/physics/physics_world.h"


TOVEK_ENUM(PhysicsShapeType, TOVEK_MEMBER(PhysicsShapeType, Circle), TOVEK_MEMBER(PhysicsShapeType, Capsule),
           TOVEK_MEMBER(PhysicsShapeType, Box), TOVEK_MEMBER(PhysicsShapeType, RoundedBox),
           TOVEK_MEMBER(PhysicsShapeType, Polygon), TOVEK_MEMBER(PhysicsShapeType, Segment),
           TOVEK_MEMBER(PhysicsShapeType, Chain))

TOVEK_ENUM(CollisionLayer, TOVEK_MEMBER(CollisionLayer, Layer1), TOVEK_MEMBER(CollisionLayer, Layer2),
           TOVEK_MEMBER(CollisionLayer, Layer3), TOVEK_MEMBER(CollisionLayer, Layer4),
           TOVEK_MEMBER(CollisionLayer, Layer5), TOVEK_MEMBER(CollisionLayer, Layer6),
           TOVEK_MEMBER(CollisionLayer, Layer7), TOVEK_MEMBER(CollisionLayer, Layer8),
           TOVEK_MEMBER(CollisionLayer, Layer9), TOVEK_MEMBER(CollisionLayer, Layer10),
           TOVEK_MEMBER(CollisionLayer, Layer11), TOVEK_MEMBER(CollisionLayer, Layer12),
           TOVEK_MEMBER(CollisionLayer, Layer13), TOVEK_MEMBER(CollisionLayer, Layer14),
           TOVEK_MEMBER(CollisionLayer, Layer15), TOVEK_MEMBER(CollisionLayer, Layer16))

TOVEK_RECORD(PhysicsShape,
             TOVEK_FIELD(shapeId, ""),
             TOVEK_FIELD(chainId, ""),
             TOVEK_FIELD(type, R"(gui:"true")"),
             TOVEK_FIELD(offset, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(rotation, R"(gui:"true" min:"0" max:"360")"),
             TOVEK_FIELD(radius, R"(gui:"true" min:"1" max:"500")"),
             TOVEK_FIELD(size, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(cornerRadius, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(point1, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(point2, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(vertices, ""),
             TOVEK_FIELD(vertexCount, R"(gui:"true" min:"3" max:"8")"),
             TOVEK_FIELD(chainPoints, ""),
             TOVEK_FIELD(isLoop, R"(gui:"true")"),
             TOVEK_FIELD(density, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(friction, R"(gui:"true" min:"0" max:"2")"),
             TOVEK_FIELD(restitution, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(rollingResistance, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(tangentSpeed, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(isSensor, R"(gui:"true")"),
             TOVEK_FIELD(enableSensorEvents, R"(gui:"true")"),
             TOVEK_FIELD(enableContactEvents, R"(gui:"true")"),
             TOVEK_FIELD(enableHitEvents, R"(gui:"true")"),
             TOVEK_FIELD(enablePreSolveEvents, R"(gui:"true")"),
             TOVEK_FIELD(categoryLayers, R"(gui:"true")"),
             TOVEK_FIELD(maskLayers, R"(gui:"true")"),
             TOVEK_FIELD(groupIndex, R"(gui:"true" min:"-100" max:"100")"),
             TOVEK_FIELD(syncedHash, ""));

// Every geometry field gets a value whatever the type, so a shape whose type changes later already
// has circle, segment and polygon data. Only size comes from the caller. The category is layer 1
// and the mask is every layer.
PhysicsShape PhysicsShape_Default(std::pmr::memory_resource* memory, PhysicsShapeType type, Vector2 size) {
  PhysicsShape shape(memory);
  shape.type = type;
  shape.offset = Vector2{0, 0};
  shape.rotation = 0;
  shape.radius = 20;
  shape.size = size;
  shape.cornerRadius = 4;
  shape.point1 = Vector2{-25, 0};
  shape.point2 = Vector2{25, 0};
  shape.vertices[0] = Vector2{-20, -20};
  shape.vertices[1] = Vector2{20, -20};
  shape.vertices[2] = Vector2{20, 20};
  shape.vertices[3] = Vector2{-20, 20};
  shape.vertexCount = 4;
  shape.isLoop = false;
  shape.density = 1;
  shape.friction = 0.6f;
  shape.restitution = 0.2f;
  shape.rollingResistance = 0;
  shape.tangentSpeed = 0;
  shape.isSensor = false;
  shape.enableSensorEvents = true;
  shape.enableContactEvents = true;
  shape.enableHitEvents = false;
  shape.enablePreSolveEvents = false;
  shape.categoryLayers.Set(CollisionLayer::Layer1);
  shape.maskLayers.bits = COLLISION_ALL_LAYERS;
  shape.groupIndex = 0;
  shape.syncedHash = 0;
  return shape;
}

// --- Scaling, hashing and the live object --------------------------------------------

namespace {

Vector2 mul(Vector2 a, Vector2 s) { return Vector2{a.x * s.x, a.y * s.y}; }

// FNV-1a with the 64-bit basis and prime, taken a 64-bit word at a time
// (values are packed into words first): the shapes of every body are hashed
// each frame, and a byte at a time costs eight times the multiplies.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  uint64_t word = 0;
  int filled = 0;  // bytes in `word`
  // Packs bytes into `word` from its low end, hashing each full word.
  void bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      word |= (uint64_t)p[i] << (8 * filled);
      if (++filled == 8) flush();
    }
  }
  void flush() {
    h ^= word;
    h *= 0x100000001b3ull;
    word = 0;
    filled = 0;
  }
  template <typename T>
  void value(const T& v) {
    if constexpr (sizeof(T) == 4) {
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      put(bits, 4);
    } else if constexpr (sizeof(T) == 8) {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      put(bits, 8);
    } else {
      bytes(&v, sizeof v);
    }
  }
  // An 8-byte value on an empty word is hashed whole, and a value that fits is OR-ed in. One that
  // straddles the boundary goes byte by byte. For example, with 6 bytes filled, a 4-byte value
  // completes the word with 2 bytes and starts the next with 2.
  void put(uint64_t bits, int n) {
    if (filled == 0 && n == 8) {
      word = bits;
      flush();
      return;
    }
    if (filled + n <= 8) {
      word |= bits << (8 * filled);
      filled += n;
      if (filled == 8) flush();
      return;
    }
    bytes(&bits, (size_t)n);
  }
  void vec(Vector2 v) {
    value(v.x);
    value(v.y);
  }
  // A partial word is flushed, so trailing bytes still count.
  uint64_t done() {
    if (filled > 0) flush();
    return h;
  }
};

// Clamped into 3..PHYSICS_SHAPE_MAX_VERTICES, so polygon code always has a usable count.
int vertex_count(const PhysicsShape& s) { return (int)std::clamp<int64_t>(s.vertexCount, 3, PHYSICS_SHAPE_MAX_VERTICES); }

// The axis runs along local y with half-length size.y/2, rotated and offset. A 0.5 floor on
// half-length and radius keeps degenerate sizes valid. For example, size.y 40 with no rotation and
// no offset gives centres (0,-20) and (0,20).
PhysicsCapsule capsule_of(const PhysicsShape& c) {
  PhysicsRot rot = DegreesToRot(c.rotation);
  float h = std::max(c.size.y / 2, 0.5f);
  Vector2 v = PhysicsRot_Apply(rot, Vector2{0, h});
  return PhysicsCapsule{Vector2{c.offset.x - v.x, c.offset.y - v.y}, Vector2Add(c.offset, v), std::max(c.radius, 0.5f)};
}

void segment_of(const PhysicsShape& c, Vector2* a, Vector2* b) {
  PhysicsRot rot = DegreesToRot(c.rotation);
  *a = Vector2Add(PhysicsRot_Apply(rot, c.point1), c.offset);
  *b = Vector2Add(PhysicsRot_Apply(rot, c.point2), c.offset);
}

// A Polygon whose hull cannot be computed falls back to the box of `size`, as Box does.
PhysicsPolygon polygon_of(const PhysicsShape& c) {
  PhysicsRot rot = DegreesToRot(c.rotation);
  float hw = std::max(c.size.x / 2, 0.5f), hh = std::max(c.size.y / 2, 0.5f);
  if (c.type == PhysicsShapeType::RoundedBox) {
    return Physics_MakeOffsetRoundedBox(hw, hh, c.offset, rot, std::max(c.cornerRadius, 0.0f));
  }
  if (c.type == PhysicsShapeType::Polygon) {
    PhysicsPolygon hull;
    if (Physics_ComputeHull(std::span<const Vector2>(c.vertices, (size_t)vertex_count(c)), &hull)) {
      return Physics_MakeOffsetPolygon(hull, c.offset, rot);
    }
  }
  return Physics_MakeOffsetBox(hw, hh, c.offset, rot);
}

// The geometry a live shape must already have for an in-place update; Box, RoundedBox and Polygon
// all map to Polygon.
PhysicsGeometryType geometry_of(PhysicsShapeType type) {
  switch (type) {
    case PhysicsShapeType::Circle: return PhysicsGeometryType::Circle;
    case PhysicsShapeType::Capsule: return PhysicsGeometryType::Capsule;
    case PhysicsShapeType::Segment: return PhysicsGeometryType::Segment;
    case PhysicsShapeType::Chain: return PhysicsGeometryType::Chain;
    default: return PhysicsGeometryType::Polygon;
  }
}

}  // namespace

// Positions take the signed scale, which mirrors them; sizes take its absolute value. A capsule's
// radius scales by |x| only, other radii by the larger axis, and the corner radius by the smaller.
// An odd number of negative axes negates the rotation. For example, s (-2,1) turns offset (10,5)
// into (-20,5), size (40,20) into (80,20), circle radius 20 into 40, and rotation 30 into -30.
PhysicsShape PhysicsShape_Scaled(const PhysicsShape& shape, Vector2 s) {
  // A scale of zero on both axes is taken as 1.
  if (s.x == 0 && s.y == 0) s = Vector2{1, 1};
  Vector2 a{std::fabs(s.x), std::fabs(s.y)};
  PhysicsShape c(Temp_Allocator());
  c = shape;
  c.offset = mul(shape.offset, s);
  c.point1 = mul(shape.point1, s);
  c.point2 = mul(shape.point2, s);
  // The count is clamped so the loop stays inside the vertices array.
  int n = (int)std::clamp<int64_t>(shape.vertexCount, 0, PHYSICS_SHAPE_MAX_VERTICES);
  for (int i = 0; i < n; ++i) c.vertices[i] = mul(shape.vertices[i], s);
  for (Vector2& p : c.chainPoints) p = mul(p, s);
  c.size = mul(shape.size, a);
  c.radius = shape.radius * (shape.type == PhysicsShapeType::Capsule ? a.x : std::max(a.x, a.y));
  c.cornerRadius = shape.cornerRadius * std::min(a.x, a.y);
  if (s.x * s.y < 0) c.rotation = -shape.rotation;
  return c;
}

// Scale is hashed too, so a change of node scale alone forces a resync. Chain points go through a
// second hash that is XOR-ed in. A result of 0 maps to 1, so syncedHash 0 never matches a real
// hash.
int64_t PhysicsShape_Hash(const PhysicsShape& s, Vector2 scale) {
  Fnv f;
  f.vec(scale);
  f.value(s.vertexCount);
  for (Vector2 v : s.vertices) f.vec(v);
  f.value((uint64_t)s.chainPoints.size());
  f.value(s.isLoop);
  f.value(s.type);
  f.vec(s.offset);
  f.value(s.rotation);
  f.value(s.radius);
  f.vec(s.size);
  f.value(s.cornerRadius);
  f.vec(s.point1);
  f.vec(s.point2);
  f.value(s.density);
  f.value(s.friction);
  f.value(s.restitution);
  f.value(s.enableSensorEvents);
  f.value(s.enableContactEvents);
  f.value(s.enableHitEvents);
  f.value(s.enablePreSolveEvents);
  f.value(s.categoryLayers.bits);
  f.value(s.maskLayers.bits);
  f.value(s.groupIndex);
  uint64_t h = f.done();
  if (!s.chainPoints.empty()) {
    Fnv points;
    for (Vector2 p : s.chainPoints) points.vec(p);
    h ^= points.done();
  }
  return h == 0 ? 1 : (int64_t)h;
}

// Returns null on allocation failure. The returned pointer is into `shapes` and is invalidated by
// a later reallocation of the vector.
PhysicsShape* PhysicsShape_Append(Node* node, std::pmr::vector<PhysicsShape>& shapes, const PhysicsShape& shape) {
  try {
    PhysicsShape copy(&node->allocator);
    copy = shape;
    copy.shapeId = {};
    copy.chainId = {};
    copy.syncedHash = 0;
    shapes.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return &shapes.back();
}

PhysicsShapeDef PhysicsShape_Def(const PhysicsShape& s) {
  PhysicsShapeDef def;
  def.density = s.density;
  def.friction = s.friction;
  def.restitution = s.restitution;
  def.tangentSpeed = s.tangentSpeed;
  def.rollingResistance = s.rollingResistance;
  def.filter = PhysicsFilter{s.categoryLayers.bits, s.maskLayers.bits, (int32_t)s.groupIndex};
  def.isSensor = s.isSensor;
  def.enableSensorEvents = s.enableSensorEvents;
  def.enableContactEvents = s.enableContactEvents;
  def.enableHitEvents = s.enableHitEvents;
  def.enablePreSolveEvents = s.enablePreSolveEvents;
  return def;
}

// Does nothing without a valid body. Otherwise it destroys any live shape or chain first, then
// creates one from the scaled copy by type.
void PhysicsShape_AttachToBody(PhysicsShape* shape, PhysicsWorld* physics, PhysicsBodyId body, Node*, Vector2 scale) {
  if (!shape || !PhysicsBody_IsValid(physics, body)) return;
  if (PhysicsShape_IsValid(physics, shape->shapeId)) PhysicsShape_Destroy(physics, shape->shapeId, true);
  if (PhysicsChain_IsValid(physics, shape->chainId)) PhysicsChain_Destroy(physics, shape->chainId);
  shape->shapeId = {};
  shape->chainId = {};
  // Hashes the unscaled record plus scale, matching the check in PhysicsShape_SyncToBox2D.
  shape->syncedHash = PhysicsShape_Hash(*shape, scale);
  PhysicsShape c = PhysicsShape_Scaled(*shape, scale);
  PhysicsShapeDef def = PhysicsShape_Def(*shape);
  switch (c.type) {
    case PhysicsShapeType::Circle:
      shape->shapeId = PhysicsShape_CreateCircle(physics, body, def, c.offset, std::max(c.radius, 0.5f));
      break;
    case PhysicsShapeType::Capsule: {
      PhysicsCapsule cap = capsule_of(c);
      shape->shapeId = PhysicsShape_CreateCapsule(physics, body, def, cap.center1, cap.center2, cap.radius);
      break;
    }
    case PhysicsShapeType::Chain:
      // Chains need at least 4 points, rotated and offset into body space. Shorter chains fall
      // through to a segment from point1 and point2.
      if (c.chainPoints.size() >= 4) {
        PhysicsRot rot = DegreesToRot(c.rotation);
        std::vector<Vector2> points;
        points.reserve(c.chainPoints.size());
        for (Vector2 p : c.chainPoints) points.push_back(Vector2Add(PhysicsRot_Apply(rot, p), c.offset));
        shape->chainId = PhysicsChain_Create(physics, body, def, points, c.isLoop);
        break;
      }
      [[fallthrough]];
    case PhysicsShapeType::Segment: {
      Vector2 a, b;
      segment_of(c, &a, &b);
      shape->shapeId = PhysicsShape_CreateSegment(physics, body, def, a, b);
      break;
    }
    default:
      shape->shapeId = PhysicsShape_CreatePolygon(physics, body, def, polygon_of(c));
      break;
  }
}

// Nothing live means a fresh attach, and an unchanged hash means nothing to do. A change of
// geometry kind, any chain, or a live chain forces a full rebuild. Otherwise materials, filter,
// events and geometry are updated on the existing shape.
void PhysicsShape_SyncToBox2D(PhysicsShape* shape, PhysicsWorld* physics, PhysicsBodyId body, Node* owner,
                              Vector2 scale) {
  if (!shape) return;
  bool shapeLive = PhysicsShape_IsValid(physics, shape->shapeId);
  bool chainLive = PhysicsChain_IsValid(physics, shape->chainId);
  if (!shapeLive && !chainLive) {
    PhysicsShape_AttachToBody(shape, physics, body, owner, scale);
    return;
  }
  int64_t hash = PhysicsShape_Hash(*shape, scale);
  if (hash == shape->syncedHash) return;
  if ((shapeLive && PhysicsShape_GetType(physics, shape->shapeId) != geometry_of(shape->type)) ||
      shape->type == PhysicsShapeType::Chain || chainLive) {
    PhysicsShape_AttachToBody(shape, physics, body, owner, scale);
    return;
  }
  shape->syncedHash = hash;
  PhysicsShapeId id = shape->shapeId;
  PhysicsShapeDef def = PhysicsShape_Def(*shape);
  PhysicsShape_SetDensity(physics, id, def.density);
  PhysicsShape_SetFriction(physics, id, def.friction);
  PhysicsShape_SetRestitution(physics, id, def.restitution);
  PhysicsShape_SetFilter(physics, id, def.filter);
  PhysicsShape_EnableSensorEvents(physics, id, def.enableSensorEvents);
  PhysicsShape_EnableContactEvents(physics, id, def.enableContactEvents);
  PhysicsShape_EnableHitEvents(physics, id, def.enableHitEvents);
  PhysicsShape_EnablePreSolveEvents(physics, id, def.enablePreSolveEvents);
  PhysicsShape c = PhysicsShape_Scaled(*shape, scale);
  switch (c.type) {
    case PhysicsShapeType::Circle: PhysicsShape_SetCircle(physics, id, c.offset, std::max(c.radius, 0.5f)); break;
    case PhysicsShapeType::Capsule: {
      PhysicsCapsule cap = capsule_of(c);
      PhysicsShape_SetCapsule(physics, id, cap.center1, cap.center2, cap.radius);
      break;
    }
    case PhysicsShapeType::Segment: {
      Vector2 a, b;
      segment_of(c, &a, &b);
      PhysicsShape_SetSegment(physics, id, a, b);
      break;
    }
    default: PhysicsShape_SetPolygon(physics, id, polygon_of(c)); break;
  }
  // Density and geometry may have changed, so the owning body's mass is recomputed.
  PhysicsBody_ApplyMassFromShapes(physics, PhysicsShape_GetBody(physics, id));
}

// Also frees the chain point storage, not just the live objects.
void PhysicsShape_Destroy(PhysicsShape* shape, PhysicsWorld* physics) {
  if (!shape) return;
  if (PhysicsShape_IsValid(physics, shape->shapeId)) PhysicsShape_Destroy(physics, shape->shapeId, true);
  if (PhysicsChain_IsValid(physics, shape->chainId)) PhysicsChain_Destroy(physics, shape->chainId);
  shape->shapeId = {};
  shape->chainId = {};
  shape->chainPoints.clear();
  shape->chainPoints.shrink_to_fit();
}

// Draws in pixels at the node's pose and does nothing without a window. The offset turns by the
// node's angle, and the geometry by the node's angle plus the shape's rotation.
void PhysicsShape_DrawDebug(const PhysicsShape& shape, Color color, Vector2 position, float degrees, Vector2 scale) {
  if (!IsWindowReady()) return;
  PhysicsShape c = PhysicsShape_Scaled(shape, scale);
  PhysicsRot node = DegreesToRot(degrees);
  Vector2 w = Vector2Add(position, PhysicsRot_Apply(node, c.offset));
  float total = degrees + c.rotation;
  PhysicsRot r = DegreesToRot(total);
  Color fill = color;
  fill.a = 55;
  auto at = [&](Vector2 p) { return Vector2Add(PhysicsRot_Apply(r, p), w); };
  switch (c.type) {
    case PhysicsShapeType::Circle:
      DrawCircleV(w, c.radius, fill);
      DrawCircleLinesV(w, c.radius, color);
      DrawLineV(w, at(Vector2{c.radius, 0}), color);
      break;
    case PhysicsShapeType::Capsule: {
      Vector2 v = PhysicsRot_Apply(r, Vector2{0, c.size.y / 2});
      Vector2 a{w.x - v.x, w.y - v.y}, b = Vector2Add(w, v);
      DrawCircleV(a, c.radius, fill);
      DrawCircleV(b, c.radius, fill);
      DrawCircleLinesV(a, c.radius, color);
      DrawCircleLinesV(b, c.radius, color);
      DrawLineEx(a, b, 2 * c.radius, fill);
      Vector2 side = PhysicsRot_Apply(r, Vector2{c.radius, 0});
      DrawLineV(Vector2Add(a, side), Vector2Add(b, side), color);
      DrawLineV(Vector2{a.x - side.x, a.y - side.y}, Vector2{b.x - side.x, b.y - side.y}, color);
      break;
    }
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: {
      // The origin at half the size makes the rectangle rotate about its centre w.
      DrawRectanglePro(Rectangle{w.x, w.y, c.size.x, c.size.y}, Vector2{c.size.x / 2, c.size.y / 2}, total, fill);
      float hx = c.size.x / 2, hy = c.size.y / 2;
      Vector2 corners[4] = {at({-hx, -hy}), at({hx, -hy}), at({hx, hy}), at({-hx, hy})};
      for (int i = 0; i < 4; ++i) DrawLineV(corners[i], corners[(i + 1) % 4], color);
      break;
    }
    case PhysicsShapeType::Polygon: {
      int n = vertex_count(c);
      for (int i = 0; i < n; ++i) DrawLineV(at(c.vertices[i]), at(c.vertices[(i + 1) % n]), color);
      break;
    }
    case PhysicsShapeType::Segment: DrawLineEx(at(c.point1), at(c.point2), 2, color); break;
    case PhysicsShapeType::Chain: {
      size_t n = c.chainPoints.size();
      if (n < 2) break;
      for (size_t i = 0; i + 1 < n; ++i) DrawLineEx(at(c.chainPoints[i]), at(c.chainPoints[i + 1]), 2, color);
      if (c.isLoop) DrawLineEx(at(c.chainPoints[n - 1]), at(c.chainPoints[0]), 2, color);
      break;
    }
  }
}
