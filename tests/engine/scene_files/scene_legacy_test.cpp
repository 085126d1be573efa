/*
 * Checks how read_legacy_blocks maps the older per-kind blocks of a record ("physics", "area",
 * "camera", "raycast", "character", "particles") onto node fields. Values of the wrong JSON type
 * leave a field as it was, numbers out of range are clamped, and blocks that are not objects or
 * belong to another kind are skipped. The last tests show the newer "shapes" list and "properties"
 * block replacing what the legacy blocks set.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/scene_blocks_support.h"
#include "engine/physics/area_node.h"
#include "engine/render/camera_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/physics/raycast_node.h"
#include "engine/scene_files/scene_file.h"
#include "engine/physics/static_body_node.h"

namespace {

class LegacyTest : public BlockTest {
 protected:
  // Parse comes from BlockTest, and each call applies one record on top of the node's current
  // values.
  void Legacy(Node* node, const std::string& record) { read_legacy_blocks(node, Parse(record)); }
};

TEST_F(LegacyTest, Shapes) {
  // One row per record: the node kind to create, the JSON text, and every shape field expected
  // after reading. Defaults differ by kind: an empty shape on a DynamicBodyNode is a 32 by 32 box,
  // on a StaticBodyNode 64 by 64.
  struct Case {
    const char* type;
    const char* record;
    PhysicsShapeType shapeType;
    Vector2 size;
    float radius, density, friction, restitution;
    bool sensor;
  };
  // Row four names the unknown type "hexagon", which falls back to a box; its size, density,
  // friction and restitution are taken, yet the radius stays 20 rather than 5. Row five shows the
  // type match ignores case and that area shapes are sensors.
  const Case cases[] = {
      {"DynamicBodyNode", R"({"physics": {"shape": {"type": "Circle"}}})", PhysicsShapeType::Circle, {40, 40}, 16, 1,
       0.3f, 0, false},
      {"DynamicBodyNode", R"({"physics": {"shape": {}}})", PhysicsShapeType::Box, {32, 32}, 20, 1, 0.3f, 0, false},
      {"StaticBodyNode", R"({"physics": {"shape": {}}})", PhysicsShapeType::Box, {64, 64}, 20, 1, 0.3f, 0, false},
      {"StaticBodyNode",
       R"({"physics": {"shape": {"type": "hexagon", "size": [10, 20], "radius": 5, "density": 2, "friction": 0.9, "restitution": 0.5}}})",
       PhysicsShapeType::Box, {10, 20}, 20, 2, 0.9f, 0.5f, false},
      {"AreaNode", R"({"area": {"shape": {"type": "CIRCLE", "radius": 30}}})", PhysicsShapeType::Circle, {40, 40}, 30,
       1, 0.3f, 0, true},
  };
  for (const Case& c : cases) {
    Node* node = Node_CreateByTypeName(&scene, c.type, nullptr);
    Legacy(node, c.record);
    const std::pmr::vector<PhysicsShape>* shapes = nullptr;
    if (auto* d = Node_As<DynamicBodyNode>(node)) shapes = &d->shapes;
    if (auto* s = Node_As<StaticBodyNode>(node)) shapes = &s->shapes;
    if (auto* a = Node_As<AreaNode>(node)) shapes = &a->shapes;
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->size(), 1u) << c.record;
    const PhysicsShape& shape = shapes->front();
    EXPECT_EQ(shape.type, c.shapeType) << c.record;
    EXPECT_FLOAT_EQ(shape.size.x, c.size.x) << c.record;
    EXPECT_FLOAT_EQ(shape.size.y, c.size.y) << c.record;
    EXPECT_FLOAT_EQ(shape.radius, c.radius) << c.record;
    EXPECT_FLOAT_EQ(shape.density, c.density) << c.record;
    EXPECT_FLOAT_EQ(shape.friction, c.friction) << c.record;
    EXPECT_FLOAT_EQ(shape.restitution, c.restitution) << c.record;
    EXPECT_EQ(shape.isSensor, c.sensor) << c.record;
    // Every row, circles included, expects four vertices and a mask covering all collision layers.
    EXPECT_EQ(shape.vertexCount, 4);
    EXPECT_EQ(shape.maskLayers.bits, COLLISION_ALL_LAYERS);
  }
}

TEST_F(LegacyTest, DynamicBodySettingsAndNewerValuesWin) {
  auto* body = Make<DynamicBodyNode>("DynamicBodyNode");
  // The default is kept so the check below can show that the string "lots" is ignored rather than
  // replacing it.
  float damping = body->angularDamping;
  Legacy(body, R"({"physics": {"gravity_scale": 0.5, "fixed_rotation": true, "linear_damping": 2,
                               "angular_damping": "lots"}})");
  EXPECT_FLOAT_EQ(body->gravityScale, 0.5f);
  EXPECT_TRUE(body->fixedRotation);
  EXPECT_FLOAT_EQ(body->linearDamping, 2);
  EXPECT_FLOAT_EQ(body->angularDamping, damping);
  EXPECT_TRUE(body->shapes.empty());
  // The shapes of today's layout are read afterwards and replace the older one.
  Legacy(body, R"({"physics": {"shape": {}}})");
  EXPECT_EQ(body->shapes.size(), 1u);
  // The list form replaces the single legacy shape with the two listed ones, in order.
  read_body_shapes(body, Parse(R"({"shapes": [{"type": "Capsule"}, {"type": "Segment"}]})"));
  ASSERT_EQ(body->shapes.size(), 2u);
  EXPECT_EQ(body->shapes[0].type, PhysicsShapeType::Capsule);
}

TEST_F(LegacyTest, CameraZoom) {
  auto* camera = Make<CameraNode>("CameraNode");
  camera->smoothZoom = false;
  camera->currentZoomVelocity = 3;
  // With smoothZoom off, an empty camera block sets both targetZoom and zoom to 1 and zeroes the
  // zoom velocity.
  Legacy(camera, R"({"camera": {}})");
  EXPECT_FLOAT_EQ(camera->targetZoom, 1);
  EXPECT_FLOAT_EQ(camera->zoom, 1);
  EXPECT_FLOAT_EQ(camera->currentZoomVelocity, 0);
  // A zoom of 50 is clamped to maxZoom.
  Legacy(camera, R"({"camera": {"zoom": 50}})");
  EXPECT_FLOAT_EQ(camera->targetZoom, camera->maxZoom);
  EXPECT_FLOAT_EQ(camera->currentZoom, camera->maxZoom);

  auto* smooth = Make<CameraNode>("CameraNode");
  smooth->smoothZoom = true;
  smooth->minZoom = 2;
  smooth->zoom = 5;
  Legacy(smooth, R"({"camera": {"zoom": "near"}})");
  EXPECT_FLOAT_EQ(smooth->targetZoom, 2);  // 1, raised to the smallest zoom
  EXPECT_FLOAT_EQ(smooth->zoom, 5);        // a smooth camera gets there by itself
  // A camera entry that is a number rather than an object changes nothing.
  Legacy(smooth, R"({"camera": 2})");
  EXPECT_FLOAT_EQ(smooth->targetZoom, 2);
}

TEST_F(LegacyTest, RaycastCharacterAndParticles) {
  auto* ray = Make<RaycastNode>("RaycastNode");
  Legacy(ray, R"({"raycast": {"direction": [0, -1], "length": 75}})");
  EXPECT_FLOAT_EQ(ray->direction.y, -1);
  EXPECT_FLOAT_EQ(ray->length, 75);

  auto* mover = Make<CharacterMoverNode>("CharacterMoverNode");
  // The "speed" key sets maxSpeed; the string height leaves the default of 28.
  Legacy(mover, R"({"character": {"speed": 180, "jump_speed": 400, "radius": 10, "height": "tall"}})");
  EXPECT_FLOAT_EQ(mover->maxSpeed, 180);
  EXPECT_FLOAT_EQ(mover->jumpSpeed, 400);
  EXPECT_FLOAT_EQ(mover->radius, 10);
  EXPECT_FLOAT_EQ(mover->height, 28);

  auto* particles = Make<ParticleEmitterNode>("ParticleEmitterNode");
  // An amount of 12.9 is truncated to 12, and the number 0 is not read as a boolean, so continuous
  // stays true.
  Legacy(particles, R"({"particles": {"amount": 12.9, "lifetime": 3, "emitting": false, "continuous": 0,
                                      "velocity": 40}})");
  EXPECT_EQ(particles->emitter.amount, 12);
  EXPECT_FLOAT_EQ(particles->emitter.lifetime, 3);
  EXPECT_FALSE(particles->emitter.emitting);
  EXPECT_TRUE(particles->emitter.continuous);
  EXPECT_FLOAT_EQ(particles->emitter.velocity, 40);
  // An amount past the int64 range saturates at INT64_MAX.
  Legacy(particles, R"({"particles": {"amount": 1e300}})");
  EXPECT_EQ(particles->emitter.amount, INT64_MAX);

  // Blocks of other kinds, and blocks that are not objects, change nothing.
  Legacy(particles, R"({"particles": [1], "raycast": {"length": 1}})");
  EXPECT_EQ(particles->emitter.amount, INT64_MAX);
  // A character block on a RaycastNode is skipped, and a null raycast block is not an object, so
  // length stays 75.
  Legacy(ray, R"({"character": {"speed": 1}, "raycast": null})");
  EXPECT_FLOAT_EQ(ray->length, 75);
}

TEST_F(LegacyTest, PropertiesAndCurrentBlocksWinOverTheOlderOnes) {
  // The legacy physics block is applied first, then "properties" sets gravityScale to 3 over 0.5;
  // linear_damping 2 survives because nothing newer sets it, and "shapes" replaces the legacy
  // circle with a box and a polygon.
  Node* node = read_node(&scene, Parse(R"({"type": "DynamicBodyNode",
      "physics": {"gravity_scale": 0.5, "linear_damping": 2, "shape": {"type": "circle"}},
      "properties": {"gravityScale": 3},
      "shapes": [{"type": "Box"}, {"type": "Polygon"}]})"),
                         nullptr, &ctx);
  auto* body = Node_As<DynamicBodyNode>(node);
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->gravityScale, 3);
  EXPECT_FLOAT_EQ(body->linearDamping, 2);
  ASSERT_EQ(body->shapes.size(), 2u);
  EXPECT_EQ(body->shapes[1].type, PhysicsShapeType::Polygon);
}

}  // namespace
