// How the IMU sits in the pole: its pitch and roll, in radians.
#pragma once

#include <Eigen/Core>

namespace qz::inclino {

// From the specific force at rest with the pole upright.
Eigen::Vector2d Cal_InstallErr_Acc(const Eigen::Vector3d& force);

// Turns a vector from the IMU's axes into the pole's.
void Comp_InstallErr_Acc(Eigen::Vector3d& v, const Eigen::Vector2d& angle);

}  // namespace qz::inclino
