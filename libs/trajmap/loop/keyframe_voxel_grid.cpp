/*
 * Keeps a running mean of position and intensity per voxel, so the raw points of a keyframe need
 * not be stored.
 */
#include "libs/trajmap/loop/keyframe_voxel_grid.h"

void KeyframeVoxelGrid::add(const Eigen::Vector3f& position, float intensity) {
  // A NaN or infinite coordinate has no cell and would spoil the mean.
  if (!position.allFinite()) return;
  CellMean& cell = cells_[GridCellKey::of(position, leaf_size_)];
  // The count before this point: the third point gives (2 * mean + point) / 3.
  const auto weight = static_cast<float>(cell.count++);
  cell.position = (cell.position * weight + position) / (weight + 1);
  cell.intensity = (cell.intensity * weight + intensity) / (weight + 1);
}

LoopCloud KeyframeVoxelGrid::takeMeans() {
  LoopCloud means;
  means.reserve(cells_.size());
  for (const auto& [key, cell] : cells_) {
    means.emplace_back(cell.position.x(), cell.position.y(), cell.position.z(), cell.intensity);
  }
  cells_.clear();
  return means;
}
