/*
 * Copies lidar frames, either shifting their times or dropping points by range.
 */
#include "libs/trajmap/odometry/frame/pre_process_spin.h"

#include <vector>

namespace PreProcessSpin {

void processNew(const SLAM::LidarCloud& input, SLAM::LidarCloud& output) {
  if (input.empty()) return;
  const double start = input.front().time;
  output = input;
  for (PointXYZIRT& point : output) point.time -= start;
}

void cutRange(const SLAM::LidarCloud& input, SLAM::LidarCloud& output) {
  constexpr float kMaxRangeM = 40.0F;
  output = input;
  const auto dropped = std::erase_if(output.points, [](const PointXYZIRT& point) {
    // Written as a negation so that NaN coordinates, whose comparison is false, are dropped too.
    return !(point.getVector3fMap().norm() < kMaxRangeM);
  });
  if (dropped == 0) return;
  // Erasing from the point vector does not update the cloud's dimensions; the remaining points
  // become a single row.
  output.width = static_cast<std::uint32_t>(output.size());
  output.height = 1;
}

}  // namespace PreProcessSpin
