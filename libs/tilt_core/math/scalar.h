// Single-precision constants, conversions and approximations.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace qz::tilt {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kRadPerDeg = 0.017453292f;
inline constexpr float kDegPerRad = 57.29578f;
inline constexpr float kEpsilon = std::numeric_limits<float>::epsilon();

constexpr float radians(float deg) { return deg * kRadPerDeg; }
constexpr float degrees(float rad) { return rad * kDegPerRad; }
constexpr float sq(float v) { return v * v; }
inline bool is_zero(double v) { return std::abs(v) < kEpsilon; }

// Toward zero into 32 bits of the target's signedness, saturating, with 0 for NaN. A narrower
// target keeps the low bits.
template <std::integral Target>
Target truncated(double value) {
  using Wide = std::conditional_t<std::is_signed_v<Target>, std::int32_t, std::uint32_t>;
  using Limits = std::numeric_limits<Wide>;
  if (std::isnan(value)) return 0;
  return static_cast<Target>(
      static_cast<Wide>(std::clamp<double>(value, Limits::min(), Limits::max())));
}

// NaN gives 0 in the first two and the middle of the range in the third.
float safe_asin(float v);
float safe_sqrt(float v);
float constrain_float(float amt, float low, float high);

constexpr std::int16_t constrain_int16(std::int16_t amt, std::int16_t low, std::int16_t high) {
  return std::clamp(amt, low, high);
}
constexpr std::int32_t constrain_int32(std::int32_t amt, std::int32_t low, std::int32_t high) {
  return std::clamp(amt, low, high);
}

inline float root_sum_sq2(float a, float b) { return std::sqrt(sq(a) + sq(b)); }
inline float root_sum_sq3(float a, float b, float c) { return std::sqrt(sq(a) + sq(b) + sq(c)); }

// Within 0.1 %; about 4e-20 for 0.
float fast_sqrtf(float x);
// For |v| up to 1.
float fast_atan(float v);
float fast_atan2(float y, float x);

float wrap_2PI(float r);  // [0, 2 pi)
float wrap_PI(float r);   // (-pi, pi]
// These add or take off one turn at most.
float wrap_360(float d);
float wrap_180(float d);

// 1 for a power of 0 or less.
float pow_int(float x, int n);

}  // namespace qz::tilt
