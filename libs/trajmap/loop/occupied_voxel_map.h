#pragma once

#include <unordered_map>

#include "libs/trajmap/loop/grid_cell.h"
#include "libs/trajmap/loop/loop_cloud.h"

// How many points of a cloud lie in each voxel.
class OccupiedVoxelMap {
 public:
  explicit OccupiedVoxelMap(float voxelSize) : voxel_size_(voxelSize) {}

  // Adds to what the map already holds.
  void setInput(const LoopCloud& cloud);

  // The share of this map's voxels in which the other has a similar number of points. Not a number
  // for an empty map.
  double compareWith(const OccupiedVoxelMap& other) const;

 private:
  float voxel_size_;
  std::unordered_map<GridCellKey, int, GridCellKey::Hash> counts_;
};
