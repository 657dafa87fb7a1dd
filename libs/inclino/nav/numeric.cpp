/*
 * Works on plain arrays: parses text and times, takes statistics, does row-major matrix algebra,
 * and converts between attitude angles, matrices, quaternions and rotation vectors. The matrix
 * routines mostly lay Eigen views over the caller's memory, so the caller must size the arrays to
 * the dimensions it passes. Apart from the text buffer of time2str, nothing is kept between calls.
 */
#include "libs/inclino/nav/numeric.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "libs/inclino/nav/attitude.h"

namespace qz::inclino {
namespace {

using Dynamic = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Map = Eigen::Map<Dynamic>;
using ConstMap = Eigen::Map<const Dynamic>;
using Row3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;

constexpr double kEps = 2.22044604925031e-16;
constexpr double kPiDeg = 3.14159265358979;

}  // namespace

std::unique_ptr<double[]> alloc_zeroed(int bytes) {
  // Rounds up to whole doubles and asks for at least one: 20 bytes give (20 + 7) / 8 = 3, and a
  // zero or negative size gives 1.
  const std::size_t count = (std::size_t(std::max(bytes, 0)) + sizeof(double) - 1) / sizeof(double);
  std::unique_ptr<double[]> values(new (std::nothrow) double[std::max<std::size_t>(count, 1)]());
  if (!values) std::printf("not malloc for val\n");
  return values;
}

int sign(double a, double eps) { return a < -eps ? -1 : a > eps ? 1 : 0; }
double range(double a, double lo, double hi) { return a < lo ? lo : a > hi ? hi : a; }

double atan2Ex(double y, double x) {
  return sign(y, kEps) != 0 || sign(x, kEps) != 0 ? std::atan2(y, x) : 0;
}

int checkstr(const char* s, const char* pat) {
  const std::size_t ls = std::strlen(s), lp = std::strlen(pat);
  if (ls == 0 || ls < lp) return 0;
  for (std::size_t i = 0; i < ls; ++i) {
    std::size_t k = 0;
    while (k < lp && i + k < ls && s[i + k] == pat[k]) ++k;
    // A tail of s that agrees with the start of pat also counts: "xab" searched for "abc" gives 1.
    if (k == lp || i + k == ls) return int(i);
  }
  return int(ls);
}

int str2time(const char* s, int pos, int n, split_time_t* t) {
  const int length = int(std::min<std::size_t>(std::strlen(s), 255));
  if (pos < 0 || pos > length) return -1;
  char text[256] = {};
  std::strncpy(text, s + pos, std::min(n, 255));
  double ep[6];
  if (std::sscanf(text, "%lf/%lf/%lf %lf:%lf:%lf", ep, ep + 1, ep + 2, ep + 3, ep + 4, ep + 5) <
      6) {
    return -1;
  }
  // Two-digit years split at 80: 79 becomes 2079 and 80 becomes 1980.
  if (ep[0] < 100) ep[0] += ep[0] < 80 ? 2000 : 1900;
  ep[5] = std::ceil(ep[5]);
  *t = epoch2time(ep);
  return 0;
}

const char* time2str(const double* ep, int n) {
  static char text[64];
  // Two digits, the point and n decimals: n = 3 gives width 6, so 5.25 prints as 05.250. Without
  // decimals there is no point.
  const int width = n > 0 ? n + 3 : 2, decimals = std::clamp(n, 0, 20);
  std::snprintf(text, sizeof text, "%04.0f/%02.0f/%02.0f %02.0f:%02.0f:%0*.*f", ep[0], ep[1], ep[2],
                ep[3], ep[4], std::min(width, 23), decimals, ep[5]);
  return text;
}

double getHMS(double hhmmss, double* ep) {
  ep[0] = ep[1] = ep[2] = 0;
  ep[3] = std::trunc(hhmmss / 10000);
  ep[4] = std::trunc(std::fmod(hhmmss, 10000) / 100);
  ep[5] = std::fmod(hhmmss, 100);
  return ep[5];
}

double getPOS_rad(double lat, double lon, double h, double* pos) {
  const auto rad = [](double v) {
    // Whole degrees sit above the last two integer digits, minutes below: 3130 is 31 + 30 / 60 =
    // 31.5 degrees. trunc and fmod keep the sign, so -3130 gives -31.5.
    return (std::trunc(v / 100) + std::fmod(v, 100) / 60) * kPiDeg / 180;
  };
  pos[0] = rad(lat);
  pos[1] = rad(lon);
  pos[2] = h;
  return pos[1];
}

namespace {

double statistic(std::span<const double> v, int type) {
  const std::size_t n = v.size();
  if (n == 0) return 99999.9;
  double sum = 0, sum2 = 0;
  for (double x : v) {
    sum += x;
    sum2 += x * x;
  }
  const double mean = sum / n;
  switch (type) {
    case 0:
      return mean;
    case 1: {
      double s = 0;
      for (double x : v) s += (x - mean) * (x - mean);
      // Needs at least two values. For 1, 2 and 3 the squared deviations sum to 2, giving sqrt(2 /
      // 2) = 1.
      return std::sqrt(s / double(n - 1));
    }
    case 2:
      return std::sqrt(sum2 / n);
    default:
      return 0;
  }
}

}  // namespace

double GetAveStdRMS(const double* v, int n, int type) {
  return statistic({v, std::size_t(std::max(n, 0))}, type);
}

double GetAveStd(std::span<const double> v, int type) {
  if (v.empty()) return 99999.9;
  double result = 0;
  switch (type) {
    case 3:
      for (double x : v) result = std::min(result, x);
      return result;
    case 4:
      for (double x : v) result = std::max(result, x);
      return result;
    case 5:
      for (double x : v) result = std::max(result, std::abs(x));
      return result;
    default:
      return statistic(v, type);
  }
}

double GetAveStd(std::span<const std::array<double, 30>> v, int index, int type) {
  std::vector<double> column;
  column.reserve(v.size());
  for (const auto& r : v) column.push_back(r[index]);
  return statistic(column, type);
}

double Mmean(const double* v, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += v[i];
  return s / n;
}

void Madd(double* A, const double* B, int n, int m) { Map(A, n, m) += ConstMap(B, n, m); }
void Maddn(const double* A, const double* B, double* Z, int n, int m) {
  Map(Z, n, m) = ConstMap(A, n, m) + ConstMap(B, n, m);
}
void Mmin(double* A, const double* B, int n, int m) { Map(A, n, m) -= ConstMap(B, n, m); }
void Mminn(const double* A, const double* B, double* Z, int n, int m) {
  Map(Z, n, m) = ConstMap(A, n, m) - ConstMap(B, n, m);
}
void Mmul(double* A, int n, int m, double s) { Map(A, n, m) *= s; }
void Mmuln(const double* A, int n, int m, double s, double* B) {
  Map(B, n, m) = s * ConstMap(A, n, m);
}
void Mmulnm(const double* A, const double* B, int n, int m, int k, double* Z) {
  Map(Z, n, k) = ConstMap(A, n, m) * ConstMap(B, m, k);
}
void Mmulnm31(const double* A, const double* b, double* c) { Mmulnm(A, b, 3, 3, 1, c); }
void Mmulnm33(const double* A, const double* B, double* Z) { Mmulnm(A, B, 3, 3, 3, Z); }
// A and B must not overlap, because B is written while A is still being read; Mt copies first for
// the in-place case.
void Mtn(const double* A, int n, int m, double* B) { Map(B, m, n) = ConstMap(A, n, m).transpose(); }
void Mt(double* A, int n, int m) {
  const Dynamic copy = ConstMap(A, n, m);
  Map(A, m, n) = copy.transpose();
}
void Mequalm(const double* A, int n, int m, double* B) { std::copy_n(A, n * m, B); }
void Mequal(double* A, int n, int m, double v) { std::fill_n(A, n * m, v); }
void Munit(double* A, int n) { Map(A, n, n).setIdentity(); }

double Minvn(const double* A, int n, double* B) {
  // The rank test compares pivots with a relative threshold, so a nearly singular matrix can be
  // refused too; B is then not written.
  const Eigen::FullPivLU<Dynamic> lu(ConstMap(A, n, n));
  if (!lu.isInvertible()) {
    std::printf("\nerror:inverse matrix is not exist\n");
    return 0.0;
  }
  Map(B, n, n) = lu.inverse();
  return 1.0;
}

double Minv(double* A, int n) {
  Dynamic inverse(n, n);
  if (Minvn(A, n, inverse.data()) == 0.0) return 0.0;
  Map(A, n, n) = inverse;
  return 1.0;
}

// Returns the signed cofactor, not the bare minor: the determinant without row i and column j,
// negated when i + j is odd. n must be at least 2.
double Mrem(const double* A, int i, int j, int n) {
  Dynamic minor(n - 1, n - 1);
  for (int r = 0, mr = 0; r < n; ++r) {
    if (r == i) continue;
    for (int c = 0, mc = 0; c < n; ++c) {
      if (c != j) minor(mr, mc++) = A[r * n + c];
    }
    ++mr;
  }
  return ((i + j) % 2 ? -1 : 1) * Mdet(minor.data(), n - 1);
}

// Expands along the first row through Mrem, which calls back here until one element is left. For
// rows (1, 2) and (3, 4) it sums 1 * 4 + 2 * -3 = -2. The work grows as n factorial.
double Mdet(const double* A, int n) {
  if (n == 1) return A[0];
  double det = 0;
  for (int j = 0; j < n; ++j) det += A[j] * Mrem(A, 0, j, n);
  return det;
}

// Each pass zeroes the largest off-diagonal element by a plane rotation and applies it to V as
// well. The eigenvalues come out unsorted, in the same order as the columns of V.
int jacobi_eigen(double* a, int n, double* v, double eps, int jt) {
  Map A(a, n, n), V(v, n, n);
  V.setIdentity();
  for (int count = 1;; ++count) {
    int p = 0, q = 1;
    double largest = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (i != j && std::abs(A(i, j)) > largest) {
          largest = std::abs(A(i, j));
          p = i;
          q = j;
        }
      }
    }
    // The comparison is strict, so an eps of 0 is never met. Testing it before the limit lets
    // convergence on rotation jt still give 1.
    if (eps > largest) return 1;
    if (count > jt) return -1;
    const double x = -A(p, q), y = (A(q, q) - A(p, p)) / 2;
    // w is the sine of twice the rotation angle. For rows (2, 1) and (1, 2) it is -1, so s =
    // -0.707, c = 0.707 and the diagonal becomes 1 and 3.
    double w = x / std::sqrt(x * x + y * y);
    if (y < 0) w = -w;
    const double s = w / std::sqrt(2 * (1 + std::sqrt(1 - w * w))), c = std::sqrt(1 - s * s);
    const double app = A(p, p), aqq = A(q, q), apq = A(p, q);
    A(p, p) = app * c * c + aqq * s * s + apq * w;
    A(q, q) = app * s * s + aqq * c * c - apq * w;
    A(p, q) = A(q, p) = 0;
    for (int j = 0; j < n; ++j) {
      if (j == p || j == q) continue;
      const double pj = A(p, j), qj = A(q, j);
      A(p, j) = pj * c + qj * s;
      A(q, j) = -pj * s + qj * c;
      const double jp = A(j, p), jq = A(j, q);
      A(j, p) = jp * c + jq * s;
      A(j, q) = -jp * s + jq * c;
    }
    for (int j = 0; j < n; ++j) {
      const double jp = V(j, p), jq = V(j, q);
      V(j, p) = jp * c + jq * s;
      V(j, q) = -jp * s + jq * c;
    }
  }
}

