#pragma once

#include <vector>

#include "libs/trajmap/odometry/maps/local_map.h"
#include "libs/trajmap/odometry/maps/xmap.h"

// The local map that the scanner uses: one voxel grid that keeps the points nearest each voxel's
// centre. A search finds either `knn_points` points or none.
class VoxelLocalMap final : public LocalMap {
 public:
  // A resolution that is not positive means 0.1 m.
  VoxelLocalMap(double resolution, int knn_points, int points_per_voxel);

  void seedLocalMapFromWorldCloud(const SLAM::LidarCloud& world, int frame) override;
  bool trimLocalMap(const Eigen::Vector3d& sensor, int frame) override;
  MapInsertStats addFrameToMap(const SLAM::LidarCloud& world, const NearestLists& nearest,
                               int frame) override;
  std::size_t searchNearest(const Eigen::Vector3f& query, const Eigen::Vector3d& sensor,
                            std::span<NearPoint> out) const override;

 private:
  MapInsertStats insert(const SLAM::LidarCloud& world, int frame);

  xmap::XMap map_;
  std::vector<xmap::MapPoint> insert_list_;
};
