/*
 * Tests node kinds made by type name through the registry: how animations step on each tick, how
 * shared aseprite resources are counted, which events each kind lists, the factory defaults of
 * joints, tile maps and widgets, and what removing a node releases or unlists. Each test builds
 * nodes in the fixture's scene with KindTest::Make. Most call Flush so the manager applies queued
 * additions or removals before the checks. The tick tests are tables: each case sets the node's
 * fields, starts its ticker and calls the tick function once per expected frame. EventTextLog
 * records the finished event, so the tick it first arrives on can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/engine/test_support.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/render/camera_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/physics/joint_node.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/render/nine_slice_node.h"
#include "engine/core/node_registry.h"
#include "engine/render/parallax_node.h"
#include "engine/render/path_node.h"
#include "engine/core/signals.h"
#include "engine/skeleton/skeleton_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/physics/timer_node.h"
#include "engine/widgets/ui_container_node.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_knob_node.h"
#include "engine/widgets/ui_list_view_node.h"
#include "engine/widgets/ui_radio_group_node.h"
#include "engine/widgets/ui_slider_node.h"
#include "engine/widgets/ui_tab_container_node.h"
#include "engine/widgets/ui_tree_view_node.h"
#include "engine/widgets/ui_volume_fader_node.h"
#include "engine/widgets/ui_volume_meter_node.h"
#include "engine/physics/visibility_notifier_node.h"

namespace {

// Records every delivery of one event: its value as text ("" for none).
struct EventTextLog {
  // One entry per delivery, in delivery order.
  std::vector<std::string> values;
  // The log passes itself as the listener's user pointer, so it has to stay alive for as long as
  // the subject can notify.
  void Listen(EventSubject* subject) {
    Subscribe(
        subject,
        [](Node*, const EventValue& value, GameContext*, void* self) {
          // A string_view is copied as it is and an int64_t is written in decimal (3 gives "3");
          // any other alternative leaves the text empty.
          std::string text;
          if (auto* s = std::get_if<std::string_view>(&value)) text = *s;
          else if (auto* i = std::get_if<int64_t>(&value)) text = std::to_string(*i);
          static_cast<EventTextLog*>(self)->values.push_back(text);
        },
        this);
  }
};

// Fixture for the kind tests, working in the scene and context of SceneTest.
class KindTest : public SceneTest {
 protected:
  // The EXPECT only records a failure tagged with the type name; the cast is done either way and
  // the test goes on.
  template <typename T>
  T* Make(const char* type, Node* parent = nullptr) {
    Node* node = Node_CreateByTypeName(&scene, type, parent);
    EXPECT_NE(Node_As<T>(node), nullptr) << type;
    return static_cast<T*>(node);
  }
  // Flushes the queues and readies the new nodes, as loading a scene does.
  void Ready() {
    // The queued additions are applied before readying starts at the root node.
    Flush();
    Scene_CallReady(&scene, scene.rootNode, &ctx);
  }
};

// --- Frame animation ticks ---------------------------------------------------

struct FrameTickCase {
  const char* what;
  // Number of null placeholder frames pushed; the cases depend only on how many there are.
  int frames;
  // Inclusive frame range, and the frame the node shows before the first tick.
  int32_t start, end, current;
  bool reverse, loop;
  std::vector<int32_t> shown;  // currentFrame after each tick
  int finishedOn;              // 1-based tick of the one "animation_finished"; 0 never
};

TEST_F(KindTest, FrameAnimationStepsThroughItsRangeAndReportsTheEndOnce) {
  // Trace of "backward looping": the range is 1..3 and it starts at 3, so the ticks show 2 and 1,
  // wrap to the end 3, then show 2, and no finish is raised. In "forward to the end" the third
  // tick reaches 3 and raises the finish; later ticks stay on 3.
  const FrameTickCase cases[] = {
      {"no frames never advances", 0, 0, 3, 0, false, false, {0, 0, 0, 0}, 0},
      {"forward to the end", 4, 0, 3, 0, false, false, {1, 2, 3, 3, 3}, 3},
      {"forward looping", 4, 0, 3, 0, false, true, {1, 2, 3, 0, 1, 2, 3, 0}, 0},
      {"backward to the start", 4, 0, 3, 3, true, false, {2, 1, 0, 0}, 3},
      {"backward looping", 4, 1, 3, 3, true, true, {2, 1, 3, 2}, 0},
      {"already at the end", 4, 0, 3, 3, false, false, {3, 3}, 1},
  };
  for (const FrameTickCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* node = Make<FrameAnimationNode>("FrameAnimationNode");
    for (int i = 0; i < c.frames; ++i) node->frames.push_back(nullptr);
    node->start = c.start;
    node->end = c.end;
    node->currentFrame = c.current;
    node->reverse = c.reverse;
    node->loop = c.loop;
    // Starts the ticker running, so the tests can observe it stop when the animation finishes.
    node->ticker.start(&node->ticker, true);
    EventTextLog log;
    log.Listen(&node->onFinished);
    int finishedOn = 0;
    for (size_t tick = 0; tick < c.shown.size(); ++tick) {
      // Passes the 1-based tick number and the node as the callback's user pointer.
      FrameAnimationNode_Tick(&node->ticker, (int64_t)tick + 1, node);
      EXPECT_EQ(node->currentFrame, c.shown[tick]) << "tick " << tick + 1;
      // Remembers only the first tick on which a finish was logged; any later delivery is caught
      // by the size check below.
      if (!log.values.empty() && !finishedOn) finishedOn = (int)tick + 1;
    }
    EXPECT_EQ(finishedOn, c.finishedOn);
    // A finishing animation reports its end exactly once, however many ticks follow.
    EXPECT_EQ(log.values.size(), c.finishedOn ? 1u : 0u);
    if (c.finishedOn) {
      EXPECT_EQ(log.values[0], "");  // no value
      // Finishing sets finishedNotified and stops the ticker.
      EXPECT_TRUE(node->finishedNotified);
      EXPECT_FALSE(node->ticker.running);
    } else if (c.frames) {
      EXPECT_TRUE(node->ticker.running);
    }
  }
}

// --- Animation player ticks --------------------------------------------------

struct PlayerTickCase {
  const char* what;
  // The direction on each tick is backward when exactly one of these reverse flags is set; when
  // both are set they cancel.
  bool playerReverse, animReverse, loop;
  // Inclusive frame range of the animation, and the player's frame before the first tick.
  int64_t startFrame, endFrame, current;
  std::vector<int64_t> shown;
  // 1-based tick of the single finish; 0 means the event never fires.
  int finishedOn;
};

TEST_F(KindTest, AnimationPlayerRunsForwardWhenBothDirectionsAgree) {
  // Trace of "animation reversed runs backward": the range is 2..4, it starts at 4 and loops, so
  // the ticks show 3 and 2, wrap to 4, then show 3. "player reversed" without a loop shows 3,
  // reaches 2 on tick 2, finishes there and stays at 2.
  const PlayerTickCase cases[] = {
      {"forward", false, false, false, 2, 4, 2, {3, 4, 4}, 2},
      {"both reversed run forward", true, true, false, 2, 4, 2, {3, 4}, 2},
      {"player reversed runs backward", true, false, false, 2, 4, 4, {3, 2, 2}, 2},
      {"animation reversed runs backward", false, true, true, 2, 4, 4, {3, 2, 4, 3}, 0},
      {"looping forward", false, false, true, 0, 1, 0, {1, 0, 1}, 0},
  };
  for (const PlayerTickCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
    // The animation lives on the stack of this iteration, and the player holds only its address.
    Animation walk(&player->allocator);
    walk.name = "walk";
    walk.startFrame = c.startFrame;
    walk.endFrame = c.endFrame;
    walk.loop = c.loop;
    walk.reverse = c.animReverse;
    player->animations.push_back(&walk);
    // Selects the one animation directly rather than through SetAnimationByName.
    player->animationIndex = 0;
    player->reverse = c.playerReverse;
    player->currentFrame = c.current;
    player->ticker.start(&player->ticker, true);
    EventTextLog log;
    log.Listen(&player->onFinished);
    int finishedOn = 0;
    for (size_t tick = 0; tick < c.shown.size(); ++tick) {
      AnimationPlayerNode_Tick(&player->ticker, (int64_t)tick + 1, player);
      EXPECT_EQ(player->currentFrame, c.shown[tick]) << "tick " << tick + 1;
      if (!log.values.empty() && !finishedOn) finishedOn = (int)tick + 1;
    }
    EXPECT_EQ(finishedOn, c.finishedOn);
    EXPECT_EQ(log.values.size(), c.finishedOn ? 1u : 0u);
    if (c.finishedOn) {
      // The finish carries the animation's name as a string_view value.
      EXPECT_EQ(log.values[0], "walk");  // the animation's name
      EXPECT_FALSE(player->ticker.running);
    }
    // Drops the pointer to walk before walk goes out of scope at the end of the iteration.
    player->animations.clear();
  }
}

TEST_F(KindTest, AnimationPlayerWithoutAnimationsOrOutsideItsListDoesNothing) {
  auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
  EventTextLog log;
  log.Listen(&player->onFinished);
  // The first tick has an empty animation list.
  AnimationPlayerNode_Tick(&player->ticker, 1, player);
  Animation idle(&player->allocator);
  idle.name = "idle";
  player->animations.push_back(&idle);
  // The index points past the only animation, so the second tick has nothing to play either.
  player->animationIndex = 5;
  AnimationPlayerNode_Tick(&player->ticker, 2, player);
  EXPECT_EQ(player->currentFrame, 0);
  EXPECT_TRUE(log.values.empty());
}

TEST_F(KindTest, AnimationPlayerSelectsByNameAndSetsTheTickerRate) {
  // Captures log output so the warning for an unknown name can be counted.
  LogCapture capture;
  auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
  Animation idle(&player->allocator), run(&player->allocator);
  idle.name = "idle";
  run.name = "run";
  // Only run sets its own rate; idle keeps its default.
  run.fps = 24;
  player->animations.push_back(&idle);
  player->animations.push_back(&run);
  AnimationPlayerNode_SetAnimationByName(player, "run");
  EXPECT_EQ(player->animationIndex, 1);
  EXPECT_EQ(player->ticker.framesPerSecond, 24);
  AnimationPlayerNode_SetAnimationByName(player, "idle");
  EXPECT_EQ(player->animationIndex, 0);
  EXPECT_EQ(player->ticker.framesPerSecond, 12);  // the player's own rate
  // An unknown name leaves the current selection as it was and logs one warning.
  AnimationPlayerNode_SetAnimationByName(player, "fly");
  EXPECT_EQ(player->animationIndex, 0);
  EXPECT_EQ(capture.Count(LogLevel::Warning, "Animation with name 'fly' not found in AnimationPlayerNode"), 1);
  // The animations are stack objects, so the player must stop pointing at them.
  player->animations.clear();
}

// --- Aseprite resources ------------------------------------------------------

TEST_F(KindTest, SharedAsepriteResourceIsFreedWithItsLastNode) {
  Ase_Cache cache;
  // The reference count starts at 2, one for each node that will hold the resource, and the
  // resource knows its cache.
  auto* res = new Ase_Resource{"hero.aseprite", nullptr, 2, 0, 0, &cache};
  // The cache is keyed by the resource's path.
  cache.resources[res->path] = res;
  auto* first = Make<AsepriteNode>("aseprite");
  auto* second = Make<AsepriteNode>("aseprite");
  first->res = res;
  second->res = res;
  EventTextLog frames;
  frames.Listen(&first->onFrame);
  EXPECT_EQ(first->onFrame.listeners.size(), 1u);
  // Destroying one holder clears its pointer and listeners, drops the count to 1 and keeps the
  // cache entry.
  AsepriteNode_Destroy(first, &ctx);
  EXPECT_EQ(first->res, nullptr);
  EXPECT_TRUE(first->onFrame.listeners.empty());
  ASSERT_EQ(cache.resources.size(), 1u);
  EXPECT_EQ(res->refs, 1);
  // The last holder's destroy takes the count to 0, and the resource's entry leaves the cache.
  AsepriteNode_Destroy(second, &ctx);
  EXPECT_EQ(second->res, nullptr);
  EXPECT_TRUE(cache.resources.empty());
}

TEST_F(KindTest, AsepriteAutoplayPlaysEvenAnEmptyAnimation) {
  Ase_Cache cache;
  auto* res = new Ase_Resource{"hero.aseprite", nullptr, 1, 0, 0, &cache};
  cache.resources[res->path] = res;
  auto* node = Make<AsepriteNode>("aseprite");
  // The file name is copied into storage owned by the node.
  node->file = Node_CopyString(node, "hero.aseprite");
  // loadedPath matching file, together with res being set, makes the file count as already loaded
  // without reading from disk.
  node->loadedPath = node->file;
  node->res = res;
  // Starts at frame 3 so the test shows that playing resets the frame to 0.
  node->frame = 3;
  EventTextLog frames;
  frames.Listen(&node->onFrame);
  Ready();  // the file is there, so the (empty) animation starts
  EXPECT_TRUE(node->isReady);
  EXPECT_TRUE(node->playing);
  EXPECT_EQ(node->animation, "");
  EXPECT_EQ(node->tag, -1);
  EXPECT_EQ(node->frame, 0);
  // Starting playback raises one frame event, carrying frame 0 as an integer.
  EXPECT_EQ(frames.values, std::vector<std::string>{"0"});
  // Removal and flush destroy the node, which releases the only reference and empties the cache.
  SceneRemoveNode(&scene, node);
  Flush();
  EXPECT_TRUE(cache.resources.empty());
}

TEST_F(KindTest, AsepriteWithoutAFileNeitherLoadsNorPlays) {
  auto* node = Make<AsepriteNode>("aseprite");
  // With no file set, readying neither loads a resource nor starts playback.
  Ready();
  EXPECT_TRUE(node->isReady);
  EXPECT_FALSE(node->playing);
  EXPECT_EQ(node->res, nullptr);
}

// --- Events ------------------------------------------------------------------

TEST_F(KindTest, EventNamesListTheStandardEventsThenTheKinds) {
  struct EventCase {
    const char* kind;
    std::vector<std::string> own;
  };
  // Kinds are looked up here by their class-style names; other tests use short names such as
  // "timer".
  const EventCase cases[] = {
      {"TimerNode", {"tick", "timeout"}},
      {"UIButtonNode", {"clicked"}},
      {"UITextInputNode", {"value_changed", "submitted"}},
      {"DialogueNode", {"line_shown", "finished"}},
  };
  // Every kind's list starts with these six events in this order, and its own events follow.
  const std::vector<std::string> standard = {"entered_tree", "exited_tree", "child_added",
                                             "child_removed", "parent_added", "parent_removed"};
  for (const EventCase& c : cases) {
    Node* node = Node_CreateByTypeName(&scene, c.kind, nullptr);
    std::vector<std::string> names;
    // The list is built on the temp allocator and converted to strings right away.
    for (const Event_Description& e : Node_EventNames(node, Temp_Allocator())) names.emplace_back(e.name);
    std::vector<std::string> expected = standard;
    expected.insert(expected.end(), c.own.begin(), c.own.end());
    EXPECT_EQ(names, expected) << c.kind;
  }
  auto names = Node_EventNames(Node_CreateByTypeName(&scene, "timer", nullptr), Temp_Allocator());
  // Index 6 is the first event of the kind itself, "tick", which describes its argument as
  // "elapsed".
  EXPECT_EQ(names[6].argument, "elapsed");
}

TEST_F(KindTest, KindEventsReachTheirListeners) {
  auto* timer = Make<TimerNode>("timer");
  EventTextLog log;
  log.Listen(&timer->onExpire);
  // An empty EventValue is delivered and logged as "".
  Notify(&timer->onExpire, timer, EventValue{}, &ctx);
  EXPECT_EQ(log.values.size(), 1u);
  // Removing the node and flushing also clears the listeners of its events.
  SceneRemoveNode(&scene, timer);
  Flush();
  EXPECT_TRUE(timer->onExpire.listeners.empty());
}

// --- Physics, world and visual kinds -----------------------------------------

TEST_F(KindTest, NewJointIsALimitedRevoluteJointOverTheLibraryDefaults) {
  // The factory sets a revolute joint and sizes for each joint type; the limit angles are set but
  // the limit stays off.
  auto* node = Make<JointNode>("joint");
  const PhysicsJoint& j = node->joint;
  EXPECT_EQ(j.type, PhysicsJointType::Revolute);
  EXPECT_EQ(j.revolute.lowerAngle, -45);
  EXPECT_EQ(j.revolute.upperAngle, 45);
  EXPECT_EQ(j.revolute.maxMotorTorque, 5000000);
  EXPECT_EQ(j.revolute.hertz, 4);
  EXPECT_FALSE(j.revolute.enableLimit);
  EXPECT_EQ(j.distance.length, 100);
  EXPECT_EQ(j.distance.maxLength, 200);
  EXPECT_EQ(j.motor.maxTorque, 5000000);
  EXPECT_EQ(j.mouse.maxForce, 1000);
  EXPECT_EQ(j.prismatic.upperTranslation, 100);
  EXPECT_EQ(j.wheel.lowerTranslation, -50);
  // What the factory leaves to the library's defaults.
  EXPECT_EQ(j.motor.correctionFactor, 0.3f);
  EXPECT_EQ(j.mouse.hertz, 4);
  EXPECT_EQ(j.mouse.dampingRatio, 1);
  EXPECT_EQ(j.prismatic.localAxisA.x, 1);
  EXPECT_EQ(j.wheel.localAxisA.y, 1);
  EXPECT_TRUE(j.wheel.enableSpring);
  EXPECT_EQ(j.wheel.hertz, 1);
  EXPECT_EQ(j.wheel.dampingRatio, 0.7f);
  EXPECT_EQ(j.weld.linearHertz, 0);
  // A default-constructed id means the filter names no joint.
  EXPECT_EQ(j.filter.jointId, PhysicsJointId{});
  EXPECT_EQ(node->debugColor.r, 250);
}

TEST_F(KindTest, JointBodiesAreStoredAsPaths) {
  auto* node = Make<JointNode>("joint");
  // Body paths are stored as given, relative paths included; an empty path stays empty.
  JointNode_SetBodies(node, "../A", "");
  EXPECT_EQ(node->bodyA, "../A");
  EXPECT_EQ(node->bodyB, "");
  // A second call replaces both paths.
  JointNode_SetBodies(node, "../A", "../B");
  EXPECT_EQ(node->bodyB, "../B");
}

TEST_F(KindTest, NewTileMapIsLaidOutEmptyAndRelaysOutKeepingCells) {
  // The defaults are 32-pixel tiles on a 20 by 12 map, so 240 cells, all -1.
  auto* map = Make<TileMapNode>("tilemap");
  EXPECT_EQ(map->tileSize[0], 32);
  EXPECT_EQ(map->tileSize[1], 32);
  EXPECT_EQ(map->mapSize[0], 20);
  EXPECT_EQ(map->mapSize[1], 12);
  ASSERT_EQ(map->tiles.size(), 240u);
  for (int32_t cell : map->tiles) EXPECT_EQ(cell, -1);
  // builtSize records the size of the last layout; building the new map already counted as one
  // layout, so the version is positive.
  EXPECT_EQ(map->builtSize[0], 20);
  EXPECT_EQ(map->builtSize[1], 12);
  int64_t version = map->cacheVersion;
  EXPECT_GT(version, 0);

  // Cells are stored row by row, at row * width + column.
  map->tiles[0] = 7;             // column 0, row 0
  map->tiles[1 * 20 + 3] = 9;    // column 3, row 1
  map->tiles[11 * 20 + 19] = 5;  // the last cell, cut off below
  map->mapSize[0] = 4;
  map->mapSize[1] = 0;  // raised to 1
  // Re-laying out keeps the cells that fit the new size in their column and row: a width of 4 and
  // a height raised to 1 keep only row 0, whose first cell is 7.
  TileMapNode_Layout(map);
  EXPECT_EQ(map->mapSize[1], 1);
  EXPECT_EQ(map->tiles, (std::pmr::vector<int32_t>{7, -1, -1, -1}));
  // Growing back to two rows adds empty cells; the 9 that row 1 held before the shrink is not
  // restored.
  map->mapSize[1] = 2;
  TileMapNode_Layout(map);
  EXPECT_EQ(map->tiles, (std::pmr::vector<int32_t>{7, -1, -1, -1, -1, -1, -1, -1}));
  // Each layout bumps cacheVersion by one, so two layouts add 2.
  EXPECT_EQ(map->cacheVersion, version + 2);
}

TEST_F(KindTest, SkeletonWithAutoplayButNoAnimationPlaysNothing) {
  // Autoplay is on by default.
  auto* skeleton = Make<SkeletonNode>("skeleton");
  EXPECT_TRUE(skeleton->autoplay);
  Ready();
  EXPECT_TRUE(skeleton->isReady);
  EXPECT_FALSE(skeleton->playing);
  // With no animation chosen the index stays at -1, so readying starts nothing.
  EXPECT_EQ(skeleton->animIndex, -1);
  // An override is added just before removal, to show that removal clears the list.
  skeleton->overrides.push_back(Skel_Override{2, 45});
  SceneRemoveNode(&scene, skeleton);
  Flush();
  EXPECT_TRUE(skeleton->overrides.empty());
}

TEST_F(KindTest, ParallaxScrollsBySpeedOverTimeWithoutWrapping) {
  // Scroll grows by scrollSpeed times dt on every update.
  auto* layer = Make<ParallaxNode>("parallax");
  layer->scrollSpeed = Vector2{10, 0};
  const float steps[] = {0.25f, 0.25f, 0.5f};
  for (float dt : steps) layer->update(layer, &ctx, dt);
  // 10 * (0.25 + 0.25 + 0.5) = 10, then one more second gives 20.
  EXPECT_FLOAT_EQ(layer->scroll.x, 10);
  EXPECT_FLOAT_EQ(layer->scroll.y, 0);
  layer->update(layer, &ctx, 1.0f);
  EXPECT_FLOAT_EQ(layer->scroll.x, 20);
  layer->scrollSpeed = Vector2{-3000, 2};
  layer->update(layer, &ctx, 1.0f);
  // 20 + (-3000 * 1) = -2980 and 0 + 2 * 1 = 2; the scroll is never wrapped back into a range.
  EXPECT_FLOAT_EQ(layer->scroll.x, -2980);
  EXPECT_FLOAT_EQ(layer->scroll.y, 2);
}

TEST_F(KindTest, DestroyingTextureHoldersForgetsTheirTexture) {
  // A local texture only supplies an address for the node to hold.
  SharedTexture texture{};
  for (const char* kind : {"parallax", "nineslice"}) {
    Node* node = Node_CreateByTypeName(&scene, kind, nullptr);
    Flush();
    // Any node that is not a parallax layer is taken for the nine-slice made in that iteration.
    SharedTexture** held = Node_As<ParallaxNode>(node) ? &static_cast<ParallaxNode*>(node)->texture
                                                 : &static_cast<NineSliceNode*>(node)->texture;
    EXPECT_EQ(*held, nullptr);  // never loaded: nothing to release
    *held = &texture;
    SceneRemoveNode(&scene, node);
    Flush();
    EXPECT_EQ(*held, nullptr) << kind;
  }
}

TEST_F(KindTest, HeapListsAreFreedWithTheirNodes) {
  // The flush before the removal stores the nodes, so the removal goes through the full end of a
  // stored node.
  auto* agent = Make<NavigationAgentNode>("agent");
  agent->path.assign(100, Vector2{1, 2});
  auto* path = Make<PathNode>("path");
  path->baked.assign(100, Vector2{1, 2});
  path->bakedLen.assign(100, 1.0f);
  Flush();
  SceneRemoveNode(&scene, agent);
  SceneRemoveNode(&scene, path);
  Flush();
  // A capacity of 0 shows that the storage was released, not merely emptied.
  EXPECT_EQ(agent->path.capacity(), 0u);
  EXPECT_EQ(path->baked.capacity(), 0u);
  EXPECT_EQ(path->bakedLen.capacity(), 0u);
}

TEST_F(KindTest, SpecialKindsJoinTheirNodeManagerLists) {
  // These four kinds join their own list in the manager when the flush stores them.
  Node* notifier = Node_CreateByTypeName(&scene, "visibility", nullptr);
  Node* region = Node_CreateByTypeName(&scene, "navigation", nullptr);
  Node* agent = Node_CreateByTypeName(&scene, "agent", nullptr);
  Node* camera = Node_CreateByTypeName(&scene, "virtual camera", nullptr);
  Flush();
  NodeManager* m = scene.manager;
  EXPECT_EQ(m->notifiers, std::vector<Node*>{notifier});
  EXPECT_EQ(m->navRegions, std::vector<Node*>{region});
  EXPECT_EQ(m->navAgents, std::vector<Node*>{agent});
  EXPECT_EQ(m->advCameras, std::vector<Node*>{camera});
  for (Node* node : {notifier, region, agent, camera}) SceneRemoveNode(&scene, node);
  Flush();
  // The flush after the removal takes each node out of its list.
  EXPECT_TRUE(m->notifiers.empty() && m->navRegions.empty() && m->navAgents.empty() && m->advCameras.empty());
}

// Leaving a list from any place keeps the others (cameras in their order)
// and each node's own place in it.
TEST_F(KindTest, SpecialListsKeepTheirNodesWhenOneLeavesFromAnyPlace) {
  NodeManager* m = scene.manager;
  for (const char* kind : {"visibility", "virtual camera"}) {
    std::vector<Node*> made;
    for (int i = 0; i < 6; ++i) made.push_back(Node_CreateByTypeName(&scene, kind, nullptr));
    Flush();
    // Binds the manager list that belongs to the kind under test.
    std::vector<Node*>& list = std::string_view(kind) == "visibility" ? m->notifiers : m->advCameras;
    ASSERT_EQ(list, made) << kind;
    // Removes the first, the last and a middle node, in one flush.
    for (int gone : {0, 5, 2}) SceneRemoveNode(&scene, made[(size_t)gone]);
    Flush();
    std::vector<Node*> left = {made[1], made[3], made[4]};
    std::vector<Node*> got = list;
    // Notifiers may be reordered when one leaves, so they are compared as sets; cameras must keep
    // their order.
    if (list == m->notifiers) std::sort(got.begin(), got.end());
    if (list == m->notifiers) std::sort(left.begin(), left.end());
    EXPECT_EQ(got, left) << kind;
    // Each node's listIndex has to match its place after the moves, or a later removal would take
    // out the wrong entry.
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->listIndex, (int32_t)i) << kind;
    // Walks a copy, because the removals edit the list when the flush runs.
    for (Node* node : std::vector<Node*>(list)) SceneRemoveNode(&scene, node);
    Flush();
    EXPECT_TRUE(list.empty()) << kind;
  }
}

TEST_F(KindTest, CameraIsTheScenesCameraUntilItIsRemoved) {
  // The newest camera becomes the scene's camera as soon as it is made, before any flush.
  auto* first = Make<CameraNode>("camera");
  auto* second = Make<CameraNode>("camera");
  EXPECT_EQ(scene.camera, second);  // the newest
  Flush();
  // Removing a camera that is not current leaves the scene's camera alone.
  SceneRemoveNode(&scene, first);
  Flush();
  EXPECT_EQ(scene.camera, second);
  // Once the current camera is removed no camera is set, even though another camera had existed
  // before.
  SceneRemoveNode(&scene, second);
  Flush();
  EXPECT_EQ(scene.camera, nullptr);
}

// --- Text, dialogue and game UI ----------------------------------------------

TEST_F(KindTest, NewWidgetsHoldTheirDefaultValues) {
  auto* slider = Make<UISliderNode>("uislider");
  EXPECT_EQ(slider->value, slider->defaultValue);
  auto* knob = Make<UIKnobNode>("uiknob");
  EXPECT_EQ(knob->value, knob->defaultValue);
  EXPECT_EQ(knob->format, "%.1f");
  auto* fader = Make<UIVolumeFaderNode>("uivolumefader");
  EXPECT_EQ(fader->valueDb, fader->defaultDb);

  auto* dropdown = Make<UIDropdownNode>("uidropdown");
  ASSERT_EQ(dropdown->items.size(), 3u);
  // The dropdown's selected index points into its three default items, at "Option A".
  EXPECT_EQ(dropdown->items[(size_t)dropdown->selectedIndex], "Option A");
  EXPECT_EQ(dropdown->hoveredItemIndex, -1);
  auto* radio = Make<UIRadioGroupNode>("uiradiogroup");
  ASSERT_EQ(radio->options.size(), 3u);
  EXPECT_EQ(radio->selectedIndex, 0);
  EXPECT_EQ(radio->hoveredOption, -1);
  EXPECT_EQ(Make<UITreeViewNode>("uitreeview")->selectedId, -1);

  auto* meter = Make<UIVolumeMeterNode>("uivolumemeter");
  // The left level starts at the -60 dB floor, while the right one starts lower still, at -120.
  EXPECT_EQ(meter->levelL, meter->minDb);
  EXPECT_EQ(meter->minDb, -60);
  EXPECT_LT(meter->levelR, meter->minDb);
  EXPECT_EQ(meter->levelR, -120);

  auto* tabs = Make<UITabContainerNode>("uitabcontainer");
  ASSERT_EQ(tabs->tabNames.size(), 2u);
  EXPECT_EQ(tabs->tabNames[1], "Tab 2");
  EXPECT_EQ(tabs->activeTab, 0);
  // The tab container starts at (100, 80) and already has a matching global x before any placing
  // pass.
  EXPECT_EQ(tabs->position.x, 100);
  EXPECT_EQ(tabs->position.y, 80);
  EXPECT_EQ(tabs->globalPosition.x, 100);
  EXPECT_FALSE(tabs->showHeader);
  EXPECT_EQ(tabs->title, "");
  auto* panel = Make<UIContainerNode>("uicontainer");
  EXPECT_EQ(panel->position.x, 0);
  EXPECT_EQ(panel->position.y, 0);
}

TEST_F(KindTest, ListViewRowsLiveOnTheGeneralAllocatorAndAreFreed) {
  auto* list = Make<UIListViewNode>("uilistview");
  // The rows use the process-wide default memory resource, not a node or scene allocator.
  EXPECT_EQ(list->items.get_allocator().resource(), std::pmr::get_default_resource());
  Flush();
  SceneRemoveNode(&scene, list);
  Flush();
  // Removing the node releases the rows' storage.
  EXPECT_EQ(list->items.capacity(), 0u);
}

}  // namespace
