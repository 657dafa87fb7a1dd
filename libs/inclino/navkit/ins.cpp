/*
 * Works on raw double arrays for small matrices, attitudes, Earth frames and single steps of
 * inertial navigation in Earth-fixed axes. Matrices are column-major, although Eigen's comma lists
 * fill them row by row, and quaternions put the scalar first. General linear algebra is passed on
 * to the gnss library, while 3x3 work runs through Eigen maps laid over the caller's memory. The
 * Euler routines use the navigation-to-body direction, and the cbn and qbn ones wrap them with a
 * transpose or a conjugate. The two navigation steps hold attitude differently but share their
 * velocity and position part.
 */
#include "libs/inclino/navkit/ins.h"

#include <sys/stat.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <string>

#include "libs/gnss/common/basics.h"
#include "libs/inclino/navkit/log.h"

namespace qz::inclino {
namespace {

using M3 = Eigen::Map<Eigen::Matrix3d>;
using CM3 = Eigen::Map<const Eigen::Matrix3d>;
using V3 = Eigen::Map<Eigen::Vector3d>;
using CV3 = Eigen::Map<const Eigen::Vector3d>;

constexpr double kTolerance = 2.2204e-16;
constexpr double kOmegaE = 7.292115e-5;
constexpr double kGM = 3.986004418e14;
constexpr double kJ2 = 0.0016239405;  // 1.5·J2
constexpr double kA = 6378137;
// One degree in radians, squared, for comparison with a squared angle.
constexpr double kOneDegree2 = 0.0003046174197867086;
constexpr double kPi = std::numbers::pi;

// Elements are left unset. A size of zero or less gives null without a message, so callers must
// test the result. Widening n before the product keeps it from overflowing int.
ins_array allocate(int n, int m, const char* name) {
  if (n <= 0 || m <= 0) return nullptr;
  ins_array a(new (std::nothrow) double[std::size_t(n) * m]);
  if (!a) {
    navkit_log_printfp(0, 2, "ERROR[%s] matrix memory allocation error: n=%d,m=%d\r\n", name, n, m);
  }
  return a;
}

// The symmetric limit: x - k·2·half with k the nearer whole number of turns.
double limit_symmetric(double x, double half) {
  if (x > -half && x <= half) return x;
  const long d = long(std::trunc(x / half));
  // Rounds the count of half turns outwards to whole turns. For 270 with half 180, d is 1, k is 1
  // and the result is -90; for -180, d and k are -1 and the result is 180.
  const long k = (d + (d > 0) - (d < 0)) / 2;
  return x - 2 * half * double(k);
}

}  // namespace

ins_array ins_mat(int n, int m) { return allocate(n, m, "ins_mat"); }

ins_array ins_zeros(int n, int m) {
  ins_array a = allocate(n, m, "ins_zeros");
  if (a) std::fill_n(a.get(), std::size_t(n) * m, 0.0);
  return a;
}

ins_array ins_eye(int n) {
  ins_array a = ins_zeros(n, n);
  // The pointer is tested in the loop condition, so a failed allocation falls through and returns
  // null.
  for (int i = 0; a && i < n; ++i) a[i + i * n] = 1;
  return a;
}

double ins_dot(const double* a, const double* b, int n) { return gnss::dot(a, b, n); }
double ins_norm(const double* a, int n) { return gnss::norm(a, n); }

// A zero vector has no direction and stays as it is; the result is 0 in that case too.
int ins_normalize(double* a, int n) {
  const double r = ins_norm(a, n);
  if (r > 0) {
    for (int i = 0; i < n; ++i) a[i] /= r;
  }
  return 0;
}

void ins_cross3(const double* a, const double* b, double* c) { gnss::cross3(a, b, c); }
void ins_matcpy(double* dst, const double* src, int n, int m) { gnss::matcpy(dst, src, n, m); }

void ins_matmul(const char* tr, int n, int k, int m, const double* A, const double* B, double* C,
                double alpha, double beta) {
  // A letter other than N counts as a transpose. The scale factors also change position: they come
  // last here but ahead of A and before C in the gnss call.
  const char code[3] = {tr[0] == 'N' ? 'N' : 'T', tr[1] == 'N' ? 'N' : 'T', 0};
  gnss::matmul(code, n, k, m, alpha, A, B, beta, C);
}

int ins_matinv(double* A, int n) { return gnss::matinv(A, n); }

int ins_solve(const char* tr, const double* A, const double* Y, int n, int m, double* X) {
  return gnss::solve(tr[0] == 'N' ? "N" : "T", A, Y, n, m, X);
}

int ins_lsq(const double* A, const double* y, int n, int m, double* x, double* Q) {
  return gnss::lsq(A, y, n, m, x, Q);
}

int ins_filter(double* x, double* P, const double* H, const double* v, const double* R, int n,
               int m) {
  return gnss::filter(x, P, H, v, R, n, m);
}

int ins_smoother(const double* xf, const double* Qf, const double* xb, const double* Qb, int n,
                 double* xs, double* Qs) {
  return gnss::smoother(xf, Qf, xb, Qb, n, xs, Qs);
}

// The text is cut to fit and the result stays below size, so a caller can append at buf plus the
// result, as ins_ekf_print does.
int ins_matsprintf(char* buf, std::size_t size, const double* A, int n, int m, int width,
                   int precision) {
  if (size == 0) return 0;
  std::size_t used = 0;
  buf[0] = 0;
  const auto append = [&](const char* format, auto... values) {
    if (used + 1 >= size) return;
    const int w = std::snprintf(buf + used, size - used, format, values...);
    if (w > 0) used = std::min(size - 1, used + std::size_t(w));
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) append(" %*.*G", width, precision, A[i + j * n]);
    append("\n");
  }
  return int(used);
}

