#pragma once

#include <chrono>

#include "sim/devices/common/control.h"

namespace sim {

// The board's raw monotonic clock, with which its drivers stamp pulses and pictures. From
// world.json:
//   "clock_ppm"    how much it runs fast
//   "clock_since"  the UTC time from which it does
// Thread-safe.
class LocalClock {
 public:
  // What it reads at a UTC time within a few seconds of now.
  std::chrono::nanoseconds at(double utc);

 private:
  Switches world_{"world"};
};

}  // namespace sim
