/*
 * Stores points in one or more voxel grids, from fine to coarse, and finds the nearest ones to a
 * query by looking at the 27 voxels around it. Each grid is a hash map of chunks, cubes of voxels
 * whose cells hold chains of points. Insertion writes every point to every grid and queues its
 * chunk for forgetting, whereas a search picks one grid to suit its radius. Forgetting takes due
 * chunks from the queue and erases those far from the given centre. Search results point into the
 * chunks, so they must not be used after the map changes.
 */
#include "libs/trajmap/odometry/maps/xmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace xmap {
namespace {

using Eigen::Vector3d;
using Eigen::Vector3i;

void validateParams(const Params& p) {
  const auto require = [](bool holds, const char* message) {
    if (!holds) throw std::runtime_error(message);
  };
  // The conditions state what must hold, so a NaN, for which each comparison is false, is rejected
  // too.
  require(p.resolution > 0.0, "XMap: resolution must be positive");
  require(p.small_scale >= 1, "XMap: small_scale must be positive");
  require(p.knn_min_points >= 1, "XMap: knn_min_points must be positive");
  require(p.knn_max_points >= p.knn_min_points, "XMap: knn_max_points must be >= knn_min_points");
  // An enum can be cast from any integer, and a value outside this range would match no case when
  // a voxel is full.
  require(p.replace_points_flag >= ReplacePolicy::Skip &&
              p.replace_points_flag <= ReplacePolicy::KeepNearestCentre,
          "XMap: replace_points_flag must be 0, 1, 2, or 3");
  require(p.max_points_per_voxel > 0, "XMap: max_points_per_voxel must be positive");
  require(p.forget_recheck_ts >= 1, "XMap: forget_recheck_ts must be positive");
  require(std::ranges::all_of(p.map_resolutions, [](double r) { return r > 0.0; }),
          "XMap: map resolution must be positive");
}

std::vector<double> gridResolutions(const Params& p) {
  constexpr double kSameWithinM = 1e-9;
  constexpr double kRadiusOfOneGrid = 1.5;  // in voxels
  std::vector<double> all = p.map_resolutions;
  // Without an explicit list, coarser grids are added when the radius is large for the finest one.
  // A resolution of 0.1 with a radius of 0.5 gives 0.1, 0.2 and 0.5; with 0.18, both added values
  // are 0.18 and merge below.
  if (all.empty() && p.knn_max_radius > kRadiusOfOneGrid * p.resolution) {
    all = {std::min(p.knn_max_radius, 2.0 * p.resolution), p.knn_max_radius};
  }
  all.push_back(p.resolution);
  std::ranges::sort(all);
  std::vector<double> distinct;
  for (const double resolution : all) {
    // As the values are sorted, comparing with the last one kept is enough to drop near
    // duplicates. The order also matters later: the first grid is taken to be the finest.
    if (distinct.empty() || resolution - distinct.back() > kSameWithinM) {
      distinct.push_back(resolution);
    }
  }
  return distinct;
}

// Nothing for a point that is not finite or whose voxel does not fit 32 bits.
std::optional<Vector3i> voxelOf(const Vector3d& point, double resolution) {
  constexpr double kMaxVoxel = 2e9;
  Vector3i voxel;
  for (int axis = 0; axis < 3; ++axis) {
    const double scaled = point[axis] / resolution;
    // The negated test catches NaN as well as large values. The bound lies below the 32-bit limit
    // of 2147483647, which leaves room for stepping to neighbouring voxels.
    if (!(std::abs(scaled) < kMaxVoxel)) return std::nullopt;
    const auto truncated = static_cast<std::int32_t>(scaled);
    // The cast rounds towards zero, so negative fractions need one less: -0.3 becomes 0 and then
    // -1, while -2.0 stays at -2. Otherwise the voxels on both sides of zero would merge.
    voxel[axis] = truncated - (scaled < truncated ? 1 : 0);
  }
  return voxel;
}

// A voxel coordinate as a chunk and a place within it.
struct AxisPlace {
  static AxisPlace of(std::int32_t voxel, std::int32_t side) {
    // Division also rounds towards zero. With a side of 5, voxel -1 gives chunk 0 and local -1,
    // which is corrected to chunk -1 and local 4; voxel -5 gives chunk -1 and local 0 directly.
    const AxisPlace truncated{voxel / side, voxel % side};
    return truncated.local < 0 ? AxisPlace{truncated.chunk - 1, truncated.local + side} : truncated;
  }

