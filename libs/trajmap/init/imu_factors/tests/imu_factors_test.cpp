/*
 * Checks the preintegrated IMU cost against noise-free samples of a simulated scene, the pose
 * parameterization against its own inverse, and PriorTerm's reweighting against the derivative of
 * the loss. The fixture holds the true states as four blocks, a pose and a motion block for either
 * end, and the tests integrate the samples between them and evaluate the residual at these blocks
 * or at shifted copies. Jacobians are obtained through PriorTerm, so no ceres::Problem or solver
 * is involved.
 */
#include <ceres/autodiff_cost_function.h>
#include <gtest/gtest.h>

#include <array>

#include "libs/trajmap/init/imu_factors/pose_parameterization.h"
#include "libs/trajmap/init/imu_factors/preintegrated_imu_cost.h"
#include "libs/trajmap/init/imu_factors/prior_bias_factor.h"
#include "libs/trajmap/init/imu_factors/prior_term.h"
#include "sim/scene/scene.h"

namespace {

using Eigen::Vector3d;
using Eigen::VectorXd;

// Half a second of a walk around a corner, with the true states at both ends.
class ImuFactors : public testing::Test {
 protected:
  static constexpr double kBegin = 6.5;
  static constexpr int kSteps = 250;

  // Leaves the blocks in the order that state() and the cost rely on: begin pose, begin velocity
  // and biases, end pose, end velocity and biases. The six zeros are the biases, zero because the
  // scene has no noise.
  ImuFactors() {
    for (const double time : {kBegin, kBegin + kSteps * sim::kImuPeriod}) {
      const Eigen::Isometry3d pose = scene_.pose(time);
      blocks_.emplace_back(7) << pose.translation(), Eigen::Quaterniond(pose.linear()).coeffs();
      blocks_.emplace_back(9) << scene_.velocity(time), VectorXd::Zero(6);
    }
  }

  ImuPreintegrator integrate(const Vector3d& acc_bias, const Vector3d& gyr_bias) const {
    // The first sample only seeds the integrator. The loop therefore starts at 1, and 250 appends
    // cover the 250 intervals between 251 samples.
    const sim::ImuSample first = scene_.imu(kBegin);
    ImuPreintegrator imu(first.acc, first.gyr, acc_bias, gyr_bias, {0, 0, sim::kGravity});
    for (int i = 1; i <= kSteps; ++i) {
      // Multiplying instead of summing periods makes the last sample's time the very expression
      // used for the end state, with no accumulated rounding.
      const sim::ImuSample sample = scene_.imu(kBegin + i * sim::kImuPeriod);
      imu.append(sim::kImuPeriod, sample.acc, sample.gyr);
    }
    return imu;
  }

  ImuPreintegrator::State state(int end) const {
    return ImuPreintegrator::State::fromBlocks(blocks_[2 * end].data(),
                                               blocks_[2 * end + 1].data());
  }

  // The term keeps pointers into the given blocks, but its residuals and Jacobians stay those of
  // the values at the time of this call.
  static PriorTerm evaluated(const ImuPreintegrator& imu, std::vector<VectorXd>& blocks) {
    PriorTerm term{.cost_function = std::make_shared<PreintegratedImuCost>(&imu)};
    for (VectorXd& block : blocks) term.parameter_blocks.push_back(block.data());
    EXPECT_TRUE(term.Evaluate());
    return term;
  }

  // A pose stores 7 numbers but has 6 tangent coordinates, so it is moved through Plus; adding to
  // its quaternion directly would break the unit length.
  static VectorXd moved(const VectorXd& block, int coordinate, double step) {
    if (block.size() == 9) return block + step * VectorXd::Unit(9, coordinate);
    VectorXd result(7);
    const VectorXd delta = step * VectorXd::Unit(6, coordinate);
    PoseParameterization().Plus(block.data(), delta.data(), result.data());
    return result;
  }

