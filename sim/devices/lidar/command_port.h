#pragma once

#include <stop_token>

#include "sim/devices/lidar/firmware.h"

namespace sim {

// Serves the TCP command port, one client after the other, until the stop request.
void serve_commands(LidarFirmware& firmware, Switches& switches, const std::stop_token& stop);

}  // namespace sim
