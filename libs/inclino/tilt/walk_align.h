// The initial attitude of the pole's IMU, with position, velocity and their noise from the GNSS
// solution, so that the strapdown solution can start.
#pragma once

#include <array>
#include <deque>
#include <memory>

#include "libs/inclino/input/epoch.h"
#include "libs/inclino/tilt/align_sp.h"
#include "libs/inclino/tilt/angle_track.h"

namespace qz::inclino {

// An attitude from elsewhere (an AHRS), in radians.
struct AHRS_ATT {
  double time = 0;
  double pitch = 0, roll = 0, heading = 0;
  std::int32_t valid = 0;
};

// Each procedure takes one epoch and gives 0 working, 1 aligned, 2 restart, 3 relative heading
// too noisy, 4 timing mismatch, 5 waiting, 7 static but tilted more than 20 degrees.
class WalkAlign {
 public:
  WalkAlign(int winlen, int nmove) : winlen(winlen), nmove(nmove) {}

  // Level from the mean specific force, heading from the RTK course while walking faster than
  // 0.5 m/s.
  int process3(const CLCData& epoch);
  // Static levelling and the heading from tilting the pole about its tip, of length *rod.
  int process8(const CLCData& epoch, const double* rod);
  // The caller's attitude, once the GNSS shows walking.
  int process6(const CLCData& epoch, const AHRS_ATT& att);
  // Static levelling, then the relative heading of the dual-angle tracker matched against the
  // GNSS course; mode 1 and 2 allow 0.3 s between the two, mode 0 0.5 s.
  int process5(const CLCData& epoch, int mode);
  // Starts again; the window length stays. Gives -1 when there was no pose alignment.
  int regetstatic();
  void clearvector();

  bool baligned = false;
  bool bwinfull = false;
  int winlen;
  int nmove;
  Eigen::Vector3d pos = Eigen::Vector3d::Zero();
  Eigen::Vector3d vel = Eigen::Vector3d::Zero();
  Eigen::Vector3d att = Eigen::Vector3d::Zero();  // pitch, roll, heading counter-clockwise
  decltype(CLCData::R) R = decltype(R)::Zero();
  Eigen::Vector3d accmean = Eigen::Vector3d::Zero();
  AttTrackCfg attcfg{};  // of the dual-angle tracker
  bool bstatic = false;
  Eigen::Vector3d track_att = Eigen::Vector3d::Zero();  // pitch, roll, direction

 private:
  void take_epoch(const CLCData& epoch);
  int static_phase(const CLCData& epoch);
  int dynamic_phase(const CLCData& epoch, int mode);
  [[gnu::format(printf, 2, 3)]] void report(const char* format, ...);

  int num_quiet_ = 0, num_shake_ = 0;
  std::deque<double> vnormacc_, vrelative_yaw_;
  AngleTracker tracker_;
  bool btrack_ = false;
  double tracker_time_ = 0;
  bool brelyaw_ = false, bgnssyaw_ = false;
  double relyaw_ = 0, gnssyaw_ = 0, t_relyaw_ = 0, t_gnssyaw_ = 0;
  int num_gnssonly_ = 0, num_getrelativeyaw_ = 0, num_dyninit_ = 0;
  double max_tgap_ = 0.3;
  int max_wait_ = 30;

  std::deque<double> vyaw_, vax_, vay_, vaz_, vgnssspeed_;
  std::unique_ptr<AlignSp> sp_;
};

}  // namespace qz::inclino
