/*
 * Matches measurements to poses by time and thins GNSS nodes to key nodes. Each function goes
 * through its lists once and never steps back, so entries out of time order could be passed over.
 */
#include "libs/trajmap/pose_graph/time_pairing.h"

#include <algorithm>
#include <cmath>

namespace pose_graph {
namespace {

constexpr double kSameTimeSeconds = 0.005;
constexpr double kImuGapSeconds = 0.01;

bool sameTime(double a, double b) { return std::abs(a - b) < kSameTimeSeconds; }

}  // namespace

std::vector<SLAM::GNSSNode> dataSynch(std::span<const SLAM::GNSSNode> gnss,
                                      std::span<const SLAM::PoseNode> poses) {
  std::vector<SLAM::GNSSNode> paired;
  for (std::size_t pose = 0, node = 0; pose < poses.size() && node < gnss.size();) {
    if (sameTime(poses[pose].time, gnss[node].time)) {
      // Both sides advance, so neither a node nor a pose is used twice.
      paired.push_back(gnss[node++]);
      paired.back().pose_index = static_cast<std::int32_t>(pose++);
    } else if (poses[pose].time < gnss[node].time) {
      ++pose;
    } else {
      ++node;
    }
  }
  return paired;
}

std::vector<SLAM::GNSSNode> dataPairSync(std::span<const SLAM::GNSSNode> nodes, double interval) {
  std::vector<SLAM::GNSSNode> keys;
  for (std::size_t i = 1, reference = 0; i < nodes.size(); ++i) {
    // Measured from the last key, not the last node: with an interval of 1, times 0, 0.6, 1.2, 1.9
    // and 2.3 give the keys 1.2 and 2.3.
    if (nodes[i].time - nodes[reference].time >= interval) {
      keys.push_back(nodes[i]);
      reference = i;
    }
  }
  return keys;
}

std::vector<SLAM::IMUData> imuAtPoses(std::span<const SLAM::IMUData> imu,
                                      std::span<const SLAM::PoseNode> poses) {
  std::vector<SLAM::IMUData> entries(poses.size());
  auto next = imu.begin();
  for (std::size_t i = 0; i < poses.size(); ++i) {
    const double time = poses[i].time;
    // Also stops at a sample more than 10 ms later, which marks a gap. `next` stays on that
    // sample, so a later pose can still take it.
    next = std::find_if(next, imu.end(), [time](const SLAM::IMUData& sample) {
      return sameTime(time, sample.time) || sample.time - time > kImuGapSeconds;
    });
    if (next == imu.end()) break;
    entries[i] = sameTime(time, next->time) ? *next : SLAM::IMUData{.time = kNoSample};
  }
  return entries;
}

}  // namespace pose_graph
