// The plane cost's derivatives against finite differences, the worker split and the damped Newton
// loop on planes of known frames.
#include "libs/trajmap/mapping/plane_cost_solver.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <memory>
#include <random>

namespace {

using Eigen::Matrix3d;
using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;
using lidar_ba::FramePoses;
using lidar_ba::FramePoseState;
using lidar_ba::PlaneCostSolver;
using lidar_ba::PlaneCostTerms;
using lidar_ba::PointMoments;

FramePoseState poseOf(const Vector3d& rotation_vector, const Vector3d& position) {
  FramePoseState pose;
  pose.rotation = lidar_ba::rotationExp(rotation_vector);
  pose.position = position;
  return pose;
}

// Square patches of 1 m in world coordinates, each seen by every frame, with noise along the
// normal; the moments are kept in each frame's own coordinates under the true poses.
struct PatchProblem {
  // terms.planes holds plain pointers into the vectors that clusters owns, so the problem must
  // outlive each use of its terms. The vectors sit behind unique_ptr so that their addresses stay
  // the same when clusters grows.
  FramePoses truth;
  std::vector<std::unique_ptr<std::vector<PointMoments>>> clusters;
  PlaneCostTerms terms;

  PatchProblem(int frames, int planes, double noise, unsigned seed = 3) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::normal_distribution<double> off(0, noise);
    for (int i = 0; i < frames; ++i) {
      // Each component of the rotation vector is within 0.3 rad and each coordinate of the
      // position within 1 m.
      truth.push_back(poseOf(0.3 * Vector3d(unit(random), unit(random), unit(random)),
                             Vector3d(unit(random), unit(random), unit(random))));
    }
    terms.frame_count = frames;
    for (int a = 0; a < planes; ++a) {
      const Vector3d normal = Vector3d(unit(random), unit(random), unit(random)).normalized();
      const Vector3d across = normal.unitOrthogonal();
      const Vector3d along = normal.cross(across);
      const Vector3d centre = 3 * Vector3d(unit(random), unit(random), unit(random));
      auto plane = std::make_unique<std::vector<PointMoments>>(frames);
      for (int i = 0; i < frames; ++i) {
        // Later frames see more points, 20 for frame 0 and 30 for frame 2, so a mistake in
        // weighting frames by their point count would show.
        for (int p = 0; p < 20 + 5 * i; ++p) {
          // The two in-plane offsets reach 0.5 m either way from the centre, which makes the 1 m
          // square; only the last term leaves the plane.
          const Vector3d world = centre + 0.5 * unit(random) * across + 0.5 * unit(random) * along +
                                 off(random) * normal;
          (*plane)[i].add(truth[i].rotation.transpose() * (world - truth[i].position));
        }
      }
      terms.planes.push_back(plane.get());
      clusters.push_back(std::move(plane));
    }
  }
};

// Applies a step of six numbers per frame: three of rotation, then three of position. The rotation
// is multiplied on the right, so it turns about the frame's own axes, while the position moves
// along the world axes. The derivatives under test must use the same order and convention, or the
// finite differences would not match them.
FramePoses moved(const FramePoses& poses, const VectorXd& step) {
  FramePoses result = poses;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    result[i].rotation = poses[i].rotation * lidar_ba::rotationExp(step.segment<3>(6 * i));
    result[i].position += step.segment<3>(6 * i + 3);
  }
  return result;
}

// The poses are moved on a copy, so the finite differences can call it repeatedly from the same
// starting point.
double costAt(const PlaneCostTerms& terms, const FramePoses& poses, const VectorXd& step) {
  double cost = 0;
  terms.evaluatePlaneCost(moved(poses, step), cost);
  return cost;
}

