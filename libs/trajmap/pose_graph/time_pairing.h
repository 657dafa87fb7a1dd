// Pairs measurements with the poses of the same time. All lists are in time order.
#pragma once

#include <span>
#include <vector>

#include "libs/trajmap/core/constraints.h"

namespace pose_graph {

// The time of an entry of imuAtPoses whose pose falls into a gap between samples.
inline constexpr double kNoSample = -1.0;

// The nodes that lie less than 5 ms from a pose, with `pose_index` set. No pose gets two.
std::vector<SLAM::GNSSNode> dataSynch(std::span<const SLAM::GNSSNode> gnss,
                                      std::span<const SLAM::PoseNode> poses);

// The key nodes: each at least `interval` seconds after the one before. The first node only starts
// the count.
std::vector<SLAM::GNSSNode> dataPairSync(std::span<const SLAM::GNSSNode> nodes, double interval);

// For each pose the first sample less than 5 ms from it. Entries after the last sample are zero.
std::vector<SLAM::IMUData> imuAtPoses(std::span<const SLAM::IMUData> imu,
                                      std::span<const SLAM::PoseNode> poses);

}  // namespace pose_graph
