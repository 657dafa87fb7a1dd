#pragma once

#include <ceres/cost_function.h>
#include <ceres/loss_function.h>

#include <Eigen/Core>
#include <memory>
#include <vector>

// One residual block outside a ceres::Problem, for building normal equations by hand.
struct PriorTerm {
  using Jacobian = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

  // Fills `residuals` and `jacobians` at the blocks' current values, reweighted so that their
  // normal equations are those of the robust cost. False if the cost function failed.
  bool Evaluate();

  std::shared_ptr<ceres::CostFunction> cost_function;
  std::shared_ptr<ceres::LossFunction> loss_function;  // may be null
  std::vector<double*> parameter_blocks;               // not owned; in the cost function's order
  std::vector<int> drop_indices;                       // the blocks to marginalise

  std::vector<Jacobian> jacobians;  // one per block, as wide as the block
  Eigen::VectorXd residuals;
};
