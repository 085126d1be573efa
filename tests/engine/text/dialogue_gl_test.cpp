// The dialogue box drawn through OpenGL (a hidden window; a virtual X server
// in CI): the panel where the node stands, the speaker over the line, the
// typed prefix and the hopping continue marker.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/node_registry.h"
#include "engine/text/dialogue_node.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int DIALOGUE_W = 400, DIALOGUE_H = 300;
constexpr Color GREY{128, 128, 128, 255};

class DialogueGlTest : public GlSceneTest<DIALOGUE_W, DIALOGUE_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    d = static_cast<DialogueNode*>(Node_CreateByTypeName(scene, "DialogueNode", nullptr));
    ASSERT_NE(d, nullptr);
    d->position = Vector2{20, 40};
    d->size = Vector2{300, 120};
    const Dialogue_Line line{"Ann", "HHHH", ""};
    DialogueNode_Show(d, {&line, 1});
  }
  void TearDown() override {
    UnloadImage(picture);
    GlSceneTest::TearDown();
  }
  // The box alone over grey.
  void Draw() {
    BeginTextureMode(target);
    ClearBackground(GREY);
    DialogueNode_Render(d, &game->gameContext);
    EndTextureMode();
    UnloadImage(picture);
    picture = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&picture);
  }
  static bool Near(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 40; }
  Color At(int x, int y) { return GetImageColor(picture, x, y); }
  // How many pixels are near a colour, and the lowest row with one.
  int Count(Color want, int* lowest = nullptr) {
    int n = 0;
    for (int y = 0; y < DIALOGUE_H; ++y)
      for (int x = 0; x < DIALOGUE_W; ++x)
        if (Near(At(x, y), want)) {
          ++n;
          if (lowest) *lowest = y;
        }
    return n;
  }
  bool Dark(int x, int y) { return At(x, y).r < 60; }  // the panel over grey

  DialogueNode* d = nullptr;
  Image picture{};
};

TEST_F(DialogueGlTest, ThePanelStandsAtTheGlobalPositionElseTheLocalOne) {
  struct Case {
    Vector2 global;
    int x, y;  // the box's top left
  };
  const Case cases[] = {{{0, 0}, 20, 40}, {{60, 100}, 60, 100}};
  for (const Case& c : cases) {
    d->globalPosition = c.global;
    Draw();
    EXPECT_TRUE(Dark(c.x + 10, c.y + 110)) << c.x;
    EXPECT_TRUE(Dark(c.x + 290, c.y + 10)) << c.x;
    EXPECT_EQ(At(c.x - 4, c.y + 60).r, 128) << c.x;
    EXPECT_EQ(At(c.x + 304, c.y + 60).r, 128) << c.x;
    EXPECT_EQ(At(c.x + 150, c.y + 124).r, 128) << c.x;
  }
  // A closed dialogue and the Subtitles mode draw no box.
  d->globalPosition = Vector2{0, 0};
  d->mode = Dialogue_Mode::Subtitles;
  Draw();
  EXPECT_EQ(At(30, 150).r, 128);
  d->mode = Dialogue_Mode::Box;
  DialogueNode_Close(d, nullptr);
  Draw();
  EXPECT_EQ(At(30, 150).r, 128);
}

TEST_F(DialogueGlTest, TheSpeakerTheTypedPrefixAndTheContinueMarker) {
  // Nothing typed yet: the speaker shows, the line does not, and no marker.
  Draw();
  int speakerBottom = -1;
  EXPECT_GT(Count(d->speakerColor, &speakerBottom), 20);
  EXPECT_EQ(Count(d->textColor), 0);
  EXPECT_EQ(Count(d->borderColor) > 0, true) << "the border";
  const int borderOnly = Count(d->borderColor);

  d->revealed = 2;
  Draw();
  const int half = Count(d->textColor);
  EXPECT_GT(half, 20);

  DialogueNode_Advance(d, nullptr);  // the whole line, and the marker
  Draw();
  int textBottom = -1;
  EXPECT_GT(Count(d->textColor, &textBottom), half * 3 / 2);
  EXPECT_GT(textBottom, speakerBottom) << "the line is under the speaker";
  EXPECT_GT(Count(d->borderColor), borderOnly + 20) << "the marker";
  // The marker's tip, (300, 140) at first, is 3 pixels lower every other
  // third of a second.
  EXPECT_TRUE(Near(At(294, 137), d->borderColor));
  EXPECT_FALSE(Near(At(294, 141), d->borderColor));
  d->time = 0.4f;
  Draw();
  EXPECT_TRUE(Near(At(294, 141), d->borderColor));
}

}  // namespace
