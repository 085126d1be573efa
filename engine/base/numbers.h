#pragma once
// Conversions of numbers that come from outside (files, scripts, the command
// line) into the types the engine stores. A plain cast of a double that is
// NaN or out of the target's range is undefined behaviour; these saturate
// at the target's range instead, and NaN gives 0.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// Truncates toward zero; beyond the range of int64 gives its nearest end.
inline int64_t Float_ToInt64Saturated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return (int64_t)value;
}

// The same for an integer field of `size` bytes (1, 2, 4 or 8) and the given
// signedness. The result is the field's value as an int64 (an unsigned
// 64-bit field's maximum comes back as -1, its bit pattern).
inline int64_t Float_ToIntSaturated(double value, size_t size, bool isSigned) {
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  if (size >= 8) {
    if (isSigned) return Float_ToInt64Saturated(value);
    if (value <= 0) return 0;
    if (value >= 18446744073709551615.0) return (int64_t)std::numeric_limits<uint64_t>::max();
    return (int64_t)(uint64_t)value;
  }
  const int bits = (int)size * 8;
  const double lo = isSigned ? -std::ldexp(1.0, bits - 1) : 0;
  const double hi = isSigned ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
  return (int64_t)(value < lo ? lo : value > hi ? hi : value);
}

inline int32_t Float_ToInt32Saturated(double value) { return (int32_t)Float_ToIntSaturated(value, 4, true); }

// A double as a 32-bit float: finite values beyond its range become the
// largest float of their sign; infinities and NaN stay what they are.
inline float Float_Narrow(double value) {
  if (value > FLT_MAX) return value == INFINITY ? INFINITY : FLT_MAX;
  if (value < -FLT_MAX) return value == -INFINITY ? -INFINITY : -FLT_MAX;
  return (float)value;
}

// A colour channel given on the 0..255 scale: clamped, truncated; NaN is 0.
inline unsigned char Float_ToColorChannel(double value) {
  if (!(value > 0)) return 0;  // NaN too
  if (value >= 255) return 255;
  return (unsigned char)value;
}

// A colour channel given as a fraction 0..1: clamped, rounded to the nearest
// of 0..255; NaN is 0.
inline unsigned char Float_UnitToColorChannel(double value) {
  if (!(value > 0)) return 0;  // NaN too
  if (value >= 1) return 255;
  return (unsigned char)(value * 255.0 + 0.5);
}

// A fraction clamped to 0..1; NaN is 0.
inline float Float_ClampUnit(float value) { return std::isnan(value) ? 0 : value < 0 ? 0 : value > 1 ? 1 : value; }