  std::int32_t chunk;
  std::int32_t local;
};

std::uint32_t cellIndex(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t side) {
  return x + side * (y + side * z);
}

// A voxel and its two neighbours along one axis, as one run of voxels per chunk that they lie in.
class AxisRuns {
 public:
  struct Run {
    std::int32_t chunk;
    std::int32_t begin;
    std::int32_t end;
  };

  // The runs cover exactly three voxels. With a side of 5, local 0 gives cells 0 and 1 here and
  // cell 4 of the chunk before. With a side of 1 both conditions hold and three chunks supply one
  // cell each, hence room for three runs.
  AxisRuns(std::int32_t voxel, std::int32_t side) {
    const auto [chunk, local] = AxisPlace::of(voxel, side);
    runs_[count_++] = {chunk, std::max(local - 1, 0), std::min(local + 2, side)};
    if (local == 0) runs_[count_++] = {chunk - 1, side - 1, side};
    if (local == side - 1) runs_[count_++] = {chunk + 1, 0, 1};
  }

  const Run* begin() const { return runs_.data(); }
  const Run* end() const { return runs_.data() + count_; }

 private:
  std::array<Run, 3> runs_;
  std::size_t count_ = 0;
};

// Keeps the nearest points offered to it, nearest first.
struct NearestPoints {
  // Inserts by shifting farther neighbours back one place, which suits the short lists used here.
  // When the list is full its last entry is overwritten; a point only as near as that entry is
  // refused. `capacity` must be at least 1 for back() to exist.
  void offer(const MapPoint& point) {
    const double squared_distance = (point.position - query).squaredNorm();
    if (squared_distance > squared_radius) return;
    if (out.size() < capacity) {
      out.emplace_back();
    } else if (squared_distance >= out.back().squared_distance) {
      return;
    }
    std::size_t place = out.size() - 1;
    for (; place > 0 && out[place - 1].squared_distance > squared_distance; --place) {
      out[place] = out[place - 1];
    }
    out[place] = {&point, squared_distance};
  }

