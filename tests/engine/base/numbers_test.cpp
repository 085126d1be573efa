/*
 * Checks the numeric conversion helpers: double-to-integer conversion that saturates at a field's
 * byte width and signedness, double-to-float narrowing, and the two colour-channel conversions.
 * Each group is a table of inputs with the result expected for each.
 */
#include "engine/base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// One conversion case: the source double, the field size in bytes, whether the field is signed,
// and the expected result held in an int64_t.
struct IntCase {
  double value;
  size_t size;
  bool isSigned;
  int64_t expected;
};

// Values truncate toward zero and clamp to the field's range, and NaN gives 0. An unsigned 8-byte
// field clamps 1e300 to all bits set, which reads back as -1 in int64_t. 1e19 fits unsigned 64
// bits and is kept exactly.
TEST(Numbers, IntegersTruncateAndSaturateAtTheFieldsRange) {
  const IntCase cases[] = {
      {7.9, 4, true, 7},          {-7.9, 4, true, -7},         {1e30, 4, true, INT32_MAX},
      {-1e30, 4, true, INT32_MIN}, {NaN, 4, true, 0},          {300, 1, true, 127},
      {-300, 1, true, -128},      {300, 1, false, 255},        {-5, 2, false, 0},
      {Inf, 8, true, INT64_MAX},  {-Inf, 8, true, INT64_MIN},  {1e300, 8, true, INT64_MAX},
      {NaN, 8, true, 0},          {1e300, 8, false, -1},       {-1, 8, false, 0},
      {1e19, 8, false, (int64_t)10000000000000000000ull},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(Float_ToIntSaturated(c.value, c.size, c.isSigned), c.expected)
        << c.value << " into " << c.size << (c.isSigned ? " signed" : " unsigned");
  }
  EXPECT_EQ(Float_ToInt64Saturated(-2.5), -2);
  EXPECT_EQ(Float_ToInt64Saturated(NaN), 0);
  // 9.3e18 is above INT64_MAX (about 9.22e18), so the result saturates instead of overflowing.
  EXPECT_EQ(Float_ToInt64Saturated(9.3e18), INT64_MAX);
  EXPECT_EQ(Float_ToInt32Saturated(-3e9), INT32_MIN);
}

// Finite doubles beyond float range clamp to ±FLT_MAX instead of becoming infinite. Infinities
// stay infinite and NaN stays NaN.
TEST(Numbers, NarrowingKeepsFloatsFinitePastTheirRange) {
  EXPECT_EQ(Float_Narrow(1e300), FLT_MAX);
  EXPECT_EQ(Float_Narrow(-1e300), -FLT_MAX);
  EXPECT_EQ(Float_Narrow(Inf), INFINITY);
  EXPECT_EQ(Float_Narrow(-Inf), -INFINITY);
  EXPECT_TRUE(std::isnan(Float_Narrow(NaN)));
  EXPECT_EQ(Float_Narrow(0.5), 0.5f);
}

// Float_ToColorChannel truncates a 0-255 value (12.7 gives 12). Float_UnitToColorChannel scales
// 0-1 by 255 and rounds (0.5 gives 128, 0.2 gives 51). Both clamp to 0-255 and map NaN to 0.
TEST(Numbers, ColourChannelsClampAndTakeNaNAsZero) {
  const struct {
    double value;
    unsigned char scale255, unit;
  } cases[] = {
      {NaN, 0, 0},   {-Inf, 0, 0},      {Inf, 255, 255}, {-3, 0, 0},    {0.5, 0, 128},
      {1, 1, 255},   {12.7, 12, 255},   {254.9, 254, 255}, {300, 255, 255}, {0.2, 0, 51},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Float_ToColorChannel(c.value), c.scale255) << c.value;
    EXPECT_EQ(Float_UnitToColorChannel(c.value), c.unit) << c.value;
  }
}

}  // namespace
