/*
 * Computes weighted residuals and hand-derived Jacobians for two pose constraints. Each Evaluate
 * unpacks its 7-value pose blocks, fills the residual, then writes only the Jacobians asked for.
 * Rotation derivatives are taken for a small turn applied on the right of the attitude; they
 * occupy columns 3 to 5, and the seventh column stays zero.
 */
#include "libs/trajmap/pose_graph/cost_functions.h"

#include "libs/trajmap/init/imu_factors/quat_math.h"
#include "libs/trajmap/odometry/manifold/rotation.h"
#include "libs/trajmap/pose_graph/state_data.h"

using Eigen::Matrix3d;
using Eigen::Quaterniond;
using Eigen::Vector3d;
using QuatMath::leftProductMatrix;
using QuatMath::rightProductMatrix;
using SLAM::StateData;

namespace {

constexpr int kPoseSize = 7;

template <int kResiduals>
using PoseJacobian = Eigen::Map<Eigen::Matrix<double, kResiduals, kPoseSize, Eigen::RowMajor>>;

}  // namespace

bool FusedBetweenPoseFactor::Evaluate(double const* const* parameters, double* residuals,
                                      double** jacobians) const {
  const auto [ti, qi] = StateData::fromPoseBlock(parameters[0]);
  const auto [tj, qj] = StateData::fromPoseBlock(parameters[1]);
  const Matrix3d worldToI = qi.toRotationMatrix().transpose();
  const Vector3d translation = worldToI * (tj - ti);
  // The identity when measured and estimated relative rotation agree. Twice its vector part is
  // close to the angle in radians: 0.1 rad gives 2 sin(0.05) = 0.09996.
  const Quaterniond rotationError = deltaQ_.conjugate() * qi.conjugate() * qj;

  Eigen::Map<Weights> residual(residuals);
  residual << translation - deltaP_, 2 * rotationError.vec();
  residual.array() *= weights_.array();

  // Ceres passes a null array when it wants residuals only, and a null entry for a block held
  // constant.
  if (jacobians && jacobians[0]) {
    PoseJacobian<6> jacobian(jacobians[0]);
    jacobian.setZero();
    jacobian.block<3, 3>(0, 0) = -worldToI;
    jacobian.block<3, 3>(0, 3) = manifold::hat(translation);
    // The turn of pose i sits inside the product, so the conjugate of the error is differentiated,
    // which flips the vector part's sign. The residual's factor 2 cancels the half angle of the
    // small turn.
    jacobian.block<3, 3>(3, 3) =
        -(leftProductMatrix(qj.conjugate() * qi) * rightProductMatrix(deltaQ_)).block<3, 3>(1, 1);
    jacobian = weights_.asDiagonal() * jacobian;
  }
  if (jacobians && jacobians[1]) {
    PoseJacobian<6> jacobian(jacobians[1]);
    jacobian.setZero();
    jacobian.block<3, 3>(0, 0) = worldToI;
    jacobian.block<3, 3>(3, 3) = leftProductMatrix(rotationError).block<3, 3>(1, 1);
    jacobian = weights_.asDiagonal() * jacobian;
  }
  return true;
}

FusedAnchorPosFactor::FusedAnchorPosFactor(const Vector3d& deltaG, const Vector3d& leverArm,
                                           const Vector3d& weights,
                                           const std::optional<SLAM::Rigid3<double>>& referencePose)
    : deltaG_(deltaG), referencePose_(referencePose), leverArm_(leverArm), weights_(weights) {
  // The number of blocks depends on whether the reference is fixed, so the sizes are declared at
  // run time.
  set_num_residuals(3);
  mutable_parameter_block_sizes()->assign(referencePose ? 1 : 2, kPoseSize);
}

bool FusedAnchorPosFactor::Evaluate(double const* const* parameters, double* residuals,
                                    double** jacobians) const {
  const SLAM::Rigid3<double> pose = StateData::fromPoseBlock(parameters[0]);
  const SLAM::Rigid3<double> reference =
      referencePose_ ? *referencePose_ : StateData::fromPoseBlock(parameters[1]);
  Eigen::Map<Vector3d>{residuals} =
      weights_.cwiseProduct(pose * leverArm_ - reference * leverArm_ - deltaG_);

  if (!jacobians) return true;
  if (jacobians[0]) writeJacobian(pose.rotation, 1, jacobians[0]);
  // With a fixed reference there is no second block, so referencePose_ must be tested before
  // jacobians[1] is read.
  if (!referencePose_ && jacobians[1]) writeJacobian(reference.rotation, -1, jacobians[1]);
  return true;
}

void FusedAnchorPosFactor::writeJacobian(const Quaterniond& rotation, double sign,
                                         double* jacobian) const {
  // The reference enters the residual with a minus, so its derivative is the pose's with the sign
  // turned.
  const Matrix3d weight = (sign * weights_).asDiagonal();
  PoseJacobian<3>{jacobian} << weight,
      -weight * rotation.toRotationMatrix() * manifold::hat(leverArm_), Vector3d::Zero();
}