void a2mat_ned(const double* att, double* Cnb) {
  const double cf = std::cos(att[0]), sf = std::sin(att[0]);
  const double ct = std::cos(att[1]), st = std::sin(att[1]);
  const double cp = std::cos(att[2]), sp = std::sin(att[2]);
  Row3 R1, R2, R3;
  R1 << 1, 0, 0, 0, cf, sf, 0, -sf, cf;
  R2 << ct, 0, -st, 0, 1, 0, st, 0, ct;
  R3 << cp, sp, 0, -sp, cp, 0, 0, 0, 1;
  // The product applies yaw, then pitch, then roll, taking navigation axes to body axes; its
  // transpose takes body to navigation, as m2att_ned expects.
  Eigen::Map<Row3>{Cnb} = (R1 * R2 * R3).transpose();
}

// Inverts a2mat_ned, whose third row starts with -sin(pitch). At a pitch of 90 degrees the
// arguments for roll and yaw vanish, so the two can't be told apart.
void m2att_ned(const double* C, double* att) {
  att[0] = std::atan2(C[7], C[8]);
  att[1] = std::asin(-C[6]);
  att[2] = std::atan2(C[3], C[0]);
}

void m2qua_ned(const double* Cp, double* q) {
  const Eigen::Map<const Row3> C(Cp);
  const double T = C.trace();
  // Each candidate is four times a squared quaternion component. For a rotation matrix they sum to
  // 4, so the largest is at least 1 and dividing by g stays well conditioned. The identity gives
  // 4, 0, 0, 0 and q = 1, 0, 0, 0.
  const double cand[4] = {1 + T, 1 + 2 * C(0, 0) - T, 1 + 2 * C(1, 1) - T, 1 + 2 * C(2, 2) - T};
  const int k = int(std::max_element(cand, cand + 4) - cand);
  const double g = 0.5 * std::sqrt(cand[k]), f = 0.25 / g;
  switch (k) {
    case 0:
      q[0] = g;
      q[1] = f * (C(2, 1) - C(1, 2));
      q[2] = f * (C(0, 2) - C(2, 0));
      q[3] = f * (C(1, 0) - C(0, 1));
      break;
    case 1:
      q[1] = g;
      q[0] = f * (C(2, 1) - C(1, 2));
      q[2] = f * (C(1, 0) + C(0, 1));
      q[3] = f * (C(0, 2) + C(2, 0));
      break;
    case 2:
      q[2] = g;
      q[0] = f * (C(0, 2) - C(2, 0));
      q[1] = f * (C(1, 0) + C(0, 1));
      q[3] = f * (C(2, 1) + C(1, 2));
      break;
    default:
      q[3] = g;
      q[0] = f * (C(1, 0) - C(0, 1));
      q[1] = f * (C(0, 2) + C(2, 0));
      q[2] = f * (C(2, 1) + C(1, 2));
      break;
  }
}

