/*
 * Decides from the spread of IMU readings whether the scanner rests, and if so stores their means
 * and the levelling rotation. The scan route, runInitializerOneScan, filters each window it is
 * given and tests both sensors against thresholds. The buffered route collects samples with
 * addImuData, may smooth them with meanAccFilter, and ends in runInitializer or
 * runInitializerOneStep. Both store their result through accept. The filters carry their state
 * from window to window, so windows must arrive in time order.
 */
#include "libs/trajmap/init/imu_initializer.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>
#include <ranges>
#include <utility>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/odometry/manifold/rotation.h"

namespace {

using common::ImuQueue;
using SLAM::IMUData;
using Channel = Eigen::Vector3d IMUData::*;

constexpr std::size_t kMinWindowSamples = 20;
constexpr int kScansUntilLenient = 50;

// Takes queues as well as views. The samples must not be empty, or the division by zero gives NaN;
// the callers see to that.
template <typename Samples>
Eigen::Vector3d meanOf(const Samples& samples, Channel channel) {
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  for (const IMUData& sample : samples) sum += sample.*channel;
  return sum / static_cast<double>(samples.size());
}

// Infinite if there are too few samples to tell.
double spreadOf(const ImuQueue& samples, Channel channel) {
  if (samples.size() < 2) return std::numeric_limits<double>::infinity();
  const Eigen::Vector3d mean = meanOf(samples, channel);
  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  for (const IMUData& sample : samples) {
    const Eigen::Vector3d offset = sample.*channel - mean;
    scatter += offset * offset.transpose();
  }
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
  // Eigenvalues come in increasing order, so the last is the variance along the direction that
  // varies most, however the sensor's axes lie.
  solver.computeDirect(scatter / static_cast<double>(samples.size() - 1), Eigen::EigenvaluesOnly);
  return solver.eigenvalues()[2];
}

}  // namespace

double NotchFilter::step(double x) {
  constexpr double kSampleRateHz = 500.0;
  constexpr double kNotchHz = 10.0;
  constexpr double kPoleRadius = 0.98;
  // 10 Hz at 500 Hz is 0.1257 rad per sample, so b1 is -1.9842. The zeros lie on the unit circle
  // at that angle and cancel it; the poles at radius 0.98 keep the notch narrow, and let
  // transients fade by 2% per sample.
  const double b1 = -2.0 * std::cos(2.0 * std::numbers::pi * kNotchHz / kSampleRateHz);
  const double y = x + b1 * x1_ + x2_ - kPoleRadius * b1 * y1_ - kPoleRadius * kPoleRadius * y2_;
  x2_ = std::exchange(x1_, x);
  y2_ = std::exchange(y1_, y);
  return y;
}

double IMUInitializer::accExciteDetect(const ImuQueue& window) {
  return spreadOf(window, &IMUData::acc);
}

double IMUInitializer::gyoExciteDetect(const ImuQueue& window) {
  return spreadOf(window, &IMUData::gyr);
}

bool IMUInitializer::runInitializerOneScan(const ImuQueue& window) {
  // Counts every call, also those refused below for short windows. Testing for equality doubles
  // the thresholds just once.
  if (++scan_count_ == kScansUntilLenient) {
    acc_threshold_ *= 2.0;
    gyo_threshold_ *= 2.0;
  }
  if (window.size() < kMinWindowSamples) return false;
  // Comes before the tests, so that a refused window still advances the filters and lets them
  // settle.
  const ImuQueue calm = filtered(window);

  const double acc_spread = accExciteDetect(calm);
  std::cout << "excite= " << acc_spread << ", threshold= " << acc_threshold_ << '\n';
  // Written as a negation so that a NaN spread is refused too.
  if (!(acc_spread <= acc_threshold_)) return false;
  const double gyr_spread = gyoExciteDetect(calm);
  std::cout << "exciteGyo= " << gyr_spread << ", gyoThreshold= " << gyo_threshold_ << '\n';
  if (!(gyr_spread <= gyo_threshold_)) return false;

  accept(calm);
  SLAM_LOG_DEBUG << "sucess imu " << acc_threshold_ << " " << gyo_threshold_;
  return true;
}

