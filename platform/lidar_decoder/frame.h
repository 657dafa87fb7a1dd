#pragma once

#include <cstdint>
#include <vector>

namespace hld {

struct PointXYZIRT {
  float x = 0;  // metres, in the lidar's frame
  float y = 0;
  float z = 0;
  float intensity = 0;
  double time = 0;  // Unix seconds
  std::uint16_t ring = 0;
};

// One revolution. The points are in the order of their firing.
struct Frame {
  std::uint32_t number = 0;
  // Of the first and the last firing, whether or not those had returns.
  double start_time = 0;
  double end_time = 0;
  std::vector<PointXYZIRT> points;
};

}  // namespace hld
