/*
 * Estimates the transform between two point lists in three ways. Both closed-form fits check the
 * pairing, copy the lists, subtract the centroids so that the rotation can be solved about them,
 * and build the translation from the centroids afterwards; one solves a full rotation, the other a
 * turn about z. The ICP refinement stands apart: it finds its own correspondences and starts from
 * the transform the caller passes in.
 */
#include "libs/trajmap/pose_graph/align_point_cloud.h"

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/registration/icp.h>

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <Eigen/LU>
#include <cmath>
#include <iostream>
#include <new>

namespace {

using Eigen::Matrix3d;
using Eigen::Matrix4d;
using Eigen::Vector3d;
using Points = std::vector<Vector3d>;

// skew(v) * w equals v × w, which lets a cross product enter a linear system as a matrix.
Matrix3d skew(const Vector3d& v) {
  Matrix3d m;
  m << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
  return m;
}

// The running mean of the points, and the points less it.
Vector3d centre(Points& points) {
  Vector3d mean = Vector3d::Zero();
  for (std::size_t k = 0; k < points.size(); ++k) {
    // For values 2, 4 and 9 the mean runs 2, 3, 5, without building up a large sum.
    mean = (mean * static_cast<double>(k) + points[k]) / static_cast<double>(k + 1);
  }
  // Alters the list passed in, which is why both fits hand over copies.
  for (Vector3d& p : points) p -= mean;
  return mean;
}

// Prints the error line and says whether the lists can be fitted at all.
bool paired(const Points& source, const Points& target) {
  if (source.size() != target.size()) {
    std::cout << "Error: Number of source points and target points does not match." << std::endl;
    return false;
  }
  if (source.empty()) {
    std::cout << "Error: No points to align." << std::endl;
    return false;
  }
  return true;
}

Matrix4d transform(const Matrix3d& rotation, const Vector3d& translation) {
  Matrix4d result = Matrix4d::Identity();
  result.topLeftCorner<3, 3>() = rotation;
  result.topRightCorner<3, 1>() = translation;
  return result;
}

}  // namespace

Matrix4d AlignPointCloud::computeTransformationMatrix(const Points& source_points,
                                                      const Points& target_points) const {
  if (!paired(source_points, target_points)) return Matrix4d::Identity();
  Points source = source_points;
  Points target = target_points;
  const Vector3d source_centre = centre(source);
  const Vector3d target_centre = centre(target);

  double spread = 0;
  double source_squares = 0;
  for (std::size_t k = 0; k < source.size(); ++k) {
    spread += source[k].norm() * target[k].norm();
    source_squares += source[k].squaredNorm();
  }
  // The least-squares ratio of target to source distances from the centroids, which a rotation
  // does not affect. If all source points coincide this is 0/0, a NaN that the check below
  // catches.
  const double scale = spread / source_squares;

  // u × v_k = d_k in the least-squares sense, with v_k = T_k + a S_k and d_k = T_k − a S_k.
  Matrix3d normal = Matrix3d::Zero();
  Vector3d right = Vector3d::Zero();
  for (std::size_t k = 0; k < source.size(); ++k) {
    // a * u equals u × v_k, hence the minus sign. The system follows from multiplying T = R a S by
    // I - skew(u), with R in the Cayley form used below. u lies along the axis with length
    // tan(angle / 2): 1 for a quarter turn, growing without bound towards a half turn.
    const Matrix3d a = -skew(target[k] + scale * source[k]);
    normal += a.transpose() * a;
    right += a.transpose() * (target[k] - scale * source[k]);
  }
  // The matrix loses rank when all v_k are parallel, because the part of u along their common line
  // then has no effect on the equations.
  const Eigen::FullPivLU<Matrix3d> decomposition(normal);
  if (!std::isfinite(scale) || !normal.allFinite() || !decomposition.isInvertible()) {
    std::cout << "Error: The points do not determine a rotation." << std::endl;
    return Matrix4d::Identity();
  }
  const Vector3d u = decomposition.solve(right);
  const Matrix3d rotation =
      (Matrix3d::Identity() - skew(u)).inverse() * (Matrix3d::Identity() + skew(u));
  const Vector3d translation = target_centre - scale * rotation * source_centre;

  // These angles feed only the printed line. alpha is brought between -pi and 0 before gamma is
  // taken; for an exact 30° turn about z, alpha is 0, gamma is -30° and yaw is 30°.
  const Matrix3d& r = rotation;
  double alpha = std::atan2(r(1, 2), r(2, 2));
  if (alpha > 0) alpha -= M_PI;
  const double gamma = std::atan2(std::sin(alpha) * r(2, 0) - std::cos(alpha) * r(1, 0),
                                  std::cos(alpha) * r(1, 1) - std::sin(alpha) * r(2, 1));
  const double yaw = -gamma;
  std::cout << "7Param Transform (x,y,z,yaw): " << translation.x() << " , " << translation.y()
            << " , " << translation.z() << " , " << yaw << std::endl;
  return transform(rotation, translation);
}

