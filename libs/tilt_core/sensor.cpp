/*
 * Scales the integer fields of the current input to physical units and measures time on a clock
 * that restarts each week.
 */
#include "libs/tilt_core/sensor.h"

namespace qz::tilt {
namespace {

constexpr std::int64_t kWeekMs = 604'800'000;
constexpr float kLongestStep = 0.1f;

}  // namespace

vec3 SENSOR_STRUCT::stored_gyro_bias() const {
  return triple(_survey.gyro_bias[0], _survey.gyro_bias[1], _survey.gyro_bias[2]) * 0.001f *
         kRadPerDeg;
}

vec3 SENSOR_STRUCT::stored_acc_bias() const {
  return triple(_survey.acc_bias[0], _survey.acc_bias[1], _survey.acc_bias[2]) * 0.001f;
}

Eigen::Vector3d SENSOR_STRUCT::position() const {
  return {_gps.lat * 1e-7, _gps.lon * 1e-7, _gps.alt * 0.001};
}

Matrix3f SENSOR_STRUCT::pole_rotation(const vec3& att) const {
  const float alpha = radians(_survey.inst_att[0] * 0.001f);
  const float beta = radians(_survey.inst_att[1] * 0.001f);
  Matrix3f body;
  body.from_euler(radians(att[0]), radians(att[1]), radians(att[2]));
  // Small-angle form, with the angles for sines and 1 for cosines, so it is close to a rotation
  // only while the installation angles are small.
  return body * Matrix3f{{1, 0, beta}, {0, 1, -alpha}, {-beta, alpha, 1}};
}

vec3 SENSOR_STRUCT::pole_attitude(const vec3& att) const {
  vec3 euler;
  pole_rotation(att).to_euler(&euler[0], &euler[1], &euler[2]);
  return euler;
}

std::uint32_t SENSOR_STRUCT::ms_since(std::uint32_t time) const {
  // Signed and 64 bits wide, so that a wrap shows as negative: from 604799900 to 100 is
  // -604799800, and adding a week gives 200.
  const std::int64_t difference = (std::int64_t{_imu.time_gps_ms} - time) % kWeekMs;
  return difference < 0 ? difference + kWeekMs : difference;
}

std::int32_t SENSOR_STRUCT::signed_ms_since(std::uint32_t time) const {
  const std::int64_t elapsed = ms_since(time);
  // A time 200 ms ahead comes back as 604799800, over half a week, and becomes -200.
  return elapsed > kWeekMs / 2 ? elapsed - kWeekMs : elapsed;
}

float SENSOR_STRUCT::step_since(std::uint32_t time) const {
  // A time just ahead counts as almost a week and so also ends at the limit.
  return constrain_float(ms_since(time) * 0.001f, 0, kLongestStep);
}

}  // namespace qz::tilt
