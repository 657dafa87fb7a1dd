/*
 * Turns the caller's record into an epoch in the library's axes and units. The IMU decoders pick
 * and scale channels by the model's configuration, apart from decode_imu, which copies them. The
 * GNSS decoders share one routine and differ in the velocity noise they give it and in the last
 * position they remember, so a fix seen by one does not make another refuse it.
 */
#include "libs/inclino/input/decoders.h"

#include "libs/inclino/input/units.h"

namespace qz::inclino {
namespace {

using Eigen::Vector3d;

void map_axes(const tilt_data_double& in, CLCData& epoch, const TiltMeasureCfg& cfg) {
  epoch.imutime = in.imutime;
  for (int k = 0; k < 3; ++k) {
    // The shaft names the source channel for each output axis: with shaft {1, 0, 2}, acc x comes
    // from imu[0 + 1] and gyro x from imu[3 + 1].
    epoch.acc[k] = in.imu[cfg.acc_shaft[k]] * cfg.acc_mult[k];
    epoch.gyro[k] = in.imu[3 + cfg.gyo_shaft[k]] * cfg.gyo_mult[k];
  }
}

std::int32_t status_of(std::int32_t state) {
  // Receiver codes become GGA ones, so 11 becomes 4, while a receiver's own 4 becomes 1. Codes
  // without a case pass unchanged.
  switch (state) {
    case 4:
      return kSingle;
    case 5:
      return kDifferential;
    case 6:
      return kRtkFloat;
    case 11:
      return kRtkFixed;
    default:
      return state;
  }
}

Vector3d reported_velocity_std(const tilt_data_double& in) {
  // Kept between 0.1 and 2, so that a reported 0 does not become a variance of zero.
  return Vector3d(in.vel_std).cwiseMax(0.1).cwiseMin(2);
}

Decoded decode_gnss(const tilt_data_double& in, const Vector3d& velocity_std, Vector3d& last,
                    CLCData& epoch) {
  const Vector3d position(in.lat, in.lon, in.hgt);
  // The comparison is exact, so a record that repeats the last fix is not counted as a new one.
  // Refusal comes before the epoch is touched.
  if (position == Vector3d::Zero() || position == last) return kRefused;
  last = epoch.pos = position;
  epoch.gpstime = in.gpstime;
  epoch.week = in.week;
  epoch.vel = Vector3d(in.vel);
  epoch.status = status_of(in.state);
  epoch.nsat = in.nsat;
  epoch.hdop = in.hdop;
  epoch.rod = in.rod;
  epoch.bgnss = true;

  // The floors are in metres; latitude and longitude are then divided by the earth's radius to
  // match the radians of pos.
  Vector3d position_std = Vector3d(in.pos_std).cwiseMax(Vector3d(0.01, 0.01, 0.015));
  position_std.head<2>() /= kEarthRadius;
  // Velocity comes first, as in R's layout, and the deviations are squared into variances.
  epoch.R.diagonal() << velocity_std.cwiseAbs2(), position_std.cwiseAbs2();
  return kGnssDecoded;
}

}  // namespace

Decoded decode_imu(const tilt_data_double& in, CLCData& epoch) {
  epoch.imutime = in.imutime;
  epoch.acc = Vector3d(in.imu);
  epoch.gyro = Vector3d(in.imu + 3);
  epoch.imuConvert();
  return kImuDecoded;
}

Decoded decode_imu2(const tilt_data_double& in, CLCData& epoch, const TiltMeasureCfg& cfg) {
  map_axes(in, epoch, cfg);
  epoch.rod = in.rod;
  return kImuDecoded;
}

Decoded decode_imu3(const tilt_data_double& in, CLCData& epoch, const TiltMeasureCfg& cfg,
                    const Vector3d& accbias) {
  map_axes(in, epoch, cfg);
  // The bias is taken off after scaling, so it must be in m/s² along the mapped axes.
  epoch.acc -= accbias;
  return kImuDecoded;
}

Decoded GnssDecoders::decode_gnss_BD990(const tilt_data_double& in, CLCData& epoch) {
  return decode_gnss(in, {0.25, 0.25, 0.3}, last_BD990_, epoch);
}

Decoded GnssDecoders::decode_gnss_UB4B0(const tilt_data_double& in, CLCData& epoch) {
  return decode_gnss(in, reported_velocity_std(in), last_UB4B0_, epoch);
}

Decoded GnssDecoders::decode_gnss_UM4B0(const tilt_data_double& in, CLCData& epoch) {
  return decode_gnss(in, reported_velocity_std(in), last_UM4B0_, epoch);
}

}  // namespace qz::inclino
