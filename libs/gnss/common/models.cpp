/*
 * Computes corrections for satellite ranges and phases: ionospheric and tropospheric delay, Earth
 * rotation with the Sun and Moon, antenna phase centres, carrier smoothing of code, and phase
 * wind-up. pos holds latitude and longitude in radians and height in metres, azel azimuth and
 * elevation in radians. ast_args feeds nut_iau1980, both feed eci2ecef, and sunmoonpos and
 * windupcorr build on that. eci2ecef keeps its last result in one process-wide cache. The 3x3
 * helpers work on row-major matrices, whereas the U handed out is column-major.
 */
#include "libs/gnss/common/models.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libs/gnss/common/trace.h"

namespace qz::gnss {
namespace {

constexpr double kIonDefault[] = {0.1118e-07, -0.7451e-08, -0.5961e-07, 0.1192e-06,
                                  0.1167e+06, -0.2294e+06, -0.1311e+06, 0.1049e+07};
constexpr double kHion = 350000.0;

// Niell (1996) coefficients at latitudes 15, 30, 45, 60 and 75 degrees.
constexpr double kHydroAverage[3][5] = {
    {1.2769934e-3, 1.2683230e-3, 1.2465397e-3, 1.2196049e-3, 1.2045996e-3},
    {2.9153695e-3, 2.9152299e-3, 2.9288445e-3, 2.9022565e-3, 2.9024912e-3},
    {62.610505e-3, 62.837393e-3, 63.721774e-3, 63.824265e-3, 64.258455e-3}};
constexpr double kHydroAmplitude[3][5] = {
    {0.0, 1.2709626e-5, 2.6523662e-5, 3.4000452e-5, 4.1202191e-5},
    {0.0, 2.1414979e-5, 3.0160779e-5, 7.2562722e-5, 11.723375e-5},
    {0.0, 9.0128400e-5, 4.3497037e-5, 84.795348e-5, 170.37206e-5}};
constexpr double kWet[3][5] = {
    {5.8021897e-4, 5.6794847e-4, 5.8118019e-4, 5.9727542e-4, 6.1641693e-4},
    {1.4275268e-3, 1.5138625e-3, 1.4572752e-3, 1.5007428e-3, 1.7599082e-3},
    {4.3472961e-2, 4.6729510e-2, 4.3908931e-2, 4.4626982e-2, 5.4736038e-2}};
constexpr double kHeightCorrection[] = {2.53e-5, 5.49e-3, 1.14e-3};

// IAU 1980 nutation: multipliers of l, l', F, D, Omega; period (days); longitude A, A' and
// obliquity B, B' in 0.0001 arc-seconds (and per Julian century).
struct NutationTerm {
  // The five multipliers pair with f[0] to f[4] from ast_args, so their order must match its
  // table. nut_iau1980 does not read the period.
  int l, lp, F, D, om;
  double period, A, Ap, B, Bp;
};

constexpr NutationTerm kNutation[] = {
    {0, 0, 0, 0, 1, -6798.4, -171996, -174.2, 92025, 8.9},
    {0, 0, 2, -2, 2, 182.6, -13187, -1.6, 5736, -3.1},
    {0, 0, 2, 0, 2, 13.7, -2274, -0.2, 977, -0.5},
    {0, 0, 0, 0, 2, -3399.2, 2062, 0.2, -895, 0.5},
    {0, -1, 0, 0, 0, -365.3, -1426, 3.4, 54, -0.1},
    {1, 0, 0, 0, 0, 27.6, 712, 0.1, -7, 0.0},
    {0, 1, 2, -2, 2, 121.7, -517, 1.2, 224, -0.6},
    {0, 0, 2, 0, 1, 13.6, -386, -0.4, 200, 0.0},
    {1, 0, 2, 0, 2, 9.1, -301, 0.0, 129, -0.1},
    {0, -1, 2, -2, 2, 365.2, 217, -0.5, -95, 0.3},
    {-1, 0, 0, 2, 0, 31.8, 158, 0.0, -1, 0.0},
    {0, 0, 2, -2, 1, 177.8, 129, 0.1, -70, 0.0},
    {-1, 0, 2, 0, 2, 27.1, 123, 0.0, -53, 0.0},
    {1, 0, 0, 0, 1, 27.7, 63, 0.1, -33, 0.0},
    {0, 0, 0, 2, 0, 14.8, 63, 0.0, -2, 0.0},
    {-1, 0, 2, 2, 2, 9.6, -59, 0.0, 26, 0.0},
    {-1, 0, 0, 0, 1, -27.4, -58, -0.1, 32, 0.0},
    {1, 0, 2, 0, 1, 9.1, -51, 0.0, 27, 0.0},
    {-2, 0, 0, 2, 0, -205.9, -48, 0.0, 1, 0.0},
    {-2, 0, 2, 0, 1, 1305.5, 46, 0.0, -24, 0.0},
    {0, 0, 2, 2, 2, 7.1, -38, 0.0, 16, 0.0},
    {2, 0, 2, 0, 2, 6.9, -31, 0.0, 13, 0.0},
    {2, 0, 0, 0, 0, 13.8, 29, 0.0, -1, 0.0},
    {1, 0, 2, -2, 2, 23.9, 29, 0.0, -12, 0.0},
    {0, 0, 2, 0, 0, 13.6, 26, 0.0, -1, 0.0},
    {0, 0, 2, -2, 0, 173.3, -22, 0.0, 0, 0.0},
    {-1, 0, 2, 0, 1, 27.0, 21, 0.0, -10, 0.0},
    {0, 2, 0, 0, 0, 182.6, 17, -0.1, 0, 0.0},
    {0, 2, 2, -2, 2, 91.3, -16, 0.1, 7, 0.0},
    {-1, 0, 0, 2, 1, 32.0, 16, 0.0, -8, 0.0},
    {0, 1, 0, 0, 1, 386.0, -15, 0.0, 9, 0.0},
    {1, 0, 0, -2, 1, -31.7, -13, 0.0, 7, 0.0},
    {0, -1, 0, 0, 1, -346.6, -12, 0.0, 6, 0.0},
    {2, 0, -2, 0, 0, -1095.2, 11, 0.0, 0, 0.0},
    {-1, 0, 2, 2, 1, 9.5, -10, 0.0, 5, 0.0},
    {1, 0, 2, 2, 2, 5.6, -8, 0.0, 3, 0.0},
    {0, -1, 2, 0, 2, 14.2, -7, 0.0, 3, 0.0},
    {0, 0, 2, 2, 1, 7.1, -7, 0.0, 3, 0.0},
    {1, 1, 0, -2, 0, -34.8, -7, 0.0, 0, 0.0},
    {0, 1, 2, 0, 2, 13.2, 7, 0.0, -3, 0.0},
    {-2, 0, 0, 2, 1, -199.8, -6, 0.0, 3, 0.0},
    {0, 0, 0, 2, 1, 14.8, -6, 0.0, 3, 0.0},
    {2, 0, 2, -2, 2, 12.8, 6, 0.0, -3, 0.0},
    {1, 0, 0, 2, 0, 9.6, 6, 0.0, 0, 0.0},
    {1, 0, 2, -2, 1, 23.9, 6, 0.0, -3, 0.0},
    {0, 0, 0, -2, 1, -14.7, -5, 0.0, 3, 0.0},
    {0, -1, 2, -2, 1, 346.6, -5, 0.0, 3, 0.0},
    {2, 0, 2, 0, 1, 6.9, -5, 0.0, 3, 0.0},
    {1, -1, 0, 0, 0, 29.8, 5, 0.0, 0, 0.0},
    {1, 0, 0, -1, 0, 411.8, -4, 0.0, 0, 0.0},
    {0, 0, 0, 1, 0, 29.5, -4, 0.0, 0, 0.0},
    {0, 1, 0, -2, 0, 15.4, -4, 0.0, 0, 0.0},
    {1, 0, -2, 0, 0, -26.9, 4, 0.0, 0, 0.0},
    {2, 0, 0, -2, 1, 212.3, 4, 0.0, -2, 0.0},
    {0, 1, 2, -2, 1, 119.6, 4, 0.0, -2, 0.0},
    {1, 1, 0, 0, 0, 25.6, -3, 0.0, 0, 0.0},
    {1, -1, 0, -1, 0, -3232.9, -3, 0.0, 0, 0.0},
    {-1, -1, 2, 2, 2, 9.8, -3, 0.0, 1, 0.0},
    {0, -1, 2, 2, 2, 7.2, -3, 0.0, 1, 0.0},
    {1, -1, 2, 0, 2, 9.4, -3, 0.0, 1, 0.0},
    {3, 0, 2, 0, 2, 5.5, -3, 0.0, 1, 0.0},
    {-2, 0, 2, 0, 2, 1615.7, -3, 0.0, 1, 0.0},
    {1, 0, 2, 0, 0, 9.1, 3, 0.0, 0, 0.0},
    {-1, 0, 2, 4, 2, 5.8, -2, 0.0, 1, 0.0},
    {1, 0, 0, 0, 2, 27.8, -2, 0.0, 1, 0.0},
    {-1, 0, 2, -2, 1, -32.6, -2, 0.0, 1, 0.0},
    {0, -2, 2, -2, 1, 6786.3, -2, 0.0, 1, 0.0},
    {-2, 0, 0, 0, 1, -13.7, -2, 0.0, 1, 0.0},
    {2, 0, 0, 0, 1, 13.8, 2, 0.0, -1, 0.0},
    {3, 0, 0, 0, 0, 9.2, 2, 0.0, 0, 0.0},
    {1, 1, 2, 0, 2, 8.9, 2, 0.0, -1, 0.0},
    {0, 0, 2, 1, 2, 9.3, 2, 0.0, -1, 0.0},
    {1, 0, 0, 2, 1, 9.6, -1, 0.0, 0, 0.0},
    {1, 0, 2, 2, 1, 5.6, -1, 0.0, 1, 0.0},
    {1, 1, 0, -2, 1, -34.7, -1, 0.0, 0, 0.0},
    {0, 1, 0, 2, 0, 14.2, -1, 0.0, 0, 0.0},
    {0, 1, 2, -2, 0, 117.5, -1, 0.0, 0, 0.0},
    {0, 1, -2, 2, 0, -329.8, -1, 0.0, 0, 0.0},
    {1, 0, -2, 2, 0, 23.8, -1, 0.0, 0, 0.0},
    {1, 0, -2, -2, 0, -9.5, -1, 0.0, 0, 0.0},
    {1, 0, 2, -2, 0, 32.8, -1, 0.0, 0, 0.0},
    {1, 0, 0, -4, 0, -10.1, -1, 0.0, 0, 0.0},
    {2, 0, 0, -4, 0, -15.9, -1, 0.0, 0, 0.0},
    {0, 0, 2, 4, 2, 4.8, -1, 0.0, 0, 0.0},
    {0, 0, 2, -1, 2, 25.4, -1, 0.0, 0, 0.0},
    {-2, 0, 2, 4, 2, 7.3, -1, 0.0, 1, 0.0},
    {2, 0, 2, 2, 2, 4.7, -1, 0.0, 0, 0.0},
    {0, -1, 2, 0, 1, 14.2, -1, 0.0, 0, 0.0},
    {0, 0, -2, 0, 1, -13.6, -1, 0.0, 0, 0.0},
    {0, 0, 4, -2, 2, 12.7, 1, 0.0, 0, 0.0},
    {0, 1, 0, 0, 2, 409.2, 1, 0.0, 0, 0.0},
    {1, 1, 2, -2, 2, 22.5, 1, 0.0, -1, 0.0},
    {3, 0, 2, -2, 2, 8.7, 1, 0.0, 0, 0.0},
    {-2, 0, 2, 2, 2, 14.6, 1, 0.0, -1, 0.0},
    {-1, 0, 0, 0, 2, -27.3, 1, 0.0, -1, 0.0},
    {0, 0, -2, 2, 1, -169.0, 1, 0.0, 0, 0.0},
    {0, 1, 2, 0, 1, 13.1, 1, 0.0, 0, 0.0},
    {-1, 0, 4, 0, 2, 9.1, 1, 0.0, 0, 0.0},
    {2, 1, 0, -2, 0, 131.7, 1, 0.0, 0, 0.0},
    {2, 0, 0, 2, 0, 7.1, 1, 0.0, 0, 0.0},
    {2, 0, 2, -2, 1, 12.8, 1, 0.0, -1, 0.0},
    {2, 0, -2, 0, 1, -943.2, 1, 0.0, 0, 0.0},
    {1, -1, 0, -2, 0, -29.3, 1, 0.0, 0, 0.0},
    {-1, 0, 0, 1, 1, -388.3, 1, 0.0, 0, 0.0},
    {-1, -1, 0, 2, 1, 35.0, 1, 0.0, 0, 0.0},
    {0, 1, 0, 1, 0, 27.3, 1, 0.0, 0, 0.0},
};
static_assert(std::size(kNutation) == 106);

// Coordinate rotations, row-major.
void Rx(double a, double* R) {
  const double c = std::cos(a), s = std::sin(a);
  const double m[9] = {1, 0, 0, 0, c, s, 0, -s, c};
  std::memcpy(R, m, sizeof m);
}
void Ry(double a, double* R) {
  const double c = std::cos(a), s = std::sin(a);
  const double m[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
  std::memcpy(R, m, sizeof m);
}
void Rz(double a, double* R) {
  const double c = std::cos(a), s = std::sin(a);
  // These turn the axes, not the vector: Rz of 90 degrees takes (1, 0, 0) to (0, -1, 0).
  const double m[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  std::memcpy(R, m, sizeof m);
}

// A row-major 3x3 matrix at trace level 5, its rows as rows.
void trace_matrix3(const char* title, const double* R) {
  const double columns[9] = {R[0], R[3], R[6], R[1], R[4], R[7], R[2], R[5], R[8]};
  trace(5, "%s", title);
  tracemat(5, columns, 3, 3, 15, 12);
}

// C = A B for row-major 3x3 matrices.
void mul3(const double* A, const double* B, double* C) {
  // Collected in a local array first, so C may be the same array as A or B.
  double out[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
    }
  }
  std::memcpy(C, out, sizeof out);
}

// out = A' r.
void mulv3T(const double* A, const double* r, double* out) {
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = A[i] * r[0] + A[3 + i] * r[1] + A[6 + i] * r[2];
  std::memcpy(out, v, sizeof v);
}

constexpr double kJ2000[] = {2000, 1, 1, 12, 0, 0};

struct EciCache {
  split_time_t time{};
  double U[9]{};
  double gmst = 0.0;
};

EciCache& eci_cache() {
  static EciCache cache;
  return cache;
}

// Terrestrial time in Julian centuries since J2000.
double tt_centuries(split_time_t tutc) {
  // GPS time plus 19 s is TAI, and TAI plus 32.184 s is TT; a Julian century has 36525 days of
  // 86400 s.
  return (timediff(utc2gpst(tutc), epoch2time(kJ2000)) + 19.0 + 32.184) / 86400.0 / 36525.0;
}

// IAU 1976 precession from the J2000 equator and equinox to those of date.
void precession(double t, double* P) {
  const double t2 = t * t, t3 = t2 * t;
  const double ze = (2306.2181 * t + 0.30188 * t2 + 0.017998 * t3) * AS2R;
  const double th = (2004.3109 * t - 0.42665 * t2 - 0.041833 * t3) * AS2R;
  const double z = (2306.2181 * t + 1.09468 * t2 + 0.018203 * t3) * AS2R;
  double R1[9], R2[9], R3[9], R[9];
  Rz(-z, R1);
  Ry(th, R2);
  Rz(-ze, R3);
  mul3(R1, R2, R);
  mul3(R, R3, P);
}

}  // namespace

// Klobuchar model: a half-cosine over the day, peaking at 14:00 local time, above a constant night
// level. The delay is in metres, and 0 for heights under -1000 m or a satellite not above the
// horizon. The formulas work in semicircles, hence the divisions by PI.
double ionmodel(split_time_t t, const double* ion, const double* pos, const double* azel) {
  if (pos[2] < -1e3 || azel[1] <= 0) return 0.0;
  if (norm(ion, 8) <= 0.0) ion = kIonDefault;
  const double psi = 0.0137 / (azel[1] / PI + 0.11) - 0.022;
  double phi = pos[0] / PI + psi * std::cos(azel[0]);
  // Limiting the pierce point to 0.416 semicircles, about 75 degrees, also keeps the cosine in the
  // next division away from zero.
  phi = std::clamp(phi, -0.416, 0.416);
  const double lam = pos[1] / PI + psi * std::sin(azel[0]) / std::cos(phi * PI);
  phi += 0.064 * std::cos((lam - 1.617) * PI);
  int week;
  double tt = 43200.0 * lam + time2gpst(t, &week);
  // Folds week seconds plus the longitude shift into one day, negative values too: 200000 s
  // becomes 27200 s.
  tt -= std::floor(tt / 86400.0) * 86400.0;
  const double f = 1.0 + 16.0 * std::pow(0.53 - azel[1] / PI, 3.0);
  double amp = ion[0] + phi * (ion[1] + phi * (ion[2] + phi * ion[3]));
  double per = ion[4] + phi * (ion[5] + phi * (ion[6] + phi * ion[7]));
  amp = amp < 0.0 ? 0.0 : amp;
  per = per < 72000.0 ? 72000.0 : per;
  // x is the phase from the 50400 s peak. With the shortest period of 72000 s, |x| < 1.57 holds
  // for about 5 hours either side; outside it only the 5 ns floor remains, about 1.5 m before f is
  // applied. The bracket is the cosine series up to the fourth power.
  const double x = 2.0 * PI * (tt - 50400.0) / per;
  return CLIGHT * f *
         (std::fabs(x) < 1.57 ? 5e-9 + amp * (1.0 + x * x * (-0.5 + x * x / 24.0)) : 5e-9);
}

// Thin-shell mapping: the sine of the zenith angle shrinks by the ratio of the radii at receiver
// and shell. On the ground the factor runs from 1 overhead to about 3.1 at the horizon.
double ionmapf(const double* pos, const double* azel) {
  if (pos[2] >= kHion) return 1.0;
  return 1.0 / std::cos(std::asin((RE_WGS84 + pos[2]) / (RE_WGS84 + kHion) *
                                  std::sin(PI / 2.0 - azel[1])));
}

// Returns the slant factor and writes only latitude and longitude to posp. rp is the sine of the
// zenith angle at the pierce point, ap the angle at the Earth's centre between receiver and pierce
// point; re and hion must share a unit.
double ionppp(const double* pos, const double* azel, double re, double hion, double* posp) {
  const double rp = re / (re + hion) * std::cos(azel[1]);
  const double ap = PI / 2.0 - azel[1] - std::asin(rp);
  const double sinap = std::sin(ap);
  const double tanap = std::tan(ap);
  const double cosaz = std::cos(azel[0]);
  posp[0] = std::asin(std::sin(pos[0]) * std::cos(ap) + std::cos(pos[0]) * sinap * cosaz);
  // Beyond a pole the plain arcsine would give the wrong side, so the longitude is reflected. From
  // latitude 80 degrees looking north with ap = 12 degrees, tan 12 = 0.213 exceeds tan 10 = 0.176,
  // and the point lies at latitude 88 on the opposite meridian.
  if ((pos[0] > 70.0 * D2R && tanap * cosaz > std::tan(PI / 2.0 - pos[0])) ||
      (pos[0] < -70.0 * D2R && -tanap * cosaz > std::tan(PI / 2.0 + pos[0]))) {
    posp[1] = pos[1] + PI - std::asin(sinap * std::sin(azel[0]) / std::cos(posp[0]));
  } else {
    posp[1] = pos[1] + std::asin(sinap * std::sin(azel[0]) / std::cos(posp[0]));
  }
  return 1.0 / std::sqrt(1.0 - rp * rp);
}

// Saastamoinen delay in metres from a standard atmosphere, with humi as relative humidity from 0
// to 1. Heights outside -100 to 10000 m and satellites not above the horizon give 0; heights just
// below sea level count as 0.
double tropmodel(split_time_t, const double* pos, const double* azel, double humi) {
  if (pos[2] < -100.0 || pos[2] > 1e4 || azel[1] <= 0) return 0.0;
  const double hgt = pos[2] < 0.0 ? 0.0 : pos[2];
  const double pres = 1013.25 * std::pow(1.0 - 2.2557e-5 * hgt, 5.2568);
  const double temp = 15.0 - 6.5e-3 * hgt + 273.16;
  const double e = 6.108 * humi * std::exp((17.15 * temp - 4684.0) / (temp - 38.45));
  const double z = PI / 2.0 - azel[1];
  // Overhead at sea level and latitude 45 degrees the dry part is about 2.31 m; humi 0.7 adds a
  // wet part of about 0.12 m.
  const double trph = 0.0022768 * pres /
                      (1.0 - 0.00266 * std::cos(2.0 * pos[0]) - 0.00028 * hgt / 1e3) / std::cos(z);
  const double trpw = 0.002277 * (1255.0 / temp + 0.05) * e / std::cos(z);
  return trph + trpw;
}

double mapf(double el, double a, double b, double c) {
  const double sinel = std::sin(el);
  return (1.0 + a / (1.0 + b / (1.0 + c))) / (sinel + (a / (sinel + b / (sinel + c))));
}

// The nodes are 15, 30, 45, 60 and 75 degrees, with the end values held outside. Latitude 40 gives
// i = 2 and takes 1/3 of coef[1] and 2/3 of coef[2]. A southern latitude must lose its sign first,
// as nmf does, or it gets coef[0].
double interpc(const double coef[5], double lat) {
  const int i = static_cast<int>(lat / 15.0);
  if (i < 1) return coef[0];
  if (i > 4) return coef[4];
  return coef[i - 1] * (1.0 - lat / 15.0 + i) + coef[i] * (lat / 15.0 - i);
}

// var needs 19 values for 0 to 90 degrees; from 90 on the last is held. An angle of 12 gives a =
// 2.4 and blends 0.6 of var[2] with 0.4 of var[3].
double interpvar(double ang, const double* var) {
  const double a = ang / 5.0;
  const int i = static_cast<int>(a);
  if (i < 0) return var[0];
  if (i >= 18) return var[18];
  return var[i] * (1.0 - a + i) + var[i + 1] * (a - i);
}

double nmf(split_time_t time, const double* pos, const double* azel, double* mapfw) {
  const double el = azel[1];
  const double lat = pos[0] * R2D;
  const double hgt = pos[2];
  if (el <= 0.0) {
    if (mapfw) *mapfw = 0.0;
    return 0.0;
  }
  // Phase of the year counted from day 28, shifted by half a year in the south, where the seasons
  // are reversed.
  const double y = (time2doy(time) - 28.0) / 365.25 + (lat < 0.0 ? 0.5 : 0.0);
  const double cosy = std::cos(2.0 * PI * y);
  const double alat = std::fabs(lat);
  double ah[3], aw[3];
  for (int k = 0; k < 3; ++k) {
    ah[k] = interpc(kHydroAverage[k], alat) - interpc(kHydroAmplitude[k], alat) * cosy;
    aw[k] = interpc(kWet[k], alat);
  }
  // Height correction, proportional to kilometres, for the hydrostatic factor only; the wet one is
  // written without it.
  const double dm = (1.0 / std::sin(el) -
                     mapf(el, kHeightCorrection[0], kHeightCorrection[1], kHeightCorrection[2])) *
                    hgt / 1e3;
  if (mapfw) *mapfw = mapf(el, aw[0], aw[1], aw[2]);
  return mapf(el, ah[0], ah[1], ah[2]) + dm;
}

// Returns the hydrostatic factor and puts the wet one in mapfw, which may be null. Both are 0
// outside -1000 to 20000 m, and nmf does the same for a satellite not above the horizon.
double tropmapf(split_time_t time, const double* pos, const double* azel, double* mapfw) {
  trace(4, "tropmapf: pos=%10.6f %11.6f %6.1f azel=%5.1f %4.1f\n", pos[0] * R2D, pos[1] * R2D,
        pos[2], azel[0] * R2D, azel[1] * R2D);
  if (pos[2] < -1000.0 || pos[2] > 20000.0) {
    if (mapfw) *mapfw = 0.0;
    return 0.0;
  }
  return nmf(time, pos, azel, mapfw);
}

// Fills f with l, l', F, D and Omega in radians for t in Julian centuries. The first table column
// is in degrees, the others in arc-seconds per power of t, hence the factor 3600.
void ast_args(double t, double* f) {
  constexpr double fc[][5] = {{134.96340251, 1717915923.2178, 31.8792, 0.051635, -0.00024470},
                              {357.52910918, 129596581.0481, -0.5532, 0.000136, -0.00001149},
                              {93.27209062, 1739527262.8478, -12.7512, -0.001037, 0.00000417},
                              {297.85019547, 1602961601.2090, -6.3706, 0.006593, -0.00003169},
                              {125.04455501, -6962890.2665, 7.4722, 0.00764261, 0.0}};
  double tt[4];
  tt[0] = t;
  for (int i = 1; i < 4; ++i) tt[i] = tt[i - 1] * t;
  for (int i = 0; i < 5; ++i) {
    f[i] = fc[i][0] * 3600.0;
    for (int j = 0; j < 4; ++j) f[i] += fc[i][j + 1] * tt[j];
    // fmod keeps the sign, so f[4], whose rate is negative, is about -6.26 at t = 0.25. The series
    // here take only sines and cosines of these angles.
    f[i] = std::fmod(f[i] * AS2R, 2.0 * PI);
  }
}

void nut_iau1980(double t, const double* f, double* dpsi, double* deps) {
  *dpsi = *deps = 0.0;
  for (const NutationTerm& n : kNutation) {
    const double ang = n.l * f[0] + n.lp * f[1] + n.F * f[2] + n.D * f[3] + n.om * f[4];
    *dpsi += (n.A + n.Ap * t) * std::sin(ang);
    *deps += (n.B + n.Bp * t) * std::cos(ang);
  }
  *dpsi *= 1e-4 * AS2R;
  *deps *= 1e-4 * AS2R;
}

// Builds U = W Rz(gast) N P: precession, nutation, Earth rotation, then polar motion. erpv gives
// the pole offsets in radians and UT1-UTC in seconds; gmst may be null.
void eci2ecef(split_time_t tutc, const double* erpv, double* U, double* gmst) {
  trace(3, "eci2ecef: tutc=%s\n", time_str(tutc, 3));
  EciCache& cache = eci_cache();
  // A call within 0.01 s of the last computed epoch copies the stored result and skips the
  // 106-term series.
  if (std::fabs(timediff(tutc, cache.time)) < 0.01) {
    std::memcpy(U, cache.U, sizeof cache.U);
    if (gmst) *gmst = cache.gmst;
    return;
  }
  const double t = tt_centuries(tutc);
  const double t2 = t * t, t3 = t2 * t;
  double f[5];
  ast_args(t, f);

  const double eps = (84381.448 - 46.8150 * t - 0.00059 * t2 + 0.001813 * t3) * AS2R;
  double R1[9], R2[9], R3[9], R[9], P[9], N[9], W[9], NP[9];
  precession(t, P);

  double dpsi, deps;
  nut_iau1980(t, f, &dpsi, &deps);
  Rx(-eps - deps, R1);
  Rz(-dpsi, R2);
  Rx(eps, R3);
  mul3(R1, R2, R);
  mul3(R, R3, N);

  const double gmst_ = utc2gmst(tutc, erpv[2]);
  // Apparent sidereal time is the mean plus the equation of the equinoxes. The rotation uses gast,
  // while the caller receives the mean value.
  double gast = gmst_ + dpsi * std::cos(eps);
  gast += (0.00264 * std::sin(f[4]) + 0.000063 * std::sin(2.0 * f[4])) * AS2R;

  Ry(-erpv[0], R1);
  Rx(-erpv[1], R2);
  mul3(R1, R2, W);
  Rz(gast, R1);
  mul3(N, P, NP);
  mul3(R1, NP, R);
  double Urow[9];
  mul3(W, R, Urow);
  // Out in the library's column-major layout.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) U[i + 3 * j] = Urow[3 * i + j];
  }
  if (gmst) *gmst = gmst_;
  trace(5, "gmst=%.12f gast=%.12f\n", gmst_, gast);
  trace_matrix3("P=\n", P);
  trace_matrix3("N=\n", N);
  trace_matrix3("W=\n", W);
  trace_matrix3("U=\n", Urow);

