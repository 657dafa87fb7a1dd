/*
 * Copies the configured odometry parameters into the tracker's settings, then lets the scene mode
 * overwrite some of them, so a preset wins over the configured value.
 */
#include "libs/trajmap/odometry/tracker_settings.h"

namespace {

constexpr int kCoarseScene = 1;
constexpr int kTrustedImuScene = 2;

}  // namespace

TrackerSettings TrackerSettings::from(const SLAM::LaserOdometryParams& params) {
  TrackerSettings settings{.imu_noise = {.gyr = params.gyr_cov,
                                         .acc = params.acc_cov,
                                         .gyr_bias = params.b_gyr_cov,
                                         .acc_bias = params.b_acc_cov},
                           .map_resolution = params.filter_size_map,
                           .points_per_voxel = params.local_map_max_points_per_voxel,
                           .detection_range = params.det_range};
  // Any other mode keeps the configured values, an empty fixed_leaf_size and 5 knn_points.
  if (params.scene_mode == kCoarseScene) {
    settings.imu_noise = {.gyr = 0.1, .acc = 0.1, .gyr_bias = 1e-4, .acc_bias = 1e-4};
    settings.fixed_leaf_size = 0.3F;
    settings.map_resolution = 0.5;
  } else if (params.scene_mode == kTrustedImuScene) {
    // This preset leaves map_resolution as configured, unlike the coarse one.
    settings.imu_noise = {.gyr = 1e-7, .acc = 5e-4, .gyr_bias = 1e-8, .acc_bias = 4e-6};
    settings.knn_points = 20;
  }
  return settings;
}
