#include <gtest/gtest.h>

#include <string>

#include "tests/engine/test_support.h"
#include "engine/render/camera_node.h"
#include "engine/core/game.h"
#include "engine/render/material.h"
#include "engine/scene_files/node_property.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_file.h"
#include "engine/core/tags.h"
#include "engine/text/text_node.h"
#include "engine/sprites/texture_node.h"

class SceneFileTest : public SceneTest {
 protected:
  Node* Read(const std::string& text) {
    Node* n = Scene_InstantiateNodeFromJSON(&scene, text, nullptr, &ctx);
    Flush();
    return n;
  }
  std::string Write(Node* node, bool withChildren = true) {
    Json_Writer w;
    write_node(&w, node, withChildren ? scene.manager : nullptr);
    return w.builder;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(SceneFileTest, EmptyRecordIsAPlainNode) {
  Node* n = Read("{}");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Node_KindName(n), "Node");
  EXPECT_EQ(n->name, "Node");
  EXPECT_EQ(n->scale.x, 1);
  EXPECT_TRUE(n->enabled);
  EXPECT_EQ(Read(R"({"type": "TextureNode"})")->name, "TextureNode");
}

TEST_F(SceneFileTest, CommonKeysAreClampedAndMatchedExactly) {
  struct Case {
    const char* record;
    RenderLayer layer;
    Pause_Mode mode;
  } cases[] = {
      {R"({"layer": 12})", RenderLayer::Layer8, Pause_Mode::Inherit},
      {R"({"layer": -3})", RenderLayer::Layer1, Pause_Mode::Inherit},
      {R"({"layer": 2.9})", RenderLayer::Layer3, Pause_Mode::Inherit},
      {R"({"layer": "4", "pause_mode": "Always"})", RenderLayer::Layer1, Pause_Mode::Inherit},
      {R"({"pause_mode": "always"})", RenderLayer::Layer1, Pause_Mode::Always},
      {R"({"pause_mode": "pausable", "z_index": 1e20})", RenderLayer::Layer1, Pause_Mode::Pausable},
  };
  for (const Case& c : cases) {
    Node* n = Read(c.record);
    EXPECT_EQ(n->layer, c.layer) << c.record;
    EXPECT_EQ(n->pauseMode, c.mode) << c.record;
  }
  EXPECT_EQ(Read(R"({"z_index": 1e20})")->zIndex, INT32_MAX);
}

TEST_F(SceneFileTest, KeywordRecordIsWrittenWithItsKindName) {
  Node* n = Read(R"({"type": "camera", "layer": 12, "pause_mode": "Always"})");
  std::string text = Write(n);
  EXPECT_TRUE(Has(text, "\"type\": \"CameraNode\""));
  EXPECT_TRUE(Has(text, "\"name\": \"camera\""));
  EXPECT_TRUE(Has(text, "\"layer\": 7"));
  EXPECT_FALSE(Has(text, "pause_mode"));
  EXPECT_EQ(Node_KindName(Read(R"({"type": "on screen"})")), "VisibilityNotifierNode");
  EXPECT_EQ(Node_KindName(Read(R"({"type": "onscreen"})")), "Node");
}

TEST_F(SceneFileTest, DefaultsAreLeftOutAndTransientChildrenSkipped) {
  Node* n = Read(R"({"name": "p", "children": [{"name": "kid"}]})");
  std::string text = Write(n);
  for (const char* key : {"z_index", "y_sort", "tags", "paused", "editor_locked"}) EXPECT_FALSE(Has(text, key)) << key;
  EXPECT_TRUE(Has(text, "\"children\""));
  EXPECT_FALSE(Has(Write(n, false), "\"children\""));
  n->children[0]->transient = true;
  EXPECT_FALSE(Has(Write(n), "\"children\""));
}

TEST_F(SceneFileTest, NoSavePropertiesAreNeitherWrittenNorRead) {
  Node* cam = Read(R"({"type": "CameraNode", "properties": {"currentPosition": [5, 6], "isCurrent": false}})");
  auto* c = static_cast<CameraNode*>(cam);
  EXPECT_EQ(c->currentPosition.x, 0);
  EXPECT_FALSE(c->isCurrent);
  EXPECT_FALSE(Has(Write(cam), "currentPosition"));
}

TEST_F(SceneFileTest, ScriptValuesByShapeAndSortedOnWrite) {
  Node* n = Read(R"({"script": {"path": "scripts/a.lua", "properties": {
      "z": 1.5, "v2": [1, 2], "v3": [1, 2, 3], "col": [1, 2, 3, 4, 5], "one": [7], "s": "hi", "b": true,
      "obj": {"x": 1}, "nothing": null}}})");
  auto* instance = static_cast<ScriptInstance*>(n->scriptInstance);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->modulePath, "scripts/a.lua");
  EXPECT_EQ(instance->properties.count("obj"), 0u);
  EXPECT_EQ(instance->properties.count("nothing"), 0u);
  EXPECT_EQ(instance->properties["v2"].type, ScriptPropertyType::Vector2);
  EXPECT_EQ(instance->properties["v3"].type, ScriptPropertyType::Vector2);
  EXPECT_EQ(instance->properties["col"].type, ScriptPropertyType::Color);
  EXPECT_EQ(instance->properties["one"].type, ScriptPropertyType::String);
  EXPECT_EQ(instance->properties["one"].valString, "[7]");
  std::string text = Write(n);
  size_t b = text.find("\"b\""), col = text.find("\"col\""), z = text.find("\"z\"");
  EXPECT_LT(b, col);
  EXPECT_LT(col, z);
  EXPECT_TRUE(Has(text, "\"one\": \"[7]\""));  // not valid as array-kind JSON without its module: quoted
}

