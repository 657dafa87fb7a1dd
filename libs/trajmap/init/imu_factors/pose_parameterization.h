#pragma once

#include <ceres/manifold.h>

// A pose block is position x, y, z and quaternion x, y, z, w. A perturbation is a change of
// position and a rotation vector applied on the right of the quaternion.
//
// PlusJacobian is the identity above a zero row, not the derivative of Plus. A cost function on
// such a block therefore writes its derivative by the six-value perturbation into the first six
// columns of its Jacobian and leaves the seventh zero.
class PoseParameterization final : public ceres::Manifold {
 public:
  static constexpr int kAmbientSize = 7;
  static constexpr int kTangentSize = 6;

  int AmbientSize() const override { return kAmbientSize; }
  int TangentSize() const override { return kTangentSize; }
  bool Plus(const double* x, const double* delta, double* x_plus_delta) const override;
  bool PlusJacobian(const double* x, double* jacobian) const override;
  bool Minus(const double* y, const double* x, double* y_minus_x) const override;
  bool MinusJacobian(const double* x, double* jacobian) const override;
};
