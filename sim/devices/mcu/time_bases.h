#pragma once

#include <cmath>

#include "sim/devices/common/control.h"
#include "sim/devices/common/gps_time.h"

namespace sim {

// One instant on the microcontroller's two clocks.
struct TimeBases {
  TimeBases(std::int64_t utc_ms, Switches& switches)
      : real(switches.flag("no_gnss_time") ? GpsInstant{} : to_gps(utc_ms)),
        fake(to_gps(utc_ms + std::llround(switches.number("fake_offset") * 1000))) {}

  GpsInstant real;
  GpsInstant fake;
};

}  // namespace sim
