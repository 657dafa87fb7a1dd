// The constraints of the pose graphs. Pose blocks need a PoseParameterization; the quaternion
// blocks of the two functors are w, x, y, z.
#pragma once

#include <ceres/sized_cost_function.h>
#include <trajmap/pose_types.h>

#include <optional>

// Pose j as it was measured from pose i. Blocks: i, j. Residuals: translation, then rotation.
class FusedBetweenPoseFactor final : public ceres::SizedCostFunction<6, 7, 7> {
 public:
  using Weights = Eigen::Matrix<double, 6, 1>;

  FusedBetweenPoseFactor(const SLAM::Rigid3<double>& delta, const Weights& weights)
      : deltaP_(delta.translation), deltaQ_(delta.rotation), weights_(weights) {}

  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override;

 private:
  Eigen::Vector3d deltaP_;
  Eigen::Quaterniond deltaQ_;
  Weights weights_;
};

// The measured displacement `deltaG` of the GNSS antenna from a reference pose to a pose. Blocks:
// the pose, and the reference unless a fixed one is given.
class FusedAnchorPosFactor final : public ceres::CostFunction {
 public:
  FusedAnchorPosFactor(const Eigen::Vector3d& deltaG, const Eigen::Vector3d& leverArm,
                       const Eigen::Vector3d& weights,
                       const std::optional<SLAM::Rigid3<double>>& referencePose = std::nullopt);

  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override;

 private:
  void writeJacobian(const Eigen::Quaterniond& rotation, double sign, double* jacobian) const;

  Eigen::Vector3d deltaG_;
  std::optional<SLAM::Rigid3<double>> referencePose_;
  Eigen::Vector3d leverArm_;
  Eigen::Vector3d weights_;
};

// The rotation that takes a GNSS displacement onto the odometry's. The translation block has no
// effect. For ceres::AutoDiffCostFunction<ExternalErrorTerm, 3, 4, 3>.
struct ExternalErrorTerm {
  template <typename T>
  bool operator()(const T* q, const T* /*t*/, T* residual) const {
    const Eigen::Quaternion<T> rotation = Eigen::Quaternion<T>(q[0], q[1], q[2], q[3]).normalized();
    Eigen::Map<Eigen::Matrix<T, 3, 1>>{residual} =
        T(weight) * (rotation * gnssDelta.cast<T>() - slamDelta.cast<T>());
    return true;
  }

  Eigen::Vector3d slamDelta;
  Eigen::Vector3d gnssDelta;
  double weight = 1;
};

// The turn about a horizontal axis that makes a gravity reading, less the offset p, vertical. For
// ceres::AutoDiffCostFunction<GravityErrorTerm, 3, 3, 4>.
struct GravityErrorTerm {
  template <typename T>
  bool operator()(const T* p, const T* q, T* residual) const {
    using Vector = Eigen::Matrix<T, 3, 1>;
    const Eigen::Quaternion<T> tilt = Eigen::Quaternion<T>(q[0], q[1], q[2], T(0)).normalized();
    const Vector up = tilt * bodyRotation.cast<T>() * (gravityMeasured.cast<T>() - Vector(p));
    Eigen::Map<Vector>{residual} = T(weight) * (up - T(gravityNorm) * Vector::UnitZ());
    return true;
  }

  Eigen::Vector3d gravityMeasured;  // in the body frame
  double gravityNorm = 0;
  Eigen::Quaterniond bodyRotation;
  double weight = 1;
};
