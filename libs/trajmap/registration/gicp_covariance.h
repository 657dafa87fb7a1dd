#pragma once

#include <Eigen/Core>

namespace registration {

// How the covariance of a point's neighbourhood is conditioned.
enum class Regularisation {
  None = 0,
  MinEigenvalue = 1,            // no eigenvalue below 1e-3
  NormalisedMinEigenvalue = 2,  // the same after scaling the largest to 1
  Plane = 3,                    // eigenvalues 1, 1 and 1e-3
  Frobenius = 4,                // damped, and scaled so that its inverse has norm 1
};

Eigen::Matrix3d regularise(const Eigen::Matrix3d& covariance, Regularisation method);

}  // namespace registration
