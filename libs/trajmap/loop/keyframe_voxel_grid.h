#pragma once

#include <unordered_map>

#include "libs/trajmap/loop/grid_cell.h"
#include "libs/trajmap/loop/loop_cloud.h"

// Reduces the frames of one keyframe, as they come, to the mean point of each voxel.
class KeyframeVoxelGrid {
 public:
  explicit KeyframeVoxelGrid(float leafSize) : leaf_size_(leafSize) {}

  // Ignores a point that is not finite.
  void add(const Eigen::Vector3f& position, float intensity);

  // One point per voxel. Leaves the grid empty.
  LoopCloud takeMeans();

 private:
  struct CellMean {
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    float intensity = 0;
    int count = 0;
  };

  float leaf_size_;
  std::unordered_map<GridCellKey, CellMean, GridCellKey::Hash> cells_;
};
