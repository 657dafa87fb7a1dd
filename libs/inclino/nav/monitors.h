// Monitors of the IMU and the filter. Their state is process-wide, one set per function.
#pragma once

#include <Eigen/Core>
#include <array>
#include <span>

namespace qz::inclino {

using Eigen::Vector3d;

// A record of filter standard deviations; the process uses the first 15.
using dou_vector = std::array<double, 30>;

// 0 in range, 1 warning, 2 over range for long enough to restart; reset 1 starts again (and gives
// 0). For the IMU families in general, the ADIS16465 and the IMU381.
int bIMUoverrange(const Vector3d& acc, const Vector3d& gyro, int reset);
int bIMUoverrange_16465(const Vector3d& acc, const Vector3d& gyro, int reset);
int bIMUoverrange_381(const Vector3d& acc, const Vector3d& gyro, int reset);

// 1 when the norm of a or w exceeds the quiet level that was learned for it.
int bIMUbiasconver3(const Vector3d& a, const Vector3d& w, int reset);
int bIMUbiasconver2(const Vector3d& a, const Vector3d& w, int reset);

// Whether the mean attitude deviations of the records are below 0.3, 0.3 and 2 degrees.
int bkfconver(std::span<const dou_vector> hist);

}  // namespace qz::inclino
