// What the solver and the preview hand to the live stream.
#pragma once

#include <cstdint>

namespace qz::laser {

struct laserSlamPosData {
  double time = 0;  // Unix seconds
  double x = 0;
  double y = 0;
  double z = 0;
  double roll = 0;
  double pitch = 0;
  double yaw = 0;
  double speed = 0;
  double mileage = 0;
};

struct laserSlamLasData {
  double time = 0;
  double x = 0;
  double y = 0;
  double z = 0;
  std::uint16_t intensity = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

}  // namespace qz::laser