void ins_matprint(const double* A, int n, int m, int width, int precision) {
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) std::printf(" %*.*G", width, precision, A[i + j * n]);
    std::printf("\n");
  }
}

void ins_mat_symmetry(double* A, int n) {
  for (int i = 0; i < n; ++i) {
    // Both elements get the mean of the pair, which removes the asymmetry that rounding leaves in
    // a covariance.
    for (int j = i + 1; j < n; ++j) A[i + j * n] = A[j + i * n] = (A[i + j * n] + A[j + i * n]) / 2;
  }
}

// Goes through a copy because a matrix that is not square changes its leading dimension from n to
// m. If the copy cannot be allocated, A is unchanged.
int ins_mat_transpose(double* A, int n, int m) {
  ins_array copy(new (std::nothrow) double[std::size_t(n) * m]);
  if (!copy) {
    navkit_log_printfp(0, 1, "FATAL[%s] failed to allocate memory, %i,%i\r\n", "ins_mat_transpose",
                       n, m);
    return -1;
  }
  std::copy_n(A, std::size_t(n) * m, copy.get());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) A[j + i * m] = copy[i + j * n];
  }
  return 0;
}

// Eigen evaluates a matrix product into a temporary before assigning it, so the output here and in
// the next function may be one of the inputs.
void ins_m3_mul(const double* A, const double* B, double* C) { M3{C} = CM3(A) * CM3(B); }
void ins_m3_mul_v3(const double* A, const double* v, double* w) { V3{w} = CM3(A) * CV3(v); }
void ins_m3_transpose(double* A) { M3{A}.transposeInPlace(); }
void ins_I3(double* A) { M3{A}.setIdentity(); }
double ins_m3_det(const double* A) { return CM3(A).determinant(); }

// The matrix that turns a cross product into a product: M·u equals v × u.
void ins_askew(const double* v, double* M) {
  M3{M} << 0, -v[2], v[1], v[2], 0, -v[0], -v[1], v[0], 0;
}

// The Hamilton product. The four results are held back until the end, so r may be the same array
// as p or q.
void ins_quat_mul(const double* p, const double* q, double* r) {
  const double r0 = p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3];
  const double r1 = p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2];
  const double r2 = p[0] * q[2] - p[1] * q[3] + p[2] * q[0] + p[3] * q[1];
  const double r3 = p[0] * q[3] + p[1] * q[2] - p[2] * q[1] + p[3] * q[0];
  r[0] = r0;
  r[1] = r1;
  r[2] = r2;
  r[3] = r3;
}

// Computes q·v·q* with v as a quaternion of zero scalar part. The quaternion must have unit
// length, or the vector is also scaled by its squared norm.
void ins_quat_mul_v3(const double* q, const double* v, double* w) {
  const double qv[4] = {0, v[0], v[1], v[2]};
  const double qc[4] = {q[0], -q[1], -q[2], -q[3]};
  double t[4], r[4];
  ins_quat_mul(q, qv, t);
  ins_quat_mul(t, qc, r);
  std::copy_n(r + 1, 3, w);
}

void ins_quat_conj(double* q) {
  q[1] = -q[1];
  q[2] = -q[2];
  q[3] = -q[3];
}

double ins_quat_dot(const double* p, const double* q) {
  return p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
}

double ins_quat_norm(const double* q) { return std::sqrt(ins_quat_dot(q, q)); }

void ins_quat_normalize(double* q) {
  const double r = ins_quat_norm(q);
  if (r > 0) {
    for (int i = 0; i < 4; ++i) q[i] /= r;
  }
  // q and −q are the same rotation; a scalar part that is not negative selects one of them, so
  // results can be compared.
  if (q[0] < 0) {
    for (int i = 0; i < 4; ++i) q[i] = -q[i];
  }
}

