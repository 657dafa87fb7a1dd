/*
 * Each call of prc runs one epoch through a fixed order: judge stillness, level, integrate the
 * gyros, match the movement with a fixed GNSS position, and output the attitude. Levelling sets an
 * arbitrary heading of zero and a reference time; heading() later finds the angle between that
 * frame and north. The history of marked IMU epochs links the two, since a GNSS position is
 * compared with the movement predicted for the same time. State decides which steps run, and
 * nothing is output before levelling.
 */
#include "libs/inclino/tilt/align_sp.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "libs/inclino/navkit/ins.h"

namespace qz::inclino {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

constexpr std::size_t kStaticWindow = 10;
constexpr double kStaticStd = 0.025;  // of the specific force's norm, m/s²
constexpr double kLevelAfter = 0.2;   // s of stillness
constexpr double kSameTime = 0.02;    // s
constexpr double kMinMovement = 0.2;  // m of horizontal antenna movement
// Goes out unchanged for roll, pitch and yaw; it is not worked out from the data.
constexpr double kReportedStd = 0.0523598775598299;

}  // namespace

static Matrix3d rpy2cbn(const Vector3d& rpy) {
  Matrix3d C;
  ins_rpy2cbn(rpy.data(), C.data());
  return C;
}

static Matrix3d rv2dcm(const Vector3d& rv) {
  Matrix3d C;
  ins_rv2dcm(rv.data(), C.data());
  return C;
}

// Hands the judgement of stillness to the caller for good: nothing here turns the detector on
// again.
void AlignSp::set_kinestate(bool is_static, double static_time) {
  detect_enabled_ = false;
  is_static_ = is_static;
  static_time_ = static_time;
}

void AlignSp::detect_static(const navkit_imud_s& imu) {
  bool now_static = false;
  if (imu.valid) {
    const double norm = imu.acc.norm();
    ins_vector_push_back(&norm_, &norm);
    ins_vector_push_back(&ax_, &imu.acc.x());
    ins_vector_push_back(&ay_, &imu.acc.y());
    ins_vector_push_back(&az_, &imu.acc.z());
    // The push comes first, so the first judgement falls on the 11th valid sample and the windows
    // then stay at 10.
    if (norm_.size > kStaticWindow) {
      for (ins_vector_s* w : {&norm_, &ax_, &ay_, &az_}) ins_vector_pop_front(w);
      now_static = ins_vector_double_std(&norm_) < kStaticStd;
    }
    if (now_static && !detector_static_) {
      t_static_ = imu.time;
      navkit_log_printfp(0, 4, "INFO[%s] --- in static by imu---\r\n", "detect_static");
    } else if (!now_static && detector_static_) {
      navkit_log_printfp(0, 4, "INFO[%s] ---out static by imu, continue %.2fs---\r\n",
                         "detect_static", navkit_time_diff(imu.time, t_static_));
    }
    detector_static_ = now_static;
  }
  is_static_ = detector_static_;
  // Counts from the last start of stillness and runs on after it has ended, so it means something
  // only together with is_static_.
  static_time_ = navkit_time_diff(imu.time, t_static_);
}

void AlignSp::level(const navkit_imud_s& imu) {
  const double fx = ins_vector_double_mean(&ax_), fy = ins_vector_double_mean(&ay_),
               fz = ins_vector_double_mean(&az_);
  // Body z points down, so at rest the specific force is about (0, 0, -9.8) and both angles are 0.
  // With (4.9, 0, -8.49) the pitch is atan2(4.9, 8.49), 30 degrees. Gravity says nothing about
  // heading, which starts at 0.
  const Vector3d rpy0(std::atan2(-fy, -fz), std::atan2(fx, std::hypot(fy, fz)), 0);
  cbn0_ = cbn_ = rpy2cbn(rpy0);
  rbo_n0_ = cbn0_ * rbo_b_;
  t_init_ = t_last_ = imu.time;
  cnN_.setIdentity();
  dpos_imu_.setZero();
  dpos_gnss_.setZero();
  xyz_ref_.setZero();
  constexpr double kDeg = 180 / std::numbers::pi;
  navkit_log_printfp(0, 4, "INFO[%s] get/update init cbN: %.3fs rpy: %.3f,%.3f,%.3f\r\n",
                     "alignsp_get_initcbN", static_time_, rpy0[0] * kDeg, rpy0[1] * kDeg,
                     rpy0[2] * kDeg);
  state = kLevelled;
}

