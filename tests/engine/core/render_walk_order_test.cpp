// The render collection walks the flat walk order; a plain recursive walk of
// the same rules is its reference: pre-order, z accumulated down the tree and
// sorted stably, y-sorted subtrees sorted by the y keys of the sorting node's
// children, disabled and hidden subtrees left out, every node placed.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/render/scene_draw.h"
#include "tests/engine/test_support.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene_run.h"

namespace {

// Each call of draw appends its node to the vector this points at, and the test points it at a
// fresh vector every round before rendering, so the vector holds the nodes in the order they were
// drawn.
std::vector<Node*>* drawn;
void draw(Node* node, GameContext*) { drawn->push_back(node); }

// Holds one bucket per render layer, and each bucket lists items of node, accumulated z and y key
// in the order the walk reaches them.
struct Reference {
  std::vector<std::vector<Render_Item>> buckets = std::vector<std::vector<Render_Item>>(RENDER_LAYER_COUNT);

  // The walk returns before reaching the children, so a disabled node, or an editor-hidden one
  // while Render_HideEditorHidden is 1, drops its whole subtree. The z values are added as
  // uint32_t so an overflow wraps instead of being undefined. Layers past the last bucket go into
  // the last bucket.
  void walk(Node* node, int32_t parentZ, float yKey) {
    if (!node->enabled || (node->editorHidden && Render_HideEditorHidden == 1)) return;
    const int32_t z = (int32_t)((uint32_t)parentZ + (uint32_t)node->zIndex);
    const size_t layer = std::min<size_t>((size_t)node->layer, RENDER_LAYER_COUNT - 1);
    if (node->renderable && (node->render || node->drawBounds)) buckets[layer].push_back({node, z, yKey});
    // These marks are the bucket sizes before the children run, so the y-sort below touches only
    // the items this node's subtree added.
    std::vector<size_t> marks;
    for (auto& b : buckets) marks.push_back(b.size());
    for (Node* child : node->children) {
      // Under a y-sorting node, each child's key is its global y plus its ySortOffset, and its
      // non-sorting descendants inherit that key. For example, children at y 5 and y 2 put the
      // second child's whole subtree first.
      walk(child, z, node->ySort ? child->globalPosition.y + child->ySortOffset : yKey);
    }
    if (!node->ySort) return;
    for (size_t i = 0; i < RENDER_LAYER_COUNT; ++i) {
      // The sort is stable, so items with equal y keys keep their pre-order, and the test makes
      // such ties common by using integer y values.
      std::stable_sort(buckets[i].begin() + (long)marks[i], buckets[i].end(), Render_LessY);
      // After sorting, the block takes this node's own key, so an enclosing y-sort moves it as a
      // single unit.
      for (size_t k = marks[i]; k < buckets[i].size(); ++k) buckets[i][k].y = yKey;
    }
  }

  std::vector<std::vector<Node*>> result() {
    std::vector<std::vector<Node*>> out;
    for (auto& items : buckets) {
      // A stable sort by z keeps the y-sorted pre-order among items with equal z, which fits the
      // layering order of the render collection.
      std::stable_sort(items.begin(), items.end(), Render_LessZ);
      std::vector<Node*> nodes;
      for (const Render_Item& it : items) nodes.push_back(it.node);
      out.push_back(nodes);
    }
    return out;
  }
};

}  // namespace

class RenderWalkOrderTest : public SceneTest {};

TEST_F(RenderWalkOrderTest, CollectsAndPlacesAsTheRecursiveWalkOverRandomTrees) {
  // The fixed seed makes all 120 rounds reproducible, so a round number printed on failure can be
  // replayed.
  std::mt19937 rng(5);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int round = 0; round < 120; ++round) {
    std::vector<Node*> all;
    Tree_Preorder(scene.rootNode, &all);
    // Grow the tree and reshuffle it a little, then give every node fresh flags.
    for (int i = 0; i < 6; ++i) {
      Node* n = Add("n", all[rng() % all.size()]);
      all.push_back(n);
    }
    // The pick starts from index 1, and index 0 of the pre-order list is the root, so the root is
    // never moved.
    Node* moved = all[1 + rng() % (all.size() - 1)];
    Node* to = all[rng() % all.size()];
    bool under = false;
    // This loop is true when `to` lies inside moved's subtree, and the move is skipped in that
    // case so no node becomes its own ancestor.
    for (Node* p = to; p; p = p->parent) under = under || p == moved;
    if (!under && moved->parent != to) AddChild(scene.manager, to, moved);
    Flush();
    all.clear();
    Tree_Preorder(scene.rootNode, &all);
    for (Node* n : all) {
      // The root always stays enabled, so each round has something to walk.
      n->enabled = n == scene.rootNode || rng() % 12 != 0;
      n->editorHidden = rng() % 10 == 0;
      n->ySort = rng() % 5 == 0;
      n->zIndex = (int32_t)(rng() % 5) - 2;
      n->layer = (RenderLayer)(rng() % 3);
      n->renderable = rng() % 6 != 0;
      n->render = rng() % 4 ? draw : nullptr;
      n->position = Vector2{uniform(-50, 50), (float)(rng() % 8)};  // equal y keys too
      n->ySortOffset = rng() % 3 == 0 ? uniform(-4, 4) : 0;
      n->rotation = uniform(-90, 90);
      n->scale = Vector2{uniform(0.5f, 2), uniform(0.5f, 2)};
    }
    Render_HideEditorHidden = (int)(rng() % 2);

    // A frame's drawing places while it collects.
    std::vector<Node*> drawnOrder;
    drawn = &drawnOrder;
    // Rendering places nodes as it collects them, so the global transforms read right after it
    // show what that placement produced.
    Scene_Render(&scene, &ctx, 0.016f);
    std::vector<float> placedFlat;
    for (Node* n : all) placedFlat.insert(placedFlat.end(), {n->globalPosition.x, n->globalPosition.y, n->globalRotation});

    // This recomputes every transform recursively from the identity, and equal values show the
    // frame placed every node, including the ones it left undrawn.
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
    std::vector<float> placed;
    for (Node* n : all) placed.insert(placed.end(), {n->globalPosition.x, n->globalPosition.y, n->globalRotation});
    ASSERT_EQ(placedFlat, placed) << "round " << round;

    Reference reference;
    reference.walk(scene.rootNode, 0, 0);
    const std::vector<std::vector<Node*>> expected = reference.result();
    const Render_Buckets collected = Scene_CollectRenderables(&scene);
    std::vector<Node*> expectedDrawn;
    for (size_t layer = 0; layer < RENDER_LAYER_COUNT; ++layer) {
      ASSERT_EQ(std::vector<Node*>(collected[layer].begin(), collected[layer].end()), expected[layer])
          << "round " << round << " layer " << layer;
      // Drawing is expected to finish each layer in turn, from layer 0 upward.
      expectedDrawn.insert(expectedDrawn.end(), expected[layer].begin(), expected[layer].end());
    }
    ASSERT_EQ(drawnOrder, expectedDrawn) << "round " << round;
    Temp_FreeAll();
  }
  // This global flag is reset so that later tests start with editor-hidden nodes shown.
  Render_HideEditorHidden = 0;
}
