#pragma once

#include <cstdint>

#include "libs/tilt_core/math/arrays.h"
#include "libs/tilt_core/records.h"

namespace qz::tilt {

// The current input, and what the filters publish to each other.
struct SENSOR_STRUCT {
  IMU_STRUCT _imu{};
  GPS_STRUCT _gps{};
  SURVEY_STRUCT _survey{};
  std::uint32_t IMU_TYPE = 16460;

  // From the attitude filter.
  vec3 qekf_att = vec3::Zero();     // degrees
  bool zupt = false;                // still for over a second
  float imu_lp[6]{};                // the filtered accelerometer, then the filtered gyro
  float att_lp[3]{};                // roll and pitch from the filtered accelerometer, degrees
  vec3 online_bias = vec3::Zero();  // of the gyro while still, degrees/s

  vec3 gyro() const { return triple(_imu.gyro[0], _imu.gyro[1], _imu.gyro[2]); }
  vec3 accel() const { return triple(_imu.accel[0], _imu.accel[1], _imu.accel[2]); }
  bool rtk_fixed() const { return _gps.fixtype == kRtkFixed; }
  bool calibrating() const { return _survey.st == kStartCalibration; }

  // In rad/s and in g.
  vec3 stored_gyro_bias() const;
  vec3 stored_acc_bias() const;
  // Of the antenna: in the body frame (m), on the earth (degrees and m), and north, east, down.
  vec3 lever_arm() const {
    return triple(_survey.gps_pos_x, _survey.gps_pos_y, _survey.gps_pos_z) * 0.001f;
  }
  Eigen::Vector3d position() const;
  vec3 velocity() const { return triple(_gps.vn, _gps.ve, _gps.vd); }

  // The IMU's attitude, in degrees, turned by the installation angles into the pole's.
  Matrix3f pole_rotation(const vec3& att) const;
  vec3 pole_attitude(const vec3& att) const;  // radians

  // From a time of week to the IMU's, across the end of the week. A time that is still to come lies
  // almost a week back for the first, and is negative for the second.
  std::uint32_t ms_since(std::uint32_t time) const;
  std::int32_t signed_ms_since(std::uint32_t time) const;
  // In seconds, at most 0.1.
  float step_since(std::uint32_t time) const;

 private:
  // By value: the fields of a packed record cannot be bound to references.
  static vec3 triple(float x, float y, float z) { return {x, y, z}; }
};

}  // namespace qz::tilt
