// The trajectory at the rate of the IMU, on a circle walked at constant speed.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdio>

#include "libs/trajmap/mapping/cubic_hermite_spline.h"
#include "libs/trajmap/mapping/generate_map.h"

namespace {

using Eigen::Vector3d;

constexpr double kRadius = 5;
constexpr double kRate = 0.5;  // rad/s

Vector3d onCircle(double time) {
  return {kRadius * std::cos(kRate * time), kRadius * std::sin(kRate * time), 1.5};
}

Eigen::Quaterniond heading(double time) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(kRate * time + M_PI / 2, Vector3d::UnitZ()));
}

SLAM::PoseNode poseAt(double time, int index = 0) {
  SLAM::PoseNode pose;
  pose.time = time;
  pose.pose = {onCircle(time), heading(time)};
  pose.index = index;
  return pose;
}

TEST(HighFrequencyTrajectory, FollowsACircle) {
  std::vector<SLAM::PoseNode> poses;
  for (int i = 0; i <= 100; ++i) poses.push_back(poseAt(0.1 * i, 3));
  std::vector<SLAM::IMUData> imu;
  for (int i = 1; i < 5000; ++i)
    imu.push_back({0.002 * i, Vector3d(0, 0, 9.8), Vector3d(0, 0, kRate)});
  std::vector<SLAM::PoseNode> dense{poseAt(-1)};
  GenerateMap::highFreqPosesInterpolation(poses, imu, dense);
  ASSERT_EQ(dense.size(), poses.size() + imu.size());
  double worst_position = 0;
  double worst_angle = 0;
  for (std::size_t i = 0; i < dense.size(); ++i) {
    const SLAM::PoseNode& pose = dense[i];
    if (i > 0) {
      ASSERT_GE(pose.time, dense[i - 1].time);  // a sample at a pose comes right after it
    }
    EXPECT_EQ(pose.index, 3);
    worst_position = std::max(worst_position, (pose.pose.translation - onCircle(pose.time)).norm());
    worst_angle = std::max(worst_angle, pose.pose.rotation.angularDistance(heading(pose.time)));
  }
  std::printf("off the circle: %.3g mm, %.3g degree at most\n", 1000 * worst_position,
              worst_angle * 180 / M_PI);
  EXPECT_LT(worst_position, 0.001);
  EXPECT_LT(worst_angle * 180 / M_PI, 0.01);
}

TEST(HighFrequencyTrajectory, UnsynchronisedOrShortInputs) {
  std::vector<SLAM::PoseNode> one{poseAt(1)};
  std::vector<SLAM::IMUData> later{{1.5, Vector3d::Zero(), Vector3d::Zero()}};
  std::vector<SLAM::PoseNode> out;
  GenerateMap::highFreqPosesInterpolation(one, later, out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].time, 1);

  std::vector<SLAM::PoseNode> two{poseAt(1), poseAt(1.1)};
  std::vector<SLAM::IMUData> earlier{{0.5, Vector3d::Zero(), Vector3d::Zero()}};
  out = {poseAt(0)};
  GenerateMap::highFreqPosesInterpolation(two, earlier, out);
  EXPECT_TRUE(out.empty());
  // The variant appends, and passes the poses through when no sample falls between them.
  out = {poseAt(0)};
  GenerateMap::transAndSaveImuPath(two, earlier, out);
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out[2].time, 1.1);
  std::vector<SLAM::IMUData> none;
  GenerateMap::transAndSaveImuPath(two, none, out);
  EXPECT_EQ(out.size(), 3U);
}

TEST(CubicHermiteSpline, HoldsItsEndsAndPassesItsKnots) {
  CubicHermiteSpline spline({0, 1, 2}, {Vector3d(0, 0, 0), Vector3d(1, 2, 0), Vector3d(3, 2, 1)});
  EXPECT_EQ(spline.evaluate(-1), Vector3d(0, 0, 0));
  EXPECT_EQ(spline.evaluate(5), Vector3d(3, 2, 1));
  EXPECT_LT((spline.evaluate(1) - Vector3d(1, 2, 0)).norm(), 1e-12);
  // Out of order after a later query: the cursor starts over.
  EXPECT_LT((spline.evaluate(1.9) - spline.evaluate(1.9)).norm(), 1e-12);
  const Vector3d early = spline.evaluate(0.5);
  spline.evaluate(1.5);
  EXPECT_EQ(spline.evaluate(0.5), early);
}

}  // namespace
