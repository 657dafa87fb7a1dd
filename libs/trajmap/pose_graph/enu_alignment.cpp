/*
 * Finds the rotation from GNSS (ENU) axes to the odometry's axes. Key nodes become pairs of
 * antenna displacements, one from the poses and one from GNSS, both counted from the first key
 * node, so the offset between the two origins drops out. A Ceres fit then turns the GNSS
 * displacements onto the odometry's. Too few poses, key nodes or usable pairs, or a fit that does
 * not converge, gives an empty result and an error line.
 */
#include "libs/trajmap/pose_graph/enu_alignment.h"

#include <ceres/autodiff_cost_function.h>
#include <ceres/loss_function.h>
#include <ceres/manifold.h>
#include <ceres/problem.h>
#include <omp.h>

#include <vector>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/pose_graph/cost_functions.h"
#include "libs/trajmap/pose_graph/solver_options.h"

namespace pose_graph {
namespace {

using Eigen::Vector3d;

constexpr double kMinDisplacement = 0.1;
constexpr double kCauchyScale = 0.5;
constexpr int kMaxIterations = 100;

// The antenna at the node's own time. Nothing when that lies past one of the last two poses.
std::optional<Vector3d> antennaAt(const SLAM::GNSSNode& node, std::span<const SLAM::PoseNode> poses,
                                  const Vector3d& lever) {
  std::size_t before = node.pose_index;
  // Picks the pair of poses around the node, whose nearest pose may lie on either side of it. With
  // pose 5 at 10.0 s, a node at 9.95 s uses poses 4 and 5, and one at 10.04 s uses 5 and 6.
  // pose_index must be a valid index.
  if (poses[before].time >= node.time && before > 0) {
    --before;
  } else if (before + 2 >= poses.size()) {
    return std::nullopt;
  }
  const SLAM::PoseNode &from = poses[before], &to = poses[before + 1];
  // Poses at 10.0 s and 10.1 s and a node at 10.04 s give a share of 0.4. The two times must
  // differ.
  const double share = (node.time - from.time) / (to.time - from.time);
  return (1 - share) * (from.pose * lever) + share * (to.pose * lever);
}

std::vector<ExternalErrorTerm> displacements(std::span<const SLAM::PoseNode> poses,
                                             std::span<const SLAM::GNSSNode> keyNodes,
                                             const Vector3d& lever) {
  std::vector<ExternalErrorTerm> terms;
  // The first key node is the origin of the displacements and the last one is left out. Writing i
  // + 1 avoids unsigned wrap-around on an empty list.
  for (std::size_t i = 1; i + 1 < keyNodes.size(); ++i) {
    const std::optional<Vector3d> antenna = antennaAt(keyNodes[i], poses, lever);
    if (!antenna) continue;
    const Vector3d moved = *antenna - poses[keyNodes.front().pose_index].pose * lever;
    // A short displacement says little about direction, so it is dropped.
    if (moved.norm() >= kMinDisplacement) {
      terms.push_back({moved, keyNodes[i].pos_enu - keyNodes.front().pos_enu});
    }
  }
  return terms;
}

std::optional<SLAM::Rigid3<double>> fitRotation(std::span<const ExternalErrorTerm> terms,
                                                bool robust) {
  // In w, x, y, z order, as both QuaternionManifold and the error term expect, starting from no
  // rotation.
  double q[4] = {1, 0, 0, 0};
  double t[3] = {};
  ceres::Problem problem;
  problem.AddParameterBlock(q, std::size(q), new ceres::QuaternionManifold);
  for (const ExternalErrorTerm& term : terms) {
    // The problem owns the cost, loss and manifold objects and frees them; each cost holds its own
    // copy of the term. The Cauchy loss damps outliers: a residual of 0.5 costs 0.25 ln 2 = 0.17
    // instead of 0.25.
    problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<ExternalErrorTerm, 3, 4, 3>(new ExternalErrorTerm(term)),
        robust ? new ceres::CauchyLoss(kCauchyScale) : nullptr, q, t);
  }
  ceres::Solver::Summary summary;
  ceres::Solve(solverOptions(kMaxIterations, omp_get_max_threads(), ceres::DENSE_QR), &problem,
               &summary);
  // Running out of iterations also counts as failure.
  if (summary.termination_type != ceres::CONVERGENCE) return std::nullopt;
  // The residual does not depend on t, so the translation stays at its initial zero.
  return SLAM::Rigid3<double>{Vector3d(t), {q[0], q[1], q[2], q[3]}};
}

double meanError(std::span<const ExternalErrorTerm> terms, const SLAM::Rigid3<double>& slamToEnu) {
  double sum = 0;
  for (const ExternalErrorTerm& term : terms) {
    sum += (term.gnssDelta - slamToEnu * term.slamDelta).norm();
  }
  // `terms` must not be empty, which the caller's count check is there to ensure.
  return sum / static_cast<double>(terms.size());
}

}  // namespace

std::optional<SLAM::Rigid3<double>> alignWithGnss(std::span<const SLAM::PoseNode> poses,
                                                  std::span<const SLAM::GNSSNode> keyNodes,
                                                  Alignment alignment,
                                                  const PoseGraphSettings& settings) {
  if (keyNodes.size() < settings.minPoseCount || poses.size() < settings.minPoseCount) {
    SLAM_LOG_ERROR << "POSE SIZE IS LESS !";
    return std::nullopt;
  }
  const std::vector<ExternalErrorTerm> terms =
      displacements(poses, keyNodes, settings.antennaLever);
  if (terms.size() < settings.minInitAlignCount) {
    SLAM_LOG_ERROR << "INIT ALIGN NUM BELOW " << settings.minInitAlignCount;
    return std::nullopt;
  }
  const auto enuToSlam = fitRotation(terms, /*robust=*/alignment == Alignment::First);
  if (!enuToSlam) {
    SLAM_LOG_ERROR << "WARNING_TOO_FEW_VALID_RTK_MEASUREMENTS_CAN_NOT_BE_CONVERTED_";
  } else if (alignment == Alignment::First) {
    // The fit maps ENU to the odometry's axes, while the error is measured in ENU, hence the
    // inverse.
    SLAM_LOG_DEBUG << "transtError: " << meanError(terms, enuToSlam->inverse())
                   << " with init align num: " << terms.size();
  }
  return enuToSlam;
}

}  // namespace pose_graph
