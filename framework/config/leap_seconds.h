#pragma once

#include "framework/config/cfg_json.h"

namespace qz {

// GPS time minus UTC as configured in "mcu.time.leapSecond", or 18. Every service asks here, so
// that IMU samples, lidar frames and photos share one time scale.
int cfg_leap_seconds();

// The same from a "nav" section that is already open.
int cfg_leap_seconds(const cfg_json_handle& nav_section);

}  // namespace qz
