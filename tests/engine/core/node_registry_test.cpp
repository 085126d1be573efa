/*
 * Checks the node-kind registry: the fixed NODE_TYPES table, the case-folding lookup from a name
 * or keyword to a row, and the factories that Node_CreateByTypeName runs. RegistryTest builds
 * nodes through that call on the fixture's scene and inspects where each one lands: its parent,
 * the root's children and the manager's addition queue. Each table-driven test walks a list of
 * cases, looks up or creates the node, and compares its kind name, default name, procedure fields,
 * events, widget setup, field defaults or reflected properties with the expected values. Several
 * tests also assert that their case list lines up one to one with the registry, so adding,
 * removing or reordering a kind means updating them together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/test_support.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/physics/area_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/skeleton/bone_attachment_node.h"
#include "engine/render/camera_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/text/dialogue_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/physics/joint_node.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/render/light_node.h"
#include "engine/render/line_node.h"
#include "engine/render/material.h"
#include "engine/audio/music_node.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/render/nine_slice_node.h"
#include "engine/core/node_registry.h"
#include "engine/render/parallax_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_follow_node.h"
#include "engine/render/path_node.h"
#include "engine/physics/raycast_node.h"
#include "engine/core/signals.h"
#include "engine/skeleton/skeleton_node.h"
#include "engine/audio/sound_node.h"
#include "engine/sprites/state_machine_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/text/text_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/physics/timer_node.h"
#include "engine/render/trail_node.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_checkbox_node.h"
#include "engine/widgets/ui_container_node.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_knob_node.h"
#include "engine/widgets/ui_list_view_node.h"
#include "engine/widgets/ui_radio_group_node.h"
#include "engine/widgets/ui_slider_node.h"
#include "engine/widgets/ui_tab_container_node.h"
#include "engine/widgets/ui_text_input_node.h"
#include "engine/widgets/ui_toolbar_node.h"
#include "engine/widgets/ui_tree_view_node.h"
#include "engine/widgets/ui_volume_fader_node.h"
#include "engine/widgets/ui_volume_meter_node.h"
#include "engine/widgets/ui_xy_plot_node.h"
#include "engine/physics/visibility_notifier_node.h"

namespace {

// Fixture over SceneTest whose helpers create nodes by kind text and inspect their placement,
// using the inherited scene, ctx, Add and Flush.
class RegistryTest : public SceneTest {
 protected:
  // A null parent is not passed on as "no parent": the placement test shows such nodes end up
  // under scene.rootNode.
  Node* Create(std::string_view type, Node* parent = nullptr) { return Node_CreateByTypeName(&scene, type, parent); }
  // How many times the node waits in the addition queue.
  long Queued(Node* node) {
    // Counts every occurrence, so a node queued twice reports 2 and fails the tests that expect
    // exactly 1.
    return std::count(scene.manager->addition.begin(), scene.manager->addition.end(), node);
  }
  // Looks only at direct children, which lets the placement test tell "under holder" apart from
  // "under the root".
  static bool HasChild(Node* parent, Node* child) {
    return std::find(parent->children.begin(), parent->children.end(), child) != parent->children.end();
  }
};

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (char)std::tolower((unsigned char)c);
  return out;
}

// Exact float comparison, which holds because every expected default in these tests is a literal
// the factories store as is.
bool Equal(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
bool Equal(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

// Pins the registry at 60 rows with a few rows at fixed positions, then checks each row for a type
// record, a factory and at least one keyword, all under case folding.
TEST(NodeRegistry, HasSixtyKindsWithNamesAndKeywordsUniqueUnderCaseFolding) {
  ASSERT_EQ(std::size(NODE_TYPES), 60u);
  EXPECT_EQ(NODE_TYPES[0].name, "Node");
  EXPECT_EQ(NODE_TYPES[1].name, "CameraNode");
  EXPECT_EQ(NODE_TYPES[29].name, "TextNode");
  EXPECT_EQ(NODE_TYPES[36].name, "UIContainerNode");
  EXPECT_EQ(NODE_TYPES[59].name, "UITabContainerNode");
  std::set<std::string> seen;
  std::set<TypeId> types;
  for (const Node_TypeInfo& row : NODE_TYPES) {
    ASSERT_NE(row.typeId, nullptr) << row.name;
    ASSERT_NE(row.factory, nullptr) << row.name;
    // The row's type is the record of the same name.
    EXPECT_EQ(row.typeId->name, row.name);
    // set::insert reports false for a type already seen, so two rows sharing one type record fail
    // here.
    EXPECT_TRUE(types.insert(row.typeId).second) << row.name;
    EXPECT_FALSE(row.keywords.empty()) << row.name;
    // Within a row a keyword may repeat the name ("Node" and "node"); no text
    // may belong to two rows.
    std::set<std::string> own{Lower(row.name)};
    for (std::string_view keyword : row.keywords) {
      EXPECT_EQ(Lower(keyword), keyword) << "keywords are stored in lower case";
      // The insert fails on a repeated keyword, and that is only tolerated when the keyword equals
      // the row's own lower-cased name.
      EXPECT_TRUE(own.insert(std::string(keyword)).second || keyword == Lower(row.name)) << keyword;
    }
    // seen gathers texts across rows, so any name or keyword claimed by two rows fails on the
    // second one.
    for (const std::string& text : own) EXPECT_TRUE(seen.insert(text).second) << text;
  }
}

struct LookupCase {
  // The lookup text; it is also passed to the factory call unchanged.
  const char* text;
  const char* kind;  // nullptr: no row
};

// Lookup matches the whole text ignoring case, without trimming or prefix matching: "cam", "camera
// " and " camera" miss, and "onscreen" misses although "on screen" hits.
TEST_F(RegistryTest, MatchesWholeTextsUnderCaseFolding) {
  const LookupCase cases[] = {
      {"camera", "CameraNode"},
      {"Camera", "CameraNode"},
      {"CameraNode", "CameraNode"},
      {"cameranode", "CameraNode"},
      {"CAMERA", "CameraNode"},
      {"cam", nullptr},
      {"camera ", nullptr},
      {" camera", nullptr},
      {"Sprite", "TextureNode"},
      {"on screen", "VisibilityNotifierNode"},
      {"On Screen", "VisibilityNotifierNode"},
      {"onscreen", nullptr},
      {"state_machine", "StateMachineNode"},
      {"statemachine", "StateMachineNode"},
      {"uipanelnode", "UIContainerNode"},
      {"moving platform", "PathFollowNode"},
      {"pathfinding agent", "NavigationAgentNode"},
      {"pathfinding", "NavigationRegionNode"},
      {"animation", "FrameAnimationNode"},
      {"empty", "Node"},
      {"", nullptr},
      {"NoSuchKind", nullptr},
  };
  for (const LookupCase& c : cases) {
    // Both the row lookup and the factory call are made for every text, so the fallback for a miss
    // is covered as well.
    const Node_TypeInfo* row = Node_TypeInfoByName(c.text);
    Node* node = Create(c.text);
    // Creation succeeds even when no row matches, so this holds for every case.
    ASSERT_NE(node, nullptr) << c.text;
    if (c.kind) {
      ASSERT_NE(row, nullptr) << c.text;
      EXPECT_EQ(row->name, c.kind) << c.text;
      EXPECT_EQ(Node_KindName(node), c.kind) << c.text;
      // The created node carries the matched row's type, tying the lookup and the factory to the
      // same row.
      EXPECT_EQ(node->typeId, row->typeId) << c.text;
    } else {
      EXPECT_EQ(row, nullptr) << c.text;
      // Not an error: a plain node, and nothing is logged.
      EXPECT_EQ(node->typeId, TypeId_Of<Node>()) << c.text;
      EXPECT_EQ(Node_KindName(node), "Node") << c.text;
    }
  }
}

// The text ends in "cam" but is not a whole match, so the result is still a plain Node placed
// under the root.
TEST_F(RegistryTest, UnknownKindGivesAPlainNodeWithoutLogging) {
  LogCapture log;
  Node* node = Create("the first three letters: cam");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->typeId, TypeId_Of<Node>());
  EXPECT_EQ(node->parent, scene.rootNode);
  // LogCapture records any log lines written during the test; none are expected for an unknown
  // kind.
  EXPECT_TRUE(log.lines().empty());
}

// A null scene and a default-constructed Scene both yield null instead of a node.
TEST_F(RegistryTest, NoSceneOrNoManagerGivesNothing) {
  EXPECT_EQ(Node_CreateByTypeName(nullptr, "camera", nullptr), nullptr);
  Scene bare;
  EXPECT_EQ(Node_CreateByTypeName(&bare, "camera", nullptr), nullptr);
}

// The kind name comes from typeId alone: a type that no row holds, as with the local Stray, reads
// as "Node", and writing LightNode's id turns the same plain node into "LightNode".
TEST_F(RegistryTest, KindNameOfAnUnregisteredTypeIsNode) {
  struct Stray : Node {};
  Node* node = Add("stray");
  EXPECT_EQ(Node_KindName(node), "Node");
  node->typeId = TypeId_Of<Stray>();
  EXPECT_EQ(Node_KindName(node), "Node");
  node->typeId = TypeId_Of<LightNode>();
  EXPECT_EQ(Node_KindName(node), "LightNode");
  // A null node also answers "Node" instead of failing.
  EXPECT_EQ(Node_KindName(nullptr), "Node");
}

// Every way a factory places its node (not at all, at the root, under the
// parent, through a delegate) ends with the node once in the queue, under the
// requested parent.
TEST_F(RegistryTest, PlacesEveryKindUnderTheRequestedParentQueuedOnce) {
  // The holder is flushed first so it is already in the tree when children are created under it.
  Node* holder = Add("holder");
  Flush();
  for (const Node_TypeInfo& row : NODE_TYPES) {
    // Each kind is created twice, once with no parent and once under holder, to cover both
    // placement paths of every factory.
    for (Node* parent : {static_cast<Node*>(nullptr), holder}) {
      Node* node = Create(row.name, parent);
      ASSERT_NE(node, nullptr) << row.name;
      // A null parent means the root, so that is where the node must be found.
      Node* expected = parent ? parent : scene.rootNode;
      EXPECT_EQ(node->parent, expected) << row.name;
      EXPECT_TRUE(HasChild(expected, node)) << row.name;
      if (parent) {
        // A node created under holder must not also be listed among the root's children.
        EXPECT_FALSE(HasChild(scene.rootNode, node)) << row.name;
      }
      // inTree is set right at creation, before any Flush.
      EXPECT_TRUE(node->inTree) << row.name;
      // Exactly one queue entry, whichever way the factory places the node.
      EXPECT_EQ(Queued(node), 1) << row.name;
    }
  }
  Flush();
  // One node of each of the 60 kinds was created under holder.
  EXPECT_EQ(holder->children.len, 60);
  EXPECT_EQ(scene.rootNode->children.len, 61);  // the 60 and the holder
}

// New nodes copy the root's game context at creation time, for registered kinds, keyword lookups
// and unknown text alike.
TEST_F(RegistryTest, NewNodesTakeTheGameContextOfTheRoot) {
  ASSERT_EQ(scene.rootNode->gameContext, &ctx);
  for (const char* type : {"Node", "TimerNode", "camera", "uibutton", "nonsense"}) {
    Node* node = Create(type);
    EXPECT_EQ(node->gameContext, &ctx) << type;
  }
  // With the root's context cleared, a new node gets null, so the value is read from the root and
  // not from the fixture.
  scene.rootNode->gameContext = nullptr;
  EXPECT_EQ(Create("timer")->gameContext, nullptr);
}

// The procedure fields and the events of every kind, and its default name.
struct KindCase {
  // Registry name of the kind; the cases must follow registry order.
  const char* kind;
  // Expected default node name; an empty string means the factory sets none.
  const char* name;
  const char* procs;  // U update, R render, B drawBounds, Y ready, D onDestroy
  // Kind-specific events, in the order they follow the six that every node reports.
  std::vector<std::string> events;
};

// Walks every kind in registry order and checks its default name, which procedure pointers are
// set, and its event list.
TEST_F(RegistryTest, EveryKindHasItsDefaultNameProceduresAndEvents) {
  const KindCase cases[] = {
      {"Node", "", "", {}},
      {"CameraNode", "Camera", "UYD", {}},
      {"TimerNode", "", "UD", {"tick", "timeout"}},
      {"ScriptNode", "", "", {}},
      {"TextureNode", "", "RD", {}},
      {"FrameAnimationNode", "", "URD", {"animation_finished"}},
      {"AnimationPlayerNode", "AnimationPlayer", "URYD", {"animation_finished", "animation_event"}},
      {"AsepriteNode", "Aseprite", "URYD", {"animation_finished", "animation_looped", "frame_changed"}},
      {"StateMachineNode", "StateMachine", "UD", {"state_changed"}},
      {"ParticleEmitterNode", "Particles", "UR", {}},
      {"SoundNode", "", "UYD", {"finished"}},
      {"MusicNode", "Music", "UYD", {"finished"}},
      {"StaticBodyNode", "StaticBody", "URD", {"collision_started", "collision_ended"}},
      {"DynamicBodyNode", "DynamicBody", "URD", {"collision_started", "collision_ended"}},
      {"CharacterMoverNode", "CharacterMover", "URD", {"collision_started", "collision_ended"}},
      {"AreaNode", "Area", "URD", {"body_entered", "body_exited"}},
      {"RaycastNode", "Raycast", "URD", {"hit_started", "hit_ended"}},
      {"VisibilityNotifierNode", "VisibilityNotifier", "BD", {"screen_entered", "screen_exited"}},
      {"SkeletonNode", "Skeleton", "URYD", {"animation_finished", "skeleton_event"}},
      {"BoneAttachmentNode", "BoneAttachment", "", {}},
      {"AdvancedCameraNode", "AdvancedCamera", "UD", {"became_active", "became_inactive"}},
      {"PathNode", "Path", "RD", {}},
      {"NavigationRegionNode", "NavigationRegion", "BYD", {}},
      {"NavigationAgentNode", "NavigationAgent", "UD", {"navigation_finished", "target_unreachable"}},
      {"PathFollowNode", "PathFollow", "UD", {"path_finished", "path_looped"}},
      {"LdtkLevelNode", "LdtkLevel", "URYD", {"level_loaded", "entity_spawned"}},
      {"TileMapNode", "TileMap", "RYD", {}},
      {"LightNode", "Light", "", {}},
      {"JointNode", "Joint", "URD", {}},
      {"TextNode", "Text", "URD", {"revealed"}},
      {"DialogueNode", "Dialogue", "URD", {"line_shown", "finished"}},
      {"NineSliceNode", "NineSlice", "RD", {}},
      {"ParallaxNode", "Parallax", "URD", {}},
      {"LineNode", "Line", "R", {}},
      {"TrailNode", "Trail", "UR", {}},
      {"PostEffectNode", "PostEffect", "", {}},
      {"UIContainerNode", "Panel", "UR", {}},
      {"UILabelNode", "Label", "R", {}},
      {"UIButtonNode", "Button", "URD", {"clicked"}},
      {"UISliderNode", "Slider", "URD", {"value_changed"}},
      {"UICheckboxNode", "Checkbox", "URD", {"value_changed"}},
      {"UIProgressBarNode", "ProgressBar", "R", {}},
      {"UITextInputNode", "TextInput", "URD", {"value_changed", "submitted"}},
      {"UIDropdownNode", "Dropdown", "URD", {"value_changed"}},
      {"UIRadioGroupNode", "RadioGroup", "URD", {"value_changed"}},
      {"UIToggleSwitchNode", "ToggleSwitch", "UR", {}},
      {"UIKnobNode", "Knob", "URD", {"value_changed"}},
      {"UINotchedSliderNode", "NotchedSlider", "URD", {"value_changed"}},
      {"UIVolumeFaderNode", "VolumeFader", "URD", {"value_changed"}},
      {"UIVolumeMeterNode", "VolumeMeter", "URD", {}},
      {"UISeparatorNode", "Separator", "R", {}},
      {"UIXYPlotNode", "Plot", "URD", {}},
      {"UIListViewNode", "ListView", "URD", {}},
      {"UITreeViewNode", "TreeView", "URD", {}},
      {"UIUnorderedListNode", "UnorderedList", "URD", {"selected"}},
      {"UIOrderedListNode", "OrderedList", "URD", {"selected"}},
      {"UITableNode", "Table", "URD", {"row_selected", "sorted"}},
      {"UIIconNode", "Icon", "R", {}},
      {"UIToolbarNode", "Toolbar", "URD", {"item_clicked"}},
      {"UITabContainerNode", "TabContainer", "URD", {}},
  };
  // The table must cover the registry exactly, so a new kind fails here until it is added to the
  // table.
  ASSERT_EQ(std::size(cases), std::size(NODE_TYPES));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const KindCase& c = cases[i];
    // Row i of the table must be row i of the registry, which also checks the registry order.
    EXPECT_EQ(NODE_TYPES[i].name, c.kind) << "registry order";
    Node* node = Create(c.kind);
    ASSERT_NE(node, nullptr) << c.kind;
    EXPECT_EQ(Node_KindName(node), c.kind);
    // Round trip: the kind name of a created node looks up the very same registry row by address.
    EXPECT_EQ(Node_TypeInfoByName(Node_KindName(node)), &NODE_TYPES[i]);
    EXPECT_EQ(node->name, c.name) << c.kind;
    std::string procs = c.procs;
    // A letter present in procs means that procedure pointer must be set; a missing letter means
    // it must be null.
    auto has = [&](char p) { return procs.find(p) != std::string::npos; };
    EXPECT_EQ(node->update != nullptr, has('U')) << c.kind;
    EXPECT_EQ(node->render != nullptr, has('R')) << c.kind;
    EXPECT_EQ(node->drawBounds != nullptr, has('B')) << c.kind;
    EXPECT_EQ(node->ready != nullptr, has('Y')) << c.kind;
    EXPECT_EQ(node->onDestroy != nullptr, has('D')) << c.kind;
    auto names = Node_EventNames(node, Temp_Allocator());
    // Every node reports six events before its kind's own, so a Node reports exactly six and a
    // TimerNode eight.
    ASSERT_EQ(names.size(), 6 + c.events.size()) << c.kind;
    for (size_t e = 0; e < c.events.size(); ++e) EXPECT_EQ(names[6 + e].name, c.events[e]) << c.kind;
  }
  // Every kind record's subjects are owned by their node and ready for listeners.
  auto* timer = static_cast<TimerNode*>(Create("timer"));
  EXPECT_EQ(timer->onTick.owner, timer);
  EXPECT_EQ(timer->onTick.notify, Notify);
  EXPECT_EQ(timer->onExpire.subscribe, Subscribe);
  EXPECT_EQ(timer->onExpire.unsubscribe, UnSubscribe);
  EXPECT_TRUE(timer->onExpire.listeners.empty());
}

// One widget kind with the WidgetType and size its factory must set.
struct WidgetCase {
  const char* kind;
  WidgetType type;
  Vector2 size;
};

// Widget kinds are UIElements marked isUI on Layer7, with their own widget type and size, and
// start without hover or focus; DialogueNode is among them and uses the Label type.
TEST_F(RegistryTest, WidgetsAreUINodesOnLayer7WithTheirTypeAndSize) {
  const WidgetCase cases[] = {
      {"DialogueNode", WidgetType::Label, {900, 170}},
      {"UIContainerNode", WidgetType::Panel, {320, 240}},
      {"UILabelNode", WidgetType::Label, {240, 26}},
      {"UIButtonNode", WidgetType::Button, {200, 36}},
      {"UISliderNode", WidgetType::Slider, {360, 28}},
      {"UICheckboxNode", WidgetType::Checkbox, {260, 26}},
      {"UIProgressBarNode", WidgetType::ProgressBar, {360, 22}},
      {"UITextInputNode", WidgetType::TextInput, {360, 28}},
      {"UIDropdownNode", WidgetType::Dropdown, {360, 28}},
      {"UIRadioGroupNode", WidgetType::RadioGroup, {360, 82}},
      {"UIToggleSwitchNode", WidgetType::ToggleSwitch, {140, 24}},
      {"UIKnobNode", WidgetType::Knob, {64, 80}},
      {"UINotchedSliderNode", WidgetType::NotchedSlider, {360, 48}},
      {"UIVolumeFaderNode", WidgetType::VolumeFader, {96, 320}},
      {"UIVolumeMeterNode", WidgetType::VolumeMeter, {120, 320}},
      {"UISeparatorNode", WidgetType::Separator, {360, 10}},
      {"UIXYPlotNode", WidgetType::XYPlot, {380, 180}},
      {"UIListViewNode", WidgetType::ListView, {200, 160}},
      {"UITreeViewNode", WidgetType::TreeView, {220, 200}},
      {"UIUnorderedListNode", WidgetType::UnorderedList, {320, 220}},
      {"UIOrderedListNode", WidgetType::OrderedList, {320, 220}},
      {"UITableNode", WidgetType::Table, {540, 280}},
      {"UIIconNode", WidgetType::Icon, {28, 28}},
      {"UIToolbarNode", WidgetType::Toolbar, {600, 42}},
      {"UITabContainerNode", WidgetType::TabContainer, {440, 400}},
  };
  for (const WidgetCase& c : cases) {
    // The cast relies on every listed kind being a UIElement.
    auto* element = static_cast<UIElement*>(Create(c.kind));
    EXPECT_TRUE(element->isUI) << c.kind;
    EXPECT_EQ(element->layer, RenderLayer::Layer7) << c.kind;
    EXPECT_EQ(element->widgetType, c.type) << c.kind;
    EXPECT_TRUE(Equal(element->size, c.size)) << c.kind;
    EXPECT_FALSE(element->hovered || element->focused || element->justFocused) << c.kind;
  }
  // Non-widget kinds keep their own layers: TextNode draws on Layer4 and is not UI, and
  // TextureNode draws on Layer1.
  Node* text = Create("TextNode");
  EXPECT_FALSE(text->isUI);
  EXPECT_EQ(text->layer, RenderLayer::Layer4);
  EXPECT_EQ(Create("TextureNode")->layer, RenderLayer::Layer1);
}

// Representative defaults of each group of kinds.
struct DefaultsCase {
  // Kind to create and a check that receives the new node and casts it to that kind.
  const char* kind;
  std::function<void(Node*)> check;
};

// Spot-checks representative defaults set by the factory of each group of kinds, including a few
// calls on the created node.
TEST_F(RegistryTest, FactoriesSetTheKindsDefaults) {
  const Color white{255, 255, 255, 255};
  const DefaultsCase cases[] = {
      {"CameraNode",
       [&](Node* n) {
         auto* c = static_cast<CameraNode*>(n);
         EXPECT_TRUE(c->isCurrent);
         // A new CameraNode marks itself current and becomes the scene's camera.
         EXPECT_EQ(scene.camera, c);
         EXPECT_EQ(c->targetLayers.bits, 0x7Fu);
         EXPECT_EQ(c->followMode, CameraFollowMode::SingleTarget);
         EXPECT_EQ(c->zoom, 1);
         EXPECT_EQ(c->minZoom, 0.1f);
         EXPECT_TRUE(Equal(c->screenOffset, {640, 360}));
       }},
      {"TimerNode",
       [&](Node* n) {
         auto* t = static_cast<TimerNode*>(n);
         EXPECT_FALSE(t->renderable);
         // Durations are stored at a billion units per second: setDuration(2.5) below stores
         // 2500000000.
         EXPECT_EQ(t->duration, 1000000000);
         EXPECT_EQ(t->elapsed, 0);
         EXPECT_FALSE(t->running || t->loop);
         // start points at TimerNode_Start, and calling it through the pointer sets running.
         EXPECT_EQ(t->start, TimerNode_Start);
         t->setDuration(t, 2.5f);
         EXPECT_EQ(t->duration, 2500000000);
         t->start(t);
         EXPECT_TRUE(t->running);
       }},
      {"TextureNode", [&](Node* n) { EXPECT_TRUE(Equal(static_cast<TextureNode*>(n)->tint, white)); }},
      {"FrameAnimationNode",
       [&](Node* n) {
         auto* f = static_cast<FrameAnimationNode*>(n);
         EXPECT_EQ(f->ticker.framesPerSecond, 12);
         // 1000000000 / 12 = 83333333.33, stored as 83333333.
         EXPECT_EQ(f->ticker.secondsPerFrame, 83333333);
         EXPECT_EQ(f->ticker.callback, FrameAnimationNode_Tick);
         EXPECT_EQ(f->ticker.user_data, f);
         EXPECT_EQ(f->ticker.stop, Ticker_Stop);
         EXPECT_EQ(f->ticker.process, Ticker_Process);
         EXPECT_FALSE(f->ticker.running);
         EXPECT_TRUE(f->frames.empty());
       }},
      {"AnimationPlayerNode",
       [&](Node* n) {
         auto* p = static_cast<AnimationPlayerNode*>(n);
         EXPECT_EQ(p->fps, 12);
         EXPECT_EQ(p->ticker.framesPerSecond, 12);
         // Computed in float, 1e9 / 12 rounds to 83333336, so this kind differs from
         // FrameAnimationNode by 3.
         EXPECT_EQ(p->ticker.secondsPerFrame, 83333336);  // through setFPS, in single precision
         EXPECT_EQ(p->ticker.callback, AnimationPlayerNode_Tick);
         EXPECT_EQ(p->ticker.user_data, p);
         EXPECT_TRUE(p->animations.empty() && p->owned.empty());
       }},
      {"AsepriteNode",
       [&](Node* n) {
         auto* a = static_cast<AsepriteNode*>(n);
         EXPECT_TRUE(a->autoplay && a->loop);
         EXPECT_EQ(a->speed, 1);
         EXPECT_EQ(a->tag, -1);
         EXPECT_EQ(a->dir, 1);
         EXPECT_TRUE(Equal(a->tint, white));
       }},
      {"StateMachineNode",
       [&](Node* n) {
         auto* s = static_cast<StateMachineNode*>(n);
         EXPECT_TRUE(s->autostart);
         EXPECT_TRUE(Equal(s->anyPos, {-160, 40}));
         EXPECT_EQ(s->current, -1);
         EXPECT_EQ(s->previous, -1);
         EXPECT_EQ(s->lastFired, -1);
       }},
      {"ParticleEmitterNode",
       [&](Node* n) {
         auto* p = static_cast<ParticleEmitterNode*>(n);
         // The emitter lives inside the node: resource points at it, and its allocator is the
         // node's own.
         EXPECT_EQ(p->resource, &p->emitter);
         EXPECT_EQ(p->emitter.amount, 100);
         EXPECT_EQ(p->emitter.lifetime, 2);
         // The count is asserted before indexing so stops[2] is never read out of range.
         ASSERT_EQ(p->emitter.colorRamp.count, 3);
         EXPECT_EQ(p->emitter.colorRamp.stops[1].position, 0.5f);
         EXPECT_TRUE(Equal(p->emitter.colorRamp.stops[2].color, {40, 40, 40, 0}));
         EXPECT_TRUE(p->emitter.emitting && p->emitter.continuous && p->emitter.useColorRamp);
         EXPECT_TRUE(Equal(p->emitter.gravityDirection, {0, 1}));
         EXPECT_EQ(p->emitter.elasticity, 0.7f);
         EXPECT_EQ(p->emitter.start, ParticleEmitter_Start);
         EXPECT_EQ(p->emitter.allocator, &p->allocator);
       }},
      {"SoundNode",
       [&](Node* n) {
         auto* s = static_cast<SoundNode*>(n);
         EXPECT_FALSE(s->renderable);
         EXPECT_EQ(s->voices, 1);
         EXPECT_EQ(s->minDistance, 100);
         EXPECT_EQ(s->maxDistance, 900);
       }},
      {"MusicNode",
       [&](Node* n) {
         auto* m = static_cast<MusicNode*>(n);
         EXPECT_EQ(m->pan, 0.5f);
         EXPECT_TRUE(m->looping);
         EXPECT_FALSE(m->autoplay || m->isPlaying);
         EXPECT_EQ(m->fadeVolume, 1);
         EXPECT_EQ(m->fadeTarget, 1);
       }},
      {"StaticBodyNode",
       [&](Node* n) {
         auto* b = static_cast<StaticBodyNode*>(n);
         EXPECT_TRUE(Equal(b->position, {640, 620}));
         EXPECT_TRUE(b->shapes.empty());
         // A new static body's id compares equal to a value-initialized PhysicsBodyId.
         EXPECT_EQ(b->bodyId, PhysicsBodyId{});
       }},
      {"DynamicBodyNode",
       [&](Node* n) {
         auto* b = static_cast<DynamicBodyNode*>(n);
         EXPECT_TRUE(Equal(b->position, {640, 200}));
         EXPECT_EQ(b->linearDamping, 0.05f);
         EXPECT_EQ(b->gravityScale, 1);
         EXPECT_TRUE(b->enableSleep && b->isAwake);
       }},
      {"CharacterMoverNode",
       [&](Node* n) {
         auto* m = static_cast<CharacterMoverNode*>(n);
         ASSERT_EQ(m->shapes.size(), 1u);
         EXPECT_EQ(m->shapes[0].type, PhysicsShapeType::Capsule);
         EXPECT_EQ(m->shapes[0].radius, 14);
         EXPECT_TRUE(Equal(m->shapes[0].size, {28, 28}));
         // Category is tested for Layer1 membership, while the mask is compared as raw bits.
         EXPECT_TRUE(m->categoryLayers.Has(CollisionLayer::Layer1));
         EXPECT_EQ(m->maskLayers.bits, 0xFFFFu);
       }},
      {"RaycastNode",
       [&](Node* n) {
         auto* r = static_cast<RaycastNode*>(n);
         EXPECT_TRUE(Equal(r->direction, {1, 0.5f}));
         EXPECT_EQ(r->length, 450);
       }},
      {"VisibilityNotifierNode",
       [&](Node* n) {
         EXPECT_TRUE(Equal(static_cast<VisibilityNotifierNode*>(n)->size, {64, 64}));
         EXPECT_TRUE(n->renderable);
       }},
      {"SkeletonNode",
       [&](Node* n) {
         auto* s = static_cast<SkeletonNode*>(n);
         EXPECT_EQ(s->mixTime, 0.15f);
         EXPECT_EQ(s->animIndex, -1);
         EXPECT_EQ(s->prevAnim, -1);
         EXPECT_EQ(s->selectedBone, -1);
       }},
      {"BoneAttachmentNode",
       [&](Node* n) {
         auto* b = static_cast<BoneAttachmentNode*>(n);
         EXPECT_TRUE(b->followRotation);
         EXPECT_FALSE(b->followScale);
       }},
      {"AdvancedCameraNode",
       [&](Node* n) {
         auto* a = static_cast<AdvancedCameraNode*>(n);
         EXPECT_EQ(a->followMode, AdvCam_Follow::Simple);
         EXPECT_EQ(a->blendEase, Ease::In_Out_Sine);
         EXPECT_TRUE(Equal(a->deadZone, {0.3f, 0.3f}));
         EXPECT_EQ(a->autoZoomMargin, 120);
         EXPECT_EQ(a->traumaExponent, 2);
       }},
      {"PathNode",
       [&](Node* n) {
         auto* p = static_cast<PathNode*>(n);
         ASSERT_EQ(p->points.size(), 2u);
         EXPECT_TRUE(Equal(p->points[0].pos, {-100, 0}));
         EXPECT_TRUE(Equal(p->points[0].out, {50, -60}));
         EXPECT_TRUE(Equal(p->points[1].in_, {-50, -60}));
         EXPECT_EQ(p->bakeInterval, 6);
         // PathNode bakes with the default memory resource, while the agent's path uses
         // new_delete_resource.
         EXPECT_EQ(p->bakeAlloc, std::pmr::get_default_resource());
       }},
      {"NavigationRegionNode",
       [&](Node* n) {
         auto* r = static_cast<NavigationRegionNode*>(n);
         EXPECT_TRUE(Equal(r->size, {1280, 720}));
         EXPECT_EQ(r->cellSize, 16);
         EXPECT_TRUE(r->usePhysics && r->useTileMaps && r->useLdtk && r->renderable);
       }},
      {"NavigationAgentNode",
       [&](Node* n) {
         auto* a = static_cast<NavigationAgentNode*>(n);
         EXPECT_EQ(a->speed, 120);
         EXPECT_EQ(a->repathInterval, 0.5f);
         EXPECT_TRUE(a->moveParent && a->avoidance);
         EXPECT_EQ(a->path.get_allocator().resource(), std::pmr::new_delete_resource());
       }},
      {"PathFollowNode",
       [&](Node* n) {
         EXPECT_EQ(static_cast<PathFollowNode*>(n)->direction, 1);
         EXPECT_TRUE(static_cast<PathFollowNode*>(n)->rotate);
       }},
      {"LdtkLevelNode",
       [&](Node* n) {
         auto* l = static_cast<LdtkLevelNode*>(n);
         // The level keeps a pointer to the scene it was created in.
         EXPECT_EQ(l->scene, &scene);
         EXPECT_EQ(l->collisionLayer, "Collisions");
         EXPECT_EQ(l->solidValues, "1");
         EXPECT_TRUE(l->enablePhysics && l->spawnEntities && l->parallax && l->drawBackground && l->editorParallax);
         EXPECT_FALSE(l->drawEntityTiles);
       }},
      {"LightNode",
       [&](Node* n) {
         auto* l = static_cast<LightNode*>(n);
         EXPECT_TRUE(Equal(l->color, {255, 236, 200, 255}));
         EXPECT_EQ(l->radius, 256);
         EXPECT_EQ(l->spread, 35);
         EXPECT_TRUE(l->shadows);
       }},
      {"NineSliceNode",
       [&](Node* n) {
         auto* s = static_cast<NineSliceNode*>(n);
         EXPECT_TRUE(Equal(s->size, {200, 100}));
         EXPECT_TRUE(Equal(s->marginsRB, {16, 16}));
       }},
      {"ParallaxNode",
       [&](Node* n) {
         auto* p = static_cast<ParallaxNode*>(n);
         EXPECT_TRUE(Equal(p->factor, {0.5f, 0.5f}));
         EXPECT_TRUE(p->repeatX);
         EXPECT_FALSE(p->repeatY);
       }},
      {"LineNode",
       [&](Node* n) {
         auto* l = static_cast<LineNode*>(n);
         ASSERT_EQ(l->points.size(), 2u);
         EXPECT_TRUE(Equal(l->points[1], {60, 0}));
         EXPECT_EQ(l->width, 4);
         EXPECT_TRUE(l->rounded);
       }},
      {"TrailNode",
       [&](Node* n) {
         auto* t = static_cast<TrailNode*>(n);
         EXPECT_TRUE(Equal(t->color, {255, 255, 255, 220}));
         EXPECT_TRUE(Equal(t->endColor, {255, 255, 255, 0}));
         EXPECT_TRUE(t->emitting);
       }},
      {"PostEffectNode",
       [&](Node* n) {
         // This kind is checked only through the material reached by Node_GetMaterial, which must
         // exist right after creation.
         Node_Material* material = Node_GetMaterial(n);
         ASSERT_NE(material, nullptr);
         EXPECT_EQ(material->shader, "builtin:vignette");
         EXPECT_EQ(material->blend, Material_Blend::Alpha);
         EXPECT_TRUE(material->params.empty());
       }},
      {"TextNode",
       [&](Node* n) {
         auto* t = static_cast<TextNode*>(n);
         EXPECT_EQ(t->text, "Text");
         EXPECT_EQ(t->fontSize, 24);
         EXPECT_EQ(t->lineSpacing, 1.2f);
         EXPECT_TRUE(t->richText);
       }},
      {"DialogueNode",
       [&](Node* n) {
         auto* d = static_cast<DialogueNode*>(n);
         EXPECT_TRUE(Equal(d->position, {190, 520}));
         EXPECT_EQ(d->advanceAction, "confirm");
         EXPECT_EQ(d->current, -1);
         EXPECT_EQ(d->revealSpeed, 40);
         EXPECT_TRUE(d->lines.empty());
       }},
      {"UIContainerNode",
       [&](Node* n) {
         auto* c = static_cast<UIContainerNode*>(n);
         EXPECT_EQ(c->title, "Panel");
         EXPECT_EQ(c->alignment, Alignment::Stretch);
         EXPECT_EQ(c->paddingLeft, 14);
         EXPECT_TRUE(c->showHeader);
         EXPECT_EQ(c->headerHeight, 36);
       }},
      {"UIButtonNode",
       [&](Node* n) {
         auto* b = static_cast<UIButtonNode*>(n);
         EXPECT_EQ(b->text, "Button");
         EXPECT_EQ(b->align, TextAlign::Center);
         EXPECT_TRUE(Equal(b->pressedColor, {37, 99, 235, 255}));
       }},
      {"UITextInputNode",
       [&](Node* n) {
         auto* t = static_cast<UITextInputNode*>(n);
         EXPECT_EQ(t->placeholder, "Enter text...");
         EXPECT_EQ(t->maxLength, 64);
         EXPECT_EQ(t->textLen, 0);
       }},
      {"UIListViewNode",
       [&](Node* n) {
         auto* l = static_cast<UIListViewNode*>(n);
         ASSERT_EQ(l->items.size(), 3u);
         EXPECT_EQ(l->items[2], "Option C");
         EXPECT_EQ(l->itemHeight, 24);
       }},
      {"UIXYPlotNode",
       [&](Node* n) {
         auto* p = static_cast<UIXYPlotNode*>(n);
         EXPECT_EQ(p->title, "Signal vs Time");
         EXPECT_EQ(p->yMin, -1.5f);
         EXPECT_TRUE(p->showGrid && p->showPoints && p->showCrosshair);
       }},
      {"UIToolbarNode",
       [&](Node* n) {
         auto* t = static_cast<UIToolbarNode*>(n);
         EXPECT_EQ(t->activeToggleId, -1);
         EXPECT_EQ(t->hoveredItemId, -1);
         EXPECT_TRUE(Equal(t->buttonSize, {34, 32}));
       }},
  };
  // SCOPED_TRACE tags every failure raised inside the check with the kind, since the lambdas'
  // EXPECTs carry no message of their own.
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.kind);
    Node* node = Create(c.kind);
    ASSERT_NE(node, nullptr);
    c.check(node);
  }
}

// A kind's tagged fields are its properties; nested records and the embedded
// widget base contribute theirs.
TEST_F(RegistryTest, KindFieldsAreReachedAsProperties) {
  // A property path on a kind and the type whose field provides it.
  struct PropertyCase {
    const char* kind;
    const char* property;
    const char* owner;
  };
  // Dotted paths reach into nested records, and the owner reported is the record that holds the
  // field: DistanceJoint for joint.distance.length, UIElement for a button's size.
  const PropertyCase cases[] = {
      {"ParticleEmitterNode", "emitter.amount", "ParticleEmitter"},
      {"JointNode", "joint.distance.length", "DistanceJoint"},
      {"JointNode", "joint.type", "PhysicsJoint"},
      {"UIButtonNode", "size", "UIElement"},
      {"UITabContainerNode", "paddingTop", "UIContainerNode"},
      {"UITabContainerNode", "activeTab", "UITabContainerNode"},
      {"CameraNode", "targetZoom", "CameraNode"},
      {"AsepriteNode", "frame", "AsepriteNode"},
  };
  for (const PropertyCase& c : cases) {
    Node_Property p;
    // Each case creates a fresh node of its kind to search.
    ASSERT_TRUE(Node_FindProperty(Create(c.kind), c.property, &p)) << c.kind << " " << c.property;
    EXPECT_EQ(p.ownerType, c.owner) << c.kind << " " << c.property;
  }
  Node_Property p;
  // Not every field is exposed: this nested field and AdvancedCameraNode's limitRect cannot be
  // found.
  EXPECT_FALSE(Node_FindProperty(Create("JointNode"), "joint.filter.jointId", &p));
  EXPECT_FALSE(Node_FindProperty(Create("AdvancedCameraNode"), "limitRect", &p));  // four floats
  ASSERT_TRUE(Node_FindProperty(Create("CameraNode"), "currentPosition", &p));
  // currentPosition is found but marked noSave.
  EXPECT_TRUE(p.noSave);
  ASSERT_TRUE(Node_FindProperty(Create("AsepriteNode"), "frame", &p));
  // The range on a fresh AsepriteNode's frame property is reported as 0 to 0.
  EXPECT_TRUE(p.hasRange);
  EXPECT_EQ(p.min, 0);
  EXPECT_EQ(p.max, 0);
  // Every kind's properties can be listed.
  for (const Node_TypeInfo& row : NODE_TYPES) Node_CollectProperties(Create(row.name), Temp_Allocator());
}
