/*
 * Maps easing curve names to the Ease enum and evaluates each curve on a progress value.
 * TOVEK_ENUM registers the members, and EASE_NAMES gives each its lowercase name in the same
 * order, because Ease_Parse turns a matching index straight into the enum value. Ease_Apply clamps
 * its input to [0, 1] before choosing the curve, though some curves go beyond that range in their
 * output.
 */
#include "engine/sprites/ease.h"

#include <cmath>

TOVEK_ENUM(Ease, TOVEK_MEMBER(Ease, Linear), TOVEK_MEMBER(Ease, In_Sine), TOVEK_MEMBER(Ease, Out_Sine),
           TOVEK_MEMBER(Ease, In_Out_Sine), TOVEK_MEMBER(Ease, In_Quad), TOVEK_MEMBER(Ease, Out_Quad),
           TOVEK_MEMBER(Ease, In_Out_Quad), TOVEK_MEMBER(Ease, In_Cubic), TOVEK_MEMBER(Ease, Out_Cubic),
           TOVEK_MEMBER(Ease, In_Out_Cubic), TOVEK_MEMBER(Ease, In_Quart), TOVEK_MEMBER(Ease, Out_Quart),
           TOVEK_MEMBER(Ease, In_Out_Quart), TOVEK_MEMBER(Ease, In_Expo), TOVEK_MEMBER(Ease, Out_Expo),
           TOVEK_MEMBER(Ease, In_Out_Expo), TOVEK_MEMBER(Ease, In_Back), TOVEK_MEMBER(Ease, Out_Back),
           TOVEK_MEMBER(Ease, In_Out_Back), TOVEK_MEMBER(Ease, In_Elastic), TOVEK_MEMBER(Ease, Out_Elastic),
           TOVEK_MEMBER(Ease, In_Out_Elastic), TOVEK_MEMBER(Ease, In_Bounce), TOVEK_MEMBER(Ease, Out_Bounce),
           TOVEK_MEMBER(Ease, In_Out_Bounce), TOVEK_MEMBER(Ease, Constant))

const char* const EASE_NAMES[EASE_COUNT] = {
    "linear",    "in_sine",     "out_sine",  "in_out_sine",    "in_quad",    "out_quad",    "in_out_quad",
    "in_cubic",  "out_cubic",   "in_out_cubic", "in_quart",    "out_quart",  "in_out_quart", "in_expo",
    "out_expo",  "in_out_expo", "in_back",   "out_back",       "in_out_back", "in_elastic", "out_elastic",
    "in_out_elastic", "in_bounce", "out_bounce", "in_out_bounce", "constant",
};

// Matching is exact and case-sensitive: "Linear" is not found, so the result is Linear with known
// set to false.
Ease Ease_Parse(std::string_view name, bool* known) {
  for (int i = 0; i < EASE_COUNT; ++i) {
    if (name == EASE_NAMES[i]) {
      if (known) *known = true;
      return (Ease)i;
    }
  }
  if (known) *known = false;
  return Ease::Linear;
}

float bounce_out(float x) {
  const float n = 7.5625f;
  if (x < 0.36363637f) return n * x * x;
  if (x < 0.72727275f) {
    x -= 0.54545456f;
    return n * x * x + 0.75f;
  }
  if (x < 0.90909094f) {
    x -= 0.8181818f;
    return n * x * x + 0.9375f;
  }
  x -= 0.95454544f;
  return n * x * x + 0.984375f;
}

