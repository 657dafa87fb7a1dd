/*
 * Finds the roll and pitch that turn the resting force onto +z, so that (0, 0, 9.8) gives 0 and 0,
 * and applies them roll first.
 */
#include "libs/inclino/calibration/install_angles.h"

#include <Eigen/Geometry>
#include <cmath>

namespace qz::inclino {

Eigen::Vector2d Cal_InstallErr_Acc(const Eigen::Vector3d& force) {
  return {std::atan2(force.y(), std::hypot(force.x(), force.z())),
          std::atan2(-force.x(), force.z())};
}

void Comp_InstallErr_Acc(Eigen::Vector3d& v, const Eigen::Vector2d& angle) {
  v = Eigen::AngleAxisd(angle[0], Eigen::Vector3d::UnitX()) *
      Eigen::AngleAxisd(angle[1], Eigen::Vector3d::UnitY()) * v;
}

}  // namespace qz::inclino
