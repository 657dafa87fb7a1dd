// From the sensor's frames into the world, by a state of the filter.
#pragma once

#include <trajmap/point_types.h>

#include <optional>

#include "libs/trajmap/odometry/filter/iterated_kalman.h"

// The point with its position moved from the body frame into the world.
PointXYZIRT pointBodyToWorld(const OdomState& state, PointXYZIRT point);

// Replaces `world` by all points of `body`, moved likewise.
void transformLidar(const OdomState& state, const SLAM::LidarCloud& body, SLAM::LidarCloud& world);

// The world covariance of a point that has `covariance` in the lidar frame, given the filter's
// uncertainty about the lidar-to-IMU transform and the pose.
Eigen::Matrix3d transformLiDARCovToWorld(const Eigen::Vector3d& point,
                                         const odom_filter::IteratedKalman& kf,
                                         const Eigen::Matrix3d& covariance);

// Picks the states that have moved or turned noticeably since the last one it picked.
class MotionGate {
 public:
  // True for the first finite state, and then after 0.1 m or 0.01 rad.
  bool checkMotionThreshold(const OdomState& state);

 private:
  std::optional<OdomState> reference_;
};
