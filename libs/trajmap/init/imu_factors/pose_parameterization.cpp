/*
 * Lets the solver move a pose by six values while its seven stored ones keep a unit quaternion.
 */
#include "libs/trajmap/init/imu_factors/pose_parameterization.h"

#include "libs/trajmap/init/imu_factors/quat_math.h"

using Eigen::Map;
using Eigen::Quaterniond;
using Eigen::Vector3d;

bool PoseParameterization::Plus(const double* x, const double* delta, double* x_plus_delta) const {
  const Quaterniond turn = rotvec2quaternion(Vector3d(delta + 3));
  Map<Vector3d>{x_plus_delta} = Vector3d(x) + Vector3d(delta);
  // Normalising stops rounding errors from building up over many solver steps.
  Map<Quaterniond>{x_plus_delta + 3} = (Quaterniond(x + 3) * turn).normalized();
  return true;
}

bool PoseParameterization::PlusJacobian(const double* /*x*/, double* jacobian) const {
  Map<Eigen::Matrix<double, kAmbientSize, kTangentSize, Eigen::RowMajor>>{jacobian}.setIdentity();
  return true;
}

bool PoseParameterization::Minus(const double* y, const double* x, double* y_minus_x) const {
  // The difference is taken on the right, to match Plus. Eigen keeps the angle between 0 and pi,
  // so a quaternion and its negative give the same result.
  const Eigen::AngleAxisd turn(Quaterniond(x + 3).conjugate() * Quaterniond(y + 3));
  Map<Vector3d>{y_minus_x} = Vector3d(y) - Vector3d(x);
  Map<Vector3d>{y_minus_x + 3} = turn.angle() * turn.axis();
  return true;
}

bool PoseParameterization::MinusJacobian(const double* /*x*/, double* jacobian) const {
  // Times PlusJacobian this gives the 6 by 6 identity, as the solver expects of the pair.
  Map<Eigen::Matrix<double, kTangentSize, kAmbientSize, Eigen::RowMajor>>{jacobian}.setIdentity();
  return true;
}
