#include "libs/inclino/tilt/align_sp.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "libs/gnss/common/basics.h"

namespace qz::inclino {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

constexpr std::int64_t kGpsOrigin = 315964800;
constexpr double kWeek = 604800;
constexpr std::size_t kStaticWindow = 10;
constexpr double kStaticStd = 0.025;  // of the specific force's norm, m/s²
constexpr double kLevelAfter = 0.2;   // s of stillness
constexpr double kSameTime = 0.02;    // s
constexpr double kMinMovement = 0.2;  // m of horizontal antenna movement
constexpr double kReportedStd = 0.0523598775598299;

double mean(const std::deque<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / v.size();
}

double sample_std(const std::deque<double>& v) {
  if (v.size() <= 2) return 0;
  const double m = mean(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / (v.size() - 1));
}

}  // namespace

navkit_time_s navkit_gpst2time(int week, double sow) {
  if (sow < -1e9 || sow > 1e9) sow = 0;
  const double whole = std::trunc(sow);
  navkit_time_s t{kGpsOrigin + std::int64_t(604800) * week + std::int64_t(whole), sow - whole};
  if (t.sec < 0) {
    t.sec += 1;
    --t.time;
  }
  return t;
}

double navkit_time2gpst(navkit_time_s t, int* week) {
  if (t.time == 0) {
    if (week) *week = 0;
    return t.sec;
  }
  const std::int64_t s = t.time - kGpsOrigin;
  const std::int64_t w = s / std::int64_t(kWeek);
  if (week) *week = int(w);
  return double(s - w * std::int64_t(kWeek)) + t.sec;
}

double navkit_time_diff(navkit_time_s a, navkit_time_s b) {
  return double(a.time - b.time) + (a.sec - b.sec);
}

Matrix3d ins_rpy2cbn(const Vector3d& rpy) {
  return (Eigen::AngleAxisd(rpy[2], Vector3d::UnitZ()) *
          Eigen::AngleAxisd(rpy[1], Vector3d::UnitY()) *
          Eigen::AngleAxisd(rpy[0], Vector3d::UnitX()))
      .toRotationMatrix();
}

Vector3d ins_cbn2rpy(const Matrix3d& cbn) {
  const Matrix3d C = cbn.transpose();  // C_n^b
  double roll = std::atan2(C(1, 2), C(2, 2));
  const double pitch = -std::asin(std::clamp(C(0, 2), -1.0, 1.0));
  double yaw = std::atan2(C(0, 1), C(0, 0));
  if (roll > std::numbers::pi) roll -= 2 * std::numbers::pi;
  if (roll <= -std::numbers::pi) roll += 2 * std::numbers::pi;
  if (yaw < 0) yaw += 2 * std::numbers::pi;
  return {roll, pitch, yaw};
}

Matrix3d ins_rv2dcm(const Vector3d& rv) {
  const double t = rv.norm();
  Matrix3d A;
  A << 0, -rv[2], rv[1], rv[2], 0, -rv[0], -rv[1], rv[0], 0;
  if (t <= 1e-8) return Matrix3d::Identity() + A;
  return Matrix3d::Identity() + std::sin(t) / t * A + (1 - std::cos(t)) / (t * t) * A * A;
}

Matrix3d ins_pos2cen(const Vector3d& pos) {
  const double sl = std::sin(pos[0]), cl = std::cos(pos[0]);
  const double so = std::sin(pos[1]), co = std::cos(pos[1]);
  Matrix3d C;
  C << -sl * co, -sl * so, cl, -so, co, 0, -cl * co, -cl * so, -sl;
  return C;
}

double ins_limit_rad_pi(double x) {
  if (x > -std::numbers::pi && x <= std::numbers::pi) return x;
  const long d = long(std::trunc(x / std::numbers::pi));
  const long k = (d + (d > 0) - (d < 0)) / 2;
  return x - 2 * double(k) * std::numbers::pi;
}

void AlignSp::set_kinestate(bool is_static, double static_time) {
  detect_enabled_ = false;
  is_static_ = is_static;
  static_time_ = static_time;
}

