// How the virtual scanner is built. It is the same in every scene.
#pragma once

#include <Eigen/Geometry>
#include <array>
#include <string>

namespace sim {

inline constexpr int kLidarChannels = 128;
inline constexpr int kImageSize = 1008;

// How one of the lidar's beams differs from its design. Angles are in degrees.
struct BeamError {
  double range = 0;
  double elevation = 0;
  double azimuth = 0;
  double vertical = 0;
  double horizontal = 0;
};

// An equidistant fisheye: z is the optical axis, x points right and y down.
struct CameraCalibration {
  double focal = 0;   // pixels of the 1008 x 1008 image
  double center = 0;  // on both axes
  std::array<double, 4> distortion{};
  Eigen::Vector3d angles_zyx;  // radians
  Eigen::Vector3d translation;

  Eigen::Isometry3d body_to_camera() const;
};

struct Calibration {
  Eigen::Vector3d lidar_angles_xyz;  // degrees
  Eigen::Isometry3d lidar_to_body;
  std::array<BeamError, kLidarChannels> beams;
  Eigen::Vector3d antenna;                   // in the body frame
  std::array<CameraCalibration, 2> cameras;  // looking left, looking right
};

const Calibration& calibration();

// The device calibration file that says the same.
std::string calibration_json();

}  // namespace sim