  Vector3d query;
  double squared_radius;
  std::size_t capacity;
  std::vector<Neighbor>& out;
};

void searchChunk(const Chunk& chunk, std::int32_t side, const AxisRuns::Run& xs,
                 const AxisRuns::Run& ys, const AxisRuns::Run& zs, NearestPoints& nearest) {
  // All cells are looked up before any point is read, so that the points' cache misses overlap.
  std::array<std::uint32_t, 27> firsts;
  std::size_t occupied = 0;
  for (std::int32_t z = zs.begin; z < zs.end; ++z) {
    for (std::int32_t y = ys.begin; y < ys.end; ++y) {
      for (std::int32_t x = xs.begin; x < xs.end; ++x) {
        const std::uint32_t first = chunk.first(cellIndex(x, y, z, side));
        if (first == Chunk::kNone) continue;
        __builtin_prefetch(&chunk.point(first));
        firsts[occupied++] = first;
      }
    }
  }
  for (const std::uint32_t first : std::span(firsts).first(occupied)) {
    for (std::uint32_t i = first; i != Chunk::kNone; i = chunk.next(i)) {
      nearest.offer(chunk.point(i));
    }
  }
}

// The first of the cell's points with the lowest rank.
template <typename Rank>
MapPoint& lowestIn(Chunk& chunk, std::uint32_t cell, Rank rank) {
  // The cell must hold a point already. This is so for a full cell, because `max_points_per_voxel`
  // is positive.
  std::uint32_t lowest = chunk.first(cell);
  for (std::uint32_t i = chunk.next(lowest); i != Chunk::kNone; i = chunk.next(i)) {
    if (rank(chunk.point(i)) < rank(chunk.point(lowest))) lowest = i;
  }
  return chunk.point(lowest);
}

// The floor of 0.001 keeps every quality positive, even for a weight of zero or an incidence whose
// cosine is negative, so fuse() never divides by zero.
double qualityOf(const MapPoint& point) {
  constexpr double kMinQuality = 0.001;
  if (point.weight <= 0.0) return kMinQuality;
  return std::max(kMinQuality, point.weight * std::cos(point.incidence));
}

void fuse(MapPoint& stored, const MapPoint& point) {
  constexpr double kMinSquaredNormal = 1e-12;
  // A stored point counts once per observation. After three observations of quality 1, a new point
  // of quality 1 moves the position by a quarter of the gap.
  const double old_weight = std::max(1, stored.observations) * qualityOf(stored);
  const double new_weight = qualityOf(point);
  const double total = old_weight + new_weight;
  const auto mean = [&](double a, double b) { return (old_weight * a + new_weight * b) / total; };

  stored.position = (old_weight * stored.position + new_weight * point.position) / total;
  const Vector3d normal = old_weight * stored.normal + new_weight * point.normal;
  // Opposite normals can cancel to almost nothing, which has no usable direction, so the stored
  // normal is then kept.
  if (normal.squaredNorm() > kMinSquaredNormal) stored.normal = normal.normalized();
  stored.weight = mean(stored.weight, point.weight);
  stored.incidence = mean(stored.incidence, point.incidence);
  stored.intensity = static_cast<float>(mean(stored.intensity, point.intensity));
  stored.frame_id = point.frame_id;
  stored.last_seen = std::max(stored.last_seen, point.last_seen);
  ++stored.observations;
}

void offerToFullCell(Chunk& chunk, std::uint32_t cell, const Vector3d& centre,
                     const MapPoint& point, ReplacePolicy policy, InsertStats& stats) {
  // Pairs compare by the first member, then the second: among points last seen at the same time,
  // the one observed least often goes first.
  const auto age = [](const MapPoint& p) { return std::pair(p.last_seen, p.observations); };
  const auto distance = [&](const MapPoint& p) {
    return (p.position - point.position).squaredNorm();
  };
  // Negated, so that the lowest rank belongs to the point farthest from the centre.
  const auto centrality = [&](const MapPoint& p) { return -(p.position - centre).squaredNorm(); };

  switch (policy) {
    case ReplacePolicy::Skip:
      break;
    case ReplacePolicy::ReplaceOldest:
      lowestIn(chunk, cell, age) = point;
      ++stats.replaced;
      return;
    case ReplacePolicy::Fuse:
      fuse(lowestIn(chunk, cell, distance), point);
      ++stats.fused;
      return;
    case ReplacePolicy::KeepNearestCentre:
      MapPoint& outermost = lowestIn(chunk, cell, centrality);
      // A point exactly as far from the centre as the outermost one is not taken, so equal points
      // do not keep replacing each other.
      if (centrality(point) <= centrality(outermost)) break;
      outermost = point;
      ++stats.replaced;
      return;
  }
  // Reached only when the point was refused; the branches that store or fuse it return earlier.
  ++stats.skipped;
}

}  // namespace

// Every component is scrambled before it is mixed in, because neighbouring chunks differ only in a
// few low bits. Each step depends on the hash so far, so the order of the components matters.
std::size_t Key3iHash::operator()(const Key3i& key) const {
  constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15;
  const auto splitMix = [](std::int64_t value) {
    std::uint64_t z = static_cast<std::uint64_t>(value) + kGoldenRatio;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  };
  std::uint64_t hash = kGoldenRatio;
  for (const std::int32_t component : {key.x, key.y, key.z}) {
    hash ^= splitMix(component) + kGoldenRatio + (hash << 6) + (hash >> 2);
  }
  return hash;
}

XMap::XMap(Params params) { configure(std::move(params)); }

// Validation comes first, so bad parameters throw while the old ones and the stored points are
// still intact. Success discards all points, since the grids are made anew.
void XMap::configure(Params params) {
  validateParams(params);
  params_ = std::move(params);
  rebuildGrids();
}

