#pragma once

#include <trajmap/point_types.h>

// Prepares the frames of a spinning lidar.
namespace PreProcessSpin {

// Copies the frame with its times made relative to its first point. An empty frame leaves `output`
// as it is.
void processNew(const SLAM::LidarCloud& input, SLAM::LidarCloud& output);

// Copies the finite points nearer than 40 m.
void cutRange(const SLAM::LidarCloud& input, SLAM::LidarCloud& output);

}  // namespace PreProcessSpin