int ins_quat_inv(double* q) {
  const double d = ins_quat_dot(q, q);
  // A quaternion near zero has no inverse: it is left unchanged and 1 is returned.
  if (std::abs(d) < kTolerance) return 1;
  ins_quat_conj(q);
  for (int i = 0; i < 4; ++i) q[i] /= d;
  return 0;
}

void ins_rv2quat(const double* rv, double* q) {
  const double s2 = ins_dot(rv, rv, 3);
  double f;
  // Below one degree the series of cos(s/2) and sin(s/2)/s are used, with the terms 1/8 and 1/384,
  // then 1/2, 1/48 and 1/3840. This avoids 0/0 for a zero rotation.
  if (s2 < kOneDegree2) {
    q[0] = 1 - s2 * 0.125 + s2 * s2 * 0.0026041666666666665;
    f = 0.5 - s2 * 0.020833333333333332 + s2 * s2 * 0.00026041666666666666;
  } else {
    const double s = std::sqrt(s2);
    q[0] = std::cos(s / 2);
    f = std::sin(s / 2) / s;
  }
  for (int i = 0; i < 3; ++i) q[1 + i] = f * rv[i];
}

void ins_quat2rv(const double* q, double* rv) {
  // Half the rotation angle. Rounding can push the scalar part just above 1, where acos would give
  // NaN, hence the limit.
  const double h = std::acos(std::min(1.0, std::abs(q[0])));
  double f = h > 1e-40 ? 2 * h / std::sin(h) : 2;
  // A negative scalar part means the long way round; flipping the sign gives the same rotation by
  // at most half a turn. For q = (0.5, 0.866, 0, 0), h is 60 degrees, f is 2.418 and the result is
  // 2.094 rad, or 120 degrees.
  if (q[0] < 0) f = -f;
  for (int i = 0; i < 3; ++i) rv[i] = f * q[1 + i];
}

void ins_rv2dcm(const double* rv, double* C) {
  const double t = ins_norm(rv, 3);
  Eigen::Matrix3d A;
  ins_askew(rv, A.data());
  // Rodrigues' formula; for tiny angles the first-order form takes over because both factors tend
  // to 0/0.
  if (t > 1e-8) {
    M3{C} = Eigen::Matrix3d::Identity() + std::sin(t) / t * A + (1 - std::cos(t)) / (t * t) * A * A;
  } else {
    M3{C} = Eigen::Matrix3d::Identity() + A;
  }
}

void ins_dcm2rv(const double* C, double* rv) {
  double q[4];
  ins_dcm2quat(C, q);
  ins_quat2rv(q, rv);
}

// The same rotation as ins_quat_mul_v3 written as a matrix. Nothing is normalised here, so q must
// have unit length.
void ins_quat2dcm(const double* q, double* C) {
  const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  M3{C} << q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2),
      2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1),
      2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3;
}

void ins_dcm2quat(const double* Cp, double* q) {
  const CM3 C(Cp);
  // Each branch solves first for a component that is at least about a half and divides by it,
  // which keeps the others accurate. Here 4·q1² = 1 + C00 − C11 − C22 is at least 1. If none of
  // the three tests holds, the trace is positive and the scalar part is used; the identity goes
  // that way and gives 0.5·√4 = 1.
  if (C(0, 0) >= C(1, 1) + C(2, 2)) {
    q[1] = 0.5 * std::sqrt(1 + C(0, 0) - C(1, 1) - C(2, 2));
    q[0] = (C(2, 1) - C(1, 2)) / (4 * q[1]);
    q[2] = (C(0, 1) + C(1, 0)) / (4 * q[1]);
    q[3] = (C(0, 2) + C(2, 0)) / (4 * q[1]);
  } else if (C(1, 1) >= C(0, 0) + C(2, 2)) {
    q[2] = 0.5 * std::sqrt(1 - C(0, 0) + C(1, 1) - C(2, 2));
    q[0] = (C(0, 2) - C(2, 0)) / (4 * q[2]);
    q[1] = (C(0, 1) + C(1, 0)) / (4 * q[2]);
    q[3] = (C(1, 2) + C(2, 1)) / (4 * q[2]);
  } else if (C(2, 2) >= C(0, 0) + C(1, 1)) {
    q[3] = 0.5 * std::sqrt(1 - C(0, 0) - C(1, 1) + C(2, 2));
    q[0] = (C(1, 0) - C(0, 1)) / (4 * q[3]);
    q[1] = (C(0, 2) + C(2, 0)) / (4 * q[3]);
    q[2] = (C(1, 2) + C(2, 1)) / (4 * q[3]);
  } else {
    q[0] = 0.5 * std::sqrt(1 + C(0, 0) + C(1, 1) + C(2, 2));
    q[1] = (C(2, 1) - C(1, 2)) / (4 * q[0]);
    q[2] = (C(0, 2) - C(2, 0)) / (4 * q[0]);
    q[3] = (C(1, 0) - C(0, 1)) / (4 * q[0]);
  }
  ins_quat_normalize(q);
}

