/*
 * Adapts the general voxel map to the local-map interface. The constructor fixes a setup with a
 * single grid and a constant search radius. Seeding and adding a frame share one insertion path,
 * which converts the cloud into map points stamped with the frame number; trimming later measures
 * age against that same counter, so frames must be numbered consistently.
 */
#include "libs/trajmap/odometry/maps/voxel_local_map.h"

#include <algorithm>

#include "libs/trajmap/odometry/filter/stopwatch.h"

namespace {

constexpr std::size_t kChunkBuckets = 262'144;

xmap::Params mapParams(double resolution, int knn_points, int points_per_voxel) {
  xmap::Params params;
  if (resolution > 0.0) params.resolution = resolution;
  // Naming the only resolution stops the map from deriving coarser grids from the search radius.
  params.map_resolutions = {params.resolution};
  // An equal minimum and maximum makes the default search all or nothing. A value below 1 is
  // rejected by the map's constructor.
  params.knn_min_points = params.knn_max_points = knn_points;
  params.knn_max_radius = params.knn_base_radius = LocalMap::kMatchRadiusM;
  // Without growth per metre the radius is min(0.4, 0.4 + 0) = 0.4 m at any distance from the
  // sensor.
  params.knn_radius_per_metre = 0.0;
  params.replace_points_flag = xmap::ReplacePolicy::KeepNearestCentre;
  params.max_points_per_voxel = std::max(points_per_voxel, 1);
  params.forget_distance = LocalMap::kCubeLengthM;
  params.chunk_bucket_hint = kChunkBuckets;
  return params;
}

}  // namespace

VoxelLocalMap::VoxelLocalMap(double resolution, int knn_points, int points_per_voxel)
    : map_(mapParams(resolution, knn_points, points_per_voxel)) {}

void VoxelLocalMap::seedLocalMapFromWorldCloud(const SLAM::LidarCloud& world, int frame) {
  insert(world, frame);
}

bool VoxelLocalMap::trimLocalMap(const Eigen::Vector3d& sensor, int frame) {
  // Only the finest grid's count is used, so the result is true exactly when points were dropped
  // from it.
  return map_.forgetWithStats(sensor, frame).finest_points > 0;
}

MapInsertStats VoxelLocalMap::addFrameToMap(const SLAM::LidarCloud& world,
                                            const NearestLists& /*nearest*/, int frame) {
  return insert(world, frame);
}

MapInsertStats VoxelLocalMap::insert(const SLAM::LidarCloud& world, int frame) {
  odom_filter::Stopwatch watch;
  // Clearing keeps the vector's capacity, so later frames of similar size need no new allocation.
  insert_list_.clear();
  for (const PointXYZIRT& point : world) {
    insert_list_.push_back({.position = {point.x, point.y, point.z},
                            .intensity = point.intensity,
                            .frame_id = frame,
                            .last_seen = frame});
  }
  // The laps split the time in two, so this one has to be read before insertPoints() and the next
  // one directly after it.
  const double make_points_ms = watch.lapMs();
  const xmap::InsertStats stats = map_.insertPoints(insert_list_);
  return {.xmap_make_points_ms = make_points_ms,
          .xmap_insert_ms = watch.lapMs(),
          .xmap_inserted = stats.inserted,
          .xmap_replaced = stats.replaced,
          .xmap_fused = stats.fused,
          .xmap_new_chunk_count = stats.new_chunk,
          .xmap_cell_rehash_count = stats.cell_rehash,
          .xmap_max_cells_in_chunk = stats.cells_in_chunk,
          .xmap_chunk_count = map_.chunkCount(),
          .xmap_point_count = map_.pointCount()};
}

std::size_t VoxelLocalMap::searchNearest(const Eigen::Vector3f& query,
                                         const Eigen::Vector3d& sensor,
                                         std::span<NearPoint> out) const {
  // Each thread has its own buffer, so searches can run side by side and still reuse its memory.
  // The neighbours point into the map, so their positions are copied out before returning.
  thread_local std::vector<xmap::Neighbor> found;
  map_.knnSearch(query.cast<double>(), found, sensor, static_cast<int>(out.size()));
  std::ranges::transform(found, out.begin(), [](const xmap::Neighbor& neighbor) {
    return NearPoint{neighbor.point->position.cast<float>(),
                     static_cast<float>(neighbor.squared_distance)};
  });
  return found.size();
}
