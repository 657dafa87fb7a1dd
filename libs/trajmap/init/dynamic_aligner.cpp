/*
 * Refines the poses, speeds and biases of a moving start's window as one least-squares problem,
 * and accepts the result only if the last attitude is well determined. The nodes get their
 * starting values first, then the prior, lidar and IMU terms are collected in residual_infos_ and
 * solved in place. The terms hold raw pointers into nodes_ and integrations_, so neither may move
 * its elements before the covariance check, which evaluates the same terms once more.
 */
#include "libs/trajmap/init/dynamic_aligner.h"

#include <ceres/problem.h>
#include <ceres/solver.h>

#include <Eigen/Cholesky>
#include <iomanip>
#include <map>
#include <utility>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/init/alignment_factors.h"
#include "libs/trajmap/init/imu_factors/pose_parameterization.h"
#include "libs/trajmap/init/imu_factors/preintegrated_imu_cost.h"
#include "libs/trajmap/init/imu_factors/prior_bias_factor.h"
#include "libs/trajmap/odometry/filter/stopwatch.h"

namespace odom_init {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;
using State = ImuPreintegrator::State;

// The weights multiply errors in metres and radians, so they act as inverse standard deviations. A
// lidar step that is off by 1 cm gives 100 * 0.01 = 1, as does a turn that is off by 0.001 rad.
constexpr double kPriorWeight = 10'000.0;
constexpr double kLidarTranslationWeight = 100.0;
constexpr double kLidarRotationWeight = 1000.0;
constexpr int kMaxIterations = 32;
constexpr double kMaxTiltSigmaDeg = 0.3;
constexpr double kMaxYawSigmaDeg = 1.0;

// A node's columns in the Hessian: position, rotation, then the speed-bias block.
constexpr int kPoseColumns = PoseParameterization::kTangentSize;
constexpr int kNodeColumns = kPoseColumns + 9;
constexpr int kRotationColumn = 3;

Vector6d poseWeights(double translation, double rotation) {
  return (Vector6d() << Vector3d::Constant(translation), Vector3d::Constant(rotation)).finished();
}

std::string commaSeparated(const Vector3d& v) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(6) << v.x() << ',' << v.y() << ',' << v.z();
  return text.str();
}

}  // namespace

// With two or more frames, each must hold an IMU sample, because buildImuFactors reads the last
// one of each. Consecutive lidar end times must differ, because buildPoseNodes divides by their
// distance.
bool DynamicAligner::solveDynamicAlignment(const SystemState& state,
                                           std::span<const data_msg> frames) {
  if (frames.empty()) return false;
  odom_filter::Stopwatch watch;
  state_ = state;
  residual_infos_.clear();
  buildPoseNodes(frames);
  addPriorConstraint();
  buildLidarFactors(frames);
  buildImuFactors(frames);
  SLAM_LOG_INFO << "build factor time: " << watch.lap();
  const bool accepted = fineOptimization();
  SLAM_LOG_INFO << "fine optimization time: " << watch.lap();
  return accepted;
}

void DynamicAligner::buildPoseNodes(std::span<const data_msg> frames) {
  nodes_.assign(frames.size(), {});
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Vector3d position = state_.attitude * frames[i].pose.translation();
    const Quaterniond attitude = state_.attitude * Quaterniond(frames[i].pose.linear());
    Vector3d velocity = Vector3d::Zero();
    // The first frame has no predecessor, so its speed starts at zero; the prior holds only its
    // biases, and the solver may move the speed. Later on, 0.15 m in 0.1 s gives 1.5 m/s.
    if (i > 0) {
      velocity = (position - Vector3d(nodes_[i - 1].pose.data())) /
                 (frames[i].lidar_end_time - frames[i - 1].lidar_end_time);
    }
    Eigen::Vector<double, 7>::Map(nodes_[i].pose.data()) << position, attitude.coeffs();
    Eigen::Vector<double, 9>::Map(nodes_[i].speed_bias.data()) << velocity, prior_.acc, prior_.gyro;
  }
}

void DynamicAligner::addTerm(std::shared_ptr<ceres::CostFunction> cost,
                             std::vector<double*> blocks) {
  residual_infos_.push_back(
      {.cost_function = std::move(cost), .parameter_blocks = std::move(blocks)});
}

