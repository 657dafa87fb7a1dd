/*
 * Checks the voxel filter and the k-d tree against plain reference computations on random clouds.
 * The generator has a fixed seed, so every run sees the same points, and the index stored as
 * intensity shows which input point came out.
 */
#include "libs/trajmap/registration/voxel_filter.h"

#include <gtest/gtest.h>
#include <pcl/point_types.h>

#include <array>
#include <cmath>
#include <map>
#include <random>

#include "libs/trajmap/registration/cloud_kd_tree.h"

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZI>;

// Each point's intensity is its index.
Cloud::Ptr randomCloud(int count, float reach) {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> coordinate(-reach, reach);
  auto cloud = std::make_shared<Cloud>();
  for (int i = 0; i < count; ++i) {
    cloud->emplace_back(coordinate(random), coordinate(random), coordinate(random), i);
  }
  return cloud;
}

// The extents decide the number of sorting passes of 11 bits: about 4 cells per axis give 64
// voxels and one pass, 16 give 4096 and two, 360 give some 47 million and three.
TEST(VoxelFilter, KeepsTheEndsAndThePointNearestEachCentroidInVoxelOrder) {
  // The second cloud is large enough for the workers, and the third for three sorting passes.
  for (const auto& [count, reach] : {std::pair(500, 1.0F), {60'000, 4.0F}, {3000, 90.0F}}) {
    const Cloud::Ptr cloud = randomCloud(count, reach);
    (*cloud)[7].y = NAN;
    std::map<std::array<float, 3>, std::vector<Eigen::Vector3f>> voxels;
    for (const pcl::PointXYZI& p : *cloud) {
      if (std::isnan(p.y)) continue;
      // The key starts with z, so the map iterates with x varying fastest, as the filter orders
      // its voxels. Doubling is division by the leaf of 0.5.
      voxels[{std::floor(p.z * 2), std::floor(p.y * 2), std::floor(p.x * 2)}].emplace_back(
          p.getVector3fMap());
    }

    Cloud out;
    filter::VoxelFilter<pcl::PointXYZI>(0.5F).Filter(*cloud, out);
    // The two extra points are the first and last of the input, kept besides the voxels' own.
    ASSERT_EQ(out.size(), voxels.size() + 2);
    EXPECT_EQ(out.width, out.size());
    EXPECT_EQ(out.front().intensity, 0);
    EXPECT_EQ(out.back().intensity, count - 1);
    auto kept = out.begin() + 1;
    for (const auto& [key, points] : voxels) {
      Eigen::Vector3f centroid = Eigen::Vector3f::Zero();
      for (const Eigen::Vector3f& point : points) centroid += point / points.size();
      float least = INFINITY;
      for (const Eigen::Vector3f& point : points)
        least = std::min(least, (point - centroid).norm());
      // Distances are compared rather than indices, as rounding may decide between two points
      // almost equally near.
      ASSERT_NEAR((kept++->getVector3fMap() - centroid).norm(), least, 1e-4);
    }
  }
}

// A single point is the first, the last and its voxel's choice at once, hence three copies after
// the two already there.
TEST(VoxelFilter, AppendsThreeCopiesOfASinglePointAndNothingForNone) {
  filter::VoxelFilter<pcl::PointXYZI> filter(0.1F);
  Cloud out = *randomCloud(2, 1);
  filter.Filter(Cloud(), out);
  EXPECT_EQ(out.size(), 2U);
  filter.Filter(*randomCloud(1, 1), out);
  EXPECT_EQ(out.size(), 5U);
}

TEST(CloudKdTree, FindsTheNearestAmongTheListedFinitePoints) {
  const Cloud::Ptr cloud = randomCloud(400, 2);
  (*cloud)[10].x = NAN;
  std::vector<int> even;
  for (int i = 0; i < 400; i += 2) even.push_back(i);
  CloudKdTree<pcl::PointXYZI> tree;
  tree.setInputCloud(cloud, even);

  const pcl::PointXYZI query = (*cloud)[1];
  std::erase(even, 10);
  std::ranges::sort(even, {}, [&](int i) {
    return ((*cloud)[i].getVector3fMap() - query.getVector3fMap()).squaredNorm();
  });
  std::vector<int> found;
  std::vector<float> distances;
  // Of the 200 even indices, number 10 is not finite, which leaves 199 although 500 are asked for.
  // The query has an odd index and so must not find itself.
  EXPECT_EQ(tree.nearestKSearch(query, 500, found, distances), 199);
  EXPECT_EQ(found, even);
  EXPECT_EQ(tree.nearestKSearch((*cloud)[10], 1, found, distances), 0);
  EXPECT_THROW(tree.setInputCloud(std::make_shared<Cloud>()), std::runtime_error);
}

}  // namespace
