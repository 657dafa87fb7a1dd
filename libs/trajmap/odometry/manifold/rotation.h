#pragma once

#include <Eigen/Geometry>

namespace manifold {

// hat(v) u = v x u
inline Eigen::Matrix3d hat(const Eigen::Vector3d& v) {
  return Eigen::Matrix3d{{0.0, -v.z(), v.y()}, {v.z(), 0.0, -v.x()}, {-v.y(), v.x(), 0.0}};
}

// The quaternion exponential of scale * v: the rotation by 2 scale |v| about v.
Eigen::Quaterniond exp(const Eigen::Vector3d& v, double scale);

// The rotation by |v| about v.
inline Eigen::Quaterniond fromRotationVector(const Eigen::Vector3d& v) { return exp(v, 0.5); }

// The same to first order; not normalised.
inline Eigen::Quaterniond smallRotation(const Eigen::Vector3d& v) {
  return {1.0, v.x() / 2.0, v.y() / 2.0, v.z() / 2.0};
}

// The left Jacobian of the rotation group at the rotation vector v.
Eigen::Matrix3d A_matrix(const Eigen::Vector3d& v);

// The shortest rotation that turns the direction of `up` onto +z: the identity for +z and for a
// zero vector, a half turn about x for -z.
Eigen::Matrix3d levellingRotation(const Eigen::Vector3d& up);

}  // namespace manifold

// The rotation that a constant angular rate (rad/s) makes in dt seconds.
Eigen::Matrix3d Exp(const Eigen::Vector3d& rate, double dt);
