// The window estimator's worker against its owner's thread. Short enough to run under the thread
// sanitizer too, which is what makes the sharing between the two checkable.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/trajmap/core/geodesy.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/fusion/fused_pose_estimator.h"
#include "libs/trajmap/fusion/tests/scene_walk.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace {

using Eigen::Vector3d;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWorkerWait = 50ms;  // the worker's longest sleep
constexpr auto kDeadline = 120s;    // only reached when a test fails; the sanitizer is slow
constexpr int kBacklog = 10;        // measurements queued at most before the owner waits
constexpr double kWalkSeconds = 15;

class FusedPoseEstimatorThreads : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef __SANITIZE_THREAD__
    // Eigen's large products run on OpenMP's threads, which hand their parts over inside the
    // OpenMP runtime where the sanitizer cannot see; serial products keep its reports to ours.
    Eigen::setNbThreads(1);
#endif
  }
};

// Counts the estimator's records, from whichever thread logs them.
class Records : public SLAM::IAppender {
 public:
  Records() { SLAM::attachLogAppender(this); }
  ~Records() override { SLAM::detachLogAppender(this); }

  void write(const SLAM::LogRecord& record) override {
    const auto has = [&](const char* text) {
      return record.message.find(text) != std::string::npos;
    };
    if (has("Excute graph optimization")) ++started_;
    if (has("Optimization time")) ++finished_;
    if (has("Excute marginalization")) ++marginalisations_;
    if (has("Do not need marginalization")) ++skipped_;
    if (has("slamEkfPoseDeque or rtkEkfDeque is empty")) ++nothing_new_;
  }
  int started() const { return started_; }
  int finished() const { return finished_; }
  int marginalised() const { return marginalisations_ - skipped_; }
  int nothingNew() const { return nothing_new_; }

 private:
  std::atomic<int> started_{0};
  std::atomic<int> finished_{0};
  std::atomic<int> marginalisations_{0};
  std::atomic<int> skipped_{0};
  std::atomic<int> nothing_new_{0};
};

// The lines of the fused log, each of which must be whole: the worker wrote them all before the
// file closed.
std::vector<std::string> fusedLog(const std::filesystem::path& folder) {
  std::vector<std::string> lines;
  const std::string text = test::read_file(folder / "P0_fusedTrajLog.txt");
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!text.empty()) {
    EXPECT_EQ(text.back(), '\n');
  }
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    double x, y, z, time;
    int count, status;
    EXPECT_TRUE(fields >> x >> y >> z >> time >> count >> status) << line;
  }
  return lines;
}

// Feeds a walk while the worker solves, reading the pose and the status between measurements,
// then lets the worker idle and destroys the estimator.
TEST_F(FusedPoseEstimatorThreads, FeedAndQueryWhileTheWorkerSolves) {
  const std::filesystem::path folder = "/tmp/fusion-threads";
  std::filesystem::create_directories(folder);
  const sim::Scene scene = test::estimator_scene();
  const SLAM::EnuFrame world = test::scene_frame(scene);
  Records records;
  auto estimator = std::make_unique<FusedPoseEstimator>(0);
  test::configure_estimator(*estimator);
  estimator->setOutputPath(folder);
  test::EstimatorWalk walk(scene);
  double worst = 0;
  int poses = 0;
  const double start = scene.start_time() + 1;
  for (int i = 0; i < kWalkSeconds / sim::kFramePeriod; ++i) {
    const double time = start + i * sim::kFramePeriod;
    const Vector3d truth = walk.feed(*estimator, time).truth.translation;
    SLAM::SystemStatus status;
    estimator->getMisalignmentAngleQualityStatus(status);
    estimator->refreshOdometryImuBias(Vector3d::Zero(), Vector3d::Zero());
    if (estimator->solveCount() > 0) {
      SLAM::PoseNode fused;
      Eigen::Quaterniond misalignment;
      Vector3d origin;
      estimator->getLastestPose(fused, {}, misalignment, origin);
      worst = std::max(worst, (fused.pose.translation - (truth - world.toEnu(origin))).norm());
      ++poses;
    }
    // Some measurements arrive during a solve, a bounded number, so the window stays near its
    // size and the worker cannot fall behind for good.
    std::this_thread::sleep_for(2ms);
    if (i % kBacklog == kBacklog - 1 && estimator->workerRunning()) {
      ASSERT_TRUE(test::wait_until([&] { return estimator->settled(); }, kDeadline));
    }
  }
  ASSERT_TRUE(test::wait_until([&] { return estimator->settled(); }, kDeadline));
  const int solves = estimator->solveCount();
  EXPECT_GE(solves, 10);
  EXPECT_GT(poses, 50);
  // A race that corrupts the window shows here as well as in the sanitizer.
  EXPECT_LT(worst, 0.2);
  std::this_thread::sleep_for(2 * kWorkerWait);
  estimator.reset();
  std::printf("%d solves, %d with marginalisation, %d poses read, largest error %.3f m\n", solves,
              records.marginalised(), poses, worst);
  EXPECT_GT(records.marginalised(), 0);
  EXPECT_EQ(std::ssize(fusedLog(folder)), records.finished());
}

