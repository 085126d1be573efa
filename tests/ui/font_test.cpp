// The text procedures without a window: nothing is drawn or loaded, and
// measuring falls back to an estimate from the byte count.
#include "ui/font.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/zarn_bridge.h"

namespace ui {
namespace {

TEST(UiFontHeadless, SizesNormalise) {
  struct Case {
    float size;
    bool clamp;
    float expected;
  };
  const Case cases[] = {{0, true, 18},   {-3, true, 18},  {NAN, true, 18}, {8.4f, true, 8},  {8.5f, true, 9},
                        {100, true, 72}, {3, true, 8},    {100, false, 100}, {2.5f, false, 3}, {0.5f, false, 1}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeFontSize(c.size, c.clamp), c.expected) << c.size;
}

TEST(UiFontHeadless, WithoutAWindowNothingLoads) {
  ASSERT_FALSE(IsWindowReady());
  EXPECT_EQ(GetFont(18).baseSize, guiFont.baseSize);
  const Vector2 m = MeasureText("abcd", 20);
  EXPECT_FLOAT_EQ(m.x, 44);
  EXPECT_FLOAT_EQ(m.y, 20);
  EXPECT_FLOAT_EQ(MeasureText("abcd", 100).x, 220);
  EXPECT_FLOAT_EQ(MeasureText("abcd", 100).y, 100);
  // The engine needs a window: set-up only records the path.
  Fonts_Startup("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf");
  EXPECT_FALSE(zarn::zarnEngine.loaded);
  EXPECT_EQ(fontPath, "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf");
  EXPECT_FLOAT_EQ(MeasureTextStr("abcd", 20).x, 44);
  EXPECT_FLOAT_EQ(MeasureTextStr("", 18).x, 0);
  EXPECT_FLOAT_EQ(MeasureTextStr("", 18).y, 18);
  DrawText("abcd", 0, 0, 20, WHITE);
  DrawTextStr("abcd", 0, 0, 20, WHITE);
  Fonts_Shutdown();
  Fonts_Shutdown();
}

}  // namespace
}  // namespace ui
