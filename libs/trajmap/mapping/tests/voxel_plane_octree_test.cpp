// Voxel keys, point moments, the plane octree and the grid thinnings.
#include "libs/trajmap/mapping/voxel_plane_octree.h"

#include <gtest/gtest.h>
#include <pcl/io/pcd_io.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

#include "libs/trajmap/mapping/cloud_grids.h"
#include "libs/trajmap/mapping/plane_cost_solver.h"
#include "libs/trajmap/mapping/tests/points.h"

namespace {

using Eigen::Vector3d;
using lidar_ba::FramePoses;
using lidar_ba::FramePoseState;
using lidar_ba::GridCellKey;
using lidar_ba::PlaneCell;
using lidar_ba::PointMoments;

using test::at;

// A boundary below zero is where the key differs from a plain floor: -0.5 / 0.5 is exactly -1, but
// the key is -2. A coordinate that is not a number, or whose index is too large, gives no key.
TEST(VoxelKey, BoundariesAndHash) {
  struct Case {
    double coordinate;
    std::int64_t key;
  };
  // Below zero a coordinate on a boundary goes to the lower voxel.
  for (const Case& c : {Case{-0.5, -2}, Case{-0.25, -1}, Case{0.5, 1}, Case{0, 0}, Case{0.49, 0},
                        Case{-1e-9, -1}, Case{1.75, 3}}) {
    EXPECT_EQ(lidar_ba::cellIndex(c.coordinate, 0.5), c.key) << c.coordinate;
  }
  EXPECT_FALSE(lidar_ba::cellIndex(std::nan(""), 0.5));
  EXPECT_FALSE(lidar_ba::cellIndex(1e300, 0.5));
  EXPECT_EQ(lidar_ba::cellKey({0.3, -0.3, 1.2}, 0.5), (GridCellKey{0, -1, 2}));

  const std::hash<GridCellKey> hash;
  // z and y go through the multiplier and x is added last, after the modulo: (3 * 116101 + 2) *
  // 116101 is 40438558805, which leaves 438558805, plus 1 for x.
  EXPECT_EQ(hash({1, 2, 3}), (3 * 116101 + 2) * 116101ULL % 10000000000ULL + 1);
  // Negative keys wrap as unsigned numbers.
  const std::uint64_t z = static_cast<std::uint64_t>(-1) * 116101 % 10000000000ULL;
  // The modulo is taken after each multiplication, not once at the end. For a wrapped z this
  // changes the result, so both reductions have to stay.
  EXPECT_EQ(hash({0, 0, -1}), z * 116101 % 10000000000ULL);
}

// The count and the two sums are enough to move a set of points by a pose without visiting the
// points again. The reference is therefore built from points moved one by one, and the tolerances
// leave room only for rounding.
TEST(PointMoments, TransformEqualsMovedPoints) {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> unit(-2, 2);
  FramePoseState pose;
  pose.rotation = lidar_ba::rotationExp({0.3, -0.2, 1.1});
  pose.position = {1, -2, 0.5};
  PointMoments source;
  PointMoments expected;
  for (int i = 0; i < 50; ++i) {
    const Vector3d p(unit(random), unit(random), unit(random));
    source.add(p);
    expected.add(pose.rotation * p + pose.position);
  }
  PointMoments moved;
  moved.transform(source, pose);
  EXPECT_EQ(moved.count, 50);
  EXPECT_LT((moved.point_sum - expected.point_sum).norm(), 1e-12);
  EXPECT_LT((moved.outer_sum - expected.outer_sum).norm(), 1e-10);
}

// `count` points of frame `frame` on the plane z = height inside the voxel [0, 0.5)³.
void addFlat(PlaneCell& cell, int frame, int count, double height, unsigned seed = 1) {
  // The range stops 0.01 short of the voxel's sides, so no point can fall into a neighbour.
  // Callers that fill two frames pass different seeds, or both frames would hold the same points.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> place(0.01, 0.49);
  for (int i = 0; i < count; ++i) cell.addPoint(frame, {place(random), place(random), height});
}

// The voxel [0, 0.5)³.
std::unique_ptr<PlaneCell> rootCell(int frames) {
  auto cell = std::make_unique<PlaneCell>(0, frames);
  // The cell is made without insertFramePoints, so its geometry is set by hand. A quarter of the
  // 0.5 edge is the distance from the centre to a child's centre on each axis. `frames` has to
  // match the number of poses given later.
  cell->cell_centre = {0.25F, 0.25F, 0.25F};
  cell->cell_quarter = 0.125F;
  return cell;
}

TEST(PlaneOctree, CellsAreJudgedByCountFlatnessAndDepth) {
  const FramePoses poses(2);
  {
    const auto few_cell = rootCell(2);
    PlaneCell& few = *few_cell;
    addFlat(few, 0, 7, 0.2);
    addFlat(few, 1, 7, 0.2, 2);
    few.subdivideCell(poses);
    EXPECT_EQ(few.plane_state, PlaneCell::kRejected);  // 14 points: no test
    EXPECT_EQ(few.flatness, 0);
    EXPECT_TRUE(few.frame_points.empty());
  }
  {
    const auto enough_cell = rootCell(2);
    PlaneCell& enough = *enough_cell;
    // 8 + 7 = 15 points over both frames is one more than the rejected cell above, so the limit
    // applies to the sum and not to each frame.
    addFlat(enough, 0, 8, 0.2);
    addFlat(enough, 1, 7, 0.2, 2);
    enough.subdivideCell(poses);
    ASSERT_EQ(enough.plane_state, PlaneCell::kPlane);
    // A plane's normal may point either way, so only its size along z is checked.
    EXPECT_NEAR(std::abs(enough.plane_normal.z()), 1, 1e-9);
    EXPECT_NEAR(enough.plane_centre.z(), 0.2, 1e-9);
    lidar_ba::PlaneCostTerms terms{.frame_count = 2};
    enough.collectPlanes(terms);
    ASSERT_EQ(terms.planes.size(), 1U);
    // The terms hold the address of the cell's own clusters, not a copy, so the cell must outlive
    // them.
    EXPECT_EQ(terms.planes[0], &enough.frame_clusters);
  }
  {
    // Scattered through the voxel: split twice, and every leaf at depth 2 is rejected.
    const auto cube_cell = rootCell(1);
    PlaneCell& cube = *cube_cell;
    std::mt19937 random(4);
    std::uniform_real_distribution<double> place(0, 0.5);
    // 20000 points over 64 leaves are about 312 each, far above the 15 needed, so the leaves are
    // rejected for their shape and not for their count.
    for (int i = 0; i < 20000; ++i) cube.addPoint(0, {place(random), place(random), place(random)});
    cube.subdivideCell(FramePoses(1));
    EXPECT_EQ(cube.plane_state, PlaneCell::kOpen);
    int leaves = 0;
    for (const auto& child : cube.children) {
      ASSERT_TRUE(child);
      EXPECT_EQ(child->depth, 1);
      for (const auto& leaf : child->children) {
        ASSERT_TRUE(leaf);
        EXPECT_EQ(leaf->depth, 2);
        EXPECT_EQ(leaf->plane_state, PlaneCell::kRejected);
        // Depth 2 is the last level: a leaf that fails there is rejected and gets no children.
        for (const auto& below : leaf->children) EXPECT_FALSE(below);
        ++leaves;
      }
    }
    EXPECT_EQ(leaves, 64);
  }
}

TEST(PlaneOctree, SplitsIntoChildrenByWorldPosition) {
  // Two planes at right angles make a corner; the frame is moved by its pose, so the split happens
  // in world coordinates while the points stay in the frame's.
  const auto corner_cell = rootCell(2);
  PlaneCell& corner = *corner_cell;
  FramePoses poses(2);
  poses[1].position = {0.001, 0, 0};
  for (int frame = 0; frame < 2; ++frame) {
    std::mt19937 random(frame + 1);
    std::uniform_real_distribution<double> place(0.01, 0.49);
    for (int i = 0; i < 400; ++i) {
      const Vector3d floor(place(random), place(random), 0.05);
      const Vector3d wall(0.05, place(random), place(random));
      // The pose is taken off before storing, so that applying it again puts both frames' points
      // on the same floor and wall.
      corner.addPoint(frame, floor - poses[frame].position);
      corner.addPoint(frame, wall - poses[frame].position);
    }
  }
  corner.subdivideCell(poses);
  EXPECT_EQ(corner.plane_state, PlaneCell::kOpen);
  lidar_ba::PlaneCostTerms terms{.frame_count = 2};
  corner.collectPlanes(terms);
  // The floor lies alone in the two children with x above and z below the centre, and the wall
  // alone in the two with x below and z above. These already give planes at depth 1, before the
  // children that hold both are split further; the bound leaves some margin.
  EXPECT_GE(terms.planes.size(), 3U);
  // Child 0 (x, y, z all below the centre) holds the corner itself.
  ASSERT_TRUE(corner.children[0]);
  // The child's centre is 0.25 - 0.125 = 0.125 on each axis, and its quarter is half of the
  // parent's.
  EXPECT_EQ(corner.children[0]->cell_centre, Eigen::Vector3f(0.125F, 0.125F, 0.125F));
  EXPECT_EQ(corner.children[0]->cell_quarter, 0.0625F);

  // A point exactly on the centre goes to the lower child on every axis.
  const auto centre_cell = rootCell(1);
  PlaneCell& centre = *centre_cell;
  // 0.25 is exact in both float and double, so this is a true tie with the centre and not a matter
  // of rounding.
  centre.addPoint(0, {0.25, 0.25, 0.25});
  centre.splitFramePoints(FramePoseState(), 0);
  ASSERT_TRUE(centre.children[0]);
  EXPECT_EQ(centre.children[0]->frame_points[0].size(), 1U);
  // Splitting moves the points down: the parent's list for that frame is emptied, so no point is
  // held at two levels.
  EXPECT_TRUE(centre.frame_points[0].empty());
}

TEST(PlaneOctree, OneFramePlaneIsDrawnButNotCollected) {
  lidar_ba::VoxelGrid grid;
  SLAM::ColorCloud frame;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) frame.push_back(at(0.05 * i, 0.05 * j, 0.1));
  }
  // This point has no voxel and must be dropped, which is why 100 points are counted below and not
  // 101.
  frame.push_back(at(std::nan(""), 0, 0));
  FramePoses poses(2);
  poses[0].position = {10, 0, 0};
  lidar_ba::insertFramePoints(grid, frame, poses[0], 0, 2, 0.5);
  ASSERT_EQ(grid.size(), 1U);
  const auto& [key, root] = *grid.begin();
  // The voxel is chosen in world coordinates: the pose shifts x by 10, and 10 / 0.5 is 20.
  EXPECT_EQ(key, (GridCellKey{20, 0, 0}));
  EXPECT_EQ(root->cell_centre, Eigen::Vector3f(10.25F, 0.25F, 0.25F));
  EXPECT_EQ(root->frame_points[0].size(), 100U);
  EXPECT_EQ(root->frame_points[0][1], Vector3d(0, 0.05F, 0.1F));  // in the frame's coordinates
  root->subdivideCell(poses);
  ASSERT_EQ(root->plane_state, PlaneCell::kPlane);
  lidar_ba::PlaneCostTerms terms{.frame_count = 2};
  root->collectPlanes(terms);
  // Only frame 0 sees this plane. Collecting needs more than one frame, while drawing below does
  // not.
  EXPECT_TRUE(terms.planes.empty());
  SLAM::ColorCloud display;
  root->appendPlanePoints(display, poses, 0);
  ASSERT_EQ(display.size(), 100U);
  EXPECT_EQ(display.width, 100U);
  EXPECT_EQ(display.height, 1U);
  EXPECT_FLOAT_EQ(display[0].x, 10);
  EXPECT_EQ(display[0].intensity, static_cast<float>(root->display_value));
  // The mask leaves out the top byte, alpha, and compares the colour alone: all points of a plane
  // share one.
  EXPECT_EQ(display[0].rgba & 0xFFFFFFU, display[99].rgba & 0xFFFFFFU);
}

