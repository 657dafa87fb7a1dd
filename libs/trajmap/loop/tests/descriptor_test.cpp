/*
 * Checks the steps that lead from points to a recognised frame: grid cells, corners, triangles,
 * the rigid fit and the database. The early steps get small hand-made inputs with exact answers.
 * The last test runs them together on a synthetic scene that is moved by a known pose, so the
 * recovered transform can be compared with the truth.
 */
#include <gmock/gmock.h>

#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/loop/corners.h"
#include "libs/trajmap/loop/rigid_fit.h"
#include "libs/trajmap/loop/triangle_database.h"

namespace {

using Eigen::Vector3d;
using Pose = SLAM::Rigid3<double>;

const TriangleSettings kSettings;

// The third number of each entry is the corner's strength, stored as intensity, and not a height:
// the corners all lie at z = 0.
OrientedCloud::Ptr cornersAt(std::initializer_list<Eigen::Vector3f> xyStrength) {
  auto corners = std::make_shared<OrientedCloud>();
  for (const Eigen::Vector3f& c : xyStrength) {
    corners->push_back(orientedPoint({c.x(), c.y(), 0}, Vector3d::UnitZ(), c.z()));
  }
  return corners;
}

// A floor with posts on it, whose feet are the corners, and two walls.
LoopCloud postsOnAFloor() {
  LoopCloud cloud;
  for (float a = -11.9F; a < 12; a += 0.2F) {
    for (float b = -11.9F; b < 12; b += 0.2F) cloud.emplace_back(a, b, -1.5F, 0);
    for (float z = -1.3F; z < 2; z += 0.2F) {
      cloud.emplace_back(a, 12.5F, z, 0);
      cloud.emplace_back(12.5F, a, z, 0);
    }
  }
  // The posts stand on a spiral with radii from 2.5 to 9.65 m, so their mutual distances differ
  // and the triangles between them can be told apart.
  for (int post = 0; post < 12; ++post) {
    const float radius = 2.5F + 0.65F * post;
    for (float z = -1.45F; z < -1; z += 0.03F) {
      cloud.emplace_back(radius * std::cos(2.4F * post), radius * std::sin(2.4F * post), z + 0.2F,
                         0);
    }
  }
  return cloud;
}

// Exactly -1.0 falls in cell -2, where a plain floor would give -1, while -0.999 still falls in
// -1.
TEST(GridCell, PutsNegativeMultiplesInTheCellBelow) {
  EXPECT_EQ(GridCellKey::of(Vector3d(-1.0, -0.999, 1.0), 1.0), (GridCellKey{-2, -1, 1}));
}

TEST(Corners, NeedSevenPointsOverOneCellWithinFiveMetres) {
  const VoxelPlane floor{Vector3d::Zero(), Vector3d::UnitZ(), true};
  std::vector<Vector3d> post;
  // Only six of these seven count: 5.1 is out of reach, while 5.0 and the point at -4.0 on the
  // other side of the plane are within it.
  for (const double z : {0.0, 1.0, 2.0, 3.0, -4.0, 5.0, 5.1}) post.emplace_back(2, 3, z);
  OrientedCloud corners;
  extract_corner(floor, post, kSettings, corners);
  EXPECT_TRUE(corners.empty());

  post.emplace_back(2, 3, 0.5);
  extract_corner(floor, post, kSettings, corners);
  ASSERT_EQ(corners.size(), 1U);
  EXPECT_LT((positionOf(corners[0]) - Vector3d(2, 3, 0)).norm(), 1e-6);
  EXPECT_EQ(corners[0].intensity, 7);
}

// The equal pair at 0 and 1 removes itself, 11 beats 10, and 20 has no neighbour within 2 m.
TEST(Corners, SurviveOnlyWhenStrongerThanAllTheirNeighbours) {
  const OrientedCloud survivors =
      suppress_corners(*cornersAt({{0, 0, 8}, {1, 0, 8}, {10, 0, 8}, {11, 0, 9}, {20, 0, 7}}), 2);
  ASSERT_EQ(survivors.size(), 2U);
  EXPECT_EQ(survivors[0].x, 11);
  EXPECT_EQ(survivors[1].x, 20);
}

TEST(Triangles, AreBuiltOnceWithOrderedVertices) {
  const auto triangles =
      build_triangles(cornersAt({{4, 0, 9}, {0, 0, 7}, {0, 3, 8}}), 5, kSettings);
  ASSERT_EQ(triangles.size(), 1U);
  // Sides of 3, 4 and 5 m are stored ascending and scaled by five.
  EXPECT_TRUE(triangles[0].sides.isApprox(Vector3d(15, 20, 25)));
  EXPECT_EQ(triangles[0].vertex_counts, Eigen::Vector3f(7, 8, 9));
  EXPECT_EQ(triangles[0].vertices.col(2), Eigen::Vector3f(4, 0, 0));

  EXPECT_TRUE(
      build_triangles(cornersAt({{4, 0, 9}, {0, 0, 7}, {0, 1.99F, 8}}), 0, kSettings).empty());
  EXPECT_TRUE(build_triangles(cornersAt({{50, 0, 9}, {0, 0, 7}, {0, 3, 8}}), 0, kSettings).empty());
  EXPECT_TRUE(build_triangles(cornersAt({}), 0, kSettings).empty());
}

// Mirroring a flat shape in x equals half a turn about y, so a proper rotation can reach it
// exactly.
TEST(RigidFit, TurnsAFlatShapeOverInsteadOfMirroringIt) {
  Eigen::Matrix3Xd from(3, 3);
  from << 0, 4, 0, 0, 0, 3, 0, 0, 0;
  const Eigen::Matrix3Xd mirrored = Vector3d(-1, 1, 1).asDiagonal() * from;
  const Pose fit = computeTransformation(from, mirrored);
  for (int i = 0; i < 3; ++i) EXPECT_LT((fit * from.col(i) - mirrored.col(i)).norm(), 1e-9);
}

TEST(TriangleDatabase, RecognisesAFrameOnlyMoreThanFiftyFramesLater) {
  const Pose laterToEarlier{{3, -2, 0},
                            Eigen::Quaterniond(Eigen::AngleAxisd(1.0, Vector3d::UnitZ()))};
  const LoopCloud earlier = postsOnAFloor();
  const LoopCloud later = cloudTools::pointCloudTransfrom(earlier, laterToEarlier.inverse());

  TriangleDatabase database;
  // Frame 52 shows the same place as frame 2 but is only 50 frames later, so it must not match.
  // The search after the loop is frame 53, 51 frames later, and must.
  for (int id = 0; id < 53; ++id) {
    const auto descriptors = database.makeDescriptors(id == 2    ? earlier
                                                      : id == 52 ? later
                                                                 : LoopCloud());
    EXPECT_FALSE(database.SearchLoop(descriptors)) << id;
    database.addDescriptors(descriptors);
  }
  const auto match = database.SearchLoop(database.makeDescriptors(later));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->frame_id, 2U);

  TriangleDatabase::Match rough = *match;
  // Moves the match 0.3 m off, which the planes have to bring back to within 2 cm.
  rough.transform.translation += Vector3d(0.2, -0.2, 0.1);
  const Pose error = laterToEarlier.inverse() * database.refineByPlanes(rough);
  EXPECT_LT(error.translation.norm(), 0.02);
  EXPECT_LT(Eigen::AngleAxisd(error.rotation).angle(), 0.002);
}

}  // namespace
