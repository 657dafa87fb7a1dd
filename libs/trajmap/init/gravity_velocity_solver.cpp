/*
 * Estimates gravity and the velocities of a window from lidar poses and IMU samples. The
 * constructor turns the window into blocks, each with a rough velocity taken from the poses and
 * the velocity change the IMU felt. The gravity step reads the blocks' velocities; the velocity
 * step reads the gravity and rewrites those velocities, so each call builds on the other's last
 * result. Poses, rotations and increments stay fixed after construction.
 */
#include "libs/trajmap/init/gravity_velocity_solver.h"

#include <Eigen/QR>

#include "libs/trajmap/odometry/manifold/rotation.h"

namespace odom_init {
namespace {

using Eigen::Matrix3d;
using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;

constexpr int kGravityIterations = 50;
constexpr int kVelocityPasses = 10;

// The change of velocity that the accelerometer felt over the frame, in the attitude at its begin.
Vector3d velocityIncrement(const data_msg& frame, const ImuBias& bias) {
  Eigen::Quaterniond turn = Eigen::Quaterniond::Identity();
  Vector3d increment = Vector3d::Zero();
  // Each sample is held until the time of the next. The first counts from the frame's begin,
  // whatever its own time, and the last up to the frame's end, so the list must not be empty. With
  // a begin at 0, later samples at 0.04 and 0.08 and an end at 0.10, the three samples weigh 0.04,
  // 0.04 and 0.02 s.
  double time = frame.lidar_beg_time;
  for (std::size_t i = 1; i < frame.imu.size(); ++i) {
    const SLAM::IMUData& held = frame.imu[i - 1];
    const double dt = frame.imu[i].time - time;
    // Added before the turn is updated, because the held reading belongs to the attitude at the
    // start of the step.
    increment += turn * (held.acc - bias.acc) * dt;
    turn *= manifold::smallRotation((held.gyr - bias.gyro) * dt);
    time = frame.imu[i].time;
  }
  return increment +
         turn.normalized() * (frame.imu.back().acc - bias.acc) * (frame.lidar_end_time - time);
}

}  // namespace

Eigen::Matrix<double, 3, 2> TangentBasis(const Vector3d& direction) {
  const Vector3d a = direction.normalized();
  // A direction exactly along z leaves nothing of z at right angles to it, so x takes over: (0, 0,
  // 9.8) gives (1, 0, 0) and (0, 1, 0).
  const Vector3d helper = a.head<2>().isZero(0.0) ? Vector3d::UnitX() : Vector3d::UnitZ();
  const Vector3d first = (helper - a * a.dot(helper)).normalized();
  Eigen::Matrix<double, 3, 2> basis;
  basis << first, a.cross(first);
  return basis;
}

GravityVelocitySolver::GravityVelocitySolver(std::span<const data_msg> window, const ImuBias& bias,
                                             double gravity_norm)
    : gravity_norm_(gravity_norm), gravity_(gravity_norm * Vector3d::UnitZ()) {
  calculateImuPreintegration(window, bias);
}

void GravityVelocitySolver::calculateImuPreintegration(std::span<const data_msg> window,
                                                       const ImuBias& bias) {
  const auto lidarVelocity = [&](std::size_t i) -> Vector3d {
    return (window[i].pose.translation() - window[i - 1].pose.translation()) /
           (window[i].lidar_beg_time - window[i - 1].lidar_beg_time);
  };
  Vector3d smoothed = lidarVelocity(1);
  for (std::size_t i = 2; i < window.size(); ++i) {
    // Older velocities fade by half each time: 1, 2 and 4 m/s smooth to 1, 1.5 and 2.75.
    smoothed = (lidarVelocity(i) + smoothed) / 2.0;
    // A frame's pose holds at its end, so the frame before supplies the begin of this one.
    const Eigen::Isometry3d& begin = window[i - 1].pose;
    blocks_.push_back({smoothed, begin.translation(), begin.linear(),
                       velocityIncrement(window[i], bias),
                       window[i].lidar_end_time - window[i].lidar_beg_time});
  }
  blocks_.push_back({smoothed, window.back().pose.translation(), window.back().pose.linear()});
}

void GravityVelocitySolver::solver_gravity() {
  // The last interval is left out: its two blocks are built with the same smoothed velocity, which
  // would read as no change of speed. Four frames give three blocks, two intervals and one usable
  // pair.
  const auto pairs = static_cast<Eigen::Index>(intervalCount() - 1);
  MatrixXd jacobian(3 * pairs, 2);
  VectorXd residuals(3 * pairs);
  gravity_ = gravity_norm_ * Vector3d::UnitZ();
  for (int iteration = 0; iteration < kGravityIterations; ++iteration) {
    // The length of gravity is fixed, so two unknowns in the tangent plane are enough. The plane
    // turns with the estimate and must be taken anew for every step.
    const Eigen::Matrix<double, 3, 2> basis = TangentBasis(gravity_);
    for (Eigen::Index k = 0; k < pairs; ++k) {
      const res_block& from = blocks_[k];
      jacobian.middleRows<3>(3 * k) = -from.dt * basis;
      residuals.segment<3>(3 * k) =
          blocks_[k + 1].vel - from.vel - from.rot * from.delta_v + gravity_ * from.dt;
    }
    const VectorXd step = jacobian.colPivHouseholderQr().solve(residuals);
    gravity_ = (gravity_ + basis * step).normalized() * gravity_norm_;
  }
}

// The unknowns are a correction of every block's velocity and, last, one that all velocity
// increments share, which is not applied. Each interval has three position and three velocity rows.
MatrixXd GravityVelocitySolver::velocityJacobian() const {
  const auto intervals = static_cast<Eigen::Index>(intervalCount());
  // Four frames give 2 intervals, so 12 rows for 12 unknowns; fewer frames would leave the system
  // underdetermined.
  const Eigen::Index shared = 3 * (intervals + 1);
  MatrixXd jacobian = MatrixXd::Zero(6 * intervals, shared + 3);
  for (Eigen::Index k = 0; k < intervals; ++k) {
    const res_block& from = blocks_[k];
    jacobian.block<3, 3>(6 * k, 3 * k) = from.dt * Matrix3d::Identity();
    // The shared unknown counts as taken off each increment, hence minus here and plus in the
    // velocity rows.
    jacobian.block<3, 3>(6 * k, shared) = -from.dt / 2.0 * from.rot;
    jacobian.block<3, 3>(6 * k + 3, 3 * k) = -Matrix3d::Identity();
    jacobian.block<3, 3>(6 * k + 3, 3 * k + 3) = Matrix3d::Identity();
    jacobian.block<3, 3>(6 * k + 3, shared) = from.rot;
  }
  return jacobian;
}

VectorXd GravityVelocitySolver::velocityResiduals() const {
  const auto intervals = static_cast<Eigen::Index>(intervalCount());
  VectorXd residuals(6 * intervals);
  for (Eigen::Index k = 0; k < intervals; ++k) {
    const res_block& from = blocks_[k];
    const res_block& to = blocks_[k + 1];
    const Vector3d gained = from.rot * from.delta_v - gravity_ * from.dt;
    residuals.segment<3>(6 * k) = to.pos - from.pos - (from.vel + gained / 2.0) * from.dt;
    residuals.segment<3>(6 * k + 3) = gained - (to.vel - from.vel);
  }
  return residuals;
}

// Every pass corrects by the mean of all residuals so far, and not by its own alone. That
// overshoots; the caller's repeated calls make it converge.
void GravityVelocitySolver::solver_velocity() {
  blocks_.back().vel = blocks_[blocks_.size() - 2].vel;
  // The Jacobian depends on neither velocities nor gravity, so one factorisation serves all
  // passes.
  const Eigen::ColPivHouseholderQR<MatrixXd> solver(velocityJacobian());
  VectorXd residual_sum = VectorXd::Zero(solver.rows());
  for (int pass = 1; pass <= kVelocityPasses; ++pass) {
    residual_sum += velocityResiduals();
    const VectorXd mean_residuals = residual_sum / pass;
    const VectorXd correction = solver.solve(mean_residuals);
    for (Eigen::Index j = 0; j < std::ssize(blocks_); ++j) {
      blocks_[j].vel += correction.segment<3>(3 * j);
    }
  }
}

}  // namespace odom_init
