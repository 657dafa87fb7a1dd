#pragma once

#include <atomic>
#include <stop_token>

#include "sim/devices/common/stage.h"
#include "sim/devices/lidar/firmware.h"

namespace sim {

std::string angle_correction_of(const Scene& scene);

// Sends the scene, a packet per firing, until the stop request. Each turn begins on a tenth of a
// UTC second. The scene has one spin rate, so at any other the lidar stays silent.
void send_scene(Stage& stage, const LidarFirmware& firmware, Switches& switches,
                std::atomic<std::uint64_t>& packets_sent, const std::stop_token& stop);

}  // namespace sim
