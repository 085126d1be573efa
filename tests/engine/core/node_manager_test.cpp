/*
 * Tests how the node manager stores, links, orders and ends nodes: additions and removals are
 * queued and applied by Flush, while AddChild and RemoveChild edit the tree at once. watch gives a
 * node event subjects whose listener, record, appends "event:node" or "event:node:other" to the
 * fixture's events vector through the global recorded pointer, which SetUp sets. The tests then
 * compare the exact order of the raised events. Other tests check slot reuse, child-array growth
 * and the transforms computed by the recursive walk and the flat walk order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/test_support.h"
#include "engine/core/events.h"
#include "engine/core/node_manager.h"

namespace {

// Names of a node's direct children, in the order they are stored.
std::vector<std::string> names_of(const Node* node) {
  std::vector<std::string> out;
  for (Node* c : node->children) out.emplace_back(c->name);
  return out;
}

// Records every standard event raised, as "event:node:value".
std::vector<std::string>* recorded;
void record(Node* source, const EventValue& value, GameContext*, void* user) {
  // The user pointer is the event's name, given by watch.
  std::string line = std::string(static_cast<const char*>(user)) + ":" + std::string(source->name);
  // Only events whose value is a node get a third part, that node's name.
  if (auto* n = std::get_if<Node*>(&value)) line += ":" + std::string((*n)->name);
  recorded->push_back(line);
}

void watch(Node* node) {
  // Event storage comes from a static pool of 64 entries used round-robin, so it outlives the
  // nodes and a 65th watched node reuses the first entry.
  static Node_Events storage[64];
  static int used = 0;
  Node_Events* events = &storage[used++ % 64];
  *events = Node_Events{};
  for (int e = 0; e < NODE_EVENT_COUNT; ++e) {
    // Each subject belongs to the node and has an empty name; record is its listener, and the
    // event's name is the user data.
    EventSubject_Init(&events->subjects[e], node, "");
    Subscribe(&events->subjects[e], record, const_cast<char*>(NODE_EVENT_NAMES[e]));
  }
  node->events = events;
}

}  // namespace

class NodeManagerTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Points record at this test's vector; each fixture has its own vector.
    recorded = &events;
  }
  std::vector<std::string> events;
};

TEST_F(NodeManagerTest, AdditionsAreStoredAtFlushAndLinkedAtOnce) {
  // Add links the node under root and marks it in the tree at once, but it gets a manager index
  // only at the flush.
  Node* a = Add("a");
  EXPECT_EQ(a->parent, scene.rootNode);
  EXPECT_TRUE(a->inTree);
  EXPECT_EQ(a->managerIndex, 0);
  Flush();
  // managerIndex is 1-based, so the node's place in the store is managerIndex - 1.
  EXPECT_EQ(scene.manager->nodes[(size_t)a->managerIndex - 1], a);
  EXPECT_TRUE(scene.manager->addition.empty());
}

TEST_F(NodeManagerTest, RemovingParentAndChildTerminatesChildFirstWithOneEventEach) {
  Node* parent = Add("parent");
  Node* child = Add("child", parent);
  Flush();
  watch(parent);
  watch(child);
  SceneRemoveNode(&scene, parent);
  // Removal queues the whole subtree at once.
  ASSERT_EQ(scene.manager->removal.size(), 2u);
  EXPECT_EQ(scene.manager->removal[0], child);  // descendants before ancestors
  Flush();
  EXPECT_FALSE(Node_IsAlive(parent));
  EXPECT_FALSE(Node_IsAlive(child));
  // The child is ended first: its parent raises child_removed, then the child raises
  // parent_removed and exited_tree, and only then the parent raises its own events.
  EXPECT_EQ(events, (std::vector<std::string>{"child_removed:parent:child", "parent_removed:child:parent",
                                              "exited_tree:child", "parent_removed:parent:root",
                                              "exited_tree:parent"}));
  EXPECT_TRUE(scene.rootNode->children.len == 0);
}

TEST_F(NodeManagerTest, RemovingTwoOfThreeChildrenKeepsTheThirdInPlace) {
  Node* p = Add("p");
  Node* a = Add("a", p);
  Add("b", p);
  Node* c = Add("c", p);
  Add("d", p);
  Flush();
  SceneRemoveNode(&scene, a);
  SceneRemoveNode(&scene, c);
  Flush();
  // The remaining children keep their order.
  EXPECT_EQ(names_of(p), (std::vector<std::string>{"b", "d"}));
}

TEST_F(NodeManagerTest, FreedPlacesAreReusedLastVacatedFirst) {
  std::vector<Node*> nodes;
  for (int i = 0; i < 6; ++i) nodes.push_back(Add(("n" + std::to_string(i)).c_str()));
  Flush();
  // places (0-based) 0 is the root; remove the nodes stored at places 3 and 5
  Node* at3 = scene.manager->nodes[3];
  Node* at5 = scene.manager->nodes[5];
  SceneRemoveNode(&scene, at3);
  Flush();
  SceneRemoveNode(&scene, at5);
  Flush();
  Node* first = Add("first");
  Node* second = Add("second");
  Flush();
  // The next addition takes the place freed last (5), and the one after it takes 3.
  EXPECT_EQ(first->managerIndex - 1, 5);
  EXPECT_EQ(second->managerIndex - 1, 3);
}

TEST_F(NodeManagerTest, AddChildToCurrentParentIsAnErrorWithoutEvents) {
  Node* a = Add("a");
  Flush();
  watch(a);
  watch(scene.rootNode);
  LogCapture log;
  // Adding a node to the parent it already has is rejected with an error; the message text is
  // matched exactly.
  AddChild(scene.manager, scene.rootNode, a);
  EXPECT_EQ(log.Count(LogLevel::Error, "Parent already has child"), 1);
  AddChild(scene.manager, a, a);
  EXPECT_EQ(log.Count(LogLevel::Error, "Child node cannot be it's own parent"), 1);
  // Neither rejected call raises any event.
  EXPECT_TRUE(events.empty());
}

TEST_F(NodeManagerTest, ReparentingMovesToTheEndAndRaisesOnlyTheAddEvents) {
  Node* a = Add("a");
  Node* b = Add("b");
  Add("b1", b);
  Flush();
  watch(a);
  watch(b);
  watch(scene.rootNode);
  // Reparenting appends to the new parent's children and takes the node from the old parent
  // without removal events, even though root is watched.
  AddChild(scene.manager, b, a);
  EXPECT_EQ(names_of(b), (std::vector<std::string>{"b1", "a"}));
  EXPECT_EQ(names_of(scene.rootNode), (std::vector<std::string>{"b"}));
  EXPECT_EQ(events, (std::vector<std::string>{"child_added:b:a", "parent_added:a:b"}));
}

TEST_F(NodeManagerTest, RemoveChildDetachesWithoutEventsAndChecksTheRelation) {
  Node* a = Add("a");
  Node* b = Add("b");
  Flush();
  LogCapture log;
  // Removing from a node that is not the parent only logs an error.
  RemoveChild(b, a);
  EXPECT_EQ(log.Count(LogLevel::Error, "Child Relationship not found. Cannot remove"), 1);
  RemoveChild(scene.rootNode, a);
  // RemoveChild clears parent but leaves the node stored and alive.
  EXPECT_EQ(a->parent, nullptr);
  EXPECT_TRUE(Node_IsAlive(a));  // still in the scene's store
  EXPECT_EQ(names_of(scene.rootNode), (std::vector<std::string>{"b"}));
}

TEST_F(NodeManagerTest, ChildrenArrayGrowsByDoubling) {
  Node* p = Add("p");
  std::vector<int32_t> caps;
  for (int i = 0; i < 17; ++i) {
    Add("c", p);
    if (caps.empty() || caps.back() != p->children.cap) caps.push_back(p->children.cap);
  }
  // Capacity starts at 4 with the first child and doubles each time it is exceeded: the 5th, 9th
  // and 17th children raise it to 8, 16 and 32.
  EXPECT_EQ(caps, (std::vector<int32_t>{4, 8, 16, 32}));
}

TEST_F(NodeManagerTest, NodeQueuedForAdditionAndRemovalInOneFlushIsDiscarded) {
  Node* a = Add("a");
  Node* b = Add("b", a);
  // The removal is queued while a and its child are still waiting to be added.
  SceneRemoveNode(&scene, a);
  Flush();
  EXPECT_FALSE(Node_IsAlive(a));
  EXPECT_FALSE(Node_IsAlive(b));
  // Neither node took a place in the store; every slot is empty or holds root.
  for (Node* n : scene.manager->nodes) EXPECT_TRUE(n == nullptr || n == scene.rootNode);
  EXPECT_TRUE(scene.manager->addition.empty());
  EXPECT_EQ(scene.rootNode->children.len, 0);
}

TEST_F(NodeManagerTest, RemovalsQueuedByRemovalEventsAreProcessedInTheSameFlush) {
  Node* a = Add("a");
  Node* other = Add("other");
  Flush();
  // Statics let the lambda stay without captures, so it converts to a plain callback.
  static Scene* s;
  static Node* victim;
  s = &scene;
  victim = other;
  a->events = new Node_Events();
  EventSubject_Init(&a->events->subjects[(int)Node_Event::Exited_Tree], a, "");
  Subscribe(&a->events->subjects[(int)Node_Event::Exited_Tree],
            [](Node*, const EventValue&, GameContext*, void*) { SceneRemoveNode(s, victim); }, nullptr);
  // Keeps the events pointer, since a cannot be read once the flush has ended it.
  Node_Events* owned = a->events;
  SceneRemoveNode(&scene, a);
  Flush();
  delete owned;
  EXPECT_FALSE(Node_IsAlive(a));
  EXPECT_FALSE(Node_IsAlive(other));
  // The removal queued by the handler is processed in the same flush, leaving the queue empty.
  EXPECT_TRUE(scene.manager->removal.empty());
}

TEST_F(NodeManagerTest, RemoveTreeQueuesEachNodeOnce) {
  Node* a = Add("a");
  Add("b", a);
  Flush();
  SceneRemoveNode(&scene, a);
  // Repeated removals of a queued subtree add nothing; the queue holds a and b once each.
  SceneRemoveNode(&scene, a);
  remove_tree(scene.manager, a);
  EXPECT_EQ(scene.manager->removal.size(), 2u);
}

TEST_F(NodeManagerTest, EnteredTreeIsRaisedAfterAllAdditionsInOrder) {
  Node* a = CreateNode<Node>(scene.manager);
  Node_SetName(a, "a");
  Node* b = CreateNode<Node>(scene.manager);
  Node_SetName(b, "b");
  watch(a);
  watch(b);
  SceneAddNode(&scene, a, nullptr);
  SceneAddNode(&scene, b, a);
  // Drops any events raised while adding, so only those from the flush remain.
  events.clear();
  Flush();
  EXPECT_EQ(events, (std::vector<std::string>{"entered_tree:a", "entered_tree:b"}));
}

// A node of the batch that an earlier node's entry handler ends gets no
// entry event of its own, even when a node made meanwhile takes its place
// among the living.
TEST_F(NodeManagerTest, NodeEndedByAnEarlierEntryHandlerIsNotEntered) {
  Node* a = CreateNode<Node>(scene.manager);
  Node_SetName(a, "a");
  Node* b = CreateNode<Node>(scene.manager);
  Node_SetName(b, "b");
  Node* c = CreateNode<Node>(scene.manager);
  Node_SetName(c, "c");
  watch(a);
  watch(b);
  watch(c);
  static Node* victim;
  static Node* newcomer;
  static NodeManager* manager;
  victim = b;
  newcomer = nullptr;
  manager = scene.manager;
  Subscribe(&a->events->subjects[(int)Node_Event::Entered_Tree],
            [](Node*, const EventValue&, GameContext*, void*) {
              Node_Unregister(victim);
              // Creating right after Node_Unregister reuses the slot that b just freed.
              newcomer = CreateNode<Node>(manager);  // takes the freed slot
            },
            nullptr);
  SceneAddNode(&scene, a, nullptr);
  SceneAddNode(&scene, b, nullptr);
  SceneAddNode(&scene, c, nullptr);
  events.clear();
  Flush();
  // b gets no entry event, even though its slot is now taken by a living node.
  EXPECT_EQ(events, (std::vector<std::string>{"entered_tree:a", "entered_tree:c"}));
  ASSERT_NE(newcomer, nullptr);
  // The newcomer's liveSlot matches the slot its place reports.
  EXPECT_EQ(newcomer->liveSlot, Node_PlaceOf(newcomer).slot);
  Node_Terminate(newcomer);  // never in the scene
}

TEST_F(NodeManagerTest, GlobalTransformsFollowTheTree) {
  Node* a = Add("a");
  Node* b = Add("b", a);
  a->position = {100, 0};
  a->scale = {2, 2};
  a->rotation = 90;
  b->position = {10, 0};
  b->rotation = 10;
  // The recursive walk: b's local (10, 0) is scaled by 2 to (20, 0), rotated 90 degrees to (0, 20)
  // and moved by (100, 0), giving (100, 20); rotations add to 90 + 10 = 100.
  Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
  EXPECT_NEAR(b->globalPosition.x, 100, 1e-4);
  EXPECT_NEAR(b->globalPosition.y, 20, 1e-4);
  EXPECT_EQ(b->globalScale.x, 2);
  EXPECT_FLOAT_EQ(b->globalRotation, 100);
  Vector2 w = Node_ComputeWorldPosition(b);
  EXPECT_NEAR(w.x, 100, 1e-4);
  EXPECT_NEAR(w.y, 20, 1e-4);
  // A null node yields the origin.
  EXPECT_EQ(Node_ComputeWorldPosition(nullptr).x, 0);
}

TEST_F(NodeManagerTest, WalkCopiesLetCallbacksChangeChildren) {
  Node* p = Add("p");
  Add("a", p);
  Add("b", p);
  Flush();
  int visited = 0;
  // The loop walks a temporary copy, so removing and adding children inside it neither skips nor
  // repeats an entry.
  for (Node* c : GetChildrenTemp(p)) {
    ++visited;
    RemoveChild(p, c);
    Add("new", p);
  }
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(names_of(p), (std::vector<std::string>{"new", "new"}));
}

// The flat walk order follows every kind of tree edit: after each random edit
// it lists the nodes as the recursive walk visits them, and placing the tree
// through it gives the recursive walk's world transforms bit for bit.
TEST_F(NodeManagerTest, WalkOrderMatchesTheRecursiveWalkOverRandomEdits) {
  // A fixed seed makes any failing step reproducible.
  std::mt19937 rng(11);
  auto pick = [&](const std::vector<Node*>& from) { return from[rng() % from.size()]; };
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int step = 0; step < 400; ++step) {
    std::vector<Node*> all;
    Tree_Preorder(scene.rootNode, &all);
    std::vector<Node*> movable(all.begin() + 1, all.end());
    // When only root exists, the edit is always an addition; otherwise additions take two of the
    // five choices.
    const int edit = movable.empty() ? 0 : (int)(rng() % 5);
    if (edit <= 1) {  // add
      Add("n", pick(all));
      Flush();
    } else if (edit == 2) {  // remove a subtree
      SceneRemoveNode(&scene, pick(movable));
      Flush();
    } else if (edit == 3) {  // reparent, never under itself
      Node* node = pick(movable);
      Node* parent = pick(all);
      // Skips moves under the node's own subtree and moves to the current parent, which AddChild
      // rejects.
      if (!Tree_Inside(parent, node) && node->parent != parent) AddChild(scene.manager, parent, node);
    } else {  // move among its siblings
      Node* node = pick(movable);
      Node* parent = node->parent;
      // RemoveChild clears parent, so it is restored after the node is inserted at a random index.
      RemoveChild(parent, node);
      children_insert(scene.manager, parent, (int32_t)(rng() % (uint32_t)(parent->children.len + 1)), node);
      node->parent = parent;
    }

    std::vector<Node*> expected;
    Tree_Preorder(scene.rootNode, &expected);
    // Fresh random transforms give both placing paths the same new inputs at every step.
    for (Node* n : expected) {
      n->position = Vector2{uniform(-100, 100), uniform(-100, 100)};
      n->scale = Vector2{uniform(0.5f, 2), uniform(0.5f, 2)};
      n->rotation = uniform(-180, 180);
    }
    // The flat order cached in the manager has to be brought up to date with every kind of edit
    // made above.
    const Node_WalkOrder& order = Node_WalkOrderOf(&scene.manager->walkOrder, scene.rootNode);
    std::vector<Node*> walked;
    for (const Node_WalkOrder::Entry& e : order.entries) walked.push_back(e.node);
    ASSERT_EQ(walked, expected) << "after edit " << edit << " at step " << step;

    // Places the tree by the flat order first; the recursive walk below then overwrites the same
    // fields.
    Node_PlaceTree(&scene.manager->walkOrder, scene.rootNode);
    std::vector<float> flat;
    for (Node* n : expected) {
      flat.insert(flat.end(), {n->globalPosition.x, n->globalPosition.y, n->globalScale.x, n->globalScale.y, n->globalRotation});
    }
    Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
    std::vector<float> recursive;
    for (Node* n : expected) {
      recursive.insert(recursive.end(),
                       {n->globalPosition.x, n->globalPosition.y, n->globalScale.x, n->globalScale.y, n->globalRotation});
    }
    // Floats compare by exact equality here, so both paths must compute the same values.
    ASSERT_EQ(flat, recursive) << "at step " << step;
  }
}

// A node made in a scene's manager but never added goes with the manager: the
// identity registry keeps no slot pointing into the freed arena, so a later
// lookup by identity neither finds it nor reads freed memory.
TEST(NodeManagerEnd, NodesNeverAddedAreEndedWithTheirManager) {
  // Builds its own scene instead of using the fixture, so that the whole manager can be ended.
  SceneManager sceneManager;
  GameContext ctx;
  ctx.sceneManager = &sceneManager;
  Scene scene;
  InitializeScene(&scene);
  Scene_Load(&scene, &ctx);
  Node* orphan = CreateNode<Node>(scene.manager);
  // Copies the id first, because the node's memory is gone after the scene is terminated.
  const UUID id = orphan->id;
  ASSERT_TRUE(Node_IsAlive(orphan));
  TerminateScene(&sceneManager, &scene);
  EXPECT_FALSE(Node_IsAlive(orphan));
  EXPECT_EQ(Node_FindById(id), nullptr);
  // Frees the temp allocations made by this test.
  Temp_FreeAll();
}

// Placing stores only the values whose bits changed; the result is every bit
// the plainly computed one: signed zeros and NaN too, after values that
// compare equal (-0 after +0) or unequal to themselves (NaN).
TEST_F(NodeManagerTest, PlacingKeepsEveryBitOfTheComputedTransform) {
  Node* parent = Add("parent", nullptr);
  Node* child = Add("child", parent);
  Flush();
  parent->position = Vector2{3, -4};
  // The parent is placed at (3, -4) with scale (2, 1) and no rotation, so the child's expected
  // global values need no rotation terms.
  parent->scale = Vector2{2, 1};
  struct Local {
    Vector2 position, scale;
    float rotation;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Steps go from +0 to -0 and then repeat -0; repeat NaN; and switch the scale's y between signed
  // zeros, so that both equal-comparing and self-unequal values must still be stored.
  const Local steps[] = {
      {{1, 2}, {1, 1}, 0},          {{1, 2}, {0.0f, 1}, 0.0f},     {{1, 2}, {-0.0f, 1}, -0.0f},
      {{1, 2}, {-0.0f, 1}, -0.0f},  {{nan, 2}, {nan, 1}, nan},     {{nan, 2}, {nan, 1}, nan},
      {{1, 2}, {0.0f, -0.0f}, 90},  {{1, 2}, {1, 1}, 0.0f},
  };
  auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    child->position = steps[i].position;
    child->scale = steps[i].scale;
    child->rotation = steps[i].rotation;
    Node_PlaceTree(&scene.manager->walkOrder, scene.rootNode);
    // Step 0 gives (3 + 1 * 2, -4 + 2 * 1) = (5, -2).
    const float px = 3 + child->position.x * 2, py = -4 + child->position.y * 1;
    // 0 + (-0.0f) is +0, so a local rotation of -0 is expected as a global +0, while 2 * (-0.0f)
    // keeps the sign of -0.
    const float expected[] = {px, py, 2 * child->scale.x, 1 * child->scale.y, 0 + child->rotation};
    const float got[] = {child->globalPosition.x, child->globalPosition.y, child->globalScale.x, child->globalScale.y,
                         child->globalRotation};
    // Compares raw bits, which tells the signed zeros apart and lets NaN match itself.
    for (size_t k = 0; k < std::size(got); ++k) EXPECT_EQ(bits(got[k]), bits(expected[k])) << "step " << i << " value " << k;
  }
}
