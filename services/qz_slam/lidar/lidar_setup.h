#pragma once

#include <functional>

#include "messages/factory_test.h"

namespace qz::laser {

struct LidarSetup {
  bool single_return = false;
  // Called with all that is known of the lidar, whenever that has grown.
  std::function<void(const FT_LASER_CMD_ACK_STRUCT&)> on_progress;
  // Called after each failed attempt to connect, from the tenth on.
  std::function<void()> on_unreachable;
};

// Switches the lidar on, moves it to its working address, corrects its configuration and stores its
// angle correction. It returns only when all that is done, after 15 s at the least.
void laser_config_init(const LidarSetup& setup);

void set_lidar_power(bool on);

}  // namespace qz::laser
