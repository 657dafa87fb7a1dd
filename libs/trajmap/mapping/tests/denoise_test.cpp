// The offline denoisers and their cylinder search, on planes and on the scene.
#include "libs/trajmap/mapping/denoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>

#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/mapping/cylinder_search.h"
#include "libs/trajmap/mapping/denoising.h"
#include "libs/trajmap/mapping/shape_preserving_filter.h"
#include "libs/trajmap/mapping/tests/points.h"
#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"

namespace {

using Eigen::Vector3f;
using Search = CylindricalPointCloudSearch<PointXYZIRTRGB>;

using test::at;

// Points spread evenly over the square [0, side]² at height 0, with Gaussian noise in z.
SLAM::ColorCloud::Ptr plane(float side, int count, float noise, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> place(0, side);
  std::normal_distribution<float> height(0, noise);
  SLAM::ColorCloud::Ptr cloud(new SLAM::ColorCloud);
  for (int i = 0; i < count; ++i) {
    cloud->push_back(at(place(random), place(random), noise > 0 ? height(random) : 0.0F));
  }
  return cloud;
}

std::set<int> bruteForce(const SLAM::ColorCloud& cloud, const Vector3f& a, const Vector3f& b,
                         double radius) {
  std::set<int> inside;
  const Eigen::Vector3d ad = a.cast<double>();
  const Eigen::Vector3d axis = b.cast<double>() - ad;
  for (int i = 0; i < static_cast<int>(cloud.size()); ++i) {
    const Eigen::Vector3d q = cloud[i].getVector3fMap().cast<double>();
    if ((q - ad).dot(axis) < 0 || (q - b.cast<double>()).dot(axis) > 0) continue;
    if ((q - ad).cross(axis).norm() > radius * axis.norm()) continue;
    inside.insert(i);
  }
  return inside;
}

TEST(CylinderSearch, EqualsBruteForce) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-2, 2);
  SLAM::ColorCloud::Ptr cloud(new SLAM::ColorCloud);
  for (int i = 0; i < 5000; ++i) {
    cloud->push_back(at(coordinate(random), coordinate(random), coordinate(random)));
  }
  Search search(0.5);
  search.setInputCloud(cloud);
  search.addPointsFromInputCloud();
  std::uniform_real_distribution<double> radius(0.05, 0.8);
  for (int query = 0; query < 200; ++query) {
    const Vector3f a(coordinate(random), coordinate(random), coordinate(random));
    const Vector3f b(coordinate(random), coordinate(random), coordinate(random));
    const double r = radius(random);
    std::vector<int> found;
    search.cylinderSearch(a, b, r, found);
    const std::set<int> unique(found.begin(), found.end());
    EXPECT_EQ(unique.size(), found.size());
    EXPECT_EQ(unique, bruteForce(*cloud, a, b, r)) << "query " << query;
  }
  // Entirely outside the tree's box.
  std::vector<int> none;
  search.cylinderSearch({10, 10, 10}, {11, 10, 10}, 0.5, none);
  EXPECT_TRUE(none.empty());
}

TEST(CylinderSearch, SurfaceCountsAndTheCountIsCapped) {
  SLAM::ColorCloud::Ptr cloud(new SLAM::ColorCloud);
  // On the face at A, on the mantle, inside, just beyond the face at B, and two across leaves.
  for (const Vector3f& p :
       {Vector3f(0, 0, 0), Vector3f(0.5F, 0.25F, 0), Vector3f(0.5F, 0, 0), Vector3f(1.001F, 0, 0),
        Vector3f(0.49F, 0, 0.1F), Vector3f(0.51F, 0, -0.1F), Vector3f(3, 3, 3)}) {
    cloud->push_back(at(p.x(), p.y(), p.z()));
  }
  Search search(0.5);
  search.setInputCloud(cloud);
  search.addPointsFromInputCloud();
  std::vector<int> found;
  search.cylinderSearch({0, 0, 0}, {1, 0, 0}, 0.25, found);
  EXPECT_EQ(std::set<int>(found.begin(), found.end()), (std::set<int>{0, 1, 2, 4, 5}));

  std::vector<int> capped;
  search.cylinderSearch({0, 0, 0}, {1, 0, 0}, 0.25, capped, 3);
  ASSERT_EQ(capped.size(), 3U);
  EXPECT_TRUE(std::equal(capped.begin(), capped.end(), found.begin()));
}

