// Pitch and roll between GNSS updates: the gyros integrated into a quaternion, each angle
// corrected from the accelerometer by a two-state Kalman filter (angle error and drift) that trusts
// it the more the closer the specific force is to 1 g. Also the direction of the tilt.
#pragma once

#include <Eigen/Core>
#include <array>

#include "libs/inclino/nav/attitude.h"

namespace qz::inclino {

struct AngleTrackData {
  double dt = 0;  // s since the previous step
  Vector3d gyro = Vector3d::Zero();
  Vector3d acc = Vector3d::Zero();
};

// 0, 1: initial pitch and roll; 2, 3: gyro biases about x and y; 8, 13: the process noise of the
// angle and of the drift. The others are not read.
using AttTrackCfg = std::array<double, 15>;

struct kalmanfilter {
  Eigen::Vector2d xk = Eigen::Vector2d::Zero();
  Eigen::Matrix2d Pxk = Eigen::Matrix2d::Zero(), Phi = Eigen::Matrix2d::Identity();
  Eigen::Matrix2d Qk = Eigen::Matrix2d::Zero();
  Eigen::RowVector2d Hk{1, 0};
  double Rk = 0, zk = 0;

  void setxk(const double* v) { xk << v[0], v[1]; }
  // Only the diagonal is replaced.
  void setPxk(const double* sigma) { Pxk.diagonal() << sigma[0] * sigma[0], sigma[1] * sigma[1]; }
  void setPhi(double dt) { Phi << 1, dt, 0, 1; }
  void setQk(const double* sigma) { Qk.diagonal() << sigma[0] * sigma[0], sigma[1] * sigma[1]; }
  // The angle is measured; the two counts are not read.
  void setHk(int, int) { Hk << 1, 0; }
  void setRk(const double* sigma, int) { Rk = sigma[0] * sigma[0]; }
  void setzk(const double* z) { zk = z[0]; }
  void TUpdate(double dt);
  void MUpdate();
};

// Takes the filter by value and changes nothing.
inline void kalmanfilterinit(kalmanfilter, int, int) {}
// Clears an input record.
inline void AngleTrackData_Rest(AngleTrackData* d) { *d = AngleTrackData(); }

// The tracker's log, prefix + "log_singleangle.txt", one for the process. Opening empties it;
// without a prefix, or when it cannot be opened, a notice is printed and the log stays closed.
void fileopen_at(const char* prefix);
void fileclose_at();
// Writes and flushes when flag is 1 and the log is open.
[[gnu::format(printf, 2, 3)]] void outfile_at(int flag, const char* format, ...);

class AngleTracker {
 public:
  // One step: out = (pitch, roll, direction of the tilt). Returns 1.
  int AngleTrack_Process_DualAngle(const AngleTrackData& d, const AttTrackCfg& cfg, Vector3d& out);
  // Starts again from the configuration at the next step.
  void ATPinit() { *this = AngleTracker(); }

  int state = 0;
  bool kf_ready = false;
  double prev_time = 0;  // kept by the caller
  double pitch = 0, roll = 0, yaw = 0;
  Vector3d gyro_bias = Vector3d::Zero();
  int quiet_count = 0;
  Quaterniond q = Quaterniond::Identity();
  int updates = 0;

 private:
  double ProcessDoubleAngle(const AngleTrackData& d, const AttTrackCfg& cfg);

  kalmanfilter kfp_, kfr_;
};

// The mean without the largest and the smallest of n >= 3 values.
double dataFilter(const double* values, int n);

}  // namespace qz::inclino