TEST_F(SceneFileTest, MaterialsRoundTrip) {
  Node* n = Read(R"({"material": {"blend": "nonsense", "params": {"tex": "img/noise.png", "amount": 0.5,
      "tint": [1, "x", 3], "flag": true}}})");
  Node_Material* m = Node_GetMaterial(n);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shader, "");
  EXPECT_EQ(m->blend, Material_Blend::Alpha);
  ASSERT_EQ(m->params.size(), 3u);
  EXPECT_EQ(m->params[0].texture, "img/noise.png");
  EXPECT_EQ(m->params[2].value[1], 0);
  std::string text = Write(n);
  EXPECT_TRUE(Has(text, R"("material": {"shader": "", "blend": "alpha", "params": {"tex": "img/noise.png", "amount": [0.5, 0, 0, 0], "tint": [1, 0, 3, 0]}})"))
      << text;
  Node* plain = Read(R"({"material": {}})");
  EXPECT_FALSE(Has(Write(plain), "material"));
}

TEST_F(SceneFileTest, LegacyTextureChildAndCenteredText) {
  Node* ase = Read(R"({"type": "AsepriteNode", "texture": "img/hero.png"})");
  ASSERT_EQ(ase->children.len, 1);
  Node* sprite = ase->children[0];
  EXPECT_EQ(sprite->name, "Sprite");
  EXPECT_EQ(static_cast<TextureNode*>(sprite)->filePath, "img/hero.png");
  Node* text = Read(R"({"type": "TextNode", "properties": {"centered": true}})");
  EXPECT_EQ(text->pivot.x, 0.5f);
  Node* left = Read(R"({"type": "TextNode"})");
  EXPECT_EQ(left->pivot.x, 0);
}

TEST_F(SceneFileTest, AssetPathsRelativeToTheProject) {
  Game* game = new Game();
  game->assetManager.projectDir = "/p/game/";
  GameContext gctx;
  gctx.game = game;
  Node* n = Add("n");
  n->gameContext = &gctx;
  EXPECT_EQ(asset_rel(n, "/p/game/img/a.png"), "img/a.png");
  EXPECT_EQ(asset_rel(n, "./img/a.png"), "img/a.png");
  EXPECT_EQ(asset_rel(n, "/p/gamex/a.png"), "/p/gamex/a.png");
  n->gameContext = nullptr;
  delete game;
}

TEST_F(SceneFileTest, ConnectionsRead) {
  Node* n = Read(R"({"connections": [{"signal": "timeout", "method": "go"}, {"signal": "a", "method": ""},
      {"signal": "timeout", "method": "go"}, 5, {"signal": "b", "target": "../x", "method": "m"}]})");
  ASSERT_EQ(n->signalConnections.size(), 2u);
  EXPECT_EQ(n->signalConnections[0].target, ".");
  const JsonValue* empty = Json_Parse(R"({"connections": []})", Temp_Allocator());
  read_connections(n, empty);
  EXPECT_TRUE(n->signalConnections.empty());
  n->signalConnections.push_back(Signal_Connection{"x", ".", "y", NodeRef_Make(n)});
  EXPECT_FALSE(Has(Write(n), "connections"));  // bound to a node object: never written
}

class SceneDocumentTest : public SceneTest {};

