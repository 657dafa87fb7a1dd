#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "libs/trajmap/odometry/frame/frame_package.h"

// Removes the lidar's 10 Hz vibration from one channel of a 500 Hz IMU. It starts from zero, and
// its gain for a constant is 0.99466.
class NotchFilter {
 public:
  double step(double x);

 private:
  double x1_ = 0.0;
  double x2_ = 0.0;
  double y1_ = 0.0;
  double y2_ = 0.0;
};

// Decides whether IMU samples come from a scanner at rest, and if so, which way is up.
class IMUInitializer {
 public:
  // Whether the window shows rest. Successive windows are filtered as one signal, so the first few
  // are refused while the filters settle. From the 50th on, twice the spread is tolerated.
  bool runInitializerOneScan(const common::ImuQueue& window);

  // The largest eigenvalue of the readings' sample covariance.
  static double accExciteDetect(const common::ImuQueue& window);
  static double gyoExciteDetect(const common::ImuQueue& window);

  // Of the last accepted window. The rotation turns its mean accelerometer reading onto +z.
  const Eigen::Matrix3d& gravity_align_rot() const { return gravity_align_rot_; }
  const Eigen::Vector3d& acc_mean() const { return acc_mean_; }
  const Eigen::Vector3d& gyro_mean() const { return gyro_mean_; }

  // The batch form, which works on buffered samples and does not filter them.
  struct Segments {
    std::vector<common::ImuQueue> windows;
    std::size_t calmest = 0;
  };
  void addImuData(const SLAM::IMUData& sample) { imu_buffer_.push_back(sample); }
  void addImuData(const common::ImuQueue& window);
  // Replaces each sample by the mean of itself and the n before it, and drops the first n.
  void meanAccFilter(std::size_t n);
  // The buffer in whole windows of that many seconds.
  Segments segmentData(double length) const;
  // Accepts the calmest 50 ms, however calm, once 0.1 s are buffered, and keeps only those.
  bool runInitializer();
  // Accepts the newest 15 samples if they are calm.
  bool runInitializerOneStep();

 private:
  common::ImuQueue filtered(common::ImuQueue window);
  void accept(const common::ImuQueue& window);

  std::array<NotchFilter, 3> acc_filters_;
  std::array<NotchFilter, 3> gyr_filters_;
  int scan_count_ = 0;
  double acc_threshold_ = 0.005;   // (m/s^2)^2
  double gyo_threshold_ = 0.0005;  // (rad/s)^2

  Eigen::Matrix3d gravity_align_rot_ = Eigen::Matrix3d::Identity();
  Eigen::Vector3d acc_mean_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyro_mean_ = Eigen::Vector3d::Zero();
  common::ImuQueue imu_buffer_;
};
