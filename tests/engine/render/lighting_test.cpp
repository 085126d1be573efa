// Light-map geometry without drawing: occluder polygons of physics bodies,
// shadow edges, and shape scaling (see lighting_gl_test.cpp for pixels).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/lighting.h"
#include "tests/engine/test_support.h"

namespace {

class LightingTest : public SceneTest {
 protected:
  StaticBodyNode* Body(Vector2 at, std::initializer_list<PhysicsShape> shapes) {
    StaticBodyNode* body = StaticBodyNode_Create(&scene, "Wall", nullptr);
    body->globalPosition = at;
    body->globalScale = Vector2{1, 1};
    for (const PhysicsShape& s : shapes) body->shapes.push_back(s);
    ProcessNodeQueues(scene.manager, &ctx);
    return body;
  }
  PhysicsShape Shape(PhysicsShapeType type, Vector2 size = {40, 20}) {
    return PhysicsShape_Default(std::pmr::get_default_resource(), type, size);
  }
};

Lighting_Polygon square(float half) {
  Lighting_Polygon p(std::pmr::get_default_resource());
  p.assign({{-half, -half}, {half, -half}, {half, half}, {-half, half}});
  return p;
}

}  // namespace

TEST_F(LightingTest, OccludersComeFromSolidShapesOfBodies) {
  PhysicsShape sensor = Shape(PhysicsShapeType::Box);
  sensor.isSensor = true;
  PhysicsShape turned = Shape(PhysicsShapeType::Box);
  turned.rotation = 90;
  turned.offset = Vector2{10, 0};
  Body(Vector2{100, 50}, {turned, sensor, Shape(PhysicsShapeType::Chain), Shape(PhysicsShapeType::Circle),
                          Shape(PhysicsShapeType::Segment)});
  std::pmr::vector<Lighting_Polygon> polygons = occluder_polygons(&scene);
  ASSERT_EQ(polygons.size(), 3u);  // the box, the circle and the segment
  // The 40 x 20 box turned by 90 degrees about its centre, moved by its
  // offset and the body: its first corner (-20, -10) lands at (10 + 10, -20).
  ASSERT_EQ(polygons[0].size(), 4u);
  EXPECT_NEAR(polygons[0][0].x, 120, 1e-3);
  EXPECT_NEAR(polygons[0][0].y, 30, 1e-3);
  EXPECT_EQ(polygons[1].size(), 12u);
  EXPECT_NEAR(polygons[1][0].x, 120, 1e-3);  // radius 20 at angle 0
  EXPECT_EQ(polygons[2].size(), 2u);
}

TEST_F(LightingTest, DisabledBodiesAndScaledShapes) {
  StaticBodyNode* body = Body(Vector2{0, 0}, {Shape(PhysicsShapeType::Box)});
  body->globalScale = Vector2{2, 3};
  std::pmr::vector<Lighting_Polygon> polygons = occluder_polygons(&scene);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_NEAR(polygons[0][2].x, 40, 1e-3);
  EXPECT_NEAR(polygons[0][2].y, 30, 1e-3);
  body->enabled = false;
  EXPECT_TRUE(occluder_polygons(&scene).empty());
}

TEST(LightingShadows, ALightInsideABoxShadowsEveryEdge) {
  EXPECT_EQ(Lighting_ShadowTriangles(square(10), Vector2{0, 0}, 100).size(), 4u * 6u);
}

TEST(LightingShadows, OutsideOnlyTheEdgesFacingTheLightWithinReach) {
  // Light to the left of the square: only its left edge faces it.
  EXPECT_EQ(Lighting_ShadowTriangles(square(10), Vector2{-50, 0}, 100).size(), 6u);
  // The same square out of reach casts nothing.
  EXPECT_TRUE(Lighting_ShadowTriangles(square(10), Vector2{-50, 0}, 30).empty());
  // A box partly within reach: only the edges that come within it.
  Lighting_Polygon wide(std::pmr::get_default_resource());
  wide.assign({{-10, -100}, {10, -100}, {10, 100}, {-10, 100}});
  EXPECT_EQ(Lighting_ShadowTriangles(wide, Vector2{-30, 0}, 25).size(), 6u);   // the left edge
  EXPECT_EQ(Lighting_ShadowTriangles(wide, Vector2{0, -130}, 35).size(), 6u);  // the top edge only
  // The shadow reaches four times the light's reach past the edge.
  std::pmr::vector<Vector2> t = Lighting_ShadowTriangles(square(10), Vector2{-50, 0}, 100);
  EXPECT_NEAR(t[1].x, -10 + 400 * (40 / std::hypot(40.0f, 10.0f)), 1e-2);
}

TEST(LightingShadows, SegmentsShadowFromEitherSideAndSkipTouchingLights) {
  Lighting_Polygon segment(std::pmr::get_default_resource());
  segment.assign({{0, -10}, {0, 10}});
  EXPECT_EQ(Lighting_ShadowTriangles(segment, Vector2{-20, 0}, 100).size(), 6u);
  EXPECT_EQ(Lighting_ShadowTriangles(segment, Vector2{20, 0}, 100).size(), 6u);
  EXPECT_TRUE(Lighting_ShadowTriangles(segment, Vector2{0, 10}, 100).empty());  // the light on an end
}

TEST(PhysicsShapeScaled, AppliesTheScaleByField) {
  PhysicsShape shape = PhysicsShape_Default(std::pmr::get_default_resource(), PhysicsShapeType::Capsule, {10, 20});
  shape.offset = Vector2{1, 2};
  shape.rotation = 30;
  shape.chainPoints.push_back(Vector2{3, 4});
  struct Case {
    Vector2 scale;
    Vector2 offset, size;
    float radius, corner, rotation;
  } cases[] = {
      {{2, 3}, {2, 6}, {20, 60}, 40, 8, 30},        // capsule radius by |x|
      {{-2, 3}, {-2, 6}, {20, 60}, 40, 8, -30},     // a mirror turns the rotation round
      {{0, 0}, {1, 2}, {10, 20}, 20, 4, 30},        // (0, 0) counts as (1, 1)
  };
  for (const Case& c : cases) {
    PhysicsShape out = PhysicsShape_Scaled(shape, c.scale);
    EXPECT_FLOAT_EQ(out.offset.x, c.offset.x);
    EXPECT_FLOAT_EQ(out.offset.y, c.offset.y);
    EXPECT_FLOAT_EQ(out.size.x, c.size.x);
    EXPECT_FLOAT_EQ(out.size.y, c.size.y);
    EXPECT_FLOAT_EQ(out.radius, c.radius);
    EXPECT_FLOAT_EQ(out.cornerRadius, c.corner);
    EXPECT_FLOAT_EQ(out.rotation, c.rotation);
    ASSERT_EQ(out.chainPoints.size(), 1u);
    EXPECT_FLOAT_EQ(out.chainPoints[0].x, 3 * (c.scale.x == 0 ? 1 : c.scale.x));
  }
  shape.type = PhysicsShapeType::Circle;
  EXPECT_FLOAT_EQ(PhysicsShape_Scaled(shape, {2, 3}).radius, 60);
}
