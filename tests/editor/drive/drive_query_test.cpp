/*
 * Checks the text answers of the automation query interface, Drive_Query, against editor state
 * that each test sets by hand. The fixture builds a small scene in the global editor and saves and
 * restores every global setting a test may change, so tests can run in any order within one
 * process. Ask turns a query into its answer text and maps an unhandled query to the marker
 * "<unknown>", after checking that such a query carries no text. ExpectAnswers runs tables of
 * query and expected-answer pairs through Ask. Standalone tests pin the float and property
 * formatting that answers are built from, and the last test runs windowless GUI frames to check
 * automation items.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor/shell/dock_layout.h"
#include "editor/shell/settings.h"
#include "editor/drive/drive_query.h"
#include "editor/services/crash_prompt.h"
#include "editor/services/native_dialog.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/editor_state.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_tabs.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/theme.h"
#include "editor/shell/ui_style.h"
#include "editor/scene/undo_store.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/core/signals.h"
#include "engine/osx/files.h"
#include "engine/render/material.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/state_machine_node.h"
#include "tests/editor/drive/drive_test_support.h"
#include "tests/editor/scene/history_test_support.h"
#include "tests/engine/test_support.h"
#include "tests/test_dirs.h"

namespace {

// The answer of a query; "<unknown>" for an unknown one (whose text must be empty).
std::string Ask(std::string_view query) {
  // Unhandled queries must also answer with empty text, so "<unknown>" can never be confused with
  // a real answer that happens to be empty.
  Drive_Answer a = Drive_Query(query);
  if (!a.handled) {
    EXPECT_EQ(a.text, "") << query;
    return "<unknown>";
  }
  return a.text;
}

// One row of a query table: the exact query text and the whole answer expected for it.
struct QueryCase {
  std::string query;
  std::string expected;
};

// Each failing row is tagged with its query, so one table can hold many unrelated checks.
void ExpectAnswers(std::initializer_list<QueryCase> cases) {
  for (const QueryCase& c : cases) EXPECT_EQ(Ask(c.query), c.expected) << c.query;
}

// A small edited scene in GlobalEditor: root > Player > Sprite, root > Enemy;
// everything the tests set on the editor state is put back afterwards.
class DriveQueryTest : public SceneTest {
 protected:
  // SceneTest::SetUp runs first so the scene exists. KeptFields then snapshots the live globals
  // before this fixture repoints the editor at its own scene, so TearDown puts back the values
  // that were there before the test.
  void SetUp() override {
    SceneTest::SetUp();
    KeptFields([](auto& kept, auto& live) { kept = live; });
    GlobalEditor.game = nullptr;
    GlobalEditor.log.clear();  // lines other tests of the process left
    scene.filePath = "scenes/level.scene.json";
    GlobalEditor.scene = &scene;
    GlobalEditor.scenePath = scene.filePath;
    // Player and Enemy go under the root and Sprite under Player, which gives the tree that the
    // path lookups below rely on.
    player = Add("Player");
    sprite = Add("Sprite", player);
    enemy = Add("Enemy");
    Flush();
  }
  // The history is freed while the fixture's scene still exists. The kept fields are restored
  // next. Flags and lists outside KeptFields are reset to their defaults, and the base teardown
  // runs last.
  void TearDown() override {
    HistoryTest_Free(&GlobalEditor.history);
    // Reassigning after the free leaves no stale history behind for the next test.
    GlobalEditor.history = Editor_SceneEdit{};
    KeptFields([](auto& kept, auto& live) { live = kept; });
    GlobalEditor.selection.clear();
    GlobalEditor.selected = nullptr;
    GlobalEditor.log.clear();
    GlobalEditor.quitPromptOpen = false;
    GlobalEditor.simulating = false;
    GlobalEditor.gameRunning = false;
    GlobalEditor.building = false;
    GlobalEditor.lastPlayedScene.clear();
    // Tests put this fixture's scene into the global tab list, so the list is emptied before that
    // scene goes away.
    sceneTabs = Scene_Tabs{};
    SceneTest::TearDown();
  }
  // Calls `each(kept, live)` for every editor setting a test may change and
  // the fixture puts back.
  template <typename Each>
  void KeptFields(Each each) {
    // One list serves both directions: SetUp passes a copy into kept, and TearDown passes a copy
    // back into live.
    each(saved.scene, GlobalEditor.scene);
    each(saved.scenePath, GlobalEditor.scenePath);
    each(saved.projectDir, GlobalEditor.projectDir);
    each(saved.game, GlobalEditor.game);
    each(saved.toolMode, GlobalEditor.toolMode);
    each(saved.bottomTab, GlobalEditor.bottomTab);
    each(saved.viewTarget, GlobalEditor.viewTarget);
    each(saved.viewZoom, GlobalEditor.viewZoom);
    // The dock layout and the panel colour are globals outside EditorState, but tests change them
    // too, so they are kept the same way.
    each(savedDock, GlobalDock);
    each(savedPanel, UI_BG_PANEL);
  }
  // A node of a kind, named, under the root.
  template <typename T>
  T* AddKind(const char* kind, const char* name) {
    // Node_As<T> is trusted to convert the node to the kind named; callers assert that the result
    // is non-null before using it.
    Node* node = Node_CreateByTypeName(&scene, kind, nullptr);
    Node_SetName(node, name);
    Flush();
    return Node_As<T>(node);
  }
  // The last node in the list becomes the primary selection. For example, Select({enemy, player})
  // makes Player the selected node, and an empty list clears it to nullptr.
  void Select(std::initializer_list<Node*> nodes) {
    GlobalEditor.selection.assign(nodes.begin(), nodes.end());
    GlobalEditor.selected = GlobalEditor.selection.empty() ? nullptr : GlobalEditor.selection.back();
  }

  // Snapshots taken by KeptFields in SetUp.
  EditorState saved;
  Dock_Editor savedDock;
  ImVec4 savedPanel;
  Node* player = nullptr;
  Node* sprite = nullptr;
  Node* enemy = nullptr;
};

}  // namespace

// --- Answer conventions --------------------------------------------------------

TEST(DriveQueryForms, FloatsPrintShortestAsIsAndRoundExactHalvesToEven) {
  // Shortest text that reads back to the same float. It switches to exponent form past six integer
  // digits (999999 stays plain, 1234567 does not) and below 1e-4 (0.0001 stays plain, 2.5e-05 does
  // not). Long mantissas keep every digit they need, as in 1.6777216e+07.
  struct Case {
    float value;
    const char* text;
  } asIs[] = {
      {12, "12"},          {0.5f, "0.5"},       {-3.25f, "-3.25"},         {0.1f, "0.1"},
      {1e6f, "1e+06"},     {2.5e-5f, "2.5e-05"}, {123456, "123456"},       {999999, "999999"},
      {0.0001f, "0.0001"}, {1234567, "1.234567e+06"}, {16777216, "1.6777216e+07"}, {0, "0"},
  };
  for (const Case& c : asIs) EXPECT_EQ(Drive_FloatText(c.value), c.text) << c.value;

  // Rounding works on the exact stored binary value. Only a true tie goes to the even digit, so
  // 0.125 gives 0.12 and 0.375 gives 0.38, and a negative value that rounds to zero keeps its sign
  // ("-0.0").
  struct Fixed {
    float value;
    int decimals;
    const char* text;
  } fixed[] = {
      {2.25f, 1, "2.2"},  // exactly halfway: to the even digit
      {2.75f, 1, "2.8"},  {2.35f, 1, "2.3"},  // 2.35 is stored just below the halfway point
      {0.5f, 0, "0"},     {1.5f, 0, "2"},     {2.5f, 0, "2"},     {-2.5f, 0, "-2"},
      {0.125f, 2, "0.12"}, {0.375f, 2, "0.38"}, {1, 2, "1.00"},   {-0.04f, 1, "-0.0"},
  };
  for (const Fixed& c : fixed) EXPECT_EQ(Drive_FixedText(c.value, c.decimals), c.text) << c.value;

  // Vectors print each component with one fixed decimal and no space after the comma. They round
  // the same way, so 2.25 becomes 2.2.
  EXPECT_EQ(fmt_vec({12, -3.5f}), "12.0,-3.5");
  EXPECT_EQ(fmt_vec({1, 2.25f}), "1.0,2.2");
  EXPECT_EQ(fmt_vec({1, 2.35f}), "1.0,2.3");
}

// property_text picks its format by the property's kind and reads the value through the stored
// type. A Float kind over an int32 gives "0". Vec2 uses one decimal, so -0.25 gives -0.2. Colour
// prints as #rrggbbaa from the bytes 255, 16, 0 and 128. A BitSet prints its mask in decimal: 9 is
// 1 + 8, two set bits. An enum type with no members, and an unknown kind, both give "".
TEST(DriveQueryForms, PropertyTextFollowsThePropertyKind) {
  float f = 0.25f;
  double d = 1.5;
  int32_t i32 = -7;
  uint8_t u8 = 200;
  int32_t notFloat = 42;
  bool flag = true;
  Vector2 v{3, -0.25f};
  Color color{255, 16, 0, 128};
  RenderLayer layer = RenderLayer::Layer3;
  int64_t badEnum = 99;
  BitSet<RenderLayer> layers;
  layers.Set(RenderLayer::Layer1);
  layers.Set(RenderLayer::Layer4);
  std::string_view text = "hello there";
  struct Case {
    Property_Kind kind;
    void* ptr;
    const TypeInfo* type;
    const char* expected;
  } cases[] = {
      {Property_Kind::Float, &f, &TypeOf<float>(), "0.25"},
      {Property_Kind::Float, &d, &TypeOf<double>(), "1.5"},
      {Property_Kind::Float, &notFloat, &TypeOf<int32_t>(), "0"},
      {Property_Kind::Int, &i32, &TypeOf<int32_t>(), "-7"},
      {Property_Kind::Int, &u8, &TypeOf<uint8_t>(), "200"},
      {Property_Kind::Bool, &flag, &TypeOf<bool>(), "true"},
      {Property_Kind::Vec2, &v, &TypeOf<Vector2>(), "3.0,-0.2"},
      {Property_Kind::Color, &color, &TypeOf<Color>(), "#ff100080"},
      {Property_Kind::Enum, &layer, &TypeOf<RenderLayer>(), "Layer3"},
      {Property_Kind::Enum, &badEnum, &TypeOf<int64_t>(), ""},  // no members
      {Property_Kind::BitSet, &layers, &TypeOf<BitSet<RenderLayer>>(), "9"},
      {Property_Kind::String, &text, &TypeOf<std::string_view>(), "hello there"},
      {(Property_Kind)42, &f, &TypeOf<float>(), ""},
  };
  for (const Case& c : cases) {
    Node_Property p;
    p.kind = c.kind;
    p.ptr = c.ptr;
    p.typeInfo = c.type;
    EXPECT_EQ(property_text(p), c.expected) << (int)c.kind << " " << c.expected;
  }
  // A default property, with no pointer and no type, also gives empty text.
  EXPECT_EQ(property_text(Node_Property{}), "");
}

// --- Dispatch ---------------------------------------------------------------------

TEST_F(DriveQueryTest, UnknownQueriesAndPrefixFamiliesNeverFallThrough) {
  // Exact names are case-sensitive and are not trimmed. Once a query matches a family's prefix,
  // that family alone answers, so "crash-pendingx" and "plugin:nodot" come back unknown rather
  // than reaching another handler. A plugin query in id.field form reports "missing" for a plugin
  // that is not loaded.
  ExpectAnswers({
      {"bogus", "<unknown>"},
      {"Scene", "<unknown>"},  // names are case-sensitive
      {" scene", "<unknown>"},
      {"", "<unknown>"},
      // A family matched by its prefix answers alone.
      {"crash-pending", "0"},
      {"crash-url", ""},
      {"crash-pendingx", "<unknown>"},
      {"crash-scene", "<unknown>"},
      {"code.scene", "<unknown>"},
      {"plugin:count", "0"},
      {"plugin:nodot", "<unknown>"},
      {"plugin:some.id.state", "missing"},
      {"remote-frames", "<unknown>"},
      {"remote-prop:zz", "<none>"},
      {"aseprite-log", "<unknown>"},
      {"shapescene", "<unknown>"},
      {"debug-scene", "<unknown>"},
      {"node:Player.bogus", "<unknown>"},
      {"node:Player.scene", "<unknown>"},
  });
}

// The crash and dialog queries read the crash UI reports and the last start folder of the native
// dialog. crash-pending counts the reports.
TEST_F(DriveQueryTest, CrashAndDialogQueriesReadTheirServices) {
  crashUI.reports = {Crash_Report{"/c/crash-1.txt", "a"}, Crash_Report{"/c/crash-2.txt", "b"}};
  crashUI.lastIssuePage = "https://example.org/issues/new?title=x";
  nativeDialogLastStart = "/home/dev/art";
  ExpectAnswers({
      {"crash-pending", "2"},
      {"crash-url", "https://example.org/issues/new?title=x"},
      {"dialog-start", "/home/dev/art"},
  });
  // These service globals sit outside the fixture's kept fields, so the test resets them itself.
  crashUI = Crash_UI{};
  nativeDialogLastStart.clear();
}

// The node-icons answer is the number of distinct catalogue glyphs over 60.
TEST_F(DriveQueryTest, GamePidAndNodeIconsReadTheProcessAndTheCatalogue) {
  std::set<std::string_view> glyphs;
  for (const Node_Catalog_Entry& row : NODE_CATALOG) glyphs.insert(row.icon);
  ASSERT_GT(glyphs.size(), 40u);  // nearly every kind has its own glyph
  ExpectAnswers({
      {"game-pid", "0"},  // no game runs
      {"node-icons", std::to_string(glyphs.size()) + "/60"},
  });
}

// --- Node lookup and the node family ---------------------------------------------

TEST_F(DriveQueryTest, NodePathsResolveByNameOrFromTheRoot) {
  // Two nodes named "Dup": the one under Enemy is made first, the one under
  // Player comes first in the tree. A bare name takes the node list's order.
  Node* listFirst = Add("Dup", enemy);
  Flush();
  Node* treeFirst = Add("Dup", player);
  Flush();
  // A bare name takes the first match in the node list, which is creation order here. A path walks
  // the tree from the root, so Player/Dup finds the node created second.
  EXPECT_EQ(drive_find_node("Dup"), listFirst);
  EXPECT_EQ(drive_find_node("Player/Dup"), treeFirst);
  EXPECT_EQ(drive_find_node("Enemy/Dup"), listFirst);
  EXPECT_EQ(drive_find_node("Sprite"), sprite);
  EXPECT_EQ(drive_find_node("Player/Sprite"), sprite);
  EXPECT_EQ(drive_find_node("root"), scene.rootNode);

  // Errors are logged only for paths containing "/". A bare unknown name fails without logging.
  // Matching is case-sensitive, and the root's own name cannot start a path.
  struct Case {
    const char* path;
    const char* error;  // logged when the path has a "/" and fails
  } failing[] = {
      {"Nobody", nullptr},
      {"root/Player", "Child node not found: root"},  // the root's own name is not part of a path
      {"Player/Nobody", "Child node not found: Nobody"},
      {"Player//Sprite", "Path part is empty, relative, or parent. Cannot get node by path"},
      {"/Player", "Path part is empty, relative, or parent. Cannot get node by path"},
      {"Player/", "Path part is empty, relative, or parent. Cannot get node by path"},
      {"Player/../Enemy", "Path part is empty, relative, or parent. Cannot get node by path"},
      {"./Player", "Path part is empty, relative, or parent. Cannot get node by path"},
      {"player/sprite", "Child node not found: player"},
  };
  for (const Case& c : failing) {
    // A new capture for each case keeps the error counts from adding up across rows.
    LogCapture capture;
    EXPECT_EQ(drive_find_node(c.path), nullptr) << c.path;
    if (c.error) EXPECT_EQ(capture.Count(LogLevel::Error, c.error), 1) << c.path;
    else EXPECT_EQ(capture.CountAtLeast(LogLevel::Error), 0) << c.path;
  }

  // Without a scene, lookups fail and the node query answers "false" rather than crashing. A scene
  // without a manager fails the same way, and the manager is put back so teardown still works.
  GlobalEditor.scene = nullptr;
  EXPECT_EQ(drive_find_node("Player"), nullptr);
  EXPECT_EQ(drive_find_node("Player/Sprite"), nullptr);
  EXPECT_EQ(Ask("node:Player"), "false");
  NodeManager* manager = scene.manager;
  GlobalEditor.scene = &scene;
  scene.manager = nullptr;
  EXPECT_EQ(drive_find_node("Player"), nullptr);
  scene.manager = manager;
}

// A bare node query or .exists answers true or false. Any other field of a missing node answers
// "<no node>". A found node with an unknown or empty property answers "<no property>", and reading
// a script field without a script answers "<no script>".
TEST_F(DriveQueryTest, NodeQueriesAnswerExistenceAndMarkersForMissingNodes) {
  ExpectAnswers({
      {"node:Player", "true"},
      {"node:Player.exists", "true"},
      {"node:Player/Sprite", "true"},
      {"node:Player/Sprite.exists", "true"},
      {"node:Nobody", "false"},
      {"node:Nobody.exists", "false"},
      {"node:Nobody.position", "<no node>"},
      {"node:Nobody.prop.x", "<no node>"},
      {"node:root/Player", "false"},
      {"node:", "false"},
      {"node:Player.prop.nothing", "<no property>"},
      {"node:Player.prop.", "<no property>"},
      {"node:Player.script", ""},
      {"node:Player.script.speed", "<no script>"},
  });
}

// The named fields use fixed decimals: position and rotation use one, so 22.25 gives 22.2, while
// scale and origin use two. 1.005f is stored just below 1.005, so it gives 1.00, and 0.125 gives
// 0.12. Fields read through prop. use the shortest form instead, so rotation there gives 22.25.
TEST_F(DriveQueryTest, NodePropertiesUseTheirDocumentedForms) {
  player->position = {12, -3.5f};
  player->rotation = 22.25f;
  player->scale = {1.005f, 2};
  player->pivot = {0.5f, 0.125f};
  player->renderable = false;
  player->enabled = true;
  player->editorLocked = true;
  player->editorHidden = false;
  player->layer = RenderLayer::Layer2;
  player->tags.push_back(Node_CopyString(player, "hero"));
  player->tags.push_back(Node_CopyString(player, "blue team"));
  ASSERT_TRUE(Node_AddConnection(player, "tick", "../Enemy", "on_tick"));
  ASSERT_TRUE(Node_AddConnection(player, "ready", "Sprite", "show"));
  Node* hidden = Add("Gizmo", player);
  Flush();
  // Gizmo is transient, so it counts toward children (2) but is left out of child-names, which
  // lists only Sprite.
  hidden->transient = true;
  // Globals are computed from the root with no offset, unit scale and no rotation, so the global
  // position equals the local one.
  Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
  ExpectAnswers({
      {"node:Player.type", "Node"},
      {"node:Player.parent", "root"},
      {"node:root.parent", ""},
      {"node:Player.position", "12.0,-3.5"},
      {"node:Player.global", "12.0,-3.5"},
      {"node:Player.rotation", "22.2"},
      {"node:Player.scale", "1.00,2.00"},
      {"node:Player.origin", "0.50,0.12"},
      {"node:Player.visible", "false"},
      {"node:Player.enabled", "true"},
      {"node:Player.locked", "true"},
      {"node:Player.editor-hidden", "false"},
      {"node:Player.tags", "hero,blue team"},
      {"node:Enemy.tags", ""},
      {"node:Player.children", "2"},
      {"node:Player.child-names", "Sprite"},
      {"node:Player.connections", "tick->../Enemy:on_tick;ready->Sprite:show"},
      {"node:Enemy.connections", ""},
      {"node:Player.material", ""},
      {"node:Player.particles", "-1"},
      {"node:Player.state", "<not a state machine>"},
      {"node:Player.path-points", "<not a path>"},
      {"node:Player.tiles", "<not a tile map>"},
      {"node:Player.overrides", ""},
      {"node:Player.prop.position", "12.0,-3.5"},
      {"node:Player.prop.rotation", "22.25"},
      {"node:Player.prop.layer", "Layer2"},
      {"node:Player.prop.enabled", "true"},
  });

  // The material answer is the shader path, then the blend name. A blend value outside the enum
  // falls back to "alpha".
  Material_SetShader(enemy, "shaders/glow.fs");
  Node_GetMaterial(enemy)->blend = Material_Blend::SubtractColors;
  EXPECT_EQ(Ask("node:Enemy.material"), "shaders/glow.fs subtract_colors");
  Node_GetMaterial(enemy)->blend = (Material_Blend)17;
  EXPECT_EQ(Ask("node:Enemy.material"), "shaders/glow.fs alpha");
}

// The kind-specific fields count what each kind holds. particles counts only the live particles, 2
// of 5. state is the current state's name over the number of states, so current 1 gives "run/3".
// tiles counts entries that are not negative: of -1, 0, 7, -1 and 3 that leaves 0, 7 and 3, which
// is 3.
TEST_F(DriveQueryTest, KindPropertiesCountWhatTheKindHolds) {
  auto* emitter = AddKind<ParticleEmitterNode>("ParticleEmitterNode", "Sparks");
  auto* machine = AddKind<StateMachineNode>("StateMachineNode", "Brain");
  auto* path = AddKind<PathNode>("PathNode", "Track");
  auto* map = AddKind<TileMapNode>("TileMapNode", "Ground");
  ASSERT_TRUE(emitter && machine && path && map);
  emitter->emitter.particles.resize(5);
  emitter->emitter.particles[1].alive = true;
  emitter->emitter.particles[4].alive = true;
  machine->states.clear();
  for (const char* name : {"idle", "run", "jump"}) {
    machine->states.emplace_back(&machine->allocator);
    machine->states.back().name = Node_CopyString(machine, name);
  }
  machine->current = 1;
  path->points.assign(3, Path_Point{});
  map->tiles.assign({-1, 0, 7, -1, 3});
  // The node's own rotation, not the emitter's field of that name.
  emitter->rotation = 90;
  emitter->emitter.rotation = 45;
  ExpectAnswers({
      {"node:Sparks.type", "ParticleEmitterNode"},
      {"node:Sparks.rotation", "90.0"},
      {"node:Sparks.prop.emitter.rotation", "45"},
      {"node:Sparks.particles", "2"},
      {"node:Brain.state", "run/3"},
      {"node:Track.path-points", "3"},
      {"node:Ground.tiles", "3"},
      {"node:Track.tiles", "<not a tile map>"},
  });
  // An out-of-range current state, past the end or -1, leaves the name empty but still gives the
  // count.
  machine->current = 3;
  EXPECT_EQ(Ask("node:Brain.state"), "/3");
  machine->current = -1;
  EXPECT_EQ(Ask("node:Brain.state"), "/3");
}

// Script values each keep their own form. Floats and ints are shortest, colours are a bracketed
// list, and Vector2 uses one fixed decimal, so 2.25 gives 2.2. An absent field answers "<no script
// property>".
TEST_F(DriveQueryTest, ScriptQueriesReadTheInstancesValues) {
  StartScripts();
  ScriptInstance* instance = AttachScript(player, "return {}", "scripts/player.lua");
  ASSERT_NE(instance, nullptr);
  ScriptValue f;
  f.type = ScriptPropertyType::Float;
  f.valFloat = 2.5f;
  ScriptValue i;
  i.type = ScriptPropertyType::Int;
  i.valInt = -4;
  ScriptValue s;
  s.type = ScriptPropertyType::String;
  s.valString = "Vanguard";
  ScriptValue b;
  b.type = ScriptPropertyType::Boolean;
  b.valBool = true;
  ScriptValue c;
  c.type = ScriptPropertyType::Color;
  c.valColor[0] = 1;
  c.valColor[1] = 0.5f;
  c.valColor[2] = 0;
  c.valColor[3] = 1;
  ScriptValue v;
  v.type = ScriptPropertyType::Vector2;
  v.valVec2[0] = 640;
  v.valVec2[1] = 2.25f;
  instance->properties = {{"speed", f}, {"lives", i}, {"name", s}, {"alive", b}, {"tint", c}, {"home", v}};
  ExpectAnswers({
      {"node:Player.script", instance->modulePath.c_str()},
      {"node:Player.script.speed", "2.5"},
      {"node:Player.script.lives", "-4"},
      {"node:Player.script.name", "Vanguard"},
      {"node:Player.script.alive", "true"},
      {"node:Player.script.tint", "[1, 0.5, 0, 1]"},
      {"node:Player.script.home", "640.0,2.2"},
      {"node:Player.script.missing", "<no script property>"},
      {"node:Enemy.script.speed", "<no script>"},
  });
  // This makes sure the first row did not pass by comparing two empty strings.
  EXPECT_FALSE(instance->modulePath.empty());
}

// The delta is B's global position minus A's. Enemy minus Player is (15.5 - 10, -4 - 20) =
// 5.5,-24.0, and Sprite's global (11, 22) minus Player's (10, 20) is 1.0,2.0. Anything other than
// exactly two comma-separated parts answers "<need A,B>".
TEST_F(DriveQueryTest, NodeDeltaNeedsTwoFoundPaths) {
  player->position = {10, 20};
  enemy->position = {15.5f, -4};
  sprite->position = {1, 2};
  Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
  ExpectAnswers({
      {"node-delta:Player,Enemy", "5.5,-24.0"},
      {"node-delta:Enemy,Player", "-5.5,24.0"},
      {"node-delta:Player,Player/Sprite", "1.0,2.0"},
      {"node-delta:Sprite,Sprite", "0.0,0.0"},
      {"node-delta:Player", "<need A,B>"},
      {"node-delta:Player,Enemy,Sprite", "<need A,B>"},
      {"node-delta:", "<need A,B>"},
      {"node-delta:Player,Nobody", "<no node>"},
      {"node-delta:Nobody,Enemy", "<no node>"},
  });
}

// --- Editor state --------------------------------------------------------------------

TEST_F(DriveQueryTest, SelectionQueriesFollowSelectionOrder) {
  // The selection is listed in selection order, not tree order, and "selected" is always the last
  // entry.
  ExpectAnswers({{"selection", ""}, {"selection-count", "0"}, {"selected", ""}});
  Select({enemy, player});
  ExpectAnswers({{"selection", "Enemy,Player"}, {"selection-count", "2"}, {"selected", "Player"}});
  Select({sprite});
  ExpectAnswers({{"selection", "Sprite"}, {"selection-count", "1"}, {"selected", "Sprite"}});
}

// A guide whose first field is true prints as x=, the other as y=, with shortest floats.
TEST_F(DriveQueryTest, SceneQueriesCountNodesTabsAndGuides) {
  scene.guides[0] = {true, 128};
  scene.guides[1] = {false, -2.5f};
  scene.guideCount = 2;
  sceneTabs.open = {&scene};
  ExpectAnswers({
      {"scene", "scenes/level.scene.json"},
      {"scene-tabs", "1"},
      {"nodes", "4"},  // the root, Player, Sprite, Enemy
      {"guides", "x=128,y=-2.5"},
  });
  SceneRemoveNode(&scene, enemy);
  Flush();
  // Only live nodes count toward "nodes".
  EXPECT_EQ(Ask("nodes"), "3");  // the vacated slot is not counted
  GlobalEditor.scene = nullptr;
  // With no scene open, these queries fall back to empty or false answers.
  ExpectAnswers({{"nodes", "0"}, {"guides", ""}, {"modified", "false"}});
}

// After the baseline, modified-count stays 0 with or without an attached game. Two recorded steps
// give undo 2, and the moved Player makes modified-count 1. undo-bytes mirrors the undo store's
// size. One undo moves one step from undo to redo.
TEST_F(DriveQueryTest, UndoRedoAndModifiedFollowTheHistory) {
  scene.isLoaded = true;
  auto game = std::make_unique<Game>();
  game->sceneManager.scenes["level"] = &scene;
  Editor_SetSceneBaseline(&GlobalEditor, &scene);
  ExpectAnswers({{"undo", "0"}, {"redo", "0"}, {"modified", "false"}, {"modified-count", "0"}});
  GlobalEditor.game = game.get();
  EXPECT_EQ(Ask("modified-count"), "0");
  Editor_RecordUndo(&GlobalEditor, "Move Player");
  player->position = {50, 50};
  Editor_RecordUndo(&GlobalEditor, "Move Player");
  ExpectAnswers({{"undo", "2"}, {"redo", "0"}, {"modified", "true"}, {"modified-count", "1"}});
  GlobalEditor.game = nullptr;
  // The game is detached and its scene map emptied before the rest of the test.
  game->sceneManager.scenes.clear();
  EXPECT_EQ(Ask("undo-bytes"), std::to_string(Undo_StoreBytes()));
  EXPECT_NE(Ask("undo-bytes"), "0");
  GlobalEditor.history.ctx = &ctx;  // the hosted game's context, which undo rebuilds the scene with
  Editor_Undo(&GlobalEditor);
  ExpectAnswers({{"undo", "1"}, {"redo", "1"}});
}

// The tool prints in lower case and the bottom tab by its member name. Camera uses one decimal, so
// 360.25 gives 360.2, and zoom uses two, so 1.125 gives 1.12. The panel colour maps the floats 1,
// 0, 0.5 and 1 to ff, 00, 80 and ff.
TEST_F(DriveQueryTest, ViewportToolAndPanelStateUseMemberNames) {
  GlobalEditor.toolMode = ToolMode::Translate;
  GlobalEditor.bottomTab = BottomTab::StateGraph;
  GlobalEditor.viewTarget = {640, 360.25f};
  GlobalEditor.viewZoom = 1.125f;
  GlobalEditor.quitPromptOpen = true;
  GlobalEditor.simulating = true;
  UI_BG_PANEL = ImVec4(1, 0, 0.5f, 1);
  ExpectAnswers({
      {"tool", "translate"},
      {"bottom-tab", "StateGraph"},
      {"camera", "640.0,360.2"},
      {"zoom", "1.12"},
      {"quit-prompt", "true"},
      {"simulating", "true"},
      {"theme-panel", "#ff0080ff"},
  });
  GlobalEditor.toolMode = ToolMode::Pan;
  GlobalEditor.bottomTab = BottomTab::Console;
  EXPECT_EQ(Ask("tool"), "pan");
  EXPECT_EQ(Ask("bottom-tab"), "Console");
}

TEST_F(DriveQueryTest, SettingsQueriesReadTheThemeNameAndRememberedFolders) {
  // GlobalSettings is not among the fixture's kept fields, so the test copies it and restores it
  // itself.
  const Editor_Settings before = GlobalSettings;
  GlobalSettings.theme.name = "Custom";
  GlobalSettings.import_dir = "/in";
  GlobalSettings.export_dir = "/out";
  GlobalSettings.projects_dir = "/projects";
  ExpectAnswers({{"theme", "Custom"},
                 {"last-dir:import", "/in"},
                 {"last-dir:export", "/out"},
                 {"last-dir:projects", "/projects"}});
  GlobalSettings = before;
}

// The layout splits the root into left and right, then splits right into top and bottom, and docks
// a window in each of the three leaves. hidden-tab-bars counts leaves with windows that carry
// either tab-bar flag, which gives 2. A leaf emptied of windows drops out, and without a dockspace
// id the answer is 0.
TEST_F(DriveQueryTest, DockQueriesCountHiddenTabBarsAndNameTheWorkspace) {
  Dock_Editor dock;
  const uint32_t root = dock.space.add(0, 0);
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
  dock.space.split(root, DOCK_LEFT, 0.3f, &left, &right);
  dock.space.split(right, DOCK_UP, 0.5f, &top, &bottom);
  dock.space.dock_window(WINDOW_ASSETS, left);
  dock.space.dock_window(WINDOW_VIEWPORT, top);
  dock.space.dock_window(WINDOW_CONSOLE, bottom);
  dock.space.get(left)->flags |= DOCK_NODE_NO_TAB_BAR;
  dock.space.get(top)->flags |= DOCK_NODE_HIDDEN_TAB_BAR;
  dock.editorDockspaceID = root;
  dock.currentWorkspace = "Level Design";
  GlobalDock = dock;
  ExpectAnswers({{"hidden-tab-bars", "2"}, {"workspace", "Level Design"}});
  GlobalDock.space.get(top)->windows.clear();  // a leaf without windows is not counted
  EXPECT_EQ(Ask("hidden-tab-bars"), "1");
  GlobalDock.editorDockspaceID = 0;
  EXPECT_EQ(Ask("hidden-tab-bars"), "0");
}

// These queries answer empty unless an animation player is selected, and "none" when it has no
// animations. The current animation is bracketed in anim-names. anim-info shows the stored range 1
// to 3 as 2-4.
TEST_F(DriveQueryTest, AnimationQueriesNeedASelectedPlayer) {
  auto* player_node = AddKind<AnimationPlayerNode>("AnimationPlayerNode", "Anim");
  ASSERT_NE(player_node, nullptr);
  Select({enemy});
  ExpectAnswers({{"anim", ""}, {"anim-info", ""}, {"anim-names", ""}});
  Select({player_node});
  player_node->animations.clear();
  ExpectAnswers({{"anim", "none"}, {"anim-info", "none"}, {"anim-names", ""}});

  const std::string_view frames[] = {"a.png", "b.png", "c.png", "d.png"};
  ASSERT_NE(AnimationPlayerNode_AddFrameAnimation(player_node, nullptr, "walk", frames, true), nullptr);
  FrameAnimation* run = AnimationPlayerNode_AddFrameAnimation(player_node, nullptr, "run", frames, true);
  ASSERT_NE(run, nullptr);
  run->startFrame = 1;
  run->endFrame = 3;
  run->fps = 12.5f;
  run->reverse = true;
  run->tracks.emplace_back(&player_node->allocator);
  player_node->currentFrame = 2;
  player_node->defaultAnimation = Node_CopyString(player_node, "walk");
  ExpectAnswers({
      {"anim-names", "walk,[run]"},
      {"anim", "run:2/" + std::to_string(Animation_Length(run)) + ":1"},
      {"anim-info", "frames=4 range=2-4 reverse=true fps=12.5 default=walk"},
  });
}

// The log answer ends every message with a newline, and last-log gives only the newest message.
// With no played scene recorded, last-played answers "project".
TEST_F(DriveQueryTest, GameBuildAndConsoleQueries) {
  ExpectAnswers({{"game", "stopped"}, {"build", "idle"}, {"last-played", "project"}, {"log", ""}, {"last-log", ""}});
  GlobalEditor.gameRunning = true;
  GlobalEditor.building = true;
  GlobalEditor.lastPlayedScene = "scenes/boss.scene.json";
  Editor_LogTo(&GlobalEditor.log, Editor_LogLevel::Info, "Saved scenes/level.scene.json");
  Editor_LogTo(&GlobalEditor.log, Editor_LogLevel::Error, "Build failed: exit 3");
  ExpectAnswers({
      {"game", "running"},
      {"build", "running"},
      {"last-played", "scenes/boss.scene.json"},
      {"log", "Saved scenes/level.scene.json\nBuild failed: exit 3\n"},
      {"last-log", "Build failed: exit 3"},
  });
}

// The file content comes back byte for byte, including \r\n and the missing final newline. A
// missing file, a directory, or abs-file given a relative path each answer "".
TEST_F(DriveQueryTest, FileQueriesReturnWholeContentOrNothing) {
  const std::string dir = Test_TempDir("tovek_drive_query_").string();
  std::filesystem::create_directories(dir + "/notes");
  const std::string content = "first line\r\nsecond\n\nlast without end";
  std::string error;
  ASSERT_TRUE(File_WriteAtomic(dir + "/notes/a.txt", content, &error)) << error;
  GlobalEditor.projectDir = dir;
  EXPECT_EQ(Ask("file:notes/a.txt"), content);
  EXPECT_EQ(Ask("abs-file:" + dir + "/notes/a.txt"), content);
  ExpectAnswers({{"file:notes/missing.txt", ""}, {"file:notes", ""}, {"abs-file:notes/a.txt", ""}});
  std::filesystem::remove_all(dir);
}

// --- Automation targets ---------------------------------------------------------------

TEST(DriveQueryAutomation, ItemsAndWindowHeightsComeFromTheLastFinishedFrame) {
  DriveTest_StartGui();
  Drive_Activate();
  auto frame = [](auto draw) { DriveTest_HostFrame(draw, ImVec2(300, 200.4f)); };
  frame([] {
    ImGui::Button("Play");
    Drive_Item("toolbar.play");
    Drive_ItemRect("viewport.ruler.top", false, ImVec2(0, 0), ImVec2(10, 10));
  });
  ExpectAnswers({
      {"item:toolbar.play", "visible"},
      {"item:viewport.ruler.top", "visible"},
      {"item:Toolbar.play", "missing"},
      {"item:", "missing"},
      {"window-h:toolbar.play", "200"},
      {"window-h:viewport.ruler.top", "<none>"},  // recorded without a clip rectangle
      {"window-h:nothing", "<none>"},
  });
  frame([] {});
  ExpectAnswers({{"item:toolbar.play", "missing"}, {"window-h:toolbar.play", "<none>"}});
  DriveTest_StopGui();
}
