/*
 * Converts between ECEF and geodetic positions, rotates vectors and covariances into and out of
 * the local east, north, up frame, and derives range, azimuth, elevation and dilution of
 * precision. The rotations share the matrix of xyz2enu. For a satellite the usual path is geodist
 * for the unit vector, satazel for its angles, then dops over the angles of all satellites.
 */
#include <cmath>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {
namespace {

constexpr double kE2 = FE_WGS84 * (2.0 - FE_WGS84);
constexpr double kHeightTolerance = 1e-4;  // m
constexpr double kOnAxis = 1e-12;          // m^2

}  // namespace

// Iterates on z, the height of the point above the place where its ellipsoid normal meets the
// polar axis. Once z moves by less than 0.1 mm, sqrt(r2 + z * z) is the length of the normal from
// axis to point, and taking off v leaves the height.
void ecef2pos(const double* r, double* pos) {
  const double r2 = dot(r, r, 2);
  double zk = 0.0;
  double z = r[2];
  double v = RE_WGS84;
  // Tests first, so that the axis and the centre take no step and NaN ends the loop.
  while (std::fabs(z - zk) >= kHeightTolerance) {
    zk = z;
    const double sinp = z / std::sqrt(r2 + z * z);
    v = RE_WGS84 / std::sqrt(1.0 - (kE2 * sinp) * sinp);
    z = r[2] + (v * kE2) * sinp;
  }
  // Within 1e-6 m of the axis longitude has no meaning and is set to 0. The earth's centre comes
  // out with height exactly -RE_WGS84, which satazel tests for.
  pos[0] = r2 > kOnAxis ? std::atan(z / std::sqrt(r2)) : (r[2] > 0.0 ? PI / 2.0 : -PI / 2.0);
  pos[1] = r2 > kOnAxis ? std::atan2(r[1], r[0]) : 0.0;
  pos[2] = std::sqrt(r2 + z * z) - v;
}

void pos2ecef(const double* pos, double* r) {
  const double sinp = std::sin(pos[0]);
  const double cosp = std::cos(pos[0]);
  const double sinl = std::sin(pos[1]);
  const double cosl = std::cos(pos[1]);
  const double v = RE_WGS84 / std::sqrt(1.0 - kE2 * sinp * sinp);
  r[0] = (v + pos[2]) * cosp * cosl;
  r[1] = (v + pos[2]) * cosp * sinl;
  r[2] = (v * (1.0 - kE2) + pos[2]) * sinp;
}

void xyz2enu(const double* pos, double* E) {
  const double sinp = std::sin(pos[0]);
  const double cosp = std::cos(pos[0]);
  const double sinl = std::sin(pos[1]);
  const double cosl = std::cos(pos[1]);
  // Column-major storage puts the east row at 0, 3, 6, north at 1, 4, 7 and up at 2, 5, 8.
  E[0] = -sinl;
  E[3] = cosl;
  E[6] = 0.0;
  E[1] = -sinp * cosl;
  E[4] = -sinp * sinl;
  E[7] = cosp;
  E[2] = cosp * cosl;
  E[5] = cosp * sinl;
  E[8] = sinp;
}

void ecef2enu(const double* pos, const double* r, double* e) {
  double E[9];
  xyz2enu(pos, E);
  matmul("NN", 3, 1, 3, 1.0, E, r, 0.0, e);
}

void enu2ecef(const double* pos, const double* e, double* r) {
  double E[9];
  xyz2enu(pos, E);
  // The matrix is orthogonal, so its transpose is its inverse.
  matmul("TN", 3, 1, 3, 1.0, E, e, 0.0, r);
}

void covenu(const double* pos, const double* P, double* Q) {
  double E[9];
  double EP[9];
  xyz2enu(pos, E);
  matmul("NN", 3, 3, 3, 1.0, E, P, 0.0, EP);
  matmul("NT", 3, 3, 3, 1.0, EP, E, 0.0, Q);
}

void covecef(const double* pos, const double* Q, double* P) {
  double E[9];
  double EQ[9];
  xyz2enu(pos, E);
  matmul("TN", 3, 3, 3, 1.0, E, Q, 0.0, EQ);
  matmul("NN", 3, 3, 3, 1.0, EQ, E, 0.0, P);
}

double geodist(const double* rs, const double* rr, double* e) {
  if (norm(rs, 3) < RE_WGS84) return -1.0;
  for (int i = 0; i < 3; ++i) e[i] = rs[i] - rr[i];
  const double r = norm(e, 3);
  for (int i = 0; i < 3; ++i) e[i] /= r;
  // The added term accounts for the earth's rotation during signal travel: rs = (2e7, 0, 0) and rr
  // = (0, 6378137, 0) give about 31 m. The vector e stays that of the unrotated positions.
  return r + OMGE * (rs[0] * rr[1] - rs[1] * rr[0]) / CLIGHT;
}

double satazel(const double* pos, const double* e, double* azel) {
  double az = 0.0;
  double el = PI / 2.0;
  if (pos[2] > -RE_WGS84) {
    double enu[3];
    ecef2enu(pos, e, enu);
    // The azimuth runs clockwise from north, so due west is -PI/2 from atan2 and becomes 3PI/2.
    // Close to the zenith it is set to 0. The elevation relies on e having unit length.
    az = dot(enu, enu, 2) < 1e-12 ? 0.0 : std::atan2(enu[0], enu[1]);
    if (az < 0.0) az += 2.0 * PI;
    el = std::asin(enu[2]);
  }
  if (azel) {
    azel[0] = az;
    azel[1] = el;
  }
  return el;
}

void dops(int ns, const double* azel, double elmin, double* dop) {
  for (int i = 0; i < 4; ++i) dop[i] = 0.0;
  Matrix H = mat(4, MAXSAT);
  int n = 0;
  for (int i = 0; i < ns && i < MAXSAT; ++i) {
    if (azel[1 + i * 2] < elmin || azel[1 + i * 2] <= 0.0) continue;
    const double cosel = std::cos(azel[1 + i * 2]);
    const double sinel = std::sin(azel[1 + i * 2]);
    H[4 * n] = cosel * std::sin(azel[i * 2]);
    H[1 + 4 * n] = cosel * std::cos(azel[i * 2]);
    H[2 + 4 * n] = sinel;
    H[3 + 4 * n++] = 1.0;
  }
  // Three coordinates and the clock are four unknowns; with fewer satellites the zeros set at the
  // start stand as the result.
  if (n < 4) return;
  double Q[16];
  matmul("NT", 4, 4, n, 1.0, H.get(), H.get(), 0.0, Q);
  if (matinv(Q, 4) != 0) return;
  const auto root = [](double sum) { return sum >= 0.0 ? std::sqrt(sum) : 0.0; };
  // The diagonal 0, 5, 10, 15 holds the east, north, up and clock variances, giving GDOP, PDOP,
  // HDOP and VDOP in turn.
  dop[0] = root(Q[0] + Q[5] + Q[10] + Q[15]);
  dop[1] = root(Q[0] + Q[5] + Q[10]);
  dop[2] = root(Q[0] + Q[5]);
  dop[3] = root(Q[10]);
}

}  // namespace qz::gnss
