#pragma once

#include <cstdint>

namespace SLAM {

// What the device calibration file says about the sensors.
struct SensorExt {
  static constexpr int kRings = 128;
  static constexpr int kCameras = 2;

  std::uint16_t numScanLines = 128;
  double phase_bias = 0.005;
  double ant_xyz[3] = {};
  double imu_bias_gyr[3] = {};
  double imu_bias_acc[3] = {};
  double lid2imu_rxyz[3] = {};  // degrees about x, y and z
  double lid2imu_txyz[3] = {};
  double bod2IMU_rxyz[3] = {};
  double bod2IMU_txyz[3] = {};
  // Offsets per ring: range (m), elevation, azimuth (degrees), vertical, horizontal (m).
  float lid_koeff[kRings][5] = {};
  double intrinsic[kCameras][9] = {};   // the camera matrix, row by row
  double distortion[kCameras][5] = {};  // fisheye k1 to k4; the fifth is unused
  // Body to camera: radians about z, y and x, composed as Rz·Ry·Rx, then the translation.
  double extrinsic[kCameras][6] = {};
};

}  // namespace SLAM
