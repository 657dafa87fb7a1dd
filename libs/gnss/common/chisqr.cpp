// The chi-square table, computed from the regularised incomplete gamma function.
#include <array>
#include <cmath>

#include "libs/gnss/common/records.h"

namespace qz::gnss {
namespace {

// P(a, x), by its series below a + 1 and by the continued fraction of Q above.
double gamma_p(double a, double x) {
  if (x <= 0.0) return 0.0;
  const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
  if (x < a + 1.0) {
    double term = 1.0 / a, sum = term;
    for (int n = 1; n < 1000 && std::fabs(term) > std::fabs(sum) * 1e-16; ++n) {
      term *= x / (a + n);
      sum += term;
    }
    return sum * front;
  }
  // Lentz's method for the continued fraction of Q(a, x).
  constexpr double kTiny = 1e-300;
  double b = x + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-16) break;
  }
  return 1.0 - front * h;
}

// The x with an upper tail of `tail` for `dof` degrees of freedom.
double upper_point(int dof, double tail) {
  double low = 0.0, high = 10.0 * dof + 100.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    if (1.0 - gamma_p(0.5 * dof, 0.5 * mid) > tail) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return 0.5 * (low + high);
}

}  // namespace

const double* chisqr() {
  static const std::array<double, 100> table = [] {
    std::array<double, 100> out{};
    for (int dof = 1; dof <= 100; ++dof) out[dof - 1] = upper_point(dof, 0.001);
    return out;
  }();
  return table.data();
}

}  // namespace qz::gnss
