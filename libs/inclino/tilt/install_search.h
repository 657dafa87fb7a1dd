// The installation angles of the IMU in the pole, from four swings about a fixed tip: alternately
// in pitch and in roll, in headings about 90 degrees apart. The angles that make the computed tips
// of all swings coincide best are stored in the calibration file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "libs/inclino/api/inclino.h"

namespace qz::inclino {

class CalcInstallAngle {
 public:
  // 0, 1 idle; 2 to 5 collecting the first to the fourth swing; 6 calibrated and stored; 7 failed
  // (too large a scatter, or not stored).
  enum State : std::uint8_t { kIdle = 0, kFirstSwing = 2, kLastSwing = 5, kCalibrated, kFailed };
  static constexpr std::size_t kWindow = 50;

  CalcInstallAngle();
  void free();
  // One step with an epoch's result.
  void VIDO_InstallAngleErr_bySearchAngle(const tilt_result& r);
  void GetMaxDiffPitchRoll();
  // Pitch and roll (rad) into out; the scatter in metres, -999 with nothing accepted.
  double SearchInstallAngle(double* out) const;
  // The eight flag bytes, then the install pitch, roll and scatter, as the result record carries
  // them.
  void report(double search[4]) const;

  std::uint8_t state = kIdle;
  std::uint8_t collecting = 0, range_small = 0, swing_small = 0, heading_unsteady = 0,
               heading_wrong = 0;
  double mean_pitch = 0, mean_roll = 0, mean_heading = 0;
  double std_pitch = 0, std_roll = 0, std_heading = 0;
  double range_pitch = 0, range_roll = 0;
  double heading_ref = 0;
  std::vector<tilt_result> accepted;
  std::vector<tilt_result> window;  // oldest first
  double install_pitch = 0, install_roll = 0;
  double scatter = 0;

 private:
  void finish();
};

}  // namespace qz::inclino
