#pragma once

#include <trajmap/pose_types.h>
#include <trajmap/sensor_types.h>

#include <span>
#include <vector>

namespace SLAM::Transform {

// The rotation that the angular rate makes in dt.
Eigen::Matrix3d Exp(const Eigen::Vector3d& omega, double dt);

// One pose per IMU sample from `start` up to `end`; none when there are fewer than ten. Positions
// lie on a straight line. Rotations blend the gyroscope integrated forwards from the start with the
// same integrated backwards from the end.
std::vector<PoseNode> interpolatedWithImuVec(std::span<const IMUData> imu, const PoseNode& start,
                                             const PoseNode& end);

}  // namespace SLAM::Transform
