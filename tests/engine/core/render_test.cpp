/*
 * Tests which nodes Scene_CollectRenderables puts into each layer bucket and in what order, and
 * checks Sort_Stable against std::stable_sort. Drawable adds a node with a no-op draw procedure
 * and sets its z, y and layer. Collect flushes queued additions and computes global positions
 * before collecting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/render/scene_draw.h"
#include "tests/engine/test_support.h"
#include "engine/core/scene_run.h"

namespace {

// A render procedure that draws nothing. Giving a node one is enough to have it collected, while
// "no_procs", which lacks one, is left out.
void draw_nothing(Node*, GameContext*) {}

}  // namespace

class RenderOrderTest : public SceneTest {
 protected:
  Node* Drawable(const char* name, Node* parent = nullptr, int32_t z = 0, float y = 0,
                 RenderLayer layer = RenderLayer::Layer1) {
    Node* n = Add(name, parent);
    n->render = draw_nothing;
    n->zIndex = z;
    n->position.y = y;
    n->layer = layer;
    return n;
  }
  Render_Buckets Collect() {
    Flush();
    // Y-sorting compares global y, so global positions must be computed first. For example,
    // g_far's y of 30 under the group at 60 gives 90.
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
    return Scene_CollectRenderables(&scene);
  }
};

struct OrderCase {
  const char* what;
  std::vector<std::string> expected;
};

// z adds up down the tree. child_minus ends at -1 and comes before parent. "cancelled" ends at 0,
// so it keeps its tree place after the siblings, and high, at 5, comes last.
TEST_F(RenderOrderTest, ZIndexAccumulatesAndOrdersStably) {
  Node* parent = Drawable("parent", nullptr, 0);
  Drawable("child_minus", parent, -1);
  Drawable("sib_a", nullptr, 0);
  Drawable("sib_b", nullptr, 0);
  Node* high = Drawable("high", nullptr, 5);
  Drawable("cancelled", high, -5);  // accumulated 0
  auto buckets = Collect();
  EXPECT_EQ(Tree_Names(buckets[0]),
            (std::vector<std::string>{"child_minus", "parent", "sib_a", "sib_b", "cancelled", "high"}));
}

// The world's children are ordered by y: 50, 60, then the two 75s in tree order, then 100. A
// nested y-sorting group is placed by its own y and its children follow it, so g_near at 40 still
// comes after the group.
TEST_F(RenderOrderTest, YSortOrdersChildrenByYAndGroupsNestedSorts) {
  Node* world = Drawable("world");
  world->ySort = true;
  Drawable("low", world, 0, 100);
  Drawable("high", world, 0, 50);
  Drawable("tie1", world, 0, 75);
  Drawable("tie2", world, 0, 75);
  Node* group = Drawable("group", world, 0, 60);
  group->ySort = true;
  Drawable("g_far", group, 0, 30);   // global y 90
  Drawable("g_near", group, 0, -20); // global y 40, but the group sorts at 60
  auto buckets = Collect();
  EXPECT_EQ(Tree_Names(buckets[0]), (std::vector<std::string>{"world", "high", "group", "g_near", "g_far", "tie1", "tie2",
                                                         "low"}));
}

// Bucket index is the layer number minus one, so Layer7 lands in bucket 6. Disabling a node drops
// its whole subtree. renderable = false drops only that node, and its child stays.
TEST_F(RenderOrderTest, LayersHiddenAndUndrawableNodes) {
  Drawable("l1");
  Drawable("l7", nullptr, 0, 0, RenderLayer::Layer7);
  Node* plain = Add("no_procs");  // renderable, but nothing to draw
  (void)plain;
  Node* off = Drawable("off");
  Drawable("under_off", off);
  off->enabled = false;
  Node* hidden = Drawable("hidden");
  hidden->editorHidden = true;
  Node* notRenderable = Drawable("not_renderable");
  notRenderable->renderable = false;
  Drawable("child_of_not_renderable", notRenderable);
  // The global flag is cleared right after collecting, so the second collection includes the
  // editor-hidden node.
  Render_HideEditorHidden = 1;
  auto buckets = Collect();
  Render_HideEditorHidden = 0;
  EXPECT_EQ(Tree_Names(buckets[0]), (std::vector<std::string>{"l1", "child_of_not_renderable"}));
  EXPECT_EQ(Tree_Names(buckets[6]), (std::vector<std::string>{"l7"}));
  auto again = Scene_CollectRenderables(&scene);
  EXPECT_EQ(Tree_Names(again[0]), (std::vector<std::string>{"l1", "hidden", "child_of_not_renderable"}));
}

TEST(SortStable, MatchesStdStableSortOnRandomData) {
  std::mt19937 rng(42);
  // Sizes cover empty, single, both sides of 16 and 32, and large inputs.
  for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 33u, 100u, 1000u, 4097u}) {
    std::vector<Render_Item> items(n);
    // The indices serve as node identities, and the test never dereferences them. z from -3 to 3
    // and y from 0 to 4 give many ties, so any instability would change the order.
    for (size_t i = 0; i < n; ++i) items[i] = Render_Item{reinterpret_cast<Node*>(i + 1), (int32_t)(rng() % 7) - 3, (float)(rng() % 5)};
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(), Render_LessZ);
    Sort_Stable(items.data(), items.size(), Render_LessZ);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(items[i].node, expected[i].node) << "n=" << n << " i=" << i;
  }
  Temp_FreeAll();
}

// Every comparison with NaN is false, so neither item sorts before the other.
TEST(SortStable, NaNYKeysCompareAsEqual) {
  Render_Item a{nullptr, 0, NAN}, b{nullptr, 0, 1};
  EXPECT_FALSE(Render_LessY(a, b));
  EXPECT_FALSE(Render_LessY(b, a));
}
