/*
 * Factors that turn degrees and arc-seconds into radians, plus gravity and Earth radius in SI.
 */
#pragma once

#include <numbers>

namespace qz::inclino {

inline constexpr double kDegree = std::numbers::pi / 180;
inline constexpr double kArcSecond = kDegree / 3600;
inline constexpr double kStandardGravity = 9.80665;
inline constexpr double kEarthRadius = 6378137;  // at the equator

}  // namespace qz::inclino
