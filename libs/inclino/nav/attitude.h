// Attitude in the east-north-up frame: body x right, y forward, z up; att = (pitch, roll, yaw)
// with yaw counter-clockwise, and the body-to-navigation matrix Rz(yaw)·Rx(pitch)·Ry(roll).
// Quaternions are Eigen's (scalar first in meaning, Hamilton product).
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace qz::inclino {

using Eigen::Matrix3d;
using Eigen::Quaterniond;
using Eigen::Vector3d;

Matrix3d a2mat(const Vector3d& att);
Quaterniond a2qua(const Vector3d& att);
Vector3d m2att(const Matrix3d& Cnb);
Vector3d q2att(const Quaterniond& q);
// Also for a quaternion whose norm is not quite 1.
Matrix3d q2mat(const Quaterniond& q);
Quaterniond m2qua(const Matrix3d& Cnb);

Quaterniond rv2q(const Vector3d& rv);
Matrix3d rv2m(const Vector3d& rv);
Matrix3d askew(const Vector3d& v);
// v rotated by the rotation vector rv, or by q.
Vector3d rotv(const Vector3d& rv, const Vector3d& v);
Vector3d qmulv(const Quaterniond& q, const Vector3d& v);
// q = rv2q(phi) ⊗ q.
void qdelphi(Quaterniond& q, const Vector3d& phi);
// q ⊗ rv2q(rv), and rv2q(-rv_n) ⊗ q ⊗ rv2q(rv_b). Renormalised only when the squared norm is off
// by more than 1e-6.
Quaterniond qupdt(const Quaterniond& q, const Vector3d& rv);
Quaterniond qupdt2(const Quaterniond& q, const Vector3d& rv_b, const Vector3d& rv_n);
void qupdt3(Quaterniond& q, const Vector3d& rv);

}  // namespace qz::inclino
