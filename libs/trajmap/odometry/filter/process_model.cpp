/*
 * Models how IMU readings move the odometry state, together with the Jacobians and noise that
 * carry its uncertainty along. The filter evaluates all of them at one state and scales the rates
 * by its time step. Rows follow the flat layout and noise columns follow NoiseIndex.
 */
#include "libs/trajmap/odometry/filter/process_model.h"

#include "libs/trajmap/odometry/manifold/rotation.h"

namespace odom_filter {

using enum OdomState::Index;

// The lidar-to-IMU transform, the biases and gravity keep a rate of zero.
OdomState::Derivative get_f(const OdomState& state, const OdomInput& input) {
  OdomState::Derivative f = OdomState::Derivative::Zero();
  f.segment<3>(kPosition) = state.velocity;
  f.segment<3>(kAttitude) = input.gyro - state.gyro_bias;
  // For a level IMU at rest without bias, a reading of (0, 0, 9.81) cancels a gravity of (0, 0,
  // −9.81).
  f.segment<3>(kVelocity) = state.attitude * (input.accel - state.accel_bias) + state.gravity.point;
  return f;
}

StateJacobian df_dx(const OdomState& state, const OdomInput& input) {
  const Eigen::Matrix3d rotation = state.attitude.toRotationMatrix();
  StateJacobian d = StateJacobian::Zero();
  d.block<3, 3>(kPosition, kVelocity).setIdentity();
  d.block<3, 3>(kAttitude, kGyroBias) = -Eigen::Matrix3d::Identity();
  // Follows from R·exp(δ)·a ≈ R·a − R·hat(a)·δ for a small attitude error δ.
  d.block<3, 3>(kVelocity, kAttitude) = -rotation * manifold::hat(input.accel - state.accel_bias);
  d.block<3, 3>(kVelocity, kAccelBias) = -rotation;
  return d;
}

NoiseJacobian df_dw(const OdomState& state, const OdomInput& /*input*/) {
  NoiseJacobian d = NoiseJacobian::Zero();
  d.block<3, 3>(kAttitude, kGyroNoise) = -Eigen::Matrix3d::Identity();
  d.block<3, 3>(kVelocity, kAccelNoise) = -state.attitude.toRotationMatrix();
  d.block<3, 3>(kGyroBias, kGyroBiasWalk).setIdentity();
  d.block<3, 3>(kAccelBias, kAccelBiasWalk).setIdentity();
  return d;
}

ProcessNoise process_noise_cov() {
  constexpr double kReadingVariance = 1e-4;
  constexpr double kBiasWalkVariance = 1e-5;
  ProcessNoise noise = ProcessNoise::Zero();
  noise.diagonal().head<6>().setConstant(kReadingVariance);
  noise.diagonal().tail<6>().setConstant(kBiasWalkVariance);
  return noise;
}

}  // namespace odom_filter
