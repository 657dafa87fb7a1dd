// A survey pole with an antenna on top and an IMU just under it. Frames and readings are as in
// scene.h, but times count in seconds from 0, and the gyro feels the earth turn.
#pragma once

#include <functional>

#include "sim/scene/gnss.h"
#include "sim/scene/rotation.h"

namespace sim {

struct Stance {
  Eigen::Vector3d tip = Eigen::Vector3d::Zero();
  Eigen::Vector2d lean = Eigen::Vector2d::Zero();  // of the top towards east and north, radians
  double heading = 0;                              // clockwise from north, radians
};

// To and fro about a fixed tip, in a plane that slowly turns. It starts upright and at rest.
struct Swing {
  double heading = 0;
  double amplitude = 30 * kDegree;
  double period = 4;
  double still_seconds = 6;
  // Every 20 s it slows to a sixth of its pace for 3 s, and meanwhile turns about itself.
  bool pauses = false;
  double turn_per_pause = 0;

  Stance operator()(double time) const;
};

struct PoleSettings {
  std::uint64_t seed = 1;
  double length = 1.934;                                   // from the tip to the antenna
  Eigen::Matrix3d mounting = Eigen::Matrix3d::Identity();  // from the IMU's axes to the pole's
  Eigen::Vector3d lever_arm = Eigen::Vector3d::Zero();  // from the IMU to the antenna, in its axes
  double gravity = kGravity;
  Noise noise{.acc = 0.01, .gyr = 0.001, .gnss = 0.005};
  Geodetic origin{30.5, 114.4, 25};
};

class Pole {
 public:
  // The stance must change smoothly with time.
  Pole(std::function<Stance(double)> stance, const PoleSettings& settings)
      : stance_(std::move(stance)), settings_(settings) {}

  // The pole's axes at the antenna, to the world.
  Eigen::Isometry3d pose(double time) const;
  ImuSample imu(double time) const;
  GnssFix gnss_fix(double time) const;

 private:
  Eigen::Isometry3d imu_pose(double time) const;

  std::function<Stance(double)> stance_;
  PoleSettings settings_;
};

}  // namespace sim
