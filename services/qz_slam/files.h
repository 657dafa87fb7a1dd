// The device's files that describe its lidar.
#pragma once

namespace qz::laser {

inline constexpr const char* kCalibrationPath = "/userconfig/zt27_calibration_sec.json";
inline constexpr const char* kAngleCorrectionPath = "/userconfig/angle_correction.csv";
inline constexpr const char* kFiretimeCorrectionPath = "/userconfig/firetime_correction.csv";
inline constexpr const char* kMountingPath = "/userconfig/LAS-1.EP";

}  // namespace qz::laser
