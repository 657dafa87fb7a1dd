/*
 * Packs a lidar frame together with its share of the IMU queue. The reading at the frame's end is
 * interpolated first, because taking the samples removes the one just before the end from the
 * queue.
 */
#include "libs/trajmap/odometry/frame/frame_package.h"

#include <algorithm>
#include <cmath>

#include "libs/trajmap/odometry/frame/pre_process_spin.h"

namespace common {
namespace {

void interpolateEndSample(const ImuQueue& samples, FramePackage& package) {
  const double end = package.lidar_end_time;
  const auto after = std::ranges::lower_bound(samples, end, {}, &SLAM::IMUData::time);
  const auto past = std::ranges::upper_bound(samples, end, {}, &SLAM::IMUData::time);
  // Without samples on both sides of the end, the package keeps its earlier end reading.
  if (after == samples.end() || past == samples.begin()) return;

  const SLAM::IMUData& before = *std::prev(past);
  const double span = after->time - before.time;
  // Samples at 1.00 s and 1.01 s with an end at 1.004 s give a share of 0.4. A sample exactly at
  // the end is its own neighbour, so the span is zero and its reading is used as it is.
  const double share = span > 0.0 ? (end - before.time) / span : 0.0;
  package.end_sample_time = end;
  package.end_sample_acc = before.acc + share * (after->acc - before.acc);
  package.end_sample_gyr = before.gyr + share * (after->gyr - before.gyr);
}

void takeSamples(ImuQueue& buffer, FramePackage& package) {
  package.imu.clear();
  if (buffer.empty()) return;
  for (double time = buffer.front().time; !buffer.empty() && time < package.lidar_end_time;) {
    time = buffer.front().time;
    if (time > package.lidar_end_time) break;
    // Samples up to the begin are removed without being kept; the first one past the end stops the
    // loop and stays queued.
    if (time > package.lidar_beg_time) package.imu.push_back(buffer.front());
    buffer.pop_front();
  }
}

}  // namespace

bool pairFrameWithImu(const SLAM::LidarCloud& frame, ImuQueue& imu_buffer, FramePackage& package) {
  if (frame.empty() || imu_buffer.empty()) return false;
  // One NaN would stay for ever in the filters of the standing start.
  std::erase_if(imu_buffer, [](const SLAM::IMUData& sample) {
    return !(std::isfinite(sample.time) && sample.acc.allFinite() && sample.gyr.allFinite());
  });

  package.lidar = std::make_shared<SLAM::LidarCloud>();
  PreProcessSpin::processNew(frame, *package.lidar);
  package.lidar_beg_time = frame.front().time;
  package.lidar_end_time = frame.back().time;
  interpolateEndSample(imu_buffer, package);
  takeSamples(imu_buffer, package);
  return true;
}

}  // namespace common
