/*
 * Condenses a run of IMU samples into one relative motion and compares it with the motion between
 * two states. Each sample goes through a mid-point step that also carries the bias sensitivity and
 * the covariance forward. Evaluation shifts the stored increments to the state's biases through
 * that sensitivity, then subtracts them from the motion the states imply. Gravity plays no part in
 * the integration and enters at the evaluation alone.
 */
#include "libs/trajmap/init/imu_factors/imu_preintegrator.h"

#include "libs/trajmap/odometry/manifold/rotation.h"

using Eigen::Matrix3d;
using Eigen::Quaterniond;
using Eigen::Vector3d;

namespace {

constexpr double kAccNoiseSd = 0.01;
constexpr double kGyrNoiseSd = 0.01;
constexpr double kAccWalkSd = 1e-5;
constexpr double kGyrWalkSd = 1e-5;

// Where each source begins in the 18 noise entries of an interval.
enum Noise { kAcc0 = 0, kGyr0 = 3, kAcc1 = 6, kGyr1 = 9, kAccWalk = 12, kGyrWalk = 15 };

Eigen::Matrix<double, 18, 1> noiseVariances() {
  Eigen::Matrix<double, 18, 1> deviations;
  deviations << Vector3d::Constant(kAccNoiseSd), Vector3d::Constant(kGyrNoiseSd),
      Vector3d::Constant(kAccNoiseSd), Vector3d::Constant(kGyrNoiseSd),
      Vector3d::Constant(kAccWalkSd), Vector3d::Constant(kGyrWalkSd);
  // The sources are treated as independent, so the variances alone describe the noise.
  return deviations.cwiseAbs2();
}

}  // namespace

ImuPreintegrator::State ImuPreintegrator::State::fromBlocks(const double* pose,
                                                            const double* speed_bias) {
  // Eigen reads a quaternion from a pointer as x, y, z, w, although its four-number constructor
  // takes w first.
  return {Vector3d(pose), Quaterniond(pose + 3), Vector3d(speed_bias), Vector3d(speed_bias + 3),
          Vector3d(speed_bias + 6)};
}

ImuPreintegrator::ImuPreintegrator(const Vector3d& acc, const Vector3d& gyr, const Vector3d& lin_ba,
                                   const Vector3d& lin_bg, const Vector3d& gravity)
    : acc_prev(acc), gyr_prev(gyr), lin_ba(lin_ba), lin_bg(lin_bg), gravity(gravity) {}

void ImuPreintegrator::propagate(double dt, const Vector3d& acc, const Vector3d& gyr) {
  // The step reads the previous readings and the stored increments, so these may be overwritten
  // after it and not before.
  const Increments next = stepMidpoint(dt, acc, gyr, true);
  delta_pos = next.pos;
  // Repeated products drift from unit length, which later rotations rely on.
  delta_rot = next.rot.normalized();
  delta_vel = next.vel;
  total_dt += dt;
  acc_prev = acc;
  gyr_prev = gyr;
}

void ImuPreintegrator::append(double dt, const Vector3d& acc, const Vector3d& gyr) {
  dt_samples.push_back(dt);
  acc_samples.push_back(acc);
  gyr_samples.push_back(gyr);
  propagate(dt, acc, gyr);
}

ImuPreintegrator::Increments ImuPreintegrator::stepMidpoint(double dt, const Vector3d& acc,
                                                            const Vector3d& gyr,
                                                            bool update_jacobian) {
  const Vector3d acc0 = acc_prev - lin_ba;
  const Vector3d acc1 = acc - lin_ba;
  // One mean rate turns the whole interval, while each acceleration below is rotated by the
  // attitude at its own end. Without rotation, bias or initial velocity, readings of 1 and 3 over
  // 0.1 s average to 2 and add 0.2 to the velocity and 0.01 to the position.
  const Vector3d rate = 0.5 * (gyr_prev + gyr) - lin_bg;
  const Quaterniond rot = delta_rot * manifold::smallRotation(rate * dt);
  const Vector3d mean_acc = 0.5 * (delta_rot * acc0 + rot * acc1);
  if (update_jacobian) {
    propagateUncertainty(dt, delta_rot.toRotationMatrix(), rot.toRotationMatrix(), acc0, acc1,
                         rate);
  }
  return {delta_pos + delta_vel * dt + 0.5 * mean_acc * dt * dt, rot, delta_vel + mean_acc * dt};
}

