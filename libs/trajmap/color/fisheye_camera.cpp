/*
 * Projects by turning a direction into its angle off the axis, stretching that angle with the
 * distortion polynomial and scaling the result to pixels; toRay runs the same chain backwards. The
 * constructor also builds the undistortion maps, so that undistortImage is only a lookup.
 */
#include "libs/trajmap/color/fisheye_camera.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// So near the axis atan(r) / r is 1 in double precision, and r may be 0, by which
// toPixelNormalised must not divide.
constexpr double kOnAxisRadius = 1e-8;
constexpr int kUnprojectionSteps = 5;

}  // namespace

FisheyeCamera::FisheyeCamera(double width, double height, double scale, double fx, double fy,
                             double cx, double cy, double k1, double k2, double k3, double k4)
    : focal_(fx * scale, fy * scale), centre_(cx * scale, cy * scale), k_(k1, k2, k3, k4) {
  std::cout << "scale: " << scale << std::endl;
  const cv::Matx33d intrinsic(focal_.x(), 0, centre_.x(), 0, focal_.y(), centre_.y(), 0, 0, 1);
  const cv::Size size(static_cast<int>(width), static_cast<int>(height));
  cv::fisheye::initUndistortRectifyMap(intrinsic, k_, cv::Matx33d::eye(), intrinsic, size, CV_32FC1,
                                       mapX_, mapY_);
}

Eigen::Vector2d FisheyeCamera::toPixel(const Eigen::Vector3d& point) const {
  const double offAxis = point.head<2>().norm();
  const double theta = std::atan2(offAxis, point.z());
  if (theta <= std::numeric_limits<double>::epsilon()) return centre_;
  // A point straight behind the camera has the angle pi but no direction, so one is picked to
  // avoid 0 / 0.
  const Eigen::Vector2d direction =
      offAxis > 0 ? Eigen::Vector2d(point.head<2>() / offAxis) : Eigen::Vector2d::UnitX();
  return scaleToPixel(theta * distortionFactor(theta) * direction);
}

Eigen::Vector2d FisheyeCamera::toPixelNormalised(const Eigen::Vector3d& point) const {
  // Dividing by z mirrors a point behind the camera: (1, 0, -1) would land where (-1, 0, 1) does.
  return toPixelNormalised(Eigen::Vector2d(point.head<2>() / point.z()));
}

Eigen::Vector2d FisheyeCamera::toPixelNormalised(const Eigen::Vector2d& point) const {
  const double radius = point.norm();
  if (radius < kOnAxisRadius) return scaleToPixel(point);
  const double theta = std::atan(radius);
  return scaleToPixel(theta * distortionFactor(theta) / radius * point);
}

Eigen::Vector3d FisheyeCamera::toRay(double u, double v) const {
  const Eigen::Vector2d distorted = (Eigen::Vector2d(u, v) - centre_).cwiseQuotient(focal_);
  const double radius = distorted.norm();
  if (radius == 0) return Eigen::Vector3d::UnitZ();
  double theta = radius;
  // Solves radius = theta * factor(theta) by repeated substitution. With k1 = 0.03 alone and a
  // radius of 0.5, theta goes 0.5, 0.49628, 0.49633. The number of steps is fixed, with no test of
  // convergence.
  for (int step = 0; step < kUnprojectionSteps; ++step) theta = radius / distortionFactor(theta);
  const Eigen::Vector2d onPlane = std::tan(theta) / radius * distorted;
  return Eigen::Vector3d(onPlane.x(), onPlane.y(), 1).normalized();
}

void FisheyeCamera::undistortImage(const cv::Mat& src, cv::Mat& dst) const {
  // Output pixels whose source lies outside the image become black.
  cv::remap(src, dst, mapX_, mapY_, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
}

double FisheyeCamera::distortionFactor(double theta) const {
  const double square = theta * theta;
  // The distorted radius divided by the angle, so it is 1 on the axis and needs no division there.
  return 1 + square * (k_[0] + square * (k_[1] + square * (k_[2] + square * k_[3])));
}

Eigen::Vector2d FisheyeCamera::scaleToPixel(const Eigen::Vector2d& distorted) const {
  return focal_.cwiseProduct(distorted) + centre_;
}