// Builds yaw times pitch times roll, which takes body axes to navigation axes, and then returns
// the transpose, so the result takes navigation axes to body axes.
void ins_euler2dcm(const double* rpy, double* C) {
  const double cf = std::cos(rpy[0]), sf = std::sin(rpy[0]);
  const double ct = std::cos(rpy[1]), st = std::sin(rpy[1]);
  const double cp = std::cos(rpy[2]), sp = std::sin(rpy[2]);
  Eigen::Matrix3d Cbn;
  Cbn << ct * cp, -cf * sp + sf * st * cp, sf * sp + cf * st * cp,  //
      ct * sp, cf * cp + sf * st * sp, -sf * cp + cf * st * sp,     //
      -st, sf * ct, cf * ct;
  M3{C} = Cbn.transpose();
}

namespace {

// Brings roll into (−π, π] and yaw into [0, 2π), so a yaw of −90 degrees becomes 270. One turn is
// enough because the inputs come from atan2.
void wrap_euler(double* rpy) {
  if (rpy[0] > kPi) rpy[0] -= 2 * kPi;
  if (rpy[0] <= -kPi) rpy[0] += 2 * kPi;
  if (rpy[2] < 0) rpy[2] += 2 * kPi;
}

}  // namespace

void ins_dcm2euler(const double* Cp, double* rpy) {
  const CM3 C(Cp);
  rpy[0] = std::atan2(C(1, 2), C(2, 2));
  // Rounding can carry the element slightly past 1, where asin would give NaN. At a pitch of ±90
  // degrees the elements used for roll and yaw vanish, so the two angles can no longer be told
  // apart.
  rpy[1] = -std::asin(std::clamp(C(0, 2), -1.0, 1.0));
  rpy[2] = std::atan2(C(0, 1), C(0, 0));
  wrap_euler(rpy);
}

// Gives the navigation-to-body quaternion that matches ins_euler2dcm, hence the minus signs on the
// vector part.
void ins_euler2quat(const double* rpy, double* q) {
  const double cf = std::cos(rpy[0] / 2), sf = std::sin(rpy[0] / 2);
  const double ct = std::cos(rpy[1] / 2), st = std::sin(rpy[1] / 2);
  const double cp = std::cos(rpy[2] / 2), sp = std::sin(rpy[2] / 2);
  q[0] = cf * ct * cp + sf * st * sp;
  q[1] = -(sf * ct * cp - cf * st * sp);
  q[2] = -(cf * st * cp + sf * ct * sp);
  q[3] = -(cf * ct * sp - sf * st * cp);
}

// Takes the same matrix elements as ins_dcm2euler, worked out straight from a quaternion of unit
// length.
void ins_quat2euler(const double* q, double* rpy) {
  rpy[0] = std::atan2(2 * (q[2] * q[3] - q[0] * q[1]), 1 - 2 * q[1] * q[1] - 2 * q[2] * q[2]);
  rpy[1] = std::asin(std::clamp(2 * (-q[0] * q[2] - q[1] * q[3]), -1.0, 1.0));
  rpy[2] = std::atan2(2 * (q[1] * q[2] - q[0] * q[3]), 1 - 2 * q[2] * q[2] - 2 * q[3] * q[3]);
  wrap_euler(rpy);
}

// Undoes the transpose in ins_euler2dcm, so the result takes body vectors to navigation axes.
void ins_rpy2cbn(const double* rpy, double* C) {
  ins_euler2dcm(rpy, C);
  ins_m3_transpose(C);
}

void ins_cbn2rpy(const double* C, double* rpy) {
  double T[9];
  std::copy_n(C, 9, T);
  ins_m3_transpose(T);
  ins_dcm2euler(T, rpy);
}

void ins_rpy2qbn(const double* rpy, double* q) {
  ins_euler2quat(rpy, q);
  ins_quat_conj(q);
}

void ins_qbn2rpy(const double* q, double* rpy) {
  double c[4] = {q[0], q[1], q[2], q[3]};
  ins_quat_conj(c);
  ins_quat2euler(c, rpy);
}

void ins_ecef2pos(const double* xyz, double* pos) { gnss::ecef2pos(xyz, pos); }

void ins_pos2ecef(const double* pos, double* xyz) { gnss::pos2ecef(pos, xyz); }

