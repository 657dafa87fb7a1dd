/*
 * Checks the matcher on simulated scans of a room taken from two known poses, so the true motion
 * is known exactly. The fixture makes both scans once per test, and its helpers set them, align
 * them and compare the result with the truth. Separate tests examine the covariances on inputs
 * small enough to work out by hand.
 */
#include <gtest/gtest.h>

#include "libs/trajmap/registration/gicp_matcher.h"
#include "libs/trajmap/registration/voxel_filter.h"
#include "sim/scene/lidar.h"
#include "sim/scene/rotation.h"

namespace registration {
namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZ>;
using Matcher = GicpMatcher<pcl::PointXYZ>;

// The room as a scanner that stands at `pose`, relative to the usual start, sees it.
Cloud::Ptr scanFrom(const Eigen::Isometry3d& pose) {
  sim::Place place = sim::room();
  const Eigen::Vector3d at = place.route.waypoints.front() + pose.translation();
  // The route leads from the scanner's position along the x axis of the pose, which sets the
  // heading.
  place.route = {{at, at + pose.linear().col(0)}};
  const sim::Scene scene(place);
  Cloud scan;
  for (const sim::LidarReturn& echo : sim::lidar_frame(scene, scene.start_time(), 3)) {
    // Returns without a positive range carry no point.
    if (echo.range > 0) scan.emplace_back(echo.in_body.x(), echo.in_body.y(), echo.in_body.z());
  }
  auto thinned = std::make_shared<Cloud>();
  filter::VoxelFilter<pcl::PointXYZ>(0.2F).Filter(scan, *thinned);
  return thinned;
}

class Gicp : public testing::Test {
 protected:
  Eigen::Isometry3d align(Matcher& matcher, int workers = 1) {
    matcher.setWorkerThreads(workers);
    Cloud moved;
    matcher.align(moved);
    EXPECT_TRUE(matcher.hasConverged());
    return Eigen::Isometry3d(matcher.getFinalTransformation().cast<double>());
  }

  void setClouds(Matcher& matcher) {
    matcher.setInputSource(source_);
    matcher.setInputTarget(target_);
  }

  // The error is the identity when both agree; the limits are 1 cm and a tenth of a degree.
  static void expectNear(const Eigen::Isometry3d& found, const Eigen::Isometry3d& truth) {
    const Eigen::Isometry3d error = truth.inverse() * found;
    EXPECT_LT(error.translation().norm(), 0.01);
    EXPECT_LT(Eigen::AngleAxisd(error.linear()).angle(), 0.1 * sim::kDegree);
  }

  // Declared before source_, whose initialiser reads it: members are initialised in order of
  // declaration.
  const Eigen::Isometry3d motion_ = Eigen::Translation3d(0.24, 0.17, 0.06) *
                                    Eigen::AngleAxisd(5 * sim::kDegree, Eigen::Vector3d::UnitZ());
  const Cloud::Ptr target_ = scanFrom(Eigen::Isometry3d::Identity());
  const Cloud::Ptr source_ = scanFrom(motion_);
};

TEST_F(Gicp, RecoversTheMotionBetweenTwoScansAndItsInverseAfterASwap) {
  for (const Optimiser optimiser : {Optimiser::LevenbergMarquardt, Optimiser::GaussNewton}) {
    Matcher matcher;
    matcher.setOptimiser(optimiser);
    setClouds(matcher);
    expectNear(align(matcher), motion_);
    EXPECT_LT(matcher.getFitnessScore(), 0.05);

    // The former target is now the source, so the same scans must yield the inverse. The fitness
    // score also shows that PCL's own tree followed the swap.
    matcher.swapSourceAndTarget();
    expectNear(align(matcher), motion_.inverse());
    EXPECT_LT(matcher.getFitnessScore(), 0.05);
  }
}

TEST_F(Gicp, GivesTheSameBitsWithAnyNumberOfWorkers) {
  Matcher one;
  Matcher three;
  setClouds(one);
  setClouds(three);
  EXPECT_EQ(align(one, 1).matrix(), align(three, 3).matrix());
  // The transformation was rounded to float, which could hide a difference in the last bits; the
  // Hessian is compared in double.
  EXPECT_EQ(one.getFinalHessian(), three.getFinalHessian());
}

TEST_F(Gicp, StaysAtTheGuessWithoutCorrespondencesAndRefusesAnEmptyCloud) {
  Matcher matcher;
  setClouds(matcher);
  // No pair is this close, so Hessian and gradient are zero. The step is then zero too and counts
  // as converged at the guess.
  matcher.setMaxCorrespondenceDistance(1e-6);
  EXPECT_TRUE(align(matcher).matrix().isIdentity());
  EXPECT_THROW(matcher.setInputSource(std::make_shared<Cloud>()), std::runtime_error);
  EXPECT_THROW(matcher.setInputTarget(std::make_shared<Cloud>()), std::runtime_error);
}

TEST(GicpCovariance, OfACloudSmallerThanTheNeighbourCountUsesThePointsThatThereAre) {
  auto pair = std::make_shared<Cloud>();
  pair->emplace_back(5, 1, 1);
  pair->emplace_back(9, 1, 1);
  Matcher matcher;
  matcher.setRegularisation(Regularisation::None);
  matcher.setInputSource(pair);
  matcher.calculateSourceCovariances();
  // The mean x is 7 and the offsets are -2 and 2, so the variance is (4 + 4) / 2 = 4. These values
  // are exact in binary, which permits EXPECT_EQ.
  EXPECT_EQ(matcher.getSourceCovariances()[0],
            Eigen::Matrix3d(Eigen::Vector3d(4, 0, 0).asDiagonal()));
}

TEST(GicpCovariance, RegularisationChangesOnlyTheEigenvalues) {
  const Eigen::Matrix3d turn = sim::rotation_zyx(0.3, -0.7, 1.1);
  const auto turned = [&](const Eigen::Vector3d& values) -> Eigen::Matrix3d {
    return turn * values.asDiagonal() * turn.transpose();
  };
  // Frobenius adds 1e-3 to 4, 2 and 0. The norm of the inverse is then about 1000, so the expected
  // eigenvalues are about 4001, 2001 and 1.
  const Eigen::Vector3d damped(4.001, 2.001, 0.001);
  const std::pair<Regularisation, Eigen::Vector3d> cases[] = {
      {Regularisation::MinEigenvalue, {4, 2, 1e-3}},
      {Regularisation::NormalisedMinEigenvalue, {1, 0.5, 1e-3}},
      {Regularisation::Plane, {1, 1, 1e-3}},
      {Regularisation::Frobenius, damped * damped.cwiseInverse().norm()}};
  for (const auto& [method, values] : cases) {
    EXPECT_TRUE(regularise(turned({4, 2, 0}), method).isApprox(turned(values), 1e-7));
  }
}

}  // namespace
}  // namespace registration