TEST(PlaneOctree, RatiosAreProcessWide) {
  const std::array<float, 4> initial = lidar_ba::planeRatioByDepth();
  EXPECT_EQ(initial, (std::array<float, 4>{0.3F, 0.1F, 0.06F, 0.03F}));
  // A curved patch that passes at 0.3 and fails at 0.01.
  auto judge = [] {
    // Each call builds a new cell, so the second judgement depends on the changed ratio and on
    // nothing the first one left behind.
    const auto bowl_cell = rootCell(1);
    PlaneCell& bowl = *bowl_cell;
    for (int i = 0; i < 20; ++i) {
      for (int j = 0; j < 20; ++j) {
        const double x = 0.025 * i;
        const double y = 0.025 * j;
        bowl.addPoint(0, {x, y, 0.6 * ((x - 0.25) * (x - 0.25) + (y - 0.25) * (y - 0.25))});
      }
    }
    return bowl.testPlanarity(FramePoses(1));
  };
  EXPECT_TRUE(judge());
  // The cell is at depth 0, so only the first ratio decides here.
  lidar_ba::setPlaneRatioByDepth({0.01F, 0.1F, 0.1F, 0.1F});
  EXPECT_FALSE(judge());
  // The ratios outlive the test, so the initial ones are put back for the tests that run later in
  // the same process.
  lidar_ba::setPlaneRatioByDepth(initial);
}

