/*
 * Derives the covariance of the points from running sums and takes its eigenvectors as axes.
 */
#include "libs/trajmap/loop/point_spread.h"

#include <Eigen/Eigenvalues>

PointSpread::PrincipalAxes PointSpread::principalAxes() const {
  // The mean of the squares less the square of the mean: for 1 and 3 on one axis, 10 / 2 - 4 = 1.
  // It needs at least one point. The solver returns the variances in ascending order, on which
  // init_plane() relies.
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(squares_ / count_ -
                                                              mean() * mean().transpose());
  return {solver.eigenvalues(), solver.eigenvectors()};
}
