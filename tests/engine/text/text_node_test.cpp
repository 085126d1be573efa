// The text node without a window: the typewriter reveal and its event, the
// text copies, and the block's size and bounds.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/node_origin.h"
#include "engine/core/node_registry.h"
#include "engine/text/text_node.h"
#include "tests/engine/test_support.h"

namespace {

class TextNodeTest : public SceneTest {
 protected:
  TextNode* MakeText() {
    Node* node = Node_CreateByTypeName(&scene, "TextNode", nullptr);
    auto* t = Node_As<TextNode>(node);
    EXPECT_NE(t, nullptr);
    Subscribe(&t->onRevealed, &TextNodeTest::on_revealed, this);
    return t;
  }
  static void on_revealed(Node*, const EventValue&, GameContext*, void* self) {
    static_cast<TextNodeTest*>(self)->revealedCount++;
  }
  // Updates in steps of 0.1 s until the event; gives the steps it took, or
  // -1. (0.1 s at ten characters a second is exactly one in float.)
  int TenthsUntilRevealed(TextNode* t, int limit = 50) {
    for (int k = 1; k <= limit; ++k) {
      TextNode_Update(t, &ctx, 0.1f);
      if (revealedCount > 0) return k;
    }
    return -1;
  }
  int revealedCount = 0;
};

TEST_F(TextNodeTest, TheRevealCountsVisibleCharactersAndRaisesItsEventOnce) {
  struct Case {
    const char* text;
    int tenths;
  };
  const Case cases[] = {
      {"[color=red]Hi[/color]", 2},
      {"Hello", 5},
      {"a\nb", 2},  // the line break is not counted
      {"", 1},      // nothing to reveal: done on the first update
  };
  for (const Case& c : cases) {
    TextNode* t = MakeText();
    t->revealSpeed = 10;
    TextNode_SetText(t, c.text);
    revealedCount = 0;
    EXPECT_EQ(TenthsUntilRevealed(t), c.tenths) << c.text;
    EXPECT_TRUE(t->revealDone) << c.text;
    for (int k = 0; k < 5; ++k) TextNode_Update(t, &ctx, 0.1f);
    EXPECT_EQ(revealedCount, 1) << c.text;
  }
}

TEST_F(TextNodeTest, SettingTheTextRestartsTheRevealButKeepsTheClock) {
  TextNode* t = MakeText();
  t->revealSpeed = 10;
  TextNode_SetText(t, "Hi");
  TextNode_Update(t, &ctx, 1.0f);
  ASSERT_EQ(revealedCount, 1);
  TextNode_SetText(t, "Hello");
  EXPECT_EQ(t->revealed, 0);
  EXPECT_FALSE(t->revealDone);
  EXPECT_FLOAT_EQ(t->time, 1.0f);
  TextNode_Update(t, &ctx, 1.0f);
  EXPECT_EQ(revealedCount, 2);

  // Without a speed everything shows at once and nothing is raised.
  TextNode* quiet = MakeText();
  revealedCount = 0;
  TextNode_Update(quiet, &ctx, 10);
  EXPECT_EQ(revealedCount, 0);
  EXPECT_FALSE(quiet->revealDone);
}

TEST_F(TextNodeTest, SettingTheTextEveryFrameKeepsTheNodesMemoryFlat) {
  TextNode* t = MakeText();
  TextNode_SetText(t, "Score: 0");
  const size_t before = Arena_Used(&t->allocator.arena);
  for (int i = 0; i < 100000; ++i) TextNode_SetText(t, "Score: " + std::to_string(i));
  EXPECT_EQ(t->text, "Score: 99999");
  EXPECT_EQ(t->text.data()[t->text.size()], '\0');
  EXPECT_EQ(Arena_Used(&t->allocator.arena), before);

  // A longer text grows the copy once; its own tail can be set again.
  TextNode_SetText(t, std::string(200, 'x') + "tail");
  TextNode_SetText(t, t->text.substr(200));
  EXPECT_EQ(t->text, "tail");
}

TEST_F(TextNodeTest, TheBlocksSizeAndBoundsComeFromItsLayout) {
  TextNode* t = MakeText();
  TextNode_SetText(t, "abcd");  // no window: 0.55 x 24 pixels a character
  t->globalPosition = Vector2{100, 50};
  t->globalScale = Vector2{0, 1};  // x scale 0 counts as 1
  Vector2 size = Node_OriginSize(t, &ctx);
  EXPECT_FLOAT_EQ(size.x, 4 * 13.2f);
  EXPECT_FLOAT_EQ(size.y, 24);
  Rectangle r{};
  ASSERT_TRUE(Node_RenderBounds(t, &r));
  EXPECT_FLOAT_EQ(r.x, 100 - 0.5f * 4 * 13.2f);  // centred on the default pivot
  EXPECT_FLOAT_EQ(r.y, 50 - 12);
  EXPECT_FLOAT_EQ(r.width, 4 * 13.2f);
  t->globalScale = Vector2{2, 1};
  t->pivot = Vector2{0, 0};
  ASSERT_TRUE(Node_RenderBounds(t, &r));
  EXPECT_FLOAT_EQ(r.x, 100);
  EXPECT_FLOAT_EQ(r.height, 48);
}

}  // namespace
