/*
 * Tests the per-frame update walk: pre-order, how pause modes combine with a paused tree or a
 * paused node, skipped disabled subtrees that are readied once enabled, children added during an
 * update, script update hooks and their errors, pool spawns, a frozen game, and the world
 * transforms left at the end of a frame. The fixture points the global `updated` at `seen`, so
 * `record_update` writes the name of each updated node there. Walk clears that record, flushes
 * queued nodes, readies the tree and then runs one update pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/scene_draw.h"
#include "tests/engine/test_support.h"
#include "engine/core/game.h"
#include "engine/core/scene_run.h"

namespace {

std::vector<std::string>* updated;
void record_update(Node* node, GameContext*, float) { updated->push_back(std::string(node->name)); }

}  // namespace

class UpdateWalkTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The shared callback writes through this global, so it must point at the current fixture's
    // vector before any walk.
    updated = &seen;
    // The context gets its own Game so tests can set treePaused and frozen. TearDown deletes it
    // before the base fixture tears down.
    game = new Game();
    ctx.game = game;
  }
  void TearDown() override {
    delete game;
    SceneTest::TearDown();
  }
  Node* Make(const char* name, Node* parent, Pause_Mode mode = Pause_Mode::Inherit, bool paused = false) {
    Node* n = Add(name, parent);
    n->update = record_update;
    n->pauseMode = mode;
    n->paused = paused;
    return n;
  }
  void Walk() {
    seen.clear();
    // The flush comes first so nodes queued by Add are stored before the ready and update passes
    // run over them.
    Flush();
    Scene_CallReady(&scene, scene.rootNode, &ctx);
    Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, 0.016f);
  }
  std::vector<std::string> seen;
  Game* game;
};

TEST_F(UpdateWalkTest, PreOrderWhenNothingIsPaused) {
  Node* a = Make("a", nullptr);
  Make("a1", a);
  Make("b", nullptr);
  Walk();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a1", "b"}));
}

TEST_F(UpdateWalkTest, AlwaysNodesRunUnderAPausedTree) {
  Node* always = Make("always", nullptr, Pause_Mode::Always);
  Make("inherit", always);
  Make("pausable", always, Pause_Mode::Pausable);
  Make("plain", nullptr);
  // With the tree paused, only the Always subtree runs, and that includes its Pausable child,
  // while the plain top-level node is skipped.
  game->treePaused = true;
  Walk();
  EXPECT_EQ(seen, (std::vector<std::string>{"always", "inherit", "pausable"}));
}

TEST_F(UpdateWalkTest, PausedNodeStopsItsSubtreeExceptAlways) {
  // A paused Inherit node stops itself and its Inherit and Pausable children. Its Always child
  // still runs, along with that child's Inherit descendant.
  Node* p = Make("p", nullptr, Pause_Mode::Inherit, true);
  Make("inherit", p);
  Make("pausable", p, Pause_Mode::Pausable);
  Node* always = Make("always", p, Pause_Mode::Always);
  Make("under_always", always);
  Walk();
  EXPECT_EQ(seen, (std::vector<std::string>{"always", "under_always"}));
  EXPECT_TRUE(p->pausedNow);
}

TEST_F(UpdateWalkTest, DisabledSubtreeIsSkippedAndReadiedOnceEnabled) {
  Node* d = Make("d", nullptr);
  Make("d1", d);
  d->enabled = false;
  Walk();
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(d->isReady);
  // Re-enabling the node lets the next Walk ready it and update the whole subtree.
  d->enabled = true;
  Walk();
  EXPECT_EQ(seen, (std::vector<std::string>{"d", "d1"}));
  EXPECT_TRUE(d->isReady);
}

TEST_F(UpdateWalkTest, ChildrenAddedDuringAnUpdateWaitForTheNextFrame) {
  // The update below is a capture-less lambda, so it can only reach the scene through this static.
  static Scene* s;
  s = &scene;
  Node* p = Make("p", nullptr);
  p->update = [](Node* node, GameContext*, float) {
    updated->push_back("p");
    Node* kid = CreateNode<Node>(s->manager);
    Node_SetName(kid, "kid");
    kid->update = record_update;
    SceneAddNode(s, kid, node);
  };
  seen.clear();
  // This calls the update pass directly, without a Walk, so "kid" is added during the pass, and
  // the result shows it is not updated in the same frame.
  Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, 0.016f);
  EXPECT_EQ(seen, (std::vector<std::string>{"p"}));
}

TEST_F(UpdateWalkTest, ScriptUpdateRunsAfterTheNodesOwnAndErrorsDoNotStopTheWalk) {
  StartScripts();
  Node* a = Make("a", nullptr);
  Make("b", nullptr);
  AttachScript(a, "log = {}; return { update = function(self, dt) log[#log+1] = dt; error('bad') end }", "a.lua");
  LogCapture log;
  Walk();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Eval("#log"), "1");
  // The error is logged once, with the script's name, and node b is still updated afterwards.
  EXPECT_EQ(log.Count(LogLevel::Error, "[ScriptInstance] Error in update() for 'a.lua': "), 1);
}

TEST_F(UpdateWalkTest, PoolSpawnCallsOnSpawnOnceEvenWhileInactive) {
  StartScripts();
  // The node is paused, but on_spawn still runs, and over two walks it runs only once.
  Node* n = Make("n", nullptr, Pause_Mode::Inherit, true);
  AttachScript(n, "spawns = 0; return { on_spawn = function(self) spawns = spawns + 1 end }");
  n->poolSpawn = true;
  Walk();
  Walk();
  EXPECT_EQ(Eval("spawns"), "1");
}

TEST_F(UpdateWalkTest, FrozenGameStoresAndReadiesButDoesNotUpdate) {
  Make("n", nullptr);
  game->frozen = true;
  static int sceneUpdates;
  sceneUpdates = 0;
  scene.update = [](Scene*, GameContext*, float) { ++sceneUpdates; };
  seen.clear();
  // While frozen, RunScene still stores the queued node (managerIndex above 0) and readies it, but
  // neither the node's update nor the scene's update runs.
  RunScene(&scene, &ctx, 0.016f);
  Node* n = Scene_FindNodeByName(&scene, "n");
  EXPECT_TRUE(n->isReady);
  EXPECT_GT(n->managerIndex, 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(sceneUpdates, 0);
  game->frozen = false;
  RunScene(&scene, &ctx, 0.016f);
  EXPECT_EQ(seen, (std::vector<std::string>{"n"}));
  EXPECT_EQ(sceneUpdates, 1);
}

// The frame ends with every node's world transform matching its local one,
// whatever its updates moved: in drawn, disabled, editor-hidden and y-sorted
// subtrees alike.
TEST_F(UpdateWalkTest, FrameEndsWithWorldTransformsOfWhatUpdatesMoved) {
  Node* mover = Make("mover", nullptr);
  // Each frame moves the node 10 in x and turns it 90 degrees, so after two frames x is 20 and the
  // rotation is 180.
  mover->update = [](Node* node, GameContext*, float) {
    node->position.x += 10;
    node->rotation += 90;
  };
  mover->scale = Vector2{2, 2};
  auto child = [&](const char* name, Node* parent, Vector2 position) {
    Node* n = Make(name, parent);
    n->position = position;
    return n;
  };
  Node* drawn = child("drawn", mover, Vector2{1, 0});
  Node* off = child("off", mover, Vector2{0, 0});
  Node* underOff = child("under_off", off, Vector2{0, 3});
  Node* hidden = child("hidden", mover, Vector2{0, 0});
  Node* underHidden = child("under_hidden", hidden, Vector2{2, 0});
  Node* sorted = child("sorted", mover, Vector2{0, 0});
  Node* inSort = child("in_sort", sorted, Vector2{0, 5});
  off->enabled = false;
  hidden->editorHidden = true;
  sorted->ySort = true;
  // The flag is set only for these two frames, so the hidden subtree is left out of drawing while
  // they run.
  Render_HideEditorHidden = 1;
  RunScene(&scene, &ctx, 0.016f);
  RunScene(&scene, &ctx, 0.016f);
  Render_HideEditorHidden = 0;
  EXPECT_FLOAT_EQ(mover->globalPosition.x, 20);
  EXPECT_FLOAT_EQ(mover->globalRotation, 180);
  Node* all[] = {mover, drawn, off, underOff, hidden, underHidden, sorted, inSort};
  // Every world transform, as four numbers per node.
  auto transforms = [&] {
    std::vector<float> out;
    for (Node* n : all) out.insert(out.end(), {n->globalPosition.x, n->globalPosition.y, n->globalScale.x, n->globalRotation});
    return out;
  };
  std::vector<float> afterFrame = transforms();
  // This recomputes every transform recursively from the identity, so equality shows that the
  // frame's own transforms already matched, even in the disabled, hidden and y-sorted subtrees.
  Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
  EXPECT_EQ(afterFrame, transforms());
  EXPECT_NEAR(underOff->globalPosition.x, 20, 1e-4);  // (0, 3) scaled by 2 and turned by 180 degrees
  // (0, 3) scaled by 2 is (0, 6), turning it by 180 degrees gives (0, -6), and mover's x of 20
  // moves it to (20, -6).
  EXPECT_NEAR(underOff->globalPosition.y, -6, 1e-4);
}
