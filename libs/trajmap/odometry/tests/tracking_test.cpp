#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/odometry/tests/scene_run.h"
#include "sim/scene/world.h"
#include "tests/support/files.h"

namespace test {
namespace {

constexpr double kDegree = M_PI / 180;
// Frames of about 10,000 points cast from a random share of the beams, for the long runs. The walk
// takes its frames as the device does.
constexpr int kCheapStride = 6;

// How far, as a root mean square, the points of a tracked frame lie from the true surfaces when
// placed with the true pose of the frame's end: the range noise and what the undistortion left.
double wallError(const SceneRun& run, const SceneRun::Step& step) {
  const Eigen::Isometry3d truth = run.truePose(step.end_time);
  double squares = 0;
  for (const PointXYZIRT& point : *step.cloud) {
    squares +=
        std::pow(run.scene().world().distance(truth * point.getVector3fMap().cast<double>()), 2);
  }
  return std::sqrt(squares / step.cloud->size());
}

TEST(Tracking, AStillStartTiltedByTenDegreesLevelsAndStaysPut) {
  const Eigen::Matrix3d tilt(Eigen::AngleAxisd(10 * kDegree, Eigen::Vector3d::UnitX()));
  SceneRun run(sim::Scene(sim::room(), {.still_seconds = 65}), SLAM::LaserOdometryParams{}, tilt);
  run.setStride(kCheapStride);
  const std::optional<int> frames = run.start();
  ASSERT_TRUE(frames);
  EXPECT_LE(*frames, 12);

  const SceneRun::Step first = run.step();
  ASSERT_EQ(first.code, LidarOdometry::kOk) << first.status;
  EXPECT_LT(first.tilt_error_deg, 0.2);
  const SceneRun::Errors errors = run.track(600);
  EXPECT_EQ(errors.untracked, 0);
  EXPECT_LT(errors.position_max_m, 0.01);
  std::cout << "still start: " << *frames << " frames, tilt error " << first.tilt_error_deg
            << " degree, drift over 60 s " << errors.position_max_m << " m\n";
}

TEST(Tracking, FollowsAWalkWithQuickTurns) {
  // Corners rounded tightly enough for turns of 90 degrees/s at 1 m/s.
  SceneRun run(
      sim::Scene(sim::building(), {.still_seconds = 2, .gait = {.speed = 1, .rounding = 1.2}}));
  ASSERT_TRUE(run.start());
  double fastest_turn = 0;
  for (double time = run.scene().start_time(); time < run.scene().end_time(); time += 0.01) {
    fastest_turn = std::max(fastest_turn, run.scene().imu(time).gyr.z());
  }
  EXPECT_GT(fastest_turn, 90 * kDegree);

  SceneRun::Errors errors;
  double squares = 0, worst_wall = 0;
  constexpr int kFrames = 600;
  for (int i = 0; i < kFrames; ++i) {
    const SceneRun::Step step = run.step();
    ASSERT_EQ(step.code, LidarOdometry::kOk) << i << ' ' << step.status;
    squares += step.position_error_m * step.position_error_m;
    errors.attitude_max_deg = std::max(errors.attitude_max_deg, step.attitude_error_deg);
    if (i % 50 == 25) worst_wall = std::max(worst_wall, wallError(run, step));
  }
  errors.position_rms_m = std::sqrt(squares / kFrames);
  EXPECT_LT(errors.position_rms_m, 0.03);
  EXPECT_LT(errors.attitude_max_deg, 0.3);
  EXPECT_LT(worst_wall, 2 * run.scene().settings().noise.range);
  std::cout << "walk: position RMS " << errors.position_rms_m << " m, attitude max "
            << errors.attitude_max_deg << " degree, fastest turn " << fastest_turn / kDegree
            << " degree/s, wall error " << worst_wall << " m\n";
}

// The coarse and the trusted-IMU presets, which nothing selects on the device, need more than the
// one point per voxel that the device keeps.
TEST(Tracking, TheOtherPresetsTrackWithFullerVoxels) {
  for (const int scene_mode : {1, 2}) {
    SLAM::LaserOdometryParams params;
    params.scene_mode = scene_mode;
    params.local_map_max_points_per_voxel = 5;
    SceneRun run(sim::Scene(sim::building(), {.still_seconds = 2, .gait = {.speed = 1}}), params);
    ASSERT_TRUE(run.start());
    const SceneRun::Errors errors = run.track(200);
    EXPECT_EQ(errors.untracked, 0) << scene_mode;
    EXPECT_LT(errors.position_rms_m, 0.1) << scene_mode;
    std::cout << "scene mode " << scene_mode << ": position RMS " << errors.position_rms_m
              << " m, attitude max " << errors.attitude_max_deg << " degree\n";
  }
}

// Enabled, the odometry leaves a line per call and one per tracked frame when it is destroyed.
TEST(Tracking, WritesItsDiagnosticsOnlyWhenAsked) {
  std::filesystem::create_directories("/tmp/out");
  int calls = 0;
  for (const bool enabled : {true, true, false}) {
    SLAM::LaserOdometryParams params;
    params.enable_process_region_timing = enabled;
    params.enable_lio_frame_diagnostics = enabled;
    SceneRun run(sim::Scene(sim::room(), {.still_seconds = 2}), std::nullopt);
    run.setStride(kCheapStride);
    run.odometry().setOutputPath(enabled ? "/tmp/out" : "/tmp/off");
    run.odometry().initOdom(params);
    const std::optional<int> start = run.start();
    ASSERT_TRUE(start);
    ASSERT_EQ(run.track(60).untracked, 0);
    calls = *start + 60;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/off"));
  const std::string csv = read_file("/tmp/out/odometry_process_regions.csv");
  EXPECT_TRUE(csv.starts_with("frame_index,lidar_end_time,"));
  // Rewritten by each odometry.
  EXPECT_EQ(std::ranges::count(csv, '\n'), 1 + calls);
  const std::string diagnostics = read_file("/tmp/out/xmap_frame_diagnostics.txt");
  // Appended to, with a header of four lines from each.
  EXPECT_EQ(std::ranges::count(diagnostics, '\n'), 2 * (4 + 60));
  EXPECT_EQ(std::ranges::count(diagnostics, '#'), 8);
}

TEST(Tracking, GivesTheSameBitsWithAnyNumberOfWorkers) {
  std::vector<Eigen::Matrix4d> poses[2];
  for (const int workers : {1, 3}) {
    omp_set_num_threads(workers);
    SceneRun run(sim::Scene(sim::room(), {.still_seconds = 2}));
    run.setStride(kCheapStride);
    ASSERT_TRUE(run.start());
    for (int i = 0; i < 30; ++i) poses[workers / 3].push_back(run.step().pose.matrix());
  }
  omp_set_num_threads(omp_get_num_procs());
  for (int i = 0; i < 30; ++i) EXPECT_EQ(poses[0][i], poses[1][i]) << i;
}

TEST(Tracking, AMovingStartFindsGravityAndVelocity) {
  SLAM::LaserOdometryParams params;
  params.initial_mode = 1;
  SceneRun run(sim::Scene(sim::building(), {.still_seconds = -2, .gait = {.speed = 1}}), params);
  const std::optional<int> frames = run.start();
  ASSERT_TRUE(frames);
  const SceneRun::Step first = run.step();
  ASSERT_EQ(first.code, LidarOdometry::kOk) << first.status;
  EXPECT_LT(first.tilt_error_deg, 1.0);
  EXPECT_LT(first.velocity_error_mps, 0.15);
  // The start scans are turned but not moved into the pose of their end, so the start map lies
  // behind the scanner and the poses keep a constant offset from the truth. Past that, no drift.
  ASSERT_EQ(run.track(10).untracked, 0);
  const double settled = run.step().position_error_m;
  double farthest = 0;
  for (int i = 0; i < 100; ++i) {
    const SceneRun::Step step = run.step();
    ASSERT_EQ(step.code, LidarOdometry::kOk) << i << ' ' << step.status;
    farthest = std::max(farthest, std::abs(step.position_error_m - settled));
  }
  EXPECT_LT(farthest, 0.02);
  std::cout << "moving start: " << *frames << " frames, tilt error " << first.tilt_error_deg
            << " degree, velocity error " << first.velocity_error_mps << " m/s, offset " << settled
            << " m, drift " << farthest << " m\n";
}

}  // namespace
}  // namespace test

namespace test {
namespace {

using Frame = SceneRun::Frame;

void accelerate(Frame& frame, double acceleration) {
  for (SLAM::IMUData& sample : frame.imu) sample.acc.x() += acceleration;
}

struct BadFrame {
  const char* name;
  void (*spoil)(Frame&);
  std::initializer_list<LidarOdometry::Result> codes;
  const char* status = nullptr;
};

const BadFrame kBadFrames[] = {
    {"no points", [](Frame& frame) { frame.cloud->clear(); }, {LidarOdometry::kUnsyncData}},
    {"no IMU samples", [](Frame& frame) { frame.imu.clear(); }, {LidarOdometry::kUnsyncData}},
    {"IMU samples only before the frame",
     [](Frame& frame) {
       std::erase_if(frame.imu, [&](const SLAM::IMUData& sample) {
         return sample.time > frame.cloud->front().time;
       });
     },
     {LidarOdometry::kPointsLess}},
    {"fifty points", [](Frame& frame) { frame.cloud->resize(50); }, {LidarOdometry::kPointsLess}},
    {"NaN points",
     [](Frame& frame) {
       for (std::size_t i = 1; i < frame.cloud->size(); i += 3) (*frame.cloud)[i].x = NAN;
     },
     {LidarOdometry::kOk}},
    {"NaN IMU samples",
     [](Frame& frame) {
       for (std::size_t i = 0; i < frame.imu.size(); i += 4) frame.imu[i].gyr.y() = NAN;
     },
     {LidarOdometry::kOk}},
    {"too fast", [](Frame& frame) { accelerate(frame, 300); }, {LidarOdometry::kSpeedOut}},
    // Finite, but it overflows the filter.
    {"an absurd IMU sample",
     [](Frame& frame) { frame.imu[frame.imu.size() / 2].acc.x() = 1e308; },
     {LidarOdometry::kUpdateRejected},
     "ENV_OUT_FAILURED"},
    {"a jump in velocity",
     [](Frame& frame) { accelerate(frame, 40); },
     {LidarOdometry::kUpdateRejected},
     "ACCELERATE_OUT_FAILURED"},
};

sim::Scene roomWalk() {
  return sim::Scene(sim::room(), {.still_seconds = 3, .gait = {.speed = 0.8}});
}

// Every kind of refused frame, both as the first after the start and later on: the odometry goes on
// from where it was, and soon agrees with a run that never saw the bad frame.
TEST(Tracking, ResumesAfterEachKindOfBadFrame) {
  constexpr int kFramesAfter = 20;
  for (const int tracked_before : {0, 10}) {
    SceneRun clean(roomWalk());
    clean.setStride(kCheapStride);
    ASSERT_TRUE(clean.start());
    ASSERT_EQ(clean.track(tracked_before + 1 + kFramesAfter).untracked, 0);
    const SceneRun::Step reference = clean.step();

    for (const BadFrame& bad : kBadFrames) {
      SCOPED_TRACE(std::string(bad.name) + " after " + std::to_string(tracked_before));
      SceneRun run(roomWalk());
      run.setStride(kCheapStride);
      ASSERT_TRUE(run.start());
      ASSERT_EQ(run.track(tracked_before).untracked, 0);

      Frame frame = run.nextFrame();
      bad.spoil(frame);
      const SceneRun::Step step = run.process(frame);
      EXPECT_TRUE(std::ranges::count(bad.codes, step.code)) << step.code << ' ' << step.status;
      if (bad.status) {
        EXPECT_EQ(step.status, bad.status);
      }

      EXPECT_LE(run.track(kFramesAfter).untracked, 1);
      const SceneRun::Step last = run.step();
      ASSERT_EQ(last.code, LidarOdometry::kOk);
      EXPECT_LT((last.pose.translation() - reference.pose.translation()).norm(), 0.02);
      EXPECT_LT(
          SLAM::toDegrees(
              Eigen::AngleAxisd(last.pose.linear().transpose() * reference.pose.linear()).angle()),
          0.2);
      EXPECT_LT(last.position_error_m, 0.05);
      EXPECT_LT(last.tilt_error_deg, 0.5);
    }
  }
}

}  // namespace
}  // namespace test
