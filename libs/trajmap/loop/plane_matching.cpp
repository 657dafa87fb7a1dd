/*
 * Matches the planes of two frames under a given transform, either to score that transform or to
 * improve it. Both uses rest on pairPlanes(), which moves each source plane to the target and
 * looks there for one with a like normal and a small distance along it. The score is the share of
 * planes that found a partner. The refinement hands the pairs to a least-squares solver and keeps
 * them fixed while the transform changes.
 */
#include "libs/trajmap/loop/plane_matching.h"

#include <ceres/autodiff_cost_function.h>
#include <ceres/manifold.h>
#include <ceres/problem.h>
#include <ceres/solver.h>

#include "libs/trajmap/registration/cloud_kd_tree.h"

namespace {

constexpr int kVerifyNeighbours = 3;
constexpr double kMaxCentreDistanceMetres = 3.0;
constexpr int kMaxIterations = 100;

// The signed distance of the moved source centre from the target's plane. With the normal (0, 0,
// 1) and heights of 1.2 and 1.0 it is 0.2, and sliding sideways changes nothing.
struct PlaneResidual {
  template <typename T>
  bool operator()(const T* rotation, const T* translation, T* residual) const {
    using Vector = Eigen::Matrix<T, 3, 1>;
    const Vector moved = Eigen::Map<const Eigen::Quaternion<T>>(rotation) * source.cast<T>() +
                         Eigen::Map<const Vector>(translation);
    *residual = targetNormal.cast<T>().dot(moved - target.cast<T>());
    return true;
  }

  Eigen::Vector3d source;
  Eigen::Vector3d target;
  Eigen::Vector3d targetNormal;
};

// Pairs each source plane with the first of its nearest target planes on which it lies.
std::vector<PlaneResidual> pairPlanes(const OrientedCloud& source,
                                      const OrientedCloud::ConstPtr& target,
                                      const SLAM::Rigid3<double>& transform, int neighbours,
                                      const TriangleSettings& settings) {
  std::vector<PlaneResidual> pairs;
  if (target->empty()) return pairs;
  CloudKdTree<pcl::PointXYZINormal> tree;
  tree.setInputCloud(target);

  std::vector<int> near;
  std::vector<float> squaredDistances;
  for (const pcl::PointXYZINormal& plane : source) {
    const Eigen::Vector3d centre = transform * positionOf(plane);
    const Eigen::Vector3d normal = transform.rotation * normalOf(plane);
    tree.nearestKSearch(orientedPoint(centre, normal), neighbours, near, squaredDistances);
    for (const int index : near) {
      // The pair keeps the source centre untransformed, because the solver applies its own
      // changing transform to it.
      const PlaneResidual pair{positionOf(plane), positionOf((*target)[index]),
                               normalOf((*target)[index])};
      if (normalsAgree(normal, pair.targetNormal, settings.normal_threshold) &&
          std::abs(pair.targetNormal.dot(centre - pair.target)) < settings.dis_threshold) {
        pairs.push_back(pair);
        // At most one pair per source plane keeps the share in plane_geometric_verify() within 1.
        break;
      }
    }
  }
  return pairs;
}

}  // namespace

double plane_geometric_verify(const OrientedCloud& source, const OrientedCloud::ConstPtr& target,
                              const SLAM::Rigid3<double>& transform,
                              const TriangleSettings& settings) {
  if (source.empty()) return 0;
  const auto pairs = pairPlanes(source, target, transform, kVerifyNeighbours, settings);
  return static_cast<double>(pairs.size()) / static_cast<double>(source.size());
}

SLAM::Rigid3<double> refineByPlanes(const OrientedCloud& source,
                                    const OrientedCloud::ConstPtr& target,
                                    const SLAM::Rigid3<double>& transform,
                                    const TriangleSettings& settings) {
  SLAM::Rigid3<double> refined = transform;
  // Eigen stores a quaternion as x, y, z, w, the order that EigenQuaternionManifold expects; the
  // manifold also keeps its length at 1. The pointer leads into `refined`, so the solver writes
  // its result there.
  double* const rotation = refined.rotation.coeffs().data();

  ceres::Problem problem;
  problem.AddParameterBlock(rotation, 4, new ceres::EigenQuaternionManifold);
  for (const PlaneResidual& pair : pairPlanes(source, target, transform, 1, settings)) {
    // pairPlanes() limits the distance only along the normal, so two centres far apart in the same
    // plane can still be paired and have to be dropped here.
    if ((transform * pair.source - pair.target).norm() >= kMaxCentreDistanceMetres) continue;
    // The problem takes ownership of the cost function, and that of the residual, so nothing is
    // deleted by hand.
    problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<PlaneResidual, 1, 4, 3>(new PlaneResidual(pair)), nullptr,
        rotation, refined.translation.data());
  }
  if (problem.NumResiduals() == 0) return transform;

  ceres::Solver::Options options;
  options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
  options.max_num_iterations = kMaxIterations;
  options.logging_type = ceres::SILENT;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  return refined;
}
