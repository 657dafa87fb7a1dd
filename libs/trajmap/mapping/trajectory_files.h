#pragma once

#include <span>

#include "libs/trajmap/io/pose_file.h"
#include "libs/trajmap/mapping/map_job.h"

namespace mapping {

// How many poses, from the first on, belong to the same part of the trajectory.
std::size_t partLength(std::span<const SLAM::PoseNode> poses);

// A part's trajectory at the rate of the IMU, as far as the photos need it: the poses near one of
// `photoTimes` (ascending). Between two poses that have no IMU sample between them, or without IMU
// samples at all, the part's own poses stand.
std::vector<SLAM::PoseNode> photoTrajectory(std::span<const SLAM::PoseNode> part,
                                            std::span<const SLAM::IMUData> imu,
                                            std::span<const double> photoTimes);

// Each photo that has a pose less than 50 ms away, with the nearest one at the photo's own time.
// The pose is the body's, not the camera's. Both lists are in time order.
SLAM::poseFile::CameraPoses transCameraPoses(
    std::span<const SLAM::PoseNode> poses,
    const std::deque<SLAM::CAMDecode::CAMDecodeData>& images);

// Writes the trajectories of the cameras for one part of `job.poses`.
[[nodiscard]] bool saveCameraTrajectories(const MapJob& job, std::span<const SLAM::PoseNode> part);

// Writes each part's trajectory and those of its cameras, whose photos are paired with the part's
// trajectory at the rate of the IMU. False,
// with an error in the log, when one of them could not be written.
[[nodiscard]] bool saveTrajectoryFiles(const MapJob& job);

}  // namespace mapping