TEST(ShapePreservingFilter, LiftedPointMovesTowardItsPatch) {
  // A flat patch 1 cm apart with one point lifted 2 cm at its centre.
  SLAM::ColorCloud::Ptr cloud(new SLAM::ColorCloud);
  for (int i = -20; i <= 20; ++i) {
    for (int j = -20; j <= 20; ++j) cloud->push_back(at(0.01F * i, 0.01F * j, 0));
  }
  const std::size_t lifted = cloud->size();
  cloud->push_back(at(0.0005F, 0.0005F, 0.02F));
  cloud->push_back(at(5, 5, 3));  // outside the bounds, unchanged whatever its height
  ShapePreservingFilter<PointXYZIRTRGB> filter(0.1);
  filter.setInputCloud(cloud);
  filter.setBounds({-1, -1, -1}, {1, 1, 1});
  SLAM::ColorCloud smoothed;
  filter.filter(smoothed);
  ASSERT_EQ(smoothed.size(), cloud->size());
  EXPECT_LT(std::abs(smoothed[lifted].z), 0.02F * 0.05F);
  EXPECT_FLOAT_EQ(smoothed[lifted + 1].z, 3.0F);
  EXPECT_FLOAT_EQ(smoothed[lifted + 1].x, 5.0F);
  // Patch points keep their height to within what the lifted point pulls.
  for (std::size_t i = 0; i < lifted; ++i) EXPECT_LT(std::abs(smoothed[i].z), 1e-3F) << i;

  ShapePreservingFilter<PointXYZIRTRGB> empty(0.1);
  empty.setInputCloud(SLAM::ColorCloud::Ptr(new SLAM::ColorCloud));
  empty.setBounds({-1, -1, -1}, {1, 1, 1});
  SLAM::ColorCloud none;
  empty.filter(none);
  EXPECT_TRUE(none.empty());
}

TEST(Denoising, NoisyPlaneComesOutFlatWithoutStrayPoints) {
  const SLAM::ColorCloud::Ptr input = plane(4, 60000, 0.01F);
  SLAM::ColorCloud::Ptr output(new SLAM::ColorCloud);
  Denoising(0.2, 0.02).applyFiltering(input, output);
  ASSERT_GT(output->size(), 20000U);
  double squares = 0;
  float worst = 0;
  for (const PointXYZIRTRGB& p : *output) {
    squares += static_cast<double>(p.z) * p.z;
    worst = std::max(worst, std::abs(p.z));
    EXPECT_TRUE(p.x >= -0.05F && p.x <= 4.05F && p.y >= -0.05F && p.y <= 4.05F);
  }
  const double rms = std::sqrt(squares / static_cast<double>(output->size()));
  std::printf("smoothed plane: %zu points, height %.2f mm RMS, %.2f mm at most\n", output->size(),
              1000 * rms, 1000 * worst);
  EXPECT_LT(rms, 0.004);
  EXPECT_LT(worst, 0.02F);
}

TEST(Denoising, ThinningKeepsOnePointPerCellInCellOrder) {
  SLAM::ColorCloud cloud;
  // Cells (x, y, z) of edge 1 in bounds [0, 2]³ (3 cells a row): (1,0,0), (0,0,1), (0,1,0),
  // (0,0,0) twice, and three outside the bounds, each of which must keep a cell of its own: (3,0,0)
  // and (-1,2,0) land where a row-major index would put (0,1,0) and (2,1,0), which is occupied too.
  for (const Vector3f& p :
       {Vector3f(1.5F, 0.5F, 0.5F), Vector3f(0.5F, 0.5F, 1.5F), Vector3f(0.5F, 1.5F, 0.5F),
        Vector3f(0.2F, 0.2F, 0.2F), Vector3f(0.6F, 0.6F, 0.6F), Vector3f(-0.5F, 2.5F, 0.5F),
        Vector3f(3.5F, 0.5F, 0.5F), Vector3f(2.5F, 1.5F, 0.5F)}) {
    cloud.push_back(at(p.x(), p.y(), p.z()));
  }
  SLAM::ColorCloud thinned;
  ASSERT_TRUE(
      Denoising::applyVoxelFiltering_(cloud, {{0, 0, 0}, {2, 2, 2}}, {0, 0, 0}, thinned, 1, 1, 1));
  // In the order z, then y, then x.
  ASSERT_EQ(thinned.size(), 7U);
  EXPECT_LT(thinned[0].x, 0.7F);  // (0,0,0)
  EXPECT_FLOAT_EQ(thinned[1].x, 1.5F);
  EXPECT_FLOAT_EQ(thinned[2].x, 3.5F);
  EXPECT_FLOAT_EQ(thinned[3].x, 0.5F);
  EXPECT_FLOAT_EQ(thinned[3].y, 1.5F);
  EXPECT_FLOAT_EQ(thinned[4].x, 2.5F);
  EXPECT_FLOAT_EQ(thinned[5].x, -0.5F);
  EXPECT_FLOAT_EQ(thinned[6].z, 1.5F);
  SLAM::ColorCloud untouched;
  EXPECT_FALSE(Denoising::applyVoxelFiltering_(SLAM::ColorCloud(), {{0, 0, 0}, {1, 1, 1}},
                                               {0, 0, 0}, untouched, 1, 1, 1));
}

