#pragma once

#include <cfloat>

#include "libs/tilt_core/math/rotation.h"
#include "libs/tilt_core/math/scalar.h"

namespace qz::tilt {

template <typename T>
struct Matrix3;

// For float and double; a vector of int can only be added up.
template <typename T>
struct Vector3 {
  T x{}, y{}, z{};

  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3 operator+(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
  Vector3 operator-(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
  Vector3 operator*(T factor) const { return {x * factor, y * factor, z * factor}; }
  Vector3 operator/(T divisor) const { return {x / divisor, y / divisor, z / divisor}; }
  Vector3& operator+=(const Vector3& v) { return *this = *this + v; }
  Vector3& operator-=(const Vector3& v) { return *this = *this - v; }
  Vector3& operator*=(T factor) { return *this = *this * factor; }
  Vector3& operator/=(T divisor) { return *this = *this / divisor; }

  // The dot and the cross product.
  T operator*(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
  Vector3 operator%(const Vector3& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  }
  // As a row vector.
  Vector3 operator*(const Matrix3<T>& m) const;
  // The outer product.
  Matrix3<T> mul_rowcol(const Vector3& v) const;

  // To within FLT_EPSILON.
  bool operator==(const Vector3& v) const {
    return is_zero(x - v.x) && is_zero(y - v.y) && is_zero(z - v.z);
  }

  T length() const { return std::sqrt(*this * *this); }
  bool is_nan() const { return std::isnan(x) || std::isnan(y) || std::isnan(z); }
  bool is_inf() const {
    return std::abs(x) > FLT_MAX || std::abs(y) > FLT_MAX || std::abs(z) > FLT_MAX;
  }
  // From 0 to pi; 0 when either has no length.
  T angle(const Vector3& v) const;

  // A value from ROTATION_MAX up changes nothing.
  void rotate(Rotation rotation);
  void rotate_inverse(Rotation rotation);
};

using Vector3f = Vector3<float>;

}  // namespace qz::tilt
