/*
 * Works on dense matrices stored column by column, element (i, j) of an n-row matrix at i + j * n,
 * for least squares and Kalman filtering. matinv factors a copy with ludcmp, then solves for one
 * column of the identity at a time with lubksb; solve, lsq, filter_ and smoother are built from
 * matinv and matmul. A singular matrix is reported as -1, while a failed allocation ends the
 * process through fatalerr.
 */
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {

void fatalerr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(-9);
}

// The elements are left uninitialised. A size of zero or less gives null rather than an error,
// which filter relies on when no state is active. Both factors are widened before the product so
// that it is not computed in int.
Matrix mat(int n, int m) {
  if (n <= 0 || m <= 0) return nullptr;
  double* p = new (std::nothrow) double[static_cast<std::size_t>(n) * static_cast<std::size_t>(m)];
  if (p == nullptr) fatalerr("matrix memory allocation error: n=%d,m=%d\n", n, m);
  return Matrix(p);
}

IntMatrix imat(int n, int m) {
  if (n <= 0 || m <= 0) return nullptr;
  int* p = new (std::nothrow) int[static_cast<std::size_t>(n) * static_cast<std::size_t>(m)];
  if (p == nullptr) fatalerr("integer matrix memory allocation error: n=%d,m=%d\n", n, m);
  return IntMatrix(p);
}

Matrix zeros(int n, int m) {
  Matrix p = mat(n, m);
  if (p) std::fill_n(p.get(), static_cast<std::size_t>(n) * m, 0.0);
  return p;
}

Matrix eye(int n) {
  Matrix p = zeros(n, n);
  for (int i = 0; p && i < n; ++i) p[i + i * n] = 1.0;
  return p;
}

double dot(const double* a, const double* b, int n) {
  double c = 0.0;
  while (--n >= 0) c += a[n] * b[n];
  return c;
}

double norm(const double* a, int n) { return std::sqrt(dot(a, a, n)); }

void cross3(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

int normv3(const double* a, double* b) {
  const double r = norm(a, 3);
  if (r <= 0.0) return 0;
  for (int i = 0; i < 3; ++i) b[i] = a[i] / r;
  return 1;
}

void matcpy(double* A, const double* B, int n, int m) {
  std::copy_n(B, static_cast<std::size_t>(n) * m, A);
}

// op(A) is n by m, op(B) m by k and C n by k, and a letter other than 'N' transposes. C must not
// share storage with A or B, because it is written while they are still being read.
void matmul(const char* tr, int n, int k, int m, double alpha, const double* A, const double* B,
            double beta, double* C) {
  const bool a_normal = tr[0] == 'N';
  const bool b_normal = tr[1] == 'N';
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < k; ++j) {
      double d = 0.0;
      for (int x = 0; x < m; ++x) {
        const double a = a_normal ? A[i + x * n] : A[x + i * m];
        const double b = b_normal ? B[x + j * m] : B[j + x * k];
        d += a * b;
      }
      // With beta 0 the old C is not read, so an uninitialised matrix from mat() can be the
      // target; a NaN times zero would still be NaN.
      C[i + j * n] = beta == 0.0 ? alpha * d : alpha * d + beta * C[i + j * n];
    }
  }
}

// Replaces A by the factors L (unit diagonal, not stored) and U of a row-permuted A, column by
// column. indx[j] is the row swapped with row j, and d the sign of the permutation.
int ludcmp(double* A, int n, int* indx, double* d) {
  Matrix vv = mat(n, 1);
  *d = 1.0;
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(A[i + j * n]));
    if (big <= 0.0) return -1;
    vv[i] = 1.0 / big;
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      double s = A[i + j * n];
      for (int k = 0; k < i; ++k) s -= A[i + k * n] * A[k + j * n];
      A[i + j * n] = s;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i < n; ++i) {
      double s = A[i + j * n];
      for (int k = 0; k < j; ++k) s -= A[i + k * n] * A[k + j * n];
      A[i + j * n] = s;
      // Candidates are compared relative to the largest element of their row: 10 in a row whose
      // maximum is 1000 counts 0.01 and loses to 1 in a row whose maximum is 2.
      if (const double tmp = vv[i] * std::fabs(s); tmp >= big) {
        big = tmp;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 0; k < n; ++k) std::swap(A[imax + k * n], A[j + k * n]);
      *d = -*d;
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    if (A[j + j * n] == 0.0) return -1;
    if (j != n - 1) {
      const double inverse = 1.0 / A[j + j * n];
      for (int i = j + 1; i < n; ++i) A[i + j * n] *= inverse;
    }
  }
  return 0;
}

void lubksb(const double* A, int n, const int* indx, double* b) {
  int ii = -1;
  for (int i = 0; i < n; ++i) {
    const int ip = indx[i];
    double s = b[ip];
    b[ip] = b[i];
    // ii marks the first nonzero element, so the sums skip the zeros before it; a unit column from
    // matinv has many of them.
    if (ii >= 0) {
      for (int j = ii; j < i; ++j) s -= A[i + j * n] * b[j];
    } else if (s) {
      ii = i;
    }
    b[i] = s;
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= A[i + j * n] * b[j];
    b[i] = s / A[i + i * n];
  }
}

