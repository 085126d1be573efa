/*
 * Checks the scene file reader and writer, first on single node records and then on whole
 * documents. SceneFileTest reads one record through Scene_InstantiateNodeFromJSON, flushes, and
 * writes it back with write_node, so each test can see how a key is clamped, matched, left out or
 * kept. The document tests serialize and instantiate whole scenes, covering scene settings, the
 * node depth limit and parse errors. The last test sets every registered kind to non-default
 * values, writes the scene, reads it into a second scene, and compares field texts gathered
 * straight from both trees, so a value lost on the way shows up by name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/test_support.h"
#include "engine/render/camera_node.h"
#include "engine/core/game.h"
#include "engine/render/material.h"
#include "engine/scene_files/node_property.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_file.h"
#include "engine/script/script_manager.h"
#include "engine/core/tags.h"
#include "engine/text/text_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/core/node_manager.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/joint_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/physics/timer_node.h"
#include "engine/render/line_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/sprites/state_machine_node.h"

// A scene fixture with helpers that read a single node record and write a node back to text.
class SceneFileTest : public SceneTest {
 protected:
  // The record is instantiated under no parent, and Flush runs before the node is returned, so
  // tests inspect it after the scene's queued work.
  Node* Read(const std::string& text) {
    Node* n = Scene_InstantiateNodeFromJSON(&scene, text, nullptr, &ctx);
    Flush();
    return n;
  }
  std::string Write(Node* node, bool withChildren = true) {
    Json_Writer w;
    // Passing no manager is how a node is written without its children, as the children test below
    // relies on.
    write_node(&w, node, withChildren ? scene.manager : nullptr);
    return w.builder;
  }
  // True when part occurs anywhere in text; used to check single keys without matching a whole
  // record.
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  // A script module `path` declaring the comma-separated properties, all of
  // the type word `type` ("" for none).
  void AddModule(const std::string& path, const std::string& names, const std::string& type) {
    // The Lua chunk splits names on every run of word characters, gives each one a property entry
    // with the given type word, and returns the table as the module.
    std::string code = "local t = { properties = {} } for name in ('" + names +
                       "'):gmatch('%w+') do t.properties[name] = { type = '" + type + "' } end return t";
    // On failure the Lua error message, left on top of the stack, is printed with the assertion.
    ASSERT_EQ(luaL_dostring(scripts.L, code.c_str()), LUA_OK) << lua_tostring(scripts.L, -1);
    ASSERT_NE(ScriptManager_AddModuleTable(&scripts, path), nullptr);
  }
};

// A record with no keys makes a plain Node named after its kind, with scale 1 and enabled. A typed
// record with no name is likewise named after its kind.
TEST_F(SceneFileTest, EmptyRecordIsAPlainNode) {
  Node* n = Read("{}");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Node_KindName(n), "Node");
  EXPECT_EQ(n->name, "Node");
  EXPECT_EQ(n->scale.x, 1);
  EXPECT_TRUE(n->enabled);
  EXPECT_EQ(Read(R"({"type": "TextureNode"})")->name, "TextureNode");
}

// The layer is a zero-based number: 12 clamps to Layer8, -3 to Layer1, and 2.9 truncates to
// Layer3. The string "4" is ignored. pause_mode matches only the exact lowercase words, so
// "Always" leaves Inherit.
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
  // A z_index of 1e20 saturates at INT32_MAX.
  EXPECT_EQ(Read(R"({"z_index": 1e20})")->zIndex, INT32_MAX);
}

TEST_F(SceneFileTest, KeywordRecordIsWrittenWithItsKindName) {
  // The keyword "camera" makes a CameraNode named after the keyword. On write the layer clamped
  // from 12 comes out as 7, and the unmatched "Always" left the default pause mode, which is not
  // written.
  Node* n = Read(R"({"type": "camera", "layer": 12, "pause_mode": "Always"})");
  std::string text = Write(n);
  EXPECT_TRUE(Has(text, "\"type\": \"CameraNode\""));
  EXPECT_TRUE(Has(text, "\"name\": \"camera\""));
  EXPECT_TRUE(Has(text, "\"layer\": 7"));
  EXPECT_FALSE(Has(text, "pause_mode"));
  // Keywords are matched as written, so "on screen" maps to its kind while "onscreen" falls back
  // to a plain Node.
  EXPECT_EQ(Node_KindName(Read(R"({"type": "on screen"})")), "VisibilityNotifierNode");
  EXPECT_EQ(Node_KindName(Read(R"({"type": "onscreen"})")), "Node");
}

TEST_F(SceneFileTest, DefaultsAreLeftOutAndTransientChildrenSkipped) {
  Node* n = Read(R"({"name": "p", "children": [{"name": "kid"}]})");
  std::string text = Write(n);
  // Keys still at their defaults are not written.
  for (const char* key : {"z_index", "y_sort", "tags", "paused", "editor_locked"}) EXPECT_FALSE(Has(text, key)) << key;
  EXPECT_TRUE(Has(text, "\"children\""));
  EXPECT_FALSE(Has(Write(n, false), "\"children\""));
  // With its only child transient, the node writes no children key at all.
  n->children[0]->transient = true;
  EXPECT_FALSE(Has(Write(n), "\"children\""));
}

TEST_F(SceneFileTest, NoSavePropertiesAreNeitherWrittenNorRead) {
  // currentPosition is a no-save property, so the value in the file is ignored and the field stays
  // 0.
  Node* cam = Read(R"({"type": "CameraNode", "properties": {"currentPosition": [5, 6], "isCurrent": false}})");
  auto* c = static_cast<CameraNode*>(cam);
  EXPECT_EQ(c->currentPosition.x, 0);
  EXPECT_FALSE(c->isCurrent);
  EXPECT_FALSE(Has(Write(cam), "currentPosition"));
}

TEST_F(SceneFileTest, ScriptValuesByShapeAndSortedOnWrite) {
  StartScripts();
  // The module declares all seven names with no type word, so each value is typed by its shape in
  // the file.
  AddModule("scripts/a.lua", "z, v2, v3, col, one, s, b", "");
  Node* n = Read(R"({"script": {"path": "scripts/a.lua", "properties": {
      "z": 1.5, "v2": [1, 2], "v3": [1, 2, 3], "col": [1, 2, 3, 4, 5], "one": [7], "s": "hi", "b": true,
      "obj": {"x": 1}, "nothing": null}}})");
  // Values are typed by shape. Two or three numbers make a Vector2, five make a Color, and a
  // one-item array is kept as a String holding its JSON text. Objects and nulls are dropped.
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
  // Script properties are written in sorted key order, so b comes before col and col before z.
  size_t b = text.find("\"b\""), col = text.find("\"col\""), z = text.find("\"z\"");
  EXPECT_LT(b, col);
  EXPECT_LT(col, z);
  EXPECT_TRUE(Has(text, "\"one\": \"[7]\""));  // not valid as array-kind JSON without its module: quoted
}

// A script that cannot be loaded gives the node no instance, but its path and
// saved values are written back as they were read.
TEST_F(SceneFileTest, UnloadableScriptIsWrittenBackAsRead) {
  StartScripts();
  LogCapture log;
  // The record mixes every shape of value, and none of them can be typed, since no module exists
  // for the path.
  const char* record = R"({"script": {"path": "scripts/missing.lua", "properties": {
      "speed": 4.5, "name": "hero", "on": true, "v": [1, 2], "list": [1, 2, 3, 4, 5], "one": [7], "c": [1, 0, 0, 1]}}})";
  Node* n = Read(record);
  EXPECT_EQ(n->scriptInstance, nullptr);
  std::string text = Write(n);
  // Reading the written text and writing it again gives the same text, so the kept record survives
  // a second pass.
  Node* again = Read(text);
  EXPECT_EQ(Write(again), text);
  for (const char* part : {"\"path\": \"scripts/missing.lua\"", "\"speed\": 4.5", "\"name\": \"hero\"", "\"on\": true",
                           "\"v\": [1, 2]", "\"list\": [1, 2, 3, 4, 5]", "\"one\": [7]", "\"c\": [1, 0, 0, 1]"})
    EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
  // A node that goes away takes its kept record with it.
  EXPECT_NE(Script_UnloadedOf(n, &scripts), nullptr);
  // Terminating the node removes its kept record from the script manager.
  Node_Terminate(n);
  EXPECT_EQ(Script_UnloadedOf(n, &scripts), nullptr);
}

// Array, curve and gradient values saved as arrays of two to four numbers read
// as vectors or colours first; their text must survive into the script and
// back into the file.
TEST_F(SceneFileTest, ArrayKindValuesShapedLikeVectorsKeepTheirText) {
  StartScripts();
  struct Case {
    const char* kind;
    const char* json;
    // A Lua expression that must evaluate to true against the field p as the script sees it.
    const char* lua;  // the script field, read back in Lua
  } cases[] = {
      {"array", "[1, 2]", "p[1] + p[2] == 3 and #p == 2"},
      {"array", "[1, 2, 3]", "#p == 3 and p[3] == 3"},
      {"array", "[4, 5, 6, 7]", "#p == 4 and p[4] == 7"},
      {"curve", "[[0, 0], [1, 10]]", "Curve.sample(p, 0.25) == 2.5"},
      {"curve", "[[0, 0], [0.5, 1], [1, 0]]", "Curve.sample(p, 0.5) == 1"},
      {"gradient", "[[0, 1, 0, 0, 1], [1, 0, 0, 1, 1]]", "select(3, Gradient.sample(p, 1)) == 1"},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Each case gets its own module path, so the property kinds do not mix between cases.
    std::string path = "scripts/kind" + std::to_string(i++) + ".lua";
    AddModule(path, "p", c.kind);
    std::string record = std::string(R"({"script": {"path": ")") + path + R"(", "properties": {"p": )" + c.json + "}}}";
    Node* n = Read(record);
    auto* instance = static_cast<ScriptInstance*>(n->scriptInstance);
    ASSERT_NE(instance, nullptr) << c.json;
    // The declared kind overrides the shape rule, so even two or four numbers stay a String with
    // the exact JSON text.
    EXPECT_EQ(instance->properties["p"].type, ScriptPropertyType::String) << c.json;
    EXPECT_EQ(instance->properties["p"].valString, c.json);
    // The instance table is pushed from the registry, its field p is copied to the global p, and
    // the instance table is popped before the expression runs.
    lua_rawgeti(scripts.L, LUA_REGISTRYINDEX, instance->registryRef);
    lua_getfield(scripts.L, -1, "p");
    lua_setglobal(scripts.L, "p");
    lua_pop(scripts.L, 1);
    // The script sees a parsed value, not the string. For example, the curve from (0, 0) to (1,
    // 10) samples 2.5 at 0.25, and the gradient's third channel at 1 is the blue of its last stop.
    EXPECT_EQ(Eval(c.lua), "true") << c.json;
    // The value is written back as unquoted JSON, in the same text as read.
    EXPECT_TRUE(Has(Write(n), std::string("\"p\": ") + c.json)) << Write(n);
  }
}

// Array-kind script values are written as the JSON they hold, unless they
// nest deeper than a record may: those are kept as a string of the same text.
TEST_F(SceneFileTest, ArrayScriptValuesNestingTooDeepAreQuoted) {
  StartScripts();
  Node* n = Add("n");
  // A script with an empty module is attached directly, so the curve property is declared by hand
  // below.
  ScriptInstance* instance = AttachScript(n, "return {}", "curves.lua");
  ASSERT_NE(instance, nullptr);
  ScriptModule*& module = scripts.modules[instance->modulePath];
  // The module is created only when the manager has none for the path yet.
  if (!module) module = new ScriptModule{instance->modulePath, {}, true, "", 0};
  ScriptProperty property;
  property.name = "curve";
  property.type = ScriptPropertyType::String;
  // The asset kind "curve" is what makes the writer treat this string value as JSON text.
  property.assetKind = "curve";
  module->properties.push_back(property);
  // The two depths straddle the writer's nesting bound for a value: one depth is written as raw
  // JSON, and the next one deeper is quoted.
  for (int depth : {SCENE_RECORD_MAX_NESTING - 8, SCENE_RECORD_MAX_NESTING - 7}) {
    // A value of depth levels of empty brackets, for example "[[]]" for depth 2.
    std::string text = std::string((size_t)depth, '[') + std::string((size_t)depth, ']');
    ScriptValue value;
    value.type = ScriptPropertyType::String;
    value.valString = text;
    instance->properties["curve"] = value;
    // Only the deeper of the two depths is expected to come out quoted.
    bool quoted = depth > SCENE_RECORD_MAX_NESTING - 8;
    std::string written = Write(n);
    EXPECT_TRUE(Has(written, quoted ? "\"curve\": \"" + text + "\"" : "\"curve\": " + text)) << written;
  }
}

TEST_F(SceneFileTest, MaterialsRoundTrip) {
  // An unknown blend name falls back to Alpha, and a missing shader reads as "". The boolean param
  // is dropped, which leaves three params, and the "x" channel reads as 0.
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
  // Number params are written as four channels padded with zeros, so 0.5 becomes [0.5, 0, 0, 0],
  // and texture params are written as their path.
  EXPECT_TRUE(Has(text, R"("material": {"shader": "", "blend": "alpha", "params": {"tex": "img/noise.png", "amount": [0.5, 0, 0, 0], "tint": [1, 0, 3, 0]}})"))
      << text;
  // An empty material block gives a node that writes no material key at all.
  Node* plain = Read(R"({"material": {}})");
  EXPECT_FALSE(Has(Write(plain), "material"));
}

TEST_F(SceneFileTest, LegacyTextureChildAndCenteredText) {
  // The older AsepriteNode form with a "texture" key becomes a TextureNode child named "Sprite"
  // that holds the path.
  Node* ase = Read(R"({"type": "AsepriteNode", "texture": "img/hero.png"})");
  ASSERT_EQ(ase->children.len, 1);
  Node* sprite = ase->children[0];
  EXPECT_EQ(sprite->name, "Sprite");
  EXPECT_EQ(static_cast<TextureNode*>(sprite)->filePath, "img/hero.png");
  // The older "centered" property sets the pivot to 0.5 across; without it the pivot stays at 0.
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
  // A path inside the project folder is made relative to it, and a leading "./" is dropped.
  EXPECT_EQ(asset_rel(n, "/p/game/img/a.png"), "img/a.png");
  EXPECT_EQ(asset_rel(n, "./img/a.png"), "img/a.png");
  // The prefix is matched as a whole folder, so "/p/gamex" is not inside "/p/game/" and stays
  // absolute.
  EXPECT_EQ(asset_rel(n, "/p/gamex/a.png"), "/p/gamex/a.png");
  // The node is detached from the context before the game is deleted, so it keeps no pointer to
  // the freed game.
  n->gameContext = nullptr;
  delete game;
}

TEST_F(SceneFileTest, ConnectionsRead) {
  // Of the five entries, the one with an empty method, the exact duplicate and the bare number are
  // dropped. That leaves timeout and b, and a missing target reads as ".".
  Node* n = Read(R"({"connections": [{"signal": "timeout", "method": "go"}, {"signal": "a", "method": ""},
      {"signal": "timeout", "method": "go"}, 5, {"signal": "b", "target": "../x", "method": "m"}]})");
  ASSERT_EQ(n->signalConnections.size(), 2u);
  EXPECT_EQ(n->signalConnections[0].target, ".");
  const JsonValue* empty = Json_Parse(R"({"connections": []})", Temp_Allocator());
  // An empty connections array clears whatever the node held before.
  read_connections(n, empty);
  EXPECT_TRUE(n->signalConnections.empty());
  n->signalConnections.push_back(Signal_Connection{"x", ".", "y", NodeRef_Make(n)});
  EXPECT_FALSE(Has(Write(n), "connections"));  // bound to a node object: never written
}

class SceneDocumentTest : public SceneTest {};

TEST_F(SceneDocumentTest, SettingsWrittenOnlyWhenTheyMatter) {
  // Full white ambient light and a background with zero alpha are not written. A vertical guide is
  // written as {"x": pos}.
  scene.name = "Level";
  scene.ambient = Color{255, 255, 255, 255};
  scene.backgroundColor = Color{10, 20, 30, 0};
  scene.guides[0] = Scene_Guide{true, 10};
  scene.guideCount = 1;
  std::string text = Scene_SerializeToJSON(&scene);
  EXPECT_FALSE(text.find("ambient") != std::string::npos);
  EXPECT_FALSE(text.find("background") != std::string::npos);
  EXPECT_NE(text.find("\"guides\": [{\"x\": 10}]"), std::string::npos);
  // The document ends with a closing brace and a newline.
  EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");

  Scene other;
  InitializeScene(&other);
  other.name = "Kept";
  // The document's name is not applied, so the scene keeps "Kept". The three-channel background
  // gets alpha 0, and the ambient channels are clamped, 300 to 255 and -1 to 0.
  Scene_InstantiateFromJSON(&other, R"({"name": "Doc", "background": [1, 2, 3], "ambient": [300, -1, 5, 255],
      "guides": [{"x": 10, "y": 5}, {"y": 4}, {"z": 1}]})", &ctx);
  EXPECT_EQ(other.name, "Kept");
  EXPECT_EQ(other.backgroundColor.a, 0);
  EXPECT_EQ(other.ambient.r, 255);
  EXPECT_EQ(other.ambient.g, 0);
  // A guide with x is vertical and ignores its y, a guide with only y is horizontal, and the {"z":
  // 1} guide is dropped.
  ASSERT_EQ(other.guideCount, 2);
  EXPECT_TRUE(other.guides[0].vertical);
  EXPECT_EQ(other.guides[0].pos, 10);
  EXPECT_FALSE(other.guides[1].vertical);
  TerminateScene(nullptr, &other);
}

// NaN and infinities in colours take the channel's lowest or highest value,
// never an undefined conversion.
TEST_F(SceneDocumentTest, NotANumberInColoursReadsAsZero) {
  Scene other;
  InitializeScene(&other);
  Scene_InstantiateFromJSON(&other, R"({"background": [NaN, 7, Infinity, -Infinity], "ambient": [NaN, NaN, NaN, 9],
      "root": {"children": [{"type": "TextureNode", "properties": {"tint": [NaN, 1e300, -1e300, NaN]}}]}})", &ctx);
  // Processing the queues puts the root's child in place before it is inspected.
  ProcessNodeQueues(other.manager, &ctx);
  auto rgba = [](Color c) { return std::vector<int>{c.r, c.g, c.b, c.a}; };
  // NaN reads as 0, Infinity as 255 and -Infinity as 0. In the tint, 1e300 and -1e300 clamp the
  // same way.
  EXPECT_EQ(rgba(other.backgroundColor), (std::vector<int>{0, 7, 255, 0}));
  EXPECT_EQ(rgba(other.ambient), (std::vector<int>{0, 0, 0, 9}));
  ASSERT_EQ(other.rootNode->children.len, 1);
  EXPECT_EQ(rgba(Node_As<TextureNode>(other.rootNode->children[0])->tint), (std::vector<int>{0, 255, 0, 0}));
  TerminateScene(nullptr, &other);
}

namespace {

// Counts levels below the root by following first children to a leaf, so a root with one chain of
// k nodes gives k.
int chain_depth(Scene* s) {
  int depth = 0;
  // The root itself is not counted.
  for (Node* n = s->rootNode; n->children.len > 0; n = n->children[0]) ++depth;
  return depth;
}

}  // namespace

// A tree as deep as the writer writes is read back whole; the writer leaves
// deeper nodes out, so what it writes can always be read.
TEST_F(SceneDocumentTest, TreesAsDeepAsTheLimitRoundTrip) {
  // At exactly the limit the tree is written whole; two levels deeper, the writer leaves out the
  // extra levels.
  for (int levels : {SCENE_MAX_NODE_DEPTH, SCENE_MAX_NODE_DEPTH + 2}) {
    SCOPED_TRACE(levels);
    Scene deep;
    InitializeScene(&deep);
    Node* parent = nullptr;
    // Each new TimerNode is created under the previous one, which builds a single chain.
    for (int i = 0; i < levels; ++i) parent = Node_CreateByTypeName(&deep, "TimerNode", parent);
    ProcessNodeQueues(deep.manager, &ctx);
    ASSERT_EQ(chain_depth(&deep), levels);
    LogCapture log;
    bool complete = false;
    // complete reports whether the writer left any node out.
    std::string text = Scene_SerializeToJSON(&deep, &complete);
    EXPECT_EQ(complete, levels <= SCENE_MAX_NODE_DEPTH);
    EXPECT_EQ(log.Count(LogLevel::Error, "[SceneSaver] Nodes more than 1000 levels deep are not written"),
              levels > SCENE_MAX_NODE_DEPTH ? 1 : 0);
    Scene copy;
    InitializeScene(&copy);
    EXPECT_TRUE(Scene_InstantiateFromJSON(&copy, text, &ctx));
    ProcessNodeQueues(copy.manager, &ctx);
    // Either way the copy is exactly as deep as the limit, since the writer never writes deeper
    // nodes.
    EXPECT_EQ(chain_depth(&copy), SCENE_MAX_NODE_DEPTH);
    // The name is copied over because reading a document does not set it, and the texts must
    // match.
    copy.name = deep.name;
    EXPECT_EQ(Scene_SerializeToJSON(&copy), text);
    // Only the writer's single error line is logged; reading the text back adds nothing.
    EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), levels > SCENE_MAX_NODE_DEPTH ? 1 : 0);
    TerminateScene(nullptr, &copy);
    TerminateScene(nullptr, &deep);
  }
}

// A file deeper than the limit (not one the writer made) loads down to the
// limit, with one error line.
TEST_F(SceneDocumentTest, DeeperFilesLoadDownToTheLimit) {
  // Builds a chain of named nodes three levels deeper than the limit, then closes every open array
  // and object.
  std::string text = R"({"root": {"children": [)";
  for (int i = 0; i < SCENE_MAX_NODE_DEPTH + 3; ++i) text += R"({"name": "n", "children": [)";
  for (int i = 0; i < SCENE_MAX_NODE_DEPTH + 3; ++i) text += "]}";
  text += "]}}";
  Scene other;
  InitializeScene(&other);
  LogCapture log;
  EXPECT_TRUE(Scene_InstantiateFromJSON(&other, text, &ctx));
  ProcessNodeQueues(other.manager, &ctx);
  EXPECT_EQ(chain_depth(&other), SCENE_MAX_NODE_DEPTH);
  // A single error line names the parent whose children were cut off, not one per level.
  EXPECT_EQ(log.Count(LogLevel::Error, "[SceneLoader] Nodes more than 1000 levels deep are left out (children of 'n')"), 1);
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 1);
  TerminateScene(nullptr, &other);
}

TEST_F(SceneDocumentTest, LegacyCameraBlockMakesAMainCamera) {
  Scene other;
  InitializeScene(&other);
  // The older top-level camera block creates a camera named MainCamera, whose current position
  // starts at x 640.
  Scene_InstantiateFromJSON(&other, R"({"camera": {"zoom": 2}})", &ctx);
  ASSERT_NE(other.camera, nullptr);
  EXPECT_EQ(other.camera->name, "MainCamera");
  EXPECT_EQ(other.camera->currentPosition.x, 640);
  TerminateScene(nullptr, &other);
  Scene third;
  InitializeScene(&third);
  // When the root holds its own CameraNode, that one becomes the scene's camera, even with a
  // camera block present.
  Scene_InstantiateFromJSON(&third, R"({"camera": {}, "root": {"children": [{"type": "CameraNode", "name": "Mine"}]}})", &ctx);
  ASSERT_NE(third.camera, nullptr);
  EXPECT_EQ(third.camera->name, "Mine");
  TerminateScene(nullptr, &third);
}

TEST_F(SceneDocumentTest, ParseErrorsLeaveTheSceneAndLogOneLine) {
  LogCapture log;
  // Truncated JSON leaves the scene as it was and logs one error with the line number.
  Scene_InstantiateFromJSON(&scene, "{ \"root\": ", &ctx);
  EXPECT_EQ(log.Count(LogLevel::Error, "[SceneLoader] Failed to parse scene JSON: line 1"), 1);
  EXPECT_EQ(Scene_InstantiateNodeFromJSON(&scene, "[1, 2]", nullptr, &ctx), nullptr);
  // The warning count is still one, so rejecting the top-level array logs nothing more.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 1);
  // A record with its own type is read as that node, and its "root" key is ignored.
  Node* n = Scene_InstantiateNodeFromJSON(&scene, R"({"type": "TimerNode", "root": {"type": "CameraNode"}})", nullptr, &ctx);
  EXPECT_EQ(Node_KindName(n), "TimerNode");
  // A record without a type is taken as a document, and the node comes from its root.
  Node* r = Scene_InstantiateNodeFromJSON(&scene, R"({"name": "doc", "root": {"type": "CameraNode"}})", nullptr, &ctx);
  EXPECT_EQ(Node_KindName(r), "CameraNode");
}

namespace {

// The values of a node as (field, value) texts, gathered field by field
// straight from the records, so that a value the reader drops or changes
// shows up by name whatever the writer does.
using FieldValues = std::vector<std::pair<std::string, std::string>>;

// Nine significant digits print any float so that it reads back to the same value, so equal texts
// mean equal floats.
std::string FloatText(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}
std::string Vec2Text(Vector2 v) { return FloatText(v.x) + "," + FloatText(v.y); }
std::string ColorText(Color c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}
std::string BoolText(bool b) { return b ? "true" : "false"; }

// One text per property kind; a bit set becomes 64 characters of 0 and 1, and a kind not listed
// gives "?".
std::string PropertyText(const Node_Property& p) {
  switch (p.kind) {
    case Property_Kind::Float: return FloatText(Property_GetFloat(p));
    case Property_Kind::Int: return std::to_string(Property_GetInt(p));
    case Property_Kind::Bool: return BoolText(*static_cast<bool*>(p.ptr));
    case Property_Kind::Vec2: return Vec2Text(*static_cast<Vector2*>(p.ptr));
    case Property_Kind::Color: return ColorText(*static_cast<Color*>(p.ptr));
    case Property_Kind::Enum: return std::to_string(Property_GetEnumIndex(p));
    case Property_Kind::BitSet: {
      std::string bits;
      for (int64_t i = 0; i < 64; ++i) bits += Property_BitSetHas(p, i) ? '1' : '0';
      return bits;
    }
    // A string property points at a string_view, whose text is copied here.
    case Property_Kind::String: return std::string(*static_cast<std::string_view*>(p.ptr));
  }
  return "?";
}

// Every saved property of a record, under `prefix`.
void AddProperties(FieldValues* out, const std::string& prefix, const Node_PropertyList& properties) {
  for (const Node_Property& p : properties) {
    // No-save properties are skipped, since they are not expected to survive a round trip.
    if (!p.noSave) out->emplace_back(prefix + std::string(p.name), PropertyText(p));
  }
}

// Gives every saved property a value other than the one it has.
void ChangeEveryProperty(Node* n, const Node_PropertyList& properties) {
  for (const Node_Property& p : properties) {
    if (p.noSave) continue;
    switch (p.kind) {
      case Property_Kind::Float: {
        // Floats are set through the four-value track setter, which takes the first value.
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
      // The enum is set to its last name, which differs from the default unless the enum has a
      // single name.
      case Property_Kind::Enum: Property_SetEnumIndex(p, (int64_t)Property_EnumNames(p).size() - 1); break;
      // Flipping bit 0 changes the bit set whatever it held before.
      case Property_Kind::BitSet: Property_BitSetSet(p, 0, !Property_BitSetHas(p, 0)); break;
      // The embedded quotes check that string values are escaped on write and unescaped on read.
      case Property_Kind::String: Property_SetString(n, p, "text \"quoted\""); break;
    }
  }
}

// The keys every record has.
void SetCommonFields(Node* n, std::string_view kind) {
  Node_SetName(n, std::string(kind) + "_x");
  n->position = {12.5f, -3};
  n->scale = {2, 0.25f};
  n->rotation = 33.5f;
  n->pivot = {0.25f, 0.75f};
  n->enabled = false;
  // The visibility flag is flipped, so it differs from its default whichever way that default
  // lies.
  n->renderable = !n->renderable;
  n->layer = RenderLayer::Layer6;
  n->zIndex = 2;
  n->ySort = true;
  n->ySortOffset = -4.5f;
  n->pauseMode = Pause_Mode::Always;
  n->paused = true;
  n->editorLocked = true;
  n->editorHidden = true;
  // Two tags check that both the list and its order survive.
  Node_AddTag(n, "tagged");
  Node_AddTag(n, "second");
}

void AddCommonFields(FieldValues* out, Node* n) {
  // Each common key as a (name, value) text in a fixed order, so both nodes list their fields in
  // the same order.
  const std::pair<const char*, std::string> fields[] = {
      {"name", std::string(n->name)},
      {"position", Vec2Text(n->position)},
      {"scale", Vec2Text(n->scale)},
      {"rotation", FloatText(n->rotation)},
      // Only the drawable kinds keep a pivot in their files.
      {"pivot", SceneBlock_HasPivot(n) ? Vec2Text(n->pivot) : "-"},
      {"enabled", BoolText(n->enabled)},
      {"visible", BoolText(n->renderable)},
      {"layer", std::to_string((int)n->layer)},
      {"zIndex", std::to_string(n->zIndex)},
      {"ySort", BoolText(n->ySort)},
      {"ySortOffset", FloatText(n->ySortOffset)},
      {"pauseMode", std::to_string((int)n->pauseMode)},
      {"paused", BoolText(n->paused)},
      {"editorLocked", BoolText(n->editorLocked)},
      {"editorHidden", BoolText(n->editorHidden)},
  };
  for (const auto& [name, value] : fields) out->emplace_back(name, value);
  std::string tags;
  // Tags are joined in order, each followed by ";".
  for (std::string_view tag : n->tags) tags += std::string(tag) + ";";
  out->emplace_back("tags", tags);
}

// What a kind keeps in its own block: values set on the original, and the
// block's fields read back from either node.
struct KindBlock {
  // Kind name as registered, used to pick the entry for a node.
  std::string_view kind;
  // Sets the block's fields to non-default values on the original node.
  void (*set)(Node* node);
  // Appends the block's fields as texts, called on both the original and the copy.
  void (*values)(Node* node, FieldValues* out);
};

// The four body kinds keep their shapes in the same way.
template <typename Body>
void ShapeSet(Node* n) {
  // The shapes are cleared first, so only the two shapes below are present.
  std::pmr::vector<PhysicsShape>& shapes = Node_As<Body>(n)->shapes;
  shapes.clear();
  PhysicsShape polygon = PhysicsShape_Default(&n->allocator, PhysicsShapeType::Polygon, Vector2{40, 40});
  // A fifth vertex is added to the default polygon, so the vertex count itself is checked as well.
  polygon.vertexCount = 5;
  polygon.vertices[4] = Vector2{0, -30.5f};
  polygon.offset = Vector2{3, -4};
  polygon.rotation = 45;
  polygon.friction = 0.125f;
  // Two category bits and a negative group index check the bit set and signed values.
  polygon.categoryLayers.bits = 0b101;
  polygon.groupIndex = -7;
  shapes.push_back(std::move(polygon));
  PhysicsShape chain = PhysicsShape_Default(&n->allocator, PhysicsShapeType::Chain, Vector2{40, 40});
  chain.chainPoints.assign({Vector2{0, 0}, Vector2{10, 5}, Vector2{20, 0}});
  // A looping chain of three points checks the chain list and the loop flag.
  chain.isLoop = true;
  shapes.push_back(std::move(chain));
}

template <typename Body>
void ShapeValues(Node* n, FieldValues* out) {
  std::pmr::vector<PhysicsShape>& shapes = Node_As<Body>(n)->shapes;
  out->emplace_back("shapes", std::to_string(shapes.size()));
  for (size_t i = 0; i < shapes.size(); ++i) {
    std::string prefix = "shapes[" + std::to_string(i) + "].";
    AddProperties(out, prefix, Struct_CollectProperties(TypeId_Of<PhysicsShape>(), &shapes[i], Temp_Allocator()));
    std::string vertices, chain;
    // Vertices are listed up to the vertex count, but never past the fixed vertex array.
    for (int64_t v = 0; v < shapes[i].vertexCount && v < PHYSICS_SHAPE_MAX_VERTICES; ++v) {
      vertices += Vec2Text(shapes[i].vertices[v]) + ";";
    }
    for (Vector2 p : shapes[i].chainPoints) chain += Vec2Text(p) + ";";
    out->emplace_back(prefix + "vertices", vertices);
    out->emplace_back(prefix + "chainPoints", chain);
  }
}

// A track as target|property|kind followed by one |frame:values:ease:hasCurve part per key, with
// the curve values added only when the key has a curve, then :text:arg.
std::string TrackText(const Property_Track& track) {
  std::string text = std::string(track.target) + "|" + std::string(track.property) + "|" +
                     std::to_string((int)track.kind);
  for (const Track_Key& k : track.keys) {
    text += "|" + FloatText(k.frame) + ":" + FloatText(k.value[0]) + "," + FloatText(k.value[1]) + "," +
            FloatText(k.value[2]) + "," + FloatText(k.value[3]) + ":" + std::to_string((int)k.ease) + ":" +
            BoolText(k.hasCurve);
    if (k.hasCurve) {
      for (float c : k.curve) text += "," + FloatText(c);
    }
    text += ":" + std::string(k.text) + ":" + std::string(k.arg);
  }
  return text;
}

// One entry per kind with a block of its own; kinds without an entry are compared on their common
// fields and properties only.
const KindBlock KIND_BLOCKS[] = {
    {"TextureNode",
     [](Node* n) {
       auto* t = Node_As<TextureNode>(n);
       t->filePath = Node_CopyString(n, "img/hero.png");
       t->origin = Vector2{8, 12.5f};
     },
     [](Node* n, FieldValues* out) {
       auto* t = Node_As<TextureNode>(n);
       out->emplace_back("filePath", std::string(t->filePath));
       out->emplace_back("origin", Vec2Text(t->origin));
     }},
    {"FrameAnimationNode",
     [](Node* n) {
       auto* f = Node_As<FrameAnimationNode>(n);
       f->loop = false;
       f->ticker.setFPS(&f->ticker, 7.5f);
       FrameAnimationNode_AddFrame(f, nullptr, "f/1.png");
       FrameAnimationNode_AddFrame(f, nullptr, "f/2.png");
     },
     [](Node* n, FieldValues* out) {
       auto* f = Node_As<FrameAnimationNode>(n);
       out->emplace_back("fps", FloatText(f->ticker.framesPerSecond));
       out->emplace_back("loop", BoolText(f->loop));
       std::string paths;
       for (std::string_view p : f->framePaths) paths += std::string(p) + ";";
       out->emplace_back("frames", paths);
     }},
    {"AnimationPlayerNode",
     [](Node* n) {
       auto* player = Node_As<AnimationPlayerNode>(n);
       player->fps = 15;
       SpriteSheetAnimation* walk =
           AnimationPlayerNode_AddSheetAnimation(player, nullptr, "walk", "sheets/walk.png", 4, 2, 1, 6, false);
       walk->margin[0] = 2;
       walk->spacing[1] = 3;
       walk->fps = 24;
       walk->flipX = true;
       walk->flipY = true;
       walk->reverse = true;
       Property_Track* move = Animation_AddTrack(player, walk, "../Body", "position");
       // One plain key and one eased key with a curve, so both key forms are compared.
       move->keys.push_back(Track_Key{0, {1, 2, 0, 0}, Ease::Linear, {}, false, {}, {}});
       move->keys.push_back(Track_Key{2.5f, {3, 4, 5, 6}, Ease::Out_Quad, {0.25f, 0.125f, 0.75f, 0.5f}, true, {}, {}});
       Property_Track* calls = Animation_AddTrack(player, walk, ".", "");
       // A method track whose key carries the method name and its argument as text.
       calls->kind = Track_Kind::Method;
       calls->keys.push_back(
           Track_Key{3, {}, Ease::Linear, {}, false, Node_CopyString(n, "say"), Node_CopyString(n, "hi")});
       std::vector<std::string_view> paths = {"f/0.png", "f/1.png", "f/2.png"};
       FrameAnimation* idle = AnimationPlayerNode_AddFrameAnimation(player, nullptr, "idle", paths, true);
       idle->startFrame = 1;
       Property_Track* sounds = Animation_AddTrack(player, idle, ".", "sfx");
       // An audio track on the frame animation, whose key text is the sound path.
       sounds->kind = Track_Kind::Audio;
       sounds->keys.push_back(Track_Key{1, {}, Ease::Linear, {}, false, Node_CopyString(n, "s/step.wav"), {}});
       SpriteSheetAnimation* cut = AnimationPlayerNode_AddSheetAnimation(player, nullptr, "cut", "", 3, 3, 0, 0, true);
       // An explicit cell list with a repeated cell checks that cells are kept as listed.
       cut->cells.assign({7, 7, 0});
       cut->endFrame = 2;
       player->defaultAnimation = Node_CopyString(n, "idle");
       // Making idle the current animation lets the "current" field check that the choice
       // survives.
       AnimationPlayerNode_SetAnimationByName(player, "idle");
     },
     [](Node* n, FieldValues* out) {
       auto* player = Node_As<AnimationPlayerNode>(n);
       out->emplace_back("fps", FloatText(player->fps));
       out->emplace_back("defaultAnimation", std::string(player->defaultAnimation));
       Animation* current = AnimationPlayerNode_GetAnimation(player);
       // "-" stands for no current animation.
       out->emplace_back("current", current ? std::string(current->name) : "-");
       out->emplace_back("animations", std::to_string(player->animations.size()));
       for (size_t i = 0; i < player->animations.size(); ++i) {
         Animation* a = player->animations[i];
         std::string prefix = "animations[" + std::to_string(i) + "].";
         out->emplace_back(prefix + "common", std::string(a->name) + " " + std::to_string(a->startFrame) + ".." +
                                                  std::to_string(a->endFrame) + " loop=" + BoolText(a->loop) +
                                                  " reverse=" + BoolText(a->reverse) + " fps=" + FloatText(a->fps) +
                                                  " flip=" + BoolText(a->flipX) + BoolText(a->flipY));
         // Sheet and frame animations are told apart by their render frame function.
         if (a->renderFrame == SSA_RenderFrame) {
           auto* sheet = static_cast<SpriteSheetAnimation*>(a);
           std::string cells;
           for (int64_t c : sheet->cells) cells += std::to_string(c) + ";";
           out->emplace_back(prefix + "sheet",
                             std::string(sheet->sheetPath) + " grid=" + std::to_string(sheet->grid[0]) + "x" +
                                 std::to_string(sheet->grid[1]) + " margin=" + std::to_string(sheet->margin[0]) +
                                 "," + std::to_string(sheet->margin[1]) + " spacing=" +
                                 std::to_string(sheet->spacing[0]) + "," + std::to_string(sheet->spacing[1]) +
                                 " cells=" + cells);
         } else if (a->renderFrame == FA_RenderFrame) {
           std::string paths;
           for (std::string_view p : static_cast<FrameAnimation*>(a)->framePaths) paths += std::string(p) + ";";
           out->emplace_back(prefix + "frames", paths);
         }
         for (size_t t = 0; t < a->tracks.size(); ++t) {
           out->emplace_back(prefix + "tracks[" + std::to_string(t) + "]", TrackText(a->tracks[t]));
         }
         out->emplace_back(prefix + "trackCount", std::to_string(a->tracks.size()));
       }
     }},
    {"StaticBodyNode", ShapeSet<StaticBodyNode>, ShapeValues<StaticBodyNode>},
    {"DynamicBodyNode", ShapeSet<DynamicBodyNode>, ShapeValues<DynamicBodyNode>},
    {"CharacterMoverNode", ShapeSet<CharacterMoverNode>, ShapeValues<CharacterMoverNode>},
    {"AreaNode", ShapeSet<AreaNode>, ShapeValues<AreaNode>},
    {"JointNode", [](Node* n) { JointNode_SetBodies(Node_As<JointNode>(n), "../A", "../B"); },
     [](Node* n, FieldValues* out) {
       out->emplace_back("bodyA", std::string(Node_As<JointNode>(n)->bodyA));
       out->emplace_back("bodyB", std::string(Node_As<JointNode>(n)->bodyB));
     }},
    {"TileMapNode",
     [](Node* n) {
       auto* map = Node_As<TileMapNode>(n);
       map->tileSize[0] = 16;
       map->tileSize[1] = 8;
       map->mapSize[0] = 4;
       map->mapSize[1] = 2;
       TileMapNode_Layout(map);
       map->tiles.assign({3, 3, 3, -1, -1, 7, 7, 12});
       map->tilesetPath = Node_CopyString(n, "tiles/dungeon.png");
     },
     [](Node* n, FieldValues* out) {
       auto* map = Node_As<TileMapNode>(n);
       out->emplace_back("tileset", std::string(map->tilesetPath));
       out->emplace_back("tileSize", std::to_string(map->tileSize[0]) + "x" + std::to_string(map->tileSize[1]));
       out->emplace_back("mapSize", std::to_string(map->mapSize[0]) + "x" + std::to_string(map->mapSize[1]));
       std::string tiles;
       for (int32_t t : map->tiles) tiles += std::to_string(t) + ";";
       out->emplace_back("tiles", tiles);
     }},
    {"ParticleEmitterNode",
     [](Node* n) {
       ColorRamp& ramp = Node_As<ParticleEmitterNode>(n)->emitter.colorRamp;
       ramp.count = 2;
       ramp.stops[0] = ColorStop{0.125f, Color{10, 20, 30, 40}};
       ramp.stops[1] = ColorStop{0.75f, Color{50, 60, 70, 80}};
     },
     [](Node* n, FieldValues* out) {
       const ColorRamp& ramp = Node_As<ParticleEmitterNode>(n)->emitter.colorRamp;
       std::string stops;
       for (int i = 0; i < ramp.count; ++i) {
         stops += FloatText(ramp.stops[i].position) + ":" + ColorText(ramp.stops[i].color) + ";";
       }
       out->emplace_back("colorRamp", stops);
     }},
    {"LineNode",
     [](Node* n) { Node_As<LineNode>(n)->points.assign({Vector2{1.5f, -2}, Vector2{0, 0}, Vector2{1e6f, 3}}); },
     [](Node* n, FieldValues* out) {
       std::string points;
       for (Vector2 p : Node_As<LineNode>(n)->points) points += Vec2Text(p) + ";";
       out->emplace_back("points", points);
     }},
    {"PathNode",
     [](Node* n) {
       Node_As<PathNode>(n)->points.assign(
           {Path_Point{{10, 20}, {-1, -2}, {1, 2}}, Path_Point{{30, 5.5f}, {0, 0}, {4, -4}}});
     },
     [](Node* n, FieldValues* out) {
       std::string points;
       for (const Path_Point& p : Node_As<PathNode>(n)->points) {
         points += Vec2Text(p.pos) + "/" + Vec2Text(p.in_) + "/" + Vec2Text(p.out) + ";";
       }
       out->emplace_back("points", points);
     }},
    {"CameraNode", [](Node* n) { Node_As<CameraNode>(n)->followTarget = Node_CopyString(n, "../Player"); },
     [](Node* n, FieldValues* out) { out->emplace_back("follow", std::string(Node_As<CameraNode>(n)->followTarget)); }},
    {"TimerNode",
     [](Node* n) {
       auto* timer = Node_As<TimerNode>(n);
       timer->setDuration(timer, 2.5f);
       timer->running = true;
       timer->loop = true;
     },
     [](Node* n, FieldValues* out) {
       auto* timer = Node_As<TimerNode>(n);
       out->emplace_back("duration", std::to_string(timer->duration));
       out->emplace_back("running", BoolText(timer->running));
       out->emplace_back("loop", BoolText(timer->loop));
     }},
    {"SoundNode", [](Node* n) { Node_As<SoundNode>(n)->audioPath = Node_CopyString(n, "sfx/jump.wav"); },
     [](Node* n, FieldValues* out) { out->emplace_back("audio", std::string(Node_As<SoundNode>(n)->audioPath)); }},
    {"MusicNode", [](Node* n) { Node_As<MusicNode>(n)->audioPath = Node_CopyString(n, "music/theme.ogg"); },
     [](Node* n, FieldValues* out) { out->emplace_back("audio", std::string(Node_As<MusicNode>(n)->audioPath)); }},
    {"LdtkLevelNode",
     [](Node* n) {
       auto* level = Node_As<LdtkLevelNode>(n);
       level->projectPath = Node_CopyString(n, "levels/world.ldtk");
       level->levelIdentifier = Node_CopyString(n, "Level_3");
       level->worldIdentifier = Node_CopyString(n, "World");
       level->worldMode = true;
       level->collisionRules.push_back(
           LdtkCollisionRule{Node_CopyString(n, "Walls"), 2, LdtkCollisionType::OneWay, 0.25f, 0.5f});
       level->entityMappings.push_back(
           LdtkEntityMapping{Node_CopyString(n, "Door"), LdtkSpawnMode::Component, Node_CopyString(n, "door.json")});
       level->linkRules.push_back(LdtkLinkRule{Node_CopyString(n, "Lever"), Node_CopyString(n, "target"),
                                               LdtkLinkAction::Signal, Node_CopyString(n, "pulled"),
                                               Node_CopyString(n, "open")});
       level->layerVisibility[Node_CopyString(n, "Top")] = false;
     },
     [](Node* n, FieldValues* out) {
       auto* level = Node_As<LdtkLevelNode>(n);
       out->emplace_back("project", std::string(level->projectPath));
       out->emplace_back("level", std::string(level->levelIdentifier));
       out->emplace_back("world", std::string(level->worldIdentifier) + " " + BoolText(level->worldMode));
       std::string rules;
       for (const LdtkCollisionRule& r : level->collisionRules) {
         rules += std::string(r.layer) + ":" + std::to_string(r.value) + ":" + std::to_string((int)r.type) + ":" +
                  FloatText(r.friction) + ":" + FloatText(r.restitution) + ";";
       }
       out->emplace_back("collision", rules);
       std::string mappings;
       for (const LdtkEntityMapping& m : level->entityMappings) {
         mappings += std::string(m.entity) + ":" + std::to_string((int)m.mode) + ":" + std::string(m.component) + ";";
       }
       out->emplace_back("entities", mappings);
       std::string links;
       for (const LdtkLinkRule& l : level->linkRules) {
         links += std::string(l.entity) + ":" + std::string(l.field) + ":" + std::to_string((int)l.action) + ":" +
                  std::string(l.signal) + ":" + std::string(l.method) + ";";
       }
       out->emplace_back("links", links);
       // The visibility map is copied into a std::map, so the layers are listed in sorted order
       // whatever the original order.
       std::map<std::string, bool> visibility(level->layerVisibility.begin(), level->layerVisibility.end());
       std::string layers;
       for (const auto& [layer, shown] : visibility) layers += layer + ":" + BoolText(shown) + ";";
       out->emplace_back("layerVisibility", layers);
     }},
    {"StateMachineNode",
     [](Node* n) {
       auto* machine = Node_As<StateMachineNode>(n);
       machine->player = Node_CopyString(n, "../AnimationPlayer");
       machine->autostart = false;
       machine->anyPos = Vector2{-150.5f, 30};
       StateMachine_EnsureParam(machine, "speed")->value = 2.5f;
       int64_t idle = StateMachine_AddState(machine, "idle", "idle_anim");
       int64_t run = StateMachine_AddState(machine, "run", "");
       // The run state names a child machine and sets minTime, noInterrupt and a leave condition,
       // none of them defaults.
       machine->states[(size_t)run].child = Node_CopyString(n, "RunMachine");
       machine->states[(size_t)run].minTime = 0.25f;
       machine->states[(size_t)run].noInterrupt = true;
       machine->states[(size_t)run].leaveWhen.push_back(SM_Condition{SM_Op::Finished, {}, 0});
       machine->states[(size_t)idle].enterWhen.push_back(SM_Condition{SM_Op::After, {}, 1.5f});
       SM_Transition* go = StateMachine_AddTransition(machine, "idle", "run", 0.2f);
       go->conditions.push_back(SM_Condition{SM_Op::Greater, Node_CopyString(n, "speed"), 0.1f});
       // The initial state is run, not the first state added, so the written initial state is
       // checked as well.
       machine->initial = machine->states[(size_t)run].name;
     },
     [](Node* n, FieldValues* out) {
       auto* machine = Node_As<StateMachineNode>(n);
       // A condition list as op:param:value entries.
       auto conditions = [](const std::pmr::vector<SM_Condition>& list) {
         std::string text;
         for (const SM_Condition& c : list) {
           text += std::to_string((int)c.op) + ":" + std::string(c.param) + ":" + FloatText(c.value) + ";";
         }
         return text;
       };
       out->emplace_back("machine", std::string(machine->initial) + " " + std::string(machine->player) + " " +
                                        BoolText(machine->autostart) + " " + Vec2Text(machine->anyPos));
       std::string params;
       for (const SM_Param& p : machine->params) params += std::string(p.name) + "=" + FloatText(p.value) + ";";
       out->emplace_back("params", params);
       for (size_t i = 0; i < machine->states.size(); ++i) {
         const SM_State& st = machine->states[i];
         out->emplace_back("states[" + std::to_string(i) + "]",
                           std::string(st.name) + " " + std::string(st.animation) + " " + std::string(st.child) +
                               " " + Vec2Text(st.pos) + " " + FloatText(st.minTime) + " " + BoolText(st.noInterrupt) +
                               " leave=" + conditions(st.leaveWhen) + " enter=" + conditions(st.enterWhen));
       }
       for (size_t i = 0; i < machine->transitions.size(); ++i) {
         const SM_Transition& t = machine->transitions[i];
         out->emplace_back("transitions[" + std::to_string(i) + "]", std::string(t.from) + ">" + std::string(t.to) +
                                                                         " " + FloatText(t.blend) + " " +
                                                                         conditions(t.conditions));
       }
       out->emplace_back("counts", std::to_string(machine->states.size()) + "/" +
                                       std::to_string(machine->transitions.size()));
     }},
};

// A linear search by kind name; null for kinds without a block.
const KindBlock* KindBlockOf(std::string_view kind) {
  for (const KindBlock& block : KIND_BLOCKS) {
    if (block.kind == kind) return &block;
  }
  return nullptr;
}

// A node's common fields, saved properties and block fields.
FieldValues AllValues(Node* n) {
  // Common fields first, then properties under "properties.", then the block's own fields, always
  // in that order.
  FieldValues out;
  AddCommonFields(&out, n);
  AddProperties(&out, "properties.", Node_CollectProperties(n, Temp_Allocator()));
  if (const KindBlock* block = KindBlockOf(Node_KindName(n))) block->values(n, &out);
  return out;
}

}  // namespace

// Every kind, with its common keys, its properties and its kind block set to
// values other than their defaults, survives write -> read: the values read
// back equal the ones written, field by field, and writing again gives the
// same text.
TEST_F(SceneDocumentTest, EveryKindRoundTripsItsValues) {
  // One node per registered kind, each created directly under the root.
  for (const Node_TypeInfo& row : NODE_TYPES) {
    Node* n = Node_CreateByTypeName(&scene, row.name, nullptr);
    ASSERT_NE(n, nullptr) << row.name;
    SetCommonFields(n, row.name);
    ChangeEveryProperty(n, Node_CollectProperties(n, Temp_Allocator()));
    if (const KindBlock* block = KindBlockOf(row.name)) block->set(n);
  }
  // Every block must name a registered kind, so a renamed kind makes the test fail rather than
  // silently losing its block checks.
  for (const KindBlock& block : KIND_BLOCKS) {
    EXPECT_TRUE(std::any_of(std::begin(NODE_TYPES), std::end(NODE_TYPES),
                            [&](const Node_TypeInfo& row) { return row.name == block.kind; }))
        << block.kind;
  }
  Flush();
  std::string first = Scene_SerializeToJSON(&scene);
  Scene copy;
  InitializeScene(&copy);
  Scene_InstantiateFromJSON(&copy, first, &ctx);
  ProcessNodeQueues(copy.manager, &ctx);
  // The name is copied because reading a document does not set it, and the second write must match
  // the first.
  copy.name = scene.name;

  std::span<Node*> written = GetChildrenTemp(scene.rootNode);
  std::span<Node*> read = GetChildrenTemp(copy.rootNode);
  // The root holds exactly one child per registered kind, in registry order on both sides.
  ASSERT_EQ(written.size(), NODE_TYPE_COUNT);
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(Node_KindName(written[i]));
    ASSERT_EQ(Node_KindName(read[i]), Node_KindName(written[i]));
    FieldValues expected = AllValues(written[i]);
    FieldValues got = AllValues(read[i]);
    // Equal field counts come first, so that the pairwise loop below compares matching fields.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t f = 0; f < expected.size(); ++f) {
      EXPECT_EQ(got[f].first, expected[f].first);
      EXPECT_EQ(got[f].second, expected[f].second) << expected[f].first;
    }
  }
  // Writing the copy must reproduce the first text exactly.
  std::string second = Scene_SerializeToJSON(&copy);
  TerminateScene(nullptr, &copy);
  EXPECT_EQ(first, second);
}
