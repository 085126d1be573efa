#include "engine/physics/physics_shape.h"

#include <algorithm>
#include <cmath>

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

PhysicsShape PhysicsShape_Scaled(const PhysicsShape& shape, Vector2 scale, std::pmr::memory_resource* memory) {
  Vector2 s = scale.x == 0 && scale.y == 0 ? Vector2{1, 1} : scale;
  Vector2 a{std::fabs(s.x), std::fabs(s.y)};
  auto mul = [s](Vector2 p) { return Vector2{p.x * s.x, p.y * s.y}; };
  PhysicsShape out(memory);
  out.shapeId = shape.shapeId;
  out.chainId = shape.chainId;
  out.type = shape.type;
  out.offset = mul(shape.offset);
  out.rotation = s.x * s.y < 0 ? -shape.rotation : shape.rotation;
  out.radius = shape.radius * (shape.type == PhysicsShapeType::Capsule ? a.x : std::max(a.x, a.y));
  out.size = Vector2{shape.size.x * a.x, shape.size.y * a.y};
  out.cornerRadius = shape.cornerRadius * std::min(a.x, a.y);
  out.point1 = mul(shape.point1);
  out.point2 = mul(shape.point2);
  int64_t count = std::clamp<int64_t>(shape.vertexCount, 0, PHYSICS_SHAPE_MAX_VERTICES);
  for (int64_t i = 0; i < PHYSICS_SHAPE_MAX_VERTICES; ++i) {
    out.vertices[i] = i < count ? mul(shape.vertices[i]) : shape.vertices[i];
  }
  out.vertexCount = shape.vertexCount;
  out.chainPoints.reserve(shape.chainPoints.size());
  for (Vector2 p : shape.chainPoints) out.chainPoints.push_back(mul(p));
  out.isLoop = shape.isLoop;
  out.density = shape.density;
  out.friction = shape.friction;
  out.restitution = shape.restitution;
  out.rollingResistance = shape.rollingResistance;
  out.tangentSpeed = shape.tangentSpeed;
  out.isSensor = shape.isSensor;
  out.enableSensorEvents = shape.enableSensorEvents;
  out.enableContactEvents = shape.enableContactEvents;
  out.enableHitEvents = shape.enableHitEvents;
  out.enablePreSolveEvents = shape.enablePreSolveEvents;
  out.categoryLayers = shape.categoryLayers;
  out.maskLayers = shape.maskLayers;
  out.groupIndex = shape.groupIndex;
  out.syncedHash = shape.syncedHash;
  return out;
}
