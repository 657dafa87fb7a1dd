/*
 * Implements rotations as quaternions with the scalar first. Conversions from angles use half
 * angles, and those in the yaw, roll, pitch order go through a matrix. Rotating multiplies by the
 * turn on the right, which places the turn in the body frame. Products do not renormalize, so a
 * quaternion that is rotated many times needs normalize(), since rotation_matrix() and the Euler
 * getters assume unit length.
 */
#include "libs/tilt_core/math/quaternion.h"

namespace qz::tilt {
namespace {

Quaternion from_parts(float scalar, const Vector3f& v) { return {scalar, v.x, v.y, v.z}; }

}  // namespace

void Quaternion::rotation_matrix(Matrix3f& m) const {
  m.a = {1 - 2 * (q3 * q3 + q4 * q4), 2 * (q2 * q3 - q1 * q4), 2 * (q2 * q4 + q1 * q3)};
  m.b = {2 * (q2 * q3 + q1 * q4), 1 - 2 * (q2 * q2 + q4 * q4), 2 * (q3 * q4 - q1 * q2)};
  m.c = {2 * (q2 * q4 - q1 * q3), 2 * (q3 * q4 + q1 * q2), 1 - 2 * (q2 * q2 + q3 * q3)};
}

void Quaternion::rotation_matrix_norm(Matrix3f& m) const {
  // A quaternion of length 0 divides by zero here and gives a matrix of NaN.
  const float l = length();
  Quaternion{q1 / l, q2 / l, q3 / l, q4 / l}.rotation_matrix(m);
}

void Quaternion::from_rotation_matrix(const Matrix3f& m) {
  const auto& [a, b, c] = m;
  // Each branch divides by four times a component that is not small, which keeps rounding errors
  // down. For a unit quaternion the trace is 4 * q1² - 1, so a positive one means |q1| > 0.5; the
  // identity has trace 3, s = 4 and q1 = 1.
  if (const float trace = a.x + b.y + c.z; trace > 0) {
    const float s = 2 * std::sqrt(trace + 1);
    *this = {s / 4, (c.y - b.z) / s, (a.z - c.x) / s, (b.x - a.y) / s};
  } else if (a.x > b.y && a.x > c.z) {
    // A half turn about x has the diagonal 1, -1, -1, so s = 2 * sqrt(4) = 4 and q2 = 1, while the
    // scalar part is 0.
    const float s = 2 * std::sqrt(1 + a.x - b.y - c.z);
    *this = {(c.y - b.z) / s, s / 4, (a.y + b.x) / s, (a.z + c.x) / s};
  } else if (b.y > c.z) {
    const float s = 2 * std::sqrt(1 + b.y - a.x - c.z);
    *this = {(a.z - c.x) / s, (a.y + b.x) / s, s / 4, (b.z + c.y) / s};
  } else {
    const float s = 2 * std::sqrt(1 + c.z - a.x - b.y);
    *this = {(b.x - a.y) / s, (a.z + c.x) / s, (b.z + c.y) / s, s / 4};
  }
}

void Quaternion::earth_to_body(Vector3f& v) const {
  Matrix3f m;
  rotation_matrix(m);
  v = m * v;
}

void Quaternion::from_euler(float roll, float pitch, float yaw) {
  const float sr = std::sin(roll / 2), cr = std::cos(roll / 2);
  const float sp = std::sin(pitch / 2), cp = std::cos(pitch / 2);
  const float sy = std::sin(yaw / 2), cy = std::cos(yaw / 2);
  *this = {cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy,
           cr * cp * sy - sr * sp * cy};
}

void Quaternion::to_euler(float& roll, float& pitch, float& yaw) const {
  roll = get_euler_roll();
  pitch = get_euler_pitch();
  yaw = get_euler_yaw();
}

float Quaternion::get_euler_roll() const {
  return std::atan2(2 * (q1 * q2 + q3 * q4), 1 - 2 * (q2 * q2 + q3 * q3));
}

// Rounding can push the sine just past 1 near a vertical pitch, where a plain arcsine would give
// NaN.
float Quaternion::get_euler_pitch() const { return safe_asin(2 * (q1 * q3 - q4 * q2)); }

float Quaternion::get_euler_yaw() const {
  return std::atan2(2 * (q1 * q4 + q2 * q3), 1 - 2 * (q3 * q3 + q4 * q4));
}

void Quaternion::from_vector312(float roll, float pitch, float yaw) {
  Matrix3f m;
  m.from_euler312(roll, pitch, yaw);
  from_rotation_matrix(m);
}

Vector3f Quaternion::to_vector312() const {
  Matrix3f m;
  rotation_matrix(m);
  return m.to_euler312();
}

void Quaternion::from_axis_angle(const Vector3f& v) {
  const float theta = v.length();
  // A zero vector is passed on undivided; the overload then sees theta as 0 and returns the
  // identity.
  from_axis_angle(is_zero(theta) ? v : v / theta, theta);
}

void Quaternion::from_axis_angle(const Vector3f& axis, float theta) {
  *this =
      is_zero(theta) ? Quaternion{} : from_parts(std::cos(theta / 2), axis * std::sin(theta / 2));
}

void Quaternion::from_axis_angle_fast(const Vector3f& v) {
  const float theta = v.length();
  if (is_zero(theta)) {
    *this = {};
  } else {
    from_axis_angle_fast(v / theta, theta);
  }
}

void Quaternion::from_axis_angle_fast(const Vector3f& axis, float theta) {
  // Series for cosine and sine of the half angle, to the fourth and third power. For theta = 0.2,
  // h is 0.1 and they give 0.995004 and 0.099833. The length is not exactly 1, and the departure
  // grows with the angle.
  const float h = theta / 2;
  *this = from_parts(1 - sq(h) / 2 + sq(sq(h)) / 24, axis * (h - h * sq(h) / 6));
}

void Quaternion::to_axis_angle(Vector3f& v) const {
  v = {q2, q3, q4};
  // The angle from atan2 runs up to a full turn when q1 is negative. Wrapping picks the shorter
  // way: 270 degrees about an axis becomes -90, which reverses the vector.
  if (const float l = v.length(); !is_zero(l)) v = v / l * wrap_PI(2 * std::atan2(l, q1));
}

void Quaternion::rotate(const Vector3f& v) {
  Quaternion turn;
  turn.from_axis_angle(v);
  *this *= turn;
}

void Quaternion::rotate_fast(const Vector3f& v) {
  Quaternion turn;
  turn.from_axis_angle_fast(v);
  *this *= turn;
}

void Quaternion::normalize() {
  if (const float l = length(); !is_zero(l)) *this = {q1 / l, q2 / l, q3 / l, q4 / l};
}

// As rotations, the right factor acts first and this one second. The order of factors therefore
// matters.
Quaternion Quaternion::operator*(const Quaternion& v) const {
  return {
      q1 * v.q1 - q2 * v.q2 - q3 * v.q3 - q4 * v.q4, q1 * v.q2 + q2 * v.q1 + q3 * v.q4 - q4 * v.q3,
      q1 * v.q3 - q2 * v.q4 + q3 * v.q1 + q4 * v.q2, q1 * v.q4 + q2 * v.q3 - q3 * v.q2 + q4 * v.q1};
}

}  // namespace qz::tilt
