/*
 * Counts points per grid cell, then groups the cells with enough points into connected regions and
 * sums those that qualify. Counts build up over calls of add, while compute works on a copy of the
 * keys and leaves them as they are, so it may be called between adds. The cell size must stay the
 * same throughout, as the keys depend on it.
 */
#include "libs/trajmap/mapping/area_calculator.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <span>
#include <unordered_set>

namespace SLAM {
namespace {

using Cells = std::unordered_set<std::uint64_t>;

struct Offset {
  int column;
  int row;
};

// The four edge neighbours come first, so that a prefix of the table gives 4-connectivity.
constexpr Offset kNeighbours[] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                  {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Negative indices wrap, and so stay next to their neighbours.
std::uint64_t keyOf(std::uint32_t column, std::uint32_t row) {
  return std::uint64_t{column} << 32 | row;
}

// Takes one connected region out of the cells and returns its size.
int takeRegion(Cells& cells, std::span<const Offset> neighbours) {
  // Needs at least one cell. A cell leaves the set as it is queued, so none is queued twice, and
  // the number of pops is the region's size.
  std::queue<std::uint64_t> frontier;
  frontier.push(cells.extract(cells.begin()).value());
  int size = 0;
  for (; !frontier.empty(); frontier.pop(), ++size) {
    const std::uint64_t key = frontier.front();
    for (const auto [column, row] : neighbours) {
      // Passing 32-bit arguments cuts each sum to its own half: from row 0, a step of -1 gives row
      // 0xFFFFFFFF without borrowing from the column.
      const std::uint64_t neighbour = keyOf((key >> 32) + column, key + row);
      if (cells.erase(neighbour) > 0) frontier.push(neighbour);
    }
  }
  return size;
}

}  // namespace

void PointCloudAreaCalculator::add(const ColorCloud& cloud) {
  // Written as a negation so that NaN is turned away too.
  if (!(cellSize > 0)) return;
  const float cellsPerMetre = 1 / cellSize;
  for (const PointXYZIRTRGB& point : cloud) {
    const float column = std::floor(point.x * cellsPerMetre);
    const float row = std::floor(point.y * cellsPerMetre);
    // NaN and infinity fail this test, and what passes fits the 32-bit cast.
    if (std::abs(column) < 0x1p31F && std::abs(row) < 0x1p31F) {
      ++cellCounts_[keyOf(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row))];
    }
  }
}

PointCloudAreaCalculator::AreaResult PointCloudAreaCalculator::compute() const {
  const double cellArea = double{cellSize} * cellSize;
  Cells occupied(cellCounts_.size());
  for (const auto& [key, count] : cellCounts_) {
    if (std::int64_t{count} >= minPointsPerCell) occupied.insert(key);
  }
  AreaResult result{.totalCells = cellCounts_.size(), .occupiedCells = occupied.size()};

  const auto neighbours = std::span(kNeighbours).first(connectivity == 4 ? 4 : 8);
  for (int id = 0; !occupied.empty(); ++id) {
    const int size = takeRegion(occupied, neighbours);
    result.components.push_back({id, size, size * cellArea});
  }
  std::ranges::sort(result.components, std::greater(), &ComponentInfo::cellCount);

  // For 2 m² and cells of 0.1 m this is 200 cells. The lower bound avoids a division by zero.
  const double minCells = std::ceil(minComponentArea / std::max(cellArea, 1e-12));
  for (const ComponentInfo& component : result.components) {
    // The sizes descend, so the first region that is too small ends the sum. In largest-only mode
    // the first region counts whatever its size.
    if (largestComponentOnly ? result.keptCells > 0 : component.cellCount < minCells) break;
    result.keptCells += component.cellCount;
  }
  result.totalArea = result.totalCells * cellArea;
  result.occupiedArea = result.occupiedCells * cellArea;
  result.keptArea = result.keptCells * cellArea;
  return result;
}

}  // namespace SLAM
