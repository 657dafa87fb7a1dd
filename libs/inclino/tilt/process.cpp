/*
 * Carries the strapdown solution from epoch to epoch and corrects it with a Kalman filter. Each
 * step saves a snapshot if the epoch is marked, integrates the IMU, times the stillness and judges
 * whether the tilt can be used. It ends in a GNSS update or, without a fix, in a zero-velocity
 * update when the pole is at rest. The GNSS update also computes the tip position and drives the
 * counters that the judgement reads in later epochs. A failed judgement asks for a restart through
 * breset, which the caller carries out.
 */
#include "libs/inclino/tilt/process.h"

#include <cmath>

#include "libs/gnss/common/basics.h"
#include "libs/inclino/nav/geometry.h"
#include "libs/inclino/tilt/debug_files.h"

namespace qz::inclino {
namespace {

constexpr double kMaxVerticalAcc = 20;  // m/s², beyond which the previous one is used
constexpr double kStillSpeed = 0.1;     // m/s
constexpr double kStillAcc = 0.15;      // m/s²
constexpr double kStillRate = 0.05;     // rad/s
constexpr int kMovingEpochs = 5;
constexpr double kZuptAfter = 0.1;                     // s of stillness
constexpr double kYawHoldAfter = 30;                   // s of stillness
constexpr double kYawHoldRange = 0.08726646259971639;  // 5 degrees
constexpr double kAttitudeOk = 0.0349;                 // rad, sum of the three deviations
constexpr double kMaxInterval = 0.2;                   // s
constexpr double kInitTimeout = 120;                   // s
constexpr int kTiltNotUsed = 30000;                    // epochs
constexpr double kInnovationLimit = 0.15;              // m, horizontal
constexpr double kInnovationSkip = 2;                  // m, any axis
constexpr int kConvergedUpdates = 60000;

// The last GNSS innovation, shared by every process object.
Vector3d& last_enu() {
  static Vector3d enu = Vector3d::Zero();
  return enu;
}

// Three five-sample windows of pitch, roll and yaw, and their means once full.
class AttitudeWindows {
 public:
  void clear() { pitch_.clear(), roll_.clear(), yaw_.clear(); }
  int add(const Vector3d& att, Vector3d& mean) {
    // Taken before the push, so the first five calls return 0 and the sixth is the first to give a
    // mean.
    const bool full = pitch_.size() > 4;
    pitch_.push_back(att[0]);
    roll_.push_back(att[1]);
    yaw_.push_back(att[2]);
    if (!full) return 0;
    mean = Vector3d(average(pitch_), average(roll_), average(yaw_));
    return 1;
  }

