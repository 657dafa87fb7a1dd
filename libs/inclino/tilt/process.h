// The tilt-measurement process: a loosely coupled GNSS/INS filter for a pole with an IMU, which
// gives the pole's tilt, the tip's position and a status word that says whether they may be used.
#pragma once

#include <array>

#include "libs/inclino/input/imu_models.h"
#include "libs/inclino/nav/gikf.h"
#include "libs/inclino/nav/monitors.h"
#include "libs/inclino/tilt/ring.h"
#include "libs/inclino/tilt/walk_align.h"

namespace qz::inclino {

// Bits of the status word; 0 means the tip's position may be used.
enum TiltStatus : std::int32_t {
  kInnovationsUnsettled = 0x4,
  kAttitudeUncertain = 0x8,
  kNotConverged = 0x10,
  kImuUnsteady = 0x40,
  kRestartUnusable = 0x80,
  kRestartNoResult = 0x100,
  kRestarting = 0x4000,
};

class GIProcess {
 public:
  static constexpr std::size_t kMarks = 9;  // strapdown snapshots kept

  GIProcess(int nstate, int nobs, double interval);

  // The initial deviations of the filter from the epoch's noise, the heading's and the level's
  // deviation in degrees.
  void setdavp(const decltype(CLCData::R)& R, double heading_deg, double level_deg);
  void clearvector();
  // Restarts the detectors and the alignment.
  void clearstaticvalue(const CLCData& epoch);
  // One epoch: 2 after a GNSS update, else 1.
  int GIPro_TitlMeasure3(const CLCData& epoch, int option);
  // Back to the constructor's scalar state; the interval, histories, alignment, navigator and
  // filter contents stay. The argument is not read.
  void init(const void* unused);
  // Coning- and sculling-corrected increments of the epoch over the last interval; keeps the
  // epoch's samples as the previous ones.
  void IMUcone(const CLCData& epoch, Vector3d& dtheta, Vector3d& dv);
  // Five-sample means of pitch, roll and yaw: 1 with `mean` written once five samples are held,
  // else 0. Either flag 0 empties the windows. Each of the two keeps one set of windows for the
  // whole process.
  static int b_TitlMeasure(int flag1, int flag2, const Vector3d& att, Vector3d& mean);
  static int b_TitlMeasure2(const Vector3d& att, Vector3d& mean);

  double dt;
  double tpre = 0;
  int nstate, nobs, kind;
  WalkAlign walign{100, 15};
  StrapdownNav ins;
  GIKF kf;
  TiltMeasureCfg cfg;
  int num_sincegnss = 0;
  int num_mark = 0;
  bool bpending = true;
  bool baligned = false;
  bool bkfinit = false;
  bool bfixseen = false;
  int bconverged = 0;
  int num_convupd = 0;
  double static_time = 0;
  int num_moving = 0;
  double yaw_zupt = 0;
  std::int32_t tiltmeasure = kRestarting;
  int num_tiltnotuse = 0;
  int num_attok = 0;
  int num_float = 0;
  int num_fix = 6;
  Vector3d gyro_pre = Vector3d::Zero(), acc_pre = Vector3d::Zero();
  std::array<double, 15> std0{};
  Ring<StrapdownNav, kMarks + 1> vmark;
  Vector3d mark_att = Vector3d::Zero();
  Ring<dou_vector, 6> vkfstd;
  Vector3d att_std = Vector3d::Zero();
  Vector3d att_std_used = Vector3d::Zero();
  double tilt_angle = 0, direct_angle = 0;
  double dir_std = 0, tilt_std = 0;
  Vector3d tip_pos = Vector3d::Zero();
  Vector3d tip_std = Vector3d::Zero();
  int breset = 0;
  int num_enu_minthr = 0;
  int num_enu_maxthr = 0;
  int bimubias_conver = 0;
  double inittime = 0;
  int binitdone = 0;
  Ring<double, 52> vgnssspeed;

 private:
  void propagate(const CLCData& epoch);
  void check(const CLCData& epoch);
  int zero_velocity();
  int gnss_update(const CLCData& epoch, int option);
  dou_vector filter_std() const;
};

}  // namespace qz::inclino
