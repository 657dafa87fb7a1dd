#pragma once

#include <vector>

#include "libs/trajmap/odometry/filter/iterated_kalman.h"
#include "libs/trajmap/odometry/frame/frame_package.h"

namespace common {

// The IMU's pose at one sample, with the mean motion over the interval that ends there.
struct ImuPoseSample {
  double time_offset;   // seconds since the frame began
  Eigen::Vector3d acc;  // in the world, gravity removed
  Eigen::Vector3d gyr;  // in the body, bias removed
  Eigen::Vector3d vel;
  Eigen::Vector3d pos;
  Eigen::Matrix3d rot;  // world from IMU
};

}  // namespace common

// Variances per axis, of the readings and of the biases' random walks.
struct ImuNoise {
  double gyr = 0.1;
  double acc = 0.1;
  double gyr_bias = 1e-4;
  double acc_bias = 1e-4;
};

// Carries the filter across one frame after another and removes the frames' motion distortion. The
// points must be in the IMU frame already. One thread at a time.
class ImuPropagator {
 public:
  // `last_imu` is the newest sample before the first frame, taken about when the filter's state
  // holds.
  ImuPropagator(const ImuNoise& noise, const SLAM::IMUData& last_imu);

  // Predicts `kf` to the end of the frame and replaces `cloud` by the frame as seen from there.
  // Points after the last IMU sample stay as measured. Does nothing if the package has no samples.
  void Process(const common::FramePackage& package, odom_filter::IteratedKalman& kf,
               SLAM::LidarCloud& cloud);

  // The last processed frame, or nothing before the first. A row of 23 values for its start and for
  // each sample: time, position, rotation matrix by rows, acceleration, angular rate, velocity, and
  // the frame's begin time. Then a row of 9 for its end: time, position, quaternion w, x, y, z, and
  // the begin time.
  void getIMUPoses(std::vector<std::vector<double>>& rows) const;

 private:
  void propagate(const common::FramePackage& package, odom_filter::IteratedKalman& kf);
  void recordPose(double time_offset, const OdomState& state);
  void undistortFrame(SLAM::LidarCloud& cloud) const;

  odom_filter::ProcessNoise process_noise_ = odom_filter::process_noise_cov();
  SLAM::IMUData last_imu_;
  Eigen::Vector3d last_acc_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d last_angvel_ = Eigen::Vector3d::Zero();

  // Of the last processed frame.
  std::vector<common::ImuPoseSample> imu_poses_;
  double lidar_beg_time_ = 0.0;
  double lidar_end_time_ = -1.0;
  Eigen::Quaterniond frame_end_rot_ = Eigen::Quaterniond::Identity();
  Eigen::Vector3d frame_end_pos_ = Eigen::Vector3d::Zero();
};
