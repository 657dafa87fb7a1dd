/*
 * Provides scalar helpers that bound their input, approximate costly functions, or wrap angles.
 * They keep no state. The radian wraps accept any number of turns through fmod, whereas the degree
 * wraps make a single correction.
 */
#include "libs/tilt_core/math/scalar.h"

#include <bit>

namespace qz::tilt {

float safe_asin(float v) {
  if (std::isnan(v)) return 0;
  return std::abs(v) >= 1 ? std::copysign(kPi / 2, v) : std::asin(v);
}

float safe_sqrt(float v) { return v >= 0 ? std::sqrt(v) : 0; }

float constrain_float(float amt, float low, float high) {
  return std::isnan(amt) ? (low + high) / 2 : std::clamp(amt, low, high);
}

// For 4 the guess is about 1.9641, and the step gives (2.0366 + 1.9641) / 2 = 2.0003.
float fast_sqrtf(float x) {
  // Halving the bit pattern halves the exponent; one Newton step refines that.
  const float guess = std::bit_cast<float>((std::bit_cast<std::uint32_t>(x) + 0x3F76CF62) >> 1);
  return 0.5f * (x / guess + guess);
}

float fast_atan(float v) { return v * (1.6867629f + 0.43784973f * sq(v)) / (1.6867633f + sq(v)); }

float fast_atan2(float y, float x) {
  if (x == 0) return y == 0 ? 0 : std::copysign(kPi / 2, y);
  const float z = y / x;
  // Two formulas split at |z| = 1. For y = 1 and x = -1, z is -1 and the second gives pi / 2 + 1 /
  // 1.28 = 2.352, against the exact 2.356.
  if (std::abs(z) < 1) {
    const float angle = z / (1 + 0.28f * sq(z));
    if (x > 0) return angle;
    return y < 0 ? angle - kPi : angle + kPi;
  }
  const float angle = kPi / 2 - z / (sq(z) + 0.28f);
  return y < 0 ? angle - kPi : angle;
}

float wrap_2PI(float r) {
  const float rest = std::fmod(r, 2 * kPi);
  // fmod keeps the sign of its argument, so a negative rest needs one more turn.
  return rest < 0 ? rest + 2 * kPi : rest;
}

float wrap_PI(float r) {
  const float rest = wrap_2PI(r);
  return rest > kPi ? rest - 2 * kPi : rest;
}

float wrap_360(float d) {
  if (d > 360) return d - 360;
  return d < 0 ? d + 360 : d;
}

float wrap_180(float d) {
  if (d > 180) return d - 360;
  return d < -180 ? d + 360 : d;
}

float pow_int(float x, int n) {
  float power = 1;
  for (int i = 0; i < n; ++i) power *= x;
  return power;
}

}  // namespace qz::tilt
