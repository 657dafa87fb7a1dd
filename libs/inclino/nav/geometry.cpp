/*
 * Turns an attitude into the pole's lean and tip offset, and carries the uncertainty along.
 * cal_tiltcomp_var takes the angles of cal_tiltangle, in degrees, and the deviations of
 * cal_tiltangle_var, in radians; the first pair starts with the tilt, the second with the
 * direction. cal_enulever_enu gives an offset that lever_compen can add to a geodetic position.
 */
#include "libs/inclino/nav/geometry.h"

#include <cmath>
#include <numbers>

#include "libs/gnss/common/basics.h"
#include "libs/inclino/nav/attitude.h"
#include "libs/inclino/nav/strapdown.h"

namespace qz::inclino {
namespace {

constexpr double kWgsA = 6378137;
constexpr double kWgsE2 = 0.006694379990141316;
constexpr double kWgsA1mE2 = 6335439.3272928195;
constexpr double kUpright = 1e-12;  // horizontal length of the unit pole axis

}  // namespace

Vector2d cal_tiltangle(const Vector3d& att) {
  const Vector3d u = a2mat(att).col(2);
  // North, east, down. With roll 10° and the rest zero, u is (sin 10°, 0, cos 10°), so the tilt is
  // 10° and the direction 90°.
  const Vector3d v(u[1], u[0], -u[2]);
  return Vector2d(std::atan2(std::hypot(v[0], v[1]), -v[2]), std::atan2(v[1], v[0])) /
         nav_consts.deg;
}

Vector2d cal_tiltangle_var(const Vector3d& att, const Vector3d& sigma) {
  const double st = std::sin(att[0]), ct = std::cos(att[0]);
  const double sg = std::sin(att[1]), cg = std::cos(att[1]);
  const double sp = std::sin(att[2]), cp = std::cos(att[2]);
  const double o = sg * cp + st * cg * sp, r = sg * sp - st * cg * cp, w = ct * cg;
  // Derivatives of the body z axis (o east, r north, w up) by pitch, roll and yaw. Yaw turns the
  // axis without tilting it: its share of d_dir is -1 and of d_tilt 0.
  const Vector3d d_o(ct * cg * sp, cg * cp - st * sg * sp, -r);
  const Vector3d d_r(-ct * cg * cp, cg * sp + st * sg * cp, o);
  const Vector3d d_w(-st * cg, -ct * sg, 0);
  const double rho2 = o * o + r * r, rho = std::sqrt(rho2);
  // The division by rho2 further down would blow up as the axis nears the vertical.
  if (rho < kUpright) {
    // The tilt grows with either level angle alike, in every direction.
    const double level = std::sqrt((sigma[0] * sigma[0] + sigma[1] * sigma[1]) / 2);
    return {std::numbers::pi, level};
  }
  const Vector3d d_dir = (d_o * r - o * d_r) / rho2;
  const Vector3d d_rho = (o * d_o + r * d_r) / rho;
  const Vector3d d_tilt = (w * d_rho - rho * d_w) / (rho2 + w * w);
  return {std::sqrt(d_dir.cwiseProduct(sigma).squaredNorm()),
          std::sqrt(d_tilt.cwiseProduct(sigma).squaredNorm())};
}

Vector3d cal_tiltcomp_var(const Vector2d& angle_deg, const Vector2d& sigma, double L) {
  constexpr double kDeg = 0.017453292519943278;
  const double th = angle_deg[0] * kDeg, psi = angle_deg[1] * kDeg;
  const double s2p = std::pow(std::sin(psi), 2), c2p = std::pow(std::cos(psi), 2);
  const double s2t = std::pow(std::sin(th), 2), c2t = std::pow(std::cos(th), 2);
  const double vp = sigma[0] * sigma[0], vt = sigma[1] * sigma[1];
  // For tilt 30°, direction 90°, σ (0.01, 0.02) and L = 2 this gives about 0.035 east, 0.01 north
  // and 0.02 up.
  return {L * std::sqrt(c2p * s2t * vp + s2p * c2t * vt),
          L * std::sqrt(s2p * s2t * vp + c2p * c2t * vt), L * std::sqrt(s2t * vt)};
}

Vector3d cal_enulever_enu(const Vector3d& att, const Vector3d& lever_b) {
  return a2mat(att) * lever_b;
}

Vector3d cal_enulever_ned(const Vector3d& att, const Vector3d& lever_b) {
  const double st = std::sin(att[0]), ct = std::cos(att[0]);
  const double sg = std::sin(att[1]), cg = std::cos(att[1]);
  const double sp = std::sin(att[2]), cp = std::cos(att[2]);
  Matrix3d Rx, Ry, Rz, S;
  Rx << 1, 0, 0, 0, ct, st, 0, -st, ct;
  Ry << cg, 0, -sg, 0, 1, 0, sg, 0, cg;
  Rz << cp, sp, 0, -sp, cp, 0, 0, 0, 1;
  // Swaps east and north and negates up: (1, 2, 3) becomes (2, 1, -3).
  S << 0, 1, 0, 1, 0, 0, 0, 0, -1;
  return S * (Rx * Ry * Rz).transpose() * lever_b;
}

Vector3d lever_compen(const Vector3d& pos, const Vector3d& enu, int mode) {
  if (mode == 1) {
    const double s = std::sin(pos[0]), c = std::cos(pos[0]);
    const double q = 1 - kWgsE2 * s * s;
    // RN is the prime-vertical radius and RM the meridian one. On the equator at height 0, 63.354
    // m north adds about 1e-5 rad. The division by c needs a latitude away from the poles.
    const double RN = kWgsA / std::sqrt(q), RM = kWgsA1mE2 / (q * std::sqrt(q));
    return {pos[0] + enu[1] / (RM + pos[2]), pos[1] + enu[0] / ((RN + pos[2]) * c),
            pos[2] + enu[2]};
  }
  if (mode == 0) {
    Vector3d r, d, out;
    gnss::pos2ecef(pos.data(), r.data());
    gnss::enu2ecef(pos.data(), enu.data(), d.data());
    r += d;
    gnss::ecef2pos(r.data(), out.data());
    return out;
  }
  return pos;
}

}  // namespace qz::inclino
