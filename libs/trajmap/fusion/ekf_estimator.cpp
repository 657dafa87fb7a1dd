/*
 * Fuses pose increments with antenna positions in an error-state Kalman filter. runEstimate()
 * stores the noise matrices, moves the state and its covariance by the increment, and then
 * corrects both if the measurement is precise enough. The six error components are position in the
 * reference frame, then rotation in the body frame; the covariance, the Jacobians and the gain all
 * depend on that order. predict() and update() read the noise from the members, so it has to be
 * stored before they run.
 */
#include "libs/trajmap/fusion/ekf_estimator.h"

#include <Eigen/LU>
#include <algorithm>
#include <cmath>

namespace {

// The limit for each diagonal element of the measurement noise; 0.5 is a standard deviation of
// about 0.7.
constexpr double kMaxVariance = 0.5;
constexpr double kMaxInnovation = 0.05;

}  // namespace

EKFEstimator::EKFEstimator(double time, const SLAM::Rigid3<double>& pose,
                           const Matrix6d& covariance, const Eigen::Vector3d& leverArm,
                           const Eigen::Vector3d& antennaReference, bool gnssUpdateEnabled) {
  resetEstimator(time, pose, covariance, leverArm, antennaReference, gnssUpdateEnabled);
}

void EKFEstimator::resetEstimator(double time, const SLAM::Rigid3<double>& pose,
                                  const Matrix6d& covariance, const Eigen::Vector3d& leverArm,
                                  const Eigen::Vector3d& antennaReference, bool gnssUpdateEnabled) {
  this->time = time;
  position = pose.translation;
  rotation = pose.rotation;
  this->covariance = covariance;
  this->leverArm = leverArm;
  this->antennaReference = antennaReference;
  this->gnssUpdateEnabled = gnssUpdateEnabled;
}

// Returns true whether or not the measurement was used. Without a correction, the pose and
// covariance handed back are the pure prediction.
bool EKFEstimator::runEstimate(double time, const SLAM::Rigid3<double>& increment,
                               const Matrix6d& processNoise, const Eigen::Vector3d& measurement,
                               Eigen::Matrix3d measurementNoise, SLAM::Rigid3<double>& pose,
                               Matrix6d& covariance) {
  this->time = time;
  this->processNoise = processNoise;
  this->measurementNoise = measurementNoise;
  predict(increment);
  // A NaN variance fails these comparisons too, so such a measurement is skipped.
  if (measurementNoise(1, 1) <= kMaxVariance && measurementNoise(2, 2) <= kMaxVariance &&
      measurementNoise(0, 0) <= kMaxVariance && gnssUpdateEnabled) {
    update(measurement);
  }
  pose = this->pose();
  covariance = this->covariance;
  return true;
}

// A zero quaternion is returned as it is, since dividing by its norm would give NaN.
Eigen::Quaterniond EKFEstimator::normalizedRotation() const {
  return rotation.squaredNorm() > 0 ? rotation.normalized() : rotation;
}

SLAM::Rigid3<double> EKFEstimator::pose() const { return {position, normalizedRotation()}; }

void EKFEstimator::predict(const SLAM::Rigid3<double>& increment) {
  const Eigen::Quaterniond q = normalizedRotation();
  // The rotation before the increment: both the translation and the Jacobians need it, so it is
  // taken before the member is overwritten.
  const Eigen::Matrix3d r = q.toRotationMatrix();
  position += r * increment.translation;
  rotation = (q * increment.rotation).normalized();
  Matrix6d f = Matrix6d::Identity();
  // A small body rotation d changes r * t by about -r * [t]x * d, which is how an error in heading
  // leaks into the position.
  f.topRightCorner<3, 3>() = -r * skewSymmetric(increment.translation);
  f.bottomRightCorner<3, 3>() = increment.rotation.toRotationMatrix().transpose();
  Matrix6d g = Matrix6d::Identity();
  // The translation noise is given in the body frame and is turned into the reference frame; the
  // rotation noise is already in the frame of its error.
  g.topLeftCorner<3, 3>() = r;
  covariance = f * covariance * f.transpose() + g * processNoise * g.transpose();
}