 private:
  using Window = Ring<double, 5>;
  static double average(const Window& w) {
    double sum = 0;
    for (std::size_t i = 0; i < w.size(); ++i) sum += w[i];
    return sum / double(w.size());
  }
  Window pitch_, roll_, yaw_;
};

}  // namespace

// kind packs both sizes into one number: 15 states and 6 observations give 156.
GIProcess::GIProcess(int nstate_, int nobs_, double interval)
    : dt(interval), nstate(nstate_), nobs(nobs_), kind(10 * nstate_ + nobs_) {
  kf.m = nobs;
  kf.kind = kind;
}

void GIProcess::setdavp(const decltype(CLCData::R)& R, double heading_deg, double level_deg) {
  const double d = nav_consts.deg;
  std0[0] = std0[1] = level_deg * d;
  std0[2] = heading_deg * d;
  // The diagonal of R holds the velocity variances in 0 to 2 and the position variances in 3 to 5.
  // A zero velocity variance is taken as no velocity and replaced by a fixed 0.1; otherwise three
  // deviations are used, so a variance of 0.0004 gives 0.06.
  const bool no_velocity = R(0, 0) == 0 || R(1, 1) == 0 || R(2, 2) == 0;
  for (int i = 0; i < 3; ++i) {
    std0[3 + i] = no_velocity ? 0.1 : 3 * std::sqrt(R(i, i));
    std0[6 + i] = 3 * std::sqrt(R(3 + i, 3 + i));
  }
}

void GIProcess::init(const void*) {
  tpre = 0;
  kf.m = nobs;
  kf.kind = kind;
  num_sincegnss = num_mark = 0;
  bpending = true;
  baligned = bkfinit = bfixseen = false;
  bconverged = num_convupd = 0;
  static_time = 0;
  num_moving = 0;
  yaw_zupt = 0;
  tiltmeasure = kRestarting;
  num_tiltnotuse = num_attok = num_float = 0;
  // Starts above 5, so the widened noise for the first fixes after a float spell is not applied to
  // a fresh process.
  num_fix = 6;
  gyro_pre.setZero();
  acc_pre.setZero();
  std0.fill(0);
  mark_att.setZero();
  att_std.setZero();
  att_std_used.setZero();
  tilt_angle = direct_angle = dir_std = tilt_std = 0;
  tip_pos.setZero();
  tip_std.setZero();
  breset = num_enu_minthr = num_enu_maxthr = bimubias_conver = 0;
  inittime = 0;
  binitdone = 0;
}

// Forms the angle and velocity increments of one interval with coning and rotation terms. It moves
// gyro_pre and acc_pre on, as propagate() does, so calling both in one epoch would make the
// current sample serve as the previous one.
void GIProcess::IMUcone(const CLCData& epoch, Vector3d& dtheta, Vector3d& dv) {
  const Vector3d a = epoch.gyro * dt, v = epoch.acc * dt, a_pre = gyro_pre * dt;
  dtheta = a + a_pre.cross(a) / 12;
  dv = v + a.cross(v) / 2 + a.cross(v) / 12;
  gyro_pre = epoch.gyro;
  acc_pre = epoch.acc;
}

int GIProcess::b_TitlMeasure(int flag1, int flag2, const Vector3d& att, Vector3d& mean) {
  // The windows are static and so shared by all process objects; a zero in either flag empties
  // them.
  static AttitudeWindows windows;
  if (flag1 == 0 || flag2 == 0) {
    windows.clear();
    return 0;
  }
  return windows.add(att, mean);
}

int GIProcess::b_TitlMeasure2(const Vector3d& att, Vector3d& mean) {
  static AttitudeWindows windows;
  return windows.add(att, mean);
}

void GIProcess::clearvector() {
  vmark.clear();
  vkfstd.clear();
  vgnssspeed.clear();
}

void GIProcess::clearstaticvalue(const CLCData& epoch) {
  bIMUoverrange(epoch.acc, epoch.gyro, 1);
  bIMUbiasconver3(ins.acc_bias, ins.gyro_bias, 1);
  walign.regetstatic();
  clearvector();
}

dou_vector GIProcess::filter_std() const {
  dou_vector r{};
  for (int i = 0; i < GIKF::n; ++i) r[i] = std::sqrt(kf.P(i, i));
  return r;
}

void GIProcess::propagate(const CLCData& epoch) {
  Vector3d acc = epoch.acc;
  // The replaced value is also what becomes acc_pre, so a run of spikes keeps using the last value
  // within the limit: after 9.8, readings of 35 and 40 both count as 9.8.
  if (std::abs(acc.z()) > kMaxVerticalAcc) acc.z() = acc_pre.z();
  Vector3d wm = (gyro_pre + epoch.gyro) * dt / 2;
  Vector3d vm = (acc_pre + acc) * dt / 2;
  gyro_pre = epoch.gyro;
  acc_pre = acc;
  dt = epoch.imutime - tpre;
  tpre = epoch.imutime;
  // An interval of 0 or less restarts the measurement without being integrated.
  if (dt > 0) {
    ins.Update(wm, vm, dt, epoch.imutime);
    kf.upPhi(ins, dt);
    kf.TUpdate(dt, 0);
  }
  ++num_sincegnss;
}

void GIProcess::check(const CLCData& epoch) {
  const Vector2d angles = cal_tiltangle(ins.att);
  tilt_angle = angles[0];
  direct_angle = angles[1];
  const int b = bIMUoverrange(epoch.acc, epoch.gyro, 0);
  const double a = std::sqrt(kf.P(0, 0)) + std::sqrt(kf.P(1, 1)) + std::sqrt(kf.P(2, 2));
  // The count starts moving only after 60000 updates since convergence; until then the 301 set at
  // convergence stands. Wrapping to 301 keeps it above the 300 needed without letting it grow for
  // ever.
  if (num_convupd > kConvergedUpdates) {
    if (a < kAttitudeOk) {
      if (++num_attok > 10000) num_attok = 301;
    } else {
      num_attok = 0;
    }
  }
  const double t = epoch.imutime;
  // The status goes back to 0 here, all bits at once. The branches below only add bits, so an old
  // bit stays until every one of these conditions holds in the same epoch.
  if (bconverged && b == 0 && num_enu_minthr > 25 && bimubias_conver == 0 && num_attok > 300) {
    tiltmeasure = 0;
    binitdone = 1;
    return;
  }
  // Six fixed solutions in a row beyond the innovation limit put num_enu_minthr to 0, after which
  // 26 within the limit are needed to pass again.
  if (unsigned(num_enu_minthr) <= 25 || (num_enu_maxthr >= 6 && num_enu_maxthr <= 150)) {
    tiltmeasure |= kInnovationsUnsettled;
    tilt_debug_out(
        Trace::kTilt,
        "imutime:%f, 不可用,新息超限，收敛or发散！ num_enu_minthr：%d,num_enu_maxthr:%d\n", t,
        num_enu_minthr, num_enu_maxthr);
  }
  if (num_attok < 300) {
    tiltmeasure |= kAttitudeUncertain;
    tilt_debug_out(Trace::kTilt, "imutime:%f, 不可用：姿态方差超限! attvar：%f\n", t,
                   a / nav_consts.deg);
  }
  if (!bconverged) {
    tiltmeasure |= kNotConverged;
    tilt_debug_out(Trace::kTilt, "imutime:%f, 不可用：滤波器未收敛!\n", t);
    // Held at passing values until the filter converges, so that large innovations during
    // convergence neither count against it later nor reach the restart limit below.
    num_enu_minthr = 26;
    num_enu_maxthr = 0;
  }
  if (b == 1 || bimubias_conver == 1) {
    tiltmeasure |= kImuUnsteady;
    tilt_debug_out(
        Trace::kTilt,
        "imutime:%f, 不可用：IMU超量程or零偏估计不稳定! boverrange：%d,bimubias_conver%d\n", t, b,
        bimubias_conver);
  }
  if (b == 2 || num_enu_maxthr > 150) {
    breset = 1;
    tiltmeasure |= kImuUnsteady | kRestartNoResult;
    tilt_debug_out(
        Trace::kTilt,
        "imutime:%f, 重新初始化：持续超量程or持续新息超限! boverrange：%d,num_enu_maxthr：%d\n", t,
        b, num_enu_maxthr);
  }
  // The initialisation time sums the intervals only until the first usable result. binitdone then
  // stays set, so the timeout cannot strike a process that has once worked.
  if (!binitdone) {
    inittime += dt;
    if (inittime > kInitTimeout) {
      breset = 1;
      tiltmeasure |= kRestartNoResult;
      tilt_debug_out(Trace::kTilt, "imutime:%f, 重新初始化,初始化收敛时间超过600秒!：inittime:%f\n",
                     t, inittime);
    }
  }
}

// At rest the velocity is known to be 0 and can correct the filter without GNSS. num_moving must
// be 0 as well, because static_time runs on through a few moving epochs, in which the assumption
// would be false. Returns 1 whether or not an update was made.
int GIProcess::zero_velocity() {
  const double T = static_time;
  if (T > kZuptAfter && T < kYawHoldAfter && num_moving == 0) {
    kf.MUpdate_zerovel(ins.vel);
    kf.Feedback(ins, 1, 0);
    num_mark = 0;
    // Follows the yaw through the first 30 s of rest; its last value is what the yaw is held to
    // afterwards.
    yaw_zupt = ins.att[2];
  } else if (T >= kYawHoldAfter && num_moving == 0) {
    const double dyaw = ins.att[2] - yaw_zupt;
    // A yaw that has moved 5 degrees or more is no longer pulled back, and only the velocity is
    // constrained.
    if (std::abs(dyaw) < kYawHoldRange) {
      kf.MUpadte_zerovelyawconstraint(ins.att,
                                      Eigen::Vector4d(ins.vel[0], ins.vel[1], ins.vel[2], dyaw));
    } else {
      kf.MUpdate_zerovel(ins.vel);
    }
    kf.Feedback(ins, 1, 0);
    num_mark = 0;
  }
  return 1;
}

int GIProcess::gnss_update(const CLCData& epoch, int option) {
  num_sincegnss = 0;
  // A restart in this epoch emptied the snapshots; the process is rebuilt at the next fix.
  if (vmark.empty()) return 1;
  // The fix is compared with the solution saved at the mark, not with the current one, while the
  // correction found is fed back into the current solution.
  const StrapdownNav& S = vmark.back();
  const Vector3d dpos = S.pos - epoch.pos;
  const Vector3d dvel = S.vel - epoch.vel;
  Vector3d& enu = last_enu();
  enu = diffpos(epoch.pos, S.pos);
  const double h = enu.head<2>().norm();

  // A solution that is not fixed says nothing about the innovation limits, so the counters are put
  // to neutral, passing values.
  if (epoch.status != kRtkFixed) {
    num_enu_minthr = 26;
    num_enu_maxthr = 0;
  } else if (h > kInnovationLimit) {
    if (++num_enu_maxthr > 5) num_enu_minthr = 0;
  } else {
    num_enu_maxthr = 0;
    ++num_enu_minthr;
  }

  const Vector2d angles = cal_tiltangle(S.att);
  tilt_angle = angles[0];
  direct_angle = angles[1];
  mark_att = S.att;
  const Vector2d spread = cal_tiltangle_var(S.att, att_std_used);
  tilt_std = spread[1];
  // The direction of a nearly upright pole is poorly defined, so its deviation keeps the last
  // value found at a larger tilt.
  if (tilt_angle > 1) dir_std = spread[0];

  // Uses the attitude at the mark as it was before this fix corrects the filter. The rod points
  // down from the antenna, hence the negative z.
  const Vector3d lever = cal_enulever_enu(S.att, Vector3d(0, 0, -epoch.rod));
  tip_pos = lever_compen(epoch.pos, lever, 1);
  tip_std = cal_tiltcomp_var(angles, Vector2d(dir_std, tilt_std), epoch.rod);
  const double Re = nav_consts.equatorial_radius;
  // Element 4 belongs to longitude and 3 to latitude, so they are swapped to give east, north.
  // They are variances of angles; the radius turns their roots into metres: 1e-9 rad is about
  // 0.0064 m.
  tip_std += Vector3d(Re * std::sqrt(epoch.R(4, 4)), Re * std::sqrt(epoch.R(3, 3)),
                      std::sqrt(epoch.R(5, 5)));

  if (debug_files().tiltpos.is_open()) {
    int quality = 5;
    if (tiltmeasure != 0) {
      quality = 1;
    } else if (num_fix <= 25) {
      quality = 2;
    } else if (static_time > 0.1) {
      quality = tilt_angle <= 5 ? 3 : 4;
    }
    double ep[6];
    gnss::time2epoch(gnss::gpst2time(epoch.week, epoch.imutime), ep);
    tilt_debug_out(Trace::kTiltPos, "%4d/%02d/%02d %02d:%02d:%06.3f %15.9f%15.9f%11.4f%4d%4d\n",
                   int(ep[0]), int(ep[1]), int(ep[2]), int(ep[3]), int(ep[4]), ep[5],
                   tip_pos[0] / nav_consts.deg, tip_pos[1] / nav_consts.deg, tip_pos[2], quality,
                   10);
  }

  const bool use_velocity = busegnssvel_walk(epoch.vel, dvel);
  // A jump of more than 2 m on one axis is kept from the filter, but only up to four marks after
  // the last correction. Beyond that it is used, as a solution that has drifted could otherwise
  // never be brought back. The tip has already been computed either way.
  if (enu.cwiseAbs().maxCoeff() > kInnovationSkip && num_mark <= 4) return 1;

  bool widened = false;
  Vector3d r3 = Vector3d::Zero();
  if (epoch.status == kRtkFixed) {
    ++num_fix;
    // num_fix is 0 after a float spell, so the first five fixes get a widened noise with factors
    // 5, 4, 3, 2, 1 and regain full weight gradually.
    if (num_fix <= 5 && bconverged) {
      r3 = downgrade(epoch, 6 - num_fix);
      widened = true;
    }
    num_float = 0;
  } else {
    ++num_float;
    // The first 25 solutions without a fix are widened by their own innovation, which softens the
    // step when the fix is lost.
    if (num_float <= 25 && bconverged) {
      r3 = downgrade(epoch, enu);
      widened = true;
    }
    num_fix = 0;
  }
  if (use_velocity) {
    Eigen::Matrix<double, 6, 1> z;
    // Velocity before position, the same order as the diagonal of R.
    z << dvel, dpos;
    kf.upHk();
    if (widened) {
      kf.resetRK2(epoch, r3);
    } else {
      kf.resetRk2(epoch);
    }
    kf.MUpdate(z);
  } else if (widened) {
    kf.MUpdate_position(epoch, dpos, r3);
  } else {
    kf.MUpdate_position(epoch, dpos);
  }

  kf.X_saved = kf.X;
  kf.dpos_saved = dpos;
  kf.denu_saved = enu;
  kf.Feedback(ins, 1, 0);
  num_mark = 0;
  tilt_debug_out(Trace::kTilt, "GPS更新! time：%f,enu:%f, %f, %f\n", epoch.imutime, enu[0], enu[1],
                 enu[2]);

  if (!bconverged) {
    // Convergence is judged on five sets of deviations. The set stored at initialisation is the
    // first, so the test is first made at the fifth fix that reaches the filter.
    if (vkfstd.size() >= 5) {
      vkfstd.pop_front();
      vkfstd.push_back(filter_std());
      std::array<dou_vector, 5> hist;
      for (std::size_t i = 0; i < hist.size(); ++i) hist[i] = vkfstd[i];
      if (bkfconver(hist)) {
        bconverged = 1;
        num_attok = 301;
        tilt_debug_out(Trace::kTilt, "imutime:%f, 滤波器收敛(姿态方差条件)\n", epoch.imutime);
      }
    } else {
      vkfstd.push_back(filter_std());
    }
    if (!bconverged && option == 3) {
      vgnssspeed.push_back(epoch.vel.norm());
      // Option 3 also accepts sustained walking: of the last 51 speeds at least 41 must exceed
      // 0.5. The oldest is then dropped, so the test slides on with each fix.
      if (vgnssspeed.size() > 50) {
        int fast = 0;
        for (std::size_t i = 0; i < vgnssspeed.size(); ++i) fast += vgnssspeed[i] > 0.5;
        if (fast > 40) {
          bconverged = 1;
          num_attok = 301;
          tilt_debug_out(Trace::kTilt, "imutime:%f, 滤波器收敛(行走时间条件)\n", epoch.imutime);
        }
        vgnssspeed.pop_front();
      }
    }
  }
  // Stops at 60009, just above the limit that check() compares with, so it cannot overflow.
  if (bconverged && num_convupd <= 60008) ++num_convupd;
  return 2;
}

int GIProcess::GIPro_TitlMeasure3(const CLCData& epoch, int option) {
  // Done on the first step rather than in the constructor, because std0 and cfg are filled in
  // after construction.
  if (!bkfinit) {
    kf.kfinit(std0.data(), cfg.gyo_noise, cfg.acc_noise, cfg.gyo_stability, cfg.acc_stability);
    vkfstd.push_back(filter_std());
    bkfinit = true;
  }
  if (epoch.bflag) {
    ++num_mark;
    // Saved before propagate(), so the snapshot is the solution at the end of the previous step.
    vmark.push_back(ins);
  }
  propagate(epoch);

  const bool still = epoch.vel.norm() < kStillSpeed && ins.acc_nav.norm() < kStillAcc &&
                     ins.w_nb.norm() < kStillRate;
  if (still) {
    num_moving = 0;
    // Up to five moving epochs in a row still add to the time at rest, so a brief shake does not
    // end it; the sixth sets it to 0.
    static_time += dt;
  } else if (++num_moving > kMovingEpochs) {
    static_time = 0;
  } else {
    static_time += dt;
  }

  check(epoch);
  static bool first_result = true;
  if (binitdone) {
    if (first_result) {
      tilt_debug_out(Trace::kTilt, "imutime:%f, 初始化收敛时间!：inittime:%f\n", epoch.imutime,
                     inittime);
      first_result = false;
    }
    inittime = 0;
  }
  // Counts consecutive unusable epochs despite a steady fix; a usable epoch, a lost fix or 30 s of
  // rest starts the count again. Only a converged filter is restarted this way, since one still
  // converging is expected to be unusable.
  if (tiltmeasure != 0 && num_fix > 5 && static_time < 30) {
    if (++num_tiltnotuse > kTiltNotUsed && bconverged) {
      tiltmeasure |= kRestartUnusable;
      breset = 1;
      tilt_debug_out(Trace::kTilt,
                     "imutime:%f, 重新初始化：倾斜测量不可用超过60秒! num_tiltnotuse：%d\n",
                     epoch.imutime, num_tiltnotuse);
    }
  } else {
    num_tiltnotuse = 0;
  }
  // Too long a gap cannot be bridged by integrating the samples on either side, and a time that
  // stands still or runs back cannot be integrated at all.
  if (dt > kMaxInterval || dt <= 0) {
    tiltmeasure |= kRestartUnusable;
    breset = 1;
    tilt_debug_out(Trace::kTilt, "重新初始化：IMU采样间隔异常! dt：%f,gpstime:%f\n", dt,
                   epoch.gpstime);
  }
  // Comes before the GNSS update on purpose: with the snapshots emptied, that update returns
  // without touching the filter.
  if (breset == 1) clearstaticvalue(epoch);

  if (debug_files().process.is_open()) {
    const Vector3d& enu = last_enu();
    tilt_debug_out(Trace::kProcess,
                   "%9.3f %d %d %d %.9f %.9f %.9f %.6f %.6f %.6f %.6f %.6f %.6f %.9f %.9f %.9f "
                   "%.3f %.3f %.3f %.6f %.6f %.6f %.6f %.6f %.6f %.8f %.8f %.8f %.8f %.8f %.8f "
                   "%d %f %f %f\n",
                   epoch.imutime, num_sincegnss, num_mark, epoch.status, ins.pos[0], ins.pos[1],
                   ins.pos[2], ins.vel[0], ins.vel[1], ins.vel[2], ins.att[0], ins.att[1],
                   ins.att[2], epoch.pos[0], epoch.pos[1], epoch.pos[2], epoch.vel[0], epoch.vel[1],
                   epoch.vel[2], epoch.acc[0], epoch.acc[1], epoch.acc[2], epoch.gyro[0],
                   epoch.gyro[1], epoch.gyro[2], ins.gyro_bias[0], ins.gyro_bias[1],
                   ins.gyro_bias[2], ins.acc_bias[0], ins.acc_bias[1], ins.acc_bias[2], bconverged,
                   enu[0], enu[1], enu[2]);
  }
  // The tilt's uncertainty follows the filter's attitude deviations.
  for (int i = 0; i < 3; ++i) att_std[i] = std::sqrt(kf.P(i, i));
  // Frozen while the epoch's velocity is exactly 0, so the tip's deviations go on using the last
  // attitude deviations obtained with a velocity.
  if (epoch.vel.norm() > 0) att_std_used = att_std;

  if (!epoch.bgnss) return zero_velocity();
  return gnss_update(epoch, option);
}

}  // namespace qz::inclino