void q2rv(const double* q, double* rv) {
  double q0 = q[0];
  double v[3] = {q[1], q[2], q[3]};
  // q and -q are the same rotation; a non-negative scalar part selects the turn of at most 180
  // degrees.
  if (q0 < 0) {
    q0 = -q0;
    for (double& x : v) x = -x;
  }
  // Rounding above 1 would make acos return NaN. a is half the angle: a quarter turn has a = 0.785
  // and f = 2.221, so the result has length 2.221 * 0.707 = 1.571.
  const double a = std::acos(std::min(q0, 1.0));
  const double f = a <= 1e-40 ? 2 : 2 * a / std::sin(a);
  for (int i = 0; i < 3; ++i) rv[i] = f * v[i];
}

void m2rv(const double* Cp, double* rv) {
  const Eigen::Map<const Row3> C(Cp);
  const Quaterniond q = m2qua(C);
  const double qa[4] = {q.w(), q.x(), q.y(), q.z()};
  q2rv(qa, rv);
  // Each pass takes the angle from the current vector, subtracts the identity and squared term of
  // Rodrigues' formula from C, and rescales the remaining sine term into a better vector.
  for (int pass = 0; pass < 2; ++pass) {
    const Vector3d r(rv[0], rv[1], rv[2]);
    const double t2 = r.squaredNorm();
    if (t2 <= 1e-40) {
      rv[0] = rv[1] = rv[2] = 0;
      return;
    }
    const double t = std::sqrt(t2);
    const Matrix3d X = askew(r);
    const Matrix3d M =
        (Matrix3d(C) - Matrix3d::Identity() - (1 - std::cos(t)) / t2 * X * X) * (t / std::sin(t));
    rv[0] = (M(2, 1) - M(1, 2)) / 2;
    rv[1] = (M(0, 2) - M(2, 0)) / 2;
    rv[2] = (M(1, 0) - M(0, 1)) / 2;
  }
}

void Var_XYZ2BLH(const double* pos_deg, const double* std, double* out) {
  const double pos[3] = {pos_deg[0] * kPiDeg / 180, pos_deg[1] * kPiDeg / 180, pos_deg[2]};
  double E[9];
  xyz2enu(pos, E);
  const Eigen::Map<const Eigen::Matrix3d> Em(E);  // column-major, as the geodetic group keeps it
  const Eigen::Matrix3d D =
      Eigen::Vector3d(std[0] * std[0], std[1] * std[1], std[2] * std[2]).asDiagonal();
  // Rotates the variances into the output axes; only the diagonal is used, so correlations between
  // those axes are dropped.
  const Eigen::Matrix3d P = Em.transpose() * D * Em;
  for (int k = 0; k < 3; ++k) out[k] = std::sqrt(P(k, k));
}

}  // namespace qz::inclino
