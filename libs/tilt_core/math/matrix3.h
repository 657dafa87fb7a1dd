#pragma once

#include <array>

#include "libs/tilt_core/math/vector3.h"

namespace qz::tilt {

// For float and double. As a rotation it takes the body frame to north, east, down. Radians.
template <typename T>
struct Matrix3 {
  Vector3<T> a, b, c;  // the rows

  void zero() { *this = {}; }

  Vector3<T> operator*(const Vector3<T>& v) const { return {a * v, b * v, c * v}; }
  Vector3<T> mul_transpose(const Vector3<T>& v) const { return a * v.x + b * v.y + c * v.z; }
  std::array<T, 2> mulXY(const Vector3<T>& v) const { return {a * v, b * v}; }
  Matrix3 operator*(const Matrix3& n) const { return {a * n, b * n, c * n}; }
  Matrix3 transposed() const { return {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}}; }

  T det() const { return a * (b % c); }
  // False, with nothing changed, for a determinant within FLT_EPSILON of 0.
  bool inverse(Matrix3& inv) const;
  bool invert() { return inverse(*this); }

  // By a small rotation vector in the body frame. normalize() makes it orthonormal again.
  void rotate(const Vector3<T>& g);
  void normalize();

  // Yaw, then pitch, then roll. Null outputs are skipped.
  void from_euler(float roll, float pitch, float yaw);
  void to_euler(float* roll, float* pitch, float* yaw) const;
  // Yaw, then roll, then pitch. The result is (roll, pitch, yaw).
  void from_euler312(float roll, float pitch, float yaw);
  Vector3<T> to_euler312() const;

  void from_axis_angle(const Vector3<T>& v, float theta);
};

using Matrix3f = Matrix3<float>;

}  // namespace qz::tilt
