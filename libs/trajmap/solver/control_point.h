#pragma once

#include <trajmap/pose_types.h>

namespace SLAM {

// Sets `time`, `pos_loc` and `att` (roll, pitch, yaw in radians) to those of the mark that the
// surveyor puts on a control point, for the scanner at the node.
void locateControlPoint(const PoseNode& node, SLAMPoseData& point);

}  // namespace SLAM
