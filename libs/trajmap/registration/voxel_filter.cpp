/*
 * Picks one point for each occupied voxel: the one nearest to the centroid of the points inside.
 * select numbers the voxels, sorts the entries by that number so that the points of a voxel lie
 * side by side, and then handles each run on its own. The buffers are members reused by the next
 * call, so the returned span holds only until then and an object serves one thread at a time.
 */
#include "libs/trajmap/registration/voxel_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace filter {
namespace {

constexpr int kRadixBits = 11;
constexpr std::uint64_t kRadixMask = (1U << kRadixBits) - 1;

// Below this, waking the workers costs more than they save.
constexpr std::size_t kMinParallelPoints = 50'000;

// Keeps the conversion to an integer defined for absurd coordinates.
constexpr float kMaxCell = 1e9F;

// Rounds down, where the cast alone would round towards zero: -0.6 truncates to 0 and becomes -1,
// while -2.0 stays -2. Otherwise the cells on both sides of zero would merge.
std::int64_t cellOf(float coordinate, float inverse_leaf) {
  const float scaled = std::clamp(coordinate * inverse_leaf, -kMaxCell, kMaxCell);
  const auto truncated = static_cast<std::int64_t>(scaled);
  return truncated - (scaled < static_cast<float>(truncated) ? 1 : 0);
}

bool isFinite(const Eigen::Vector3f& p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

}  // namespace

std::span<const std::uint32_t> VoxelSelector::select(std::span<const Eigen::Vector3f> points,
                                                     float inverse_leaf) {
  indexPoints(points, inverse_leaf);
  sortByVoxel();

  run_starts_.clear();
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    if (i == 0 || entries_[i].voxel != entries_[i - 1].voxel) run_starts_.push_back(i);
  }
  chosen_.resize(run_starts_.size());
  // An end mark, so that the last run has a length too: voxels 5, 5, 9 give 0, 2, 3. It comes
  // after chosen_ is sized, as it is not a run.
  run_starts_.push_back(static_cast<std::uint32_t>(entries_.size()));

#pragma omp parallel for schedule(static) if (points.size() >= kMinParallelPoints)
  for (std::size_t run = 0; run < chosen_.size(); ++run) {
    const std::uint32_t first = run_starts_[run];
    chosen_[run] =
        nearestToCentroid(points, std::span(entries_).subspan(first, run_starts_[run + 1] - first));
  }
  return chosen_;
}

void VoxelSelector::indexPoints(std::span<const Eigen::Vector3f> points, float inverse_leaf) {
  // Without a finite point the bounds stay inverted, but then no entry is made that would use the
  // counts.
  Eigen::Vector3f bound_min = Eigen::Vector3f::Constant(std::numeric_limits<float>::max());
  Eigen::Vector3f bound_max = -bound_min;
  for (const Eigen::Vector3f& point : points) {
    if (!isFinite(point)) continue;
    bound_min = bound_min.cwiseMin(point);
    bound_max = bound_max.cwiseMax(point);
  }
  std::array<std::int64_t, 3> cell_min{};
  std::array<std::uint64_t, 3> cell_counts{};
  for (int axis = 0; axis < 3; ++axis) {
    cell_min[axis] = cellOf(bound_min[axis], inverse_leaf);
    cell_counts[axis] = cellOf(bound_max[axis], inverse_leaf) - cell_min[axis] + 1;
  }

  entries_.clear();
  entries_.reserve(points.size());
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    if (!isFinite(points[i])) continue;
    const auto cell = [&](int axis) -> std::uint64_t {
      return cellOf(points[i][axis], inverse_leaf) - cell_min[axis];
    };
    // x varies fastest: with counts 4, 3, 2 the cell (1, 2, 1) gets 1 + 4 * (2 + 3 * 1) = 21.
    // Subtracting the minimum keeps the indices small, which saves sorting passes.
    entries_.push_back({cell(0) + cell_counts[0] * (cell(1) + cell_counts[1] * cell(2)), i});
  }
}

// A radix sort: a scan's voxel indices have two or three digits, and being stable it leaves the
// points of a voxel in input order.
void VoxelSelector::sortByVoxel() {
  // The highest bit set in any index decides how many passes run; if all are 0, none does.
  std::uint64_t used_bits = 0;
  for (const cloud_point_index_idx& entry : entries_) used_bits |= entry.voxel;
  sort_scratch_.resize(entries_.size());

  for (int shift = 0; used_bits != 0; shift += kRadixBits, used_bits >>= kRadixBits) {
    std::array<std::uint32_t, kRadixMask + 1> next{};
    for (const cloud_point_index_idx& entry : entries_) ++next[(entry.voxel >> shift) & kRadixMask];
    std::uint32_t start = 0;
    // Turns the counts into the first position of each digit: 2, 0, 3 become 0, 2, 2.
    for (std::uint32_t& count : next) start += std::exchange(count, start);
    for (const cloud_point_index_idx& entry : entries_) {
      sort_scratch_[next[(entry.voxel >> shift) & kRadixMask]++] = entry;
    }
    // The next pass, or the caller, reads the result from entries_.
    entries_.swap(sort_scratch_);
  }
}

// The run must not be empty. Its entries are in input order, so with the strict comparison the
// earliest of equally near points wins.
std::uint32_t VoxelSelector::nearestToCentroid(std::span<const Eigen::Vector3f> points,
                                               std::span<const cloud_point_index_idx> run) {
  Eigen::Vector3f centroid = Eigen::Vector3f::Zero();
  for (const cloud_point_index_idx& entry : run) centroid += points[entry.point];
  centroid /= static_cast<float>(run.size());

  std::uint32_t nearest = run.front().point;
  float nearest_distance = std::numeric_limits<float>::max();
  for (const cloud_point_index_idx& entry : run) {
    const float distance = (points[entry.point] - centroid).squaredNorm();
    if (distance < nearest_distance) {
      nearest_distance = distance;
      nearest = entry.point;
    }
  }
  return nearest;
}

}  // namespace filter
