#pragma once

#include <trajmap/pose_types.h>
#include <trajmap/sensor_types.h>

#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace SLAM {

// The last ten seconds of frame poses, from which the pose at a photo's time is found.
class PoseHistory {
 public:
  // `imu` covers the time since the previous pose.
  void add(const PoseNode& pose, std::span<const IMUData> imu);

  // Logs an error and gives nothing unless there are poses on both sides of the time.
  std::optional<Rigid3<double>> preparePhotoPose(double photoTime) const;

 private:
  struct Entry {
    PoseNode pose;
    std::vector<IMUData> imu;
  };

  std::deque<Entry> entries_;
};

}  // namespace SLAM
