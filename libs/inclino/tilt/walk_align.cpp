/*
 * Finds a first pitch, roll and yaw by one of four routes, each fed one epoch per call and leaving
 * its result in att, pos, vel and R. process3 averages GNSS courses and levels by the
 * accelerometer, process8 hands the samples to AlignSp, process6 takes over an AHRS attitude once
 * the pole moves, and process5 waits for rest, then matches a tracked relative heading with a GNSS
 * course. process3 and process5 share the acceleration windows, so clear them between the two.
 */
#include "libs/inclino/tilt/walk_align.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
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

// Divides by n - 1, so it needs at least two values; the callers bring 6, 10 and 15.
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
  // One slow fixed epoch throws the courses away, so a walk must not pause while six are
  // collected. Epochs without a fix neither add nor clear.
  if (epoch.vel.norm() <= kWalking) {
    vyaw_.clear();
    return baligned;
  }
  // Courses are kept unwrapped against the first, so that a walk due south averages right.
  double yaw = -std::atan2(epoch.vel.x(), epoch.vel.y());
  // With 179 degrees first, -179 is stored as 181, and the mean is 180 instead of 0.
  if (!vyaw_.empty()) yaw = vyaw_.front() + wrap_pi(yaw - vyaw_.front());
  vyaw_.push_back(yaw);
  if (vyaw_.size() < kHeadings) return baligned;
  if (sample_std(vyaw_) < kHeadingStd) {
    att[2] = wrap_pi(mean(vyaw_));
    accmean = {mean(vax_), mean(vay_), mean(vaz_)};
    // Level comes from the direction of gravity in the window's mean, which damps the
    // accelerations of walking: (0, 0, g) gives 0 and 0, (0, g/2, 0.866 g) a pitch of 30 degrees.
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
  // The rod length is read only when AlignSp is built; a different *rod has no effect until sp_
  // has been released.
  if (!sp_) {
    sp_ = std::make_unique<AlignSp>(Eigen::Vector3d(0, 0, *rod));
    DebugFiles& files = debug_files();
    if (!files.folder.empty() && files.align.open((files.folder + "/tilt_align.txt").c_str())) {
      sp_->fp = &files.align;
    }
  }
  // The axes go in as (y, x, -z), so (0.1, 0.2, 9.8) becomes (0.2, 0.1, -9.8). The aligned case
  // below undoes this by swapping roll and pitch and negating yaw.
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
      // sp_ goes only after att is copied from it, and before the file closes, because its fp may
      // point there.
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
  // Of the first six speeds, four above 0.5 m/s count as walking and three do not.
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

void WalkAlign::report(const char* format, ...) {
  char text[256];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, stdout);
  tilt_debug_out(Trace::kTilt, "%s", text);
}

int WalkAlign::static_phase(const CLCData& epoch) {
  const double F = std::abs(epoch.acc.norm() - nav_consts.gravity0);
  vnormacc_.push_back(F);
  vax_.push_back(epoch.acc.x());
  vay_.push_back(epoch.acc.y());
  vaz_.push_back(epoch.acc.z());
  if (vnormacc_.size() > 10) {
    for (auto* w : {&vnormacc_, &vax_, &vay_, &vaz_}) w->pop_front();
    // One noisy window of ten restarts the count, so from empty windows the 41st sample is the
    // earliest that can pass.
    num_quiet_ = sample_std(vnormacc_) < 0.025 ? num_quiet_ + 1 : 0;
  }
  if (num_quiet_ <= 30) {
    tilt_debug_out(Trace::kTilt, "5--等待静止!-imutime: %f\n", epoch.imutime);
    return 5;
  }
  accmean = {mean(vax_), mean(vay_), mean(vaz_)};
  att[0] = std::atan2(accmean.y(), std::hypot(accmean.x(), accmean.z()));
  att[1] = std::atan2(-accmean.x(), accmean.z());
  constexpr double kMaxLevel = 0.34906585039886556;  // 20 degrees
  if (std::abs(att[0]) > kMaxLevel || std::abs(att[1]) > kMaxLevel) {
    regetstatic();
    tilt_debug_out(Trace::kTilt, "7--达成静止，但倾斜角度大于20°!\n");
    return 7;
  }
  // The dynamic phase uses vnormacc_ anew, paired with vrelative_yaw_, so no sample from the rest
  // may remain. att keeps the level angles, from which the tracker starts.
  for (auto* w : {&vnormacc_, &vax_, &vay_, &vaz_}) w->clear();
  bstatic = true;
  num_quiet_ = 0;
  const double d = nav_consts.deg;
  tilt_debug_out(Trace::kTilt, "6--达成静止!水平角度：%f,%f\n", att[0] / d, att[1] / d);
  return 0;
}