TEST(PlaneCost, GradientAndHessianMatchFiniteDifferences) {
  const PatchProblem problem(3, 8, 0.01);
  std::mt19937 random(11);
  std::normal_distribution<double> jitter(0, 1);
  VectorXd offset(18);
  // Near the true poses the gradient would be small and a wrong one harder to tell from a right
  // one.
  for (double& value : offset) value = 0.02 * jitter(random);
  const FramePoses poses = moved(problem.truth, offset);  // away from the optimum

  const int variables = 18;
  MatrixXd H(variables, variables);
  VectorXd g(variables);
  double residual = 0;
  // The range is half open, so 0 to 8 takes in all eight planes. H and g are passed with their
  // size but no values, so the test relies on the call to give them their starting values.
  problem.terms.evaluatePlaneRange(poses, 0, 8, H, g, residual);
  double cost = 0;
  problem.terms.evaluatePlaneCost(poses, cost);
  EXPECT_NEAR(residual, cost, 1e-15);

  // A compromise: a larger step adds truncation error, a smaller one more rounding error. The
  // second differences divide by 4e-8, which magnifies rounding, so the Hessian's limit below is
  // looser than the gradient's.
  constexpr double kStep = 1e-4;
  VectorXd numeric_g(variables);
  MatrixXd numeric_H(variables, variables);
  for (int k = 0; k < variables; ++k) {
    const VectorXd ek = VectorXd::Unit(variables, k) * kStep;
    // Central difference, whose error shrinks with the square of the step.
    numeric_g(k) =
        (costAt(problem.terms, poses, ek) - costAt(problem.terms, poses, -ek)) / (2 * kStep);
    for (int l = 0; l < variables; ++l) {
      const VectorXd el = VectorXd::Unit(variables, l) * kStep;
      // Four-point formula for the mixed derivative. For k equal to l the middle two terms both
      // fall on the unmoved poses, leaving the usual second difference with a step of 2 * kStep.
      numeric_H(k, l) =
          (costAt(problem.terms, poses, ek + el) - costAt(problem.terms, poses, ek - el) -
           costAt(problem.terms, poses, el - ek) + costAt(problem.terms, poses, -ek - el)) /
          (4 * kStep * kStep);
    }
  }
  // Dividing by the largest entry rather than entry by entry keeps values near zero from blowing
  // up the ratio.
  const double g_error = (g - numeric_g).cwiseAbs().maxCoeff() / numeric_g.cwiseAbs().maxCoeff();
  const double H_error = (H - numeric_H).cwiseAbs().maxCoeff() / numeric_H.cwiseAbs().maxCoeff();
  std::printf("gradient %.3g, Hessian %.3g (relative to the largest entry)\n", g_error, H_error);
  EXPECT_LT(g_error, 1e-6);
  EXPECT_LT(H_error, 1e-4);
  EXPECT_LT((H - H.transpose()).cwiseAbs().maxCoeff(), 1e-12 * H.cwiseAbs().maxCoeff());
}

TEST(PlaneCost, WorkersSplitThePlanes) {
  using Ranges = std::vector<std::pair<int, int>>;
  EXPECT_EQ(PlaneCostSolver::workerRanges(5), (Ranges{{0, 5}}));
  // With fewer than 16 planes one range takes them all; from 16 on there are 16 ranges.
  EXPECT_EQ(PlaneCostSolver::workerRanges(15), (Ranges{{0, 15}}));
  Ranges ones;
  for (int k = 0; k < 16; ++k) ones.emplace_back(k, k + 1);
  EXPECT_EQ(PlaneCostSolver::workerRanges(16), ones);
  // 33 / 16 gives two planes to each range, and the last one also takes the remainder, 30 to 33.
  EXPECT_EQ(PlaneCostSolver::workerRanges(33), (Ranges{{0, 2},
                                                       {2, 4},
                                                       {4, 6},
                                                       {6, 8},
                                                       {8, 10},
                                                       {10, 12},
                                                       {12, 14},
                                                       {14, 16},
                                                       {16, 18},
                                                       {18, 20},
                                                       {20, 22},
                                                       {22, 24},
                                                       {24, 26},
                                                       {26, 28},
                                                       {28, 30},
                                                       {30, 33}}));

  // The sum over the workers is the evaluation of all planes at once.
  for (const int planes : {5, 33}) {
    // Five planes go through the single range and 33 through all sixteen, so both ways of
    // splitting are compared with the direct sum.
    const PatchProblem problem(4, planes, 0.01);
    const PlaneCostSolver solver{4, 24};
    // Left without a size, unlike all_H and all_g below: evaluateOnWorkers has to size them.
    MatrixXd H;
    VectorXd g;
    const double mean = solver.evaluateOnWorkers(problem.truth, problem.terms, H, g);
    MatrixXd all_H(24, 24);
    VectorXd all_g(24);
    double all = 0;
    problem.terms.evaluatePlaneRange(problem.truth, 0, planes, all_H, all_g, all);
    // The returned cost is the mean per plane, whereas H and g are compared undivided, as sums
    // over the planes.
    EXPECT_NEAR(mean, all / planes, 1e-15);
    EXPECT_LT((H - all_H).cwiseAbs().maxCoeff(), 1e-9 * all_H.cwiseAbs().maxCoeff());
    // The small absolute term keeps the limit above zero should the gradient itself vanish.
    EXPECT_LT((g - all_g).cwiseAbs().maxCoeff(), 1e-9 * all_g.cwiseAbs().maxCoeff() + 1e-15);
  }
}

