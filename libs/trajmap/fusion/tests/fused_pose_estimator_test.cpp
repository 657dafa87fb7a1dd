// The window estimator on a walk of the scene: drifting odometry, RTK and the IMU.
#include "libs/trajmap/fusion/fused_pose_estimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "libs/trajmap/core/geodesy.h"
#include "libs/trajmap/fusion/tests/scene_walk.h"

namespace {

using Eigen::Vector3d;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 120;

struct Walked {
  std::vector<double> times;
  std::vector<Vector3d> errors;  // of the fused pose against the truth
  std::vector<Vector3d> positions;
};

// Feeds the estimator at 10 Hz and reads the fused pose after every window solve.
Walked walk(const sim::Scene& scene, double outlier_time = -1) {
  FusedPoseEstimator estimator(0);
  test::configure_estimator(estimator);
  const SLAM::EnuFrame world = test::scene_frame(scene);
  test::EstimatorWalk feed(scene);
  Walked run;
  const double start = scene.start_time() + 1;
  for (double time = start; time < start + kSeconds; time += sim::kFramePeriod) {
    const double height_error = std::abs(time - outlier_time) < 0.01 ? 2.0 : 0.0;  // 2 m off
    const Vector3d truth = feed.feed(estimator, time, height_error).truth.translation;
    // The worker takes each measurement before the next comes, so that the run does not depend
    // on the machine's speed.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (estimator.workerRunning() && !estimator.settled() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (estimator.solveCount() == 0) continue;
    SLAM::PoseNode fused;
    Eigen::Quaterniond misalignment;
    Vector3d origin;
    estimator.getLastestPose(fused, {}, misalignment, origin);
    // The output is relative to the origin fix, which the world frame places here.
    const Vector3d origin_in_world = world.toEnu(origin);
    run.times.push_back(time);
    run.positions.push_back(fused.pose.translation);
    run.errors.push_back(fused.pose.translation - (truth - origin_in_world));
  }
  return run;
}

double rms(const std::vector<Vector3d>& errors) {
  double sum = 0;
  for (const Vector3d& e : errors) sum += e.squaredNorm();
  return std::sqrt(sum / static_cast<double>(errors.size()));
}

TEST(FusedPoseEstimator, FollowsTheWalkAndIgnoresAnOutlier) {
  const sim::Scene walked = test::estimator_scene();
  const Walked clean = walk(walked);
  ASSERT_GT(clean.errors.size(), 1000U);
  const double error = rms(clean.errors);
  std::printf("fused pose error: %.4f m RMS over %zu poses\n", error, clean.errors.size());
  EXPECT_GT(clean.errors.size(), 1150U);  // the first solve comes within 5 s
  EXPECT_LT(error, 0.05);

  const double outlier_time = clean.times[clean.times.size() / 2];
  const Walked disturbed = walk(walked, outlier_time);
  double worst = 0;
  std::size_t compared = 0;
  for (std::size_t i = 0; i < clean.positions.size(); ++i) {
    const auto at = std::find(disturbed.times.begin(), disturbed.times.end(), clean.times[i]);
    if (at == disturbed.times.end() || clean.times[i] < outlier_time) continue;
    const Vector3d& other = disturbed.positions[at - disturbed.times.begin()];
    worst = std::max(worst, (other - clean.positions[i]).norm());
    ++compared;
  }
  EXPECT_GT(compared, clean.positions.size() / 3);
  std::printf("largest move from a 2 m outlier: %.4f m\n", worst);
  EXPECT_LT(worst, 0.02);
}

}  // namespace
