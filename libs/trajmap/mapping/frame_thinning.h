#pragma once

#include <trajmap/point_types.h>
#include <trajmap/pose_types.h>

#include <cstddef>

namespace mapping {

// About `count` evenly spread points, in order, and never the first or the last.
SLAM::ColorCloud thinEvenly(const SLAM::ColorCloud& frame, std::size_t count);

// `count` distinct points, others at each call; all of a cloud that has no more.
SLAM::ColorCloud subsampleCloudRandomly(const SLAM::ColorCloud& cloud, std::size_t count);

// A frame as the map has it: without its first and last point, moved by its pose, and with
// intensities of 16 bits.
SLAM::ColorCloud placeInMap(const SLAM::ColorCloud& frame, const SLAM::Rigid3<double>& pose);

}  // namespace mapping