// Returns 0 while it goes on, 1 when aligned, 2 for shaking, a bad time step or too little motion,
// 3 for a scattered relative heading, and 4 when the two headings do not come close enough in
// time. On 2 to 4 regetstatic has run, so the pole must come to rest again.
int WalkAlign::dynamic_phase(const CLCData& epoch, int mode) {
  const double d = nav_consts.deg;
  const double F = std::abs(epoch.acc.norm() - nav_consts.gravity0);
  // Calm epochs do not lower num_shake_: the eleventh hit ends the attempt, however far apart the
  // hits are.
  if (F > 3 * nav_consts.gravity0 && ++num_shake_ > 10) {
    regetstatic();
    tilt_debug_out(Trace::kTilt, "加速度模>阈值-识别到快速晃动:%f \n", F);
    return 2;
  }
  if (!btrack_) {
    attcfg[0] = att[0];
    attcfg[1] = att[1];
    tracker_.ATPinit();
    btrack_ = true;
    // Setting the clock back gives the tracker's first step a dt of 0.01 s, which passes the check
    // below.
    tracker_time_ = epoch.imutime - 0.01;
  }
  const double dt = epoch.imutime - tracker_time_;
  if (dt <= 0) {
    regetstatic();
    tilt_debug_out(Trace::kTilt, "IMU sampling interval not positive: %f\n", dt);
    return 2;
  }
  tracker_time_ = epoch.imutime;
  tracker_.AngleTrack_Process_DualAngle({dt, epoch.gyro, epoch.acc}, attcfg, track_att);
  const double relative = track_att[2];
  if (!brelyaw_) {
    report("相对航向: %f, normacc: %f, vrelative_yaw.size: %d\n", relative / d, F,
           int(vrelative_yaw_.size()));
    // The two windows grow and shrink as pairs. Until a GNSS course exists a calm epoch clears
    // them, so the samples come from one continuous movement; afterwards calm epochs are just
    // skipped.
    if (F > 0.2) {
      // Unwrapped against the first, so that headings about ±180 degrees spread as they are.
      const double first = vrelative_yaw_.empty() ? relative : vrelative_yaw_.front();
      vrelative_yaw_.push_back(first + wrap_pi(relative - first));
      vnormacc_.push_back(F);
    } else if (!bgnssyaw_) {
      vrelative_yaw_.clear();
      vnormacc_.clear();
    }
    if (vrelative_yaw_.size() > 15) {
      vrelative_yaw_.pop_front();
      vnormacc_.pop_front();
      const double s = sample_std(vrelative_yaw_);
      report("相对航向std: %f,相对航向ave: %f\n", s / d, relyaw_ / d);
      double mx = 0;
      for (double f : vnormacc_) mx = std::max(mx, f);
      report("加速度区间的最大值： %f \n", mx);
      if (mx < 0.35) {
        regetstatic();
        report("加速度区间的最大值<阈值： %f \n", mx);
        return 2;
      }
      // The limit is 7.5 degrees.
      if (s >= 0.1308996938995746) {
        regetstatic();
        report("相对航向std>阈值： %f \n", s / d);
        return 3;
      }
      brelyaw_ = true;
      // The last heading is kept, not the mean, because t_relyaw_ is the time of this epoch.
      relyaw_ = wrap_pi(vrelative_yaw_.back());
      t_relyaw_ = epoch.imutime;
    }
  }
  if (!bgnssyaw_) {
    if (epoch.vel.norm() > kWalking) {
      // The post-increment asks for two fast epochs in a row; the course is that of the second.
      if (nmove++ > 0) {
        gnssyaw_ = -std::atan2(epoch.vel.x(), epoch.vel.y());
        t_gnssyaw_ = epoch.imutime;
        bgnssyaw_ = true;
      }
    } else {
      nmove = 0;
    }
  }
  if (brelyaw_ && bgnssyaw_) {
    if (mode == 1 || mode == 2) max_tgap_ = 0.3;
    if (mode == 0) max_tgap_ = 0.5;
    // Positive when the GNSS course came later. With a relative heading at 10.0 s and a course at
    // 10.4 s, mode 0 goes on, while modes 1 and 2 return 4.
    const double gap = t_gnssyaw_ - t_relyaw_;
    if (gap < -0.2 || gap > max_tgap_) {
      regetstatic();
      report("5--相对航向和GNSS航向计算时间间隔： %f \n", gap);
      return 4;
    }
    // A course of -170 degrees less a relative heading of 20 is -190, wrapped to 170. Turning -180
    // into 180 leaves one value for due south.
    double heading = std::remainder((gnssyaw_ - relyaw_) / d, 360.0);
    if (heading == -180) heading = 180;
    att = {track_att[0], track_att[1], heading * d};
    take_epoch(epoch);
    report("finsh Align: pitch: %f, roll: %f, yaw: %f, gnssyaw: %f，relative: %f\n", att[0] / d,
           att[1] / d, att[2] / d, gnssyaw_ / d, relyaw_ / d);
    std::printf("1--相对姿态计算完成,GNSS航向计算完成!num_getrelativeyaw:%d  初始化动态时间：%d \n",
                num_getrelativeyaw_, num_dyninit_);
    return 1;
  }
  if (brelyaw_) {
    if (mode == 1 || mode == 2) max_wait_ = 30;
    if (mode == 0) max_wait_ = 50;
    // In modes 1 and 2 the 31st epoch without a course gives up, in mode 0 the 51st.
    if (++num_getrelativeyaw_ > max_wait_) {
      regetstatic();
      report("5--相对姿态计算完成0.3秒，GNSS航向计算未完成！\n");
      return 4;
    }
    report("3--相对姿态计算完成,GNSS航向未计算完成!\n");
    return 0;
  }
  if (bgnssyaw_) {
    if (++num_gnssonly_ > 20) {
      regetstatic();
      report("5--GNSS航向计算完成0.2秒，相对姿态计算未完成！\n");
      return 4;
    }
    report("4--相对姿态未计算完成,GNSS航向计算完成!\n");
    return 0;
  }
  report("2--相对姿态未计算完成,GNSS航向未计算完成!\n");
  return 0;
}

int WalkAlign::process5(const CLCData& epoch, int mode) {
  return bstatic ? dynamic_phase(epoch, mode) : static_phase(epoch);
}

// Empties the windows only; phase flags and counters stay, so process5 goes on in the phase it was
// in.
void WalkAlign::clearvector() {
  for (auto* v : {&vyaw_, &vax_, &vay_, &vaz_, &vgnssspeed_, &vnormacc_, &vrelative_yaw_}) {
    v->clear();
  }
}

// Clearing bstatic sends process5 back to the static phase, and clearing btrack_ makes the tracker
// initialise again. baligned stays as it was. Returns 0 when an AlignSp was released, else -1.
int WalkAlign::regetstatic() {
  clearvector();
  pos.setZero();
  vel.setZero();
  att.setZero();
  R.setZero();
  nmove = 0;
  bstatic = btrack_ = brelyaw_ = bgnssyaw_ = false;
  num_quiet_ = num_shake_ = num_gnssonly_ = num_getrelativeyaw_ = num_dyninit_ = 0;
  track_att.setZero();
  t_relyaw_ = t_gnssyaw_ = 0;
  const int released = sp_ ? 0 : -1;
  sp_.reset();
  debug_files().align.close();
  return released;
}

}  // namespace qz::inclino
