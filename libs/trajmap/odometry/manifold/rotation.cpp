/*
 * Converts rotation vectors and angular rates to quaternions and matrices for the filter state,
 * and levels a measured up direction. Each function has a branch of its own for the input at which
 * its closed formula would divide by zero. The matrix formulas are built on hat, whose square
 * supplies the second-order term.
 */
#include "libs/trajmap/odometry/manifold/rotation.h"

#include <cmath>

using Eigen::Matrix3d;
using Eigen::Vector3d;

namespace manifold {

Eigen::Quaterniond exp(const Vector3d& v, double scale) {
  constexpr double kSeriesBelow = 0x1p-13;
  // b is the squared angle that goes into the cosine, a quarter of |v| squared for a scale of 0.5.
  // Below the limit the series replace sin(angle) / angle, which is 0 / 0 at zero.
  const double b = scale * scale * v.squaredNorm();
  double cosine = 1.0 - b / 2.0 + b * b / 24.0 - b * b * b / 720.0;
  double sinc = 1.0 - b / 6.0 + b * b / 120.0 - b * b * b / 5040.0;
  if (b >= kSeriesBelow) {
    const double angle = std::sqrt(b);
    cosine = std::cos(angle);
    sinc = std::sin(angle) / angle;
  }
  const Vector3d imaginary = v * (sinc * scale);
  return {cosine, imaginary.x(), imaginary.y(), imaginary.z()};
}

Matrix3d A_matrix(const Vector3d& v) {
  constexpr double kMinAngleRad = 1e-11;
  const double angle = v.norm();
  if (angle < kMinAngleRad) return Matrix3d::Identity();
  const Matrix3d k = hat(v);
  return Matrix3d::Identity() + (1.0 - std::cos(angle)) / (angle * angle) * k +
         (1.0 - std::sin(angle) / angle) / (angle * angle) * k * k;
}

Matrix3d levellingRotation(const Vector3d& up) {
  const Vector3d direction = up.normalized();
  const Vector3d axis = direction.cross(Vector3d::UnitZ());
  const double sine_sq = axis.squaredNorm();
  // The cross product vanishes for +z, -z and a zero vector, which normalized() leaves as it is;
  // only -z has a negative z.
  if (sine_sq == 0.0) {
    return direction.z() < 0.0 ? Matrix3d(Vector3d(1.0, -1.0, -1.0).asDiagonal())
                               : Matrix3d::Identity();
  }
  const Matrix3d k = hat(axis);
  // k already carries the sine of the angle, so its square is divided by the squared sine to leave
  // the factor 1 - cos.
  return Matrix3d::Identity() + k + k * k * (1.0 - direction.z()) / sine_sq;
}

}  // namespace manifold

Matrix3d Exp(const Vector3d& rate, double dt) {
  constexpr double kMinRateRadPerS = 1e-7;
  const double speed = rate.norm();
  // The limit applies to the rate and not to the angle, so a slower turn is ignored however long
  // dt is.
  if (speed <= kMinRateRadPerS) return Matrix3d::Identity();
  const Matrix3d k = manifold::hat(rate / speed);
  const double angle = speed * dt;
  return Matrix3d::Identity() + std::sin(angle) * k + (1.0 - std::cos(angle)) * k * k;
}