// The rows are north, east and down in Earth-fixed axes, so C takes an ECEF vector to NED. At
// latitude and longitude 0 they are (0,0,1), (0,1,0) and (−1,0,0).
void ins_pos2cen(const double* pos, double* C) {
  const double sl = std::sin(pos[0]), cl = std::cos(pos[0]);
  const double so = std::sin(pos[1]), co = std::cos(pos[1]);
  M3{C} << -sl * co, -sl * so, cl, -so, co, 0, -cl * co, -cl * so, -sl;
}

void ins_pos2cne(const double* pos, double* C) {
  ins_pos2cen(pos, C);
  ins_m3_transpose(C);
}

// The angle limits lie slightly above π/2 and 2π, so rounding at a pole does not fail, and
// longitudes counted from −π or from 0 both pass. A NaN fails, as its comparisons are false.
int ins_isvalid_pos(const double* pos) {
  return std::abs(pos[0]) < 1.5711104860602556 && std::abs(pos[1]) < 6.286326899833176 &&
         std::abs(pos[2]) < 1e6;
}

void ins_gravity_ecef(const double* xyz, double* g) {
  const double r = ins_norm(xyz, 3);
  // The centre of the Earth has no direction of gravity; zero is returned instead of dividing by
  // r.
  if (std::abs(r) < 1e-32) {
    g[0] = g[1] = g[2] = 0;
    return;
  }
  const double t = std::pow(xyz[2] / r, 2), d = std::pow(kA / r, 2) * kJ2, f = -kGM / (r * r * r);
  // The Earth rate squared. It adds the centrifugal part on x and y, so the result is gravity as
  // felt on the rotating Earth. On the equator at radius kA that is 9.8142 − 0.0339 = 9.7803 m/s².
  const double w2 = 5.3174941173225e-9;
  g[0] = f * xyz[0] * (1 + d * (1 - 5 * t)) + w2 * xyz[0];
  g[1] = f * xyz[1] * (1 + d * (1 - 5 * t)) + w2 * xyz[1];
  g[2] = f * xyz[2] * (1 + d * (3 - 5 * t));
}

void ins_gravity_ned(double* g, double lat, double h) {
  const double s2 = std::pow(std::sin(lat), 2);
  const double g0 =
      9.7803253359 * (1 + 0.001931853 * s2) / std::sqrt(1 - 0.006694379990121436 * s2);
  // Normal gravity on the ellipsoid, reduced for height, with down positive. On the equator it
  // starts at 9.7803 and at 1000 m it is about 0.0031 smaller.
  g[2] = g0 * (1 -
               3.135711885774796e-7 *
                   (1 + 0.00335281066474748 * (1 - 2 * s2) + 0.0034497865068434616) * h +
               3 * h * h / 40680631590769);
  g[0] = -8.08e-9 * h * std::sin(2 * lat);
  g[1] = 0;
}

// The array holds n angle increments of three values, oldest first. Their plain sum misses the
// turn of the rotation axis within the interval, which the cross products add back; for parallel
// increments they vanish.
int ins_multisample_cone(double* dtheta, int n, const double* a) {
  // The weights of the classic two- and three-sample coning corrections.
  double c[3];
  switch (n) {
    case 1:
      std::copy_n(a, 3, dtheta);
      return 0;
    case 2:
      ins_cross3(a, a + 3, c);
      // For increments (0.01, 0, 0) and (0, 0.01, 0) the cross product is 0.0001 about z, so the
      // result is (0.01, 0.01, 0.0000667).
      for (int i = 0; i < 3; ++i) dtheta[i] = a[i] + a[3 + i] + 2.0 / 3 * c[i];
      return 0;
    case 3: {
      double d[3], c2[3];
      for (int i = 0; i < 3; ++i) d[i] = a[6 + i] - a[i];
      ins_cross3(a, a + 6, c);
      ins_cross3(a + 3, d, c2);
      for (int i = 0; i < 3; ++i) {
        dtheta[i] = a[i] + a[3 + i] + a[6 + i] + 33.0 / 80 * c[i] + 57.0 / 80 * c2[i];
      }
      return 0;
    }
    default:
      navkit_log_printfp(0, 2, "ERROR[%s] failed to to support subsample of %i\r\n",
                         "ins_multisample_cone", n);
      return -1;
  }
}

int ins_matinv_realsym(double*, int) { return 0; }

std::unique_ptr<int[]> ins_imat(int n, int m) {
  if (n <= 0 || m <= 0) return nullptr;
  std::unique_ptr<int[]> a(new (std::nothrow) int[std::size_t(n) * m]);
  if (!a) {
    navkit_log_printfp(0, 2, "ERROR[%s] integer matrix memory allocation error: n=%d,m=%d\r\n",
                       "ins_imat", n, m);
  }
  return a;
}

// Crosses the vector parts and ignores the scalars, so r has three elements.
void ins_quat_cross(const double* p, const double* q, double* r) { ins_cross3(p + 1, q + 1, r); }

