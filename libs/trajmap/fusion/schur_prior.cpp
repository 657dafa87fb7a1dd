/*
 * Condenses the residual blocks that touch dropped states into one linear residual on the kept
 * states. addPriorTerm records the blocks and marks what is dropped; linearize evaluates them and
 * assigns columns, then sums the normal equations, eliminates the dropped part and factors the
 * rest. These last three steps pass their results on through member matrices, so their order is
 * fixed. SchurPriorCost later feeds the kept states' deviation from the copied linearisation point
 * through the factored prior.
 */
#include "libs/trajmap/fusion/schur_prior.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

void SchurPrior::setBlockId(const double* address, std::int64_t id) {
  blockIdByAddress_[address] = id;
}

// The term's addresses need an id from setBlockId first, or at() throws. The 0 stored for a
// dropped block is a placeholder: its presence in blockIndex_ marks the block until linearize
// writes the real column.
void SchurPrior::addPriorTerm(const std::shared_ptr<PriorTerm>& term) {
  residualBlocks_.push_back(term);
  const std::vector<std::int32_t>& sizes = term->cost_function->parameter_block_sizes();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    blockSize_[blockIdByAddress_.at(term->parameter_blocks[i])] = sizes[i];
  }
  for (const int drop : term->drop_indices) {
    blockIndex_[blockIdByAddress_.at(term->parameter_blocks[drop])] = 0;
  }
}

bool SchurPrior::linearize() {
  for (const std::shared_ptr<PriorTerm>& term : residualBlocks_) {
    if (!term->Evaluate()) {
      isValid_ = false;
      residualBlocks_.clear();
      return false;
    }
    const std::vector<std::int32_t>& sizes = term->cost_function->parameter_block_sizes();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const double* address = term->parameter_blocks[i];
      const std::int64_t id = blockIdByAddress_.at(address);
      // A block shared by several terms is copied once. keepBlockData_ will point into these
      // vectors, which must keep the values of this moment while later solves change the
      // originals.
      if (!blockData_.contains(id)) blockData_[id].assign(address, address + sizes[i]);
    }
  }
  // Dropped blocks first, then the kept ones, each in order of first appearance so that the
  // numbering does not depend on the maps.
  std::vector<std::pair<std::int64_t, double*>> dropped;
  std::vector<std::pair<std::int64_t, double*>> kept;
  for (const std::shared_ptr<PriorTerm>& term : residualBlocks_) {
    for (double* address : term->parameter_blocks) {
      const std::int64_t id = blockIdByAddress_.at(address);
      // Presence in blockIndex_ means dropped only until the kept blocks get their columns below,
      // so this sorting has to finish before the numbering starts.
      auto& list = blockIndex_.contains(id) ? dropped : kept;
      const auto seen = [&](const auto& entry) { return entry.first == id; };
      if (std::none_of(dropped.begin(), dropped.end(), seen) &&
          std::none_of(kept.begin(), kept.end(), seen)) {
        list.emplace_back(id, address);
      }
    }
  }
  // Columns count tangent values. Dropping a pose and a block of 9 gives 6 + 9 = 15 dropped
  // columns; a kept pose then starts at column 15 and the block after it at 21.
  int column = 0;
  for (const auto& [id, address] : dropped) {
    blockIndex_[id] = column;
    column += localSize(blockSize_[id]);
  }
  margDim_ = column;
  for (const auto& [id, address] : kept) {
    blockIndex_[id] = column;
    keepBlockSize_.push_back(blockSize_[id]);
    keepBlockIndex_.push_back(column);
    keepBlockData_.push_back(blockData_[id].data());
    keepBlockAddress_.push_back(address);
    column += localSize(blockSize_[id]);
  }
  totalDim_ = column;
  keepDim_ = totalDim_ - margDim_;
  // Having nothing to eliminate is no failure, hence true; only isValid tells the caller that
  // there is no prior to use.
  if (margDim_ == 0) {
    isValid_ = false;
    residualBlocks_.clear();
    return true;
  }
  constructEquation();
  schurElimination();
  linearization();
  return true;
}

void SchurPrior::constructEquation() {
  fullHessian_ = Eigen::MatrixXd::Zero(totalDim_, totalDim_);
  fullGradient_ = Eigen::VectorXd::Zero(totalDim_);
  for (const std::shared_ptr<PriorTerm>& term : residualBlocks_) {
    const std::size_t blocks = term->parameter_blocks.size();
    for (std::size_t i = 0; i < blocks; ++i) {
      const std::int64_t id_i = blockIdByAddress_.at(term->parameter_blocks[i]);
      const int index_i = blockIndex_[id_i];
      const int size_i = localSize(blockSize_[id_i]);
      const Eigen::MatrixXd jacobian_i = term->jacobians[i].leftCols(size_i);
      for (std::size_t j = i; j < blocks; ++j) {
        const std::int64_t id_j = blockIdByAddress_.at(term->parameter_blocks[j]);
        const int index_j = blockIndex_[id_j];
        const int size_j = localSize(blockSize_[id_j]);
        const Eigen::MatrixXd product =
            jacobian_i.transpose() * term->jacobians[j].leftCols(size_j);
        if (j == i) {
          fullHessian_.block(index_i, index_i, size_i, size_i) += product;
        } else {
          fullHessian_.block(index_i, index_j, size_i, size_j) += product;
          // Assigned, not added: the block above already holds the sum over the terms so far, and
          // adding its transpose would count earlier terms again.
          fullHessian_.block(index_j, index_i, size_j, size_i) =
              fullHessian_.block(index_i, index_j, size_i, size_j).transpose();
        }
      }
      // The gradient of the blocks' cost, so that the prior pulls toward their minimum.
      fullGradient_.segment(index_i, size_i) += jacobian_i.transpose() * term->residuals;
    }
  }
}

