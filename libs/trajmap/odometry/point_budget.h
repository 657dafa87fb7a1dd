#pragma once

#include <trajmap/point_types.h>

#include "libs/trajmap/registration/voxel_filter.h"

// Thins one frame after another towards a point count, starting each time from the voxel size that
// suited the last.
class AdaptiveDownsampler {
 public:
  // Replaces `out` by `in` thinned to about `target` points, in at most two passes; a count within
  // `tolerance` (a share of the target) is good enough. Returns the voxel size.
  float adaptiveVoxelDownsampleByTarget(const SLAM::LidarCloud& in, SLAM::LidarCloud& out,
                                        int target, double tolerance, int max_passes);

 private:
  void thin(const SLAM::LidarCloud& in, float leaf_size, SLAM::LidarCloud& out);

  filter::VoxelFilter<PointXYZIRT> filter_;
  SLAM::LidarCloud second_pass_;
  float leaf_size_ = 0.2F;
};

// Drops points evenly, but never the first or the last, until about `max_points` are left.
void filterByLimitMaxMinSize(SLAM::LidarCloud& cloud, std::size_t max_points);

// Guesses of the voxel size that thins a cloud to `target` points, from the area that it covers:
// the rectangle of its x and y extents, or the ellipse of its two principal components.
enum class AreaMethod { BoundingBox, PrincipalComponents };
float estimateInitialVoxelSizeByBBox(const SLAM::LidarCloud& cloud, int target);
float estimateInitialVoxelSizeByPCA(const SLAM::LidarCloud& cloud, int target);
float estimateInitialVoxelSizeByAreaMethod(const SLAM::LidarCloud& cloud, int target,
                                           AreaMethod method = AreaMethod::PrincipalComponents);
