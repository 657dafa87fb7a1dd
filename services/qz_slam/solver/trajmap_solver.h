#pragma once

#include "services/qz_slam/solver/solver.h"

namespace qz::laser {

// The SolverFactory of the SLAM library.
std::shared_ptr<Solver> make_trajmap_solver(const SLAM::SolverParams& params,
                                            SolverCallbacks callbacks);

}  // namespace qz::laser
