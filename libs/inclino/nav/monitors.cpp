/*
 * Judges IMU samples and filter results by counting over runs and windows. The over-range wrappers
 * feed overrange, and the two numbered bias wrappers feed biasconver, each with its own limits;
 * the static detectors compare window statistics with thresholds that are fixed or learnt while
 * velocity is near zero. StaticDetect keeps its state in the object, while the other detectors
 * hold theirs in function-local statics shared by all callers of a function, so samples must come
 * in time order from one stream.
 */
#include "libs/inclino/nav/monitors.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "libs/inclino/nav/strapdown.h"

namespace qz::inclino {
namespace {

constexpr int kForgiven = 300;  // good samples in a row that forgive an out-of-range run
constexpr int kRunCap = 10000;  // above which a good run restarts at kForgiven + 1
constexpr double kZJump = 15;   // m/s² between samples

struct RangeLimits {
  double acc_xy;
  double az_low, az_high;
  double gyro;  // rad/s
  // False keeps ax and ay out of the fault test only; they are still counted, and must still be
  // good for the early return of 0.
  bool judge_acc_xy;
  int acc_fault;  // an accelerometer over-run above this is a fault
  bool acc_warns_at_one;
  bool report;
};

struct RangeState {
  std::array<int, 7> in{};  // ax ay az gx gy gz, z jump
  std::array<int, 7> over{};
  double azpre = 0;
};

// Returns 0 for in range, 1 for a warning and 2 for a fault. A channel's bad count survives short
// good spells: one bad sample, 200 good ones and another bad one leave over = 2, and only the
// 301st good sample in a row clears it. A gyro or jump warning therefore repeats until its count
// is forgiven or a fault clears it.
int overrange(RangeState& s, const RangeLimits& lim, const Vector3d& acc, const Vector3d& gyro,
              int reset) {
  if (reset == 1) {
    s = {};
    return 0;
  }
  // An azpre of 0 stands for no earlier sample, so the first one after a reset cannot count as a
  // jump.
  const bool jump_ok = s.azpre == 0 || std::abs(acc[2] - s.azpre) < kZJump;
  s.azpre = acc[2];
  const std::array<bool, 7> pass{std::abs(acc[0]) < lim.acc_xy,
                                 std::abs(acc[1]) < lim.acc_xy,
                                 acc[2] > lim.az_low && acc[2] < lim.az_high,
                                 std::abs(gyro[0]) < lim.gyro,
                                 std::abs(gyro[1]) < lim.gyro,
                                 std::abs(gyro[2]) < lim.gyro,
                                 jump_ok};
  bool all_good = true;
  for (int i = 0; i < 7; ++i) {
    if (pass[i]) {
      // The restart lands on 301, still above kForgiven, so the channel stays forgiven while the
      // counter stays bounded.
      if (++s.in[i] > kRunCap) s.in[i] = kForgiven + 1;
      if (s.in[i] > kForgiven) s.over[i] = 0;
    } else {
      s.in[i] = 0;
      ++s.over[i];
    }
    all_good = all_good && s.in[i] > kForgiven;
  }
  if (all_good) return 0;
  const auto any = [&](int first, int last, auto test) {
    for (int i = first; i <= last; ++i) {
      if (test(s.over[i])) return true;
    }
    return false;
  };
  const int acc_first = lim.judge_acc_xy ? 0 : 2;
  // A gyro channel faults at its 31st bad sample, the z jump at its 6th, and a judged
  // accelerometer axis at acc_fault + 1.
  const bool fault = any(3, 5, [](int o) { return o > 30; }) ||
                     any(acc_first, 2, [&](int o) { return o > lim.acc_fault; }) || s.over[6] > 5;
  if (fault) {
    if (lim.report) {
      std::printf("IMU%d,%d,%d,%d,%d,%d,%d\n", s.over[3], s.over[4], s.over[5], s.over[0],
                  s.over[1], s.over[2], s.over[6]);
    }
    // Cleared so that one fault is returned once and counting starts over; the printout needs the
    // counts, so it comes first.
    s.over = {};
    return 2;
  }
  const bool warn = any(3, 5, [](int o) { return o > 10; }) ||
                    (lim.acc_warns_at_one && any(0, 2, [](int o) { return o == 1; })) ||
                    s.over[6] > 2;
  return warn ? 1 : 0;
}

// Learns the quiet level of a norm from windows of 11 samples, until it is known.
struct QuietLevel {
  std::vector<double> window;
  bool known = false;
  int count = 0;
  double threshold = 0, mean_pre = 0;

