/*
 * Turns a pre-integrated IMU interval into a weighted residual with analytic derivatives. The four
 * parameter blocks are read as two states, and the pre-integration supplies the raw 15-value
 * error. The derivatives are built by block in that same row order, then multiplied by the same
 * weight as the residual. Rotation derivatives are by a small turn on the right of the quaternion,
 * which ties them to the pose parameterization.
 */
#include "libs/trajmap/init/imu_factors/preintegrated_imu_cost.h"

#include <Eigen/Cholesky>
#include <Eigen/LU>

#include "libs/trajmap/init/imu_factors/quat_math.h"
#include "libs/trajmap/odometry/manifold/rotation.h"

namespace {

using Eigen::Matrix3d;
using Eigen::Quaterniond;
using QuatMath::leftProductMatrix;
using QuatMath::rightProductMatrix;
using enum ImuPreintegrator::Block;
using PoseJacobian = Eigen::Matrix<double, 15, 7, Eigen::RowMajor>;
using SpeedBiasJacobian = Eigen::Matrix<double, 15, 9, Eigen::RowMajor>;

// Columns of a pose block's and of a speed-bias block's Jacobian.
constexpr int kByPos = 0;
constexpr int kByRot = 3;
constexpr int kByVel = 0;
constexpr int kByAccBias = 3;
constexpr int kByGyrBias = 6;

// Keeps the part that maps a vector part to a vector part. A small turn enters a quaternion as
// half its angle and the residual doubles the vector part, so the two factors cancel and none
// appears below.
Matrix3d vectorPart(const Eigen::Matrix4d& product) { return product.bottomRightCorner<3, 3>(); }

// The unweighted Jacobians at one pair of states.
struct Derivatives {
  const ImuPreintegrator& imu;
  const ImuPreintegrator::State& i;
  const ImuPreintegrator::State& j;
  Matrix3d to_i = i.rot.inverse().toRotationMatrix();
  // Initialised from the members above it, so it must stay declared after them.
  Quaterniond measured_rot = imu.corrected(i.acc_bias, i.gyr_bias).rot;

  PoseJacobian byPoseI() const {
    const double t = imu.total_dt;
    PoseJacobian d = PoseJacobian::Zero();
    d.block<3, 3>(kPos, kByPos) = -to_i;
    // A small turn on the right of the rotation changes a vector brought into frame i by the hat
    // matrix of that vector times the turn.
    d.block<3, 3>(kPos, kByRot) =
        manifold::hat(to_i * (0.5 * imu.gravity * t * t + j.pos - i.pos - i.vel * t));
    // Written for the inverse of the rotation error, where the turn of pose i is not inverted. The
    // inverse has the opposite vector part, hence the minus.
    d.block<3, 3>(kRot, kByRot) =
        -vectorPart(leftProductMatrix(j.rot.inverse() * i.rot) * rightProductMatrix(measured_rot));
    d.block<3, 3>(kVel, kByRot) = manifold::hat(to_i * (imu.gravity * t + j.vel - i.vel));
    return d;
  }

  SpeedBiasJacobian bySpeedBiasI() const {
    SpeedBiasJacobian d = SpeedBiasJacobian::Zero();
    d.block<3, 3>(kPos, kByVel) = -to_i * imu.total_dt;
    // The two biases are neighbours both in the error state, from 9, and in the speed-bias block,
    // from 3, so one 3 by 6 copy covers both.
    d.block<3, 6>(kPos, kByAccBias) = -imu.jacobian.block<3, 6>(kPos, kAccBias);
    // Starts from the stored delta_rot, because the bias correction is multiplied onto its right.
    d.block<3, 3>(kRot, kByGyrBias) =
        -vectorPart(leftProductMatrix(j.rot.inverse() * i.rot * imu.delta_rot)) *
        imu.jacobian.block<3, 3>(kRot, kGyrBias);
    d.block<3, 3>(kVel, kByVel) = -to_i;
    d.block<3, 6>(kVel, kByAccBias) = -imu.jacobian.block<3, 6>(kVel, kAccBias);
    d.block<6, 6>(kAccBias, kByAccBias).diagonal().setConstant(-1.0);
    return d;
  }

  PoseJacobian byPoseJ() const {
    PoseJacobian d = PoseJacobian::Zero();
    d.block<3, 3>(kPos, kByPos) = to_i;
    d.block<3, 3>(kRot, kByRot) =
        vectorPart(leftProductMatrix(measured_rot.inverse() * i.rot.inverse() * j.rot));
    return d;
  }

  SpeedBiasJacobian bySpeedBiasJ() const {
    SpeedBiasJacobian d = SpeedBiasJacobian::Zero();
    d.block<3, 3>(kVel, kByVel) = to_i;
    d.block<6, 6>(kAccBias, kByAccBias).setIdentity();
    return d;
  }
};

}  // namespace

bool PreintegratedImuCost::Evaluate(double const* const* parameters, double* residuals,
                                    double** jacobians) const {
  using Matrix15d = ImuPreintegrator::Matrix15d;
  const auto i = ImuPreintegrator::State::fromBlocks(parameters[0], parameters[1]);
  const auto j = ImuPreintegrator::State::fromBlocks(parameters[2], parameters[3]);
  // The upper factor U of the inverse covariance makes the squared length of U times r equal to r
  // weighted by that inverse; a lone variance of 0.04 gives a weight of 5. The covariance must be
  // invertible, which takes at least two propagated steps: after one, its position rows are just
  // 0.5 dt times its velocity rows.
  const Matrix15d weight = Eigen::LLT<Matrix15d>(preintegration_->covariance.inverse()).matrixU();
  ImuPreintegrator::Vector15d::Map(residuals) = weight * preintegration_->evaluate(i, j);
  // Ceres passes null when it wants the residuals alone, and a null entry for a block whose
  // derivative it does not need.
  if (jacobians == nullptr) return true;

  const Derivatives d{*preintegration_, i, j};
  if (jacobians[0] != nullptr) PoseJacobian::Map(jacobians[0]) = weight * d.byPoseI();
  if (jacobians[1] != nullptr) SpeedBiasJacobian::Map(jacobians[1]) = weight * d.bySpeedBiasI();
  if (jacobians[2] != nullptr) PoseJacobian::Map(jacobians[2]) = weight * d.byPoseJ();
  if (jacobians[3] != nullptr) SpeedBiasJacobian::Map(jacobians[3]) = weight * d.bySpeedBiasJ();
  return true;
}
