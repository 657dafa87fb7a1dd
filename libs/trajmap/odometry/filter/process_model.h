// How the IMU drives the odometry's state.
#pragma once

#include "libs/trajmap/odometry/filter/odom_state.h"

namespace odom_filter {

// Where each source begins in the process noise.
enum NoiseIndex { kGyroNoise = 0, kAccelNoise = 3, kGyroBiasWalk = 6, kAccelBiasWalk = 9 };
inline constexpr int kNoiseDof = 12;

using ProcessNoise = Eigen::Matrix<double, kNoiseDof, kNoiseDof>;
using StateJacobian = Eigen::Matrix<double, OdomState::kFlat, OdomState::kDof>;
using NoiseJacobian = Eigen::Matrix<double, OdomState::kFlat, kNoiseDof>;

// The state's time derivative.
OdomState::Derivative get_f(const OdomState& state, const OdomInput& input);
// Its derivative by the error state. Gravity is left out on purpose: it fixes the world frame and
// is never corrected.
StateJacobian df_dx(const OdomState& state, const OdomInput& input);
// Its derivative by the noise.
NoiseJacobian df_dw(const OdomState& state, const OdomInput& input);

// The default variances.
ProcessNoise process_noise_cov();

}  // namespace odom_filter