TEST(Denoise, LonePointsGoAndAPlaneStaysWhole) {
  SLAM::ColorCloud::Ptr cloud = plane(3, 20000, 0);
  const std::size_t plane_points = cloud->size();
  for (int i = 0; i < 10; ++i) cloud->push_back(at(0.5F + i, 0.5F, 5.5F));   // one per cell
  for (int i = 0; i < 50; ++i) cloud->push_back(at(0.01F * i, 2.5F, 8.5F));  // a sparse cell
  ASSERT_TRUE(Denoise().dualAlgorithmVoxel(cloud, 30, 15, 0.09, 1.0));
  EXPECT_EQ(cloud->size(), plane_points + 50);
  int sparse = 0;
  for (const PointXYZIRTRGB& p : *cloud) {
    EXPECT_NE(p.z, 5.5F);
    sparse += p.z == 8.5F;
  }
  EXPECT_EQ(sparse, 50);
  EXPECT_EQ(cloud->height, 1U);
  EXPECT_EQ(cloud->width, cloud->size());

  SLAM::ColorCloud::Ptr small = plane(3, 9999, 0);
  const SLAM::ColorCloud::Ptr before = small;
  EXPECT_FALSE(Denoise().dualAlgorithmVoxel(small, 30, 15, 0.09, 1.0));
  EXPECT_EQ(small, before);
  EXPECT_EQ(small->size(), 9999U);
}

// Two patches at opposite corners of a 10 km box: a grid of the whole box (10^12 cells) could not
// be held, one of the occupied cells costs what the patches do.
TEST(Denoise, AHugeBoxCostsOnlyItsOccupiedCells) {
  constexpr float kFar = 10000;
  SLAM::ColorCloud::Ptr cloud = plane(0.8F, 12000, 0.002F);
  for (std::size_t i = 0, n = cloud->size(); i < n; ++i) {
    (*cloud)[i].getVector3fMap() += Vector3f(0.1F, 0.1F, 0.5F) + (i % 2) * Vector3f::Constant(kFar);
  }
  Denoise::CellGrid cells;
  ASSERT_EQ(Denoise().VoxelGridSampling_HashCube(cloud, cells, 1, 1, 1), 1);
  constexpr std::int64_t kCells = 10002;  // along each axis, from 0 to the far corner's ceiling
  EXPECT_EQ(cells.total, kCells * kCells * kCells);
  ASSERT_EQ(cells.occupied.size(), 2U);
  EXPECT_EQ(cells.occupied[0].first, 0);
  EXPECT_EQ(cells.occupied[0].second.size(), 6000U);
  EXPECT_EQ(cells.occupied[1].first, 10000 * (1 + kCells + kCells * kCells));

  const std::size_t points = cloud->size();
  ASSERT_TRUE(Denoise().dualAlgorithmVoxel(cloud, 30, 15, 0.09, 1.0));
  EXPECT_EQ(cloud->size(), points);

  SLAM::ColorCloud thinned;
  ASSERT_TRUE(Denoising::applyVoxelFiltering_(*cloud, {{0, 0, 0}, {kFar + 1, kFar + 1, kFar + 1}},
                                              {0, 0, 0}, thinned, 1, 1, 1));
  EXPECT_EQ(thinned.size(), 2U);
}

TEST(Denoise, SceneSurvivesAndScatteredPointsGo) {
  const sim::Scene scene(sim::building(), {.noise = sim::Noise::none()});
  SLAM::ColorCloud::Ptr cloud(new SLAM::ColorCloud(
      cloudTools::toColorCloud(*sim::undistorted_cloud(scene, scene.start_time(), 2))));
  const std::size_t scene_points = cloud->size();
  ASSERT_GT(scene_points, 10000U);
  // Scattered points high above the building, each alone in its cell.
  for (int i = 0; i < 20; ++i) cloud->push_back(at(0.5F + 2 * i, 0.5F, 60.5F));
  Denoise::lightDenoise(cloud);
  EXPECT_GT(cloud->size(), scene_points * 95 / 100);
  EXPECT_LE(cloud->size(), scene_points);
  for (const PointXYZIRTRGB& p : *cloud) EXPECT_NE(p.z, 60.5F);
}

}  // namespace
