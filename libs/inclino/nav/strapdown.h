// The Earth model and the strapdown navigator, in east, north, up.
#pragma once

#include "libs/inclino/nav/attitude.h"

namespace qz::inclino {

// Physical and unit constants; one instance, built at load.
struct NavConstants {
  NavConstants(double Re, double f, double wie, double g0);

  double equatorial_radius, flattening, gravity0, earth_rate;
  double milli_g, micro_g, deg, arc_min, arc_sec, hour, ppm, ppm_per_rt_hour, deg_per_hour,
      deg_per_rt_hour, deg_per_hour_per_rt_hour, ug_per_rt_hour, ug_per_rt_hz, per_rt_hour,
      per_rt_hour2, deg_per_hour_per_rt_hour2;
};

extern const NavConstants nav_consts;

// The Earth at one position and velocity.
struct EarthModel {
  EarthModel(double a, double f, double g);

  // pos = (latitude, longitude, height), vel = (east, north, up).
  void UpdatePV(const Vector3d& pos, const Vector3d& vel);
  void UpdateP(const Vector3d& pos) { UpdatePV(pos, Vector3d::Zero()); }

  double a, b, f, e, e2, wie;
  double sin_lat = 0, sin_lat2 = 0, sin_lat4 = 0, cos_lat = 0, tan_lat = 0;
  double rm_h = 0, rn_h = 0, cl_rn_h = 0, inv_rm_h = 0, inv_rn_h = 0, inv_cl_rn_h = 0;
  Vector3d w_ie = Vector3d::Zero(), w_en = Vector3d::Zero(), w_in = Vector3d::Zero();
  Vector3d g_n, g_cc = Vector3d::Zero();
};

// One strapdown solution; a plain value without heap memory, so that copies are cheap.
struct StrapdownNav {
  StrapdownNav();
  StrapdownNav(const Vector3d& att, const Vector3d& vel, const Vector3d& pos,
               const Vector3d& gyro_bias, const Vector3d& acc_bias, const Vector3d& lever,
               double t);

  void Init(const Vector3d& att, const Vector3d& vel, const Vector3d& pos,
            const Vector3d& gyro_bias, const Vector3d& acc_bias, const Vector3d& lever, double t);
  void Init2(const Vector3d& att, const Vector3d& vel, const Vector3d& pos, const Vector3d& lever,
             double t);
  // One step with the angle increment wm (rad) and the velocity increment vm (m/s) over ts > 0
  // seconds. Both are corrected for the biases in place.
  void Update(Vector3d& wm, Vector3d& vm, double ts, double t);
  // The velocity and position at the end of the lever arm.
  void Lever();

  double time = 0;
  EarthModel earth;
  double lever_delay = 0;
  Quaterniond quat = Quaterniond::Identity();
  Matrix3d dcm = Matrix3d::Identity();  // Cnb
  Vector3d att = Vector3d::Zero(), vel = Vector3d::Zero(), pos = Vector3d::Zero();
  Vector3d vel_lever = Vector3d::Zero(), pos_lever = Vector3d::Zero();
  Vector3d gyro_bias = Vector3d::Zero(), acc_bias = Vector3d::Zero(), lever = Vector3d::Zero();
  Vector3d f_nav = Vector3d::Zero(), acc_nav = Vector3d::Zero();
  Vector3d w_eb = Vector3d::Zero(), w_ib = Vector3d::Zero(), w_nb = Vector3d::Zero();
  Vector3d f_body = Vector3d::Zero();
  Matrix3d pos_rate_mat = Matrix3d::Zero();
  Vector3d pos_rate = Vector3d::Zero();
  Matrix3d pos_rate_dcm = Matrix3d::Zero(), lever_rate_mat = Matrix3d::Zero();

 private:
  void update_pos_rate_mat();
};

// East, north and up of pos1 from pos0, in metres; and the same in the body frame of att.
Vector3d diffpos(const Vector3d& pos0, const Vector3d& pos1);
Vector3d difpos_b(const Vector3d& pos0, const Vector3d& pos1, const Vector3d& att);

}  // namespace qz::inclino
