#pragma once

#include <trajmap/point_types.h>

#include <cstdint>
#include <utility>
#include <vector>

// Cleans a coloured cloud cell by cell. Lone points in a cell go, cells of fewer than 100 points
// pass unchanged, and in denser cells a point stays if its neighbourhood is flat or if enough of
// its nearest neighbours count it among their own. Messages go to standard output.
class Denoise {
 public:
  // The grid's number of cells and its occupied cells only, in ascending linear cell index (x
  // fastest, then y, then z), each with the indices of its points in cloud order.
  struct CellGrid {
    std::int64_t total = 0;
    std::vector<std::pair<std::int64_t, std::vector<int>>> occupied;
  };

  // Sorts the points into cubic cells of the given edges, anchored at the floor of the cloud's
  // minimum corner. 0 for a missing cloud or one of at most one point (the grid then untouched),
  // 1 otherwise. Memory follows the occupied cells, not the bounding box.
  int VoxelGridSampling_HashCube(const SLAM::ColorCloud::Ptr& cloud, CellGrid& cells, float ex,
                                 float ey, float ez) const;

  // Replaces the cloud by what survives, cell by cell in ascending cell index. `k`: the neighbour
  // count of the mutual test (1 to 100); `m`: that of the curvature; `c`: the curvature threshold;
  // `s`: the cell edge in metres. False, with the cloud unchanged, for a cloud of fewer than 10,000
  // points or a grid of a single cell.
  bool dualAlgorithmVoxel(SLAM::ColorCloud::Ptr& cloud, int k, int m, double c, double s) const;

  // The procedure with the settings for a walked scan: k 30, m 15, c 0.09, 1 m cells.
  static void lightDenoise(SLAM::ColorCloud::Ptr& cloud);

  // Cells whose points face no further test.
  static constexpr std::size_t kSparseCell = 100;
  static constexpr std::size_t kMinimumCloud = 10000;
};
