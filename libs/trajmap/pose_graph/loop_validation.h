#pragma once

#include <span>
#include <vector>

#include "libs/trajmap/core/constraints.h"
#include "libs/trajmap/pose_graph/settings.h"

namespace pose_graph {

// The loops that, each closed on its own, bend the trajectory plausibly: no step changes by more
// than 30 % (0.3 mm while standing) or about a degree, and indoors no level floor becomes a slope.
// Costs one solve of the whole trajectory per loop, two at a time.
std::vector<SLAM::RelaTrans> filterValidLoopClosure(std::span<const SLAM::RelaTrans> loops,
                                                    std::span<const SLAM::PoseNode> poses,
                                                    const SLAM::Rigid3<double>& initTrans,
                                                    const PoseGraphSettings& settings);

}  // namespace pose_graph
