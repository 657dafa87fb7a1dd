#pragma once

#include "framework/util/result.h"

namespace qz {

// Starts a thread that samples the lidar's supply for good and logs when it is under 10 V.
Result laser_power_monitor_init();

}  // namespace qz
