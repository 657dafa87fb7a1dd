#pragma once

#include <ceres/cost_function.h>

#include <Eigen/Core>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "libs/trajmap/init/imu_factors/prior_term.h"

// What residual blocks said about the states that a sliding window drops, kept as a linear prior
// on the states that remain: the normal equations of the blocks, the dropped states eliminated by
// a Schur complement, factored into a square root. Works on any parameter blocks; a block of 7
// values is a pose (translation, quaternion x, y, z, w) with 6 tangent values.
//
// Filled once, in this order: setBlockId for every block address, addPriorTerm for every block
// that touches a dropped state, linearize. Read-only afterwards; SchurPriorCost may then evaluate
// it from several threads.
class SchurPrior {
 public:
  static constexpr double kEigenEpsilon = 1e-8;

  void setBlockId(const double* address, std::int64_t id);
  void addPriorTerm(const std::shared_ptr<PriorTerm>& term);

  // Evaluates the blocks at their current values, copies those values as the linearisation point,
  // numbers the dropped blocks first and the kept ones after them, and forms the prior. With no
  // dropped block the prior is invalid and nothing is formed. False if a block failed to evaluate
  // (the prior is then invalid too).
  bool linearize();

  // The steps of linearize, for a caller that evaluates and numbers the blocks itself.
  void constructEquation();
  void schurElimination();
  void linearization();

  bool isValid() const { return isValid_; }
  int margDim() const { return margDim_; }
  int keepDim() const { return keepDim_; }
  // The kept blocks' addresses at linearisation time and their sizes, in keep order.
  const std::vector<double*>& keepBlockAddresses() const { return keepBlockAddress_; }
  const std::vector<int>& keepBlockSizes() const { return keepBlockSize_; }
  const Eigen::MatrixXd& linearizedJacobian() const { return linearizedJacobian_; }
  const Eigen::VectorXd& linearizedResidual() const { return linearizedResidual_; }

  // The tangent size of a block of `size` values.
  static int localSize(int size) { return size == 7 ? 6 : size; }

 private:
  friend class SchurPriorCost;

  Eigen::MatrixXd fullHessian_;
  Eigen::MatrixXd schurHessian_;
  Eigen::VectorXd fullGradient_;
  Eigen::VectorXd schurGradient_;
  std::unordered_map<const double*, std::int64_t> blockIdByAddress_;
  std::unordered_map<std::int64_t, int> blockSize_;
  std::unordered_map<std::int64_t, int> blockIndex_;
  std::unordered_map<std::int64_t, std::vector<double>> blockData_;
  std::vector<int> keepBlockSize_;
  std::vector<int> keepBlockIndex_;
  std::vector<const double*> keepBlockData_;
  std::vector<double*> keepBlockAddress_;
  int margDim_ = 0;
  int keepDim_ = 0;
  int totalDim_ = 0;
  std::vector<std::shared_ptr<PriorTerm>> residualBlocks_;
  Eigen::MatrixXd linearizedJacobian_;
  Eigen::VectorXd linearizedResidual_;
  bool isValid_ = true;
};

// Puts a valid prior into the next problem. Its parameter blocks are the kept blocks' current
// addresses, in keep order; pose blocks take PoseParameterization.
class SchurPriorCost final : public ceres::CostFunction {
 public:
  explicit SchurPriorCost(std::shared_ptr<const SchurPrior> prior);
  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override;

 private:
  std::shared_ptr<const SchurPrior> prior_;
};
