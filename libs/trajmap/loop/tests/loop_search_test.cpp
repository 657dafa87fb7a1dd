/*
 * Walks a simulated scanner through scenes and checks that the loops found agree with the true
 * poses. The walker hands out poses distorted by a drift and keeps the undistorted ones, indexed
 * by frame, as the reference. One fixture feeds the threaded-through solver and reads its result
 * file, the other calls the detector frame by frame. The remaining tests cover the parts around
 * them: the GNSS history, the gate, the registration check and the keyframe file.
 */
#include <gmock/gmock.h>
#include <pcl/io/pcd_io.h>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/loop/keyframe_file.h"
#include "libs/trajmap/loop/loop_detector.h"
#include "libs/trajmap/loop/loop_result_file.h"
#include "libs/trajmap/loop/loop_solver.h"
#include "libs/trajmap/loop/queueing_gate.h"
#include "sim/scene/gnss.h"
#include "sim/scene/slam/feed.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

using Eigen::Vector3d;
using Pose = Rigid3<double>;

constexpr int kStride = 6;  // as many points as the odometry delivers

Pose yawed(double degrees, const Vector3d& translation = Vector3d::Zero()) {
  return {translation,
          Eigen::Quaterniond(Eigen::AngleAxisd(toRadians(degrees), Vector3d::UnitZ()))};
}

// Plays the odometry: walks through scenes and reports poses that are off by a chosen drift.
class Walker {
 public:
  using Drift = std::function<Pose(double secondsWalked)>;

  explicit Walker(std::function<void(const LoopFrame&)> sink) : sink_(std::move(sink)) {}

  // `mounting` turns the scanner in the walker's hand. Only frames that pass the gate get points.
  void walk(const sim::Scene& scene, double seconds, const Drift& drift,
            const Pose& mounting = {}) {
    for (double walked = 0; walked < seconds; walked += sim::kFramePeriod) {
      const double time = scene.start_time() + walked;
      // The index is taken before the pose is appended, so it is the position of this frame in
      // truth_. expectTrue() relies on that, and wander() keeps the same rule.
      LoopFrame frame{.pose = sim::true_pose(scene, time), .index = truth_.size()};
      // The true pose is that of the turned scanner. The points below are moved by the inverse
      // mounting, so pose and cloud describe the same sensor frame.
      truth_.push_back(frame.pose.pose * mounting);
      // The clock runs on across walks, although each scene has its own start time, so the
      // reported times keep rising.
      frame.pose.time = clock_ += sim::kFramePeriod;
      // The drift multiplies from the left, in the world's frame. A constant drift therefore
      // cancels out of relative poses, and only a changing one makes a loop hard to find.
      frame.pose.pose = drift(walked) * truth_.back();
      if (gate_.admits(frame.pose.pose)) {
        frame.cloud = cloudTools::pointCloudTransfrom(
            *sim::undistorted_cloud(scene, time - sim::kFramePeriod, stride), mounting.inverse());
        if (withGnss) frame.gnss = fixAt(scene, time);
      }
      // Frames that the gate turns away are passed on as well, with an empty cloud, so that the
      // receiver sees the whole path.
      sink_(frame);
    }
  }

  // Two frames of one point for each keyframe, far from everything else.
  void wander(int keyframes) {
    for (int frames = 0; frames < 2 * keyframes; ++frames) {
      LoopFrame frame{.cloud = LidarCloud(1, 1), .index = truth_.size()};
      frame.pose.time = clock_ += 1;
      // Consecutive frames are 30 m apart, far enough for each to pass the gate. As the offset
      // grows with the frame index, wandering never returns to an earlier spot.
      frame.pose.pose.translation = {0, 1000 + 30.0 * truth_.size(), 0};
      truth_.push_back(frame.pose.pose);
      // Called only for its effect: the gate has to stay in step with the frames sent, or the next
      // walk would give points to the wrong ones.
      gate_.admits(frame.pose.pose);
      sink_(frame);
    }
  }

  void expectTrue(const RelaTrans& loop) const {
    // Takes the current frame's points into the matched frame, free of drift. An index outside the
    // walk makes at() throw instead of comparing garbage.
    const Pose truth =
        truth_.at(loop.frame_index_match).inverse() * truth_.at(loop.frame_index_cur);
    EXPECT_LT((loop.relative_pose.translation - truth.translation).norm(), 0.05);
    EXPECT_LT(toDegrees(loop.relative_pose.rotation.angularDistance(truth.rotation)), 0.5);
  }

