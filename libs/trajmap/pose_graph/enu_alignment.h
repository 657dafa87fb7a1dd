#pragma once

#include <optional>
#include <span>

#include "libs/trajmap/core/constraints.h"
#include "libs/trajmap/pose_graph/settings.h"

namespace pose_graph {

// The first fit sees the odometry's drift, and is robust against it. The final one is plain.
enum class Alignment { First, Final };

// The rotation that turns the antenna's east-north-up displacements from the first key node into
// those along the trajectory. Nothing, with an error in the log, for too few nodes or too little
// movement.
std::optional<SLAM::Rigid3<double>> alignWithGnss(std::span<const SLAM::PoseNode> poses,
                                                  std::span<const SLAM::GNSSNode> keyNodes,
                                                  Alignment alignment,
                                                  const PoseGraphSettings& settings);

}  // namespace pose_graph
