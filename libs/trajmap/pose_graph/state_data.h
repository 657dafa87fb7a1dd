#pragma once

#include <trajmap/pose_types.h>

namespace SLAM {

// The unknowns of one node of a graph. A problem refers to the two blocks by address.
struct StateData {
  double time = 0;
  double pose[7] = {0, 0, 0, 0, 0, 0, 1};  // position; quaternion x, y, z, w
  double speedBias[9] = {};                // velocity; accelerometer bias; gyroscope bias

  Rigid3<double> rigid() const { return fromPoseBlock(pose); }
  void setRigid(const Rigid3<double>& rigid) {
    Eigen::Map<Eigen::Vector3d>{pose} = rigid.translation;
    Eigen::Map<Eigen::Quaterniond>{pose + 3} = rigid.rotation;
  }

  static Rigid3<double> fromPoseBlock(const double* block) {
    return {Eigen::Vector3d(block), Eigen::Quaterniond(block + 3)};
  }
};

}  // namespace SLAM
