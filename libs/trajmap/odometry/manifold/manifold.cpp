/*
 * Moves and compares rotations and gravity directions as flat increments, so that a state can be
 * corrected by plain vectors. A rotation is multiplied on the right by its increment, while a
 * sphere point is turned by a rotation vector built from two coordinates in its tangent basis. The
 * basis depends on the point alone, so boxplus, boxminus and both Jacobians agree on what the two
 * coordinates mean.
 */
#include "libs/trajmap/odometry/manifold/manifold.h"

#include <algorithm>
#include <cmath>

#include "libs/trajmap/odometry/manifold/rotation.h"

namespace manifold {
namespace {

using Basis = Eigen::Matrix<double, 3, 2>;

constexpr double kTolerance = 1e-11;
constexpr double kHalfTurnRad = 3.1415926;

// The y and z axes, carried along by the shortest rotation from +x to v.
Basis tangentBasis(const Eigen::Vector3d& v) {
  constexpr double r = S2::radius;
  const double lift = r + v.x();
  // Opposite +x the shortest rotation is not unique and lift goes to zero, so a fixed basis stands
  // in for the division.
  if (lift <= kTolerance) return Basis{{0.0, 0.0}, {0.0, -1.0}, {1.0, 0.0}};
  const double mixed = -v.y() * v.z() / lift;
  return Basis{{-v.y(), -v.z()},
               {r - v.y() * v.y() / lift, mixed},
               {mixed, r - v.z() * v.z() / lift}} /
         r;
}

}  // namespace

void SO3::boxplus(const Eigen::Vector3d& delta) { *this *= fromRotationVector(delta); }

Eigen::Vector3d SO3::boxminus(const SO3& other) const {
  const Eigen::Quaterniond turn = other.conjugate() * *this;
  // The floor keeps the division below finite when the two rotations are equal; the result is then
  // zero.
  const double sine = std::max(turn.vec().norm(), kTolerance);
  // atan, unlike atan2, gives the same increment for a quaternion and its negative, which are one
  // rotation. A turn with w = 0 gives atan(inf) = pi/2 and so an angle of pi.
  return turn.vec() * (2.0 / sine) * std::atan(sine / turn.w());
}

void S2::boxplus(const Eigen::Vector2d& delta) { rotate(tangentBasis(point) * delta); }

void S2::rotate(const Eigen::Vector3d& rotation_vector) {
  point = fromRotationVector(rotation_vector).toRotationMatrix() * point;
}

Eigen::Vector2d S2::boxminus(const S2& other) const {
  const Eigen::Vector3d axis = other.point.cross(point);
  const double sine = axis.norm();
  const double angle = std::atan2(sine, other.point.dot(point));
  // Parallel vectors give no axis: the same direction yields zero, the opposite one a half turn
  // along the first tangent axis by convention.
  if (sine < kTolerance) return {std::abs(angle) > kTolerance ? kHalfTurnRad : 0.0, 0.0};
  return (angle / sine) * tangentBasis(other.point).transpose() * axis;
}

Eigen::Matrix<double, 2, 3> S2::sphereLogJacobian() const {
  return tangentBasis(point).transpose() * hat(point) / (radius * radius);
}

Basis S2::sphereExpJacobian(const Eigen::Vector2d& delta) const {
  const Basis basis = tangentBasis(point);
  return -hat(point) * A_matrix(basis * delta).transpose() * basis;
}

}  // namespace manifold