float Ease_Apply(Ease ease, float x) {
  const float c1 = 1.70158f, c2 = 2.5949094f, c3 = 2.70158f, c4 = 2.0943952f, c5 = 1.3962634f, pi = 3.1415927f;
  // Clamping works on comparisons: 1.5 gives 1 and -0.2 gives 0, and NaN fails x > 0, so it gives
  // 0.
  float t = x > 0 ? (x < 1 ? x : 1.0f) : 0.0f;  // NaN gives 0
  auto p2 = [](float v) { return v * v; };
  auto p3 = [](float v) { return v * v * v; };
  auto p4 = [](float v) { return v * v * v * v; };
  switch (ease) {
    case Ease::In_Sine: return 1 - cosf(t * pi / 2);
    case Ease::Out_Sine: return sinf(t * pi / 2);
    case Ease::In_Out_Sine: return -(cosf(pi * t) - 1) / 2;
    case Ease::In_Quad: return p2(t);
    case Ease::Out_Quad: return 1 - p2(1 - t);
    // The halves meet at 0.5 and mirror each other: t = 0.25 gives 2 × 0.0625 = 0.125, and t =
    // 0.75 gives 1 - 0.25 / 2 = 0.875.
    case Ease::In_Out_Quad: return t < 0.5f ? 2 * p2(t) : 1 - p2(2 - 2 * t) / 2;
    case Ease::In_Cubic: return p3(t);
    case Ease::Out_Cubic: return 1 - p3(1 - t);
    case Ease::In_Out_Cubic: return t < 0.5f ? 4 * p3(t) : 1 - p3(2 - 2 * t) / 2;
    case Ease::In_Quart: return p4(t);
    case Ease::Out_Quart: return 1 - p4(1 - t);
    case Ease::In_Out_Quart: return t < 0.5f ? 8 * p4(t) : 1 - p4(2 - 2 * t) / 2;
    // exp2f(-10) is about 0.001, not 0, so the endpoint is special-cased to start exactly at 0.
    case Ease::In_Expo: return t == 0 ? 0 : exp2f(10 * t - 10);
    case Ease::Out_Expo: return t == 1 ? 1 : 1 - exp2f(-10 * t);
    case Ease::In_Out_Expo:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? exp2f(20 * t - 10) / 2 : (2 - exp2f(10 - 20 * t)) / 2;
    // The result leaves [0, 1]: t = 0.5 gives 2.70158 × 0.125 - 1.70158 × 0.25, about -0.088.
    case Ease::In_Back: return c3 * p3(t) - c1 * p2(t);
    case Ease::Out_Back: return 1 + c3 * p3(t - 1) + c1 * p2(t - 1);
    case Ease::In_Out_Back:
      return t < 0.5f ? p2(2 * t) * ((c2 + 1) * 2 * t - c2) / 2
                      : (p2(2 * t - 2) * ((c2 + 1) * (2 * t - 2) + c2) + 2) / 2;
    case Ease::In_Elastic:
      // Endpoints are returned as they are, so each elastic curve starts and ends exactly at 0 and
      // 1.
      if (t == 0 || t == 1) return t;
      return -exp2f(10 * t - 10) * sinf((10 * t - 10.75f) * c4);
    case Ease::Out_Elastic:
      if (t == 0 || t == 1) return t;
      return exp2f(-10 * t) * sinf((10 * t - 0.75f) * c4) + 1;
    case Ease::In_Out_Elastic:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? -(exp2f(20 * t - 10) * sinf((20 * t - 11.125f) * c5)) / 2
                      : exp2f(10 - 20 * t) * sinf((20 * t - 11.125f) * c5) / 2 + 1;
    case Ease::In_Bounce: return 1 - bounce_out(1 - t);
    case Ease::Out_Bounce: return bounce_out(t);
    // Each half uses bounce_out on a doubled range, so the curve reaches 0.5 at t = 0.5.
    case Ease::In_Out_Bounce: return t < 0.5f ? (1 - bounce_out(1 - 2 * t)) / 2 : (1 + bounce_out(2 * t - 1)) / 2;
    // Holds at 0 for the whole range and jumps to 1 only when t reaches 1.
    case Ease::Constant: return t < 1 ? 0.0f : 1.0f;
    // Linear, and any value without a case, returns the clamped t.
    default: return t;
  }
}
