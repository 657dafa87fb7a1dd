/*
 * Converts an attitude between Euler angles, matrix, quaternion and rotation vector, and advances
 * a quaternion by small rotations. The Euler functions share one matrix layout: a2mat writes it,
 * and m2att and q2att read the angles back from the same five entries, so a change of convention
 * must touch them together. The qupdt functions go through half_angle and series_q, then
 * normalised, which stops rounding from building up over repeated calls.
 */
#include "libs/inclino/nav/attitude.h"

#include <cmath>

namespace qz::inclino {
namespace {

constexpr double kSeriesLimit = 1e-8;  // squared angle below which the series is used

// cos(θ/2) and sin(θ/2)/θ.
std::pair<double, double> half_angle(const Vector3d& rv) {
  const double n2 = rv.squaredNorm();
  // At zero angle the closed form would be 0/0; the series gives 1 and 0.5 there.
  if (n2 < kSeriesLimit) {
    return {1 - n2 * (1.0 / 8 - n2 / 384), 0.5 - n2 * (1.0 / 48 - n2 / 3840)};
  }
  const double n = std::sqrt(n2);
  return {std::cos(n / 2), std::sin(n / 2) / n};
}

Quaterniond series_q(const Vector3d& rv) {
  const auto [c, s] = half_angle(rv);
  return Quaterniond(c, s * rv.x(), s * rv.y(), s * rv.z());
}

Quaterniond normalised(Quaterniond q) {
  const double n2 = q.squaredNorm();
  if (n2 > 1.000001 || n2 < 0.999999) q.coeffs() /= std::sqrt(n2);
  return q;
}

}  // namespace

Matrix3d a2mat(const Vector3d& att) {
  const double si = std::sin(att[0]), ci = std::cos(att[0]);
  const double sj = std::sin(att[1]), cj = std::cos(att[1]);
  const double sk = std::sin(att[2]), ck = std::cos(att[2]);
  Matrix3d C;
  C << cj * ck - si * sj * sk, -ci * sk, sj * ck + si * cj * sk,  //
      cj * sk + si * sj * ck, ci * ck, sj * sk - si * cj * ck,    //
      -ci * sj, si, ci * cj;
  return C;
}

Quaterniond a2qua(const Vector3d& att) {
  const double sp = std::sin(att[0] / 2), cp = std::cos(att[0] / 2);
  const double sr = std::sin(att[1] / 2), cr = std::cos(att[1] / 2);
  const double sy = std::sin(att[2] / 2), cy = std::cos(att[2] / 2);
  return Quaterniond(cp * cr * cy - sp * sr * sy, sp * cr * cy - cp * sr * sy,
                     cp * sr * cy + sp * cr * sy, cp * cr * sy + sp * sr * cy);
}

// Inverts a2mat: C(2,1) is sin(pitch), and in the other two ratios cos(pitch) cancels. Pitch comes
// out within ±90°; at the ends both atan2 pairs vanish, and roll and yaw cannot be told apart.
Vector3d m2att(const Matrix3d& C) {
  return {std::asin(C(2, 1)), std::atan2(-C(2, 0), C(2, 2)), std::atan2(-C(0, 1), C(1, 1))};
}

Vector3d q2att(const Quaterniond& q) {
  const double q0 = q.w(), q1 = q.x(), q2 = q.y(), q3 = q.z();
  return {std::asin(2 * (q0 * q1 + q2 * q3)),
          std::atan2(-2 * (q1 * q3 - q0 * q2), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3),
          std::atan2(-2 * (q1 * q2 - q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3)};
}

// The diagonal uses all four squares, so a quaternion of norm k gives k² times the rotation
// matrix.
Matrix3d q2mat(const Quaterniond& q) {
  const double q0 = q.w(), q1 = q.x(), q2 = q.y(), q3 = q.z();
  Matrix3d C;
  C << q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q0 * q2 + q1 * q3),
      2 * (q0 * q3 + q1 * q2), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1),
      2 * (q1 * q3 - q0 * q2), 2 * (q0 * q1 + q2 * q3), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3;
  return C;
}

// Magnitudes come from the diagonal and signs from the off-diagonal differences, with w taken as
// non-negative. The abs keeps a sum that rounding pushed just below zero from giving NaN. A yaw of
// 90° gives w = z = 0.5·√2 ≈ 0.707.
Quaterniond m2qua(const Matrix3d& C) {
  const auto s = [](double x) { return x >= 0 ? 1.0 : -1.0; };
  return Quaterniond(
      0.5 * std::sqrt(std::abs(1 + C(0, 0) + C(1, 1) + C(2, 2))),
      s(C(2, 1) - C(1, 2)) * 0.5 * std::sqrt(std::abs(1 + C(0, 0) - C(1, 1) - C(2, 2))),
      s(C(0, 2) - C(2, 0)) * 0.5 * std::sqrt(std::abs(1 - C(0, 0) + C(1, 1) - C(2, 2))),
      s(C(1, 0) - C(0, 1)) * 0.5 * std::sqrt(std::abs(1 - C(0, 0) - C(1, 1) + C(2, 2))));
}

Quaterniond rv2q(const Vector3d& rv) {
  const double n = rv.norm();
  const double f = n <= 1e-40 ? 0.5 : std::sin(n / 2) / n;
  return Quaterniond(std::cos(n / 2), f * rv.x(), f * rv.y(), f * rv.z());
}

Matrix3d askew(const Vector3d& v) {
  Matrix3d M;
  M << 0, -v[2], v[1], v[2], 0, -v[0], -v[1], v[0], 0;
  return M;
}

Matrix3d rv2m(const Vector3d& rv) {
  const double n2 = rv.squaredNorm();
  double a, b;
  if (n2 < kSeriesLimit) {
    a = 1 - n2 * (1.0 / 6 - n2 / 120);
    b = 0.5 - n2 * (1.0 / 24 - n2 / 720);
  } else {
    const double n = std::sqrt(n2);
    a = std::sin(n) / n;
    b = (1 - std::cos(n)) / n2;
  }
  const Matrix3d X = askew(rv);
  return Matrix3d::Identity() + a * X + b * X * X;
}

// q must be of unit norm, or the result is scaled by its squared norm.
Vector3d qmulv(const Quaterniond& q, const Vector3d& v) {
  const Quaterniond r = q * Quaterniond(0, v.x(), v.y(), v.z()) * q.conjugate();
  return r.vec();
}

Vector3d rotv(const Vector3d& rv, const Vector3d& v) { return qmulv(series_q(rv), v); }

void qdelphi(Quaterniond& q, const Vector3d& phi) { q = rv2q(phi) * q; }

Quaterniond qupdt(const Quaterniond& q, const Vector3d& rv) { return normalised(q * series_q(rv)); }

Quaterniond qupdt2(const Quaterniond& q, const Vector3d& rv_b, const Vector3d& rv_n) {
  // Body motion multiplies on the right and navigation-frame motion, negated, on the left;
  // swapped, each would turn about the wrong axes.
  return normalised(series_q(-rv_n) * q * series_q(rv_b));
}

void qupdt3(Quaterniond& q, const Vector3d& rv) { q = qupdt(q, rv); }

}  // namespace qz::inclino
