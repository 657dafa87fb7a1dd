#pragma once

#include "libs/tilt_core/math/matrix3.h"

namespace qz::tilt {

// Takes the body frame to north, east, down, with the conventions of Matrix3.
struct Quaternion {
  float q1 = 1;  // the scalar part
  float q2 = 0, q3 = 0, q4 = 0;

  void rotation_matrix(Matrix3f& m) const;
  // For a quaternion of any length.
  void rotation_matrix_norm(Matrix3f& m) const;
  void from_rotation_matrix(const Matrix3f& m);
  // Despite its name, this applies the rotation matrix as it is: body to earth.
  void earth_to_body(Vector3f& v) const;

  void from_euler(float roll, float pitch, float yaw);
  void to_euler(float& roll, float& pitch, float& yaw) const;
  float get_euler_roll() const;
  float get_euler_pitch() const;
  float get_euler_yaw() const;
  void from_vector312(float roll, float pitch, float yaw);
  Vector3f to_vector312() const;

  // From a rotation vector, or from a unit axis and an angle. The fast forms are for small angles.
  void from_axis_angle(const Vector3f& v);
  void from_axis_angle(const Vector3f& axis, float theta);
  void from_axis_angle_fast(const Vector3f& v);
  void from_axis_angle_fast(const Vector3f& axis, float theta);
  void to_axis_angle(Vector3f& v) const;

  // By a rotation vector in the body frame.
  void rotate(const Vector3f& v);
  void rotate_fast(const Vector3f& v);

  float length() const { return std::sqrt(sq(q1) + sq(q2) + sq(q3) + sq(q4)); }
  Quaternion inverse() const { return {q1, -q2, -q3, -q4}; }
  // Leaves a quaternion of no length as it is.
  void normalize();

  Quaternion operator*(const Quaternion& v) const;
  Quaternion& operator*=(const Quaternion& v) { return *this = *this * v; }
  // The rotation that follows `v` to give this one.
  Quaternion operator/(const Quaternion& v) const { return v.inverse() * *this; }
};

}  // namespace qz::tilt
