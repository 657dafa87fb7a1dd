#pragma once

#include <deque>
#include <filesystem>
#include <span>
#include <vector>

namespace SLAM {

// The odometry's IMU-rate poses of a whole run: two million rows an hour, so they are kept packed
// and growing never copies them.
class ImuPoseLog {
 public:
  void append(std::span<const std::vector<double>> rows);

  // Writes "imu_pre_poses.txt" (docs/solver.md). Throws std::runtime_error when the file cannot be
  // created; a failed write is only logged.
  void save(const std::filesystem::path& path) const;

 private:
  std::deque<std::uint32_t> rowLengths_;
  std::deque<double> values_;
};

}  // namespace SLAM
