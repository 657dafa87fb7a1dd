// The window estimator on a walk of the scene: drifting odometry, RTK and the IMU.
#include "libs/trajmap/fusion/fused_pose_estimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "libs/trajmap/core/geodesy.h"
#include "sim/scene/calibration.h"
#include "sim/scene/gnss.h"
#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"

namespace {

using Eigen::Vector3d;
using Rigid = SLAM::Rigid3<double>;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 120;
constexpr double kGnssNoise = 0.02;

struct Walked {
  std::vector<double> times;
  std::vector<Vector3d> errors;  // of the fused pose against the truth
  std::vector<Vector3d> positions;
};

// Odometry that drifts: 1 % too long a step and a slow turn of 0.2 degree per 10 s.
class DriftingOdometry {
 public:
  Rigid next(const Rigid& truth) {
    if (!started_) {
      started_ = true;
      last_truth_ = truth;
      odometry_ = truth;
      return odometry_;
    }
    Rigid step = last_truth_.inverse() * truth;
    step.translation *= 1.01;
    step.rotation = step.rotation * Eigen::Quaterniond(Eigen::AngleAxisd(0.2 * M_PI / 180 / 100,
                                                                         Vector3d::UnitZ()));
    last_truth_ = truth;
    odometry_ = odometry_ * step;
    return odometry_;
  }

 private:
  bool started_ = false;
  Rigid last_truth_;
  Rigid odometry_;
};

// Feeds the estimator at 10 Hz and reads the fused pose after every window solve.
Walked walk(const sim::Scene& scene, double outlier_time = -1) {
  FusedPoseEstimator estimator(0);
  estimator.setSyncIntervalSlamGnss(0.05);
  estimator.setAntenna(sim::calibration().antenna);
  estimator.setGravityNorm(sim::kGravity);
  estimator.setInitialVelocity(Vector3d::Zero());
  estimator.refreshOdometryMisalignment(Eigen::Quaterniond::Identity());
  const SLAM::EnuFrame world(Vector3d(scene.settings().origin.latitude,
                                      scene.settings().origin.longitude,
                                      scene.settings().origin.height));
  DriftingOdometry odometry;
  Walked run;
  const double start = scene.start_time() + 1;
  for (double time = start; time < start + kSeconds; time += sim::kFramePeriod) {
    SLAM::PoseNode pose = sim::true_pose(scene, time);
    const Rigid truth = pose.pose;
    pose.pose = odometry.next(truth);
    const sim::GnssFix fix = sim::gnss_fix(scene, time);
    SLAM::RTKPoseData record;
    record.time = time;
    record.solutionType = SLAM::kRtkFixed;
    record.latitude = fix.position.latitude;
    record.longitude = fix.position.longitude;
    record.height = fix.position.height;
    record.stdDev[0] = record.stdDev[1] = static_cast<float>(kGnssNoise);
    record.stdDev[2] = static_cast<float>(1.5 * kGnssNoise);
    if (std::abs(time - outlier_time) < 0.01) record.height += 2.0;  // 2 m off
    estimator.pushFusedMeasurement(pose, sim::imu_samples(scene, time - 0.1, time),
                                   SLAM::GNSSNode(record));
    estimator.evaluateInitConditionSufficient();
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
    run.errors.push_back(fused.pose.translation - (truth.translation - origin_in_world));
  }
  return run;
}

double rms(const std::vector<Vector3d>& errors) {
  double sum = 0;
  for (const Vector3d& e : errors) sum += e.squaredNorm();
  return std::sqrt(sum / static_cast<double>(errors.size()));
}

sim::Scene scene() {
  sim::SceneSettings settings;
  settings.still_seconds = 3;
  settings.noise.gnss = kGnssNoise;
  return sim::Scene(sim::corridor(170), settings);
}

TEST(FusedPoseEstimator, FollowsTheWalkAndIgnoresAnOutlier) {
  const sim::Scene walked = scene();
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

TEST(FusedPoseEstimator, IdleWorkerSleepsAndStopsCleanly) {
  const sim::Scene walked = scene();
  auto estimator = std::make_unique<FusedPoseEstimator>(0);
  estimator->setSyncIntervalSlamGnss(0.05);
  estimator->refreshOdometryMisalignment(Eigen::Quaterniond::Identity());
  estimator->startSlidingWindowOptimization();
  // One pose waits for a second GNSS node that never comes.
  const double time = walked.start_time() + 1;
  SLAM::RTKPoseData record;
  record.time = time;
  record.solutionType = SLAM::kRtkFixed;
  estimator->pushFusedMeasurement(sim::true_pose(walked, time), {}, SLAM::GNSSNode(record));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long before = estimator->workerPasses();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // A 50 ms wait per pass: about 10, where a spinning worker makes thousands.
  EXPECT_LE(estimator->workerPasses() - before, 15);
  estimator->stopSlidingWindowOptimization();
  estimator->stopSlidingWindowOptimization();
  estimator.reset();
}

}  // namespace