bool EKFEstimator::update(const Eigen::Vector3d& measurement) {
  const Eigen::Quaterniond q = normalizedRotation();
  const Eigen::Matrix3d r = q.toRotationMatrix();
  Eigen::Matrix<double, 3, 6> h;
  h.leftCols<3>().setIdentity();
  // The antenna sits at position + r * leverArm, so a rotation error moves it in the same way as
  // in predict().
  h.rightCols<3>() = -r * skewSymmetric(leverArm);
  const Eigen::Matrix3d s = h * covariance * h.transpose() + measurementNoise;
  // A singular innovation covariance would make the state non-finite for good: keep the
  // prediction instead.
  const Eigen::FullPivLU<Eigen::Matrix3d> decomposition(s);
  if (!s.allFinite() || !decomposition.isInvertible()) return false;
  const Eigen::Matrix<double, 6, 3> k = covariance * h.transpose() * decomposition.inverse();
  // The measurement is relative to antennaReference, so the predicted antenna position is reduced
  // by it before the comparison.
  Eigen::Vector3d innovation = measurement - (position + r * leverArm - antennaReference);
  for (int i = 0; i < 3; ++i) {
    // Limits the pull of one measurement on each axis: a difference of 0.3 counts as 0.05, so a
    // large offset is worked off over several steps.
    innovation[i] = std::clamp(innovation[i], -kMaxInnovation, kMaxInnovation);
  }
  const Eigen::Matrix<double, 6, 1> correction = k * innovation;
  position += correction.head<3>();
  // The correction is multiplied on the right because the rotation error is defined in the body
  // frame, as h assumes.
  rotation = (q * expMap(correction.tail<3>())).normalized();
  covariance = (Matrix6d::Identity() - k * h) * covariance;
  return true;
}

// Turns a rotation vector into a quaternion through the half angle: (0, 0, pi) gives w = 0 and z =
// 1. A zero vector skips the division and gives the identity.
Eigen::Quaterniond EKFEstimator::expMap(const Eigen::Vector3d& v) {
  const double angle = v.norm();
  const Eigen::Vector3d axis = v.squaredNorm() > 0 ? Eigen::Vector3d(v / angle) : v;
  const Eigen::Vector3d imaginary = axis * std::sin(angle / 2);
  return {std::cos(angle / 2), imaginary.x(), imaginary.y(), imaginary.z()};
}

Eigen::Vector3d EKFEstimator::logMap(const Eigen::Quaterniond& q) {
  const Eigen::Matrix3d r = (q.squaredNorm() > 0 ? q.normalized() : q).toRotationMatrix();
  // The trace is 1 + 2 cos(angle). Rounding can push the quotient just past 1, where acos would
  // give NaN, hence the clamp.
  const double angle = std::acos(std::clamp((r.trace() - 1) / 2, -1.0, 1.0));
  const Eigen::Vector3d w(r(2, 1) - r(1, 2), r(0, 2) - r(2, 0), r(1, 0) - r(0, 1));
  // w is the axis times 2 sin(angle). A quarter turn about z has trace 1 and w = (0, 0, 2), which
  // gives (0, 0, pi/2). For tiny angles angle / sin(angle) is practically 1, and leaving it out
  // avoids 0 / 0.
  return angle < 1e-4 ? Eigen::Vector3d(w / 2) : Eigen::Vector3d(angle * w / (2 * std::sin(angle)));
}

// The matrix for which m * u equals the cross product of v and u.
Eigen::Matrix3d EKFEstimator::skewSymmetric(const Eigen::Vector3d& v) {
  Eigen::Matrix3d m;
  m << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
  return m;
}