// Compares element by element, so q and −q count as different; ins_quat_normalize on both removes
// that ambiguity.
int ins_quat_equal(const double* p, const double* q, double tol) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(p[i] - q[i]) > tol) return 0;
  }
  return 1;
}

// Builds a right-angled frame from each pair of vectors and takes C as the rotation between the
// two frames, from b to n. The first vector of a pair is matched in direction; the second just
// fixes the plane, so the more accurate one belongs first.
int ins_dualvec2att(const double* vb1, const double* vb2, const double* vn1, const double* vn2,
                    double* C) {
  const auto triad = [](const Eigen::Vector3d& a, const Eigen::Vector3d& b, Eigen::Matrix3d& T) {
    const Eigen::Vector3d c = a.cross(b), d = c.cross(a);
    // Parallel vectors span no plane and make c vanish, so they are refused along with very short
    // ones.
    if (a.norm() < kTolerance || c.norm() < kTolerance || d.norm() < kTolerance) return false;
    T << a.normalized(), c.normalized(), d.normalized();
    return true;
  };
  Eigen::Matrix3d A, B;
  if (!triad(CV3(vn1), CV3(vn2), A) || !triad(CV3(vb1), CV3(vb2), B)) {
    navkit_log_printfp(0, 2, "ERROR[%s] small length or parallel vectors!\r\n", "ins_dualvec2att");
    return -1;
  }
  M3{C} = A * B.transpose();
  return 0;
}

int ins_mat_svddcmp(const double* A, int m, int n, double* U, double* S, double* V) {
  if (m != 3 || n != 3) {
    navkit_log_printfp(0, 2, "ERROR[%s] ins_mat_svddcmp() only support 3x3 matrix\r\n",
                       "ins_mat_svddcmp");
    return -1;
  }
  // Jacobi rotations diagonalise AᵀA; its eigenvectors are the right singular vectors.
  const Eigen::Matrix3d B0 = CM3(A).transpose() * CM3(A);
  Eigen::Matrix3d Vm = Eigen::Matrix3d::Identity(), B = B0;
  constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  // Each round turns the pair with the largest off-diagonal element until that element is zero. It
  // ends once the largest is at most 1e-15, and the negated test also ends it for NaN.
  for (int iteration = 0; iteration < 100; ++iteration) {
    int pick = 0;
    for (int p = 1; p < 3; ++p)
      if (std::abs(B(kPairs[p][0], kPairs[p][1])) > std::abs(B(kPairs[pick][0], kPairs[pick][1])))
        pick = p;
    if (!(std::abs(B(kPairs[pick][0], kPairs[pick][1])) > 1e-15)) break;
    Eigen::Matrix3d J = Eigen::Matrix3d::Identity();
    double theta = 0;
    switch (pick) {
      case 0:
        theta = 0.5 * std::atan2(2 * B(0, 1), B(0, 0) - B(1, 1));
        J(0, 0) = J(1, 1) = std::cos(theta);
        J(0, 1) = -std::sin(theta);
        J(1, 0) = std::sin(theta);
        break;
      case 1:
        // The angle solves tan 2θ = 2·B02 / (B22 − B00). The difference is the other way round
        // from the two other cases because the signs of the sines in J are swapped as well.
        theta = 0.5 * std::atan2(2 * B(0, 2), B(2, 2) - B(0, 0));
        J(0, 0) = J(2, 2) = std::cos(theta);
        J(0, 2) = std::sin(theta);
        J(2, 0) = -std::sin(theta);
        break;
      default:
        theta = 0.5 * std::atan2(2 * B(1, 2), B(1, 1) - B(2, 2));
        J(1, 1) = J(2, 2) = std::cos(theta);
        J(1, 2) = -std::sin(theta);
        J(2, 1) = std::sin(theta);
        break;
    }
    Vm = Vm * J;
    // Formed from the original product each time, so rounding errors do not build up in B from
    // round to round.
    B = Vm.transpose() * B0 * Vm;
  }
  Eigen::Vector3d s;
  for (int i = 0; i < 3; ++i) {
    // An eigenvalue of zero would mean dividing by a zero singular value for U, so a matrix of
    // lower rank gives -1 with the outputs unwritten. The singular values are not sorted.
    if (!(B(i, i) > 0)) return -1;
    s[i] = std::sqrt(B(i, i));
  }
  const Eigen::Matrix3d Um = CM3(A) * Vm * s.cwiseInverse().asDiagonal();
  M3{U} = Um;
  V3{S} = s;
  M3{V} = Vm;
  return 0;
}

