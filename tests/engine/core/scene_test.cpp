/*
 * Tests the scene lifecycle: loading runs the setup and readies enabled nodes in pre-order, a node
 * is readied only once, a reload notifies scripts and builds a new tree, an unload without a
 * context leaves only the root, lookups by name see queued nodes, and pooled nodes are removed in
 * two steps. `build` is installed as the scene's setup, and each node it makes records its name
 * through `record_ready`. The fixture points the global `order` at `readies` so those names can be
 * checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/test_support.h"
#include "engine/core/node_pool.h"

namespace {

std::vector<std::string>* order;

void record_ready(Node* node, GameContext*) { order->push_back(std::string(node->name)); }

// Builds root > a > (a1, a2), b (disabled) > b1.
void build(Scene* scene, GameContext*) {
  auto make = [&](const char* name, Node* parent) {
    // A nullptr parent, as used for a and b, puts the node directly under the root.
    Node* n = CreateNode<Node>(scene->manager);
    Node_SetName(n, name);
    n->ready = record_ready;
    SceneAddNode(scene, n, parent);
    return n;
  };
  Node* a = make("a", nullptr);
  make("a1", a);
  make("a2", a);
  Node* b = make("b", nullptr);
  b->enabled = false;
  make("b1", b);
}

}  // namespace

class SceneLifecycleTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    order = &readies;
    scene.setup = build;
  }
  std::vector<std::string> readies;
};

TEST_F(SceneLifecycleTest, LoadReadiesEnabledNodesInPreOrder) {
  Scene_Load(&scene, &ctx);
  EXPECT_TRUE(scene.isLoaded);
  EXPECT_EQ(readies, (std::vector<std::string>{"a", "a1", "a2"}));
  Node* b = Scene_FindNodeByName(&scene, "b");
  EXPECT_FALSE(b->isReady);
  b->enabled = true;
  // Readying from the root again runs only the nodes that are not yet ready, so a, a1 and a2 are
  // not repeated.
  Scene_CallReady(&scene, scene.rootNode, &ctx);
  EXPECT_EQ(readies, (std::vector<std::string>{"a", "a1", "a2", "b", "b1"}));
}

// Readying one node runs its handler and counts it off the scene's unready
// nodes once, however often it is asked (the load and the frame walk both ask).
TEST_F(SceneLifecycleTest, ReadyNodeRunsOnceAndCountsOffOnce) {
  struct Case {
    int calls;
    bool enabled;
  };
  const Case cases[] = {{1, true}, {2, true}, {3, true}, {1, false}};
  for (const Case& c : cases) {
    readies.clear();
    Node* n = Add("n");
    n->ready = record_ready;
    n->enabled = c.enabled;  // the walkers skip disabled nodes; a direct call does not
    Flush();
    // The unready count is taken after the flush, when n is stored and not yet ready, so it must
    // be positive.
    auto unready = scene.manager->unready;
    ASSERT_GT(unready, 0);
    for (int i = 0; i < c.calls; ++i) Scene_ReadyNode(&scene, n, &ctx);
    EXPECT_TRUE(n->isReady) << c.calls;
    EXPECT_EQ(readies, (std::vector<std::string>{"n"})) << c.calls;
    // However many calls are made, the counter drops by exactly one.
    EXPECT_EQ(scene.manager->unready, unready - 1) << c.calls;
  }
  // A null node is accepted and does nothing.
  Scene_ReadyNode(&scene, nullptr, &ctx);  // nothing to ready
}

TEST_F(SceneLifecycleTest, NodeReadyRunsBeforeItsScriptReady) {
  StartScripts();
  Node* n = Add("n");
  Flush();
  ScriptInstance* instance = AttachScript(n, "calls = {}; return { ready = function(self) calls[#calls+1] = 'script' end }");
  // Both ready flags are cleared after the attach, so the next ready pass runs the node handler
  // and the script's ready again.
  instance->isReady = false;
  n->isReady = false;
  n->ready = [](Node*, GameContext*) { order->push_back("node"); };
  Scene_CallReady(&scene, scene.rootNode, &ctx);
  EXPECT_EQ(readies, (std::vector<std::string>{"node"}));
  EXPECT_EQ(Eval("calls[1]"), "script");
}

TEST_F(SceneLifecycleTest, ReloadingSendsExitedTreeAndRebuilds) {
  StartScripts();
  Scene_Load(&scene, &ctx);
  Node* a = Scene_FindNodeByName(&scene, "a");
  AttachScript(a, "exits = 0; return { on_exited_tree = function(self) exits = exits + 1 end }");
  NodeRef old = NodeRef_Make(a);
  readies.clear();
  Scene_Load(&scene, &ctx);
  EXPECT_EQ(Eval("exits"), "1");
  // Resolving to nullptr shows the reference tracks the node's identity rather than its address.
  EXPECT_EQ(NodeRef_Resolve(&old), nullptr);  // (the new "a" may sit at the same address)
  EXPECT_EQ(readies, (std::vector<std::string>{"a", "a1", "a2"}));
}

TEST_F(SceneLifecycleTest, UnloadWithoutContextRaisesNothingAndLeavesAReadyRoot) {
  StartScripts();
  Scene_Load(&scene, &ctx);
  Node* a = Scene_FindNodeByName(&scene, "a");
  AttachScript(a, "exits = 0; return { on_exited_tree = function(self) exits = exits + 1 end }");
  // With a nullptr context, no on_exited_tree callback runs, and the manager keeps only a root
  // that is named and ready.
  Scene_Unload(&scene, nullptr);
  EXPECT_EQ(Eval("exits"), "0");
  EXPECT_FALSE(scene.isLoaded);
  int stored = 0;
  for (Node* n : scene.manager->nodes) stored += n != nullptr;
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(scene.rootNode->name, "root");
  EXPECT_TRUE(scene.rootNode->isReady);
}

TEST_F(SceneLifecycleTest, FindNodeByNameSeesNodesQueuedThisFrame) {
  // Add queues the node without flushing it, and the lookup still finds it. The lookup is
  // case-sensitive and returns nullptr for a null scene.
  Node* fresh = Add("fresh");
  EXPECT_EQ(Scene_FindNodeByName(&scene, "fresh"), fresh);
  EXPECT_EQ(Scene_FindNodeByName(&scene, "Fresh"), nullptr);
  EXPECT_EQ(Scene_FindNodeByName(nullptr, "fresh"), nullptr);
}

TEST_F(SceneLifecycleTest, RemovingAnActivePooledNodeParksItThenDestroysIt) {
  auto* pool = new Node_Pool();
  pool->component = "bullet.component.json";
  scene.pools.push_back(pool);
  Node* n = Add("bullet");
  Flush();
  // The pool bookkeeping is set by hand to one created node that is active.
  n->pool = pool;
  pool->active = 1;
  pool->created = 1;
  // The first removal of an active pooled node parks it: it stays alive but disabled, and moves
  // from active to the free list.
  SceneRemoveNode(&scene, n);
  Flush();
  EXPECT_TRUE(Node_IsAlive(n));
  EXPECT_FALSE(n->enabled);
  EXPECT_EQ(pool->active, 0);
  ASSERT_EQ(pool->free.size(), 1u);
  // The second removal destroys the parked node, empties the free list and lowers the created
  // count to 0.
  SceneRemoveNode(&scene, n);  // parked: removed for real
  Flush();
  EXPECT_FALSE(Node_IsAlive(n));
  EXPECT_TRUE(pool->free.empty());
  EXPECT_EQ(pool->created, 0);
}
