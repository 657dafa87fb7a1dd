#pragma once

#include <optional>

#include "libs/trajmap/odometry/maps/incremental_kd_tree.h"
#include "libs/trajmap/odometry/maps/local_map.h"

// A local map in a kd-tree, thinned to about one point per voxel and confined to a cube that moves
// on when the sensor comes within `detection_range` of a face.
class KdTreeLocalMap final : public LocalMap {
 public:
  KdTreeLocalMap(double voxel_size, double detection_range);

  void seedLocalMapFromWorldCloud(const SLAM::LidarCloud& world, int frame) override;
  bool trimLocalMap(const Eigen::Vector3d& sensor, int frame) override;
  MapInsertStats addFrameToMap(const SLAM::LidarCloud& world, const NearestLists& nearest,
                               int frame) override;
  std::size_t searchNearest(const Eigen::Vector3f& query, const Eigen::Vector3d& sensor,
                            std::span<NearPoint> out) const override;

 private:
  float voxel_size_;
  float detection_range_;
  IncrementalKdTree tree_;
  std::optional<AxisBox> cube_;
};
