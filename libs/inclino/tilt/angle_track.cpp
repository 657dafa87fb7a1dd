/*
 * Tracks pitch and roll by integrating the gyros and correcting them with the accelerometer's view
 * of gravity. Two small Kalman filters, one for each angle, estimate the angle's error and the
 * gyro's drift; each epoch their estimates go into the attitude and the bias and are then cleared.
 * AngleTrack_Process_DualAngle is the entry: it loads the starting values once, then runs
 * ProcessDoubleAngle. The log is shared by all trackers in the process.
 */
#include "libs/inclino/tilt/angle_track.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "libs/inclino/calibration/install_angles.h"
#include "libs/inclino/tilt/debug_files.h"

namespace qz::inclino {
namespace {

constexpr double kAngleStd0 = 0.008726646259971639;    // 0.5 degrees
constexpr double kDriftStd0 = 0.0017453292519943279;   // 0.1 degrees
constexpr double kQuietSigma = 0.0026179938779914915;  // 0.15 degrees
constexpr double kMaxSigma = 0.08726646259971639;      // 5 degrees
constexpr double kTurn = 6.28318530717958;
constexpr double kGravity = 9.80665;
constexpr double kDeg = 0.017453292519943278;

TextLog& tracker_log() {
  static TextLog log;
  return log;
}

// Set once the log has been opened in this process.
bool& tracker_log_opened() {
  static bool opened = false;
  return opened;
}

}  // namespace

// The name is appended as it stands, so a folder needs its closing slash. On failure a log opened
// earlier is closed too.
void fileopen_at(const char* prefix) {
  const std::string path = std::string(prefix ? prefix : "") + "log_singleangle.txt";
  if (!prefix || !*prefix || !tracker_log().open(path.c_str(), "we")) {
    tracker_log().close();
    std::printf("cannot open the output file %s\n", path.c_str());
  }
}

void fileclose_at() { tracker_log().close(); }

void outfile_at(int flag, const char* format, ...) {
  if (flag != 1 || !tracker_log().is_open()) return;
  std::va_list arguments;
  va_start(arguments, format);
  tracker_log().vprint(format, arguments);
  va_end(arguments);
  tracker_log().flush();
}

void kalmanfilter::TUpdate(double dt) {
  xk = Phi * xk;
  Pxk = Phi * Pxk * Phi.transpose() + dt * Qk;
}

void kalmanfilter::MUpdate() {
  // The measurement is a single number, so S is a scalar and no matrix has to be inverted.
  const double S = Hk * Pxk * Hk.transpose() + Rk;
  const Eigen::Vector2d K = Pxk * Hk.transpose() / S;
  xk += K * (zk - Hk * xk);
  // With this gain it equals (I - K H) P, but takes off a symmetric term and so keeps a symmetric
  // covariance symmetric.
  Pxk -= S * K * K.transpose();
}

double AngleTracker::ProcessDoubleAngle(const AngleTrackData& d, const AttTrackCfg& cfg) {
  if (!kf_ready) {
    for (kalmanfilter* kf : {&kfp_, &kfr_}) {
      *kf = kalmanfilter();
      kf->Pxk.diagonal() << kAngleStd0 * kAngleStd0, kDriftStd0 * kDriftStd0;
      kf->Qk.diagonal() << cfg[8] * cfg[8], cfg[13] * cfg[13];
    }
    kf_ready = true;
  }
  qupdt3(q, (d.gyro - gyro_bias) * d.dt);
  const Vector3d att = m2att(q2mat(q));
  pitch = att[0];
  roll = att[1];
  yaw = att[2];
  for (kalmanfilter* kf : {&kfp_, &kfr_}) {
    kf->setPhi(d.dt);
    kf->TUpdate(d.dt);
  }
  const Vector3d& a = d.acc;
  // At rest the accelerometer shows the upward reaction, (0, 0, 9.8), and both angles are 0; (0,
  // 4.9, 8.49) gives a pitch of 30 degrees.
  const double pitch_a = std::atan2(a.y(), std::hypot(a.x(), a.z()));
  const double roll_a = std::atan2(-a.x(), a.z());
  const double g = std::abs(a.norm() / kGravity - 1);
  double sigma = kQuietSigma;
  if (g < 0.05) {
    ++quiet_count;
  } else {
    quiet_count = 0;
    // The further the force is from 1 g, the less it shows the vertical. At 1.1 g, g is 0.1 and
    // sigma 0.15 + 50 * 0.05 = 2.65 degrees; the cap of 5 is reached at a deviation of about
    // 0.147.
    const double sigma_deg = 0.15 + 50 * (g - 0.05);
    sigma = sigma_deg < 5 ? sigma_deg * kDeg : kMaxSigma;
  }
  const auto once = [](double e) { return e > kTurn ? e - kTurn : e < -kTurn ? e + kTurn : e; };
  kfp_.zk = once(pitch - pitch_a);
  kfr_.zk = once(roll - roll_a);
  for (kalmanfilter* kf : {&kfp_, &kfr_}) {
    kf->Rk = sigma * sigma;
    kf->MUpdate();
  }
  pitch -= kfp_.xk[0];
  roll -= kfr_.xk[0];
  gyro_bias[0] += kfp_.xk[1];
  gyro_bias[1] += kfr_.xk[1];
  // The estimates are now part of the angles and the bias; kept here, they would be applied again
  // next epoch.
  kfp_.xk.setZero();
  kfr_.xk.setZero();
  ++updates;
  // The next epoch integrates from q, so the corrected angles must go back into it. Yaw has no
  // reference in gravity and follows the gyro alone.
  q = m2qua(a2mat(Vector3d(pitch, roll, yaw)));
  Vector3d levelled = a;
  Comp_InstallErr_Acc(levelled, Eigen::Vector2d(pitch, roll));
  outfile_at(1, "%f %f %f\n", pitch, roll, yaw);
  return -std::atan2(levelled.x(), levelled.y());
}

int AngleTracker::AngleTrack_Process_DualAngle(const AngleTrackData& d, const AttTrackCfg& cfg,
                                               Vector3d& out) {
  double direction = 0;
  // The log goes only into the debug folder, so it waits until saving has opened one.
  const std::string& folder = debug_files().folder;
  if (!tracker_log_opened() && !folder.empty()) {
    fileopen_at((folder + "/").c_str());
    // Set even if opening failed, so there is one attempt per process and no reopening after
    // fileclose_at.
    tracker_log_opened() = true;
  }
  // The epoch that loads the starting values is also processed below. Filter readiness is kept
  // apart in kf_ready: setting only state to 0 reloads angles and biases but keeps the
  // covariances.
  if (state == 0) {
    pitch = cfg[0];
    roll = cfg[1];
    gyro_bias = {cfg[2], cfg[3], 0};
    q = m2qua(a2mat(Vector3d(pitch, roll, 0)));
    state = 1;
    std::printf("init_pitch:%f, init_roll:%f\n", pitch / kDeg, roll / kDeg);
  }
  if (state == 1) direction = ProcessDoubleAngle(d, cfg);
  out = {pitch, roll, direction};
  return 1;
}

// Mean without the smallest and the largest value: 1, 2, 3, 10 gives (16 - 1 - 10) / 2 = 2.5. It
// needs n of at least 3, as n = 2 divides by zero.
double dataFilter(const double* values, int n) {
  const auto [lo, hi] = std::minmax_element(values, values + n);
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  return (sum - *lo - *hi) / (n - 2);
}

}  // namespace qz::inclino
