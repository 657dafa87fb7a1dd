#pragma once

#include <vector>

#include "libs/trajmap/init/imu_initializer.h"
#include "libs/trajmap/odometry/frame/frame_package.h"

// The standing start. Waits until the IMU shows rest, then collects a short window of frames,
// removes the small turns of the scanner from them and merges them into a first map. The scanner
// is taken not to shift. Used once, by one thread.
class StaticInitialization {
 public:
  // The window ends with the first frame that begins more than this after its first.
  void SetDuration(double seconds) { duration_ = seconds; }
  void setBias(const Eigen::Vector3d& acc, const Eigen::Vector3d& gyr_deg_per_s);

  // Takes the next package; not to be called once init_done().
  void UpdateFramePackageWithUndistortAlign(const common::FramePackage& package);
  bool init_done() const { return init_done_; }

  // The results. The package spans the window and holds the map, in the IMU frame at its end.
  const common::FramePackage& result_group() const { return result_group_; }
  // Levels the IMU frame at the window's begin.
  const Eigen::Matrix3d& gravity_align_rot() const { return imu_initializer_.gravity_align_rot(); }
  // The attitude at the window's end relative to its begin.
  const Eigen::Matrix3d& end_rot() const { return end_rot_; }
  // What the whole window's accelerometer readings would add to the levelling.
  const Eigen::Matrix3d& getRotAdjustment() const { return rot_adjustment_; }

  // One frame as seen from its begin, taking the rotation that the raw gyroscope gives as uniform.
  static SLAM::LidarCloud distortLidarScan(const common::FramePackage& package);

 private:
  SLAM::LidarCloud batchDistortLiDARScan();

  double duration_ = 0.5;
  Eigen::Vector3d acc_bias_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyro_bias_ = Eigen::Vector3d::Zero();
  IMUInitializer imu_initializer_;
  std::vector<common::FramePackage> groups_;  // the window; empty until the IMU shows rest

  bool init_done_ = false;
  common::FramePackage result_group_;
  Eigen::Matrix3d end_rot_ = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d rot_adjustment_ = Eigen::Matrix3d::Identity();
};
