// Easing curves and bezier timing curves: the ends, the clamping of the
// progress, a few values inside, and names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/skeleton/timing_curve.h"
#include "engine/sprites/ease.h"

namespace {

TEST(Ease, EveryCurveRunsFromZeroToOneAndClampsItsProgress) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < EASE_COUNT; ++i) {
    Ease ease = (Ease)i;
    EXPECT_FLOAT_EQ(Ease_Apply(ease, 0), 0) << EASE_NAMES[i];
    EXPECT_NEAR(Ease_Apply(ease, 1), 1, 1e-6) << EASE_NAMES[i];
    EXPECT_FLOAT_EQ(Ease_Apply(ease, -3), Ease_Apply(ease, 0)) << EASE_NAMES[i];
    EXPECT_FLOAT_EQ(Ease_Apply(ease, 7), Ease_Apply(ease, 1)) << EASE_NAMES[i];
    EXPECT_FLOAT_EQ(Ease_Apply(ease, nan), 0) << EASE_NAMES[i];
    bool known = false;
    EXPECT_EQ(Ease_Parse(EASE_NAMES[i], &known), ease);
    EXPECT_TRUE(known);
  }
  EXPECT_FLOAT_EQ(Ease_Apply(Ease::Constant, 0.999f), 0);
  EXPECT_FLOAT_EQ(Ease_Apply((Ease)200, 0.3f), 0.3f);  // outside the enumeration: linear
}

TEST(Ease, ValuesInsideTheRange) {
  struct Case {
    Ease ease;
    float x;
    float want;
  };
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.25f},       {Ease::In_Quad, 0.5f, 0.25f},
      {Ease::Out_Quad, 0.5f, 0.75f},      {Ease::In_Out_Cubic, 0.25f, 0.0625f},
      {Ease::In_Sine, 0.5f, 0.29289323f}, {Ease::Out_Bounce, 0.5f, 0.765625f},
      {Ease::In_Expo, 0.5f, 0.03125f},    {Ease::Constant, 0.5f, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(Ease_Apply(c.ease, c.x), c.want, 1e-5) << EASE_NAMES[(int)c.ease];
  // The back curves undershoot, the elastic ones overshoot.
  EXPECT_LT(Ease_Apply(Ease::In_Back, 0.2f), 0);
  EXPECT_GT(Ease_Apply(Ease::Out_Back, 0.8f), 1);
  EXPECT_GT(Ease_Apply(Ease::Out_Elastic, 0.1f), 1);
}

TEST(Ease, NamesAreExactAndLowerCase) {
  bool known = true;
  EXPECT_EQ(Ease_Parse("In_sine", &known), Ease::Linear);
  EXPECT_FALSE(known);
  EXPECT_EQ(Ease_Parse("", &known), Ease::Linear);
  EXPECT_FALSE(known);
}

TEST(Curve, StraightControlPointsAreLinearAndEaseInOutIsSymmetric) {
  for (float x : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f}) {
    EXPECT_NEAR(Curve_Eval(0, 0, 1, 1, x), x, 1e-4) << x;
    EXPECT_NEAR(Curve_Eval(0.25f, 0.25f, 0.75f, 0.75f, x), x, 1e-4) << x;
  }
  float a = Curve_Eval(0.42f, 0, 0.58f, 1, 0.3f);
  float b = Curve_Eval(0.42f, 0, 0.58f, 1, 0.7f);
  EXPECT_NEAR(a + b, 1, 1e-4);
  EXPECT_LT(a, 0.3f);
  // Control points that make x flat at the start still give a curve that
  // rises monotonically to 1.
  float previous = 0;
  for (float x = 0.05f; x <= 1; x += 0.05f) {
    float y = Curve_Eval(1, 0, 1, 1, x);
    EXPECT_GE(y, previous) << x;
    previous = y;
  }
  EXPECT_NEAR(Curve_Eval(1, 0, 1, 1, 1), 1, 1e-4);
}

}  // namespace
