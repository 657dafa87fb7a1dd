// The estimator's cycle, its alignment, its watchdog and the strapdown integration.

#include "libs/tilt_core/kf15_estimator.h"

#include "libs/tilt_core/math/statistics.h"

namespace qz::tilt {
namespace {

constexpr float kEarthRate = 7.2722e-5f;
constexpr float kRotatingRate = 10;       // degrees/s
constexpr float kManeuverSpread = 0.3f;   // m/s
constexpr float kLeavingSpeed = 0.3f;     // m/s, ends a standstill
constexpr float kImplausibleSpeed = 10;   // m/s
constexpr float kSteepestAlignment = 60;  // degrees
constexpr std::int32_t kLongestReceptionMs = 2000;
constexpr std::uint32_t kOverRangeHoldMs = 1000;
constexpr std::int32_t kManeuverAfterOverRange = 400;  // samples

}  // namespace

// Leaves the navigator and the covariance as they are; `initial_alignment` sets those. Clearing
// `self_out` puts the estimator back in the race.
void KF15_ESTIMATOR::Deinit() {
  self_out = false;
  init_done = kWaiting;
  overrange_flag = false;
  overrange_count = 0;
  maneuver_count = 0;
  innov_sum = 0;
  innov.setZero();
}

void KF15_ESTIMATOR::estimator_update() {
  // Tested before the alignment below, so a broken navigator can be aligned afresh within the same
  // call.
  if (att.hasNaN() || vel.hasNaN() || pos.hasNaN()) request_reset();

  DT = sensor.step_since(last_imu_time);
  last_imu_time = sensor._imu.time_gps_ms;
  gyro_meas = sensor.gyro() * kRadPerDeg;
  accel_meas = sensor.accel() * kGravity;
  noRotating_count = rotating() ? 0 : noRotating_count + 1;
  // `speed_std` still dates from an earlier sample here, because `take_epoch` runs further down.
  maneuver_count = speed_std > kManeuverSpread ? maneuver_count + 1 : 0;

  // Must run even for an estimator that is out of the race, as it keeps the speed statistics and
  // the time of the last epoch current.
  const bool new_epoch = take_epoch();
  if (new_epoch && ready_to_align()) {
    initial_alignment(sensor.qekf_att[0], sensor.qekf_att[1], init_yaw);
  }
  if (init_done > kWaiting && sensor.rtk_fixed() && sensor._gps.gspeed > kMovingSpeed) {
    // Added on each IMU sample, not once per epoch, so an innovation goes on counting until the
    // next one replaces it.
    innov_sum += horizontal_innovation();
  }

  if (self_out) return;
  // Until it is aligned, the estimator reports the tilt from the QEKF's attitude.
  if (init_done <= kWaiting) return level(sensor.qekf_att);
  // A reset requested in here doesn't cut this sample short; the waiting state takes hold at the
  // next one.
  reset_poll();
  if (sensor.zupt) return;

  strapdown_update();
  time_up_data();
  // The limit is a heading deviation of one degree.
  if (!reInit && P(kHeading, kHeading) < sq(radians(1))) re_initial_alignment();
  if (!new_epoch || sensor._gps.fixtype == kNoFix) return;

  pos_gain_matrix();
  correct_pos_states();
  pos_meas_update();
  if (init_done == kFinal) inst_est_update();
  error_compute();
  pk_constrain();
}

// Whether this sample brings an epoch that is new and not ahead of the IMU's clock.
bool KF15_ESTIMATOR::take_epoch() {
  // An epoch stays in the sensor record over several IMU samples; its time of week tells whether
  // it has been seen.
  if (sensor._gps.itow == last_rtk_time) return false;
  last_rtk_time = sensor._gps.itow;

  // A ring of 20 speeds. The alignment empties it, so until 20 epochs have come in, zeros take
  // part in the statistics.
  speed_buf[sb_count] = sensor._gps.gspeed;
  sb_count = (sb_count + 1) % speed_buf.size();
  speed_std = stat_std_f32(speed_buf);
  max_vel = stat_max_f32(speed_buf).value;
  min_vel = stat_min_f32(speed_buf).value;

  pos_meas = sensor.position();
  pos_meas.head<2>() *= kRadiansPerDegree;

  GPS_DELAY = sensor.signed_ms_since(sensor._gps.itow) * 0.001f;
  // An epoch from the future is dropped for good, as its time is already noted above. Its speed
  // still counts.
  if (GPS_DELAY < 0) return false;
  // This model's own filter delays its samples.
  if (sensor.IMU_TYPE == 16460) GPS_DELAY = std::max(GPS_DELAY - 0.02f, 0.0f);
  return true;
}

// Looks at the first two gyro axes only, so a spin about the third doesn't count.
bool KF15_ESTIMATOR::rotating() const {
  return degrees(gyro_meas.head<2>().norm()) > kRotatingRate;
}

// Asks for movement and rotation together with an RTK fix. The epoch must be fresh, because its
// position is paired with the attitude of the current sample.
bool KF15_ESTIMATOR::ready_to_align() const {
  const GPS_STRUCT& gps = sensor._gps;
  const auto reception_ms = static_cast<std::int32_t>(gps.revc_time_ms - gps.pps_time_ms);
  return init_done == kWaiting && sensor.rtk_fixed() &&
         std::abs(reception_ms) < kLongestReceptionMs && GPS_DELAY < kOldestEpoch &&
         (sensor.qekf_att.head<2>().array().abs() < kSteepestAlignment).all() &&
         gps.gspeed > kMovingSpeed && rotating();
}

void KF15_ESTIMATOR::initial_alignment(float init_roll, float init_pitch, float yaw) {
  // Has to come first: it sets the state back to waiting, which would undo the next line.
  Deinit();
  init_done = kAligned;
  reInit = false;

  const vec3 euler = vec3(init_roll, init_pitch, yaw) * kRadPerDeg;
  att2cnb(euler, cnb);
  att2qua(euler, quat);
  vel = sensor.velocity();
  pos = pos_meas;
  // The earth's rotation in north, east, down. At 45 degrees north it is about 5.14e-5 rad/s north
  // and as much upwards, hence the minus.
  wie_n = kEarthRate * vec3(std::cos(pos[0]), 0, -std::sin(pos[0]));

  // A calibration estimates the bias from nothing. Otherwise the online bias is preferred, and all
  // zeros there mean that the stored one is used.
  if (sensor.calibrating()) {
    eb.setZero();
  } else if (to_vector3(sensor.online_bias) == Vector3f{}) {
    eb = sensor.stored_gyro_bias();
  } else {
    eb = sensor.online_bias * kRadPerDeg;
  }
  db = sensor.stored_acc_bias() * kGravity;
  gs = as = vec3::Zero();

  initial_covariance();
  RK_p.setConstant(1e-4f);
  bpk.setOnes();

  speed_buf = {};
  sb_count = 0;
  buf_ptr = 0;
  // 5 is the step from which `inst_est_update` moves on to 25.
  calib_percent = sensor.calibrating() ? 5 : 0;
}

float KF15_ESTIMATOR::gyro_range() const {
  switch (sensor.IMU_TYPE) {
    case 16460:
      return 420;
    case 42652:
      return 495;
    case 426521000:
      return 980;
    default:
      return 500;
  }
}

void KF15_ESTIMATOR::reset_poll() {
  if (sensor._gps.fixtype != kNoFix) {
    // Between 0.1 and 0.3 m/s the count neither grows nor restarts, so noise in the speed doesn't
    // end a standstill.
    if (sensor._gps.gspeed < kMovingSpeed) ++zupt_count;
    if (sensor._gps.gspeed > kLeavingSpeed) zupt_count = 0;
  }

  if ((sensor.gyro().array().abs() > gyro_range()).any()) {
    overrange_flag = true;
    ++overrange_count;
    last_overrange_time = sensor._imu.time_gps_ms;
  } else if (sensor.ms_since(last_overrange_time) > kOverRangeHoldMs) {
    overrange_count = 0;
    if (maneuver_count > kManeuverAfterOverRange && horizontal_innovation() < kSettledInnovation) {
      overrange_flag = false;
    }
  }

  // Before the heading has converged, losing the RTK fix forces a restart; afterwards the
  // estimator carries on without it.
  const bool fix_lost_early = !reInit && !sensor.rtk_fixed();
  const bool diverged = init_done >= kProvisional && (vel.array().abs() > kImplausibleSpeed).any();
  if (overrange_count != 0 || fix_lost_early || diverged) request_reset();
}

// Changes only the stage and the command word. The sensor record is shared, so the request is
// visible beyond this estimator.
void KF15_ESTIMATOR::request_reset() {
  init_done = kWaiting;
  sensor._survey.st = kRestartWhenStill;
}

// Takes out the scale error before the bias: with a scale error of 0.01, a reading of 1.01 becomes
// 1 minus the bias.
vec3 KF15_ESTIMATOR::body_rate() const { return vec3(gyro_meas.array() / (1 + gs.array())) - eb; }

vec3 KF15_ESTIMATOR::specific_force() const {
  return vec3(accel_meas.array() / (1 + as.array())) - db;
}

void KF15_ESTIMATOR::strapdown_update() {
  const vec3 transport_rate = vec3(vel[1], -vel[0], -vel[1] * std::tan(pos[0])) / kMeanRadius;
  const vec3 rate = body_rate() - cnb.transpose() * (wie_n + transport_rate);

  const vec3 previous_vel = vel;
  // At rest the accelerometer senses the support, -9.79 along down, and adding gravity brings the
  // sum to zero. `cnb` is still the attitude at the start of the step.
  vel += (cnb * specific_force() + vec3(0, 0, kGravity)) * DT;
  // The mean of the old and new velocity, in double because a metre is only about 1.6e-7 radians
  // of latitude.
  const Eigen::Vector3d way = (vel + previous_vel).cast<double>() / 2 * DT;
  pos[0] += way[0] / (pos[2] + RN);
  pos[1] += way[1] / ((pos[2] + RE) * std::cos(pos[0]));
  pos[2] -= way[2];

  // Without rotation there is no axis to divide out, so the quaternion stays.
  if (const float magnitude = rate.norm(); magnitude > 0) {
    quat = (quat * quat_vec(Eigen::AngleAxisf(magnitude * DT, rate / magnitude))).normalized();
  }
  q2cnb(quat, cnb);
  cnb2attDEG(cnb, att);
  level(att);

  // `buf_ptr` ends up on the slot to write next, so the newest attitude lies just before it.
  att_buf.row(buf_ptr) = att;
  buf_ptr = (buf_ptr + 1) % att_buf.rows();
}

void KF15_ESTIMATOR::level(const vec3& imu_attitude) {
  att_l = sensor.pole_attitude(imu_attitude);
  const float roll = att_l[0], pitch = att_l[1];
  // The angle between pole and vertical: with no pitch and a roll of 30 degrees it is 30.
  titlt = degrees(safe_asin(root_sum_sq2(std::sin(pitch), std::cos(pitch) * std::sin(roll))));
}

std::int32_t KF15_ESTIMATOR::epoch_lag() const {
  const float period_us = truncated<std::uint16_t>(DT * 1e6f);
  // After a repeated time stamp the period is 0: the conversion saturates.
  return std::max(truncated<std::int32_t>(GPS_DELAY * 1e6f / period_us), 0);
}

// A lag of 0 is the newest attitude, and lags outside 0 to 99 are clamped. Adding the size keeps
// the index from going negative: with `buf_ptr` at 2, a lag of 5 reads row 96.
vec3 KF15_ESTIMATOR::attitude_at(std::int32_t lag) const {
  const int size = att_buf.rows();
  return att_buf.row((buf_ptr - 1 - std::clamp(lag, 0, size - 1) + size) % size);
}

void KF15_ESTIMATOR::error_compute() {
  const Vector3f pole = sensor.pole_rotation(attitude_at(epoch_lag() - 1)) *
                        Vector3f{0, 0, sensor._survey.len * 0.001f};
  pos_corr = sensor.position();
  const double metres_per_degree = kRadiansPerDegree * (kMeanRadius + float(pos_corr[2]));
  // Longitude goes first, since its cosine needs the antenna's latitude, which the next line
  // changes.
  pos_corr[1] += pole.y / metres_per_degree / std::cos(pos_corr[0] * kRadiansPerDegree);
  pos_corr[0] += pole.x / metres_per_degree;
  // The pole vector points down to the tip: an upright pole of 1.8 m lowers the height by 1.8.
  pos_corr[2] -= pole.z;
}

}  // namespace qz::tilt