void AlignSp::heading(const navkit_gnssd_s& gnss) {
  const double dt = navkit_time_diff(gnss.time, t_init_);
  // The position at the moment of levelling is the zero point of the GNSS movement, as rbo_n0_ is
  // for the predicted one.
  if (std::abs(dt) < kSameTime) xyz_ref_ = gnss.xyz;
  if (dt < kSameTime) return;
  // An earth-centred position is millions of metres long, so a norm near zero means that no fix
  // came at the reference time.
  if (xyz_ref_.norm() < 0.1) {
    navkit_log_printfp(0, 4, "INFO[%s] failed to search gnss time, realign!\r\n",
                       "alignsp_cal_cnN");
    state = kRestart;
    return;
  }
  Vector3d pos;
  ins_ecef2pos(gnss.xyz.data(), pos.data());
  Matrix3d cen;
  ins_pos2cen(pos.data(), cen.data());
  dpos_gnss_ = cen * (gnss.xyz - xyz_ref_);
  // Over a short movement the direction is mostly noise: 1 cm across 0.2 m already turns it by
  // about 3 degrees.
  if (dpos_gnss_.head<2>().norm() < kMinMovement) return;
  // Without a marked epoch at the GNSS time the heading waits for a later one.
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (std::abs(navkit_time_diff(gnss.time, it->time)) < kSameTime) {
      dpos_imu_ = it->dpos;
      const double yaw =
          std::atan2(dpos_imu_[1], dpos_imu_[0]) - std::atan2(dpos_gnss_[1], dpos_gnss_[0]);
      // Predicted at 90 degrees and measured at 30, the movement gives a yaw of 60, which the
      // transpose in prc takes off the heading again.
      cnN_ = rpy2cbn(Vector3d(0, 0, yaw));
      state = kMatched;
      return;
    }
  }
}

void AlignSp::prc(const navkit_imud_s* imu, const navkit_gnssd_s* gnss) {
  if (state == kRestart) state = kWaiting;
  if (imu && imu->valid == 1) navkit_log_set_time(0, navkit_time2gpst(imu->time, nullptr));
  if (detect_enabled_ && imu) detect_static(*imu);
  // Levelling needs the detector's windows, also when the caller tells stillness.
  if (imu && imu->valid && is_static_ && static_time_ >= kLevelAfter && imu->mark &&
      norm_.size >= kStaticWindow) {
    // Repeats at each marked epoch of a still spell, also after alignment: the state falls back to
    // kLevelled and the heading found before is dropped.
    level(*imu);
  }
  if (state <= kWaiting) return;
  if (imu && imu->valid) {
    // Zero for the sample that has just levelled, so it is not integrated on top.
    const double dt = navkit_time_diff(imu->time, t_last_);
    cbn_ = cbn_ * rv2dcm((imu->gyro - gyobias_) * dt);
    t_last_ = imu->time;
    // With the far end of the lever arm at rest, the body moves by the change of the arm with its
    // sign reversed.
    const Vector3d d = rbo_n0_ - cbn_ * rbo_b_;
    if (imu->mark) history_.push_back({imu->time, d});
  }
  if (gnss && gnss->status == 4) {
    heading(*gnss);
    if (state == kRestart) return;
  }
  if (state >= kLevelled) {
    // Until a movement has been matched cnN_ is the identity, and the yaw still counts from the
    // arbitrary zero.
    const Matrix3d cbn = cnN_.transpose() * cbn_;
    ins_cbn2rpy(cbn.data(), rpy.data());
    tow = navkit_time2gpst(t_last_, &week);
    rpy_std.setConstant(kReportedStd);
    if (fp) {
      fp->print("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", tow,
                ins_limit_rad_pi(rpy[0]), ins_limit_rad_pi(rpy[1]), ins_limit_rad_pi(rpy[2]),
                dpos_gnss_[0], dpos_gnss_[1], dpos_gnss_[2], dpos_imu_[0], dpos_imu_[1],
                dpos_imu_[2], navkit_time2gpst(t_init_, nullptr));
    }
    // kMatched lasts only within this call; callers see kAligned.
    if (state == kMatched) state = kAligned;
  }
}

}  // namespace qz::inclino
