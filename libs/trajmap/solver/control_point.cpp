/*
 * Carries a fixed lever arm through the node's pose and splits the pose's rotation into three
 * angles.
 */
#include "libs/trajmap/solver/control_point.h"

#include <algorithm>
#include <cmath>

namespace SLAM {

void locateControlPoint(const PoseNode& node, SLAMPoseData& point) {
  const Eigen::Vector3d leverArmMetres(-0.0613, 0, 0.21849);
  const Eigen::Matrix3d r = node.pose.rotation.normalized().toRotationMatrix();
  point.time = node.time;
  Eigen::Vector3d::Map(point.pos_loc) = node.pose * leverArmMetres;
  // Rounding can push the sine just past 1, where asin would give NaN.
  Eigen::Vector3d::Map(point.att) << std::atan2(r(2, 1), r(2, 2)),
      std::asin(std::clamp(-r(2, 0), -1.0, 1.0)), std::atan2(r(1, 0), r(0, 0));
}

}  // namespace SLAM
