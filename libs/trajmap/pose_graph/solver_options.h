/*
 * Builds the Ceres options for a solve by Levenberg-Marquardt without progress logging; the caller
 * sets the iteration limit, the threads and, optionally, the linear solver.
 */
#pragma once

#include <ceres/solver.h>

namespace pose_graph {

inline ceres::Solver::Options solverOptions(
    int maxIterations, int threads,
    ceres::LinearSolverType linearSolver = ceres::SPARSE_NORMAL_CHOLESKY) {
  ceres::Solver::Options options;
  options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  options.linear_solver_type = linearSolver;
  options.max_num_iterations = maxIterations;
  options.num_threads = threads;
  options.logging_type = ceres::SILENT;
  return options;
}

}  // namespace pose_graph
