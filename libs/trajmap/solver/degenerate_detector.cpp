/*
 * Judges how well a cloud's shape pins down the lidar's motion. One path averages the frame over
 * voxels, fits a plane around each centroid, sums the outer products of the plane normals and
 * tests the smallest eigenvalue of that sum. The other path tests only the variance along the
 * cloud's longest axis.
 */
#include "libs/trajmap/solver/degenerate_detector.h"

#include <pcl/filters/voxel_grid.h>

#include <Eigen/Eigenvalues>
#include <Eigen/QR>

#include "libs/trajmap/loop/point_spread.h"
#include "libs/trajmap/registration/cloud_kd_tree.h"

namespace SLAM {
namespace {

constexpr float kLeafMetres = 0.5F;
constexpr int kPlanePoints = 10;
constexpr float kMaxNeighbourSquaredMetres = 10.0F;
constexpr float kPlaneThicknessMetres = 0.1F;
constexpr double kMinSingularValue = 6.0;

// The sum of n n^T over the normals of the cloud's planar patches.
Eigen::Matrix3d normalScatter(const PlainCloud::ConstPtr& cloud) {
  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  if (cloud->size() < kPlanePoints) return scatter;
  CloudKdTree<pcl::PointXYZ> tree;
  tree.setInputCloud(cloud);

  std::vector<int> near;
  std::vector<float> squaredDistances;
  std::vector<Eigen::Vector3f> patch;
  for (const pcl::PointXYZ& point : *cloud) {
    tree.nearestKSearch(point, kPlanePoints, near, squaredDistances);
    // The limit is a squared distance: a patch is used when its last neighbour is nearer than
    // about 3.16 m.
    if (squaredDistances.back() >= kMaxNeighbourSquaredMetres) continue;
    patch.clear();
    for (const int index : near) patch.push_back((*cloud)[index].getVector3fMap());
    if (const auto plane = DegenerateDetector::fitLocalPlane(patch, kPlaneThicknessMetres)) {
      const Eigen::Vector3d normal = plane->head<3>().cast<double>();
      scatter += normal * normal.transpose();
    }
  }
  return scatter;
}

}  // namespace

PlainCloud::Ptr voxelCentroids(const LidarCloud& cloud, float leafMetres) {
  const auto finite = std::make_shared<PlainCloud>();
  for (const PointXYZIRT& point : cloud) {
    if (point.getVector3fMap().allFinite()) finite->emplace_back(point.x, point.y, point.z);
  }
  // With no finite point there is nothing to average, so the empty cloud goes back without a grid.
  if (finite->empty()) return finite;
  pcl::VoxelGrid<pcl::PointXYZ> grid;
  grid.setLeafSize(leafMetres, leafMetres, leafMetres);
  grid.setInputCloud(finite);
  const auto centroids = std::make_shared<PlainCloud>();
  grid.filter(*centroids);
  return centroids;
}

// The squared singular values of the stacked normals are the eigenvalues of their scatter.
bool DegenerateDetector::detect(const LidarCloud& frame) {
  // Too small a frame counts as not degenerate. A larger one with fewer than ten centroids gets a
  // zero scatter, and its eigenvalue 0 makes it degenerate.
  if (frame.size() < kPlanePoints) return false;
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
  solver.computeDirect(normalScatter(voxelCentroids(frame, kLeafMetres)), Eigen::EigenvaluesOnly);
  // Eigenvalues come in ascending order, so [0] belongs to the direction the normals support
  // least. If 500 patches all have normals square to a corridor's axis, it is about 0, well under
  // 36.
  return solver.eigenvalues()[0] < kMinSingularValue * kMinSingularValue;
}

bool DegenerateDetector::detectNarrowPlace(const PlainCloud& cloud, double threshold) {
  PointSpread spread;
  double count = 0;
  for (const pcl::PointXYZ& point : cloud) {
    if (!point.getVector3fMap().allFinite()) continue;
    spread.add(point.getVector3fMap().cast<double>());
    ++count;
  }
  // One point would divide by zero, so fewer than two give false. With 5 points and a variance of
  // 0.4, the value tested is 0.4 * 5 / 4 = 0.5.
  return count > 1 && spread.principalAxes().variances[2] * count / (count - 1) <= threshold;
}

std::optional<Eigen::Vector4f> DegenerateDetector::fitLocalPlane(
    std::span<const Eigen::Vector3f> points, float threshold) {
  if (points.size() < kPlanePoints) return std::nullopt;
  Eigen::Matrix<float, kPlanePoints, 3> rows;
  for (int i = 0; i < kPlanePoints; ++i) rows.row(i) = points[i];
  // Solves p.m = -1 by least squares; dividing (m, 1) by the length of m then gives a unit normal
  // and a distance in metres. For the plane z = 2, m is (0, 0, -0.5), which gives n = (0, 0, -1)
  // and d = 2.
  const Eigen::Vector3f scaled =
      rows.colPivHouseholderQr().solve(-Eigen::Matrix<float, kPlanePoints, 1>::Ones());
  const Eigen::Vector4f plane = Eigen::Vector4f(scaled.homogeneous()) / scaled.norm();
  const bool flat = (((rows * plane.head<3>()).array() + plane[3]).abs() <= threshold).all();
  return flat ? std::optional(plane) : std::nullopt;
}

}  // namespace SLAM