Matrix4d AlignPointCloud::computeTransformationMatrix4P(const Points& source_points,
                                                        const Points& target_points) const {
  if (!paired(source_points, target_points)) return Matrix4d::Identity();
  Points source = source_points;
  Points target = target_points;
  const Vector3d source_centre = centre(source);
  const Vector3d target_centre = centre(target);
  try {
    // Each pair gives two equations in x = (tx, ty, c - 1, d), where c and d are the cosine and
    // sine of the turn times a free scale. Leaving the scale free keeps the fit linear.
    const auto rows = static_cast<Eigen::Index>(2 * source.size());
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(rows, 4);
    Eigen::VectorXd b(rows);
    for (std::size_t k = 0; k < source.size(); ++k) {
      const auto row = static_cast<Eigen::Index>(2 * k);
      const Vector3d& s = source[k];
      a.row(row) << 1, 0, s.x(), -s.y();
      b[row] = target[k].x() - s.x();
      a.row(row + 1) << 0, 1, s.y(), s.x();
      b[row + 1] = target[k].y() - s.y();
    }
    const Eigen::Vector4d x = (a.transpose() * a).ldlt().solve(a.transpose() * b);
    // atan2 drops the free scale and keeps the turn: x[2] = -1 and x[3] = 1 give 90°.
    const double theta = std::atan2(x[3], 1 + x[2]);
    const Matrix3d rotation = Eigen::AngleAxisd(theta, Vector3d::UnitZ()).toRotationMatrix();
    // x[0] and x[1] are the shift left between the centred lists. The turn about z leaves heights
    // alone, so z is just the difference of the centroids.
    const Vector3d translation = Vector3d(x[0], x[1], 0) + target_centre - rotation * source_centre;
    std::cout << "4Param Transform (x,y,z,yaw): " << translation.x() << " , " << translation.y()
              << " , " << translation.z() << " , " << theta << std::endl;
    return transform(rotation, translation);
  } catch (const std::bad_alloc&) {
    // Reached when the matrices cannot be allocated; the centroids are already known, so the shift
    // between them is still available.
    const Vector3d translation = target_centre - source_centre;
    std::cout << "3Param Transform (x,y,z,yaw): " << translation.x() << " , " << translation.y()
              << " , " << translation.z() << std::endl;
    return transform(Matrix3d::Identity(), translation);
  }
}

void AlignPointCloud::alignByICP(const Points& source, const Points& target,
                                 Matrix4d& transform) const {
  if (source.empty() || target.empty()) return;
  const auto cloud = [](const Points& points) {
    pcl::PointCloud<pcl::PointXYZ>::Ptr result(new pcl::PointCloud<pcl::PointXYZ>);
    for (const Vector3d& p : points) {
      // The registration runs in float, so coordinates should be kept small: near 1,000,000,
      // neighbouring float values are 0.0625 apart.
      const Eigen::Vector3f q = p.cast<float>();
      result->push_back(pcl::PointXYZ(q.x(), q.y(), q.z()));
    }
    return result;
  };
  pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ, float> icp;
  icp.setInputSource(cloud(source));
  icp.setInputTarget(cloud(target));
  pcl::PointCloud<pcl::PointXYZ> aligned;
  // The final transformation already contains the guess, so it replaces `transform` and must not
  // be multiplied onto it.
  icp.align(aligned, transform.cast<float>());
  transform = icp.getFinalTransformation().cast<double>();
}
