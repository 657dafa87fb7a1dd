// The pose filter between window solves.
#include "libs/trajmap/fusion/ekf_estimator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Matrix6d = EKFEstimator::Matrix6d;

struct Step {
  SLAM::Rigid3<double> pose;
  Matrix6d covariance;
};

Step run(EKFEstimator& filter, const Vector3d& measurement, const Matrix3d& noise,
         const SLAM::Rigid3<double>& increment = {},
         const Matrix6d& process = 0.01 * Matrix6d::Identity()) {
  Step step;
  EXPECT_TRUE(
      filter.runEstimate(1.0, increment, process, measurement, noise, step.pose, step.covariance));
  return step;
}

// The 1 m innovation is cut to 0.05 m before the gain applies. The starting variance of 1 plus
// process noise of 0.01 makes 1.01, the innovation variance is 1.02, so x moves by 0.05 * 0.990 =
// 0.0495 m and its variance falls to about 0.0099.
TEST(EKFEstimator, CorrectsAtMostFiveCentimetresPerAxis) {
  EKFEstimator filter;
  const Step step = run(filter, {1, 0, 0}, 0.01 * Matrix3d::Identity());
  EXPECT_NEAR(step.pose.translation.x(), 0.05 * 1.01 / 1.02, 1e-12);
  EXPECT_NEAR(step.pose.translation.tail<2>().norm(), 0, 1e-12);
  EXPECT_NEAR(step.pose.rotation.angularDistance(Eigen::Quaterniond::Identity()), 0, 1e-12);
  EXPECT_NEAR(step.covariance(0, 0), 1.01 * (1 - 1.01 / 1.02), 1e-12);
}

// The cases block the correction in different ways; with zero process noise, pose and covariance
// must then come out as they went in.
TEST(EKFEstimator, SkipsTheCorrectionWhenItCannotOrMustNot) {
  struct Case {
    const char* name;
    Matrix3d noise;
    bool gnss;
    Matrix6d start;
  };
  Matrix3d loose = 0.01 * Matrix3d::Identity();
  // One axis above the limit is enough to skip the correction on all three: y and z stay at 0.01.
  loose(0, 0) = 0.6;
  for (const Case& c :
       {Case{"variance above 0.5", loose, true, Matrix6d::Identity()},
        Case{"update off", 0.01 * Matrix3d::Identity(), false, Matrix6d::Identity()},
        Case{"singular innovation", Matrix3d::Zero(), true, Matrix6d::Zero()}}) {
    EKFEstimator filter;
    filter.resetEstimator(0, {}, c.start, Vector3d::Zero(), Vector3d::Zero(), c.gnss);
    const Step step = run(filter, {1, 0, 0}, c.noise, {}, Matrix6d::Zero());
    EXPECT_TRUE(step.pose.translation.isZero()) << c.name;
    EXPECT_TRUE(step.covariance.allFinite()) << c.name;
    EXPECT_LT((step.covariance - c.start).cwiseAbs().maxCoeff(), 1e-12) << c.name;
    // The filter stays usable.
    const Step next =
        run(filter, {0.01, 0, 0}, 0.01 * Matrix3d::Identity(), {}, 0.01 * Matrix6d::Identity());
    // A NaN left in the state by the blocked step would show up here.
    EXPECT_TRUE(next.pose.translation.allFinite()) << c.name;
  }
}

TEST(EKFEstimator, PredictsInTheBodyFrameAndStartsAtZero) {
  EKFEstimator filter;
  EXPECT_EQ(filter.stateTime(), 0);
  EXPECT_TRUE(filter.pose().translation.isZero());
  const SLAM::Rigid3<double> turned{
      Vector3d::Zero(), Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 2, Vector3d::UnitZ()))};
  filter.resetEstimator(2, turned, Matrix6d::Identity(), Vector3d::Zero(), Vector3d::Zero(), false);
  // With the correction off, the result is the prediction alone: 1 m along the body's x axis,
  // after a quarter turn about z, leads along y.
  const Step step = run(filter, {}, Matrix3d::Zero(),
                        {Vector3d(1, 0, 0), Eigen::Quaterniond::Identity()}, Matrix6d::Zero());
  EXPECT_LT((step.pose.translation - Vector3d(0, 1, 0)).norm(), 1e-12);
}

TEST(EKFEstimator, MapsBetweenRotationVectorsAndQuaternions) {
  // A quaternion holds half the angle, so 0.5 rad about z gives z = sin(0.25) = 0.2474 and w =
  // cos(0.25) = 0.9689.
  const Eigen::Quaterniond q = EKFEstimator::expMap({0, 0, 0.5});
  EXPECT_NEAR(q.z(), std::sin(0.25), 1e-15);
  EXPECT_NEAR(q.w(), std::cos(0.25), 1e-15);
  EXPECT_LT((EKFEstimator::logMap(q) - Vector3d(0, 0, 0.5)).norm(), 1e-12);
  // At 5e-5 rad, w differs from 1 by only about 3e-10, which makes the angle hard to recover from
  // w alone within the tolerance.
  const Eigen::Quaterniond small(Eigen::AngleAxisd(5e-5, Vector3d::UnitX()));
  EXPECT_LT((EKFEstimator::logMap(small) - Vector3d(5e-5, 0, 0)).norm(), 1e-12);
  // A zero vector has no axis to normalise, yet must give the identity.
  EXPECT_TRUE(EKFEstimator::expMap(Vector3d::Zero())
                  .coeffs()
                  .isApprox(Eigen::Quaterniond::Identity().coeffs()));
}

}  // namespace
