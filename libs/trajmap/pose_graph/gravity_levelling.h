#pragma once

#include <trajmap/pose_types.h>
#include <trajmap/sensor_types.h>

#include <span>

#include "libs/trajmap/pose_graph/settings.h"

namespace pose_graph {

// Turns the whole trajectory about the origin so that the accelerometer readings at its poses point
// up. Readings far from gravity are not used; with too few others nothing changes.
void optimizeGravity(std::span<SLAM::PoseNode> poses, std::span<const SLAM::IMUData> imu,
                     const PoseGraphSettings& settings);

}  // namespace pose_graph
