#include "libs/inclino/tilt/walk_align.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "libs/gnss/common/basics.h"
#include "libs/inclino/nav/strapdown.h"
#include "libs/inclino/tilt/debug_files.h"

namespace qz::inclino {
namespace {

constexpr double kWalking = 0.5;                     // m/s
constexpr std::size_t kHeadings = 6;                 // GNSS courses averaged
constexpr double kHeadingStd = 0.17453292519943278;  // 10 degrees

double mean(const std::deque<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / v.size();
}

double sample_std(const std::deque<double>& v) {
  const double m = mean(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / (v.size() - 1));
}

double wrap_pi(double a) { return std::remainder(a, 2 * std::numbers::pi); }

}  // namespace

void WalkAlign::take_epoch(const CLCData& epoch) {
  pos = epoch.pos;
  vel = epoch.vel;
  R = epoch.R;
}

int WalkAlign::process3(const CLCData& epoch) {
  if (vax_.size() >= std::size_t(winlen) && !vax_.empty()) {
    vax_.pop_front();
    vay_.pop_front();
    vaz_.pop_front();
    bwinfull = true;
  }
  vax_.push_back(epoch.acc.x());
  vay_.push_back(epoch.acc.y());
  vaz_.push_back(epoch.acc.z());
  if (!(epoch.bgnss && epoch.status == kRtkFixed)) return baligned;
  if (epoch.vel.norm() <= kWalking) {
    vyaw_.clear();
    return baligned;
  }
  // Courses are kept unwrapped against the first, so that a walk due south averages right.
  double yaw = -std::atan2(epoch.vel.x(), epoch.vel.y());
  if (!vyaw_.empty()) yaw = vyaw_.front() + wrap_pi(yaw - vyaw_.front());
  vyaw_.push_back(yaw);
  if (vyaw_.size() < kHeadings) return baligned;
  if (sample_std(vyaw_) < kHeadingStd) {
    att[2] = wrap_pi(mean(vyaw_));
    accmean = {mean(vax_), mean(vay_), mean(vaz_)};
    att[0] = std::atan2(accmean.y(), std::hypot(accmean.x(), accmean.z()));
    att[1] = std::atan2(-accmean.x(), accmean.z());
    take_epoch(epoch);
    baligned = true;
    const double d = nav_consts.deg;
    std::printf("heading Align: %f, %f, %f, %f\n", epoch.gpstime, att[0] / d, att[1] / d,
                att[2] / d);
  }
  vyaw_.pop_front();
  if (!vyaw_.empty()) {
    // Re-anchor the rest on their new first value.
    const double first = wrap_pi(vyaw_.front());
    for (double& y : vyaw_) y = first + wrap_pi(y - first);
  }
  return baligned;
}

int WalkAlign::process8(const CLCData& epoch, const double* rod) {
  if (!sp_) {
    sp_ = std::make_unique<AlignSp>(Eigen::Vector3d(0, 0, *rod));
    DebugFiles& files = debug_files();
    if (!files.folder.empty() && files.align.open((files.folder + "/tilt_align.txt").c_str())) {
      sp_->fp = &files.align;
    }
  }
  navkit_imud_s imu{.time = navkit_gpst2time(epoch.week, epoch.imutime),
                    .valid = 1,
                    .acc = {epoch.acc.y(), epoch.acc.x(), -epoch.acc.z()},
                    .gyro = {epoch.gyro.y(), epoch.gyro.x(), -epoch.gyro.z()},
                    .mark = epoch.bflag};
  navkit_gnssd_s gnss;
  if (epoch.bgnss) {
    gnss.time = navkit_gpst2time(epoch.week, epoch.gpstime);
    gnss.valid = 1;
    gnss.status = epoch.status == kRtkFixed ? 4 : 0;
    gnss::pos2ecef(epoch.pos.data(), gnss.xyz.data());
  }
  sp_->prc(&imu, &gnss);
  switch (sp_->state) {
    case AlignSp::kRestart:
    case AlignSp::kWaiting:
      return 5;
    case AlignSp::kAligned:
      take_epoch(epoch);
      att = {sp_->rpy[1], sp_->rpy[0], -sp_->rpy[2]};
      baligned = true;
      sp_.reset();
      debug_files().align.close();
      return 1;
    default:
      return baligned;
  }
}

int WalkAlign::process6(const CLCData& epoch, const AHRS_ATT& ahrs) {
  if (!epoch.bgnss) return 5;
  vgnssspeed_.push_back(epoch.vel.norm());
  if (vgnssspeed_.size() <= 5) {
    tilt_debug_out(Trace::kTilt, "5--速度窗口长度不足!，time: %f\n", epoch.imutime);
    return 5;
  }
  int fast = 0;
  for (double s : vgnssspeed_) fast += s > kWalking;
  if (fast > 3) {
    if (ahrs.valid) {
      take_epoch(epoch);
      att = {ahrs.pitch, ahrs.roll, ahrs.heading};
      const double d = nav_consts.deg;
      tilt_debug_out(Trace::kTilt,
                     "1--获取到AHRS姿态，time: %f, AHRSatt = %f, %f, %f，vn = %f, %f, %f, pos = "
                     "%.9f, %.9f, %.3f!\n",
                     epoch.imutime, att[0] / d, att[1] / d, att[2] / d, vel[0], vel[1], vel[2],
                     pos[0], pos[1], pos[2]);
      return 1;
    }
    tilt_debug_out(Trace::kTilt, "AHRS attitude unusable (magnetic interference), time: %f\n",
                   ahrs.time);
    return 5;
  }
  tilt_debug_out(Trace::kTilt, "not walking in the speed window, time: %f, nmove: %d\n",
                 epoch.imutime, nmove);
  vgnssspeed_.pop_front();
  return 5;
}

void WalkAlign::clearvector() {
  for (auto* v : {&vyaw_, &vax_, &vay_, &vaz_, &vgnssspeed_}) v->clear();
}

int WalkAlign::regetstatic() {
  clearvector();
  pos.setZero();
  vel.setZero();
  att.setZero();
  R.setZero();
  nmove = 0;
  const int released = sp_ ? 0 : -1;
  sp_.reset();
  debug_files().align.close();
  return released;
}

}  // namespace qz::inclino
