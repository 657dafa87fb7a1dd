#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>

namespace qz::inclino {

// What the library knows of the IMU. Triples are x, y, z, in radians, metres and seconds.
struct TiltMeasureCfg {
  std::int32_t imutype = 0;
  Eigen::Vector3d gyo_bias_std = Eigen::Vector3d::Zero();
  Eigen::Vector3d acc_bias_std = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyo_noise = Eigen::Vector3d::Zero();
  Eigen::Vector3d acc_noise = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyo_stability = Eigen::Vector3d::Zero();
  Eigen::Vector3d acc_stability = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyo_walk = Eigen::Vector3d::Zero();  // these two in the data sheet's units
  Eigen::Vector3d acc_walk = Eigen::Vector3d::Zero();
  Eigen::Vector3d lever = Eigen::Vector3d::Zero();         // to the antenna
  Eigen::Vector2d installangle = Eigen::Vector2d::Zero();  // pitch, roll
  // Each body axis is the raw value of this index, times this factor.
  std::array<std::int32_t, 3> gyo_shaft{};
  std::array<std::int32_t, 3> acc_shaft{};
  Eigen::Vector3d gyo_mult = Eigen::Vector3d::Zero();
  Eigen::Vector3d acc_mult = Eigen::Vector3d::Zero();
};

// For the models 88, 330, 381, 614, 16460, 16465 and 16505. Any other, and `unserved`, which a
// caller names because it does not serve it, decodes every sample to zeros.
TiltMeasureCfg imu_model(int imutype, int unserved = 0);

}  // namespace qz::inclino