// The newest fused pose from a query, in the walk's frame as the other tests compare it.
struct Query {
  SLAM::PoseNode pose;
  Vector3d origin = Vector3d::Zero();
};

Query query(FusedPoseEstimator& estimator) {
  Query q;
  Eigen::Quaterniond misalignment;
  estimator.getLastestPose(q.pose, {}, misalignment, q.origin);
  return q;
}

// A query with nothing new for the filter, a second one or one before any measurement, hands out
// the filter's pose, never the identity.
TEST_F(FusedPoseEstimatorThreads, AQueryWithNothingNewGivesTheFiltersPose) {
  const sim::Scene scene = test::estimator_scene();
  const SLAM::EnuFrame world = test::scene_frame(scene);
  Records records;
  FusedPoseEstimator estimator(0);
  test::configure_estimator(estimator);
  const Query first = query(estimator);
  EXPECT_TRUE(first.pose.pose.translation.allFinite());
  EXPECT_TRUE(first.pose.pose.rotation.coeffs().allFinite());
  EXPECT_EQ(records.nothingNew(), 1);

  test::EstimatorWalk walk(scene);
  const double start = scene.start_time() + 1;
  Vector3d truth;
  // Past the standing start, so that the walk has moved away from where the identity would be.
  for (int i = 0; i < 60; ++i) {
    truth = walk.feed(estimator, start + i * sim::kFramePeriod).truth.translation;
    if (i == 5) {
      EXPECT_TRUE(query(estimator).pose.pose.translation.allFinite());
    }
    if (!estimator.workerRunning()) continue;
    ASSERT_TRUE(test::wait_until([&] { return estimator.settled(); }, kDeadline));
  }
  ASSERT_GT(estimator.solveCount(), 0);
  const Query newest = query(estimator);
  const int before = records.nothingNew();
  const Query again = query(estimator);
  EXPECT_EQ(records.nothingNew(), before + 1);
  EXPECT_LT((newest.pose.pose.translation - (truth - world.toEnu(newest.origin))).norm(), 0.2);
  EXPECT_LT((again.pose.pose.translation - newest.pose.pose.translation).norm(), 1e-9);
  EXPECT_LT(again.pose.pose.rotation.angularDistance(newest.pose.pose.rotation), 1e-9);
  EXPECT_GT((truth - world.toEnu(newest.origin)).norm(), 1.0);
}

// An RTK record whose horizontal mean or vertical deviation is 0 passes the quality test but
// would weigh infinitely: it gets no factor, in the solve nor in the marginalisation.
TEST_F(FusedPoseEstimatorThreads, GnssWithoutDeviationGetsNoFactor) {
  const std::filesystem::path folder = "/tmp/fusion-no-deviation";
  std::filesystem::create_directories(folder);
  const sim::Scene scene = test::estimator_scene();
  const SLAM::EnuFrame world = test::scene_frame(scene);
  struct Case {
    const char* name;
    float horizontal;
    float vertical;
  };
  for (const Case& c : {Case{"horizontal", 0, 0.03F}, Case{"vertical", 0.02F, 0}}) {
    SCOPED_TRACE(c.name);
    Records records;
    auto estimator = std::make_unique<FusedPoseEstimator>(0);
    test::configure_estimator(*estimator);
    estimator->setOutputPath(folder);
    test::EstimatorWalk walk(scene);
    double worst = 0;
    const double start = scene.start_time() + 1;
    for (int i = 0; i < 12 / sim::kFramePeriod; ++i) {
      test::EstimatorWalk::Measurement m = walk.at(start + i * sim::kFramePeriod);
      m.gnss.stdDev[0] = m.gnss.stdDev[1] = c.horizontal;
      m.gnss.stdDev[2] = c.vertical;
      estimator->pushFusedMeasurement(m.pose, m.imu, m.gnss);
      estimator->evaluateInitConditionSufficient();
      if (estimator->solveCount() > 0) {
        const Query q = query(*estimator);
        worst = std::max(
            worst,
            (q.pose.pose.translation - (m.truth.translation - world.toEnu(q.origin))).norm());
      }
      if (i % kBacklog == kBacklog - 1 && estimator->workerRunning()) {
        ASSERT_TRUE(test::wait_until([&] { return estimator->settled(); }, kDeadline));
      }
    }
    ASSERT_TRUE(test::wait_until([&] { return estimator->settled(); }, kDeadline));
    estimator.reset();
    EXPECT_GT(records.marginalised(), 0);
    // Odometry alone, from the origin: finite, and within its drift of the truth.
    std::printf("%s deviation 0: largest error %.3f m\n", c.name, worst);
    EXPECT_LT(worst, 0.5);
    const std::vector<std::string> lines = fusedLog(folder);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
      std::istringstream fields(line);
      double x, y, z, time;
      int factors = -1;
      fields >> x >> y >> z >> time >> factors;
      EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << line;
      EXPECT_EQ(factors, 0) << line;
    }
  }
}