  cache.time = tutc;
  std::memcpy(cache.U, U, sizeof cache.U);
  cache.gmst = gmst_;
}

// Short series giving positions in metres on the mean equator and equinox of date; a null output
// skips that body. The Sun's ecliptic latitude is taken as zero.
void sunmoonpos_eci(split_time_t tut, double* rsun, double* rmoon) {
  trace(3, "sunmoonpos_eci: tut=%s\n", time_str(tut, 3));
  const double t = timediff(tut, epoch2time(kJ2000)) / 86400.0 / 36525.0;
  double f[5];
  ast_args(t, f);
  const double eps = 23.439291 - 0.0130042 * t;
  const double sine = std::sin(eps * D2R), cose = std::cos(eps * D2R);
  if (rsun) {
    const double Ms = 357.5277233 + 35999.05034 * t;
    const double ls = 280.460 + 36000.770 * t + 1.914666471 * std::sin(Ms * D2R) +
                      0.019994643 * std::sin(2.0 * Ms * D2R);
    const double rs = 149597870691.0 * (1.000140612 - 0.016708617 * std::cos(Ms * D2R) -
                                        0.000139589 * std::cos(2.0 * Ms * D2R));
    const double sinl = std::sin(ls * D2R), cosl = std::cos(ls * D2R);
    rsun[0] = rs * cosl;
    rsun[1] = rs * cose * sinl;
    rsun[2] = rs * sine * sinl;
    trace(5, "rsun =%.3f %.3f %.3f\n", rsun[0], rsun[1], rsun[2]);
  }
  if (rmoon) {
    const double lm = 218.32 + 481267.883 * t + 6.29 * std::sin(f[0]) -
                      1.27 * std::sin(f[0] - 2.0 * f[3]) + 0.66 * std::sin(2.0 * f[3]) +
                      0.21 * std::sin(2.0 * f[0]) - 0.19 * std::sin(f[1]) -
                      0.11 * std::sin(2.0 * f[2]);
    const double pm = 5.13 * std::sin(f[2]) + 0.28 * std::sin(f[0] + f[2]) -
                      0.28 * std::sin(f[2] - f[0]) - 0.17 * std::sin(f[2] - 2.0 * f[3]);
    // Distance from the horizontal parallax: the constant 0.9508 degrees alone gives about 384400
    // km.
    const double rm =
        RE_WGS84 /
        std::sin((0.9508 + 0.0518 * std::cos(f[0]) + 0.0095 * std::cos(f[0] - 2.0 * f[3]) +
                  0.0078 * std::cos(2.0 * f[3]) + 0.0028 * std::cos(2.0 * f[0])) *
                 D2R);
    const double sinl = std::sin(lm * D2R), cosl = std::cos(lm * D2R);
    const double sinp = std::sin(pm * D2R), cosp = std::cos(pm * D2R);
    rmoon[0] = rm * cosp * cosl;
    rmoon[1] = rm * (cose * cosp * sinl - sine * sinp);
    rmoon[2] = rm * (sine * cosp * sinl + cose * sinp);
    trace(5, "rmoon=%.3f %.3f %.3f\n", rmoon[0], rmoon[1], rmoon[2]);
  }
}

// The series run on UT1, made by adding erpv[2], while eci2ecef takes UTC and passes the same
// offset on to the sidereal time itself.
void sunmoonpos(split_time_t tutc, const double* erpv, double* rsun, double* rmoon, double* gmst) {
  trace(3, "sunmoonpos: tutc=%s\n", time_str(tutc, 3));
  const split_time_t tut = timeadd(tutc, erpv[2]);
  double rs[3], rm[3], U[9], P[9], gmst_;
  sunmoonpos_eci(tut, rsun ? rs : nullptr, rmoon ? rm : nullptr);
  eci2ecef(tutc, erpv, U, &gmst_);
  // The series give the mean equator and equinox of date: back to J2000 axes before U, which
  // precesses them again.
  precession(tt_centuries(tutc), P);
  double back[3];
  if (rsun) {
    mulv3T(P, rs, back);
    matmul("NN", 3, 1, 3, 1.0, U, back, 0.0, rsun);
  }
  if (rmoon) {
    mulv3T(P, rm, back);
    matmul("NN", 3, 1, 3, 1.0, U, back, 0.0, rmoon);
  }
  if (gmst) *gmst = gmst_;
}

// dant[i] is minus the offset projected on the line of sight, plus the variation by zenith angle
// when opt is nonzero. del adds to each offset, both as east, north, up: 0.1 m up with a satellite
// overhead gives -0.1 m.
void antmodel(const pcv_t* pcv, const double* del, const double* azel, int opt, double* dant) {
  trace(4, "antmodel: azel=%6.1f %4.1f opt=%d\n", azel[0] * R2D, azel[1] * R2D, opt);
  const double cosel = std::cos(azel[1]);
  const double e[3] = {std::sin(azel[0]) * cosel, std::cos(azel[0]) * cosel, std::sin(azel[1])};
  for (int i = 0; i < NFREQ; ++i) {
    double off[3];
    for (int j = 0; j < 3; ++j) off[j] = pcv->off[i][j] + del[j];
    dant[i] = -dot(off, e, 3) + (opt ? interpvar(90.0 - azel[1] * R2D, pcv->var[i]) : 0.0);
  }
  trace(5, "antmodel: dant=%6.3f %6.3f\n", dant[0], dant[1]);
}

// Here the table is read per degree of nadir angle: 7.5 degrees becomes 37.5 and lands halfway
// between var[7] and var[8]. From 18 degrees on var[18] is used.
void antmodel_s(const pcv_t* pcv, double nadir, double* dant) {
  trace(4, "antmodel_s: nadir=%6.1f\n", nadir * R2D);
  // interpvar spaces its points 5 degrees apart.
  for (int i = 0; i < NFREQ; ++i) dant[i] = interpvar(nadir * R2D * 5.0, pcv->var[i]);
  trace(5, "antmodel_s: dant=%6.3f %6.3f\n", dant[0], dant[1]);
}

// Smooths code with carrier phase in place, per receiver, satellite and frequency. Records of a
// satellite must come in time order, since each builds on the slot left by the one before, and ns
// must be at least 1. Codes are zeroed until ns samples have been gathered since the start or the
// last flagged slip.
void csmooth(obs_t* obs, int ns) {
  trace(3, "csmooth: nobs=%d,ns=%d\n", obs->n, ns);
  struct Slot {
    double smoothed = 0.0;
    double last_l = 0.0;
    int count = 0;
  };
  Slot slots[2][MAXSAT][NFREQ];
  for (int i = 0; i < obs->n; ++i) {
    gnss_obs_rec_t& o = obs->data[i];
    if (o.sat < 1 || o.sat > MAXSAT || o.rcv < 1 || o.rcv > 2) continue;
    for (int f = 0; f < NFREQ; ++f) {
      if (o.P[f] == 0.0 || o.L[f] == 0.0) continue;
      Slot& s = slots[o.rcv - 1][o.sat - 1][f];
      if (o.LLI[f]) s.count = 0;
      if (s.count == 0) {
        s.smoothed = o.P[f];
      } else {
        // The previous value is carried forward by the phase change in metres and weighted against
        // the new code: with ns = 4, a code of 104 and a prediction of 100 give 26 + 75 = 101.
        s.smoothed = o.P[f] / ns + (s.smoothed + lam_carr[f] * (o.L[f] - s.last_l)) * (ns - 1) / ns;
      }
      if (++s.count < ns) {
        o.P[f] = 0.0;
      } else {
        o.P[f] = s.smoothed;
      }
      s.last_l = o.L[f];
    }
  }
}

// Phase wind-up in cycles from Earth-fixed satellite and receiver positions. phw is read as well
// as written, so it must hold the previous value for this satellite, or a start such as 0. It
// stays unchanged when a needed direction has zero length.
void windupcorr(split_time_t time, const double* rs, const double* rr, double* phw) {
  trace(4, "windupcorr: time=%s\n", time_str(time, 0));
  const double erpv[5] = {};
  double rsun[3], r[3], pos[3], E[9];
  sunmoonpos(gpst2utc(time), erpv, rsun, nullptr, nullptr);
  double ek[3], ezs[3], ess[3], eys[3], exs[3];
  for (int i = 0; i < 3; ++i) r[i] = rr[i] - rs[i];
  if (!normv3(r, ek)) return;
  for (int i = 0; i < 3; ++i) r[i] = -rs[i];
  if (!normv3(r, ezs)) return;
  for (int i = 0; i < 3; ++i) r[i] = rsun[i] - rs[i];
  if (!normv3(r, ess)) return;
  cross3(ezs, ess, r);
  if (!normv3(r, eys)) return;
  cross3(eys, ezs, exs);

  ecef2pos(rr, pos);
  xyz2enu(pos, E);
  const double exr[3] = {E[1], E[4], E[7]};     // north
  const double eyr[3] = {-E[0], -E[3], -E[6]};  // west
  double eks[3], ekr[3], ds[3], dr[3], drs[3];
  cross3(ek, eys, eks);
  cross3(ek, eyr, ekr);
  const double kxs = dot(ek, exs, 3), kxr = dot(ek, exr, 3);
  for (int i = 0; i < 3; ++i) {
    ds[i] = exs[i] - ek[i] * kxs - eks[i];
    dr[i] = exr[i] - ek[i] * kxr + ekr[i];
  }
  double cosp = dot(ds, dr, 3) / norm(ds, 3) / norm(dr, 3);
  // Rounding can push the ratio just beyond 1, where acos returns NaN.
  cosp = std::clamp(cosp, -1.0, 1.0);
  double ph = std::acos(cosp) / 2.0 / PI;
  cross3(ds, dr, drs);
  // The sign follows the turn about the line of sight. Whole cycles are then added to stay nearest
  // the old value: with 2.9 before and ph = -0.2, floor(3.1 + 0.5) = 3 gives 2.8.
  if (dot(ek, drs, 3) < 0.0) ph = -ph;
  *phw = ph + std::floor(*phw - ph + 0.5);
}

}  // namespace qz::gnss