// Works on its own copy, so the caller's samples stay raw.
ImuQueue IMUInitializer::filtered(ImuQueue window) {
  for (IMUData& sample : window) {
    for (int axis = 0; axis < 3; ++axis) {
      sample.acc[axis] = acc_filters_[axis].step(sample.acc[axis]);
      sample.gyr[axis] = gyr_filters_[axis].step(sample.gyr[axis]);
    }
  }
  return window;
}

void IMUInitializer::accept(const ImuQueue& window) {
  acc_mean_ = meanOf(window, &IMUData::acc);
  gyro_mean_ = meanOf(window, &IMUData::gyr);
  gravity_align_rot_ = manifold::levellingRotation(acc_mean_);
}

void IMUInitializer::addImuData(const ImuQueue& window) {
  imu_buffer_.insert(imu_buffer_.end(), window.begin(), window.end());
}

void IMUInitializer::meanAccFilter(std::size_t n) {
  ImuQueue smoothed;
  // With n = 2 and five samples, the results are the means of samples 0-2, 1-3 and 2-4, timed as
  // samples 2, 3 and 4. If n is not below the buffer's size, the buffer ends up empty.
  for (std::size_t last = n; last < imu_buffer_.size(); ++last) {
    const auto window = imu_buffer_ | std::views::drop(last - n) | std::views::take(n + 1);
    smoothed.push_back(
        {imu_buffer_[last].time, meanOf(window, &IMUData::acc), meanOf(window, &IMUData::gyr)});
  }
  imu_buffer_ = std::move(smoothed);
}

IMUInitializer::Segments IMUInitializer::segmentData(double length) const {
  Segments segments;
  if (imu_buffer_.empty() || length <= 0.0) return segments;
  double least_spread = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0;; ++i) {
    const double begin = imu_buffer_.front().time + static_cast<double>(i) * length;
    // Stops before a window that would pass the last sample: 0.12 s in steps of 0.05 s give two
    // windows, as a third would end at 0.15 s.
    if (!(begin + length <= imu_buffer_.back().time)) return segments;
    // The binary searches need a buffer sorted by time. Both ends are inclusive, so a sample on a
    // border belongs to both windows.
    const ImuQueue& window = segments.windows.emplace_back(
        std::ranges::lower_bound(imu_buffer_, begin, {}, &IMUData::time),
        std::ranges::upper_bound(imu_buffer_, begin + length, {}, &IMUData::time));
    if (const double spread = accExciteDetect(window); spread < least_spread) {
      least_spread = spread;
      segments.calmest = i;
    }
  }
}

bool IMUInitializer::runInitializer() {
  constexpr double kMinBufferS = 0.1;
  constexpr double kSegmentS = 0.05;
  if (imu_buffer_.empty() || !(imu_buffer_.back().time - imu_buffer_.front().time >= kMinBufferS)) {
    return false;
  }
  Segments segments = segmentData(kSegmentS);
  // The 0.1 s checked above leave room for a 50 ms window. The first window holds at least the
  // front sample, and another is chosen only with a finite spread, thus two samples or more, so
  // accept() never gets an empty one.
  imu_buffer_ = std::move(segments.windows[segments.calmest]);
  accept(imu_buffer_);
  return true;
}

bool IMUInitializer::runInitializerOneStep() {
  constexpr std::ptrdiff_t kSamples = 15;
  constexpr double kMaxSpread = 0.004;
  if (std::ssize(imu_buffer_) < kSamples) return false;
  const ImuQueue newest(imu_buffer_.end() - kSamples, imu_buffer_.end());
  if (!(accExciteDetect(newest) <= kMaxSpread)) return false;
  accept(newest);
  return true;
}
