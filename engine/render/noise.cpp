/*
 * Computes two-dimensional simplex-style gradient noise: the point is skewed onto a lattice, each
 * of the three corners of its cell adds a falloff-weighted dot product with a hashed gradient, and
 * the sum is clamped. The gradient table is built once from BASE_GRADIENTS and shared by all
 * calls, and the seed enters only through the hash.
 */
#include "engine/render/noise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr uint64_t PRIME_X = 0x5205402B9270C86Full;
constexpr uint64_t PRIME_Y = 0x598CD327003817B5ull;
constexpr uint64_t HASH_MULTIPLIER = 0x53A3F72DEEC546F5ull;
constexpr double SKEW = 0.366025403784439;
constexpr double UNSKEW = -0.21132486540518713;
constexpr double RSQUARED = 0.5;
constexpr int GRAD_EXPONENT = 7;
constexpr int GRAD_COUNT = 1 << GRAD_EXPONENT;
// Scales the summed contributions to about -1 .. 1.
constexpr double NORMALISER = 0.01001634121365712;

// 24 directions around the circle, repeated to fill the table.
constexpr double BASE_GRADIENTS[48] = {
    0.38268343236509,   0.923879532511287,  0.923879532511287,  0.38268343236509,   0.923879532511287,
    -0.38268343236509,  0.38268343236509,   -0.923879532511287, -0.38268343236509,  -0.923879532511287,
    -0.923879532511287, -0.38268343236509,  -0.923879532511287, 0.38268343236509,   -0.38268343236509,
    0.923879532511287,  0.130526192220052,  0.99144486137381,   0.608761429008721,  0.793353340291235,
    0.793353340291235,  0.608761429008721,  0.99144486137381,   0.130526192220051,  0.99144486137381,
    -0.130526192220051, 0.793353340291235,  -0.60876142900872,  0.608761429008721,  -0.793353340291235,
    0.130526192220052,  -0.99144486137381,  -0.130526192220052, -0.99144486137381,  -0.608761429008721,
    -0.793353340291235, -0.793353340291235, -0.608761429008721, -0.99144486137381,  -0.130526192220052,
    -0.99144486137381,  0.130526192220051,  -0.793353340291235, 0.608761429008721,  -0.608761429008721,
    0.793353340291235,  -0.130526192220052, 0.99144486137381,
};

const std::array<double, GRAD_COUNT * 2>& gradients() {
  static const std::array<double, GRAD_COUNT * 2> table = [] {
    std::array<double, GRAD_COUNT * 2> t{};
    // 256 doubles hold 128 gradient pairs; 48 is even, so i % 48 keeps each x next to its y.
    // Dividing here folds the output scaling into the table.
    for (size_t i = 0; i < t.size(); ++i) t[i] = BASE_GRADIENTS[i % 48] / NORMALISER;
    return t;
  }();
  return table;
}

double grad(uint64_t seed, uint64_t xp, uint64_t yp, double dx, double dy) {
  uint64_t hash = (seed ^ xp ^ yp) * HASH_MULTIPLIER;
  hash ^= hash >> (64 - GRAD_EXPONENT + 1);
  // The shift mixes high bits into the low ones, which pick an even index: a low byte of 0x37
  // gives gi 0x36 = 54, the pair at 54 and 55, which repeats BASE_GRADIENTS 6 and 7.
  size_t gi = (size_t)hash & (size_t)((GRAD_COUNT - 1) << 1);
  const auto& g = gradients();
  return g[gi] * dx + g[gi | 1] * dy;
}

}  // namespace

float Noise_Simplex2(int64_t seedSigned, double x, double y) {
  uint64_t seed = (uint64_t)seedSigned;
  double s = SKEW * (x + y);
  double xs = x + s, ys = y + s;
  double xf = std::floor(xs), yf = std::floor(ys);
  double xi = xs - xf, yi = ys - yf;
  // The cell corner enters the hash as a wrapping multiply by one prime per axis; the other
  // corners add that prime once per step along the axis.
  uint64_t xp = (uint64_t)(int64_t)xf * PRIME_X, yp = (uint64_t)(int64_t)yf * PRIME_Y;
  double t = (xi + yi) * UNSKEW;
  double dx0 = xi + t, dy0 = yi + t;
  double value = 0;
  double a0 = RSQUARED - dx0 * dx0 - dy0 * dy0;
  // A corner adds only while its falloff is positive, weighted by its fourth power. At (0, 0) the
  // offset is zero, so this term is 0 and a1 and a2 both come out near -0.167, giving 0 for any
  // seed.
  if (a0 > 0) value = (a0 * a0) * (a0 * a0) * grad(seed, xp, yp, dx0, dy0);
  // The far corner's falloff is got from a0 and t with constants rather than from its own offsets.
  double a1 = (2 * (1 + 2 * UNSKEW) * (1 / UNSKEW + 2)) * t + ((-2 * (1 + 2 * UNSKEW) * (1 + 2 * UNSKEW)) + a0);
  if (a1 > 0) {
    double dx1 = dx0 - (1 + 2 * UNSKEW), dy1 = dy0 - (1 + 2 * UNSKEW);
    value += (a1 * a1) * (a1 * a1) * grad(seed, xp + PRIME_X, yp + PRIME_Y, dx1, dy1);
  }
  double dx2, dy2;
  uint64_t xp2 = xp, yp2 = yp;
  // The third corner is the one on the side of the cell's diagonal where the point lies.
  if (dy0 > dx0) {
    dx2 = dx0 - UNSKEW;
    dy2 = dy0 - (UNSKEW + 1);
    yp2 += PRIME_Y;
  } else {
    dx2 = dx0 - (UNSKEW + 1);
    dy2 = dy0 - UNSKEW;
    xp2 += PRIME_X;
  }
  double a2 = RSQUARED - dx2 * dx2 - dy2 * dy2;
  if (a2 > 0) value += (a2 * a2) * (a2 * a2) * grad(seed, xp2, yp2, dx2, dy2);
  return (float)std::clamp(value, -1.0, 1.0);
}
