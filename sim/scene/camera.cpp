/*
 * Renders a fisheye picture by casting a ray into the world for each sampled pixel. ray_of undoes
 * the lens distortion to get a direction in the camera frame, and fisheye_image turns it into the
 * world with the pose at the given time. Samples are repeated over square blocks.
 */
#include "sim/scene/camera.h"

#include <algorithm>
#include <cmath>

#include "sim/scene/rotation.h"

namespace sim {
namespace {

constexpr double kLensHalfAngle = 95 * kDegree;
constexpr int kRowBytes = 3 * kImageSize;

std::optional<Eigen::Vector3d> ray_of(const CameraCalibration& lens, double column, double row) {
  const Eigen::Vector2d offset = Eigen::Vector2d(column - lens.center, row - lens.center);
  const double distorted = offset.norm() / lens.focal;
  if (distorted > kLensHalfAngle) return std::nullopt;
  const auto& k = lens.distortion;
  double angle = distorted;
  // Solves for the true angle by repeated division, starting from the distorted one. With the
  // first camera, 318 pixels off centre is 1 rad distorted, and the first step gives 1 / 1.0086,
  // about 0.9915.
  for (int step = 0; step < 3; ++step) {
    const double square = angle * angle;
    angle = distorted / (1 + square * (k[0] + square * (k[1] + square * (k[2] + square * k[3]))));
  }
  const Eigen::Vector2d across = std::sin(angle) * offset.normalized();
  return Eigen::Vector3d(across.x(), across.y(), std::cos(angle));
}

}  // namespace

std::vector<std::uint8_t> fisheye_image(const Scene& scene, int camera, double time, int block) {
  const CameraCalibration& lens = calibration().cameras.at(camera);
  const Eigen::Isometry3d to_world = scene.pose(time) * lens.body_to_camera().inverse();
  const auto color_at = [&](double column, double row) {
    const auto ray = ray_of(lens, column, row);
    if (!ray) return Rgb{};
    const auto hit = scene.world().cast(to_world.translation(), to_world.linear() * *ray);
    return hit ? hit->color : kSkyColor;
  };

  std::vector<std::uint8_t> pixels(kImageSize * kRowBytes);
  for (int row = 0; row < kImageSize; ++row) {
    std::uint8_t* out = &pixels[row * kRowBytes];
    // Row 0 is a multiple of any block, so there is a finished row above to copy.
    if (row % block != 0) {
      std::copy_n(out - kRowBytes, kRowBytes, out);
      continue;
    }
    Rgb color;
    for (int column = 0; column < kImageSize; ++column) {
      if (column % block == 0) color = color_at(column + block / 2.0, row + block / 2.0);
      *out++ = color.blue;
      *out++ = color.green;
      *out++ = color.red;
    }
  }
  return pixels;
}

}  // namespace sim
