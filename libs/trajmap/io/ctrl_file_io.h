#pragma once

#include <string>
#include <vector>

#include "libs/trajmap/core/constraints.h"

namespace SLAM {

// The control file "PairedCtrl.ctrl" (docs/slam-files.md). Malformed lines are skipped.
class CtrlFileIO {
 public:
  // Pairs each point of the surveyor's list with the pose nearest in time. A control file that
  // exists keeps its own points and is paired anew. False, with a message, when nothing is written.
  static bool convertControlPointsToCtrlFile(const std::vector<PoseNode>& poses,
                                             const std::string& pointListPath,
                                             const std::string& ctrlPath);

  // The points of a control file in time order.
  static std::vector<ControlPoseNode> getPostControlPointsFromFile(const std::string& ctrlPath);
};

}  // namespace SLAM