// Destruction stops the worker wherever it is, and the logs close after its last line.
TEST_F(FusedPoseEstimatorThreads, DestructionIsCleanWhereverTheWorkerIs) {
  enum class When { NeverStarted, Idle, MidWork, Stopped };
  const sim::Scene scene = test::estimator_scene();
  for (const When when : {When::NeverStarted, When::Idle, When::MidWork, When::Stopped}) {
    SCOPED_TRACE(static_cast<int>(when));
    const std::filesystem::path folder = "/tmp/fusion-destruction-" + std::to_string(int(when));
    std::filesystem::create_directories(folder);
    Records records;
    auto estimator = std::make_unique<FusedPoseEstimator>(0);
    test::configure_estimator(*estimator);
    estimator->setOutputPath(folder);
    test::EstimatorWalk walk(scene);
    double time = scene.start_time() + 1;
    const auto next = [&] {
      if (when == When::NeverStarted) {
        // Queued only: the initialisation, which starts the worker, is never stepped.
        const test::EstimatorWalk::Measurement m = walk.at(time);
        estimator->pushFusedMeasurement(m.pose, m.imu, m.gnss);
      } else {
        walk.feed(*estimator, time);
      }
      time += sim::kFramePeriod;
    };
    // Up to the first solve, one measurement at a time.
    for (int i = 0; i < 20; ++i) {
      next();
      if (!estimator->workerRunning()) continue;
      ASSERT_TRUE(test::wait_until([&] { return estimator->settled(); }, kDeadline));
    }
    if (when == When::NeverStarted) {
      EXPECT_FALSE(estimator->workerRunning());
    } else {
      ASSERT_GT(estimator->solveCount(), 0);
    }
    if (when == When::MidWork) {
      // The estimator goes as soon as a solve of these has begun, most likely during it.
      const int started = records.started();
      for (int i = 0; i < 30; ++i) next();
      ASSERT_TRUE(test::wait_until([&] { return records.started() > started; }, kDeadline));
    }
    if (when == When::Stopped) {
      estimator->stopSlidingWindowOptimization();
      EXPECT_FALSE(estimator->workerRunning());
      estimator->stopSlidingWindowOptimization();
    }
    estimator.reset();
    // Every solve wrote its line before the log closed.
    EXPECT_EQ(std::ssize(fusedLog(folder)), records.finished());
  }
}

// Waiting for a GNSS node that never comes, the worker wakes only at its time-out: a spinning one
// makes thousands of passes in the time.
TEST_F(FusedPoseEstimatorThreads, IdleWorkerSleeps) {
  const sim::Scene scene = test::estimator_scene();
  FusedPoseEstimator estimator(0);
  estimator.setSyncIntervalSlamGnss(0.05);
  estimator.startSlidingWindowOptimization();
  // One pose, whose second GNSS node never comes.
  const double time = scene.start_time() + 1;
  SLAM::RTKPoseData record;
  record.time = time;
  record.solutionType = SLAM::kRtkFixed;
  estimator.pushFusedMeasurement(sim::true_pose(scene, time), {}, SLAM::GNSSNode(record));
  ASSERT_TRUE(test::wait_until([&] { return estimator.settled(); }, kDeadline));

  // Passes are counted against the time that really went by, which a loaded machine stretches.
  const auto from = Clock::now();
  const long before = estimator.workerPasses();
  constexpr long kPasses = 10;
  // Still awake: the time-out keeps waking it.
  ASSERT_TRUE(
      test::wait_until([&] { return estimator.workerPasses() >= before + kPasses; }, kDeadline));
  const long passes = estimator.workerPasses() - before;
  const auto elapsed = Clock::now() - from;
  // Each pass begins at least one full wait after the one before.
  EXPECT_LE(passes, elapsed / kWorkerWait + 1)
      << passes << " passes in "
      << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
}

}  // namespace
