/*
 * Splits a UTC time into GPS week and millisecond, for times from the GPS epoch on.
 */
#pragma once

#include <cstdint>

#include "framework/util/clock.h"

namespace sim {

struct GpsInstant {
  double second() const { return static_cast<double>(millisecond) / 1000; }

  std::uint32_t week = 0;
  std::uint32_t millisecond = 0;  // of the week
};

inline GpsInstant to_gps(std::int64_t utc_ms) {
  constexpr std::int64_t kWeekMs = qz::kSecondsPerWeek * 1000;
  // Leap seconds are added because GPS time runs ahead of UTC by them.
  const std::int64_t ms = utc_ms + (qz::kDefaultLeapSeconds - qz::kGpsEpochUnixSeconds) * 1000;
  return {static_cast<std::uint32_t>(ms / kWeekMs), static_cast<std::uint32_t>(ms % kWeekMs)};
}

}  // namespace sim
