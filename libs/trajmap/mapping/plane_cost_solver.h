// Refines the poses of one bundle adjustment problem so that its plane cells get as flat as
// possible: a damped Newton (Levenberg-Marquardt) loop on the sum of the planes' smallest
// covariance eigenvalues, with analytic derivatives from the per-frame point moments.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <utility>
#include <vector>

#include "libs/trajmap/mapping/voxel_plane_octree.h"

namespace lidar_ba {

struct PlaneCostSolver {
  static constexpr int kWorkers = 16;

  std::int32_t frame_count = 0;     // F
  std::int32_t variable_count = 0;  // 6 F

  // The plane ranges [head, end) of the workers that evaluate `plane_count` planes: 16 when there
  // are at least 16 planes, else one.
  static std::vector<std::pair<int, int>> workerRanges(int plane_count);

  // Leaves the summed Hessian and gradient of all planes in H and g (sized here) and returns the
  // mean cost per plane. Starts and joins its own threads; the terms are only read.
  double evaluateOnWorkers(const FramePoses& poses, const PlaneCostTerms& terms, Eigen::MatrixXd& H,
                           Eigen::VectorXd& g) const;

  // At most 10 passes; a pose changes only by an accepted step. Without planes nothing changes.
  void refinePoses(FramePoses& poses, const PlaneCostTerms& terms) const;
};

// The rotation by |phi| about phi.
Eigen::Matrix3d rotationExp(const Eigen::Vector3d& phi);

}  // namespace lidar_ba
