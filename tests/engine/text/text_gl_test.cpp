// Engine text drawn through OpenGL (a hidden window; a virtual X server in
// CI): the pixels read back show markup colours, the typewriter prefix, the
// block's place on its pivot and both normal and distance-field fonts.

#include <gtest/gtest.h>

#include "engine/core/node_registry.h"
#include "engine/text/text_font.h"
#include "engine/text/text_node.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int TEXT_W = 200, TEXT_H = 100;
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextGlTest : public GlSceneTest<TEXT_W, TEXT_H> {
 protected:
  TextNode* Text(const char* text, const char* font = "") {
    auto* t = static_cast<TextNode*>(Node_CreateByTypeName(scene, "TextNode", nullptr));
    TextNode_SetText(t, text);
    t->font = Node_CopyString(t, font);
    t->fontSize = 32;
    t->position = Vector2{100, 50};
    return t;
  }
  void Draw(float dt = 0) {
    UnloadImage(picture);
    picture = FrameImage(dt);
  }
  void TearDown() override {
    UnloadImage(picture);
    picture = {};
    GlSceneTest::TearDown();
  }
  // Lit pixels of a kind and their box.
  struct Lit {
    int count = 0;
    int x0 = TEXT_W, y0 = TEXT_H, x1 = -1, y1 = -1;
  };
  template <typename F>
  Lit Find(F match) {
    Lit lit;
    for (int y = 0; y < TEXT_H; ++y)
      for (int x = 0; x < TEXT_W; ++x)
        if (match(GetImageColor(picture, x, y))) {
          ++lit.count;
          lit.x0 = std::min(lit.x0, x), lit.y0 = std::min(lit.y0, y);
          lit.x1 = std::max(lit.x1, x), lit.y1 = std::max(lit.y1, y);
        }
    return lit;
  }
  static bool red(Color c) { return c.r > 150 && c.g < 100 && c.b < 100; }
  static bool white(Color c) { return c.r > 150 && c.g > 150 && c.b > 150; }
  Image picture{};
};

TEST_F(TextGlTest, MarkupColoursAndTheRevealedPrefixAreDrawn) {
  TextNode* t = Text("[color=red]H[/color]H");
  Draw();
  Lit r = Find(red), w = Find(white);
  ASSERT_GT(r.count, 10);
  ASSERT_GT(w.count, 10);
  EXPECT_LT(r.x1, w.x0);  // the red H comes first
  // Centred on the node's position by the default pivot.
  EXPECT_NEAR((r.x0 + w.x1) / 2.0, 100, 4);
  EXPECT_NEAR((r.y0 + r.y1) / 2.0, 50, 6);

  t->revealSpeed = 10;
  TextNode_SetText(t, "[color=red]H[/color]H");
  Draw();
  EXPECT_EQ(Find(red).count + Find(white).count, 0);  // nothing revealed yet
  Draw(0.1f);  // the update reveals one character before the drawing
  EXPECT_GT(Find(red).count, 10);
  EXPECT_EQ(Find(white).count, 0);
}

TEST_F(TextGlTest, ProjectFontsDrawInsideTheirBoundsNormalAndSdf) {
  for (bool sdf : {false, true}) {
    TextNode* t = Text("Wide", DEJAVU);
    t->sdf = sdf;
    Draw();
    Text_Font* font = Text_GetFont(DEJAVU, 32, sdf, &game->gameContext);
    EXPECT_FALSE(font->useUIFont) << sdf;
    EXPECT_EQ(font->sdf, sdf);
    EXPECT_EQ(font->baseSize, sdf ? 48 : 32);
    Shader shader{};
    EXPECT_EQ(Text_SdfShader(&shader), sdf);
    Lit w = Find(white);
    ASSERT_GT(w.count, 50) << sdf;
    Rectangle b{};
    ASSERT_TRUE(Node_RenderBounds(t, &b));
    EXPECT_GE(w.x0, b.x - 2) << sdf;
    EXPECT_LE(w.x1, b.x + b.width + 2) << sdf;
    EXPECT_GE(w.y0, b.y - 2) << sdf;
    EXPECT_LE(w.y1, b.y + b.height + 2) << sdf;
    EXPECT_GT(w.x1 - w.x0, b.width * 0.8f) << sdf;  // the glyphs fill the block's width
    t->enabled = false;  // out of the next picture
  }
}

}  // namespace