// M turns body rates into the rates of roll, pitch and yaw; for level attitude it is the identity.
// The tangent and 1/cos have no value at a pitch of ±90 degrees, hence the check.
int ins_dotrpy(const double* rpy, double* M) {
  if (std::abs(std::abs(rpy[1]) - kPi / 2) < kTolerance) {
    navkit_log_printfp(0, 2, "ERROR[%s] pitch angle equal to +-90 degree!\r\n", "ins_dotrpy");
    return -1;
  }
  const double sf = std::sin(rpy[0]), cf = std::cos(rpy[0]);
  const double tt = std::tan(rpy[1]), ct = std::cos(rpy[1]);
  M3{M} << 1, tt * sf, tt * cf, 0, cf, -sf, 0, sf / ct, cf / ct;
  return 0;
}

// A covariance is rotated from both sides, C·P·Cᵀ; ins_covecef does the reverse with the
// transposed matrix.
void ins_covned(const double* pos, const double* Pe, double* Pn) {
  Eigen::Matrix3d C;
  ins_pos2cen(pos, C.data());
  M3{Pn} = C * CM3(Pe) * C.transpose();
}

void ins_covecef(const double* pos, const double* Pn, double* Pe) {
  Eigen::Matrix3d C;
  ins_pos2cne(pos, C.data());
  M3{Pe} = C * CM3(Pn) * C.transpose();
}

void ins_rpy2cbe(const double* pos, const double* rpy, double* C) {
  Eigen::Matrix3d Cne, Cbn;
  ins_pos2cne(pos, Cne.data());
  ins_rpy2cbn(rpy, Cbn.data());
  M3{C} = Cne * Cbn;
}

void ins_cbe2rpy(const double* pos, const double* C, double* rpy) {
  Eigen::Matrix3d Cen;
  ins_pos2cen(pos, Cen.data());
  const Eigen::Matrix3d Cbn = Cen * CM3(C);
  ins_cbn2rpy(Cbn.data(), rpy);
}

void ins_qbe2rpy(const double* pos, const double* q, double* rpy) {
  double C[9];
  ins_quat2dcm(q, C);
  ins_cbe2rpy(pos, C, rpy);
}

void ins_rpy2qbe(const double* pos, const double* rpy, double* q) {
  double Cbn[9], Cbe[9];
  ins_rpy2cbn(rpy, Cbn);
  // Used just for its attitude part; the null arguments skip position and velocity.
  ins_pva_ned2ecef(pos, nullptr, Cbn, nullptr, nullptr, Cbe);
  ins_dcm2quat(Cbe, q);
}

// Each of velocity and attitude is converted if both its input and its output are given, so
// callers pass null for what they do not need.
int ins_pva_ecef2ned(const double* xyz, const double* ve, const double* Cbe, double* pos,
                     double* vn, double* Cbn) {
  if (!xyz) return -1;
  double own[3];
  // The rotation needs latitude and longitude even if the caller does not want them, so a local
  // array stands in.
  if (!pos) pos = own;
  ins_ecef2pos(xyz, pos);
  Eigen::Matrix3d Cen;
  ins_pos2cen(pos, Cen.data());
  if (ve && vn) V3{vn} = Cen * CV3(ve);
  if (Cbe && Cbn) M3{Cbn} = Cen * CM3(Cbe);
  return 0;
}

int ins_pva_ned2ecef(const double* pos, const double* vn, const double* Cbn, double* xyz,
                     double* ve, double* Cbe) {
  if (!pos) return -1;
  if (xyz) ins_pos2ecef(pos, xyz);
  Eigen::Matrix3d Cne;
  ins_pos2cne(pos, Cne.data());
  if (vn && ve) V3{ve} = Cne * CV3(vn);
  if (Cbn && Cbe) M3{Cbe} = Cne * CM3(Cbn);
  return 0;
}

namespace {

// Steps 3 to 5 of both ECEF mechanisations.
void ecef_velocity_position(const Eigen::Vector3d& dv_e, double* xyz, double* v, double dt) {
  // Gravity is taken at the old position and Coriolis from the old velocity, so both must be
  // worked out before xyz and v are written. The centrifugal part is already within gravity and
  // must not be added again.
  double g[3];
  ins_gravity_ecef(xyz, g);
  const Eigen::Vector3d v_old = CV3(v);
  const Eigen::Vector3d coriolis(2 * kOmegaE * v_old.y(), -2 * kOmegaE * v_old.x(), 0);
  const Eigen::Vector3d v_new = v_old + dv_e + dt * (CV3(g) + coriolis);
  // The position moves with the mean of the old and new velocity.
  V3{xyz} += dt / 2 * (v_old + v_new);
  V3{v} = v_new;
}

}  // namespace

