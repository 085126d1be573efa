/*
 * Tests how the physics nodes read and write their shape lists and joint bodies as JSON blocks,
 * using Make, Read, Write, Parse and RoundTrip from the block test support. Body reads the given
 * shape entries, wrapped in a shapes array, into a new static body. The tests compare the full
 * written text for four body kinds. They also cover defaults for an empty shape object, shape type
 * names, limits on vertex lists, and when the shapes key replaces or keeps a node's factory
 * shapes.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/scene_blocks_support.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/joint_node.h"
#include "engine/physics/static_body_node.h"

namespace {

class PhysicsBlockTest : public BlockTest {
 protected:
  StaticBodyNode* Body(const std::string& shapes) {
    auto* body = Make<StaticBodyNode>("StaticBodyNode");
    // shapes is inserted as is into the array, so it may hold several entries or entries that are
    // not objects.
    Read(body, "{\"shapes\": [" + shapes + "]}");
    return body;
  }
};

TEST_F(PhysicsBlockTest, EveryBodyKindRoundTripsItsShapes) {
  // Fills a shape list with one polygon and one chain whose fields all differ from the defaults,
  // so the written text shows each field.
  auto fill = [](Node* node, std::pmr::vector<PhysicsShape>& shapes) {
    shapes.clear();
    PhysicsShape polygon = PhysicsShape_Default(&node->allocator, PhysicsShapeType::Polygon, Vector2{40, 40});
    polygon.vertexCount = 5;
    polygon.vertices[4] = Vector2{0, -30.5f};
    polygon.offset = Vector2{3, -4};
    polygon.isSensor = true;
    // Bits 0b101 are written as Layer1 and Layer3, and the mask bits 0b110 as Layer2 and Layer3.
    polygon.categoryLayers.bits = 0b101;
    polygon.maskLayers.bits = 0b110;
    polygon.groupIndex = -7;
    polygon.friction = 0.125f;
    shapes.push_back(std::move(polygon));
    PhysicsShape chain = PhysicsShape_Default(&node->allocator, PhysicsShapeType::Chain, Vector2{40, 40});
    // The chain writes its points as chain_points and writes no vertices.
    chain.chainPoints.assign({Vector2{0, 0}, Vector2{10, 5}, Vector2{20, 0}});
    chain.isLoop = true;
    shapes.push_back(std::move(chain));
  };
  auto* wall = Make<StaticBodyNode>("StaticBodyNode");
  fill(wall, wall->shapes);
  std::string text = RoundTrip(wall, "StaticBodyNode");
  // Every shape writes every field, even ones its type does not use; the polygon's first four
  // vertices are the 40 x 40 box corners from the default.
  EXPECT_EQ(text,
            "{\n"
            "  \"shapes\": [\n"
            "    {\"type\": \"Polygon\", \"offset\": [3, -4], \"rotation\": 0, \"radius\": 20, \"size\": [40, 40], "
            "\"cornerRadius\": 4, \"point1\": [-25, 0], \"point2\": [25, 0], \"vertexCount\": 5, \"isLoop\": false, "
            "\"density\": 1, \"friction\": 0.125, \"restitution\": 0.2, \"rollingResistance\": 0, "
            "\"tangentSpeed\": 0, \"isSensor\": true, \"enableSensorEvents\": true, \"enableContactEvents\": true, "
            "\"enableHitEvents\": false, \"enablePreSolveEvents\": false, \"categoryLayers\": [\"Layer1\", "
            "\"Layer3\"], \"maskLayers\": [\"Layer2\", \"Layer3\"], \"groupIndex\": -7, \"vertices\": [[-20, -20], "
            "[20, -20], [20, 20], [-20, 20], [0, -30.5]]},\n"
            "    {\"type\": \"Chain\", \"offset\": [0, 0], \"rotation\": 0, \"radius\": 20, \"size\": [40, 40], "
            "\"cornerRadius\": 4, \"point1\": [-25, 0], \"point2\": [25, 0], \"vertexCount\": 4, \"isLoop\": true, "
            "\"density\": 1, \"friction\": 0.6, \"restitution\": 0.2, \"rollingResistance\": 0, "
            "\"tangentSpeed\": 0, \"isSensor\": false, \"enableSensorEvents\": true, \"enableContactEvents\": true, "
            "\"enableHitEvents\": false, \"enablePreSolveEvents\": false, \"categoryLayers\": [\"Layer1\"], "
            "\"maskLayers\": [\"Layer1\", \"Layer2\", \"Layer3\", \"Layer4\", \"Layer5\", \"Layer6\", \"Layer7\", "
            "\"Layer8\", \"Layer9\", \"Layer10\", \"Layer11\", \"Layer12\", \"Layer13\", \"Layer14\", \"Layer15\", "
            "\"Layer16\"], \"groupIndex\": 0, \"chain_points\": [[0, 0], [10, 5], [20, 0]]}\n"
            "  ]\n"
            "}");
  auto* body = Make<DynamicBodyNode>("DynamicBodyNode");
  fill(body, body->shapes);
  // The other three body kinds must write the very same text.
  EXPECT_EQ(RoundTrip(body, "DynamicBodyNode"), text);
  auto* mover = Make<CharacterMoverNode>("CharacterMoverNode");
  fill(mover, mover->shapes);
  EXPECT_EQ(RoundTrip(mover, "CharacterMoverNode"), text);
  auto* area = Make<AreaNode>("AreaNode");
  fill(area, area->shapes);
  EXPECT_EQ(RoundTrip(area, "AreaNode"), text);
}

TEST_F(PhysicsBlockTest, EmptyShapeObjectIsTheDefaultBox) {
  // Only the object entry makes a shape; the entries 7 and "box" add none.
  StaticBodyNode* body = Body("{}, 7, \"box\"");
  ASSERT_EQ(body->shapes.size(), 1u);
  const PhysicsShape& shape = body->shapes[0];
  EXPECT_EQ(shape.type, PhysicsShapeType::Box);
  EXPECT_FLOAT_EQ(shape.size.x, 40);
  EXPECT_FLOAT_EQ(shape.size.y, 40);
  EXPECT_FLOAT_EQ(shape.density, 1);
  EXPECT_FLOAT_EQ(shape.friction, 0.6f);
  EXPECT_FLOAT_EQ(shape.restitution, 0.2f);
  EXPECT_TRUE(shape.enableSensorEvents);
  EXPECT_TRUE(shape.enableContactEvents);
  EXPECT_EQ(shape.categoryLayers.bits, 1u);
  // A default shape sits on layer 1 and collides with all layers.
  EXPECT_EQ(shape.maskLayers.bits, COLLISION_ALL_LAYERS);
}

TEST_F(PhysicsBlockTest, ShapeTypeNames) {
  struct Case {
    const char* type;
    PhysicsShapeType expected;
  };
  // Names are matched without regard to case; "rounded_box" and the number 12 are not recognised
  // and give the default Box.
  const Case cases[] = {
      {"\"CIRCLE\"", PhysicsShapeType::Circle},     {"\"circle\"", PhysicsShapeType::Circle},
      {"\"roundedbox\"", PhysicsShapeType::RoundedBox}, {"\"rounded_box\"", PhysicsShapeType::Box},
      {"\"Segment\"", PhysicsShapeType::Segment},    {"12", PhysicsShapeType::Box},
  };
  for (const Case& c : cases) {
    StaticBodyNode* body = Body(std::string("{\"type\": ") + c.type + "}");
    ASSERT_EQ(body->shapes.size(), 1u) << c.type;
    EXPECT_EQ(body->shapes[0].type, c.expected) << c.type;
  }
}

TEST_F(PhysicsBlockTest, Vertices) {
  // The malformed entries [3] and "x" are skipped, and [5, "y"] reads its y as 0, so vertex 5 is
  // (5, 0) and vertex 7 is (7, 7).
  StaticBodyNode* body = Body(R"({"type": "polygon", "vertexCount": 3, "vertices": [[0, 0], [1, 1], [2, 2], [3],
      "x", [3, 3], [4, 4], [5, "y"], [6, 6], [7, 7], [8, 8], [9, 9]]},
      {"type": "box", "vertices": [[1, 2], [3, 4], [5, 6]]},
      {"type": "polygon", "vertexCount": 1e30})");
  ASSERT_EQ(body->shapes.size(), 3u);
  const PhysicsShape& many = body->shapes[0];
  // The count read from the list, capped at eight, replaces the stated vertexCount of 3.
  EXPECT_EQ(many.vertexCount, 8);
  EXPECT_FLOAT_EQ(many.vertices[5].x, 5);
  EXPECT_FLOAT_EQ(many.vertices[5].y, 0);
  EXPECT_FLOAT_EQ(many.vertices[7].x, 7);
  // A box keeps the vertices it read but does not write them.
  EXPECT_EQ(body->shapes[1].vertexCount, 3);
  EXPECT_FLOAT_EQ(body->shapes[1].vertices[2].y, 6);
  // A huge count saturates and writes at most eight vertices.
  EXPECT_EQ(body->shapes[2].vertexCount, INT64_MAX);
  const JsonValue* written = Json_Get(Parse(Write(body)), "shapes");
  ASSERT_NE(written, nullptr);
  // Written vertex lists stop at eight entries, and the box writes no vertices at all.
  EXPECT_EQ(Json_Get(&written->Items()[0], "vertices")->count, 8u);
  EXPECT_EQ(Json_Get(&written->Items()[1], "vertices"), nullptr);
  EXPECT_EQ(Json_Get(&written->Items()[2], "vertices")->count, 8u);
}

TEST_F(PhysicsBlockTest, ShapesKeyReplacesOrKeepsTheFactoryShapes) {
  auto* kept = Make<CharacterMoverNode>("CharacterMoverNode");
  ASSERT_EQ(kept->shapes.size(), 1u);
  // With no shapes key, or a shapes value that is not an array, the single factory shape is kept.
  Read(kept, "{}");
  EXPECT_EQ(kept->shapes.size(), 1u);
  Read(kept, R"({"shapes": "none"})");
  EXPECT_EQ(kept->shapes.size(), 1u);
  auto* emptied = Make<CharacterMoverNode>("CharacterMoverNode");
  // An empty array removes every shape, and an empty list writes no shapes key.
  Read(emptied, R"({"shapes": []})");
  EXPECT_TRUE(emptied->shapes.empty());
  EXPECT_EQ(Write(emptied), "{\n}");
}

TEST_F(PhysicsBlockTest, JointBodies) {
  auto* joint = Make<JointNode>("JointNode");
  // A new joint writes both bodies as empty strings.
  EXPECT_EQ(Write(joint), "{\n  \"joint\": {\"a\": \"\", \"b\": \"\"}\n}");
  // A name containing quotes must survive the round trip.
  JointNode_SetBodies(joint, "../Wheel", "../Car \"A\"");
  RoundTrip(joint, "JointNode");
  Read(joint, R"({"joint": {"a": "Left"}})");
  EXPECT_EQ(joint->bodyA, "Left");
  // Reading an object that gives only a sets b back to empty.
  EXPECT_EQ(joint->bodyB, "");
  Read(joint, R"({"joint": ["Right", "Left"]})");
  // Given the array form, bodyA is still Left.
  EXPECT_EQ(joint->bodyA, "Left");
}

}  // namespace