void XMap::clear() { rebuildGrids(); }

void XMap::rebuildGrids() {
  grids_.clear();
  for (const double resolution : gridResolutions(params_)) {
    Grid& grid = grids_.emplace_back();
    grid.resolution = resolution;
    // Keeps chunks at roughly the same size in metres in all grids. With `small_scale` 30 and a
    // resolution of 0.1 that is 3 m: 30 voxels in the 0.1 grid and 6 in a 0.5 grid. A 10 m grid
    // would round to 0, so at least one voxel is enforced.
    grid.chunk_side = static_cast<std::int32_t>(
        std::max(1.0, std::round(params_.small_scale * params_.resolution / resolution)));
    grid.chunks.reserve(params_.chunk_bucket_hint);
  }
}

// Every grid receives all the points, but only the finest grid's counts are returned, so that a
// point is not reported once per grid.
InsertStats XMap::insertPoints(std::span<const MapPoint> points) {
  InsertStats finest;
  InsertStats others;
  for (Grid& grid : grids_) {
    InsertStats& stats = &grid == &grids_.front() ? finest : others;
    for (const MapPoint& point : points) insertPointInGrid(grid, point, stats);
  }
  return finest;
}

void XMap::insertPointInGrid(Grid& grid, const MapPoint& point, InsertStats& stats) const {
  const std::optional<Vector3i> voxel = voxelOf(point.position, grid.resolution);
  if (!voxel) {
    ++stats.skipped;
    return;
  }
  const AxisPlace x = AxisPlace::of(voxel->x(), grid.chunk_side);
  const AxisPlace y = AxisPlace::of(voxel->y(), grid.chunk_side);
  const AxisPlace z = AxisPlace::of(voxel->z(), grid.chunk_side);
  const Key3i key{x.chunk, y.chunk, z.chunk};
  const std::uint32_t cell = cellIndex(x.local, y.local, z.local, grid.chunk_side);

  const auto [entry, is_new] = grid.chunks.try_emplace(key, params_.cell_reserve);
  Chunk& chunk = entry->second;
  if (is_new) ++stats.new_chunk;
  // A newer stamp adds another queue entry instead of changing the old one, which examine() later
  // recognises by its outdated stamp. With an age limit of 100, a stamp of 10 is due at 111, the
  // first moment at which it is older than the limit.
  if (is_new || point.last_seen > chunk.last_seen) {
    chunk.last_seen = std::max(chunk.last_seen, point.last_seen);
    grid.forget_queue.push({chunk.last_seen + params_.forget_age_ts + 1, chunk.last_seen, key});
  }

  if (chunk.pointsInCell(cell) < params_.max_points_per_voxel) {
    if (chunk.append(cell, point)) ++stats.cell_rehash;
    ++stats.inserted;
    ++grid.point_count;
  } else {
    // Half a voxel is added to the lower corner, which also holds for negative voxels: voxel -1 at
    // 0.2 m has its centre at -0.1.
    const Vector3d centre = (voxel->cast<double>().array() + 0.5) * grid.resolution;
    offerToFullCell(chunk, cell, centre, point, params_.replace_points_flag, stats);
  }
  stats.cells_in_chunk = std::max(stats.cells_in_chunk, chunk.cellCount());
}

const XMap::Grid& XMap::gridForRadius(double radius) const {
  // Walks from the coarsest grid to the first that is no coarser than the radius, or to the finest
  // if none qualifies. With grids of 0.1, 0.2 and 0.5, a radius of 0.3 selects 0.2. A coarse grid
  // lets the fixed 27 voxels reach a large radius.
  std::size_t index = grids_.size() - 1;
  while (index > 0 && grids_[index].resolution > radius) --index;
  return grids_[index];
}