void ins_nav_ecef_quat(const double* dtheta, const double* dv, double* xyz, double* v, double* q,
                       double dt) {
  double q_old[4], qe[4], qb[4], t[4], qm[4], half[3], dv_e[3];
  // The old attitude is needed again below for the middle of the step, after q has been
  // overwritten.
  std::copy_n(q, 4, q_old);
  const double earth[3] = {0, 0, -kOmegaE * dt}, earth_half[3] = {0, 0, -kOmegaE / 2 * dt};
  ins_rv2quat(earth, qe);
  ins_rv2quat(dtheta, qb);
  // The new attitude is the Earth's turn backwards, then the old attitude, then the body's turn.
  // Quaternion products do not commute, so the order matters.
  ins_quat_mul(qe, q_old, t);
  ins_quat_mul(t, qb, q);
  ins_quat_normalize(q);
  // Half of both turns gives the attitude in the middle of the step, which stands for the whole
  // interval when dv is rotated into Earth axes.
  for (int i = 0; i < 3; ++i) half[i] = dtheta[i] / 2;
  ins_rv2quat(earth_half, qe);
  ins_rv2quat(half, qb);
  ins_quat_mul(qe, q_old, t);
  ins_quat_mul(t, qb, qm);
  ins_quat_mul_v3(qm, dv, dv_e);
  ecef_velocity_position(CV3(dv_e), xyz, v, dt);
}

void ins_nav_ecef_dcm(const double* dtheta, const double* dv, double* xyz, double* v, double* C,
                      double dt) {
  const double a = kOmegaE * dt, t = ins_norm(dtheta, 3);
  Eigen::Matrix3d Ce, A, Cb, M;
  Ce << std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1;
  ins_askew(dtheta, A.data());
  if (t > 1e-8) {
    Cb = Eigen::Matrix3d::Identity() + std::sin(t) / t * A + (1 - std::cos(t)) / (t * t) * A * A;
    // The mean of the body rotation over the step at a constant rate, where the quaternion version
    // takes the rotation at mid-step.
    M = Eigen::Matrix3d::Identity() + (1 - std::cos(t)) / (t * t) * A +
        (1 - std::sin(t) / t) / (t * t) * A * A;
  } else {
    Cb = Eigen::Matrix3d::Identity() + A;
    M.setIdentity();
  }
  const Eigen::Matrix3d C_old = CM3(C);
  M3{C} = Ce * C_old * Cb;
  const double w[3] = {0, 0, a};
  Eigen::Matrix3d W;
  ins_askew(w, W.data());
  // The second term takes off half of the Earth's turn, so that dv is resolved in the axes at
  // mid-step.
  const Eigen::Matrix3d Cm = C_old * M - 0.5 * W * C_old;
  ecef_velocity_position(Cm * CV3(dv), xyz, v, dt);
}

int ins_multisample_scull() { return 0; }

double ins_randn() {
  double sum = 0;
  for (int i = 0; i < 25; ++i) sum += std::rand() / 2147483647.0;
  // The sum of 25 uniform numbers has mean 12.5 and standard deviation √(25/12) = 1.4434, so the
  // result is close to a standard normal one and stays within about ±8.66. It draws on rand(), so
  // srand() makes a run repeatable.
  return (sum - 12.5) / 1.4433756729740645;
}

// Runs of separators count as one, so "1,,2" split at commas gives two values, not three. Text
// that is no number gives 0 through strtod. The caller's array must have room for all values, as
// no size is passed.
int ins_str2array(const char* text, const char* delims, double* values) {
  std::string work(text);
  const std::size_t limit = work.size();
  int count = 0;
  std::size_t at = 0;
  while (std::size_t(count) < limit) {
    at = work.find_first_not_of(delims, at);
    if (at == std::string::npos) break;
    const std::size_t end = work.find_first_of(delims, at);
    values[count++] = std::strtod(work.substr(at, end - at).c_str(), nullptr);
    if (end == std::string::npos) break;
    at = end;
  }
  return count;
}

// Creates the directory before the last slash and no parents: for "a/b/c.txt" it makes a/b, and a
// must exist. Without a slash there is nothing to do. The result of mkdir is passed on, so a
// directory that already exists also gives -1.
int ins_createdir(const char* path) {
  const std::string p(path, strnlen(path, 1023));
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return 0;
  return ::mkdir(p.substr(0, slash).c_str(), 0777);
}

double ins_limit_rad_pi(double x) { return limit_symmetric(x, kPi); }

double ins_limit_rad_2pi(double x) {
  if (x >= 0 && x < 2 * kPi) return x;
  return x - 2 * std::floor(0.5 * x / kPi) * kPi;
}

double ins_limit_deg_180(double x) { return limit_symmetric(x, 180); }

double ins_limit_deg_360(double x) {
  if (x >= 0 && x < 360) return x;
  // floor rounds towards minus infinity, so negative angles come out right as well: -30 gives -30
  // + 360 = 330, and 750 gives 30.
  return x - 360 * std::floor(x / 360);
}

}  // namespace qz::inclino
