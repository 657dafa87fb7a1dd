#pragma once

#include <optional>

#include "libs/trajmap/core/parameters.h"
#include "libs/trajmap/odometry/imu_propagator.h"

// The odometry's parameters with the presets of their scene applied.
struct TrackerSettings {
  static TrackerSettings from(const SLAM::LaserOdometryParams& params);

  ImuNoise imu_noise;
  std::optional<float> fixed_leaf_size;  // without it, frames are thinned towards a point count
  double map_resolution = 0.0;
  int points_per_voxel = 1;
  int knn_points = 5;  // the map points that a plane is fitted to
  double detection_range = 0.0;
};
