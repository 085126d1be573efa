#include "engine/physics/physics_shape.h"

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
