/*
 * Pairs a GPS week with its second and flattens both into continuous seconds.
 */
#pragma once

#include <cstdint>

#include "framework/util/clock.h"

namespace qz::nav {

// A GPS time.
struct WeekTime {
  double absolute_s() const { return static_cast<double>(week) * kSecondsPerWeek + second; }

  std::uint32_t week = 0;
  double second = 0;
};

}  // namespace qz::nav
