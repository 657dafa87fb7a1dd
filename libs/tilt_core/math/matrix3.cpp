/*
 * Implements the parts of the 3x3 matrix that need more than a line: inversion, small rotations,
 * and conversions from and to angles. Rows are vectors, so most steps are dot and cross products
 * of rows. A matrix turned repeatedly with rotate() drifts from orthonormal and needs normalize()
 * from time to time.
 */
#include "libs/tilt_core/math/matrix3.h"

namespace qz::tilt {

template <typename T>
bool Matrix3<T>::inverse(Matrix3& inv) const {
  const T d = det();
  if (is_zero(d)) return false;
  // The cross products of the rows are the columns of the inverse, hence the transposition. The
  // temporary is complete before the assignment, so `inv` may be this matrix, as in invert().
  inv = Matrix3{b % c / d, c % a / d, a % b / d}.transposed();
  return true;
}

template <typename T>
void Matrix3<T>::rotate(const Vector3<T>& g) {
  // To first order this multiplies by the identity plus the cross-product matrix of g. Terms of
  // the order of g squared are dropped.
  for (Vector3<T>* row : {&a, &b, &c}) *row += *row % g;
}

template <typename T>
void Matrix3<T>::normalize() {
  // The rows a and b share their departure from a right angle equally: a dot product of 0.02 moves
  // each by 0.01 of the other. The third row is rebuilt from them, so its old value is lost.
  const T error = a * b;
  const Vector3<T> t0 = a - b * (error / 2), t1 = b - a * (error / 2), t2 = t0 % t1;
  *this = {t0 / t0.length(), t1 / t1.length(), t2 / t2.length()};
}

template <typename T>
void Matrix3<T>::from_euler(float roll, float pitch, float yaw) {
  const T sr = std::sin(roll), cr = std::cos(roll);
  const T sp = std::sin(pitch), cp = std::cos(pitch);
  const T sy = std::sin(yaw), cy = std::cos(yaw);
  a = {cp * cy, sr * sp * cy - cr * sy, cr * sp * cy + sr * sy};
  b = {cp * sy, sr * sp * sy + cr * cy, cr * sp * sy - sr * cy};
  c = {-sp, sr * cp, cr * cp};
}

template <typename T>
void Matrix3<T>::to_euler(float* roll, float* pitch, float* yaw) const {
  if (roll) *roll = std::atan2(c.y, c.z);
  if (pitch) *pitch = -safe_asin(c.x);
  if (yaw) *yaw = std::atan2(b.x, a.x);
}

template <typename T>
void Matrix3<T>::from_euler312(float roll, float pitch, float yaw) {
  const T sr = std::sin(roll), cr = std::cos(roll);
  const T sp = std::sin(pitch), cp = std::cos(pitch);
  const T sy = std::sin(yaw), cy = std::cos(yaw);
  a = {cp * cy - sr * sp * sy, -cr * sy, sp * cy + cp * sr * sy};
  b = {cp * sy + sp * sr * cy, cr * cy, sp * sy - sr * cp * cy};
  c = {-sp * cr, sr, cp * cr};
}

template <typename T>
Vector3<T> Matrix3<T>::to_euler312() const {
  return {std::asin(c.y), std::atan2(-c.x, c.z), std::atan2(-a.y, b.y)};
}

template <typename T>
void Matrix3<T>::from_axis_angle(const Vector3<T>& v, float theta) {
  // The length of v is divided out and must not be 0; theta alone sets the angle.
  const Vector3<T> axis = v / v.length();
  const T cosine = std::cos(theta);
  const Vector3<T> s = axis * std::sin(theta);
  *this = axis.mul_rowcol(axis * (1 - cosine));
  a += {cosine, -s.z, s.y};
  b += {s.z, cosine, -s.x};
  c += {-s.y, s.x, cosine};
}

// The definitions live in this source file, so another element type would need its own line here
// to link.
template struct Matrix3<float>;
template struct Matrix3<double>;

}  // namespace qz::tilt
