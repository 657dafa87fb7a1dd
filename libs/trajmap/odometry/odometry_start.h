#pragma once

#include <memory>
#include <optional>

#include "libs/trajmap/core/parameters.h"
#include "libs/trajmap/odometry/filter/iterated_kalman.h"
#include "libs/trajmap/odometry/frame/frame_package.h"

class DynamicInitialization;
class StaticInitialization;

// What tracking begins with.
struct StartPoint {
  OdomState state;  // at the end of the last package
  odom_filter::IteratedKalman::Covariance covariance;
  SLAM::IMUData last_imu;
  SLAM::LidarCloud::ConstPtr map;  // in the body frame of `state`
};

// Runs the initialiser that the parameters choose, standing or moving, and places its result at
// their initial position and yaw.
class OdometryStart {
 public:
  explicit OdometryStart(const SLAM::LaserOdometryParams& params);
  ~OdometryStart();

  // Takes the next package. Nothing until the initialiser has finished; there is no time-out.
  std::optional<StartPoint> alignGravityWithDistortInitMap(const common::FramePackage& package);

 private:
  // In the initialiser's levelled frame.
  struct Levelled {
    Eigen::Matrix3d attitude;
    Eigen::Vector3d position;
    Eigen::Vector3d velocity;
    SLAM::LidarCloud::ConstPtr map;
  };

  std::optional<Levelled> stepStanding(const common::FramePackage& package);
  std::optional<Levelled> stepMoving(const common::FramePackage& package);

  // Exactly one of the two exists.
  std::unique_ptr<StaticInitialization> standing_;
  std::unique_ptr<DynamicInitialization> moving_;
  Eigen::Vector3d initial_position_;
  Eigen::Matrix3d initial_yaw_;
  SLAM::IMUData last_imu_;
};
