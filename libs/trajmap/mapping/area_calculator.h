#pragma once

#include <trajmap/point_types.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace SLAM {

// The ground that a cloud covers: the area of the large connected regions of well-filled cells in a
// horizontal grid.
class PointCloudAreaCalculator {
 public:
  struct ComponentInfo {
    int id = 0;  // in the order found
    int cellCount = 0;
    double area = 0;
  };

  // Of the cells with any point, with enough points, and in the regions that count.
  struct AreaResult {
    double totalArea = 0;
    double occupiedArea = 0;
    double keptArea = 0;
    std::uint64_t totalCells = 0;
    std::uint64_t occupiedCells = 0;
    std::uint64_t keptCells = 0;
    std::vector<ComponentInfo> components;  // the largest first
  };

  // Counts the points that are finite; none when `cellSize` is not positive.
  void add(const ColorCloud& cloud);
  AreaResult compute() const;

  float cellSize = 0.1F;  // set before the first add
  int minPointsPerCell = 3;
  float minComponentArea = 2.0F;
  int connectivity = 8;  // 4 leaves out the diagonal neighbours
  bool largestComponentOnly = false;

 private:
  std::unordered_map<std::uint64_t, std::uint32_t> cellCounts_;
};

}  // namespace SLAM
