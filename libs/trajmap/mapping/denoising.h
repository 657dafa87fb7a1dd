#pragma once

#include <trajmap/point_types.h>

#include <Eigen/Core>
#include <vector>

// Thins a cloud to one point per cubic cell, smooths the thinned cloud along its surface normals
// and thins it once more with cells 5 mm larger. Both grids are anchored at the input's minimum
// corner.
class Denoising {
 public:
  // `radius`: the smoothing filter's radius; `cell`: the edge of the thinning cells; metres.
  Denoising(double radius, double cell);
  ~Denoising() = default;

  // Writes the result into `output`, which the caller passes empty; its header stays as it is.
  // An empty input leaves it empty.
  void applyFiltering(SLAM::ColorCloud::Ptr input, SLAM::ColorCloud::Ptr output) const;

  // Appends to `output` one point per occupied cell of the grid from bounds[0] with the given
  // edges, in ascending cell order (z, then y, then x), shifted by −origin. False for an empty
  // cloud, which leaves `output` untouched.
  static bool applyVoxelFiltering_(const SLAM::ColorCloud& cloud,
                                   const std::vector<Eigen::Vector3d>& bounds,
                                   const Eigen::Vector3d& origin, SLAM::ColorCloud& output,
                                   float ex, float ey, float ez);

 private:
  double radius_;
  double cell_;
};
