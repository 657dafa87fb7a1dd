/*
 * Evaluates one cost at its current parameter values and folds its loss into the residuals and
 * Jacobians, so that they can be used as a plain least-squares term.
 */
#include "libs/trajmap/init/imu_factors/prior_term.h"

#include <cmath>

namespace {

// Triggs' correction, as the solver itself applies it.
void applyLoss(const ceres::LossFunction& loss, Eigen::VectorXd& residuals,
               std::vector<PriorTerm::Jacobian>& jacobians) {
  const double squared_norm = residuals.squaredNorm();
  double rho[3];
  loss.Evaluate(squared_norm, rho);
  // With a squared norm of 4 and a slope of 0.25, residuals and Jacobians shrink by half.
  const double root_slope = std::sqrt(rho[1]);

  double alpha = 0.0;
  // Without positive curvature the slope alone is applied; the test on the norm also prevents a
  // division by zero.
  if (squared_norm > 0.0 && rho[2] > 0.0) {
    alpha = 1.0 - std::sqrt(1.0 + 2.0 * squared_norm * rho[2] / rho[1]);
    for (PriorTerm::Jacobian& jacobian : jacobians) {
      const Eigen::RowVectorXd along = residuals.transpose() * jacobian;
      // Uses the unscaled residuals, so they are scaled last.
      jacobian -= (alpha / squared_norm) * residuals * along;
    }
  }
  for (PriorTerm::Jacobian& jacobian : jacobians) jacobian *= root_slope;
  residuals *= root_slope / (1.0 - alpha);
}

}  // namespace

bool PriorTerm::Evaluate() {
  const int rows = cost_function->num_residuals();
  const auto& block_sizes = cost_function->parameter_block_sizes();
  residuals.resize(rows);
  jacobians.resize(block_sizes.size());
  std::vector<double*> outputs;
  for (std::size_t block = 0; block < block_sizes.size(); ++block) {
    jacobians[block].resize(rows, block_sizes[block]);
    // The outer list already has its final size, so these pointers stay valid.
    outputs.push_back(jacobians[block].data());
  }
  if (!cost_function->Evaluate(parameter_blocks.data(), residuals.data(), outputs.data())) {
    return false;
  }
  if (loss_function) applyLoss(*loss_function, residuals, jacobians);
  return true;
}
