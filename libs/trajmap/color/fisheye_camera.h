#pragma once

#include <Eigen/Core>
#include <opencv2/core/mat.hpp>

// The equidistant fisheye model: a ray at the angle t from the optical axis lands at the radius
// t + k1 t^3 + k2 t^5 + k3 t^7 + k4 t^9. Pixels are (column, row). Immutable, so any number of
// threads may share one.
class FisheyeCamera {
 public:
  // `scale` takes the focal lengths and the principal point from the resolution at which the camera
  // was calibrated to that of the width x height images.
  FisheyeCamera(double width, double height, double scale, double fx, double fy, double cx,
                double cy, double k1, double k2, double k3, double k4);

  // Gives a pixel for every direction, also for those behind the camera.
  Eigen::Vector2d toPixel(const Eigen::Vector3d& point) const;

  // The same projection for a point in front of the camera, or for its (x/z, y/z).
  Eigen::Vector2d toPixelNormalised(const Eigen::Vector3d& point) const;
  Eigen::Vector2d toPixelNormalised(const Eigen::Vector2d& point) const;

  // The unit viewing direction of a pixel that looks less than 90 degrees off the axis.
  Eigen::Vector3d toRay(double u, double v) const;
  Eigen::Vector3d toRay(const Eigen::Vector2d& pixel) const { return toRay(pixel.x(), pixel.y()); }

  // The image of a pinhole camera with the same focal lengths and principal point.
  void undistortImage(const cv::Mat& src, cv::Mat& dst) const;

 private:
  double distortionFactor(double theta) const;
  Eigen::Vector2d scaleToPixel(const Eigen::Vector2d& distorted) const;

  Eigen::Vector2d focal_;
  Eigen::Vector2d centre_;
  cv::Vec4d k_;
  cv::Mat mapX_;
  cv::Mat mapY_;
};