  const sim::Scene scene_{sim::room(), {.start_time = 0, .noise = sim::Noise::none()}};
  std::vector<VectorXd> blocks_;
};

TEST_F(ImuFactors, TheTrueMotionLeavesNoResidualEvenIfLinearisedAtOtherBiases) {
  const ImuPreintegrator exact = integrate(Vector3d::Zero(), Vector3d::Zero());
  EXPECT_LT(exact.evaluate(state(0), state(1)).norm(), 1e-4);
  EXPECT_EQ(exact.gyr_samples.size(), kSteps);

  const ImuPreintegrator biased = integrate({0.05, -0.03, 0.04}, {0.004, 0.002, -0.003});
  // Proves that the biases matter before the next line shows them corrected. The accelerometer
  // bias alone has length 0.071, which over half a second changes the velocity by about 0.035. The
  // states carry zero biases, so evaluate() has to undo that.
  EXPECT_GT((biased.delta_vel - exact.delta_vel).norm(), 0.02);
  EXPECT_LT(biased.evaluate(state(0), state(1)).norm(), 2e-4);
}

TEST_F(ImuFactors, TheRotationsVarianceGrowsWithTheNumberOfSteps) {
  // Two equal, independent contributions per step, each scaled by half the period, add their
  // variances; over the steps these add up linearly.
  const double per_step = 2 * std::pow(0.01 * sim::kImuPeriod / 2, 2);
  const auto covariance = integrate(Vector3d::Zero(), Vector3d::Zero()).covariance;
  EXPECT_NEAR(covariance(4, 4) / (kSteps * per_step), 1.0, 0.01);
}

TEST_F(ImuFactors, TheAnalyticJacobiansMatchFiniteDifferences) {
  constexpr double kStep = 1e-6;
  const ImuPreintegrator imu = integrate(Vector3d::Zero(), Vector3d::Zero());
  // Moves the states off the truth, where the residual nearly vanishes and Jacobian terms
  // proportional to it would go unchecked.
  blocks_[0] = moved(moved(blocks_[0], 3, 0.05), 1, 0.2);
  blocks_[1].head<6>() += Eigen::Vector<double, 6>(0.1, -0.2, 0.3, 0.01, 0.02, -0.01);
  blocks_[2] = moved(blocks_[2], 5, -0.08);
  const PriorTerm analytic = evaluated(imu, blocks_);

  for (std::size_t block = 0; block < blocks_.size(); ++block) {
    for (int coordinate = 0; coordinate < (block % 2 == 0 ? 6 : 9); ++coordinate) {
      std::vector<VectorXd> ahead = blocks_;
      std::vector<VectorXd> behind = blocks_;
      ahead[block] = moved(blocks_[block], coordinate, kStep);
      behind[block] = moved(blocks_[block], coordinate, -kStep);
      const VectorXd numeric =
          (evaluated(imu, ahead).residuals - evaluated(imu, behind).residuals) / (2 * kStep);
      const VectorXd error = numeric - analytic.jacobians[block].col(coordinate);
      // The first nine rows, since the stiff bias rows would hide any fault in them.
      EXPECT_LT(error.head<9>().norm(), 1e-5 * numeric.head<9>().norm() + 1e-3)
          << block << coordinate;
      EXPECT_LT(error.norm(), 1e-5 * numeric.norm()) << block << ' ' << coordinate;
    }
  }
  // The loop compares columns 0 to 5 only. A pose Jacobian is 7 wide, and its last column has to
  // be exactly zero.
  EXPECT_TRUE(analytic.jacobians[0].col(6).isZero(0));
}

TEST_F(ImuFactors, PoseMinusUndoesPlus) {
  // The rotation part is 0.88 rad long, below pi, so the rotation vector that Minus recovers is
  // unique.
  const Eigen::Vector<double, 6> delta(1, 2, 3, 0.4, -0.5, 0.6);
  Eigen::Vector<double, 7> pose;
  Eigen::Vector<double, 6> back;
  PoseParameterization().Plus(blocks_[0].data(), delta.data(), pose.data());
  PoseParameterization().Minus(pose.data(), blocks_[0].data(), back.data());
  EXPECT_TRUE(back.isApprox(delta));
}

TEST(PriorTerm, ReweightsSoThatItsGradientIsThatOfTheRobustCost) {
  const std::shared_ptr<ceres::LossFunction> losses[] = {
      std::make_shared<ceres::HuberLoss>(0.5), std::make_shared<ceres::TolerantLoss>(20.0, 8.0)};
  for (const auto& loss : losses) {
    std::array<double, 9> block{7, 7, 7, 1, 2, 0, 0, 1, -1};
    PriorTerm term{
        .cost_function = std::make_shared<ceres::AutoDiffCostFunction<PriorBiasFactor, 6, 9>>(
            new PriorBiasFactor{{1, 0, 0}, {0, 0, 0}, Eigen::Vector<double, 6>::Constant(2)}),
        .parameter_blocks = {block.data()}};
    ASSERT_TRUE(term.Evaluate());
    // Twice the difference from the prior, without the velocity: 2 * (1 - 1) = 0, 2 * (2 - 0) = 4
    // and so on. The squared norm is 24, at which Huber's second derivative is negative and the
    // tolerant loss's is positive, so both signs are covered.
    EXPECT_EQ(term.residuals, (Eigen::Vector<double, 6>(0, 4, 0, 0, 2, -2)));
    const VectorXd plain_gradient = term.jacobians[0].transpose() * term.residuals;
    double rho[3];
    loss->Evaluate(term.residuals.squaredNorm(), rho);

    term.loss_function = loss;
    ASSERT_TRUE(term.Evaluate());
    EXPECT_TRUE((term.jacobians[0].transpose() * term.residuals).isApprox(rho[1] * plain_gradient));
  }
}

}  // namespace
