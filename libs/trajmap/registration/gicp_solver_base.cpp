/*
 * Iterates a rigid transform towards the least cost, which the subclass provides through linearize
 * and compute_error. Each pass of computeTransformation takes one Gauss-Newton or
 * Levenberg-Marquardt step, multiplies it onto the transform from the left and stops once the step
 * is small enough. The damping is carried from step to step within an alignment and starts afresh
 * with the next.
 */
#include "libs/trajmap/registration/gicp_solver_base.h"

#include <pcl/common/transforms.h>

#include <Eigen/Cholesky>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace registration {
namespace {

constexpr int kMaxIterations = 64;
// Compared with the translation of a step axis by axis, not with its length or its square.
constexpr double kTransformationEpsilonM = 5e-4;
constexpr int kMaxDampingTrials = 10;
constexpr double kInitialLambdaFactor = 1e-9;

// Turns a rotation vector into a unit quaternion through the half angle: (0, 0, pi/2) gives real
// and z parts of about 0.707. Below an angle of 1e-5 a series replaces sin(theta / 2) / theta,
// which would be 0 / 0 for a zero step.
Eigen::Quaterniond so3_exp(const Eigen::Vector3d& omega) {
  constexpr double kSeriesBelow = 1e-10;
  const double theta_sq = omega.squaredNorm();
  double imaginary = 0.5 - theta_sq / 48.0 + theta_sq * theta_sq / 3840.0;
  double real = 1.0 - theta_sq / 8.0 + theta_sq * theta_sq / 384.0;
  if (theta_sq >= kSeriesBelow) {
    const double theta = std::sqrt(theta_sq);
    imaginary = std::sin(theta / 2.0) / theta;
    real = std::cos(theta / 2.0);
  }
  return {real, imaginary * omega.x(), imaginary * omega.y(), imaginary * omega.z()};
}

// A lambda of 0 gives the plain Gauss-Newton step; a larger one shortens the step and turns it
// towards the negative gradient.
Vector6d solveStep(const Linearisation& cost, double lambda) {
  return Matrix6d(cost.hessian + lambda * Matrix6d::Identity()).ldlt().solve(-cost.gradient);
}

Eigen::Isometry3d toTransform(const Vector6d& step) {
  Eigen::Isometry3d delta = Eigen::Isometry3d::Identity();
  delta.linear() = so3_exp(step.head<3>()).toRotationMatrix();
  delta.translation() = step.tail<3>();
  return delta;
}

void printBanner() {
  std::puts("********************************************");
  std::puts("***************** optimize *****************");
  std::puts("********************************************");
}

void printTrial(int trial, double before, double after, double rho, double lambda, double length) {
  if (trial == 0) {
    std::printf("--- LM optimization ---\n%5s %15s %15s %15s %15s %15s %5s\n", "i", "y0", "yi",
                "rho", "lambda", "|delta|", "dec");
  }
  std::printf("%5d %15g %15g %15g %15g %15g %5c\n", trial, before, after, rho, lambda, length,
              rho > 0.0 ? 'x' : ' ');
}

}  // namespace

template <typename PointSource, typename PointTarget>
GicpSolverBase<PointSource, PointTarget>::GicpSolverBase() {
  this->reg_name_ = "GicpSolverBase";
  this->max_iterations_ = kMaxIterations;
  this->transformation_epsilon_ = kTransformationEpsilonM;
}

template <typename PointSource, typename PointTarget>
void GicpSolverBase<PointSource, PointTarget>::computeTransformation(
    typename Base::PointCloudSource& output, const Eigen::Matrix4f& guess) {
  Eigen::Isometry3d x(guess.cast<double>());
  lm_lambda_.reset();
  this->converged_ = false;
  if (lm_debug_print_) printBanner();

  for (int i = 0; i < this->max_iterations_ && !this->converged_; ++i) {
    // The index of the current iteration, so a run that converges in its first step reports 0.
    this->nr_iterations_ = i;
    const auto delta = optimiser_ == Optimiser::GaussNewton ? step_gn(x) : step_lm(x);
    if (!delta) {
      std::fputs("lm not converged!!\n", stderr);
      // converged_ stays false, and x still holds the last accepted transform, which becomes the
      // result.
      break;
    }
    this->converged_ = is_converged(*delta);
  }
  this->final_transformation_ = x.matrix().cast<float>();
  pcl::transformPointCloud(*this->input_, output, this->final_transformation_);
}

template <typename PointSource, typename PointTarget>
std::optional<Eigen::Isometry3d> GicpSolverBase<PointSource, PointTarget>::step_gn(
    Eigen::Isometry3d& x) {
  const Linearisation cost = linearize(x);
  const Eigen::Isometry3d delta = toTransform(solveStep(cost, 0.0));
  x = delta * x;
  final_hessian_ = cost.hessian;
  return delta;
}

template <typename PointSource, typename PointTarget>
std::optional<Eigen::Isometry3d> GicpSolverBase<PointSource, PointTarget>::step_lm(
    Eigen::Isometry3d& x) {
  const Linearisation cost = linearize(x);
  // Scaled by the largest diagonal entry, so the first damping follows the magnitude of the cost.
  if (!lm_lambda_)
    lm_lambda_ = kInitialLambdaFactor * cost.hessian.diagonal().cwiseAbs().maxCoeff();
  double& lambda = *lm_lambda_;

  // Successive rejections multiply lambda by 2, 4, 8 and so on: after three it is 64 times as
  // large.
  double growth = 2.0;
  for (int trial = 0; trial < kMaxDampingTrials; ++trial) {
    const Vector6d step = solveStep(cost, lambda);
    const Eigen::Isometry3d delta = toTransform(step);
    const Eigen::Isometry3d moved = delta * x;
    const double error = compute_error(moved);
    // The actual decrease over the one the quadratic model predicts. The denominator equals step'
    // H step + 2 lambda |step|^2, so the sign of rho tells whether the cost fell.
    const double rho = (cost.error - error) / step.dot(lambda * step - cost.gradient);
    if (lm_debug_print_) printTrial(trial, cost.error, error, rho, lambda, step.norm());

    // A zero step makes rho NaN, which counts as accepted.
    if (rho < 0.0) {
      // A rejected step this small ends the alignment as converged, with x left where it was.
      if (is_converged(delta)) return delta;
      lambda *= growth;
      growth *= 2.0;
      continue;
    }
    x = moved;
    // A rho of 1 divides lambda by 3, 0.5 keeps it and 0 doubles it. For a NaN rho, std::max
    // returns its first argument, a third.
    lambda *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3));
    final_hessian_ = cost.hessian;
    return delta;
  }
  return std::nullopt;
}

// Both limits must hold. For a turn about one axis the largest entry is about the sine of the
// angle, so the default 2e-3 is roughly 0.11 degrees.
template <typename PointSource, typename PointTarget>
bool GicpSolverBase<PointSource, PointTarget>::is_converged(const Eigen::Isometry3d& delta) const {
  return (delta.linear() - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < rotation_epsilon_ &&
         delta.translation().cwiseAbs().maxCoeff() < this->transformation_epsilon_;
}

template class GicpSolverBase<pcl::PointXYZ, pcl::PointXYZ>;
template class GicpSolverBase<pcl::PointXYZI, pcl::PointXYZI>;

}  // namespace registration
