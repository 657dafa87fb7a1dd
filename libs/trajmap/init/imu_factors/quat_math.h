#pragma once

#include <Eigen/Geometry>
#include <cmath>

// The rotation by |v| radians about v.
inline Eigen::Quaterniond rotvec2quaternion(const Eigen::Vector3d& v) {
  const double half_angle = v.norm() / 2.0;
  const Eigen::Vector3d imaginary = v.normalized() * std::sin(half_angle);
  return {std::cos(half_angle), imaginary.x(), imaginary.y(), imaginary.z()};
}

// Quaternion products as matrices that act on columns (w, x, y, z).
namespace QuatMath {

// q * p = leftProductMatrix(q) p
inline Eigen::Matrix4d leftProductMatrix(const Eigen::Quaterniond& q) {
  return Eigen::Matrix4d{{q.w(), -q.x(), -q.y(), -q.z()},
                         {q.x(), q.w(), -q.z(), q.y()},
                         {q.y(), q.z(), q.w(), -q.x()},
                         {q.z(), -q.y(), q.x(), q.w()}};
}

// p * q = rightProductMatrix(q) p
inline Eigen::Matrix4d rightProductMatrix(const Eigen::Quaterniond& q) {
  return Eigen::Matrix4d{{q.w(), -q.x(), -q.y(), -q.z()},
                         {q.x(), q.w(), q.z(), -q.y()},
                         {q.y(), -q.z(), q.w(), q.x()},
                         {q.z(), q.y(), -q.x(), q.w()}};
}

}  // namespace QuatMath
