/*
 * Drives one epoch of the tilt measurement: the input record is decoded into a kept epoch,
 * corrected for the installation angles, and passed to the alignment or, once that has succeeded,
 * to the filter. The process object is created on the first call and replaced after a restart as
 * soon as an RTK fixed solution arrives. Until the first such solution neither alignment nor
 * filter runs, though a result is still filled in. The status left in the process decides whether
 * the install-angle search is fed, so the search comes after the result has been set.
 */
#include "libs/inclino/tilt/entry.h"

#include <cstdio>

#include "libs/gnss/common/basics.h"
#include "libs/inclino/calibration/install_angles.h"
#include "libs/inclino/config/config.h"
#include "libs/inclino/tilt/debug_files.h"

namespace qz::inclino {
namespace {

constexpr int kUnservedModel = 88;
constexpr int kMaxRefusals = 50;
constexpr int kFolders = 100;
constexpr int kExtendedFolders = 1000;
constexpr int kUnservedByExtended = 330;
constexpr int kFixesBeforeSearch = 10;
constexpr double kRadToDeg = 57.29577951308238;
constexpr double kGyroBiasStd = 0.1 * 3.14159265358979 / 180;
constexpr double kAccBiasStd = 0.002 * 9.80665;

// Each alignment result gets a status bit of its own. Result 1 is the one on which run() starts
// the navigation; its bit 0x400 then stays in the status until the filter's checks clear the whole
// word.
std::int32_t status_of_alignment(int result) {
  switch (result) {
    case 0:
      return 0x200;
    case 1:
      return 0x400;
    case 2:
      return 0x800;
    case 3:
      return 0x1000;
    case 4:
      return 0x2000;
    case 5:
      return 0x4000;
    case 6:
      return 0x8000;
    case 7:
      return 1;
    default:
      return 0;
  }
}

// A line of inspos.txt or gpspos.txt: the time, the position and the solution's status.
void print_position(TextLog& log, const Vector3d& pos, const CLCData& epoch, double time) {
  if (!log.is_open()) return;
  double ep[6];
  gnss::time2epoch(gnss::gpst2time(epoch.week, time), ep);
  log.print("%4d/%02d/%02d %02d:%02d:%06.3f %15.9f%15.9f%11.4f%4d%4d\n", int(ep[0]), int(ep[1]),
            int(ep[2]), int(ep[3]), int(ep[4]), ep[5], pos[0] * kRadToDeg, pos[1] * kRadToDeg,
            pos[2], epoch.status, 10);
  log.flush();
}

}  // namespace

// The process works in radians and the record carries degrees, hence the factors; tilt_angle and
// direct_angle are copied as they are. The var_ fields receive standard deviations, not their
// squares.
void setresult(tilt_result& out, const CLCData& epoch, const GIProcess& p) {
  out.imutime = epoch.imutime;
  out.gpstime = epoch.gpstime;
  out.week = epoch.week;
  out.tiltmeasure = p.tiltmeasure;
  out.lat_tilt = p.tip_pos[0] * kRadToDeg;
  out.lon_tilt = p.tip_pos[1] * kRadToDeg;
  out.alt_tilt = p.tip_pos[2];
  out.var_e = p.tip_std[0];
  out.var_n = p.tip_std[1];
  out.var_u = p.tip_std[2];
  out.tilt_angle = p.tilt_angle;
  out.direct_angle = p.direct_angle;
  out.var_tilt = p.tilt_std * kRadToDeg;
  out.var_dircect = p.dir_std * kRadToDeg;
  out.lat_ant = epoch.pos[0] * kRadToDeg;
  out.lon_ant = epoch.pos[1] * kRadToDeg;
  out.alt_ant = epoch.pos[2];
  out.pitch = p.ins.att[0] * kRadToDeg;
  out.roll = p.ins.att[1] * kRadToDeg;
  out.heading = p.ins.att[2] * kRadToDeg;
  out.pitch_pps = p.mark_att[0] * kRadToDeg;
  out.roll_pps = p.mark_att[1] * kRadToDeg;
  out.heading_pps = p.mark_att[2] * kRadToDeg;
  out.LL = epoch.rod;
  // Without a running solution pitch and roll come from the direction of gravity in the
  // accelerometer: acc = (0, 4.9, 8.49) gives a pitch of atan2(4.9, 8.49), about 30 degrees, and a
  // roll of 0. Heading cannot be had this way and keeps the value set above.
  if (!(p.baligned && p.breset <= 0)) {
    const Eigen::Vector3d& a = epoch.acc;
    out.pitch = std::atan2(a.y(), std::hypot(a.x(), a.z())) * kRadToDeg;
    out.roll = std::atan2(-a.x(), a.z()) * kRadToDeg;
  }
}

void TiltEntry::configure(int imutype) {
  load_or_generate_config();
  load_or_generate_config_imu();
  cfg_ = imu_model(imutype, extended_ ? kUnservedByExtended : kUnservedModel);
  cfg_.lever.setZero();
  cfg_.installangle = {config_get_installangle_pitch(), config_get_installangle_roll()};
  epoch_.Init();
  adopt_configuration();
}

// Also called for a process rebuilt after a restart, which reuses the cfg_ already loaded.
// Clearing bpending keeps run() from configuring the same process again.
void TiltEntry::adopt_configuration() {
  process_->cfg = cfg_;
  process_->bpending = false;
  WalkAlign& w = process_->walign;
  w.attcfg[2] = config_get_gyo_staticbiasx();
  w.attcfg[3] = config_get_gyo_staticbiasy();
  if (extended_) w.attcfg[4] = config_get_gyo_staticbiasz();
  w.attcfg[8] = cfg_.gyo_noise[0];
  w.attcfg[9] = cfg_.gyo_noise[1];
  w.attcfg[13] = cfg_.gyo_stability[0];
  w.attcfg[14] = cfg_.gyo_stability[1];
}

void TiltEntry::open_debug_files() {
  const int n = config_get_filenum();
  // The stored number moves on only after this folder is opened, so the next opening gets a new
  // one. It wraps to 1 before reaching the folder count: with 100 folders, 98 is followed by 99
  // and 99 by 1.
  VIDO_INIT2(n);
  const int folders = extended_ ? kExtendedFolders : kFolders;
  (void)config_set_filenum(n + 1 >= folders ? 1 : n + 1);
  if (extended_) std::printf("*****file creat,option:%d,********\n", last_mode_);
  open_files_ = false;
}

// What a reset and a run of refused GNSS inputs do to the process.
void TiltEntry::restart() {
  // run() tests open_files_ before it can get here, so the new folder is opened on the following
  // call. With breset set, the epochs end early until a fixed solution lets the process be
  // rebuilt.
  process_->tiltmeasure = kRestarting;
  process_->breset = 1;
  process_->clearstaticvalue(epoch_);
  open_files_ = true;
}

bool TiltEntry::decode_gnss(const tilt_data_double& in, int gnsstype) {
  Decoded result = kRefused;
  switch (gnsstype) {
    case 0:
      result = decoders_.decode_gnss_BD990(in, epoch_);
      if (result == kRefused) {
        tilt_debug_out(Trace::kTilt, "GNSS-Error:pre:%.9f, %.9f, %.3f, %.9f, %.9f, %.3f\n",
                       epoch_.pos[0], epoch_.pos[1], epoch_.pos[2], in.lat, in.lon, in.hgt);
      }
      break;
    case 1:
      result = decoders_.decode_gnss_UB4B0(in, epoch_);
      break;
    case 2:
      result = decoders_.decode_gnss_UM4B0(in, epoch_);
      break;
    default:
      break;
  }
  // Whatever is not a decoded solution counts as a refusal in run(), an unknown receiver type
  // included.
  return result == kGnssDecoded;
}

void TiltEntry::start_navigation() {
  GIProcess& p = *process_;
  WalkAlign& w = p.walign;
  const double d = nav_consts.deg;
  tilt_debug_out(Trace::kTilt, "**********FINSH HEADING AIGN:!ATT:%f %f %f**********\n",
                 w.att[0] / d, w.att[1] / d, w.att[2] / d);
  std::printf(
      "*****FINSH HEADING AIGN: %f\n*****ATT: %f %f %f\n*****VN : %f %f %f\n"
      "*****POS: %.9f %.9f %.3f\n",
      epoch_.gpstime, w.att[0] / d, w.att[1] / d, w.att[2] / d, w.vel[0], w.vel[1], w.vel[2],
      w.pos[0], w.pos[1], w.pos[2]);
  // std0 must be complete before the first filter step, because the filter is initialised from it
  // there: 20 degrees for heading, 5 for pitch and roll, then the velocity, position and bias
  // deviations.
  p.setdavp(epoch_.R, 20, 5);
  for (int i = 0; i < 3; ++i) {
    p.std0[9 + i] = kGyroBiasStd;
    p.std0[12 + i] = kAccBiasStd;
  }
  std::puts("配置零偏误差！");
  const Vector3d gyro_bias(config_get_gyo_staticbiasx(), config_get_gyo_staticbiasy(),
                           config_get_gyo_staticbiasz());
  // The extended entry starts from the alignment's own velocity and position.
  p.ins.Init(w.att, extended_ ? w.vel : epoch_.vel, extended_ ? w.pos : epoch_.pos, gyro_bias,
             Vector3d::Zero(), cfg_.lever, epoch_.imutime);
  if (extended_) {
    tilt_debug_out(Trace::kTilt, "GyoBais:%f %f %f\n", gyro_bias[0], gyro_bias[1], gyro_bias[2]);
    // The filter runs in this same epoch. Its position and velocity already came from the
    // alignment, so the fix is withheld from it as a measurement.
    epoch_.bgnss = false;
  }
  // The GNSS update compares a fix with the latest snapshot and gives up when there is none, so
  // the first one is supplied here.
  p.vmark.push_back(p.ins);
  p.gyro_pre = epoch_.gyro;
  p.acc_pre = epoch_.acc;
  p.baligned = true;
  // The filter step that follows takes its interval as imutime - tpre. Setting tpre one interval
  // back makes that dt; with tpre equal to imutime it would be 0, which counts as a bad interval
  // and forces a restart.
  p.tpre = epoch_.imutime - p.dt;
}

int TiltEntry::align(int mode, const double* pose) {
  WalkAlign& w = process_->walign;
  if (mode == 0) return w.process3(epoch_);
  if (mode == 2 || (extended_ && mode == 4)) {
    tilt_debug_out(Trace::kTilt, "imutime:%f, align8 by pose\n", epoch_.imutime);
    return w.process8(epoch_, &epoch_.rod);
  }
  if (extended_ && mode == 3 && pose) {
    return w.process6(epoch_, AHRS_ATT{.time = pose[0],
                                       .pitch = pose[1],
                                       .roll = pose[2],
                                       .heading = pose[3],
                                       .valid = pose[4] != 0});
  }
  // A mode without an alignment of its own, or option 3 without a pose, leaves the last result
  // standing.
  return align_;
}

void TiltEntry::search_installation(int option, tilt_result& out) {
  GIProcess& p = *process_;
  // While the status is not 0 or the search is idle, its state only follows the alignment: results
  // 2 to 7 give 0, 0 gives 1, and 1 arms the first swing with 2.
  if (p.tiltmeasure != 0 || search_.state < CalcInstallAngle::kFirstSwing) {
    if (align_ >= 2 && align_ <= 7) {
      search_.state = 0;
    } else if (align_ == 0) {
      search_.state = 1;
    } else if (align_ == 1) {
      search_.state = 2;
    }
  } else if (epoch_.bgnss && ++aligned_fixes_ > kFixesBeforeSearch) {
    // The first ten fixes with a zero status are let pass; the eleventh is the first to reach the
    // search.
    search_.VIDO_InstallAngleErr_bySearchAngle(out);
    // The search's states end at 7, so a finished search keeps its result.
    if (search_.state > 53) {
      search_.free();
      aligned_fixes_ = 0;
    }
  }
  search_.report(out.search);
  // Option 5 starts over whenever it is given, option 4 only while the process itself restarts.
  // The report above comes first, so this epoch's record still shows the values from before the
  // clearing.
  if (option == 5 || (option == 4 && p.breset == 1)) {
    search_.free();
    aligned_fixes_ = 0;
    p.breset = 1;
    std::puts("倾斜测量重新初始化！标定重新开始！");
  }
}

int TiltEntry::run(tilt_data_double& in, tilt_result& out, int mode, int imutype, int gnsstype,
                   const double* pose) {
  const bool searching = extended_ && (mode == 4 || mode == 5);
  last_mode_ = mode;
  if (extended_) {
    tilt_debug_out(Trace::kTilt,
                   "VIDO_PROCESS_Struct_V2!imutype:%d gnsstype:%d bgnss:%d state%d,option:%d\n",
                   imutype, gnsstype, in.bgnss, in.state, mode);
  }
  if (!process_) process_ = std::make_unique<GIProcess>(15, 6, 0.01);
  if (process_->bpending) {
    configure(imutype);
    // The search has to see the uncorrected mounting, so the stored angles are zeroed. configure()
    // has already copied them into the process, which is why cfg_ is copied once more.
    if (searching) cfg_.installangle.setZero();
    process_->cfg = cfg_;
    if (extended_) {
      tilt_debug_out(Trace::kTilt, "InstallAngle:%f %f,imutype: %d\n", cfg_.installangle[0],
                     cfg_.installangle[1], imutype);
    }
  }
  if (open_files_) open_debug_files();
  if (!extended_ && mode == kReset) {
    restart();
    debug_files_close();
  }
  decode_imu2(in, epoch_, cfg_);
  if (in.bgnss) {
    if (decode_gnss(in, gnsstype)) {
      refused_ = 0;
    } else if (++refused_ > kMaxRefusals) {
      restart();
      refused_ = 0;
    }
  }
  if (in.bflag) epoch_.bflag = true;
  // Both sensors are turned by the same angles so that they stay in one common frame.
  Comp_InstallErr_Acc(epoch_.acc, cfg_.installangle);
  Comp_InstallErr_Acc(epoch_.gyro, cfg_.installangle);

  if (process_->breset) {
    refused_ = 0;
    process_->tiltmeasure = kRestarting;
    // Waits for a fixed solution, with each call until then returning the restarting status.
    // breset is tested again after the result is set, because a rebuilt process may go on with
    // this very epoch.
    if (epoch_.bgnss && epoch_.status == kRtkFixed) {
      // The old process, with its filter and alignment, goes with its owner.
      process_ = std::make_unique<GIProcess>(15, 6, 0.01);
      adopt_configuration();
    }
    setresult(out, epoch_, *process_);
    if (process_->breset) {
      if (!extended_) epoch_.Rest();
      return 0;
    }
  }
  // Taken only here, since process_ may have been replaced above and an earlier reference would
  // dangle.
  GIProcess& p = *process_;
  const bool new_fix = epoch_.bgnss && epoch_.status == kRtkFixed;
  // Latched by the first fixed solution, so later epochs without a fix go on through alignment and
  // filter.
  if (!p.bfixseen && new_fix) p.bfixseen = true;
  if (p.bfixseen) {
    tilt_debug_out(Trace::kTilt, "**********Get-Gnss-FIX, imutype: %d, gnsstype: %d!**********\n",
                   imutype, gnsstype);
    bool run_filter = p.baligned;
    if (!p.baligned) {
      align_ = align(mode, pose);
      p.tiltmeasure = status_of_alignment(align_);
      if (epoch_.bgnss) print_position(debug_files().gpspos, epoch_.pos, epoch_, epoch_.gpstime);
      if (align_ == 1) {
        start_navigation();
        run_filter = true;
      }
    }
    if (run_filter) {
      // The normal entry passes 2 whatever its mode, so the filter's convergence by walking speed,
      // tied to option 3, is open to the extended entry alone.
      const int result = p.GIPro_TitlMeasure3(epoch_, extended_ ? mode : 2);
      // The filter returns 2 when a fix was used and 1 otherwise, so the inertial position is
      // logged at each filter step and the GNSS position only for fixes that were used.
      if (result > 0) print_position(debug_files().inspos, p.ins.pos, epoch_, epoch_.imutime);
      if (result == 2) print_position(debug_files().gpspos, epoch_.pos, epoch_, epoch_.gpstime);
    }
  }
  setresult(out, epoch_, p);
  if (searching) search_installation(mode, out);
  // Written back to the caller's record, so that passing it again without new GNSS data does not
  // decode the same fix twice.
  in.bgnss = 0;
  epoch_.Rest();
  tilt_debug_out(Trace::kTilt, "******align = %d,*******btitlmeasure = %x\n", align_,
                 unsigned(p.tiltmeasure));
  return 0;
}

}  // namespace qz::inclino
