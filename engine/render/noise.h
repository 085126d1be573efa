#pragma once
// Smooth seeded 2-D gradient noise (OpenSimplex2) for camera shake.

#include <cstdint>

// The noise at (x, y) for a seed, in -1 .. 1; the same inputs always give
// the same value, and nearby points give nearby values.
float Noise_Simplex2(int64_t seed, double x, double y);
