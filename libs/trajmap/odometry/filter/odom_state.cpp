/*
 * Adds, integrates and subtracts odometry states component by component. Plain vectors use
 * ordinary arithmetic, while the rotations and gravity go through their manifold operations. An
 * increment and a derivative share the layout of their first 21 entries, so boxplus and integrate
 * use the same helper and differ only in gravity.
 */
#include "libs/trajmap/odometry/filter/odom_state.h"

namespace {

// Everything before gravity, which is the same in an increment and in a derivative.
void addLeading(OdomState& x, const Eigen::Matrix<double, OdomState::kGravity, 1>& step) {
  x.position += step.segment<3>(OdomState::kPosition);
  x.attitude.boxplus(step.segment<3>(OdomState::kAttitude));
  x.lidar_to_imu_rot.boxplus(step.segment<3>(OdomState::kLidarToImuRot));
  x.lidar_to_imu_trans += step.segment<3>(OdomState::kLidarToImuTrans);
  x.velocity += step.segment<3>(OdomState::kVelocity);
  x.gyro_bias += step.segment<3>(OdomState::kGyroBias);
  x.accel_bias += step.segment<3>(OdomState::kAccelBias);
}

}  // namespace

void OdomState::boxplus(const Increment& delta, double scale) {
  addLeading(*this, delta.head<kGravity>() * scale);
  // Gravity moves by two entries here, along its sphere, so its length is not a free variable.
  gravity.boxplus(delta.tail<2>() * scale);
}

void OdomState::integrate(const Derivative& derivative, double dt) {
  addLeading(*this, derivative.head<kGravity>() * dt);
  // A derivative describes gravity's change as a three-entry rotation, unlike an increment.
  gravity.rotate(derivative.tail<3>() * dt);
}

OdomState::Increment OdomState::boxminus(const OdomState& other) const {
  Increment delta;
  // The order must follow Index: seven blocks of three, then gravity's two, fill the 23 entries.
  delta << position - other.position, attitude.boxminus(other.attitude),
      lidar_to_imu_rot.boxminus(other.lidar_to_imu_rot),
      lidar_to_imu_trans - other.lidar_to_imu_trans, velocity - other.velocity,
      gyro_bias - other.gyro_bias, accel_bias - other.accel_bias, gravity.boxminus(other.gravity);
  return delta;
}

bool OdomState::isFinite() const {
  return position.allFinite() && attitude.coeffs().allFinite() &&
         lidar_to_imu_rot.coeffs().allFinite() && lidar_to_imu_trans.allFinite() &&
         velocity.allFinite() && gyro_bias.allFinite() && accel_bias.allFinite() &&
         gravity.point.allFinite();
}
