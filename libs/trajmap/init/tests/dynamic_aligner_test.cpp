// The batch aligner of a moving start, on a walk of the scene.
#include "libs/trajmap/init/dynamic_aligner.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "libs/trajmap/init/alignment_factors.h"
#include "libs/trajmap/init/imu_factors/pose_parameterization.h"
#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"

namespace {

using Eigen::Vector3d;

// The walk has twenty frames, 0.1 s apart. The exact poses come first, and noise is then added to
// all but the first frame. The test passes when solving removes more than 30 % of the position
// error.
TEST(DynamicAligner, ImprovesNoisyPosesOfAWalk) {
  sim::SceneSettings settings;
  settings.still_seconds = -2;  // at full pace from the start
  const sim::Scene scene(sim::building(), settings);
  // The fixed seed repeats the same noise from run to run, so the bound below is not a matter of
  // luck.
  std::mt19937 random(5);
  std::normal_distribution<double> shift(0, 0.02);
  // The spread of 0.2 degrees is about 0.0035 rad.
  std::normal_distribution<double> turn(0, 0.2 * M_PI / 180);

  std::vector<odom_init::data_msg> frames;
  std::vector<Eigen::Isometry3d> truth;
  for (int i = 0; i < 20; ++i) {
    // Each frame begins where the one before it ends. The first ends 1 s into the scene, so its
    // IMU span also lies after the start.
    const double end = scene.start_time() + 1 + 0.1 * i;
    const SLAM::PoseNode pose = sim::true_pose(scene, end);
    Eigen::Isometry3d exact = Eigen::Isometry3d::Identity();
    exact.linear() = pose.pose.rotation.toRotationMatrix();
    exact.translation() = pose.pose.translation;
    truth.push_back(exact);
    odom_init::data_msg frame;
    frame.lidar_beg_time = end - 0.1;
    frame.lidar_end_time = end;
    frame.pose = exact;
    // The first pose stays exact and adds nothing to the error before solving.
    if (i > 0) {
      frame.pose.translation() += Vector3d(shift(random), shift(random), shift(random));
      // The turn is applied on the right, so it acts in the body's own axes. The axis has x and y
      // parts of only about 0.0035 beside a z of 1, which makes the noise almost pure yaw and
      // keeps the vector from having zero length.
      frame.pose.linear() =
          frame.pose.linear() *
          Eigen::AngleAxisd(turn(random), Vector3d(turn(random), turn(random), 1).normalized())
              .toRotationMatrix();
    }
    for (const SLAM::IMUData& sample : sim::imu_samples(scene, end - 0.1, end)) {
      frame.imu.push_back(sample);
    }
    frames.push_back(frame);
  }
  // Root mean square distance from the true positions, paired by index. With 0.02 m of noise on
  // each axis in 19 of 20 frames, about sqrt(3 * 0.0004 * 0.95) = 0.034 m is to be expected before
  // solving. The list must not be empty.
  const auto error = [&](const std::vector<Vector3d>& positions) {
    double sum = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      sum += (positions[i] - truth[i].translation()).squaredNorm();
    }
    return std::sqrt(sum / static_cast<double>(positions.size()));
  };
  // Copied before the aligner gets the frames, so it holds the noisy start whatever happens to
  // them.
  std::vector<Vector3d> before;
  for (const odom_init::data_msg& frame : frames) before.push_back(frame.pose.translation());

  odom_init::DynamicAligner aligner;
  odom_init::SystemState state;
  // The velocity belongs to the end of the first frame, the same instant as that frame's pose.
  state.velocity = scene.velocity(frames.front().lidar_end_time);
  state.gravity = Vector3d(0, 0, sim::kGravity);
  // Yaw is not observable here, so the uncertainty test may refuse; the poses improve all the same.
  aligner.solveDynamicAlignment(state, frames);
  // Sized beforehand to one entry per frame, because the error pairs results with the truth by
  // index.
  std::vector<SLAM::PoseNode> poses(frames.size());
  aligner.updatePoseSeries(state, poses);
  std::vector<Vector3d> after;
  for (const SLAM::PoseNode& pose : poses) after.push_back(pose.pose.translation);
  std::printf("position error: %.4f m before, %.4f m after\n", error(before), error(after));
  EXPECT_LT(error(after), 0.7 * error(before));
}

using Pose = Eigen::Matrix<double, 7, 1>;  // position; quaternion x, y, z, w

// Eigen's coeffs() gives x, y, z, w, which is the order of the block, while the constructor that
// takes four numbers wants w first.
Pose poseBlock(const Vector3d& position, const Eigen::Quaterniond& rotation) {
  Pose block;
  block << position, rotation.coeffs();
  return block;
}

// Residuals and the Jacobian of one block, as the solver asks for them.
struct Evaluated {
  Eigen::VectorXd residuals;
  // Row-major with seven columns, since Ceres fills raw memory row by row, over all the values of
  // a block.
  std::vector<Eigen::Matrix<double, Eigen::Dynamic, 7, Eigen::RowMajor>> jacobians;
};

