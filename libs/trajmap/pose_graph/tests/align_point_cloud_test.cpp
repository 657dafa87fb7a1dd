// The point-set aligners recover known transforms.
#include "libs/trajmap/pose_graph/align_point_cloud.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cstdio>
#include <random>

namespace {

using Eigen::Matrix3d;
using Eigen::Matrix4d;
using Eigen::Vector3d;
using Points = std::vector<Vector3d>;

// Scales and rotates about the origin and shifts last, so the shift itself is not scaled. The
// order of the points is kept, which makes equal indices a pair.
Points moved(const Points& points, const Matrix3d& rotation, const Vector3d& shift,
             double scale = 1) {
  Points result;
  for (const Vector3d& p : points) result.push_back(scale * rotation * p + shift);
  return result;
}

// A flat block around the origin: a `size` of 50 gives x and y within 25 of zero and z within 5.
// The seed makes a run repeatable.
Points scattered(int count, double size, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(-size / 2, size / 2);
  Points points;
  for (int i = 0; i < count; ++i) {
    points.emplace_back(coordinate(random), coordinate(random), 0.2 * coordinate(random));
  }
  return points;
}

TEST(AlignPointCloud, ClosedFormEstimatesRecoverKnownTransforms) {
  const AlignPointCloud align;
  // Three points that are not on one line, the fewest that fix a rotation in space.
  const Points corner = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Matrix3d quarter = Eigen::AngleAxisd(M_PI / 2, Vector3d::UnitZ()).toRotationMatrix();
  struct Case {
    const char* name;
    Points source;
    Matrix3d rotation;
    Vector3d shift;
    double scale;
  };
  const Matrix3d tilted =
      (Eigen::AngleAxisd(0.1, Vector3d::UnitX()) * Eigen::AngleAxisd(-0.05, Vector3d::UnitY()) *
       Eigen::AngleAxisd(1.2, Vector3d::UnitZ()))
          .toRotationMatrix();
  for (const Case& c : {Case{"shift", corner, Matrix3d::Identity(), {5, 6, 7}, 1},
                        Case{"turn and scale", corner, quarter, {0, 0, 0}, 2},
                        Case{"survey", scattered(12, 50, 1), tilted, {300.5, -20.25, 4.0}, 1}}) {
    const Points target = moved(c.source, c.rotation, c.shift, c.scale);
    const Matrix4d seven = align.computeTransformationMatrix(c.source, target);
    // Compared with the bare rotation even where the scale is 2, so the result must leave the
    // scale out: the quarter turn sends (1, 0, 0) to (0, 2, 0), yet the block's first column has
    // to be (0, 1, 0).
    EXPECT_LT((seven.block(0, 0, 3, 3) - c.rotation).norm(), 1e-9) << c.name;
    // A rotation error reaches the shift multiplied by the points' distance from the origin, so
    // this limit is wider.
    EXPECT_LT((seven.topRightCorner<3, 1>() - c.shift).norm(), 1e-7) << c.name;
    std::printf("%s: rotation off by %.3g, shift by %.3g m\n", c.name,
                (seven.block(0, 0, 3, 3) - c.rotation).norm(),
                (seven.topRightCorner<3, 1>() - c.shift).norm());
  }
  // The planar estimate: a turn about z, and a height shift from the centroids.
  const Points raised = moved(corner, quarter, {0, 0, 1});
  const Matrix4d four = align.computeTransformationMatrix4P(corner, raised);
  EXPECT_LT((four.block(0, 0, 3, 3) - quarter).norm(), 1e-9);
  EXPECT_LT((four.topRightCorner<3, 1>() - Vector3d(0, 0, 1)).norm(), 1e-9);
}

TEST(AlignPointCloud, UnusableListsGiveTheIdentity) {
  const AlignPointCloud align;
  const Points three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Points four = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const Points line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  // Points are paired by index, so lists of different lengths have no pairing.
  EXPECT_TRUE(align.computeTransformationMatrix(three, four).isIdentity());
  EXPECT_TRUE(align.computeTransformationMatrix4P(three, four).isIdentity());
  EXPECT_TRUE(align.computeTransformationMatrix({}, {}).isIdentity());
  EXPECT_TRUE(align.computeTransformationMatrix4P({}, {}).isIdentity());
  // Points on a line leave the turn about that line open. The aligner must then give up the shift
  // of (1, 1, 1) as well and return the whole identity.
  const Matrix4d on_line =
      align.computeTransformationMatrix(line, moved(line, Matrix3d::Identity(), {1, 1, 1}));
  EXPECT_TRUE(on_line.allFinite());
  EXPECT_TRUE(on_line.isIdentity());
}

TEST(AlignPointCloud, IcpRefinesAGuess) {
  const AlignPointCloud align;
  const Points source = scattered(300, 20, 2);
  const Matrix3d turn =
      Eigen::AngleAxisd(0.03, Vector3d(0.2, 0.1, 1).normalized()).toRotationMatrix();
  const Vector3d shift(0.1, -0.05, 0.02);
  const Points target = moved(source, turn, shift);
  // ICP starts without any hint of the motion. The turn alone moves a point 14 m from the centre
  // by about 0.4 m, so the first pairs it finds need not be the true ones.
  Matrix4d transform = Matrix4d::Identity();
  align.alignByICP(source, target, transform);
  std::printf("ICP: shift off by %.3g m, turn by %.3g rad\n",
              (transform.topRightCorner<3, 1>() - shift).norm(),
              Eigen::AngleAxisd(transform.topLeftCorner<3, 3>().transpose() * turn).angle());
  EXPECT_LT((transform.topRightCorner<3, 1>() - shift).norm(), 1e-3);
  // The estimate's inverse times the true turn is the rotation still left over, and its angle
  // measures the error in radians.
  EXPECT_LT(Eigen::AngleAxisd(transform.topLeftCorner<3, 3>().transpose() * turn).angle(), 1e-4);

  Matrix4d guess = Matrix4d::Identity();
  // Anything but the identity will do here: with an empty target the guess must come back
  // untouched, and a reset to the identity would show.
  guess(0, 3) = 3;
  align.alignByICP(source, {}, guess);
  EXPECT_EQ(guess(0, 3), 3);
}

}  // namespace
