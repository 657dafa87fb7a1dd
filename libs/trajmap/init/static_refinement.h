// The two least-squares refinements at the end of a standing start.
#pragma once

#include <trajmap/point_types.h>

#include <Eigen/Geometry>
#include <span>
#include <vector>

#include "libs/trajmap/init/plane_grid_map.h"

namespace odom_init {

// The scans in one cloud, each moved by its pose.
SLAM::LidarCloud mergeDistortLiDARScan(std::span<const SLAM::LidarCloud> scans,
                                       std::span<const Eigen::Isometry3d> poses);

// The voxel size for the planes of a scene whose bounding box has that longest side.
double planeVoxelSize(double extent);

// Turns each scan, without shifting it, so that it fits the planes that all scans form together.
// Afterwards the poses are relative to the last scan. There must be at least one.
void staticMapQualityOptimization(std::span<const SLAM::LidarCloud> scans,
                                  std::span<Eigen::Isometry3d> poses);
// The same with given settings, in place of those that suit the scene's extent.
void staticMapQualityOptimization(std::span<const SLAM::LidarCloud> scans,
                                  std::span<Eigen::Isometry3d> poses,
                                  const PlaneGridMap::Settings& settings);

struct GravitySample {
  Eigen::Quaterniond attitude;  // levelled, but for the error to be found
  Eigen::Vector3d acc;          // bias removed
};

// The pitch and roll that make the samples point straight up; the identity for none.
Eigen::Matrix3d updatePitchRoll(std::span<const GravitySample> samples);

}  // namespace odom_init
