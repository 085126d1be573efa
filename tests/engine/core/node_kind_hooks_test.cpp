// The kinds' hooks on the registry rows: which kinds have which hooks, and
// that the engine's dispatch (kind blocks, pivots, origin sizes, bounds,
// physics bodies, script type names, property lookup) goes through them.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <set>
#include <string>
#include <string_view>

#include "engine/core/node_origin.h"
#include "engine/core/node_registry.h"
#include "engine/script/lua_node.h"
#include "engine/physics/physics_nodes.h"
#include "engine/physics/physics_shape.h"
#include "engine/scene_files/node_property.h"
#include "tests/engine/scene_blocks_support.h"

namespace {

using HookNames = std::set<std::string_view>;

bool in(const HookNames& names, std::string_view name) { return names.contains(name); }

TEST(NodeKindHooks, EachKindHasExactlyTheHooksItNeeds) {
  const HookNames pivot = {"TextureNode", "FrameAnimationNode", "AnimationPlayerNode",
                       "AsepriteNode", "TextNode",           "NineSliceNode"};
  const HookNames originSize = {"TextureNode", "FrameAnimationNode", "AnimationPlayerNode", "NineSliceNode",
                            "AsepriteNode", "TextNode"};
  const HookNames bounds = {"TextureNode", "TileMapNode", "SkeletonNode", "TextNode"};
  const HookNames bodies = {"StaticBodyNode", "DynamicBodyNode", "CharacterMoverNode", "AreaNode"};
  const HookNames blocks = {"TextureNode",    "FrameAnimationNode", "AnimationPlayerNode", "StaticBodyNode",
                        "DynamicBodyNode", "CharacterMoverNode", "AreaNode",            "JointNode",
                        "TileMapNode",     "ParticleEmitterNode", "LineNode",           "PathNode",
                        "CameraNode",      "TimerNode",          "SoundNode",           "MusicNode",
                        "LdtkLevelNode",   "StateMachineNode"};
  const HookNames scriptNamed = {
      "DynamicBodyNode", "PostEffectNode", "JointNode", "StateMachineNode", "SkeletonNode", "CameraNode",
      "NavigationAgentNode", "NineSliceNode", "NavigationRegionNode", "AreaNode", "ParallaxNode", "TextNode",
      "TrailNode", "StaticBodyNode", "PathFollowNode", "VisibilityNotifierNode", "LineNode", "BoneAttachmentNode",
      "RaycastNode", "CharacterMoverNode", "TimerNode", "ScriptNode", "PathNode", "LdtkLevelNode", "AsepriteNode",
      "AnimationPlayerNode", "DialogueNode", "MusicNode", "ParticleEmitterNode", "AdvancedCameraNode", "LightNode",
      "TextureNode", "SoundNode", "TileMapNode"};
  ASSERT_EQ(scriptNamed.size(), 34u);
  for (const Node_TypeInfo& row : NODE_TYPES) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_NE(row.factory, nullptr);
    EXPECT_FALSE(row.keywords.empty());
    EXPECT_EQ(row.hasPivot, in(pivot, row.name));
    EXPECT_EQ(row.originSize != nullptr, in(originSize, row.name));
    EXPECT_EQ(row.bounds != nullptr, in(bounds, row.name));
    EXPECT_EQ(row.body != nullptr, in(bodies, row.name));
    EXPECT_EQ(row.writeBlock != nullptr, in(blocks, row.name));
    EXPECT_EQ(row.readBlock != nullptr, in(blocks, row.name));
    EXPECT_EQ(row.scriptTypeName, in(scriptNamed, row.name) ? row.name : std::string_view());
  }
}

class KindHooksTest : public BlockTest {};

// Every kind, made by its factory: what the engine answers equals what its
// row's hook answers, and a kind without the hook gets the default.
TEST_F(KindHooksTest, EngineAnswersAreTheRowsHooks) {
  for (const Node_TypeInfo& row : NODE_TYPES) {
    SCOPED_TRACE(std::string(row.name));
    Node* node = Node_CreateByTypeName(&scene, row.name, nullptr);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(Node_TypeInfoOf(node), &row);

    EXPECT_EQ(SceneBlock_HasPivot(node), row.hasPivot);
    Node_Property origin;
    EXPECT_EQ(Node_FindProperty(node, "origin", &origin), row.hasPivot);

    node->isUI = false;
    Rectangle engine{}, hook{};
    bool hasBounds = Node_RenderBounds(node, &engine);
    EXPECT_EQ(hasBounds, row.bounds && row.bounds(node, &hook));
    if (hasBounds) {
      EXPECT_EQ(engine.width, hook.width);
    }

    Vector2 size = Node_OriginSize(node, &ctx);
    Vector2 want = row.originSize ? row.originSize(node, &ctx) : Vector2{0, 0};
    EXPECT_EQ(size.x, want.x);
    EXPECT_EQ(size.y, want.y);

    PhysicsBodyId* body = Node_PhysicsBody(node, true);
    EXPECT_EQ(body, row.body ? row.body(node).body : nullptr);
    EXPECT_EQ(Node_PhysicsBody(node, false), row.body && !row.body(node).area ? body : nullptr);

    Json_Writer direct;
    direct.depth = 1;  // as inside the record Write makes
    bool first = true;
    if (row.writeBlock) row.writeBlock(&direct, node, &first);
    std::string text = Write(node);
    EXPECT_EQ(text, "{" + direct.builder + "\n}");
  }
}

