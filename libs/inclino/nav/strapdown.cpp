/*
 * Integrates gyro and accelerometer increments into attitude, velocity and position in
 * east-north-up axes, with latitude and longitude in radians. Init sets a consistent starting
 * state, Update advances it one step, and Lever then derives the velocity and position at an
 * offset point without changing the main solution. The earth model supplies the radii, rotation
 * rates and gravity, and must be refreshed before the position-rate matrix is rebuilt.
 */
#include "libs/inclino/nav/strapdown.h"

#include <cmath>

#include "libs/gnss/common/basics.h"

namespace qz::inclino {

// Units build on one another, so deg, arc_min and arc_sec must be declared in that order. A degree
// per hour is an arc-second per second, and a root hour is sqrt(3600) = 60 root seconds.
NavConstants::NavConstants(double Re, double f, double wie, double g0)
    : equatorial_radius(Re),
      flattening(f),
      gravity0(g0),
      earth_rate(wie),
      milli_g(g0 * 0.001),
      micro_g(g0 * 1e-6),
      deg(3.14159265358979 / 180),
      arc_min(deg / 60),
      arc_sec(arc_min / 60),
      hour(3600),
      ppm(1e-6),
      ppm_per_rt_hour(ppm / 60),
      deg_per_hour(arc_sec),
      deg_per_rt_hour(deg / 60),
      deg_per_hour_per_rt_hour(arc_sec / 60),
      ug_per_rt_hour(micro_g / 60),
      ug_per_rt_hz(micro_g),
      per_rt_hour(1.0 / 60),
      per_rt_hour2(1.0 / 60),
      deg_per_hour_per_rt_hour2(arc_sec / 60) {}

const NavConstants nav_consts(6378137, 0.0033528131778969143, 7.2921151467e-5, 9.80665);

// The g given here lasts only until UpdatePV, which recomputes gravity from nav_consts.
EarthModel::EarthModel(double a_, double f_, double g)
    : a(a_),
      b((1 - f_) * a_),
      f(f_),
      e(std::sqrt(a * a - b * b) / a),
      e2(e * e),
      wie(nav_consts.earth_rate),
      g_n(0, 0, -g) {}

void EarthModel::UpdatePV(const Vector3d& pos, const Vector3d& vel) {
  sin_lat = std::sin(pos[0]);
  sin_lat2 = sin_lat * sin_lat;
  sin_lat4 = sin_lat2 * sin_lat2;
  cos_lat = std::cos(pos[0]);
  tan_lat = sin_lat / cos_lat;
  const double q = 1 - e2 * sin_lat2, sq = std::sqrt(q);
  rm_h = (1 - e2) * a / q / sq + pos[2];
  rn_h = a / sq + pos[2];
  cl_rn_h = cos_lat * rn_h;
  inv_rm_h = 1 / rm_h;
  inv_rn_h = 1 / rn_h;
  inv_cl_rn_h = 1 / cl_rn_h;
  w_ie = {0, wie * cos_lat, wie * sin_lat};
  const double g =
      nav_consts.gravity0 * (1 + 0.00527094 * sin_lat2 + 2.32718e-5 * sin_lat4) - 3.086e-6 * pos[2];
  g_n = {0, 0, -g};
  w_en = {-vel[1] / rm_h, vel[0] / rn_h, vel[0] / rn_h * tan_lat};
  w_in = w_ie + w_en;
  // w_ie + w_in equals twice the earth rate plus the transport rate, so this adds the Coriolis and
  // centripetal terms to gravity.
  g_cc = g_n - (w_ie + w_in).cross(vel);
}

StrapdownNav::StrapdownNav()
    : earth(nav_consts.equatorial_radius, nav_consts.flattening, nav_consts.gravity0) {}

StrapdownNav::StrapdownNav(const Vector3d& att_, const Vector3d& vel_, const Vector3d& pos_,
                           const Vector3d& gyro_bias_, const Vector3d& acc_bias_,
                           const Vector3d& lever_, double t)
    : StrapdownNav() {
  Init(att_, vel_, pos_, gyro_bias_, acc_bias_, lever_, t);
}

void StrapdownNav::update_pos_rate_mat() {
  pos_rate_mat << 0, 1 / earth.rm_h, 0, 1 / earth.cl_rn_h, 0, 0, 0, 0, 1;
}

void StrapdownNav::Init(const Vector3d& att_, const Vector3d& vel_, const Vector3d& pos_,
                        const Vector3d& gyro_bias_, const Vector3d& acc_bias_,
                        const Vector3d& lever_, double t) {
  time = t;
  att = att_;
  vel = vel_;
  pos = pos_;
  gyro_bias = gyro_bias_;
  acc_bias = acc_bias_;
  lever = lever_;
  quat = a2qua(att);
  dcm = a2mat(att);
  earth.UpdatePV(pos, vel);
  // Assumes no acceleration at the start, so the specific force just balances gravity; UpdatePV
  // must have run.
  f_nav = -earth.g_n;
  lever_delay = 0;
  acc_nav.setZero();
  w_eb.setZero();
  w_nb.setZero();
  vel_lever.setZero();
  pos_lever.setZero();
  update_pos_rate_mat();
  pos_rate = pos_rate_mat * vel;
  pos_rate_dcm = pos_rate_mat * dcm;
  w_ib = dcm.transpose() * earth.w_in;
  f_body = dcm.transpose() * f_nav;
}

void StrapdownNav::Init2(const Vector3d& att_, const Vector3d& vel_, const Vector3d& pos_,
                         const Vector3d& lever_, double t) {
  Init(att_, vel_, pos_, Vector3d::Zero(), Vector3d::Zero(), lever_, t);
}

// Removes the biases from the caller's wm and vm in place, so the same increments must not be
// passed twice. The earth terms are taken at mid-step, extrapolated with the previous
// acceleration. ts must not be zero.
void StrapdownNav::Update(Vector3d& wm, Vector3d& vm, double ts, double t) {
  time = t;
  wm -= gyro_bias * ts;
  vm -= acc_bias * ts;
  const Vector3d vel_half = vel + acc_nav * ts / 2;
  const Vector3d pos_half = pos + pos_rate_mat * vel_half * ts / 2;
  earth.UpdatePV(pos_half, vel_half);
  w_ib = wm / ts;
  f_body = vm / ts;
  w_eb = w_ib - dcm.transpose() * earth.w_ie;
  w_nb = w_ib - (dcm * rv2m(wm / 2)).transpose() * earth.w_in;
  f_nav = qmulv(quat, f_body);
  acc_nav = rotv(-earth.w_in * ts / 2, f_nav) + earth.g_cc;
  const Vector3d vel1 = vel + acc_nav * ts;
  update_pos_rate_mat();
  // Uses the mean of old and new velocity, so vel is replaced only afterwards: climbing at 2 and
  // then 4 m/s over 0.5 s adds 3 * 0.5 = 1.5 m.
  pos_rate = pos_rate_mat * (vel + vel1) / 2;
  pos += pos_rate * ts;
  vel = vel1;
  // The quaternion carries the attitude; att and dcm are rebuilt from it so that all three agree.
  quat = qupdt2(quat, wm, earth.w_in * ts);
  att = q2att(quat);
  dcm = q2mat(quat);
}

// Adds the velocity due to rotation about the lever, given in body axes, and extrapolates over
// lever_delay seconds. Call it after Update, whose rates and matrices it uses.
void StrapdownNav::Lever() {
  lever_rate_mat = dcm * askew(w_eb);
  pos_rate_dcm = pos_rate_mat * dcm;
  pos_rate = pos_rate_mat * vel;
  vel_lever = vel + lever_rate_mat * lever + acc_nav * lever_delay;
  pos_lever = pos + pos_rate_dcm * lever + pos_rate * lever_delay;
}

// Gives the east, north, up offset from pos0 to pos1, in the local axes at pos0.
Vector3d diffpos(const Vector3d& pos0, const Vector3d& pos1) {
  Vector3d r0, r1, enu;
  gnss::pos2ecef(pos0.data(), r0.data());
  gnss::pos2ecef(pos1.data(), r1.data());
  const Vector3d d = r1 - r0;
  gnss::ecef2enu(pos0.data(), d.data(), enu.data());
  return enu;
}

Vector3d difpos_b(const Vector3d& pos0, const Vector3d& pos1, const Vector3d& att) {
  return a2mat(att).transpose() * diffpos(pos0, pos1);
}

}  // namespace qz::inclino
