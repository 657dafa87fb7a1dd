/*
 * Propagates an odometry state and its covariance with IMU input, then corrects both by repeated
 * linearised updates against a measurement model. predict moves the state and widens the
 * covariance; runIteratedUpdate takes that result as its prior and calls the model at each new
 * estimate until the steps become small or the passes run out. set_models has to come before the
 * first update, as an empty model throws when called.
 */
#include "libs/trajmap/odometry/filter/iterated_kalman.h"

#include <Eigen/LU>
#include <utility>

#include "libs/trajmap/odometry/filter/stopwatch.h"
#include "libs/trajmap/odometry/manifold/rotation.h"

namespace odom_filter {
namespace {

using Covariance = IteratedKalman::Covariance;
using Increment = OdomState::Increment;
using ObservedColumns = Eigen::Matrix<double, OdomState::kDof, kObservedDof>;
constexpr int kDof = OdomState::kDof;
constexpr int kGravity = OdomState::kGravity;

// The Kalman gain K, applied to the residuals and to the Jacobian H.
struct Gain {
  // K·H is stored for the first 12 columns only, because the measurement does not depend on the
  // other entries and those columns would be zero.
  Increment times_residuals;
  ObservedColumns times_jacobian;
};

// For few residuals: inverts a matrix of their number.
Gain gainInCovarianceForm(const Covariance& cov, const MeasurementExchange& data, double variance) {
  // Computes K = P·Hᵀ/v · (H·P·Hᵀ/v + I)⁻¹ for variance v. Only the left 12 columns of P are
  // needed, since the rest of H is zero.
  const Eigen::MatrixXd h = data.jacobian;
  const Eigen::MatrixXd cross = cov.leftCols<kObservedDof>() * h.transpose();
  Eigen::MatrixXd innovation = h * cross.topRows<kObservedDof>() / variance;
  // Dividing by the variance has turned the measurement noise into the identity.
  innovation.diagonal().array() += 1.0;
  const Eigen::MatrixXd gain = cross * innovation.inverse() / variance;
  return {gain * data.residuals, gain * h};
}

// For many residuals: inverts matrices of the state's size.
Gain gainInInformationForm(const Covariance& cov, const MeasurementExchange& data,
                           double variance) {
  const Eigen::Matrix<double, kObservedDof, kObservedDof> hth =
      data.jacobian.transpose().lazyProduct(data.jacobian);
  // Scaling the covariance by the variance gives each residual unit weight, so HᵀH can be added as
  // it stands and the gain needs no division afterwards.
  Covariance information = Covariance(cov / variance).inverse();
  information.topLeftCorner<kObservedDof, kObservedDof>() += hth;
  const ObservedColumns posterior = Covariance(information.inverse()).leftCols<kObservedDof>();
  return {posterior * (data.jacobian.transpose() * data.residuals), posterior * hth};
}

// Both forms give the same gain in exact arithmetic; the choice only keeps the inverted matrix
// small. 22 residuals mean one 22×22 inverse, while 1000 still need only 23×23 ones.
Gain gainOf(const Covariance& cov, const MeasurementExchange& data, double variance) {
  return data.jacobian.rows() < kDof ? gainInCovarianceForm(cov, data, variance)
                                     : gainInInformationForm(cov, data, variance);
}

// Carries small errors at `from` over to `to`, which lies `delta` away.
Covariance tangentTransport(const OdomState& from, const OdomState& to, const Increment& delta) {
  // The plain vectors keep their identity blocks, as their errors simply add; only the rotations
  // and gravity need blocks of their own.
  Covariance transport = Covariance::Identity();
  for (const int i : OdomState::SO3_state) {
    transport.block<3, 3>(i, i) = manifold::A_matrix(delta.segment<3>(i)).transpose();
  }
  transport.block<2, 2>(kGravity, kGravity) =
      to.gravity.sphereLogJacobian() * from.gravity.sphereExpJacobian(delta.segment<2>(kGravity));
  return transport;
}

}  // namespace

void IteratedKalman::set_models(MeasurementModel model, int max_iterations,
                                const OdomState::Increment& limits) {
  measurement_model_ = std::move(model);
  max_iterations_ = max_iterations;
  limits_ = limits;
}

void IteratedKalman::predict(double dt, const ProcessNoise& noise, const OdomInput& input) {
  // The derivative and both Jacobians must be taken at the state before the step, so it is copied
  // before x_ is integrated.
  const OdomState before = x_;
  const OdomState::Derivative f = get_f(before, input);
  x_.integrate(f, dt);

  // Dropping the last flat row leaves the error state's rows, since gravity's are all zero.
  Covariance by_state = df_dx(before, input).topRows<kDof>() * dt;
  // With dt as a factor here, the noise enters the covariance times dt²: a bias walk variance of
  // 1e-5 over 0.01 s adds 1e-9.
  Eigen::Matrix<double, kDof, kNoiseDof> by_noise = df_dw(before, input).topRows<kDof>() * dt;
  Covariance transition = Covariance::Identity();
  for (const int i : OdomState::SO3_state) {
    const Eigen::Vector3d back = -f.segment<3>(i) * dt;
    const Eigen::Matrix3d jacobian = manifold::A_matrix(back);
    transition.block<3, 3>(i, i) = manifold::fromRotationVector(back).toRotationMatrix();
    // Eigen evaluates the product into a temporary before assigning it, which this in-place update
    // relies on; noalias() would corrupt it.
    by_state.middleRows<3>(i) = jacobian * by_state.middleRows<3>(i);
    by_noise.middleRows<3>(i) = jacobian * by_noise.middleRows<3>(i);
  }
  transition.block<2, 2>(kGravity, kGravity) =
      x_.gravity.sphereLogJacobian() * before.gravity.sphereExpJacobian(Eigen::Vector2d::Zero());
  transition += by_state;

  cov_ = transition * cov_ * transition.transpose() + by_noise * noise * by_noise.transpose();
}

IteratedUpdateProfile IteratedKalman::runIteratedUpdate(double variance) {
  const OdomState propagated = x_;
  const Covariance propagated_cov = cov_;
  IteratedUpdateProfile profile;
  // Lives across the passes, because the `converged` set at the end of one pass is what the model
  // reads in the next. It starts out true, so the first call searches for matches.
  MeasurementExchange data;
  int converged_passes = 0;

  for (int passes_left = max_iterations_; passes_left >= 0; --passes_left) {
    Stopwatch watch;
    data.valid = true;
    measurement_model_(x_, data);
    ++profile.model_calls;
    profile.model_time += watch.lap();
    // A skipped pass still uses up one of the allowed passes and does not move the state.
    if (!data.valid) continue;

    const Increment moved = x_.boxminus(propagated);
    const Covariance to_iterate = tangentTransport(propagated, x_, moved);
    const Increment offset = to_iterate * moved;
    // Starts again from the propagated covariance in each pass, so that the same measurements are
    // not counted more than once.
    cov_ = to_iterate * propagated_cov * to_iterate.transpose();

    const Gain gain = gainOf(cov_, data, variance);
    // The offset terms hold the iterate to the prediction. In the first pass the offset is zero
    // and the step is just K times the residuals.
    const Increment step =
        gain.times_residuals + gain.times_jacobian * offset.head<kObservedDof>() - offset;
    x_.boxplus(step);

    data.converged = !(step.array().abs() > limits_.array()).any();
    // The converged passes need not follow one another, since a larger step in between does not
    // reset the count.
    if (data.converged) ++converged_passes;
    // The last pass gets fresh matches even if nothing has converged.
    if (converged_passes == 0 && passes_left == 1) data.converged = true;

    // With max_iterations = 3, passes_left runs 3, 2, 1, 0: four passes at most, or two when the
    // first two converge.
    if (converged_passes > 1 || passes_left == 0) {
      const Covariance to_result = tangentTransport(propagated, x_, step);
      // This is (I − K·H)·P, with only the top 12 rows of P because K·H has no other columns.
      const Covariance reduced = cov_ - gain.times_jacobian * cov_.topRows<kObservedDof>();
      cov_ = to_result * reduced * to_result.transpose();
      profile.converged_passes = converged_passes;
      profile.solve_time += watch.lap();
      break;
    }
    profile.solve_time += watch.lap();
  }
  return profile;
}

}  // namespace odom_filter