  bool withGnss = false;
  int stride = kStride;

 private:
  GNSSNode fixAt(const sim::Scene& scene, double time) const {
    const sim::Geodetic position = sim::gnss_fix(scene, time).position;
    // Stamped with the walker's clock and not the scene's, so it must be built after the clock has
    // advanced for this frame.
    return GNSSNode({.time = clock_,
                     .solutionType = kRtkFixed,
                     .latitude = position.latitude,
                     .longitude = position.longitude,
                     .height = position.height,
                     .dop = {1, 1, 1, 1}});
  }

  std::function<void(const LoopFrame&)> sink_;
  QueueingGate gate_;
  std::vector<Pose> truth_;
  double clock_ = 1000;
};

Walker::Drift offBy(const Pose& offset) {
  return [offset](double) { return offset; };
}

sim::Scene onTheMove(const sim::Place& place, std::uint64_t seed = 1) {
  return sim::Scene(place, {.seed = seed, .still_seconds = -2, .gait = {.laps = 3}});
}

// Young trees on a walled lawn. A trunk among its leaves is a corner that is found again from
// anywhere; the buildings' flat faces give corners that wander by half a metre.
sim::Place orchard() {
  sim::Place place = sim::room();
  std::vector<sim::Box> boxes = {sim::Box::between({-12, -10, -0.3}, {12, 14, 0}, {}),
                                 sim::Box::between({-12.3, -10, 0}, {-12, 14, 3}, {}),
                                 sim::Box::between({-12, 14, 0}, {12, 14.3, 3}, {})};
  constexpr double kGoldenAngle = 2.4;
  const auto spiral = [](int i, double radius, double z) {
    return Vector3d(radius * std::cos(kGoldenAngle * i), radius * std::sin(kGoldenAngle * i), z);
  };
  // Radii that grow with the square root spread the 30 trees evenly, out to about 10.3 m from the
  // centre.
  for (int tree = 0; tree < 30; ++tree) {
    const Vector3d foot = Vector3d(0, 2, 0) + spiral(tree, 1.9 * std::sqrt(tree + 0.5), 0);
    boxes.push_back({foot + Vector3d(0, 0, 1.5), {0.06, 0.06, 1.5}, {}});
    for (int leaf = 0; leaf < 20; ++leaf) {
      boxes.push_back({foot + spiral(leaf, 0.45, 0.5 + 0.1 * leaf), Vector3d::Constant(0.07), {}});
    }
  }
  // Only the world is exchanged; everything else in the place, such as the route, stays that of
  // the room.
  place.world = std::make_shared<sim::World>(std::move(boxes));
  return place;
}

class LoopSolverTest : public testing::Test {
 protected:
  std::vector<RelaTrans> stop() {
    // Stopping comes first, because the results are read from the file and not from the solver.
    solver_.stopSolver();
    return LoopResultFile::getLoopSearchResultFromFile("/tmp/run");
  }

  LoopSolver solver_{"/tmp/run"};
  // The solver gets no index, so its loops fit truth_ only if it numbers the frames from 0 as they
  // arrive.
  Walker walker_{[this](const LoopFrame& f) { solver_.processLiDARFrame(f.cloud, f.pose); }};
};

TEST_F(LoopSolverTest, ClosesACircuitWithAMetreOfDrift) {
  static constexpr double kCircuitSeconds = 65;
  // The drift grows steadily to about 1 m after 65 s and 1.24 m at the end of the walk.
  walker_.walk(onTheMove(sim::building()), 80,
               [](double time) { return Pose{Vector3d(0.8, 0.6, 0.1) * time / kCircuitSeconds}; });
  const std::vector<RelaTrans> loops = stop();
  ASSERT_FALSE(loops.empty());
  for (const RelaTrans& loop : loops) {
    walker_.expectTrue(loop);
    EXPECT_TRUE(loop.indoor);
  }
  // Reading the status takes it: the second call returns nothing. A status missing the first time
  // counts as 0 and fails.
  EXPECT_GE(solver_.getLoopStatus().value_or(0), 60);
  EXPECT_FALSE(solver_.getLoopStatus());
  EXPECT_TRUE(std::filesystem::is_empty("/tmp/run/TMP_LoopSearch/TMP_Keyframe"));
}

