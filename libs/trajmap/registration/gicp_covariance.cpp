/*
 * Reshapes a symmetric 3×3 covariance by the chosen method. Three methods replace its eigenvalues
 * and keep its eigenvectors, through a shared helper; Frobenius works on the matrix as a whole,
 * and None returns it unchanged.
 */
#include "libs/trajmap/registration/gicp_covariance.h"

#include <Eigen/Eigenvalues>
#include <limits>

namespace registration {
namespace {

constexpr double kMinEigenvalue = 1e-3;

// `replace` maps the ascending eigenvalues to new ones.
template <typename Replace>
Eigen::Matrix3d withEigenvalues(const Eigen::Matrix3d& covariance, Replace replace) {
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
  // The closed-form solution for 3×3 matrices, faster than the iterative one but less accurate.
  solver.computeDirect(covariance);
  const Eigen::Vector3d values = replace(solver.eigenvalues());
  return solver.eigenvectors() * values.asDiagonal() * solver.eigenvectors().transpose();
}

}  // namespace

Eigen::Matrix3d regularise(const Eigen::Matrix3d& covariance, Regularisation method) {
  using Eigen::Vector3d;
  switch (method) {
    case Regularisation::None:
      break;
    case Regularisation::MinEigenvalue:
      return withEigenvalues(covariance, [](const Vector3d& values) -> Vector3d {
        return values.cwiseMax(kMinEigenvalue);
      });
    case Regularisation::NormalisedMinEigenvalue:
      return withEigenvalues(covariance, [](const Vector3d& values) -> Vector3d {
        // Keeps an all-zero covariance from dividing by zero. Otherwise (0.0001, 0.2, 0.4) becomes
        // (0.00025, 0.5, 1), and the floor lifts the first to 0.001.
        const double largest = std::max(values.z(), std::numeric_limits<double>::min());
        return (values / largest).cwiseMax(kMinEigenvalue);
      });
    case Regularisation::Plane:
      // The smallest eigenvalue comes first and belongs to the surface normal, so the result is
      // thin along it.
      return withEigenvalues(covariance,
                             [](const Vector3d&) { return Vector3d(kMinEigenvalue, 1.0, 1.0); });
    case Regularisation::Frobenius: {
      // The added diagonal gives a flat, singular covariance an inverse.
      const Eigen::Matrix3d damped = covariance + kMinEigenvalue * Eigen::Matrix3d::Identity();
      return damped * damped.inverse().norm();
    }
  }
  return covariance;
}

}  // namespace registration