void ImuPreintegrator::propagateUncertainty(double dt, const Matrix3d& rot0, const Matrix3d& rot1,
                                            const Vector3d& acc0, const Vector3d& acc1,
                                            const Vector3d& rate) {
  const Matrix3d step = Matrix3d::Identity() * dt;
  // To first order, an attitude error, taken on the right of the rotation, is carried through the
  // step by the inverse of the step's own turn.
  const Matrix3d turn = Matrix3d::Identity() - manifold::hat(rate) * dt;
  const Matrix3d tilt0 = rot0 * manifold::hat(acc0);
  const Matrix3d tilt1 = rot1 * manifold::hat(acc1);

  Matrix15d f = Matrix15d::Identity();
  f.block<3, 3>(kRot, kRot) = turn;
  f.block<3, 3>(kRot, kGyrBias) = -step;
  f.block<3, 3>(kVel, kRot) = -0.5 * (tilt0 + tilt1 * turn) * dt;
  f.block<3, 3>(kVel, kAccBias) = -0.5 * (rot0 + rot1) * dt;
  // Positive, because a larger gyroscope bias turns the end attitude back by dt, and that attitude
  // weighs half the mean acceleration.
  f.block<3, 3>(kVel, kGyrBias) = 0.5 * tilt1 * dt * dt;
  // An error already in the velocity acts for the whole interval, so this block is not halved like
  // those below.
  f.block<3, 3>(kPos, kVel) = step;
  // Whatever changes the velocity over the interval moves the position by half of it.
  for (const int column : {kRot, kAccBias, kGyrBias}) {
    f.block<3, 3>(kPos, column) = 0.5 * dt * f.block<3, 3>(kVel, column);
  }

  Eigen::Matrix<double, 15, 18> v = Eigen::Matrix<double, 15, 18>::Zero();
  v.block<3, 3>(kVel, kAcc0) = 0.5 * rot0 * dt;
  v.block<3, 3>(kVel, kAcc1) = 0.5 * rot1 * dt;
  for (const int column : {kGyr0, kGyr1}) {
    v.block<3, 3>(kRot, column) = 0.5 * step;
    // Each gyroscope reading has half a share in the mean rate, which halves the 0.5 of the end
    // attitude to 0.25.
    v.block<3, 3>(kVel, column) = -0.25 * tilt1 * dt * dt;
  }
  // Needs the velocity rows complete, as it copies them scaled.
  v.middleRows<3>(kPos) = 0.5 * dt * v.middleRows<3>(kVel);
  v.block<3, 3>(kAccBias, kAccWalk) = step;
  v.block<3, 3>(kGyrBias, kGyrWalk) = step;

  // The newest step multiplies from the left, so the product still refers to the start of the
  // interval. Its bias columns are what corrected() uses.
  jacobian = f * jacobian;
  covariance = f * covariance * f.transpose() + v * noiseVariances().asDiagonal() * v.transpose();
}

ImuPreintegrator::Increments ImuPreintegrator::corrected(const Vector3d& acc_bias,
                                                         const Vector3d& gyr_bias) const {
  const Vector3d dba = acc_bias - lin_ba;
  const Vector3d dbg = gyr_bias - lin_bg;
  // After a single step of 0.1 s without rotation, an accelerometer bias larger by 0.2 lowers the
  // velocity by 0.02 and the position by 0.001. The rotation does not react to the accelerometer
  // bias, since those entries stay zero.
  const auto change = [&](Block row) -> Vector3d {
    return jacobian.block<3, 3>(row, kAccBias) * dba + jacobian.block<3, 3>(row, kGyrBias) * dbg;
  };
  return {delta_pos + change(kPos), delta_rot * manifold::smallRotation(change(kRot)),
          delta_vel + change(kVel)};
}

ImuPreintegrator::Vector15d ImuPreintegrator::evaluate(const State& i, const State& j) const {
  const Increments measured = corrected(i.acc_bias, i.gyr_bias);
  const Quaterniond to_i = i.rot.inverse();
  const double t = total_dt;
  Vector15d residual;
  // Adding gravity makes the states' motion comparable with what the accelerometer felt. At rest
  // for 0.1 s with gravity 9.8, both velocity terms are 0.98 and cancel. Twice the vector part of
  // a small rotation is its rotation vector. The bias rows expect no change between the states.
  residual << to_i * (0.5 * gravity * t * t + j.pos - i.pos - i.vel * t) - measured.pos,
      2.0 * (measured.rot.inverse() * (to_i * j.rot)).vec(),
      to_i * (gravity * t + j.vel - i.vel) - measured.vel, j.acc_bias - i.acc_bias,
      j.gyr_bias - i.gyr_bias;
  return residual;
}