TEST_F(LoopSolverTest, FindsNoLoopOnAStraightPath) {
  sim::Place place = sim::yard();
  place.route = {{{-8, 0, 1.4}, {21, 0, 1.4}}};
  // So slowly that the start is still within the search radius a minute later.
  walker_.walk(sim::Scene(place, {.gait = {.speed = 0.35}}), 85, offBy({}));
  EXPECT_TRUE(stop().empty());
  // A missing file would also read as no loops, so its existence is checked separately.
  EXPECT_TRUE(std::filesystem::exists("/tmp/run/TMP_LoopSearch/loop_ends.txt"));
}

// The constructor must remove the old result file but leave files it does not know. With 64 KiB of
// space the run still has to end normally and report no loops.
TEST(LoopSolver, ClearsAnEarlierRunAndSurvivesAFullDisk) {
  test::mount_small_disk("/tmp/small", 64 * 1024);
  const std::filesystem::path folder = "/tmp/small/TMP_LoopSearch";
  test::write_file(folder / "loop_ends.txt", "900 0 0.1 0 0 0 1 0 0 0\n");
  test::write_file(folder / "notes.md", "kept");
  LoopSolver solver("/tmp/small");
  EXPECT_FALSE(std::filesystem::exists(folder / "loop_ends.txt"));

  Walker([&](const LoopFrame& f) {
    solver.processLiDARFrame(f.cloud, f.pose);
  }).walk(onTheMove(sim::room()), 70, offBy({}));
  solver.stopSolver();
  EXPECT_TRUE(LoopResultFile::getLoopSearchResultFromFile("/tmp/small").empty());
  EXPECT_EQ(test::read_file(folder / "notes.md"), "kept");
}

// Passes whole frames, so the walker's own index and any GNSS fix reach the detector.
class LoopDetectorTest : public testing::Test {
 protected:
  LoopDetector detector_{"/tmp"};
  std::vector<RelaTrans> loops_;
  Walker walker_{[this](const LoopFrame& frame) {
    if (const auto loop = detector_.addFrame(frame, 1)) loops_.push_back(*loop);
  }};
};

TEST_F(LoopDetectorTest, RecognisesATurnedRevisitFarFromWhereTheOdometryPutsIt) {
  // Loops in a room elsewhere come first, so that keyframes are skipped.
  walker_.walk(onTheMove(sim::room()), 20, offBy({{500, 0, 0}}));
  walker_.wander(25);
  walker_.walk(onTheMove(sim::room(), 2), 30, offBy({{500, 0, 0}}));
  walker_.wander(1);
  ASSERT_GE(loops_.size(), 3U);
  // The room's loops only had to occur; the checks below are meant for the orchard alone.
  loops_.clear();

  // Frames of 10,000 points have too few corners to be recognised reliably; these have 29,000.
  walker_.stride = 2;
  walker_.walk(onTheMove(orchard()), 30, offBy({}));
  // Puts more keyframes between the visits than the fifty that the triangle database demands.
  walker_.wander(55);
  // The odometry now reports the same place 25 m higher, and the scanner is turned by 90 degrees.
  // The true relative poses include that turn, so a loop must recover it.
  walker_.walk(onTheMove(orchard(), 2), 30, offBy({{0, 0, 25}}), yawed(90));
  ASSERT_FALSE(loops_.empty());
  for (const RelaTrans& loop : loops_) {
    walker_.expectTrue(loop);
    EXPECT_GT(loop.overlap, 0.2);
  }
}

TEST_F(LoopDetectorTest, ClosesALoopByGnssWhereTheOdometryIsTooFarOff) {
  // The odometry's frame is turned against north, and jumps by 40 m in the second round.
  walker_.withGnss = true;
  walker_.walk(onTheMove(sim::yard()), 135, [](double time) {
    // The turn of 40 degrees is constant and cancels out between frames, but the jump after 120 s
    // does not. The fixes come from the scene and know nothing of either.
    return yawed(40, {0, 0, time < 120 ? 0.0 : 40.0});
  });
  ASSERT_FALSE(loops_.empty());
  for (const RelaTrans& loop : loops_) walker_.expectTrue(loop);
}