TEST(CloudGrids, ThinningKeepsTheNearestAndAveragingTheMean) {
  SLAM::ColorCloud cloud;
  cloud.push_back(at(0.004, 0.004, 0.004));
  cloud.push_back(at(0.0051, 0.0049, 0.005));  // nearer the centre of cell (0, 0, 0)
  cloud.push_back(at(-0.01, 0.005, 0.005));    // on the boundary below zero: cell -2 in x
  cloud.push_back(at(0.006, 0.005, 0.005));
  cloud.push_back(at(std::nan(""), 0, 0));
  // The intensity carries each point's index, so the results show which input point survived.
  for (std::size_t i = 0; i < cloud.size(); ++i) cloud[i].intensity = static_cast<float>(i);
  const SLAM::ColorCloud thinned = lidar_ba::keepNearestToCellCentres(cloud, 0.01);
  ASSERT_EQ(thinned.size(), 2U);
  EXPECT_EQ(thinned[0].intensity, 1);
  EXPECT_EQ(thinned[1].intensity, 2);
  EXPECT_TRUE(thinned.is_dense);
  EXPECT_EQ(thinned.width, 2U);

  // At 0.05 the three points above zero share a cell. Position is averaged but intensity is not: a
  // mean would be (0 + 1 + 3) / 3, not 0.
  const SLAM::ColorCloud averaged = lidar_ba::averageCells(cloud, 0.05);
  ASSERT_EQ(averaged.size(), 2U);
  EXPECT_EQ(averaged[0].intensity, 0);  // the cell's first point
  EXPECT_NEAR(averaged[0].x, (0.004 + 0.0051 + 0.006) / 3, 1e-7);
  EXPECT_FLOAT_EQ(averaged[1].x, -0.01F);
}

TEST(CloudGrids, DisplayFileIsADiagnostic) {
  SLAM::ColorCloud cloud;
  // An empty cloud and a folder that does not exist both come back as false, without an exception
  // and, for the empty cloud, without a file.
  EXPECT_FALSE(lidar_ba::writeDisplayCloud("/tmp/empty.pcd", cloud));
  EXPECT_FALSE(std::filesystem::exists("/tmp/empty.pcd"));
  cloud.push_back(at(1, 2, 3));
  cloud[0].rgba = 0x00112233;
  cloud[0].intensity = 9;
  EXPECT_FALSE(lidar_ba::writeDisplayCloud("/tmp/missing/stage0.pcd", cloud));
  ASSERT_TRUE(lidar_ba::writeDisplayCloud("/tmp/stage0.pcd", cloud));
  SLAM::ColorCloud read;
  ASSERT_EQ(pcl::io::loadPCDFile("/tmp/stage0.pcd", read), 0);
  ASSERT_EQ(read.size(), 1U);
  EXPECT_EQ(read[0].y, 2);
  EXPECT_EQ(read[0].rgba, 0x00112233U);
  EXPECT_EQ(read[0].intensity, 9);
}

}  // namespace