// With one dropped and one kept value, a Hessian of rows (4, 2) and (2, 3) and a gradient (4, 5),
// the kept Hessian becomes 3 - 2 * 0.25 * 2 = 2 and its gradient 5 - 2 * 0.25 * 4 = 3.
void SchurPrior::schurElimination() {
  const int m = margDim_;
  const int n = keepDim_;
  const Eigen::MatrixXd amm =
      0.5 * (fullHessian_.topLeftCorner(m, m) + fullHessian_.topLeftCorner(m, m).transpose());
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(amm);
  // Directions that the blocks leave unconstrained have eigenvalues near zero; an inverse of 0 for
  // them makes this a pseudo-inverse and keeps the result from blowing up.
  const Eigen::VectorXd inverse_values = (solver.eigenvalues().array() > kEigenEpsilon)
                                             .select(solver.eigenvalues().array().inverse(), 0);
  const Eigen::MatrixXd amm_inverse =
      solver.eigenvectors() * inverse_values.asDiagonal() * solver.eigenvectors().transpose();
  const Eigen::MatrixXd arm = fullHessian_.block(m, 0, n, m);
  schurHessian_ =
      fullHessian_.block(m, m, n, n) - arm * amm_inverse * fullHessian_.block(0, m, m, n);
  schurGradient_ = fullGradient_.segment(m, n) - arm * amm_inverse * fullGradient_.head(m);
}

// Finds a Jacobian J and residual r whose products J^T J and J^T r give back the Schur Hessian and
// gradient, except in the directions cut off. A Hessian of 4 with gradient 2 gives J = 2 and r =
// 1, up to a common sign. Small and negative eigenvalues become 0 before the square root.
void SchurPrior::linearization() {
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(schurHessian_);
  const Eigen::ArrayXd values = solver.eigenvalues().array();
  const Eigen::ArrayXd kept = (values > kEigenEpsilon).select(values, 0);
  const Eigen::ArrayXd inverse = (values > kEigenEpsilon).select(values.inverse(), 0);
  linearizedJacobian_ = kept.sqrt().matrix().asDiagonal() * solver.eigenvectors().transpose();
  linearizedResidual_ =
      inverse.sqrt().matrix().asDiagonal() * solver.eigenvectors().transpose() * schurGradient_;
  residualBlocks_.clear();
}

SchurPriorCost::SchurPriorCost(std::shared_ptr<const SchurPrior> prior) : prior_(std::move(prior)) {
  set_num_residuals(prior_->keepDim_);
  for (const int size : prior_->keepBlockSize_) mutable_parameter_block_sizes()->push_back(size);
}

bool SchurPriorCost::Evaluate(double const* const* parameters, double* residuals,
                              double** jacobians) const {
  const SchurPrior& prior = *prior_;
  const int n = prior.keepDim_;
  const int m = prior.margDim_;
  Eigen::VectorXd dx = Eigen::VectorXd::Zero(n);
  for (std::size_t i = 0; i < prior.keepBlockSize_.size(); ++i) {
    const int size = prior.keepBlockSize_[i];
    // Stored columns still count the dropped ones: with 15 dropped, column 21 is entry 6 of dx.
    const int column = prior.keepBlockIndex_[i] - m;
    const double* x = parameters[i];
    const double* x0 = prior.keepBlockData_[i];
    if (size == 7) {
      dx.segment<3>(column) = Eigen::Vector3d(x) - Eigen::Vector3d(x0);
      const Eigen::Quaterniond q(x[6], x[3], x[4], x[5]);
      const Eigen::Quaterniond q0(x0[6], x0[3], x0[4], x0[5]);
      const double squared = q0.squaredNorm();
      // A zero reference quaternion gives a zero rotation deviation instead of a division by zero.
      const Eigen::Quaterniond q0_inverse =
          squared > 0 ? Eigen::Quaterniond(q0.conjugate().coeffs() / squared)
                      : Eigen::Quaterniond(0, 0, 0, 0);
      const Eigen::Quaterniond turn = q0_inverse * q;
      // q and -q are the same rotation, so a sign change alone must add no residual. Twice the
      // vector part approximates the rotation vector: a turn of 0.1 rad gives 2 * sin(0.05) =
      // 0.09996.
      const double sign = turn.w() < 0 ? -1.0 : 1.0;
      dx.segment<3>(column + 3) = sign * 2.0 * turn.vec();
    } else {
      dx.segment(column, size) =
          Eigen::Map<const Eigen::VectorXd>(x, size) - Eigen::Map<const Eigen::VectorXd>(x0, size);
    }
  }
  Eigen::Map<Eigen::VectorXd>(residuals, n) =
      prior.linearizedResidual_ + prior.linearizedJacobian_ * dx;
  if (jacobians == nullptr) return true;
  for (std::size_t i = 0; i < prior.keepBlockSize_.size(); ++i) {
    if (jacobians[i] == nullptr) continue;
    const int size = prior.keepBlockSize_[i];
    const int local = SchurPrior::localSize(size);
    const int column = prior.keepBlockIndex_[i] - m;
    Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> jacobian(
        jacobians[i], n, size);
    jacobian.setZero();
    // The derivatives are by tangent values and stay the same wherever the state moves; a pose's
    // seventh column remains zero.
    jacobian.leftCols(local) = prior.linearizedJacobian_.middleCols(column, local);
  }
  return true;
}