  // Windows do not overlap. A quiet one that differs from mean_pre becomes the new reference, and
  // later quiet ones are compared with that same mean, so slow drift also restarts the count. A
  // noisy window zeroes the count but keeps mean_pre. With count_limit 5, one reference and six
  // agreeing windows are needed, 77 samples in all.
  void learn(double value, double std_limit, double change_limit, int count_limit, double margin,
             bool zero_is_change) {
    if (known) return;
    window.push_back(value);
    if (window.size() <= 10) return;
    double mean = 0;
    for (double v : window) mean += v;
    mean /= window.size();
    double sum = 0;
    for (double v : window) sum += (v - mean) * (v - mean);
    const double s = std::sqrt(sum / (window.size() - 1));
    if (s < std_limit) {
      // A still gyro's mean may be smaller than change_limit and would then never replace the
      // initial 0; zero_is_change makes the first quiet window the reference anyway.
      if (std::abs(mean - mean_pre) > change_limit || (zero_is_change && mean_pre == 0)) {
        count = 0;
        mean_pre = mean;
      } else {
        ++count;
      }
    } else {
      count = 0;
    }
    window.clear();
    if (count > count_limit) {
      known = true;
      count = 0;
      threshold = mean_pre + margin;
    }
  }
};

struct BiasLimits {
  double acc_std, acc_change, acc_margin;
  int acc_count;
  double gyro_std, gyro_change, gyro_margin;
  int gyro_count;
};

struct BiasState {
  QuietLevel acc, gyro;
};

int biasconver(BiasState& s, const BiasLimits& lim, const Vector3d& a, const Vector3d& w,
               int reset) {
  if (reset == 1) {
    s = {};
    return 0;
  }
  const double na = a.norm(), nw = w.norm();
  // Judged before learning, so the sample that completes a level is not tested against it. A level
  // not yet known cannot trigger.
  const int r = (s.acc.known && na > s.acc.threshold) || (s.gyro.known && nw > s.gyro.threshold);
  s.acc.learn(na, lim.acc_std, lim.acc_change, lim.acc_count, lim.acc_margin, false);
  s.gyro.learn(nw, lim.gyro_std, lim.gyro_change, lim.gyro_count, lim.gyro_margin, true);
  return r;
}

}  // namespace

int bIMUoverrange(const Vector3d& acc, const Vector3d& gyro, int reset) {
  static RangeState state;
  const double g = nav_consts.gravity0;
  return overrange(state, {6 * g, -2.5 * g, 3 * g, 400 * nav_consts.deg, true, 1, true, false}, acc,
                   gyro, reset);
}

int bIMUoverrange_16465(const Vector3d& acc, const Vector3d& gyro, int reset) {
  static RangeState state;
  const double g = nav_consts.gravity0;
  return overrange(state, {4 * g, -4 * g, 4 * g, 700 * nav_consts.deg, true, 1, true, true}, acc,
                   gyro, reset);
}

int bIMUoverrange_381(const Vector3d& acc, const Vector3d& gyro, int reset) {
  static RangeState state;
  const double g = nav_consts.gravity0;
  // With acc_fault 0 a single bad az sample is a fault, while ax and ay lead to neither warning
  // nor fault.
  return overrange(state,
                   {3.5 * g, -3.5 * g, 3.5 * g, 390 * nav_consts.deg, false, 0, false, false}, acc,
                   gyro, reset);
}

int bIMUbiasconver3(const Vector3d& a, const Vector3d& w, int reset) {
  static BiasState state;
  const double g = nav_consts.gravity0;
  return biasconver(state, {3e-4, 0.003, 0.003 * g, 5, 3e-5, 2e-4, 0.0010471975511965968, 5}, a, w,
                    reset);
}

int bIMUbiasconver2(const Vector3d& a, const Vector3d& w, int reset) {
  static BiasState state;
  const double g = nav_consts.gravity0;
  return biasconver(state, {0.001, 0.001, 0.005 * g, 5, 5e-5, 0.002, 0.005235987755982983, 10}, a,
                    w, reset);
}

namespace {

double window_mean(const std::deque<double>& v) {
  // Large enough to fail a test for a small spread, so a window without data does not read as
  // quiet.
  if (v.empty()) return 99999.9;
  double s = 0;
  for (double x : v) s += x;
  return s / v.size();
}

double window_std(const std::deque<double>& v) {
  if (v.size() < 2) return 99999.9;
  const double m = window_mean(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / (v.size() - 1));
}

// Drops one value at most. length must be at least 1, or pop_front would meet an empty deque.
void slide(std::deque<double>& v, double x, std::size_t length) {
  if (v.size() >= length) v.pop_front();
  v.push_back(x);
}

constexpr double kRadToDeg = 57.29577951308238;

}  // namespace

int bIMUbiasconver(const Vector3d& acc, const Vector3d& gyro) {
  static std::array<std::deque<double>, 6> windows;
  constexpr std::size_t kLength = 100;
  if (acc[0] == 0 || acc[1] == 0 || acc[2] == 0) return 0;
  // Taken before the push: the first 100 stored samples only fill the windows, and the next gives
  // the first verdict. The six windows grow in step, so one speaks for all.
  const bool full = windows[0].size() >= kLength;
  for (int k = 0; k < 3; ++k) {
    windows[k].push_back(acc[k]);
    windows[3 + k].push_back(gyro[k]);
  }
  if (!full) return 0;
  for (auto& w : windows) w.pop_front();
  bool acc_stable = true, gyro_stable = true;
  for (int k = 0; k < 3; ++k) {
    acc_stable = acc_stable && window_std(windows[k]) < 1e-4;
    gyro_stable = gyro_stable && window_std(windows[3 + k]) < 2e-6;
  }
  // Bit 0 is the accelerometer and bit 1 the gyro, so 3 means both are quiet.
  return (acc_stable ? 1 : 0) | (gyro_stable ? 2 : 0);
}

// Tells whether the window was full before this sample, so the sample that fills it still gives
// false. Gyro values are stored in degrees, which puts var_gyo in degrees squared too.
bool StaticDetect::append(const Vector3d& acc, const Vector3d& gyro) {
  const bool was_full = int(ax.size()) >= winlen;
  const std::size_t length = std::max(winlen, 1);
  slide(ax, acc[0], length);
  slide(ay, acc[1], length);
  slide(az, acc[2], length);
  slide(gx, gyro[0] * kRadToDeg, length);
  slide(gy, gyro[1] * kRadToDeg, length);
  slide(gz, gyro[2] * kRadToDeg, length);
  return was_full;
}

double StaticDetect::statistic(int type) const {
  const double N = winlen;
  const Vector3d mean(window_mean(ax), window_mean(ay), window_mean(az));
  double T = 0;
  for (std::size_t i = 0; i < ax.size(); ++i) {
    const Vector3d a(ax[i], ay[i], az[i]), w(gx[i], gy[i], gz[i]);
    switch (type) {
      case kShoe:
        // Gravity is taken along the window's mean acceleration, so no attitude is needed.
        T += w.squaredNorm() / var_gyo +
             (a - nav_consts.gravity0 * mean / mean.norm()).squaredNorm() / var_acc;
        break;
      case kAred:
        T += w.squaredNorm();
        break;
      case kAmvd:
        T += (a - mean).squaredNorm();
        break;
      default:
        T += std::pow(a.norm() - nav_consts.gravity0, 2);
        break;
    }
  }
  switch (type) {
    case kShoe:
      return T / N;
    case kAred:
      return T / (N * var_gyo);
    default:
      return T / (N * var_acc);
  }
}

// Calibrates once per object. Samples are stored on each call until then, but only calls with a
// velocity advance count: the sixth slow one calibrates, and one at 0.05 or faster empties the
// windows. Calls without velocity leave the run alone.
int StaticDetect::calstaticstd(const Vector3d& acc, const Vector3d& gyro, int bvel,
                               const Vector3d& vel, int type) {
  if (bcalibrated) return 1;
  append(acc, gyro);
  if (!bvel) return 0;
  if (vel.norm() >= 0.05) {
    count = 0;
    for (auto* w : {&ax, &ay, &az, &gx, &gy, &gz}) w->clear();
    return 0;
  }
  if (++count <= 5) return 0;
  var_acc =
      (std::pow(window_std(ax), 2) + std::pow(window_std(ay), 2) + std::pow(window_std(az), 2)) / 3;
  var_gyo =
      (std::pow(window_std(gx), 2) + std::pow(window_std(gy), 2) + std::pow(window_std(gz), 2)) / 3;
  // statistic may divide by either variance, so both must be set first.
  gamma = 1.5 * statistic(type);
  bcalibrated = 1;
  return 1;
}

// Uncalibrated calls feed the calibration and return 0, including the one that completes it. gamma
// is computed for the type in use then, so an object should keep to one type.
int StaticDetect::detect(int type, const Vector3d& acc, const Vector3d& gyro, int bvel,
                         const Vector3d& vel) {
  if (!bcalibrated) {
    calstaticstd(acc, gyro, bvel, vel, type);
    return 0;
  }
  if (!append(acc, gyro)) return 0;
  const double T = statistic(type);
  return type == kShoe ? gamma > T : T >= gamma;
}

int StaticDetect::detect_SHOE(const Vector3d& a, const Vector3d& w, int bvel, const Vector3d& v) {
  return detect(kShoe, a, w, bvel, v);
}
int StaticDetect::detect_ARED(const Vector3d& a, const Vector3d& w, int bvel, const Vector3d& v) {
  return detect(kAred, a, w, bvel, v);
}
int StaticDetect::detect_AMD(const Vector3d& a, const Vector3d& w, int bvel, const Vector3d& v) {
  return detect(kAmd, a, w, bvel, v);
}
int StaticDetect::detect_AMVD(const Vector3d& a, const Vector3d& w, int bvel, const Vector3d& v) {
  return detect(kAmvd, a, w, bvel, v);
}

// The speed window holds 5 values and the IMU windows 25. With a velocity on each call, calls 1 to
// 5 fill the first, 6 to 30 the second, and call 31 gives the first verdict.
int DetectStatic_walk(const Vector3d& acc, const Vector3d& gyro, const Vector3d& vel, int bvel) {
  static std::array<std::deque<double>, 6> imu;
  static std::deque<double> vspeed;
  const double speed = vel.norm();
  if (bvel) {
    if (vspeed.size() <= 4) {
      vspeed.push_back(speed);
      return 0;
    }
    vspeed.pop_front();
    vspeed.push_back(speed);
  }
  const double sample[6] = {acc[0], acc[1], acc[2], gyro[0], gyro[1], gyro[2]};
  if (imu[0].size() <= 24) {
    for (int k = 0; k < 6; ++k) imu[k].push_back(sample[k]);
    return 0;
  }
  for (int k = 0; k < 6; ++k) slide(imu[k], sample[k], 25);
  double s[6];
  for (int k = 0; k < 6; ++k) s[k] = window_std(imu[k]);
  if (vspeed.size() <= 4) return 0;
  const double sv = window_std(vspeed);
  return s[2] < 0.05 && s[3] < 0.01 && s[4] < 0.01 && s[5] < 0.03 && speed < 0.08 && sv < 0.03;
}

int DetectStatic_walk2(const Vector3d& acc, const Vector3d& gyro, const Vector3d& vel, int bvel,
                       int gnssgap, int reset) {
  static std::array<std::deque<double>, 6> imu, deviations;
  static int count = 0, num_static = 0;
  static double threadaz = 0.15, threadgx = 0.03, threadgy = 0.03;
  // The learnt thresholds are not put back, so they outlive a reset.
  if (reset == 1) {
    for (auto& w : imu) w.clear();
    for (auto& w : deviations) w.clear();
    count = num_static = 0;
    return 0;
  }
  const double sample[6] = {acc[0], acc[1], acc[2], gyro[0], gyro[1], gyro[2]};
  if (imu[0].size() <= 49) {
    for (int k = 0; k < 6; ++k) imu[k].push_back(sample[k]);
    return 0;
  }
  double s[6];
  for (int k = 0; k < 6; ++k) {
    slide(imu[k], sample[k], 50);
    s[k] = window_std(imu[k]);
  }
  const double speed = vel.norm();
  if (bvel) {
    if (speed < 0.05) {
      ++count;
      for (int k = 0; k < 6; ++k) deviations[k].push_back(s[k]);
      // From the 26th slow epoch in a row the oldest deviation is dropped, so each threshold is
      // three times the mean of the last 25. A faster epoch clears the deviations but keeps the
      // thresholds.
      if (count > 25) {
        for (auto& w : deviations) w.pop_front();
        threadaz = 3 * window_mean(deviations[2]);
        threadgx = 3 * window_mean(deviations[3]);
        threadgy = 3 * window_mean(deviations[4]);
      }
    } else {
      count = 0;
      for (auto& w : deviations) w.clear();
    }
  }
  // The message says that GNSS has been lost for over 10 seconds. Windows and thresholds stay, but
  // six still samples in a row are needed anew.
  if (gnssgap > 999) {
    std::puts("GNSS中断>10秒！！！");
    num_static = 0;
    return 0;
  }
  if (s[2] < threadaz && s[3] < threadgx && s[4] < threadgy && speed < 0.05) {
    return ++num_static > 5;
  }
  num_static = 0;
  return 0;
}

// Extrapolates attitude, velocity and position error terms over T seconds since the last call with
// T exactly 0. Such a call stores the velocity and position deviations to start from; later ones
// add terms in powers of T. P is n by n with at least 15 states, and out must hold nine values,
// the position ones in metres.
void SharpDown_variation(const double* P, int n, double T, const double* Q, double lat,
                         int gnssstate, double* out) {
  static bool first = true;
  static Vector3d poserr0, velerr0(1, 1, 1);
  static int num_gnss = 0, pre_gnssstate = 0;
  const double Re = nav_consts.equatorial_radius;
  if (first) {
    poserr0 = {1 / Re, 1 / Re, 1.0};
    first = false;
  }
  const auto d = [&](int k) { return std::sqrt(P[k * n + k]); };
  const Vector3d phi(d(0), d(1), d(2)), sv(d(3), d(4), d(5)), sp(d(6), d(7), d(8));
  const Vector3d eg(d(9), d(10), d(11)), ea(d(12), d(13), d(14));
  if (T == 0) {
    poserr0 = sp;
    velerr0 = sv;
    if (num_gnss > 25) {
      const Vector3d q(std::sqrt(Q[3 * 15 + 3]), std::sqrt(Q[4 * 15 + 4]),
                       std::sqrt(Q[5 * 15 + 5]));
      const double h = std::hypot(q[0], q[1]);
      // Other states keep 0, which no deviation falls below, so the filter's own position
      // deviation stands.
      double limit = 0;
      switch (gnssstate) {
        case 5:
          limit = 1.5;
          break;
        case 4:
          limit = 0.2;
          break;
        case 2:
          limit = 3;
          break;
        case 1:
          limit = 5;
          break;
        default:
          break;
      }
      if (h < limit) poserr0 = q;
    }
  }
  const Vector3d V = velerr0, S = poserr0;
  const double g = nav_consts.gravity0, W = 7.2921151467e-05, cl = std::cos(lat),
               tl = std::tan(lat);
  const double T2 = T * T, T3 = T2 * T;
  out[0] = phi[0] + ea[1] * T2 / (2 * Re) - phi[2] * W * cl * T - eg[0] * T - V[1] * T / Re;
  out[1] = phi[1] + ea[0] * T2 / (2 * Re) - eg[1] * T + V[0] * T / Re;
  out[2] = phi[2] + ea[0] * tl * T2 / (2 * Re) - eg[2] * T + V[0] * tl * T / Re;
  out[3] = V[0] + ea[0] * T - phi[1] * g * T + 0.5 * eg[1] * g * T2;
  out[4] =
      V[1] + ea[1] * T + phi[0] * g * T - 0.5 * phi[2] * g * W * cl * T2 - 0.5 * eg[0] * g * T2;
  out[5] = V[2] + ea[2] * T + 2 * W * cl * sv[0] * T;
  // The gyro bias share grows with T³: 1e-5 rad/s over 10 s gives 9.8·1e-5·1000/6 ≈ 0.016 m.
  out[6] = Re * S[0] + V[1] * T + 0.5 * ea[1] * T2 + 0.5 * phi[0] * g * T2 -
           phi[2] * g * W * cl * T3 / 6 - eg[0] * g * T3 / 6;
  out[7] = Re * S[1] + V[0] * T / cl + ea[0] * T2 / (2 * cl) + eg[1] * g * T3 / (6 * cl);
  out[8] = S[2] + V[2] * T;
  if (T == 0) {
    ++num_gnss;
    if (gnssstate != pre_gnssstate) num_gnss = 1;
    pre_gnssstate = gnssstate;
  }
}

// Holds only at rest, when the accelerometer senses gravity alone. Only ratios enter, so the unit
// does not matter.
void rollAndPitch(float ax, float ay, float az, float* roll, float* pitch) {
  *roll = std::atan2(-ax, az);
  *pitch = std::atan2(ay, std::sqrt(ax * ax + az * az));
}

// Takes roll and pitch in radians and gives degrees clockwise from magnetic north. Levelling the
// field first keeps its vertical part out of the heading.
float headingAngle(float mx, float my, float mz, float roll, float pitch) {
  const float cr = std::cos(roll), sr = std::sin(roll), cp = std::cos(pitch), sp = std::sin(pitch);
  const float y = mx * cr + mz * sr;
  const float x = my * cp + mx * sr * sp - mz * cr * sp;
  float h = std::atan2(y, x) * 180 / 3.1415927f;
  if (h < 0) h += 360;
  // Mirrors the counter-clockwise angle: -90 became 270 above and is 90 here. Zero is skipped so
  // that it does not turn into 360.
  if (h > 0) h = 360 - h;
  return h;
}

void Comp_Mag(double m[2], const MagParas& p) {
  m[0] = (m[0] - p.x_offset) * p.x_scale;
  m[1] = (m[1] - p.y_offset) * p.y_scale;
}

int bkfconver(std::span<const dou_vector> hist) {
  if (hist.empty()) return 0;
  Vector3d mean = Vector3d::Zero();
  for (const dou_vector& r : hist) mean += Vector3d(r[0], r[1], r[2]);
  mean /= double(hist.size());
  return mean[0] < 0.00523599 && mean[1] < 0.00523599 && mean[2] < 0.0349066;
}

}  // namespace qz::inclino