TEST(GnssHistory, KeepsAKeyframesFirstGoodFix) {
  const auto fix = [](double height, std::uint8_t type, float hdop) {
    return GNSSNode({.solutionType = type, .latitude = 30, .height = height, .dop = {9, 9, hdop}});
  };
  // Frame 0 fails for its type and frame 1 for its third dop value of 2.1, where 2 still passes.
  // The second fix of frame 3 is ignored. Positions are relative to the first fix kept, hence a
  // height of 7 - 3 = 4; the ignored fix would have given 6.
  GnssHistory history;
  history.pushGnssToHistoryQueue(0, fix(1, kRtkFloat, 1));
  history.pushGnssToHistoryQueue(1, fix(2, kRtkFixed, 2.1F));
  history.pushGnssToHistoryQueue(2, fix(3, kRtkFixed, 2));
  history.pushGnssToHistoryQueue(3, fix(7, kRtkFixed, 1));
  history.pushGnssToHistoryQueue(3, fix(9, kRtkFixed, 1));
  ASSERT_THAT(history.fixes(), testing::ElementsAre(testing::Key(2), testing::Key(3)));
  EXPECT_LT((history.fixes().at(3).enu - Vector3d(0, 0, 4)).norm(), 1e-6);
}

// A frame passes after more than 4 m or 120 degrees from the reference. At 4.1 m the pair is
// complete, so the next frame, at 5 m, opens a new one however near it is. From there 3.9 m is too
// little, but a turn of 121 degrees on the spot is enough.
TEST(QueueingGate, AdmitsFramesInPairs) {
  QueueingGate gate;
  std::string admitted;
  for (const Pose& pose :
       {yawed(0), yawed(119, {4, 0, 0}), yawed(0, {4.1, 0, 0}), yawed(0, {5, 0, 0}),
        yawed(0, {8.9, 0, 0}), yawed(121, {5, 0, 0}), yawed(121, {5, 0, 0})}) {
    admitted += gate.admits(pose) ? '1' : '0';
  }
  EXPECT_EQ(admitted, "1011011");
}

TEST(RegistrationCheck, TriesTheBetterStartAndSaysWhyItRefuses) {
  const auto scanOf = [](const sim::Place& place) {
    KeyframeVoxelGrid grid(0.1F);
    const sim::Scene scene(place);
    const LidarCloud::Ptr frame = sim::body_cloud(scene, scene.start_time(), kStride);
    for (const PointXYZIRT& point : *frame) grid.add(point.getVector3fMap(), 0);
    return std::make_shared<LoopCloud>(grid.takeMeans());
  };
  const auto room = scanOf(sim::room());
  const auto empty = std::make_shared<LoopCloud>();

  // The room is registered to itself, so the right answer is the identity. The alternative is
  // nearly that and is tried first, yet the differences are still taken from the guess: 50 degrees
  // and 2 m.
  const auto info =
      consistencyCheckByGicp(room, room, yawed(50, {0, 0, 2}), yawed(2, {0.2, 0, 0}), 1);
  EXPECT_TRUE(info.accepted());
  EXPECT_EQ(info.ndt_guess, 1);
  EXPECT_NEAR(info.final_delta_yaw, 50, 0.2);
  EXPECT_NEAR(info.final_delta_z, 2, 0.02);

  EXPECT_EQ(consistencyCheckByGicp(empty, room, {}, {}, 1).reject_reason, "source_too_sparse");
  EXPECT_EQ(consistencyCheckByGicp(room, empty, {}, {}, 1).reject_reason, "target_too_sparse");
  EXPECT_FALSE(consistencyCheckByGicp(room, scanOf(sim::building()), {}, {}, 1).accepted());
}

TEST(KeyframeFile, IsAPcdFileThatReadsBackOnlyWhenWhole) {
  LoopCloud cloud;
  for (int i = 0; i < 100; ++i) cloud.emplace_back(i, -0.5F * i, 3, 200 - i);
  ASSERT_TRUE(writeKeyframeFile("/tmp/0.pcd", cloud));
  LoopCloud byPcl;
  ASSERT_EQ(pcl::io::loadPCDFile("/tmp/0.pcd", byPcl), 0);
  // The same checks run on PCL's reader and on ours, so the file has to be valid for both. The
  // last point's intensity is 200 - 99 = 101.
  for (const LoopCloud& read : {byPcl, readKeyframeFile("/tmp/0.pcd")}) {
    ASSERT_EQ(read.size(), cloud.size());
    EXPECT_EQ(read[99].getVector3fMap(), cloud[99].getVector3fMap());
    EXPECT_EQ(read[99].intensity, 101);
  }

  // Cuts the file within its points. The reader must then return nothing at all, not the points
  // that are left.
  std::filesystem::resize_file("/tmp/0.pcd", 1000);
  EXPECT_TRUE(readKeyframeFile("/tmp/0.pcd").empty());
  EXPECT_TRUE(readKeyframeFile("/tmp/missing.pcd").empty());
  EXPECT_FALSE(writeKeyframeFile("/dev/full", cloud));
}

}  // namespace
}  // namespace SLAM