// The radius grows with the distance to the sensor up to `knn_max_radius`. A `k` below 1 means
// `knn_max_points`. Since results shorter than `knn_min_points` are discarded, a positive `k`
// below that minimum yields nothing.
void XMap::knnSearch(const Vector3d& query, std::vector<Neighbor>& out, const Vector3d& sensor,
                     int k) const {
  out.clear();
  const double radius =
      std::min(params_.knn_max_radius,
               params_.knn_base_radius + params_.knn_radius_per_metre * (query - sensor).norm());
  const Grid& grid = gridForRadius(radius);
  const std::optional<Vector3i> voxel = voxelOf(query, grid.resolution);
  if (!voxel) return;

  NearestPoints nearest{query, radius * radius,
                        static_cast<std::size_t>(k < 1 ? params_.knn_max_points : k), out};
  const AxisRuns x_runs(voxel->x(), grid.chunk_side);
  const AxisRuns y_runs(voxel->y(), grid.chunk_side);
  const AxisRuns z_runs(voxel->z(), grid.chunk_side);
  // The runs usually lie in one chunk and spread over more only at chunk borders, so one hash
  // lookup often serves several voxels.
  for (const AxisRuns::Run& zs : z_runs) {
    for (const AxisRuns::Run& ys : y_runs) {
      for (const AxisRuns::Run& xs : x_runs) {
        const auto entry = grid.chunks.find({xs.chunk, ys.chunk, zs.chunk});
        if (entry == grid.chunks.end()) continue;
        searchChunk(entry->second, grid.chunk_side, xs, ys, zs, nearest);
      }
    }
  }
  if (std::cmp_less(out.size(), params_.knn_min_points)) out.clear();
}

ForgetStats XMap::forgetWithStats(const Vector3d& centre, std::int64_t now) {
  ForgetStats stats;
  if (!params_.forget_enabled || now <= params_.forget_start_ts) return stats;
  for (Grid& grid : grids_) {
    while (!grid.forget_queue.empty() && grid.forget_queue.top().due <= now) {
      // The limit is shared by all grids, the finest being served first. Candidates left over stay
      // queued for a later call; a limit of zero or less means no limit.
      if (params_.forget_max_checks > 0 && stats.examined >= params_.forget_max_checks) break;
      // Copied, because pop() destroys the element that top() refers to.
      const ForgetCandidate candidate = grid.forget_queue.top();
      grid.forget_queue.pop();
      examine(grid, candidate, centre, now, stats);
    }
    // `points` accumulates over all grids, so the finest grid's share has to be saved before the
    // next one adds to it.
    if (&grid == &grids_.front()) stats.finest_points = stats.points;
  }
  return stats;
}

// A candidate that is due and not stale is older than forget_age_ts; only its distance is open.
void XMap::examine(Grid& grid, const ForgetCandidate& candidate, const Vector3d& centre,
                   std::int64_t now, ForgetStats& stats) const {
  ++stats.examined;
  const auto entry = grid.chunks.find(candidate.key);
  if (entry == grid.chunks.end()) {
    ++stats.missing;
    return;
  }
  // The chunk has been seen again since this entry was queued. The entry can be dropped, because
  // insertPointInGrid() queued another one with the newer stamp.
  if (entry->second.last_seen != candidate.stamp) {
    ++stats.stale;
    return;
  }
  const Eigen::Array3d key(candidate.key.x, candidate.key.y, candidate.key.z);
  // Distance is measured to the middle of the chunk, not to its points. Key -1 with 30 voxels of
  // 0.1 m gives -0.5 * 3 = -1.5 m.
  const Vector3d chunk_centre = (key + 0.5) * grid.chunk_side * grid.resolution;
  if ((chunk_centre - centre).norm() > params_.forget_distance) {
    ++stats.chunks;
    stats.points += entry->second.pointCount();
    // The count must be taken before erase() destroys the chunk.
    grid.point_count -= entry->second.pointCount();
    grid.chunks.erase(entry);
  } else {
    ++stats.requeued;
    // The new due time is later than `now`, since `forget_recheck_ts` is at least 1, so the
    // calling loop does not meet this entry again at once. Keeping the old stamp lets a later
    // insertion make it stale.
    grid.forget_queue.push({now + params_.forget_recheck_ts, candidate.stamp, candidate.key});
  }
}

}  // namespace xmap
