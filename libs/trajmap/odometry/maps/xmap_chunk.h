#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace xmap {

struct MapPoint {
  Eigen::Vector3d position = Eigen::Vector3d::Zero();
  Eigen::Vector3d normal = Eigen::Vector3d::Zero();  // zero when there is none
  double weight = 0.0;                               // 0 when there is none
  double incidence = std::numbers::pi / 2;
  float intensity = 0.0F;
  std::int32_t frame_id = 0;  // of the frame that last wrote it
  std::int64_t last_seen = 0;
  std::int32_t observations = 1;
};

// The points of a cube of voxels, found by their voxel's index within the cube.
//
// A search asks for 27 cells, most of them empty, so the cells are a flat open-addressing table
// and the points one array, chained per cell in the order of their arrival.
class Chunk {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Has room for that many cells before its table grows.
  explicit Chunk(std::size_t cell_reserve);

  // The first point of a cell and the following ones, or kNone.
  std::uint32_t first(std::uint32_t cell) const { return slots_[slotOf(cell)].first; }
  std::uint32_t next(std::uint32_t index) const { return entries_[index].next; }
  const MapPoint& point(std::uint32_t index) const { return entries_[index].point; }
  MapPoint& point(std::uint32_t index) { return entries_[index].point; }

  // Adds a point at the end of its cell. True if the cell table had to grow.
  bool append(std::uint32_t cell, const MapPoint& point);

  std::size_t pointsInCell(std::uint32_t cell) const;
  std::size_t cellCount() const { return cell_count_; }
  std::size_t pointCount() const { return entries_.size(); }

  std::int64_t last_seen = 0;  // the newest stamp of any point offered to it

 private:
  struct Slot {
    std::uint32_t cell = 0;
    std::uint32_t first = kNone;
  };
  struct Entry {
    std::uint32_t next;
    MapPoint point;
  };

  // The cell's slot, or the free one that it would take.
  std::size_t slotOf(std::uint32_t cell) const {
    constexpr std::uint32_t kGoldenRatio = 0x9e3779b9;
    std::size_t slot = (cell * kGoldenRatio) >> hash_shift_;
    while (slots_[slot].first != kNone && slots_[slot].cell != cell) {
      slot = (slot + 1) & (slots_.size() - 1);
    }
    return slot;
  }
  void resizeTable(std::size_t slot_count);

  std::vector<Slot> slots_;  // a power of two
  int hash_shift_ = 0;
  std::size_t cell_count_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace xmap