// Nothing that is measured depends on the heading, so the first node's is held too. Without that
// the Hessian is singular and the last attitude's deviation is rounding noise.
void DynamicAligner::addPriorConstraint() {
  OptimizingValues& first = nodes_.front();
  const State start = State::fromBlocks(first.pose.data(), first.speed_bias.data());
  Vector6d weights = poseWeights(kPriorWeight, 0.0);
  // Index 5 is the turn about z. Indices 3 and 4 stay 0, so the IMU terms can still correct the
  // tilt that came with `state`.
  weights[5] = kPriorWeight;
  addTerm(std::make_shared<PoseAutoDiffCost<PriorPosFactor, 6, 7>>(
              PriorPosFactor{start.pos, start.rot, weights}),
          {first.pose.data()});
  addTerm(std::make_shared<ceres::AutoDiffCostFunction<PriorBiasFactor, 6, 9>>(
              new PriorBiasFactor{prior_.acc, prior_.gyro, Vector6d::Constant(kPriorWeight)}),
          {first.speed_bias.data()});
}

void DynamicAligner::buildLidarFactors(std::span<const data_msg> frames) {
  for (std::size_t i = 1; i < frames.size(); ++i) {
    // The pose of frame i as seen from frame i - 1. A levelling turn applied to both would cancel
    // out, so the poses are used as they came.
    const Eigen::Isometry3d step = frames[i - 1].pose.inverse() * frames[i].pose;
    const RelativePoseTerm term{step.translation(), Quaterniond(step.linear()),
                                poseWeights(kLidarTranslationWeight, kLidarRotationWeight)};
    addTerm(std::make_shared<PoseAutoDiffCost<RelativePoseTerm, 6, 7, 7>>(term),
            {nodes_[i - 1].pose.data(), nodes_[i].pose.data()});
  }
}

void DynamicAligner::buildImuFactors(std::span<const data_msg> frames) {
  integrations_.clear();
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const SLAM::IMUData& start = frames[i - 1].imu.back();
    ImuPreintegrator& imu =
        integrations_.emplace_back(start.acc, start.gyr, prior_.acc, prior_.gyro, state_.gravity);
    double time = frames[i - 1].lidar_end_time;
    for (const SLAM::IMUData& sample : frames[i].imu) {
      // exchange returns the previous time while storing the new one, so a sample is integrated
      // over the gap before it. After an end at 10.000, samples at 10.004 and 10.009 get 0.004 and
      // 0.005 s.
      imu.propagate(sample.time - std::exchange(time, sample.time), sample.acc, sample.gyr);
    }
    const SLAM::IMUData& last = frames[i].imu.back();
    // Holds the last sample's values up to the lidar end, so that the term spans the whole time
    // between the two nodes: 0.002 s from 10.098 to 10.100.
    imu.propagate(frames[i].lidar_end_time - time, last.acc, last.gyr);
    addTerm(std::make_shared<PreintegratedImuCost>(&imu),
            {nodes_[i - 1].pose.data(), nodes_[i - 1].speed_bias.data(), nodes_[i].pose.data(),
             nodes_[i].speed_bias.data()});
  }
}

bool DynamicAligner::fineOptimization() {
  ceres::Problem::Options problem_options;
  // The shared pointers in residual_infos_ own the cost functions; the problem would otherwise
  // delete them as well.
  problem_options.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problem_options);
  for (OptimizingValues& node : nodes_) {
    // Steps are taken in the pose's tangent space, which keeps the quaternion at unit length. The
    // speed-bias blocks are plain values and join with the terms that use them.
    problem.AddParameterBlock(node.pose.data(), PoseParameterization::kAmbientSize,
                              new PoseParameterization);
  }
  for (const PriorTerm& term : residual_infos_) {
    problem.AddResidualBlock(term.cost_function.get(), nullptr, term.parameter_blocks);
  }
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
  options.max_num_iterations = kMaxIterations;
  options.logging_type = ceres::SILENT;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);

  SLAM_LOG_INFO << "before bias = " << commaSeparated(prior_.acc) << ','
                << commaSeparated(prior_.gyro * SLAM::toDegrees(1.0));
  SLAM_LOG_INFO << "[fineOptimization] averageResidual = "
                << summary.final_cost / static_cast<double>(nodes_.size());
  if (!evaluateCovariance()) return false;
  const State first = State::fromBlocks(nodes_[0].pose.data(), nodes_[0].speed_bias.data());
  SLAM_LOG_INFO << "optimizated bias = " << commaSeparated(first.gyr_bias * SLAM::toDegrees(1.0));
  return true;
}

