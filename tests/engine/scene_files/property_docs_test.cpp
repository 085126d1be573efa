/*
 * Checks the property help texts. Each property of every registered node type and the base
 * properties must have a non-empty text, and both doc tables must have unique keys and texts that
 * end in a period. Property_Doc looks up a row for the owner type first and otherwise falls back
 * to a shared row; when neither exists it gives an empty string. The per-owner table's keys
 * contain a dot and the shared table's keys do not, and a single set checks uniqueness across both
 * tables.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/engine/test_support.h"
#include "engine/base/arena.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/property_docs.h"

namespace {

using PropertyDocsTest = SceneTest;

// Builds a property with only its name and owner filled in, which is all these lookups set.
Node_Property DocProp(std::string_view name, std::string_view owner) {
  Node_Property prop;
  prop.name = name;
  prop.ownerType = owner;
  return prop;
}

// Creates one node of each type listed in NODE_TYPES and collects its properties into the
// temporary allocator.
TEST_F(PropertyDocsTest, EveryPropertyOfEveryKindHasAHelpText) {
  size_t checked = 0;
  for (const Node_TypeInfo& row : NODE_TYPES) {
    Node* node = Node_CreateByTypeName(&scene, row.name, nullptr);
    ASSERT_NE(node, nullptr) << row.name;
    for (const Node_Property& prop : Node_CollectProperties(node, Temp_Allocator())) {
      EXPECT_FALSE(Property_Doc(prop).empty()) << row.name << " " << prop.ownerType << "." << prop.name;
      ++checked;
    }
  }
  // If the registry or the collection came back empty, the loop would pass without checking
  // anything; this floor catches that case.
  EXPECT_GT(checked, 500u);

  // The base properties every node has (a texture node also has "origin").
  Node* texture = Node_CreateByTypeName(&scene, "TextureNode", nullptr);
  // Base properties are fetched with Node_BaseProperty. "origin" is among them only for texture
  // nodes, which is why a TextureNode is used.
  for (const char* name : {"position", "origin", "rotation", "scale", "layer", "zIndex", "ySort", "ySortOffset",
                           "pauseMode", "paused", "enabled"}) {
    Node_Property prop;
    ASSERT_TRUE(Node_BaseProperty(texture, name, &prop)) << name;
    EXPECT_FALSE(Property_Doc(prop).empty()) << name;
  }
}

// Each key is inserted into one set across both tables, so a duplicate within a table or between
// the two tables fails the test.
TEST_F(PropertyDocsTest, TablesHaveUniqueKeysAndSentences) {
  std::set<std::string_view> keys;
  for (const Property_DocRow& row : PROPERTY_DOCS) {
    EXPECT_NE(row.key.find('.'), std::string_view::npos) << row.key;
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    ASSERT_FALSE(row.text.empty()) << row.key;
    EXPECT_EQ(row.text.back(), '.') << row.key;
  }
  for (const Property_DocRow& row : PROPERTY_DOCS_SHARED) {
    EXPECT_EQ(row.key.find('.'), std::string_view::npos) << row.key;
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    ASSERT_FALSE(row.text.empty()) << row.key;
    EXPECT_EQ(row.text.back(), '.') << row.key;
  }
  // The set size must equal the sum of the two counts, so the declared counts also agree with the
  // rows that were iterated.
  EXPECT_EQ(keys.size(), PROPERTY_DOCS_COUNT + PROPERTY_DOCS_SHARED_COUNT);
}

TEST_F(PropertyDocsTest, Lookups) {
  struct Case {
    const char* name;
    const char* owner;
    const char* text;
  };
  // An empty owner reaches the shared text directly. An unknown name gives an empty string with or
  // without an owner.
  const Case cases[] = {
      {"position", "Node", "Position relative to the parent, in pixels (+y is down)."},
      {"emitter.amount", "ParticleEmitter", "Particles alive at once (the pool size)."},
      {"isCurrent", "CameraNode", "The camera the game renders through (one per scene)."},
      {"maxDistance", "CameraNode", "Reserved (not used yet)."},
      {"frame", "AsepriteNode", "The frame shown (0-based): where playing starts, or where it stopped."},
      {"tint", "TileMapNode", "Multiplies the texture's colours (white = unchanged; alpha fades it)."},
      {"categoryLayers", "RaycastNode", "Collision layers this object is on (names in Project Settings > Physics)."},
      {"value", "UIKnobNode", "Present value of the knob."},
      {"value", "", "Current value."},
      {"zIndex", "Node",
       "Draw order within the layer, added to the parent's: higher draws on top (-10, 0, 10...); equal ones keep "
       "the tree order."},
      {"dampingRatio", "CameraNode", "Damping of the camera's spring: 1 settles without overshoot, lower values sway."},
      {"nonexistent", "CameraNode", ""},
      {"nonexistent", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Property_Doc(DocProp(c.name, c.owner)), c.text) << c.owner << "." << c.name;

  // A field without a row of its own falls back to the shared text.
  EXPECT_EQ(Property_Doc(DocProp("joint.distance.dampingRatio", "DistanceJoint")),
            Property_Doc(DocProp("dampingRatio", "")));
  // An owner's own row takes precedence over the shared text for the same name.
  EXPECT_NE(Property_Doc(DocProp("dampingRatio", "CameraNode")), Property_Doc(DocProp("dampingRatio", "")));
  // An owner name longer than a key may be is cut, and then falls back too.
  std::string owner(200, 'X');
  // A 200-character owner is cut down, matches no owner row, and so gets the shared "value" text.
  EXPECT_EQ(Property_Doc(DocProp("value", owner)), "Current value.");
}

}  // namespace
