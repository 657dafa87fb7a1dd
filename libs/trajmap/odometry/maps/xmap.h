#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <queue>
#include <span>
#include <unordered_map>
#include <vector>

#include "libs/trajmap/odometry/maps/xmap_chunk.h"

namespace xmap {

// What happens to a point whose voxel is full.
enum class ReplacePolicy : std::int32_t {
  Skip = 0,
  ReplaceOldest = 1,
  Fuse = 2,               // into the nearest stored point
  KeepNearestCentre = 3,  // it replaces the point farthest from the voxel's centre, if nearer
};

// Lengths are metres. Ages are in the unit of the caller's stamps.
struct Params {
  double resolution = 0.1;
  int small_scale = 30;  // a chunk's edge in units of `resolution`
  int knn_min_points = 6;
  int knn_max_points = 6;
  double knn_max_radius = 0.4;
  double knn_base_radius = 0.1;
  double knn_radius_per_metre = 0.003;  // of distance from the sensor
  std::vector<double> map_resolutions;  // further grids; if empty, chosen to suit knn_max_radius
  ReplacePolicy replace_points_flag = ReplacePolicy::Fuse;
  std::size_t max_points_per_voxel = 1;
  bool forget_enabled = true;
  double forget_distance = 200.0;
  std::int64_t forget_age_ts = 100;
  std::int64_t forget_start_ts = 1000;
  std::size_t forget_max_checks = 0;  // per call; 0 is no limit
  std::int64_t forget_recheck_ts = 10;
  std::size_t chunk_bucket_hint = 4096;
  std::size_t cell_reserve = 512;
};

struct Key3i {
  auto operator<=>(const Key3i&) const = default;

  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
};

struct Key3iHash {
  std::size_t operator()(const Key3i& key) const;
};

// Valid until the map changes.
struct Neighbor {
  const MapPoint* point;
  double squared_distance;
};

struct InsertStats {
  std::size_t inserted = 0;
  std::size_t skipped = 0;
  std::size_t replaced = 0;
  std::size_t fused = 0;
  std::size_t new_chunk = 0;
  std::size_t cell_rehash = 0;
  std::size_t cells_in_chunk = 0;  // of the fullest chunk that was touched
};

struct ForgetStats {
  std::size_t finest_points = 0;  // evicted from the finest grid
  std::size_t points = 0;         // evicted from all grids
  std::size_t chunks = 0;
  std::size_t examined = 0;
  std::size_t stale = 0;
  std::size_t missing = 0;
  std::size_t requeued = 0;
};

// A point map in voxel grids of one or more resolutions, hashed by chunk, that forgets chunks which
// are both old and far away. Searches may run side by side while nothing changes the map.
class XMap {
 public:
  // Both throw std::runtime_error for parameters that make no sense. The map is empty afterwards.
  explicit XMap(Params params = {});
  void configure(Params params);
  void clear();

  // Offers the points to every grid; the counts are those of the finest. Points that are not finite
  // are skipped.
  InsertStats insertPoints(std::span<const MapPoint> points);

  // The k nearest points, nearest first, within the search radius and among the 27 voxels around
  // the query, in the coarsest grid that is no coarser than the radius. Empty if there are fewer
  // than knn_min_points. k < 1 means knn_max_points. Allocates only while `out` grows.
  void knnSearch(const Eigen::Vector3d& query, std::vector<Neighbor>& out,
                 const Eigen::Vector3d& sensor, int k) const;

  // Looks only at the chunks that are due, so its cost does not grow with the map.
  ForgetStats forgetWithStats(const Eigen::Vector3d& centre, std::int64_t now);

  // Of the finest grid.
  std::size_t pointCount() const { return grids_.front().point_count; }
  std::size_t chunkCount() const { return grids_.front().chunks.size(); }

 private:
  // Ordered by when it is due.
  struct ForgetCandidate {
    auto operator<=>(const ForgetCandidate&) const = default;

    std::int64_t due;
    std::int64_t stamp;  // the chunk's last_seen when it was queued
    Key3i key;
  };

  struct Grid {
    double resolution = 0.0;
    std::int32_t chunk_side = 0;
    std::unordered_map<Key3i, Chunk, Key3iHash> chunks;
    std::priority_queue<ForgetCandidate, std::vector<ForgetCandidate>, std::greater<>> forget_queue;
    std::size_t point_count = 0;
  };

  void rebuildGrids();
  void insertPointInGrid(Grid& grid, const MapPoint& point, InsertStats& stats) const;
  void examine(Grid& grid, const ForgetCandidate& candidate, const Eigen::Vector3d& centre,
               std::int64_t now, ForgetStats& stats) const;
  const Grid& gridForRadius(double radius) const;

  Params params_;
  std::vector<Grid> grids_;  // finest first; never empty
};

}  // namespace xmap
