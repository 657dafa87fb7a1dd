/*
 * Checks the voxel map through its public calls: insertion, nearest search and forgetting.
 * Searches are compared with a brute-force scan for several chunk sizes, and small hand-made maps
 * show each replacement policy, the change to a coarser grid far from the sensor, and the timing
 * of forgetting. Most tests use a single grid, so that the expected numbers can be worked out by
 * hand.
 */
#include "libs/trajmap/odometry/maps/xmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

namespace xmap {
namespace {

using Eigen::Vector3d;

// Listing the one resolution explicitly keeps the map from adding coarser grids, which it would
// otherwise do for a radius this large. With base and maximum radius equal, the distance to the
// sensor has no effect.
Params oneGrid(double resolution) {
  return {.resolution = resolution,
          .knn_min_points = 1,
          .knn_max_radius = 10,
          .knn_base_radius = 10,
          .map_resolutions = {resolution}};
}

InsertStats insert(XMap& map, const MapPoint& point) { return map.insertPoints({&point, 1}); }

std::vector<Neighbor> search(const XMap& map, const Vector3d& query, int k = 0) {
  std::vector<Neighbor> found;
  map.knnSearch(query, found, Vector3d::Zero(), k);
  return found;
}

TEST(XMap, SearchEqualsBruteForceWithinThe27Voxels) {
  constexpr double kResolution = 0.25;
  // The radius exceeds a voxel's edge, so a point within 0.3 can lie two voxels away, where the
  // search does not look. The scan below therefore tests the voxel distance as well as the radius.
  constexpr double kRadius = 0.3;
  std::mt19937 random(1);
  std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
  const auto anywhere = [&] {
    return Vector3d{coordinate(random), coordinate(random), coordinate(random)};
  };
  std::vector<MapPoint> points(2500);
  for (MapPoint& point : points) point.position = anywhere();

  // A side of 1 puts every neighbouring voxel in another chunk, while 30 mostly keeps them
  // together. Coordinates on both sides of zero test the rounding of negative voxels.
  for (const int chunk_side : {1, 2, 5, 30}) {
    Params params = oneGrid(kResolution);
    params.small_scale = chunk_side;
    params.knn_min_points = 4;
    params.knn_max_radius = kRadius;
    params.max_points_per_voxel = 100;
    params.cell_reserve = 2;
    XMap map(params);
    ASSERT_EQ(map.insertPoints(points).inserted, points.size());

    for (int i = 0; i < 500; ++i) {
      // The factor 1.2 also places queries outside the cloud, where few or no points are near.
      const Vector3d query = 1.2 * anywhere();
      std::vector<double> expected;
      for (const MapPoint& point : points) {
        const auto voxels_apart =
            (point.position.array() / kResolution).floor() - (query.array() / kResolution).floor();
        const double distance = (point.position - query).squaredNorm();
        if (voxels_apart.abs().maxCoeff() <= 1 && distance <= kRadius * kRadius) {
          expected.push_back(distance);
        }
      }
      std::ranges::sort(expected);
      // Fewer than `knn_min_points` matches count as none, and more than the 8 asked for are cut
      // off.
      expected.resize(expected.size() < 4 ? 0 : std::min<std::size_t>(expected.size(), 8));

      std::vector<double> found;
      for (const Neighbor& neighbor : search(map, query, 8)) {
        found.push_back((neighbor.point->position - query).squaredNorm());
      }
      ASSERT_EQ(found, expected) << chunk_side;
    }
  }
}

TEST(XMap, AFullVoxelFollowsThePolicy) {
  struct Case {
    ReplacePolicy policy;
    double offered;
    std::vector<double> kept;
  };
  // The voxel holds 0.1, last seen at 5, and 0.7, last seen at 2. The older 0.7 is replaced;
  // fusing 0.5 with its nearest point, 0.7, at equal weight gives 0.6. Around the centre 0.5, the
  // point 0.45 beats 0.1, which is 0.4 away, but 0.95 is 0.45 away and is refused.
  const Case cases[] = {{ReplacePolicy::Skip, 0.5, {0.1, 0.7}},
                        {ReplacePolicy::ReplaceOldest, 0.5, {0.1, 0.5}},
                        {ReplacePolicy::Fuse, 0.5, {0.1, 0.6}},
                        {ReplacePolicy::KeepNearestCentre, 0.45, {0.45, 0.7}},
                        {ReplacePolicy::KeepNearestCentre, 0.95, {0.1, 0.7}}};
  for (const Case& c : cases) {
    Params params = oneGrid(1.0);
    params.max_points_per_voxel = 2;
    params.replace_points_flag = c.policy;
    XMap map(params);
    insert(map, {.position = {0.1, 0.5, 0.5}, .last_seen = 5});
    insert(map, {.position = {0.7, 0.5, 0.5}, .last_seen = 2});
    insert(map, {.position = {c.offered, 0.5, 0.5}, .last_seen = 9});

    std::vector<double> kept;
    for (const Neighbor& found : search(map, {0, 0, 0})) kept.push_back(found.point->position.x());
    EXPECT_THAT(kept, testing::Pointwise(testing::DoubleNear(1e-12), c.kept));
    EXPECT_EQ(map.pointCount(), 2U);
  }
}

TEST(XMap, SearchesACoarserGridFartherFromTheSensor) {
  XMap map({.knn_min_points = 1});
  insert(map, {.position = {0.39, 0, 0}});
  insert(map, {.position = {150.39, 0, 0}});
  // In both places the point is 0.34 m from the query. Only the search radius differs, as it grows
  // with the distance to the sensor at the origin.
  EXPECT_THAT(search(map, {0.05, 0, 0}), testing::IsEmpty());
  EXPECT_THAT(search(map, {150.05, 0, 0}), testing::SizeIs(1));
}

TEST(XMap, ForgetsOnlyChunksThatAreOldAndFar) {
  XMap map(oneGrid(0.1));
  insert(map, {.position = {0, 0, 0}, .last_seen = 10});
  insert(map, {.position = {300, 0, 0}, .last_seen = 10});
  insert(map, {.position = {-300, 0, 0}, .last_seen = 10});
  insert(map, {.position = {-300, 0, 1}, .last_seen = 950});
  EXPECT_EQ(map.forgetWithStats(Vector3d::Zero(), 1000).examined, 0U);

  const ForgetStats stats = map.forgetWithStats(Vector3d::Zero(), 1001);
  // The chunk at 300 is forgotten, the one at the origin is too near and is queued again, and the
  // first entry for the chunk at -300 is stale because a point stamped 950 renewed it.
  EXPECT_EQ(std::tuple(stats.finest_points, stats.stale, stats.requeued), std::tuple(1, 1, 1));
  EXPECT_THAT(search(map, {300, 0, 0}), testing::IsEmpty());

  // The stamp 950 protects its chunk up to and including 1050; one step later both of its points
  // go.
  EXPECT_EQ(map.forgetWithStats(Vector3d::Zero(), 1050).points, 0U);
  EXPECT_EQ(map.forgetWithStats(Vector3d::Zero(), 1051).points, 2U);
  // Moving the centre 250 m away makes the origin's chunk far as well, so the map ends up empty.
  EXPECT_EQ(map.forgetWithStats({0, 250, 0}, 1060).points, 1U);
  EXPECT_EQ(map.pointCount() + map.chunkCount(), 0U);
}

TEST(XMap, RefusesNonsense) {
  EXPECT_THAT([] { XMap({.replace_points_flag = static_cast<ReplacePolicy>(-1)}); },
              testing::ThrowsMessage<std::runtime_error>(
                  "XMap: replace_points_flag must be 0, 1, 2, or 3"));
  EXPECT_THROW(XMap({.map_resolutions = {0.0}}), std::runtime_error);

  XMap map;
  // 1e30 is finite, but its voxel number does not fit 32 bits, so it is refused like NaN and
  // infinity.
  for (const double x : {std::nan(""), HUGE_VAL, 1e30}) {
    EXPECT_EQ(insert(map, {.position = {x, 0, 0}}).skipped, 1U);
    EXPECT_THAT(search(map, {x, 0, 0}), testing::IsEmpty());
  }
}

}  // namespace
}  // namespace xmap
