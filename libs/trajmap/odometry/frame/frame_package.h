#pragma once

#include <trajmap/point_types.h>
#include <trajmap/sensor_types.h>

#include <deque>
#include <memory>

namespace common {

using ImuQueue = std::deque<SLAM::IMUData>;

// One lidar frame with the IMU samples that cover it. Copies share the cloud.
struct FramePackage {
  double lidar_beg_time = 0.0;
  double lidar_end_time = 0.0;
  // In the IMU frame, with times in seconds since lidar_beg_time.
  SLAM::LidarCloud::Ptr lidar = std::make_shared<SLAM::LidarCloud>();
  ImuQueue imu;  // lidar_beg_time < time <= lidar_end_time; may be empty

  // The readings interpolated at the end of the newest frame that had samples around its end.
  double end_sample_time = -1.0;
  Eigen::Vector3d end_sample_acc = Eigen::Vector3d::Zero();
  Eigen::Vector3d end_sample_gyr = Eigen::Vector3d::Zero();
};

// Fills `package` from a frame, whose points are in time order, and takes the samples up to the
// frame's end out of `imu_buffer`; samples that are not finite are dropped. False, and nothing
// changes, if the frame or the buffer is empty.
[[nodiscard]] bool pairFrameWithImu(const SLAM::LidarCloud& frame, ImuQueue& imu_buffer,
                                    FramePackage& package);

}  // namespace common
