#pragma once

#include <Eigen/Geometry>
#include <vector>

// Summarises the IMU samples between two poses as one relative motion in the first pose's frame,
// with its covariance and its first-order sensitivity to the biases. Mid-point integration; the
// samples are never integrated again for other biases. A plain value.
class ImuPreintegrator {
 public:
  // Where each part begins in the 15-entry error state.
  enum Block { kPos = 0, kRot = 3, kVel = 6, kAccBias = 9, kGyrBias = 12 };
  using Vector15d = Eigen::Matrix<double, 15, 1>;
  using Matrix15d = Eigen::Matrix<double, 15, 15>;

  struct Increments {
    Eigen::Vector3d pos = Eigen::Vector3d::Zero();
    Eigen::Quaterniond rot = Eigen::Quaterniond::Identity();
    Eigen::Vector3d vel = Eigen::Vector3d::Zero();
  };

  // The state at one end of the interval.
  struct State {
    // From a pose block (position; quaternion x, y, z, w) and a speed-bias block (velocity,
    // accelerometer bias, gyroscope bias).
    static State fromBlocks(const double* pose, const double* speed_bias);

    Eigen::Vector3d pos;
    Eigen::Quaterniond rot;
    Eigen::Vector3d vel;
    Eigen::Vector3d acc_bias;
    Eigen::Vector3d gyr_bias;
  };

  // `acc` and `gyr` are the readings at the start. `gravity` points up, as a resting accelerometer
  // reads it.
  ImuPreintegrator(const Eigen::Vector3d& acc, const Eigen::Vector3d& gyr,
                   const Eigen::Vector3d& lin_ba, const Eigen::Vector3d& lin_bg,
                   const Eigen::Vector3d& gravity);

  // Integrates a sample taken `dt` seconds after the previous one.
  void propagate(double dt, const Eigen::Vector3d& acc, const Eigen::Vector3d& gyr);
  // The same, and keeps the sample in the three lists.
  void append(double dt, const Eigen::Vector3d& acc, const Eigen::Vector3d& gyr);

  // The increments after one more interval, from the previous readings to these; the rotation is
  // not normalised. Leaves the stored increments alone.
  Increments stepMidpoint(double dt, const Eigen::Vector3d& acc, const Eigen::Vector3d& gyr,
                          bool update_jacobian);

  // The increments for other biases, to first order.
  Increments corrected(const Eigen::Vector3d& acc_bias, const Eigen::Vector3d& gyr_bias) const;
  // How far the motion from state i to state j is from the measured one.
  Vector15d evaluate(const State& i, const State& j) const;

  Eigen::Vector3d acc_prev;
  Eigen::Vector3d gyr_prev;
  Eigen::Vector3d lin_ba;
  Eigen::Vector3d lin_bg;
  Eigen::Vector3d gravity;
  Matrix15d jacobian = Matrix15d::Identity();  // of the increments by the error state at the start
  Matrix15d covariance = Matrix15d::Zero();
  double total_dt = 0.0;
  Eigen::Vector3d delta_pos = Eigen::Vector3d::Zero();
  Eigen::Quaterniond delta_rot = Eigen::Quaterniond::Identity();
  Eigen::Vector3d delta_vel = Eigen::Vector3d::Zero();

  std::vector<double> dt_samples;
  std::vector<Eigen::Vector3d> acc_samples;
  std::vector<Eigen::Vector3d> gyr_samples;

 private:
  // Index 0 is the start of the interval and 1 its end; the readings are free of bias.
  void propagateUncertainty(double dt, const Eigen::Matrix3d& rot0, const Eigen::Matrix3d& rot1,
                            const Eigen::Vector3d& acc0, const Eigen::Vector3d& acc1,
                            const Eigen::Vector3d& rate);
};