// Sums the product of transposed Jacobian and Jacobian over all terms, evaluated at the optimum
// that the solver left in nodes_. The map turns a block's address into its columns.
Eigen::MatrixXd DynamicAligner::hessian() {
  struct Columns {
    Eigen::Index first;
    Eigen::Index count;
  };
  std::map<const double*, Columns> columns;
  Eigen::Index size = 0;
  for (const OptimizingValues& node : nodes_) {
    columns[node.pose.data()] = {size, kPoseColumns};
    columns[node.speed_bias.data()] = {size + kPoseColumns, kNodeColumns - kPoseColumns};
    size += kNodeColumns;
  }

  Eigen::MatrixXd sum = Eigen::MatrixXd::Zero(size, size);
  for (PriorTerm& term : residual_infos_) {
    term.Evaluate();
    for (std::size_t i = 0; i < term.parameter_blocks.size(); ++i) {
      for (std::size_t j = 0; j < term.parameter_blocks.size(); ++j) {
        const Columns a = columns.at(term.parameter_blocks[i]);
        const Columns b = columns.at(term.parameter_blocks[j]);
        // Both orders of a pair are added, which keeps the sum symmetric. A pose Jacobian is
        // stored with seven columns, but only the tangent ones count; a spare zero column would
        // make the matrix singular.
        sum.block(a.first, b.first, a.count, b.count) +=
            term.jacobians[i].leftCols(a.count).transpose().lazyProduct(
                term.jacobians[j].leftCols(b.count));
      }
    }
  }
  return sum;
}

bool DynamicAligner::evaluateCovariance() {
  odom_filter::Stopwatch watch;
  const Eigen::MatrixXd information = hessian();
  SLAM_LOG_INFO << "Time to construct Hessian matrix: " << watch.lap() << " s";

  const Eigen::LLT<Eigen::MatrixXd> factors(information);
  // Stays infinite if the factorisation fails, as it does for a matrix that is not positive
  // definite, and the finiteness check below then rejects the window.
  Vector3d sigma_deg = Vector3d::Constant(std::numeric_limits<double>::infinity());
  for (int axis = 0; axis < 3 && factors.info() == Eigen::Success; ++axis) {
    // The rotation of the last node. With 15 columns a node, 20 nodes give 300 - 15 + 3, so
    // columns 288 to 290.
    const Eigen::Index column = information.cols() - kNodeColumns + kRotationColumn + axis;
    const Eigen::VectorXd unit = Eigen::VectorXd::Unit(information.cols(), column);
    // Solving for a unit vector yields one column of the inverse, whose diagonal entry is the
    // variance: 4e-6 rad² is 0.002 rad or 0.115 degree. The copy into a vector is needed because
    // Eigen does not give single entries of an unevaluated solution.
    sigma_deg[axis] = SLAM::toDegrees(std::sqrt(Eigen::VectorXd(factors.solve(unit))[column]));
  }
  SLAM_LOG_INFO << "Time to solve QR decomposition: " << watch.lap() << " s";
  SLAM_LOG_INFO << "Tail pose error: " << sigma_deg.x() << " " << sigma_deg.y() << " "
                << sigma_deg.z();

  if (!sigma_deg.allFinite()) {
    SLAM_LOG_INFO << "Tail pose error is nan or inf!";
    return false;
  }
  if (sigma_deg.head<2>().maxCoeff() > kMaxTiltSigmaDeg || sigma_deg.z() > kMaxYawSigmaDeg) {
    SLAM_LOG_INFO << "Tail pose covariance is too large or non-positive definite!";
    return false;
  }
  return true;
}

void DynamicAligner::updatePoseSeries(SystemState& state,
                                      std::vector<SLAM::PoseNode>& poses) const {
  // Keeps the time and gravity that were passed in. The loop overwrites the rest with each node in
  // turn, so the last one remains.
  state = state_;
  poses.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const State node = State::fromBlocks(nodes_[i].pose.data(), nodes_[i].speed_bias.data());
    poses[i].pose = {node.pos, node.rot};
    Vector3d::Map(poses[i].vel) = node.vel;
    state.position = node.pos;
    state.attitude = node.rot;
    state.velocity = node.vel;
    state.bias = {node.acc_bias, node.gyr_bias};
  }
}

}  // namespace odom_init
