#pragma once

#include <Eigen/Geometry>

// The kinds of quantity that the odometry's state is made of. boxplus moves one by a small flat
// increment; a.boxminus(b) is the increment that takes b to a.
namespace manifold {

// The length of the gravity vector everywhere in the odometry, m/s^2.
inline constexpr double kGravity = 9.786;

using vect = Eigen::Vector3d;

// A rotation. Increments are rotation vectors in the body frame.
class SO3 : public Eigen::Quaterniond {
 public:
  SO3() : Eigen::Quaterniond(Identity()) {}
  explicit SO3(const Eigen::Quaterniond& unit) : Eigen::Quaterniond(unit) {}

  void boxplus(const Eigen::Vector3d& delta);
  // The short way round.
  Eigen::Vector3d boxminus(const SO3& other) const;
};

// A point on the sphere whose radius is gravity. Increments are two angles in the tangent plane.
struct S2 {
  static constexpr double radius = kGravity;

  void boxplus(const Eigen::Vector2d& delta);
  void rotate(const Eigen::Vector3d& rotation_vector);
  Eigen::Vector2d boxminus(const S2& other) const;

  // The derivative of (p boxminus this) by p, at this point.
  Eigen::Matrix<double, 2, 3> sphereLogJacobian() const;
  // The derivative of (this boxplus delta) by delta, without the rotation by delta itself.
  Eigen::Matrix<double, 3, 2> sphereExpJacobian(const Eigen::Vector2d& delta) const;

  Eigen::Vector3d point = radius * Eigen::Vector3d::UnitX();
};

}  // namespace manifold
