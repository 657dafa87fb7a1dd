// The initial attitude of the pole's IMU, with position, velocity and their noise from the GNSS
// solution, so that the strapdown solution can start.
#pragma once

#include <array>
#include <deque>
#include <memory>

#include "libs/inclino/input/epoch.h"
#include "libs/inclino/tilt/align_sp.h"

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
  std::array<double, 15> attcfg{};  // of the dual-angle tracker

 private:
  void take_epoch(const CLCData& epoch);

  std::deque<double> vyaw_, vax_, vay_, vaz_, vgnssspeed_;
  std::unique_ptr<AlignSp> sp_;
};

}  // namespace qz::inclino