void AlignSp::detect_static(const navkit_imud_s& imu) {
  bool now_static = false;
  if (imu.valid) {
    norm_.push_back(imu.acc.norm());
    ax_.push_back(imu.acc.x());
    ay_.push_back(imu.acc.y());
    az_.push_back(imu.acc.z());
    if (norm_.size() > kStaticWindow) {
      for (auto* w : {&norm_, &ax_, &ay_, &az_}) w->pop_front();
      now_static = sample_std(norm_) < kStaticStd;
    }
    if (now_static && !detector_static_) {
      t_static_ = imu.time;
      std::printf("INFO[detect_static] --- in static by imu---\r\n");
    } else if (!now_static && detector_static_) {
      std::printf("INFO[detect_static] ---out static by imu, continue %.2fs---\r\n",
                  navkit_time_diff(imu.time, t_static_));
    }
    detector_static_ = now_static;
  }
  is_static_ = detector_static_;
  static_time_ = navkit_time_diff(imu.time, t_static_);
}

void AlignSp::level(const navkit_imud_s& imu) {
  const double fx = mean(ax_), fy = mean(ay_), fz = mean(az_);
  const Vector3d rpy0(std::atan2(-fy, -fz), std::atan2(fx, std::hypot(fy, fz)), 0);
  cbn0_ = cbn_ = ins_rpy2cbn(rpy0);
  rbo_n0_ = cbn0_ * rbo_b_;
  t_init_ = t_last_ = imu.time;
  cnN_.setIdentity();
  dpos_imu_.setZero();
  dpos_gnss_.setZero();
  xyz_ref_.setZero();
  constexpr double kDeg = 180 / std::numbers::pi;
  std::printf("INFO[alignsp_get_initcbN] get/update init cbN: %.3fs rpy: %.3f,%.3f,%.3f\r\n",
              static_time_, rpy0[0] * kDeg, rpy0[1] * kDeg, rpy0[2] * kDeg);
  state = kLevelled;
}

void AlignSp::heading(const navkit_gnssd_s& gnss) {
  const double dt = navkit_time_diff(gnss.time, t_init_);
  if (std::abs(dt) < kSameTime) xyz_ref_ = gnss.xyz;
  if (dt < kSameTime) return;
  if (xyz_ref_.norm() < 0.1) {
    std::printf("INFO[alignsp_cal_cnN] failed to search gnss time, realign!\r\n");
    state = kRestart;
    return;
  }
  Vector3d pos;
  gnss::ecef2pos(gnss.xyz.data(), pos.data());
  dpos_gnss_ = ins_pos2cen(pos) * (gnss.xyz - xyz_ref_);
  if (dpos_gnss_.head<2>().norm() < kMinMovement) return;
  // Without a marked epoch at the GNSS time the heading waits for a later one.
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (std::abs(navkit_time_diff(gnss.time, it->time)) < kSameTime) {
      dpos_imu_ = it->dpos;
      const double yaw =
          std::atan2(dpos_imu_[1], dpos_imu_[0]) - std::atan2(dpos_gnss_[1], dpos_gnss_[0]);
      cnN_ = ins_rpy2cbn(Vector3d(0, 0, yaw));
      state = kMatched;
      return;
    }
  }
}

void AlignSp::prc(const navkit_imud_s* imu, const navkit_gnssd_s* gnss) {
  if (state == kRestart) state = kWaiting;
  if (detect_enabled_ && imu) detect_static(*imu);
  // Levelling needs the detector's windows, also when the caller tells stillness.
  if (imu && imu->valid && is_static_ && static_time_ >= kLevelAfter && imu->mark &&
      norm_.size() >= kStaticWindow) {
    level(*imu);
  }
  if (state <= kWaiting) return;
  if (imu && imu->valid) {
    const double dt = navkit_time_diff(imu->time, t_last_);
    cbn_ = cbn_ * ins_rv2dcm((imu->gyro - gyobias_) * dt);
    t_last_ = imu->time;
    const Vector3d d = rbo_n0_ - cbn_ * rbo_b_;
    if (imu->mark) history_.push_back({imu->time, d});
  }
  if (gnss && gnss->status == 4) {
    heading(*gnss);
    if (state == kRestart) return;
  }
  if (state >= kLevelled) {
    rpy = ins_cbn2rpy(cnN_.transpose() * cbn_);
    tow = navkit_time2gpst(t_last_, &week);
    rpy_std.setConstant(kReportedStd);
    if (fp) {
      fp->print("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", tow,
                ins_limit_rad_pi(rpy[0]), ins_limit_rad_pi(rpy[1]), ins_limit_rad_pi(rpy[2]),
                dpos_gnss_[0], dpos_gnss_[1], dpos_gnss_[2], dpos_imu_[0], dpos_imu_[1],
                dpos_imu_[2], navkit_time2gpst(t_init_, nullptr));
    }
    if (state == kMatched) state = kAligned;
  }
}

}  // namespace qz::inclino
