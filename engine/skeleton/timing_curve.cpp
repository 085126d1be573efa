#include "engine/skeleton/timing_curve.h"

#include <cmath>

namespace {

// One coordinate of the cubic with end points 0 and 1 and control values a, b.
float bezier(float a, float b, float t) {
  float u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

float bezier_slope(float a, float b, float t) {
  float u = 1 - t;
  return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

// Clamped to 0…1, NaN becoming 0.
float clamp_to_unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

}  // namespace

float Curve_Eval(float x1, float y1, float x2, float y2, float x) {
  // Progress outside the curve's span stays at its ends; the control points'
  // x must stay inside it for x(t) to be solvable, their y may overshoot.
  x = clamp_to_unit(x);
  x1 = clamp_to_unit(x1);
  x2 = clamp_to_unit(x2);
  float t = x;
  for (int i = 0; i < 8; ++i) {
    float slope = bezier_slope(x1, x2, t);
    if (std::fabs(slope) < 1e-5f) break;
    t = clamp_to_unit(t - (bezier(x1, x2, t) - x) / slope);
  }
  if (!(std::fabs(bezier(x1, x2, t) - x) <= 1e-4f)) {  // NaN falls back too
    float lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 30; ++i) {
      t = (lo + hi) / 2;
      if (bezier(x1, x2, t) < x) lo = t;
      else hi = t;
    }
  }
  return bezier(y1, y2, t);
}