// A is overwritten only after the factorisation succeeds, so on -1 it still holds the input.
int matinv(double* A, int n) {
  IntMatrix indx = imat(n, 1);
  Matrix B = mat(n, n);
  matcpy(B.get(), A, n, n);
  double d = 0.0;
  if (ludcmp(B.get(), n, indx.get(), &d) != 0) return -1;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) A[i + j * n] = 0.0;
    A[j + j * n] = 1.0;
    lubksb(B.get(), n, indx.get(), A + j * n);
  }
  return 0;
}

int solve(const char* tr, const double* A, const double* Y, int n, int m, double* X) {
  Matrix B = mat(n, n);
  matcpy(B.get(), A, n, n);
  if (matinv(B.get(), n) != 0) return -1;
  matmul(tr[0] == 'N' ? "NN" : "TN", n, m, n, 1.0, B.get(), Y, 0.0, X);
  return 0;
}

// Each column of A belongs to one observation, so x = (A A')^-1 A y, and Q ends as that inverse.
// Fewer observations than unknowns give -1.
int lsq(const double* A, const double* y, int n, int m, double* x, double* Q) {
  if (m < n) return -1;
  Matrix Ay = mat(n, 1);
  matmul("NN", n, 1, m, 1.0, A, y, 0.0, Ay.get());
  matmul("NT", n, n, m, 1.0, A, A, 0.0, Q);
  if (matinv(Q, n) != 0) return -1;
  matmul("NN", n, 1, n, 1.0, Q, Ay.get(), 0.0, x);
  return 0;
}

// H has one measurement per column: K = P H (H' P H + R)^-1, xp = x + K v and Pp = (I - K H') P.
// Pp must be separate from P, which is still read while Pp is written.
int filter_(const double* x, const double* P, const double* H, const double* v, const double* R,
            int n, int m, double* xp, double* Pp) {
  Matrix F = mat(n, m);
  Matrix Q = mat(m, m);
  Matrix K = mat(n, m);
  Matrix I = eye(n);
  matcpy(Q.get(), R, m, m);
  matcpy(xp, x, n, 1);
  matmul("NN", n, m, n, 1.0, P, H, 0.0, F.get());
  matmul("TN", m, m, n, 1.0, H, F.get(), 1.0, Q.get());
  if (matinv(Q.get(), m) != 0) return -1;
  matmul("NN", n, m, m, 1.0, F.get(), Q.get(), 0.0, K.get());
  matmul("NN", n, 1, m, 1.0, K.get(), v, 1.0, xp);
  matmul("NT", n, n, m, -1.0, K.get(), H, 1.0, I.get());
  matmul("NN", n, n, n, 1.0, I.get(), P, 0.0, Pp);
  return 0;
}

int filter(double* x, double* P, const double* H, const double* v, const double* R, int n, int m) {
  IntMatrix ix = imat(n, 1);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    // An exact zero in x or a non-positive variance marks a state as unused. For x = {5, 0, 2}
    // with positive variances, ix becomes {0, 2}, a two-state update runs, and only those rows and
    // columns are written back.
    if (x[i] != 0.0 && P[i + i * n] > 0.0) ix[k++] = i;
  }
  if (k == 0) return filter_(x, P, H, v, R, 0, m, x, P);
  Matrix x_ = mat(k, 1);
  Matrix xp = mat(k, 1);
  Matrix P_ = mat(k, k);
  Matrix Pp = mat(k, k);
  Matrix H_ = mat(k, m);
  for (int i = 0; i < k; ++i) {
    x_[i] = x[ix[i]];
    for (int j = 0; j < k; ++j) P_[i + j * k] = P[ix[i] + ix[j] * n];
    for (int j = 0; j < m; ++j) H_[i + j * k] = H[ix[i] + j * n];
  }
  if (filter_(x_.get(), P_.get(), H_.get(), v, R, k, m, xp.get(), Pp.get()) != 0) return -1;
  for (int i = 0; i < k; ++i) {
    x[ix[i]] = xp[i];
    for (int j = 0; j < k; ++j) P[ix[i] + ix[j] * n] = Pp[i + j * k];
  }
  return 0;
}

// Weights both estimates by their inverse covariances. For n = 1 with Qf = 1, Qb = 3, xf = 0 and
// xb = 4, Qs is 0.75 and xs is 1, nearer the more certain one.
int smoother(const double* xf, const double* Qf, const double* xb, const double* Qb, int n,
             double* xs, double* Qs) {
  Matrix invQf = mat(n, n);
  Matrix invQb = mat(n, n);
  Matrix xx = mat(n, 1);
  matcpy(invQf.get(), Qf, n, n);
  matcpy(invQb.get(), Qb, n, n);
  if (matinv(invQf.get(), n) != 0 || matinv(invQb.get(), n) != 0) return -1;
  for (int i = 0; i < n * n; ++i) Qs[i] = invQf[i] + invQb[i];
  if (matinv(Qs, n) != 0) return -1;
  matmul("NN", n, 1, n, 1.0, invQf.get(), xf, 0.0, xx.get());
  matmul("NN", n, 1, n, 1.0, invQb.get(), xb, 1.0, xx.get());
  matmul("NN", n, 1, n, 1.0, Qs, xx.get(), 0.0, xs);
  return 0;
}

void matfprint(const double* A, int n, int m, int p, int q, std::FILE* fp) {
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) std::fprintf(fp, " %*.*f", p, q, A[i + j * n]);
    std::fprintf(fp, "\n");
  }
}

void matprint(const double* A, int n, int m, int p, int q) { matfprint(A, n, m, p, q, stdout); }

}  // namespace qz::gnss
