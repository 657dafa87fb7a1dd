// The estimators' vectors and matrices, whose arithmetic is Eigen's.
#pragma once

#include <Eigen/Geometry>
#include <span>

#include "libs/tilt_core/math/matrix3.h"

namespace qz::tilt {

namespace fixmat {

template <typename T, int kRows, int kColumns>
using Matrix = Eigen::Matrix<T, kRows, kColumns, kColumns == 1 ? Eigen::ColMajor : Eigen::RowMajor>;
template <typename T, int kSize>
using SquareMatrix = Matrix<T, kSize, kSize>;

// The zero matrix when a pivot is below 1e-8.
template <typename T, int kSize>
SquareMatrix<T, kSize> inv(const SquareMatrix<T, kSize>& m) {
  const Eigen::PartialPivLU<SquareMatrix<T, kSize>> lu(m);
  if ((lu.matrixLU().diagonal().array().abs() < T(1e-8)).any()) return m.Zero();
  return lu.inverse();
}

}  // namespace fixmat

using vec3 = Eigen::Vector3f;
using mat2 = fixmat::SquareMatrix<float, 2>;
using mat3 = fixmat::SquareMatrix<float, 3>;
using quat_vec = Eigen::Quaternionf;  // stored as x, y, z, w

inline vec3 to_vec3(const Vector3f& v) { return {v.x, v.y, v.z}; }
inline Vector3f to_vector3(const vec3& v) { return {v[0], v[1], v[2]}; }
mat3 to_mat3(const Matrix3f& m);
// The matrix of the cross product with v.
mat3 skew(const vec3& v);

inline void matirx_mult(const mat3& a, const mat3& b, mat3& c) { c = a * b; }
inline void matirx_transpose(const mat3& src, mat3& dst) { dst = src.transpose().eval(); }
inline void matirx_x_vec(const mat3& m, const vec3& v, vec3& vec) { vec = m * v; }

// The matrix must not be singular.
void invert2x2(const mat2& src, mat2& dst);
void invert3x3(const mat3& src, mat3& dst);

// Roll, pitch and yaw in radians, to the rotation from the body to north, east, down.
void att2cnb(const vec3& euler, mat3& R);
void att2qua(const vec3& att, quat_vec& qua);
void q2cnb(const quat_vec& qua, mat3& R);
// The way back, in degrees and with a yaw from 0 to 360.
void cnb2attDEG(const mat3& R, vec3& euler);

// The sum of the squares, not its root.
float vec_norm2(std::span<const float> v);

// The meridian and the prime-vertical radius of WGS 84 at a latitude in radians.
void radius(double lat, double& R_N, double& R_E);

}  // namespace qz::tilt
