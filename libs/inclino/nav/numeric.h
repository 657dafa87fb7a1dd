// The tilt library's small numeric helpers on plain arrays. Matrices here are row-major (element
// (i, j) of an n x m matrix at i·m + j); the geodetic, coordinate and GPS-time routines are the
// GNSS library's (column-major, WGS 84), which serve this library as they are.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "libs/gnss/common/basics.h"

namespace qz::inclino {

using gnss::ecef2enu;
using gnss::ecef2pos;
using gnss::enu2ecef;
using gnss::epoch2time;
using gnss::gpst2time;
using gnss::gpst2utc;
using gnss::pos2ecef;
using gnss::split_time_t;
using gnss::time2epoch;
using gnss::time2gpst;
using gnss::timeadd;
using gnss::timediff;
using gnss::xyz2enu;

// At least `bytes` bytes of zeros; null, with a notice, when there is no memory for them.
std::unique_ptr<double[]> alloc_zeroed(int bytes);
int sign(double a, double eps);
double range(double a, double lo, double hi);
// 0 when both are within the machine epsilon of 0.
double atan2Ex(double y, double x);

// The first index from which `pat` matches `s` (a match may run off its end); strlen(s) when
// none, 0 for an empty or shorter `s`.
int checkstr(const char* s, const char* pat);
// "%lf/%lf/%lf %lf:%lf:%lf" from n characters at pos; two-digit years, seconds rounded up. 0, or
// -1 for text that does not hold all six.
int str2time(const char* s, int pos, int n, split_time_t* t);
// The epoch with n decimals of the second, in a buffer shared by every call; cut to fit.
const char* time2str(const double* ep, int n);
double getHMS(double hhmmss, double* ep);
double getPOS_rad(double lat_ddmm, double lon_dddmm, double h, double* pos);

// 99999.9 for no values. Types: 0 mean, 1 sample deviation, 2 root mean square, then for the
// sequence form 3 the minimum (at most 0), 4 the maximum (at least 0), 5 the largest magnitude.
double GetAveStdRMS(const double* v, int n, int type);
double GetAveStd(std::span<const double> v, int type);
double GetAveStd(std::span<const std::array<double, 30>> v, int index, int type);
double Mmean(const double* v, int n);

void Madd(double* A, const double* B, int n, int m);
void Maddn(const double* A, const double* B, double* Z, int n, int m);
void Mmin(double* A, const double* B, int n, int m);
void Mminn(const double* A, const double* B, double* Z, int n, int m);
void Mmul(double* A, int n, int m, double s);
void Mmuln(const double* A, int n, int m, double s, double* B);
void Mmulnm(const double* A, const double* B, int n, int m, int k, double* Z);
void Mmulnm31(const double* A, const double* b, double* c);
void Mmulnm33(const double* A, const double* B, double* Z);
void Mtn(const double* A, int n, int m, double* B);
void Mt(double* A, int n, int m);
void Mequalm(const double* A, int n, int m, double* B);
void Mequal(double* A, int n, int m, double v);
void Munit(double* A, int n);
// 1.0, or 0.0 for a singular matrix (with a message), which is then left as it was.
double Minv(double* A, int n);
double Minvn(const double* A, int n, double* B);
double Mdet(const double* A, int n);
double Mrem(const double* A, int i, int j, int n);
// Eigenvalues on the diagonal of the symmetric A, eigenvectors in the columns of V; 1, or -1 after
// more than jt rotations.
int jacobi_eigen(double* A, int n, double* V, double eps, int jt);

// North-east-down attitude (roll, pitch, yaw).
void a2mat_ned(const double* att, double* Cnb);
void m2att_ned(const double* Cnb, double* att);
void m2qua_ned(const double* Cnb, double* q);
void q2rv(const double* q, double* rv);
void m2rv(const double* Cnb, double* rv);

// The standard deviations of latitude, longitude (degrees) and height in ECEF.
void Var_XYZ2BLH(const double* pos_deg, const double* std, double* out);

}  // namespace qz::inclino
