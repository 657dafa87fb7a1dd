/*
 * Builds and solves a least-squares problem over a trajectory, with a pose block and a
 * speed-and-bias block for each state. The constructor places the states, the add methods attach
 * residuals that point into them, solveOptimization changes them in place, and
 * saveOptimizedResults copies the poses out. Constraints can be added in any order, but before the
 * solve. Pose indices in loops and GNSS nodes are used unchecked, so callers must have them in
 * range.
 */
#include "libs/trajmap/pose_graph/graph_problem.h"

#include <ceres/autodiff_cost_function.h>
#include <ceres/loss_function.h>
#include <omp.h>

#include <algorithm>

#include "libs/trajmap/init/imu_factors/pose_parameterization.h"
#include "libs/trajmap/init/imu_factors/preintegrated_imu_cost.h"
#include "libs/trajmap/init/imu_factors/prior_bias_factor.h"
#include "libs/trajmap/pose_graph/cost_functions.h"
#include "libs/trajmap/pose_graph/gnss_filters.h"
#include "libs/trajmap/pose_graph/solver_options.h"

namespace pose_graph {
namespace {

constexpr double kGnssSettlingSeconds = 5.0;  // of good fixes before one is trusted
constexpr double kGnssCauchyScale = 1.0;
constexpr double kBiasPriorWeight = 10.0;

FusedBetweenPoseFactor::Weights perResidual(const PoseGraphSettings::Weights& weights) {
  const auto [translation, rotation] = weights;
  // The order must match the factor's residuals: three of translation, then three of rotation.
  return {translation, translation, translation, rotation, rotation, rotation};
}

}  // namespace

GraphProblem::GraphProblem(std::span<const SLAM::PoseNode> poses,
                           const SLAM::Rigid3<double>& initTrans, const PoseGraphSettings& settings)
    : poses_(poses), settings_(settings), states_(poses.size()) {
  if (!poses.empty()) addSlamNodesWithInitTrans(initTrans);
}

void GraphProblem::addSlamNodesWithInitTrans(const SLAM::Rigid3<double>& initTrans) {
  const SLAM::Rigid3<double> toGraph = initTrans.inverse();
  // One manifold serves all pose blocks. Ceres takes ownership and deletes a shared one once, so
  // it must not be deleted here.
  auto* const manifold = new PoseParameterization;  // the problem's
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();
  for (std::size_t i = 0; i < states_.size(); ++i) {
    // The solver would refuse the whole problem for one infinite velocity.
    if (i + 1 < poses_.size() && poses_[i + 1].time > poses_[i].time) {
      // The first guess of the velocity is the step to the next pose over its duration, turned
      // into the graph's axes: 0.5 m in 0.1 s gives 5 m/s. The last pose, and one whose successor
      // has no later time, keep the velocity of the pose before, or zero at the start.
      velocity = toGraph.rotation * (poses_[i + 1].pose.translation - poses_[i].pose.translation) /
                 (poses_[i + 1].time - poses_[i].time);
    }
    SLAM::StateData& state = states_[i];
    state.time = poses_[i].time;
    state.setRigid(toGraph * poses_[i].pose);
    Eigen::Map<Eigen::Vector3d>{state.speedBias} = velocity;
    problem_.AddParameterBlock(state.pose, std::size(state.pose), manifold);
    problem_.AddParameterBlock(state.speedBias, std::size(state.speedBias));
  }
}

void GraphProblem::holdFirstPose() {
  if (!states_.empty()) problem_.SetParameterBlockConstant(states_.front().pose);
}

void GraphProblem::addSlamConstraints() {
  for (std::size_t i = 0; i + 1 < poses_.size(); ++i) {
    problem_.AddResidualBlock(
        new FusedBetweenPoseFactor(poses_[i].pose.inverse() * poses_[i + 1].pose,
                                   perResidual(settings_.imuWeights)),
        nullptr, states_[i].pose, states_[i + 1].pose);
  }
}

void GraphProblem::addLoopConstraints(const SLAM::RelaTrans& loop, bool robust) {
  if (!settings_.loopEnabled || loop.frame_index_cur == loop.frame_index_match) return;
  problem_.AddResidualBlock(
      new FusedBetweenPoseFactor(loop.relative_pose, perResidual(settings_.loopWeights)),
      robust && settings_.loopRobust ? new ceres::HuberLoss(settings_.loopHuberDelta) : nullptr,
      states_[loop.frame_index_match].pose, states_[loop.frame_index_cur].pose);
}

std::vector<SLAM::GNSSNode> GraphProblem::addGnssConstraints(
    std::span<const SLAM::GNSSNode> keyNodes) {
  if (!settings_.gnssEnabled) return {};
  const auto [horizontal, vertical] = settings_.gnssWeights;
  gnssBaseFilter::gnssFilterForPoseGraphOptimizer filter;
  std::vector<SLAM::GNSSNode> constrained;
  for (const SLAM::GNSSNode& node : keyNodes) {
    const SLAM::GNSSNode& first = keyNodes.front();
    // Asked even for the first node, though that gets no residual of its own: the call puts it
    // into the filter's history, where it counts against later nodes within the window.
    const bool trusted = filter.evaluateQualityByDelayTimeWindow(node, kGnssSettlingSeconds);
    if (!trusted || &node == &first) continue;
    problem_.AddResidualBlock(
        new FusedAnchorPosFactor(node.pos_enu - first.pos_enu, settings_.antennaLever,
                                 {horizontal, horizontal, vertical}),
        new ceres::CauchyLoss(kGnssCauchyScale), states_[node.pose_index].pose,
        states_[first.pose_index].pose);
    constrained.push_back(node);
  }
  return constrained;
}

void GraphProblem::addImuConstraints(std::span<const ImuPreintegrator> imuIntegrations) {
  // The final integration has no following pose and is not used. With 5 states and 3 integrations,
  // entries 0 and 1 are added, tying states 0-1 and 1-2.
  for (std::size_t i = 0; i + 1 < std::min(states_.size(), imuIntegrations.size()); ++i) {
    problem_.AddResidualBlock(new PreintegratedImuCost(&imuIntegrations[i]), nullptr,
                              states_[i].pose, states_[i].speedBias, states_[i + 1].pose,
                              states_[i + 1].speedBias);
  }
}

void GraphProblem::addPriorConstraints() {
  if (states_.empty()) return;
  problem_.AddResidualBlock(
      new ceres::AutoDiffCostFunction<PriorBiasFactor, 6, 9>(
          new PriorBiasFactor{Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(),
                              Eigen::Matrix<double, 6, 1>::Constant(kBiasPriorWeight)}),
      nullptr, states_.front().speedBias);
}

void GraphProblem::solveOptimization(int maxIterations, int threads) {
  // Eight available threads give six; with one to three the result is one, since the solver needs
  // at least one.
  if (threads <= kSpareThreads) threads = std::max(omp_get_max_threads() - 2, 1);
  ceres::Solver::Summary summary;
  ceres::Solve(solverOptions(maxIterations, threads), &problem_, &summary);
}

std::vector<SLAM::PoseNode> GraphProblem::saveOptimizedResults() const {
  // Starting from copies keeps the times and other fields of the input; only the poses are
  // replaced, and they stay in the graph's axes.
  std::vector<SLAM::PoseNode> nodes(poses_.begin(), poses_.end());
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].pose = states_[i].rigid();
  return nodes;
}

}  // namespace pose_graph
