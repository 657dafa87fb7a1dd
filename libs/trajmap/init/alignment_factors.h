// The pose terms of DynamicAligner. Pose blocks are position and quaternion x, y, z, w.
#pragma once

#include <ceres/autodiff_cost_function.h>
#include <ceres/rotation.h>

#include <Eigen/Geometry>
#include <memory>

#include "libs/trajmap/init/imu_factors/quat_math.h"

namespace odom_init {

using Vector6d = Eigen::Matrix<double, 6, 1>;

// Holds a pose near a prior. The weights are for position, then rotation; 0 leaves an axis free.
struct PriorPosFactor {
  template <typename T>
  bool operator()(const T* pose, T* residuals) const {
    const Eigen::Quaternion<T> turn =
        rotation.conjugate().cast<T>() * Eigen::Quaternion<T>(pose + 3);
    for (int i = 0; i < 3; ++i) {
      residuals[i] = weights[i] * (pose[i] - position[i]);
      residuals[3 + i] = weights[3 + i] * 2.0 * turn.vec()[i];
    }
    return true;
  }

  Eigen::Vector3d position;
  Eigen::Quaterniond rotation;
  Vector6d weights;
};

// Holds pose b at a measured place relative to pose a.
struct RelativePoseTerm {
  template <typename T>
  bool operator()(const T* a, const T* b, T* residuals) const {
    using Vector = Eigen::Matrix<T, 3, 1>;
    const Eigen::Quaternion<T> to_a = Eigen::Quaternion<T>(a + 3).conjugate();
    const Vector shift = to_a * (Vector(b) - Vector(a));
    const Eigen::Quaternion<T> turn =
        rotation.cast<T>() * (to_a * Eigen::Quaternion<T>(b + 3)).conjugate();
    const T turn_wxyz[4] = {turn.w(), turn.x(), turn.y(), turn.z()};
    ceres::QuaternionToAngleAxis(turn_wxyz, residuals + 3);
    for (int i = 0; i < 3; ++i) {
      residuals[i] = weights[i] * (shift[i] - translation[i]);
      residuals[3 + i] *= weights[3 + i];
    }
    return true;
  }

  Eigen::Vector3d translation;
  Eigen::Quaterniond rotation;
  Vector6d weights;
};

// Differentiates a functor of pose blocks automatically, by the perturbation that
// PoseParameterization expects and not by the four values of the quaternion.
template <typename Functor, int kResiduals, int... kPoseSizes>
class PoseAutoDiffCost final : public ceres::SizedCostFunction<kResiduals, kPoseSizes...> {
 public:
  explicit PoseAutoDiffCost(const Functor& functor) : by_values_(new Functor(functor)) {}

  bool Evaluate(double const* const* poses, double* residuals, double** jacobians) const override {
    using Jacobian = Eigen::Matrix<double, kResiduals, 7, Eigen::RowMajor>;
    if (!by_values_.Evaluate(poses, residuals, jacobians)) return false;
    for (std::size_t i = 0; jacobians != nullptr && i < sizeof...(kPoseSizes); ++i) {
      if (jacobians[i] == nullptr) continue;
      const Eigen::Matrix4d left = QuatMath::leftProductMatrix(Eigen::Quaterniond(poses[i] + 3));
      Eigen::Matrix4d quaternion_by_turn = Eigen::Matrix4d::Zero();
      quaternion_by_turn.leftCols<3>() << 0.5 * left.bottomRightCorner<3, 3>(),
          0.5 * left.topRightCorner<1, 3>();
      Jacobian::Map(jacobians[i]).template rightCols<4>() *= quaternion_by_turn;
    }
    return true;
  }

 private:
  ceres::AutoDiffCostFunction<Functor, kResiduals, kPoseSizes...> by_values_;
};

}  // namespace odom_init
