// What the pose graph writes (docs/map.md). A file that cannot be written is logged and skipped.
#pragma once

#include <span>
#include <string>

#include "libs/trajmap/core/constraints.h"

namespace pose_graph {

// The loops before and after validation, with the optimised poses of their ends.
void saveLoopPairFiles(const std::string& outputDir, std::span<const SLAM::RelaTrans> proposed,
                       std::span<const SLAM::RelaTrans> accepted,
                       std::span<const SLAM::PoseNode> poses);

void saveOriginFiles(const std::string& folder, const SLAM::GNSSNode& origin,
                     const Eigen::Quaterniond& slamToEnu,
                     std::span<const SLAM::GNSSNode> constrainedNodes);

}  // namespace pose_graph
