/*
 * Counts a cloud's points per voxel and compares two such counts.
 */
#include "libs/trajmap/loop/occupied_voxel_map.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kDissimilarCount = 8;

}  // namespace

void OccupiedVoxelMap::setInput(const LoopCloud& cloud) {
  for (const pcl::PointXYZI& point : cloud) {
    ++counts_[GridCellKey::of<float>(point.getVector3fMap(), voxel_size_)];
  }
}

// Swapping the maps can change the result, as the divisor is this map's number of voxels. Counts
// of 10 and 17 are similar, 10 and 18 are not, and a voxel that `other` lacks never is.
double OccupiedVoxelMap::compareWith(const OccupiedVoxelMap& other) const {
  const auto similar = std::ranges::count_if(counts_, [&other](const auto& cell) {
    const auto found = other.counts_.find(cell.first);
    return found != other.counts_.end() && std::abs(cell.second - found->second) < kDissimilarCount;
  });
  return static_cast<double>(similar) / static_cast<double>(counts_.size());
}
