/*
 * Keeps points in one array, linked per cell by index, and finds a cell's first point through a
 * hash table that doubles before it gets more than half full.
 */
#include "libs/trajmap/odometry/maps/xmap_chunk.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace xmap {
namespace {

// The table is kept at most half full.
constexpr std::size_t kSlotsPerCell = 2;

}  // namespace

Chunk::Chunk(std::size_t cell_reserve) {
  resizeTable(std::bit_ceil(std::max<std::size_t>(cell_reserve, 1) * kSlotsPerCell));
}

bool Chunk::append(std::uint32_t cell, const MapPoint& point) {
  const auto index = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back({kNone, point});

  if (std::uint32_t last = first(cell); last != kNone) {
    while (next(last) != kNone) last = next(last);
    entries_[last].next = index;
    return false;
  }
  // Counts occupied cells, not points: with 2 slots the first cell fits, the second needs 4 and
  // doubles the table. The slot is looked up afterwards because growing moves the cells.
  const bool grows = ++cell_count_ * kSlotsPerCell > slots_.size();
  if (grows) resizeTable(2 * slots_.size());
  slots_[slotOf(cell)] = {cell, index};
  return grows;
}

std::size_t Chunk::pointsInCell(std::uint32_t cell) const {
  std::size_t count = 0;
  for (std::uint32_t index = first(cell); index != kNone; index = next(index)) ++count;
  return count;
}

void Chunk::resizeTable(std::size_t slot_count) {
  const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slot_count));
  // Keeps the hash's top bits, so 1024 slots give a shift of 22. It must be set before slotOf()
  // places the old cells.
  hash_shift_ = std::numeric_limits<std::uint32_t>::digits - std::countr_zero(slot_count);
  for (const Slot& slot : old) {
    if (slot.first != kNone) slots_[slotOf(slot.cell)] = slot;
  }
}

}  // namespace xmap