// Every kind with a block: its block, written, read into a fresh node of the
// kind and written again, gives the same text; the kinds whose fresh nodes
// already have settings to keep write something.
TEST_F(KindHooksTest, EveryBlockRoundTrips) {
  const HookNames nonEmpty = {"FrameAnimationNode", "AnimationPlayerNode", "JointNode", "TileMapNode",
                          "ParticleEmitterNode", "TimerNode",          "StateMachineNode"};
  for (const Node_TypeInfo& row : NODE_TYPES) {
    if (!row.writeBlock) continue;
    SCOPED_TRACE(std::string(row.name));
    Node* node = Node_CreateByTypeName(&scene, row.name, nullptr);
    ASSERT_NE(node, nullptr);
    if (row.body) {
      std::pmr::vector<PhysicsShape>* shapes = row.body(node).shapes;
      ASSERT_NE(shapes, nullptr);
      Read(node, R"({"shapes": [{"type": "Circle"}]})");
      EXPECT_EQ(shapes->size(), 1u);
    }
    std::string text = Write(node);
    if (in(nonEmpty, row.name) || row.body) {
      EXPECT_NE(text, "{\n}");
    }
    Node* copy = Node_CreateByTypeName(&scene, row.name, nullptr);
    const JsonValue* record = Parse(text);
    read_kind_block(copy, record, nullptr);
    EXPECT_EQ(Write(copy), text);
  }
}

// For every kind, scripts see the row's type name, and a property found by
// Node_FindProperty is found by the script property access and one it does
// not find is not: the tagged fields, the base properties and the kinds'
// extras alike.
TEST_F(KindHooksTest, ScriptsSeeTheRowsTypeNameAndShareOneLookup) {
  StartScripts();
  const char* const extra[] = {"position", "rotation",  "scale",  "origin",  "layer", "zIndex", "ySort",
                               "ySortOffset", "pauseMode", "paused", "enabled", "fps",   "defaultAnimation",
                               "nope",     "emitter",   "Position"};
  for (const Node_TypeInfo& row : NODE_TYPES) {
    Node* node = Node_CreateByTypeName(&scene, row.name, nullptr);
    ASSERT_NE(node, nullptr);
    node->gameContext = &ctx;
    push_node_userdata(scripts.L, node);
    lua_setglobal(scripts.L, "n");
    // get_type answers the row's script type name.
    EXPECT_EQ(Eval("n:get_type()"), row.scriptTypeName.empty() ? "Node" : row.scriptTypeName) << row.name;
    int found = 0;
    std::vector<std::string> names(std::begin(extra), std::end(extra));
    for (const Node_Property& p : Type_Properties(node->typeId)) names.emplace_back(p.name);
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(row.name) + "." + name);
      Node_Property prop;
      bool byNode = Node_FindProperty(node, name, &prop);
      if (byNode && row.typeId != TypeId_Of<Node>()) {
        // The first tagged field of a name wins, then the base properties.
        const Node_Property* tagged = Type_FindProperty(row.typeId, name);
        if (tagged) {
          EXPECT_EQ(prop.ptr, Property_At(*tagged, node).ptr);
        }
      }
      found += byNode;
      // set_property raises "has no property" exactly when the lookup fails.
      std::string byScript = Eval("(function() local ok, err = pcall(function() n:set_property('" + name +
                                  "', n:get_property('" + name + "')) end) return ok or err end)()");
      EXPECT_EQ(byScript == "true", byNode) << byScript;
      if (!byNode) {
        EXPECT_TRUE(byScript.ends_with("set_property: " + std::string(node->name) + " has no property '" + name + "'"))
            << byScript;
      }
    }
    EXPECT_GE(found, 10) << row.name;  // at least the base properties
  }
}

}  // namespace