// The largest error of the frames' poses relative to the first frame.
std::pair<double, double> relativeError(const FramePoses& poses, const FramePoses& truth) {
  // Measured against frame 0 because the planes only tie the frames to one another: moving all
  // frames together changes nothing in how they line up. The two maxima are kept apart and may
  // come from different frames; a single frame gives zero for both.
  double position = 0;
  double angle = 0;
  for (std::size_t i = 1; i < poses.size(); ++i) {
    const Matrix3d rotation = poses[0].rotation.transpose() * poses[i].rotation;
    const Matrix3d true_rotation = truth[0].rotation.transpose() * truth[i].rotation;
    const Vector3d offset = poses[0].rotation.transpose() * (poses[i].position - poses[0].position);
    const Vector3d true_offset =
        truth[0].rotation.transpose() * (truth[i].position - truth[0].position);
    position = std::max(position, (offset - true_offset).norm());
    angle = std::max(angle, Eigen::AngleAxisd(true_rotation.transpose() * rotation).angle());
  }
  return {position, angle};
}

TEST(PlaneCostSolver, RefinesPerturbedFrames) {
  const PatchProblem problem(5, 40, 0.002);
  std::mt19937 random(5);
  std::normal_distribution<double> jitter(0, 1);
  VectorXd offset(30);
  // Jitter of 0.005 rad for the rotations and 0.03 m for the positions. For example i = 7 is a
  // rotation component of frame 1 (7 % 6 = 1) and i = 9 a position component of it (9 % 6 = 3).
  for (int i = 0; i < 30; ++i) offset(i) = (i % 6 < 3 ? 0.005 : 0.03) * jitter(random);
  FramePoses poses = moved(problem.truth, offset);
  // A marker in a field that plays no part in the adjustment, checked again after it.
  poses[2].time = 7;
  const auto [position_before, angle_before] = relativeError(poses, problem.truth);
  double cost_before = 0;
  problem.terms.evaluatePlaneCost(poses, cost_before);

  const PlaneCostSolver solver{5, 30};
  solver.refinePoses(poses, problem.terms);
  const auto [position_after, angle_after] = relativeError(poses, problem.truth);
  double cost_after = 0;
  problem.terms.evaluatePlaneCost(poses, cost_after);
  // A ratio rather than a fixed limit, as the 2 mm noise of the points keeps the cost from
  // reaching zero.
  EXPECT_LT(cost_after, cost_before / 10);
  EXPECT_LT(position_after, position_before / 10);
  EXPECT_LT(angle_after, angle_before / 10);
  EXPECT_EQ(poses[2].time, 7);  // the rest of the record rides along
  for (const FramePoseState& pose : poses) {
    // The rotations must still be orthonormal after the solver's updates.
    EXPECT_LT((pose.rotation.transpose() * pose.rotation - Matrix3d::Identity()).norm(), 1e-9);
  }
}

TEST(PlaneCostSolver, WithoutPlanesOrSightNothingMoves) {
  PatchProblem problem(3, 30, 0.002);
  FramePoses poses = problem.truth;
  // Frame 1 starts 3 cm off, so a solver that did move something would have an error to work on.
  poses[1].position.x() += 0.03;
  const FramePoses before = poses;
  const PlaneCostSolver solver{3, 18};
  // Only the frame count is set and the list of planes stays empty; the poses must come back
  // exactly as they were.
  solver.refinePoses(poses, PlaneCostTerms{.frame_count = 3});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(poses[i].position, before[i].position);
    EXPECT_EQ(poses[i].rotation, before[i].rotation);
  }

  // A frame that sees none of the planes is held; the others still come together.
  for (auto& plane : problem.clusters) (*plane)[2] = PointMoments();
  // The clusters were emptied in place, and problem.terms points at those same vectors, so the
  // solver sees the change. Half a metre is far more than the other frame's error, and with
  // nothing to pull it back it has to remain.
  poses[2].position.z() += 0.5;
  solver.refinePoses(poses, problem.terms);
  EXPECT_EQ(poses[2].position, before[2].position + Vector3d(0, 0, 0.5));
  // Only frames 0 and 1 are compared, since frame 2 keeps its offset; their 3 cm error must fall
  // below 3 mm.
  EXPECT_LT(relativeError({poses[0], poses[1]}, {problem.truth[0], problem.truth[1]}).first, 0.003);
}

}  // namespace
