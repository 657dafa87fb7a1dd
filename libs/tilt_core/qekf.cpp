/*
 * Estimates attitude from the gyro and the accelerometer, with the gyro bias as part of the state.
 * ZUPT_detector filters each sample and decides whether the unit is still, QEKF_BIAS_CALIB
 * averages the filtered gyro while it is, and QEAHRSUpdate integrates the rate, pulls roll and
 * pitch towards gravity and publishes the angles. In P the first three states are the attitude
 * error in the navigation frame, the last three the bias.
 */
#include "libs/tilt_core/qekf.h"

#include "libs/tilt_core/math/statistics.h"

namespace qz::tilt {
namespace {

constexpr float kStillSpread = 0.05f;  // g, and degrees/s
constexpr float kStillRate = 4;        // degrees/s
constexpr float kStillSpeed = 0.1f;    // m/s
constexpr std::uint32_t kStillAfterMs = 1000;
constexpr std::uint32_t kRunsBeforeBias = 600;
constexpr std::uint32_t kRunsPerBiasSample = 200;
constexpr float kGyroRange = 450;  // degrees/s
constexpr float kGyroNoise = radians(0.02f);
constexpr float kAccelNoise = 0.003f;      // g
constexpr float kGravityTolerance = 0.1f;  // g

// A level unit at rest reads (0, 0, -1), hence the signs: roll and pitch both come out as 0.
float roll_of(const Vector3f& accel) { return std::atan2(-accel.y, -accel.z); }
float pitch_of(const Vector3f& accel) {
  return std::atan2(accel.x, root_sum_sq2(accel.y, accel.z));
}

template <typename Matrix>
Matrix symmetric(const Matrix& m) {
  return (m + m.transpose()) / 2;
}

}  // namespace

void QEKF::ZUPT_detector() {
  const Vector3f gyro = gyro_lp.apply(to_vector3(sensor.gyro()));
  const Vector3f accel = accel_lp.apply(to_vector3(sensor.accel()));
  const float filtered[] = {accel.x, accel.y, accel.z, gyro.x, gyro.y, gyro.z};
  std::ranges::copy(filtered, sensor.imu_lp);
  sensor.att_lp[0] = degrees(roll_of(accel));
  sensor.att_lp[1] = degrees(pitch_of(accel));

  bool still = (sensor.gyro().array().abs() < kStillRate).all() &&
               !(sensor._gps.fixtype != kNoFix && sensor._gps.gspeed > kStillSpeed);
  for (std::size_t row = 0; row < imu_buff.size(); ++row) {
    // Stored before the spread is tested, so that the windows stay complete even after an earlier
    // channel has ruled out stillness.
    imu_buff[row][index] = filtered[row];
    still = still && stat_std_f32(imu_buff[row]) < kStillSpread;
  }
  index = (index + 1) % kWindow;

  if (!still) last_dynamical_time = sensor._imu.time_gps_ms;
  sensor.zupt = sensor.ms_since(last_dynamical_time) > kStillAfterMs;
}

void QEKF::QEKF_BIAS_CALIB() {
  // run_count advances in QEAHRSUpdate, so the bias stays zero until that has run 600 times; from
  // then on every 200th run gives a sample if the unit is still.
  if (run_count < kRunsBeforeBias) {
    sensor.online_bias.setZero();
  } else if (sensor.zupt && run_count % kRunsPerBiasSample == 0) {
    ++bias_count;
    for (int i = 0; i < 3; ++i) sensor.online_bias[i] = bias_buf[i].apply(sensor.imu_lp[3 + i]);
  }
}

void QEKF::QEAHRSInit() {
  qnb.from_euler(roll_of(accel_lp.output), pitch_of(accel_lp.output), 0);
  P.setZero();
  P.diagonal() << sq(radians(0.5f)), sq(radians(0.5f)), 0, sq(radians(0.1f)), sq(radians(0.1f)),
      sq(radians(0.01f));
  eb = sensor.stored_gyro_bias();
  qekf_init = true;
  need_reset = false;
}

void QEKF::QEAHRSUpdate() {
  ++run_count;
  if (!qekf_init) QEAHRSInit();
  if ((sensor.gyro().array().abs() > kGyroRange).any()) need_reset = true;
  if (need_reset && sensor.zupt) QEAHRSInit();

  const Vector3f online_bias = to_vector3(sensor.online_bias);
  // The average replaces the filter's own bias only when it has changed; in between, correct()
  // goes on refining eb.
  if (online_bias != last_bias) eb = sensor.online_bias * kRadPerDeg;
  last_bias = online_bias;

  const float dt = sensor.step_since(last_time);
  last_time = sensor._imu.time_gps_ms;
  const vec3 rate = sensor.gyro() * kRadPerDeg - eb;
  // A still unit is not turned, which keeps any bias left in the rate out of the heading. A NaN
  // would stay in the quaternion.
  if (!sensor.zupt && rate.allFinite()) qnb.rotate(to_vector3(rate * dt));
  qnb.normalize();

  Matrix3f rotation;
  qnb.rotation_matrix(rotation);
  predict(to_mat3(rotation), dt);
  correct(to_mat3(rotation));

  vec3 euler;
  qnb.to_euler(euler[0], euler[1], euler[2]);
  if (euler[2] < 0) euler[2] += 2 * kPi;
  sensor.qekf_att = euler * kDegPerRad;
}

void QEKF::predict(const mat3& to_navigation, float dt) {
  Covariance F = Covariance::Identity();
  F.topRightCorner<3, 3>() = -to_navigation * dt;
  P = symmetric<Covariance>(F * P * F.transpose());
  P.diagonal().head<3>().array() += sq(kGyroNoise * dt);
}

void QEKF::correct(const mat3& to_navigation) {
  const float magnitude = sensor.accel().norm();
  // Rejects zero, infinity and NaN, which would spoil the division below and then the state.
  if (!std::isnormal(magnitude)) return;

  const mat3 to_body = to_navigation.transpose();
  // Zero when the attitude agrees with gravity: for a level unit, (0, 0, -1) plus (0, 0, 1).
  const vec3 residual = sensor.accel() / magnitude + to_body.col(2);
  // The further a sample is from 1 g, the less it says about the vertical.
  const float excess = std::abs(magnitude - 1);
  // At 1.05 g the deviation is 0.003, at 1.3 g it is 0.3 before squaring.
  const float noise = sq(excess < kGravityTolerance ? kAccelNoise : excess);

  fixmat::Matrix<float, 3, 6> H = decltype(H)::Zero();
  // The third column is zero: gravity says nothing about the heading.
  H.leftCols<3>() = -to_body * skew(vec3::UnitZ());
  mat3 inverse;
  invert3x3(H * P * H.transpose() + noise * mat3::Identity(), inverse);
  const fixmat::Matrix<float, 6, 3> K = P * H.transpose() * inverse;
  P = symmetric<Covariance>((Covariance::Identity() - K * H) * P);
  pk_constrain();

  const fixmat::Matrix<float, 6, 1> error = K * residual;
  if (!need_reset) eb += error.tail<3>();
  // The heading component is left out, as correlations in P can make it nonzero. The error is
  // turned into body axes, in which the gyro increments are applied too.
  qnb.rotate(to_vector3(to_body * vec3(error[0], error[1], 0)));
  qnb.normalize();
}

void QEKF::pk_constrain() {
  constexpr float kLeast[] = {0.02f, 0.02f, 0.1f, 0.001f, 0.001f, 0.001f};  // degrees, degrees/s
  constexpr float kMostAboutZ = 60;
  // The floors keep the gain from dying away as P shrinks.
  for (int i = 0; i < 6; ++i) P(i, i) = std::max(P(i, i), sq(radians(kLeast[i])));
  for (const int i : {2, 5}) P(i, i) = std::min(P(i, i), sq(radians(kMostAboutZ)));
}

}  // namespace qz::tilt
