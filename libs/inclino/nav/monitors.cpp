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

int overrange(RangeState& s, const RangeLimits& lim, const Vector3d& acc, const Vector3d& gyro,
              int reset) {
  if (reset == 1) {
    s = {};
    return 0;
  }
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
  const bool fault = any(3, 5, [](int o) { return o > 30; }) ||
                     any(acc_first, 2, [&](int o) { return o > lim.acc_fault; }) || s.over[6] > 5;
  if (fault) {
    if (lim.report) {
      std::printf("IMU%d,%d,%d,%d,%d,%d,%d\n", s.over[3], s.over[4], s.over[5], s.over[0],
                  s.over[1], s.over[2], s.over[6]);
    }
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

int bkfconver(std::span<const dou_vector> hist) {
  if (hist.empty()) return 0;
  Vector3d mean = Vector3d::Zero();
  for (const dou_vector& r : hist) mean += Vector3d(r[0], r[1], r[2]);
  mean /= double(hist.size());
  return mean[0] < 0.00523599 && mean[1] < 0.00523599 && mean[2] < 0.0349066;
}

}  // namespace qz::inclino
