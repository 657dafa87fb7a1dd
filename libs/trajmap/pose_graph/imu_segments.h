// The IMU's motion between consecutive poses, for GraphProblem::addImuConstraints.
#pragma once

#include <trajmap/pose_types.h>
#include <trajmap/sensor_types.h>

#include <span>
#include <vector>

#include "libs/trajmap/init/imu_factors/imu_preintegrator.h"

namespace pose_graph {

using ImuSegment = std::span<const SLAM::IMUData>;

// For each pose the samples since the pose before; at least one, for as long as there are any.
std::vector<ImuSegment> imuSegments(std::span<const SLAM::IMUData> imu,
                                    std::span<const SLAM::PoseNode> poses);

// Entry i leads from pose i to pose i + 1, and the last one is empty. The list ends where the
// samples do.
std::vector<ImuPreintegrator> convertImuSegmentsToIntegration(std::span<const ImuSegment> segments,
                                                              std::span<const SLAM::PoseNode> poses,
                                                              double gravity);

}  // namespace pose_graph
