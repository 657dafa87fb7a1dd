/*
 * Converts degrees to radians and builds rotations from three angles; roll acts on a vector first,
 * then pitch, then yaw.
 */
#pragma once

#include <Eigen/Geometry>
#include <numbers>

namespace sim {

inline constexpr double kDegree = std::numbers::pi / 180;

// Rz(yaw) · Ry(pitch) · Rx(roll), in radians.
inline Eigen::Matrix3d rotation_zyx(double yaw, double pitch, double roll) {
  return (Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitZ()) *
          Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitY()) *
          Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitX()))
      .toRotationMatrix();
}

}  // namespace sim
