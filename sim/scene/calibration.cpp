/*
 * Builds the one device description that the simulated lidar, cameras and antenna are computed
 * from, and writes the same values out as JSON. make_calibration runs on the first call of
 * calibration(), which then returns a reference to that one object; calibration_json reads it
 * through the same call. The row functions turn a beam or a camera into a JSON array, and table
 * joins these into a list. Units differ: the lidar's angles are kept and written in degrees, the
 * cameras' in radians.
 */
#include "sim/scene/calibration.h"

#include <sstream>
#include <utility>

#include "sim/scene/random.h"
#include "sim/scene/rotation.h"

namespace sim {
namespace {

// The file describes the cameras at their full resolution.
constexpr double kImageScale = 0.336;

Calibration make_calibration() {
  Calibration device;
  device.lidar_angles_xyz = {1.5, 12, 90};
  const Eigen::Vector3d angles = device.lidar_angles_xyz * kDegree;
  device.lidar_to_body = Eigen::Isometry3d(Eigen::Translation3d(0.04, -0.01, 0.07));
  // Negating the angles and transposing reverses the order of the turns: a point is turned about z
  // first, then y, then x. Setting linear() leaves the translation as it is.
  device.lidar_to_body.linear() = rotation_zyx(-angles.z(), -angles.y(), -angles.x()).transpose();

  // The seed is fixed, so the errors do not follow a scene's seed. Braces evaluate from left to
  // right: adding or moving a draw below changes the errors that come after it.
  Random random(0, Stream::kCalibration);
  const auto within = [&](double limit) { return random.uniform(-limit, limit); };
  for (BeamError& beam : device.beams) {
    beam = {within(0.01), within(0.1), within(0.1), within(0.005), within(0.005)};
  }

  device.antenna = {0, 0, -0.105};
  device.cameras[0] = {
      318, 503, {0.012, -0.004, 0.0006, 0}, {0.01, -0.02, 90 * kDegree}, {-0.02, 0.01, -0.04}};
  device.cameras[1] = {
      320, 505, {0.009, -0.003, 0.0004, 0}, {3.13, 0.015, -90 * kDegree}, {0.02, 0.01, -0.04}};
  return device;
}

// Needs at least one number, because the opening bracket is written as the separator before the
// first.
std::string list(std::initializer_list<double> numbers) {
  std::ostringstream text;
  text.precision(12);
  const char* separator = "[";
  for (double number : numbers) text << std::exchange(separator, ", ") << number;
  return text.str() + "]";
}

template <typename Items, typename Row>
std::string table(const Items& items, Row row) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "[\n      " : ",\n      ") + row(item);
  return text + "]";
}

// Gives members without the braces around them: prefix "r" and (1.5, 12, 90) give "rx": 1.5, "ry":
// 12, "rz": 90.
std::string members(const std::string& prefix, const Eigen::Vector3d& values) {
  std::ostringstream text;
  for (int i = 0; i < 3; ++i) {
    text << (i > 0 ? ", \"" : "\"") << prefix << "xyz"[i] << "\": " << values[i];
  }
  return text.str();
}

std::string beam_row(const BeamError& beam) {
  return list({beam.range, beam.elevation, beam.azimuth, beam.vertical, beam.horizontal});
}

// Scales pixels back up to full resolution, where 1008 pixels become 3000: a focal length of 318
// is written as about 946.43. Angles and distortion need no scaling.
std::string intrinsic_row(const CameraCalibration& camera) {
  const double focal = camera.focal / kImageScale;
  const double center = camera.center / kImageScale;
  return list({focal, 0, center, 0, focal, center, 0, 0, 1});
}

std::string distortion_row(const CameraCalibration& camera) {
  const auto& k = camera.distortion;
  return list({k[0], k[1], k[2], k[3], 0});
}

std::string extrinsic_row(const CameraCalibration& camera) {
  const Eigen::Vector3d &angles = camera.angles_zyx, &offset = camera.translation;
  return list({angles[0], angles[1], angles[2], offset.x(), offset.y(), offset.z()});
}

}  // namespace

// Takes p to R p + t, so the translation is the body's origin as the camera sees it, not the
// camera's place in the body.
Eigen::Isometry3d CameraCalibration::body_to_camera() const {
  Eigen::Isometry3d transform{Eigen::Translation3d(translation)};
  transform.linear() = rotation_zyx(angles_zyx[0], angles_zyx[1], angles_zyx[2]);
  return transform;
}

const Calibration& calibration() {
  static const Calibration device = make_calibration();
  return device;
}

std::string calibration_json() {
  const Calibration& device = calibration();
  const Eigen::Vector3d zero = Eigen::Vector3d::Zero();
  std::ostringstream json;
  json << "{\n  \"basic_params\": {\n    \"num_scan_lines\": " << kLidarChannels
       << ",\n    \"encrypt\": 0,\n    \"lid_koeff\": " << table(device.beams, beam_row)
       << "\n  },\n  \"body2imu\": {" << members("ant_", device.antenna) << ", "
       << members("r", zero) << ", " << members("t", zero)
       << "},\n  \"imu_bias\": {\"gyr\": [0, 0, 0], \"acc\": [0, 0, 0]},\n  \"lidar2imu\": {"
       << members("r", device.lidar_angles_xyz) << ", "
       << members("t", device.lidar_to_body.translation())
       << "},\n  \"camera\": {\n    \"intrinsic\": " << table(device.cameras, intrinsic_row)
       << ",\n    \"distortion\": " << table(device.cameras, distortion_row)
       << ",\n    \"extrinsic\": " << table(device.cameras, extrinsic_row) << "\n  }\n}\n";
  return json.str();
}

}  // namespace sim
