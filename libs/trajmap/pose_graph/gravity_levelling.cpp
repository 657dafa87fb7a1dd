/*
 * Levels a trajectory with the accelerometer. usableReadings pairs each pose with a reading and
 * keeps those close to gravity in size, fitTilt finds the one rotation that suits them all, and
 * optimizeGravity applies it to each pose. The poses are changed in place, and only after the
 * number of readings has proved sufficient.
 */
#include "libs/trajmap/pose_graph/gravity_levelling.h"

#include <ceres/autodiff_cost_function.h>
#include <ceres/manifold.h>
#include <ceres/problem.h>
#include <omp.h>

#include <iostream>

#include "libs/trajmap/pose_graph/cost_functions.h"
#include "libs/trajmap/pose_graph/solver_options.h"
#include "libs/trajmap/pose_graph/time_pairing.h"

namespace pose_graph {
namespace {

constexpr double kGravityTolerance = 1.0;  // m/s²
constexpr int kMaxIterations = 400;

std::vector<GravityErrorTerm> usableReadings(std::span<const SLAM::PoseNode> poses,
                                             std::span<const SLAM::IMUData> imu, double gravity) {
  const std::vector<SLAM::IMUData> samples = imuAtPoses(imu, poses);
  std::vector<GravityErrorTerm> terms;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    // A negative time marks a pose without a reading, and a NaN norm fails the comparison. With
    // gravity at 9.8, a norm of 9.3 is kept and one of 11 is dropped as motion.
    if (samples[i].time >= 0 && std::abs(samples[i].acc.norm() - gravity) < kGravityTolerance) {
      // Scaled to exactly the size of gravity, so only the direction of the reading can pull on
      // the fit.
      terms.push_back({samples[i].acc.normalized() * gravity, gravity, poses[i].pose.rotation});
    }
  }
  return terms;
}

Eigen::Quaterniond fitTilt(std::span<const GravityErrorTerm> terms) {
  // Stored w first, as QuaternionManifold expects and as the Eigen constructor below takes it.
  // Eigen's coeffs(), used for the printout, gives w last.
  double q[4] = {1, 0, 0, 0};
  double offset[3] = {};
  ceres::Problem problem;
  problem.AddParameterBlock(q, std::size(q), new ceres::QuaternionManifold);
  problem.AddParameterBlock(offset, std::size(offset));
  // The cost takes an offset block, but only the rotation is sought, so the offset is pinned at
  // zero.
  problem.SetParameterBlockConstant(offset);
  for (const GravityErrorTerm& term : terms) {
    problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<GravityErrorTerm, 3, 3, 4>(new GravityErrorTerm(term)),
        nullptr, offset, q);
  }
  ceres::Solver::Summary summary;
  ceres::Solve(solverOptions(kMaxIterations, omp_get_max_threads()), &problem, &summary);
  return Eigen::Quaterniond(q[0], q[1], q[2], q[3]).normalized();
}

}  // namespace

void optimizeGravity(std::span<SLAM::PoseNode> poses, std::span<const SLAM::IMUData> imu,
                     const PoseGraphSettings& settings) {
  std::cout << "Perform gravity leveling optimization........." << std::endl;
  const std::vector<GravityErrorTerm> terms = usableReadings(poses, imu, settings.gravity);
  const double share = poses.empty() ? 0 : static_cast<double>(terms.size()) / poses.size();
  std::cout << "Effective IMU measurements : " << share * 100 << " %" << std::endl;
  if (terms.size() < settings.minEffectiveImu) {
    std::cout << "The number of effective IMUs is too small, and gravity leveling optimization is "
                 "not performed"
              << std::endl;
    return;
  }
  const SLAM::Rigid3<double> levelling{.rotation = fitTilt(terms)};
  std::cout << "rotation_slam_to_enu = " << levelling.rotation.coeffs().transpose() << std::endl;
  // Multiplying from the left by one common rotation leaves the relative motion between poses
  // unchanged.
  for (SLAM::PoseNode& node : poses) node.pose = levelling * node.pose;
}

}  // namespace pose_graph