TEST_F(SceneDocumentTest, SettingsWrittenOnlyWhenTheyMatter) {
  scene.name = "Level";
  scene.ambient = Color{255, 255, 255, 255};
  scene.backgroundColor = Color{10, 20, 30, 0};
  scene.guides[0] = Scene_Guide{true, 10};
  scene.guideCount = 1;
  std::string text = Scene_SerializeToJSON(&scene);
  EXPECT_FALSE(text.find("ambient") != std::string::npos);
  EXPECT_FALSE(text.find("background") != std::string::npos);
  EXPECT_NE(text.find("\"guides\": [{\"x\": 10}]"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");

  Scene other;
  InitializeScene(&other);
  other.name = "Kept";
  Scene_InstantiateFromJSON(&other, R"({"name": "Doc", "background": [1, 2, 3], "ambient": [300, -1, 5, 255],
      "guides": [{"x": 10, "y": 5}, {"y": 4}, {"z": 1}]})", &ctx);
  EXPECT_EQ(other.name, "Kept");
  EXPECT_EQ(other.backgroundColor.a, 0);
  EXPECT_EQ(other.ambient.r, 255);
  EXPECT_EQ(other.ambient.g, 0);
  ASSERT_EQ(other.guideCount, 2);
  EXPECT_TRUE(other.guides[0].vertical);
  EXPECT_EQ(other.guides[0].pos, 10);
  EXPECT_FALSE(other.guides[1].vertical);
  TerminateScene(nullptr, &other);
}

TEST_F(SceneDocumentTest, LegacyCameraBlockMakesAMainCamera) {
  Scene other;
  InitializeScene(&other);
  Scene_InstantiateFromJSON(&other, R"({"camera": {"zoom": 2}})", &ctx);
  ASSERT_NE(other.camera, nullptr);
  EXPECT_EQ(other.camera->name, "MainCamera");
  EXPECT_EQ(other.camera->currentPosition.x, 640);
  TerminateScene(nullptr, &other);
  Scene third;
  InitializeScene(&third);
  Scene_InstantiateFromJSON(&third, R"({"camera": {}, "root": {"children": [{"type": "CameraNode", "name": "Mine"}]}})", &ctx);
  ASSERT_NE(third.camera, nullptr);
  EXPECT_EQ(third.camera->name, "Mine");
  TerminateScene(nullptr, &third);
}

TEST_F(SceneDocumentTest, ParseErrorsLeaveTheSceneAndLogOneLine) {
  LogCapture log;
  Scene_InstantiateFromJSON(&scene, "{ \"root\": ", &ctx);
  EXPECT_EQ(log.Count(LogLevel::Error, "[SceneLoader] Failed to parse scene JSON: line 1"), 1);
  EXPECT_EQ(Scene_InstantiateNodeFromJSON(&scene, "[1, 2]", nullptr, &ctx), nullptr);
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 1);
  Node* n = Scene_InstantiateNodeFromJSON(&scene, R"({"type": "TimerNode", "root": {"type": "CameraNode"}})", nullptr, &ctx);
  EXPECT_EQ(Node_KindName(n), "TimerNode");
  Node* r = Scene_InstantiateNodeFromJSON(&scene, R"({"name": "doc", "root": {"type": "CameraNode"}})", nullptr, &ctx);
  EXPECT_EQ(Node_KindName(r), "CameraNode");
}

// Every kind with values other than its defaults survives write -> read ->
// write byte for byte.
TEST_F(SceneDocumentTest, EveryKindRoundTripsByteForByte) {
  for (const Node_TypeInfo& row : NODE_TYPES) {
    Node* n = Node_CreateByTypeName(&scene, row.name, nullptr);
    ASSERT_NE(n, nullptr) << row.name;
    Node_SetName(n, std::string(row.name) + "_x");
    n->position = {12.5f, -3};
    n->zIndex = 2;
    Node_AddTag(n, "tagged");
    for (const Node_Property& p : Node_CollectProperties(n, Temp_Allocator())) {
      if (p.noSave) continue;
      switch (p.kind) {
        case Property_Kind::Float: {
          float v[4] = {Property_GetFloat(p) + 1.5f, 0, 0, 0};
          Property_SetTrackValue(p, v);
          break;
        }
        case Property_Kind::Int: Property_SetInt(p, Property_GetInt(p) + 3); break;
        case Property_Kind::Bool: *static_cast<bool*>(p.ptr) = !*static_cast<bool*>(p.ptr); break;
        case Property_Kind::Vec2: {
          auto* v = static_cast<Vector2*>(p.ptr);
          *v = Vector2{v->x + 2, v->y - 1};
          break;
        }
        case Property_Kind::Color: *static_cast<Color*>(p.ptr) = Color{1, 2, 3, 4}; break;
        case Property_Kind::Enum: Property_SetEnumIndex(p, (int64_t)Property_EnumNames(p).size() - 1); break;
        case Property_Kind::BitSet: Property_BitSetSet(p, 0, !Property_BitSetHas(p, 0)); break;
        case Property_Kind::String: Property_SetString(n, p, "text \"quoted\""); break;
      }
    }
  }
  Flush();
  std::string first = Scene_SerializeToJSON(&scene);
  Scene copy;
  InitializeScene(&copy);
  Scene_InstantiateFromJSON(&copy, first, &ctx);
  ProcessNodeQueues(copy.manager, &ctx);
  copy.name = scene.name;
  std::string second = Scene_SerializeToJSON(&copy);
  TerminateScene(nullptr, &copy);
  EXPECT_EQ(first, second);
}
