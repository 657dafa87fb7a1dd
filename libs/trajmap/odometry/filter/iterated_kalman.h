#pragma once

#include <functional>

#include "libs/trajmap/odometry/filter/odom_state.h"
#include "libs/trajmap/odometry/filter/process_model.h"

namespace odom_filter {

// A measurement depends only on the first entries of the error state: the pose and the
// lidar-to-IMU transform.
inline constexpr int kObservedDof = 12;

// What the filter and its measurement model pass to each other in every pass of an update.
struct MeasurementExchange {
  bool valid = true;          // the model clears it to have the pass skipped
  bool converged = true;      // the filter sets it when the model should search its matches anew
  Eigen::VectorXd residuals;  // observed minus predicted
  Eigen::Matrix<double, Eigen::Dynamic, kObservedDof> jacobian;  // of the prediction
};

struct IteratedUpdateProfile {
  int model_calls = 0;
  int converged_passes = 0;
  double model_time = 0.0;  // seconds in the measurement model
  double solve_time = 0.0;  // seconds in the filter's own arithmetic
};

// The iterated error-state Kalman filter of an OdomState, driven by the IMU's process model. It
// does not notice values that are not finite. Not thread-safe.
class IteratedKalman {
 public:
  using Covariance = Eigen::Matrix<double, OdomState::kDof, OdomState::kDof>;
  using MeasurementModel = std::function<void(const OdomState&, MeasurementExchange&)>;

  // An update calls the model at most max_iterations + 1 times. A pass has converged when no entry
  // of its increment exceeds its limit; the second such pass ends the update.
  void set_models(MeasurementModel model, int max_iterations, const OdomState::Increment& limits);

  void predict(double dt, const ProcessNoise& noise, const OdomInput& input);

  // `variance` is that of every residual. Whatever the model throws passes through.
  IteratedUpdateProfile runIteratedUpdate(double variance);

  const OdomState& get_state() const { return x_; }
  void set_state(const OdomState& state) { x_ = state; }
  const Covariance& get_cov() const { return cov_; }
  void set_cov(const Covariance& cov) { cov_ = cov; }

 private:
  OdomState x_;
  Covariance cov_ = Covariance::Identity();
  MeasurementModel measurement_model_;
  int max_iterations_ = 0;
  OdomState::Increment limits_ = OdomState::Increment::Zero();
};

}  // namespace odom_filter