// The poses must match the cost's parameter blocks in number and order, because only bare pointers
// are passed on.
Evaluated evaluate(const ceres::CostFunction& cost, const std::vector<Pose>& poses) {
  const int rows = cost.num_residuals();
  Evaluated out{Eigen::VectorXd(rows), {}};
  std::vector<const double*> values;
  std::vector<double*> jacobians;
  for (const Pose& pose : poses) {
    values.push_back(pose.data());
    out.jacobians.emplace_back(rows, 7);
  }
  // The pointers are taken once the vector has stopped growing, so that no reallocation can leave
  // them stale.
  for (auto& jacobian : out.jacobians) jacobians.push_back(jacobian.data());
  // EXPECT rather than ASSERT, since the latter returns without a value and would not compile in
  // this function.
  EXPECT_TRUE(cost.Evaluate(values.data(), out.residuals.data(), jacobians.data()));
  return out;
}

// The solver moves a pose block by PoseParameterization's perturbation and reads the derivative
// by it from the first six columns; the terms are differentiated by the quaternion's values, so
// they must convert. Where the two poses of a relative term agree exactly (the first pair of a
// walk), residual and derivative stay finite.
TEST(DynamicAligner, PoseTermsDifferentiateByTheBlocksPerturbation) {
  using odom_init::PoseAutoDiffCost;
  using odom_init::PriorPosFactor;
  using odom_init::RelativePoseTerm;
  // Large turns about slanted axes make every quaternion component count, so a mixed-up order or a
  // missing conversion shows in the derivatives.
  const Eigen::Quaterniond a_turn(Eigen::AngleAxisd(2.1, Vector3d(0.3, -0.2, 1).normalized()));
  const Eigen::Quaterniond b_turn =
      a_turn * Eigen::Quaterniond(Eigen::AngleAxisd(0.4, Vector3d(1, 2, 3).normalized()));
  const Pose a = poseBlock({1, 2, 0.5}, a_turn);
  const Pose b = poseBlock({1.5, 2.6, 0.4}, b_turn);
  odom_init::Vector6d weights;
  weights << 10, 20, 30, 40, 50, 60;
  const PriorPosFactor prior{Vector3d(0.9, 2.2, 0.3),
                             Eigen::Quaterniond(Eigen::AngleAxisd(1.9, Vector3d::UnitZ())),
                             weights};
  // The measured turn and shift differ from those between a and b, so this case is tested away
  // from a zero residual.
  const RelativePoseTerm relative{Vector3d(0.2, 0.1, -0.3),
                                  Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Vector3d::UnitX())),
                                  weights};
  const RelativePoseTerm still{Vector3d::Zero(), Eigen::Quaterniond::Identity(), weights};
  struct Case {
    const char* name;
    std::shared_ptr<ceres::CostFunction> cost;
    std::vector<Pose> poses;
  };
  const std::vector<Case> cases = {
      {"prior", std::make_shared<PoseAutoDiffCost<PriorPosFactor, 6, 7>>(prior), {b}},
      {"relative", std::make_shared<PoseAutoDiffCost<RelativePoseTerm, 6, 7, 7>>(relative), {a, b}},
      {"start point", std::make_shared<PoseAutoDiffCost<RelativePoseTerm, 6, 7, 7>>(still), {a, a}},
  };
  // The error of a central difference falls with the square of the step, while rounding grows as
  // the step shrinks. At 1e-6 both stay well under the tolerance used below.
  constexpr double kStep = 1e-6;
  const PoseParameterization manifold;
  for (const Case& c : cases) {
    const Evaluated analytic = evaluate(*c.cost, c.poses);
    ASSERT_TRUE(analytic.residuals.allFinite()) << c.name;
    for (std::size_t block = 0; block < c.poses.size(); ++block) {
      ASSERT_TRUE(analytic.jacobians[block].allFinite()) << c.name;
      // The perturbation has six parts, so the seventh column must be exactly zero; the precision
      // of 0 allows no rounding.
      EXPECT_TRUE(analytic.jacobians[block].col(6).isZero(0)) << c.name;
      for (int axis = 0; axis < 6; ++axis) {
        // Fresh copies for each axis, with one block moved at a time. In the start point case this
        // parts two poses that were equal.
        std::vector<Pose> ahead = c.poses;
        std::vector<Pose> behind = c.poses;
        Eigen::Matrix<double, 6, 1> delta = Eigen::Matrix<double, 6, 1>::Zero();
        delta[axis] = kStep;
        manifold.Plus(c.poses[block].data(), delta.data(), ahead[block].data());
        delta[axis] = -kStep;
        manifold.Plus(c.poses[block].data(), delta.data(), behind[block].data());
        const Eigen::VectorXd numeric =
            (evaluate(*c.cost, ahead).residuals - evaluate(*c.cost, behind).residuals) /
            (2 * kStep);
        // The absolute part of the tolerance lets a column of zeros pass, where a relative bound
        // alone would demand an exact match.
        EXPECT_LT((numeric - analytic.jacobians[block].col(axis)).norm(),
                  1e-6 * numeric.norm() + 1e-6)
            << c.name << ", block " << block << ", axis " << axis;
      }
    }
  }
}

}  // namespace
