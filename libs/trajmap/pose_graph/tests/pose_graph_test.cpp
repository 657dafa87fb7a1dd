// The back end against the scene's truth: GNSS fusion, loop validation and levelling.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "libs/trajmap/core/geodesy.h"
#include "libs/trajmap/pose_graph/loop_validation.h"
#include "libs/trajmap/pose_graph/pose_graph_opt.h"
#include "libs/trajmap/pose_graph/settings.h"
#include "sim/scene/gnss.h"
#include "sim/scene/places.h"
#include "sim/scene/scene.h"
#include "tests/support/files.h"

namespace {

using Eigen::AngleAxisd;
using Eigen::Vector3d;
using SLAM::GNSSNode;
using SLAM::PoseNode;
using SLAM::RelaTrans;

constexpr double kPosePeriod = 0.1;
constexpr double kDegree = M_PI / 180;

SLAM::Rigid3<double> rigidOf(const Eigen::Isometry3d& pose) {
  return {pose.translation(), Eigen::Quaterniond(pose.linear())};
}

// The heading of the body's x axis in the horizontal plane, in radians: a quarter turn to the left
// has the column (0, 1) and gives π/2.
double yawOf(const Eigen::Matrix3d& rotation) { return std::atan2(rotation(1, 0), rotation(0, 0)); }

// The last row of a rotation is the world's vertical in body axes. A turn about the vertical
// leaves it unchanged, so the angle between the two rows is pure tilt, in degrees. Rounding can
// lift the product just above 1, where acos would give NaN; the minimum prevents that.
double tiltOf(const Eigen::Matrix3d& estimate, const Eigen::Matrix3d& truth) {
  return std::acos(std::min(estimate.row(2).dot(truth.row(2)), 1.0)) / kDegree;
}

// The odometry's view of a walk: its frame is `turn` from the world's, and each metre walked adds
// `drift` to its position.
struct Odometry {
  // Applied from the left, to steps and orientations alike.
  Eigen::Matrix3d turn = Eigen::Matrix3d::Identity();
  // In the odometry's axes, as it is added after the turn.
  Vector3d drift = Vector3d::Zero();
};

// Sums up the true steps, so the track starts at zero wherever the scene starts. Drift goes with
// the distance walked, and standing still adds none. Orientations are turned but do not drift.
std::vector<PoseNode> posesOf(const sim::Scene& scene, const Odometry& odometry) {
  std::vector<PoseNode> poses;
  Vector3d position = Vector3d::Zero();
  Eigen::Isometry3d previous = scene.pose(scene.start_time());
  for (double time = scene.start_time(); time <= scene.end_time(); time += kPosePeriod) {
    const Eigen::Isometry3d truth = scene.pose(time);
    const Vector3d step = truth.translation() - previous.translation();
    position += odometry.turn * step + step.norm() * odometry.drift;
    previous = truth;
    PoseNode& node = poses.emplace_back();
    node.time = time;
    node.pose = {position, Eigen::Quaterniond(odometry.turn * truth.linear())};
  }
  return poses;
}

// Fifty samples make one pose period and both series begin at the scene's start, so poses find a
// sample at practically their own time.
std::vector<SLAM::IMUData> imuOf(const sim::Scene& scene) {
  std::vector<SLAM::IMUData> samples;
  for (double time = scene.start_time(); time <= scene.end_time(); time += 0.002) {
    const sim::ImuSample sample = scene.imu(time);
    samples.push_back({sample.time, sample.acc, sample.gyr});
  }
  return samples;
}

// One RTK fix a second at the antenna, with `noise` metres on each axis.
std::vector<GNSSNode> gnssOf(const sim::Scene& scene, const Vector3d& lever, double noise) {
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0, noise);
  std::vector<GNSSNode> nodes;
  // Whole seconds, so that a fix coincides with a pose if the scene starts on one. Pairing allows
  // less than 5 ms between them.
  for (double time = std::ceil(scene.start_time()); time <= scene.end_time(); time += 1) {
    // The lever is in the body frame; the pose carries it into the world.
    const Vector3d antenna = scene.pose(time) * lever;
    const sim::Geodetic place =
        sim::to_geodetic(scene.settings().origin,
                         antenna + Vector3d(normal(random), normal(random), normal(random)));
    GNSSNode& node = nodes.emplace_back();
    node.time = time;
    node.solutionType = SLAM::kRtkFixed;
    node.latitude = place.latitude;
    node.longitude = place.longitude;
    node.height = place.height;
    node.dop[2] = 0.7F;
    node.pos_llh = {place.latitude, place.longitude, place.height};
    // Not paired yet. `dataSynch` writes the real index into its own copy of the node.
    node.pose_index = -1;
  }
  return nodes;
}

// As the solver sets it up, with the configuration's default levels.
PoseGraphOpt liveGraph() {
  constexpr double kDefaultLevel = 3;
  PoseGraphOpt graph;
  graph.setIMUWeight(kDefaultLevel);
  graph.setLoopWeight(kDefaultLevel);
  graph.setGnssWeight(kDefaultLevel);
  graph.setControlWeight(kDefaultLevel);
  return graph;
}

// Two loops that meet at (0, 0), which is therefore listed twice. Each of the eight legs is 10 m
// long, the closing one included, so a lap is about 80 m.
sim::Place figureOfEight() {
  sim::Place place = sim::yard();
  place.route = {.waypoints = {{0, 0, 1.4},
                               {8, 6, 1.4},
                               {16, 0, 1.4},
                               {8, -6, 1.4},
                               {0, 0, 1.4},
                               {-8, 6, 1.4},
                               {-16, 0, 1.4},
                               {-8, -6, 1.4}},
                 .closed = true};
  return place;
}

TEST(PoseGraph, PlacesADriftingTurnedWalkOnItsRtkFixes) {
  const sim::Scene scene(figureOfEight(), {.gait = {.laps = 4.5}});
  // With one fix a second, the count of more than 250 constraints expected below needs a walk of
  // this length.
  ASSERT_GT(scene.end_time() - scene.start_time(), 290);
  PoseGraphOpt graph = liveGraph();
  const Vector3d lever = graph.settings().antennaLever;
  // The drift is 5 mm per metre, which over about 360 m adds up to some 1.8 m. Together with the
  // 40 degree turn this is far outside the limits below, so only the fixes can bring the result
  // within them.
  const std::vector<PoseNode> poses =
      posesOf(scene, {.turn = AngleAxisd(40 * kDegree, Vector3d::UnitZ()).toRotationMatrix(),
                      .drift = {0.003, 0.004, 0}});
  const std::vector<GNSSNode> gnss = gnssOf(scene, lever, 0.02);
  graph.pushSynchData(imuOf(scene), gnss, poses);
  graph.optimize();
  std::vector<PoseNode> result;
  std::vector<GNSSNode> unused;
  SLAM::Rigid3<double> unusedTransform;
  graph.getOptimizedData(result, unused, unusedTransform);
  ASSERT_EQ(result.size(), poses.size());

  // The result's origin is the antenna at the first key fix, as that fix measured it.
  const SLAM::EnuFrame enu(gnss[1].pos_llh);
  double squares = 0;
  double yawSum = 0;
  for (const PoseNode& node : result) {
    const Eigen::Isometry3d truth = scene.pose(node.time);
    // The scene and the result have different origins. The true antenna position therefore goes
    // from the scene's metres to latitude and longitude, and from there to metres around the first
    // key fix.
    const sim::Geodetic place = sim::to_geodetic(scene.settings().origin, truth * lever);
    const Vector3d trueEnu = enu.toEnu({place.latitude, place.longitude, place.height});
    // Both sides are the antenna's position. The body lies 0.105 m from it, which alone would
    // exceed the limit.
    squares += (node.pose * lever - trueEnu).squaredNorm();
    const double yaw = yawOf(node.pose.rotation.toRotationMatrix()) - yawOf(truth.linear());
    // Brings the difference into half a turn either way before summing: headings of 179 and -179
    // degrees differ by 358, which becomes -2.
    yawSum += std::remainder(yaw, 2 * M_PI) / kDegree;
  }
  const double rms = std::sqrt(squares / result.size());
  RecordProperty("antenna_rms", std::to_string(rms));
  // The heading of the whole map. Single poses turn by more, as they follow the fixes' noise.
  const double yaw = yawSum / result.size();
  RecordProperty("yaw", std::to_string(yaw));
  // Noise of 0.02 m on each of three axes is about 0.035 m in space.
  EXPECT_LT(rms, 0.05);
  EXPECT_LT(std::abs(yaw), 0.2);

  std::filesystem::create_directories("/tmp/graph");
  graph.saveUTMOrign("/tmp/graph");
  std::istringstream origin(test::read_file("/tmp/graph/utm_origin_pose.txt"));
  double index = 0, time = 0, latitude = 0;
  origin >> index >> time >> latitude;
  EXPECT_EQ(index, 10);  // the first whole second after the start
  // The first fix only starts the interval count, so the origin is the second, ten pose periods
  // into the walk.
  EXPECT_DOUBLE_EQ(time, gnss[1].time);
  EXPECT_NEAR(latitude, gnss[1].latitude, 1e-8);
  // Each constraint's line has its own time.
  std::istringstream constraints(test::read_file("/tmp/graph/valid_gnss_enu.txt"));
  std::vector<double> times;
  // `std::stod` stops after the first number of the line, which is the time.
  for (std::string line; std::getline(constraints, line);) times.push_back(std::stod(line));
  EXPECT_GT(times.size(), 250U);
  // Looks for a time that is not below its successor. Finding none means that the times strictly
  // increase, without duplicates.
  EXPECT_TRUE(std::ranges::adjacent_find(times, std::greater_equal<>()) == times.end());
}

TEST(Geodesy, EastNorthUpAgreesWithAnIndependentTool) {
  // The tool's own output for points about 5 km around (30.5, 114.4, 25).
  const struct {
    Vector3d llh;
    // Points at the origin's own height still lie almost 2 m below its horizontal plane: over d =
    // 4989 m the Earth falls away by d²/2R, about 1.95 m. A flat approximation would miss the
    // limit of 1 mm.
    Vector3d enu;
  } cases[] = {
      {{30.545, 114.4, 25}, {0, 4988.777387, -1.959091}},
      {{30.5, 114.452, 25}, {4991.963084, 1.149717, -1.951832}},
      {{30.48, 114.38, 1025}, {-1920.679550, -2217.402439, 999.324124}},
      {{30.531, 114.437, -40}, {3550.810906, 3437.256529, -66.917574}},
  };
  const SLAM::EnuFrame frame({30.5, 114.4, 25});
  for (const auto& [llh, enu] : cases) {
    EXPECT_LT((frame.toEnu(llh) - enu).norm(), 0.001) << llh.transpose();
  }
}

// One drifting walk for the loop tests, with helpers that make a true loop and solve with given
// loops. Members are initialised in the order of their declaration, so `scene_` must stay above
// `poses_`, which is computed from it.
class LoopValidation : public testing::Test {
 protected:
  // A loop of the truth, from pose `from` to pose `to`.
  RelaTrans trueLoop(std::size_t from, std::size_t to) const {
    RelaTrans loop;
    loop.frame_index_match = from;
    loop.frame_index_cur = to;
    // The later pose seen from the matched one. It comes from the scene and not from `poses_`, so
    // it holds none of the drift that the loop is to remove.
    loop.relative_pose =
        rigidOf(scene_.pose(poses_[from].time).inverse() * scene_.pose(poses_[to].time));
    loop.score = 0.1;
    return loop;
  }

  // Without IMU samples and fixes nothing levels or places the result, so apart from the odometry
  // only the loops can shape it.
  std::vector<PoseNode> solve(const std::vector<RelaTrans>& loops) {
    PoseGraphOpt graph = liveGraph();
    graph.pushLoopData(loops);
    graph.pushSynchData({}, {}, poses_);
    graph.optimize();
    std::vector<PoseNode> result;
    std::vector<GNSSNode> unused;
    SLAM::Rigid3<double> transform;
    graph.getOptimizedData(result, unused, transform);
    return result;
  }

  // Two rounds of 87 m; the last pose is back where the walk began.
  const sim::Scene scene_{sim::yard(), {.still_seconds = 3, .gait = {.laps = 2}}};
  // 0.5 m of drift over the walk.
  const std::vector<PoseNode> poses_ = posesOf(scene_, {.drift = {0, 0.5 / 174, 0}});
};

TEST_F(LoopValidation, KeepsOnlyTheTrueLoopAndClosesItsGap) {
  // The gap must exist beforehand, or closing it would prove nothing.
  ASSERT_NEAR((poses_.back().pose.translation - poses_.front().pose.translation).norm(), 0.5, 0.1);
  const std::size_t last = poses_.size() - 1;
  // A revisit of the second round that its registration put 100 m off.
  RelaTrans wrong = trueLoop(400, last - 300);
  wrong.relative_pose.translation.x() += 100;

  const std::vector<RelaTrans> kept = pose_graph::filterValidLoopClosure(
      std::vector{trueLoop(0, last), wrong}, poses_, {}, liveGraph().settings());
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0].frame_index_cur, last);

  // Both loops go in again, so the solve has to reject the wrong one by itself.
  const std::vector<PoseNode> result = solve({trueLoop(0, last), wrong});
  // The solved step from first to last pose, inverted, times the true step: the identity if the
  // loop closed fully. Its translation is the gap that is left.
  const SLAM::Rigid3<double> gap = (result.front().pose.inverse() * result.back().pose).inverse() *
                                   trueLoop(0, last).relative_pose;
  RecordProperty("gap", std::to_string(gap.translation.norm()));
  EXPECT_LT(gap.translation.norm(), 0.05);
}

TEST_F(LoopValidation, NamesNoPoseTwiceAndNoPoseOutsideTheRun) {
  // Both ends are the same pose. Ceres does not accept a residual that names one parameter block
  // twice, so such a loop must not reach the problem.
  RelaTrans self = trueLoop(5, 5);
  RelaTrans outside = trueLoop(0, poses_.size() - 1);
  // As an unsigned number this is 2^64 - 3, far past the last pose.
  outside.frame_index_match = static_cast<std::uint64_t>(-3);
  const std::vector<PoseNode> result = solve({self, outside});
  // Neither loop moved anything: the drift stays.
  EXPECT_NEAR((result.back().pose.translation - result.front().pose.translation).norm(), 0.5, 0.1);
}

TEST(GravityLevelling, LevelsATiltedTrajectory) {
  const sim::Scene scene(sim::building(), {.gait = {.laps = 1}});
  // The axis lies diagonally in the horizontal plane, so the 2 degrees are split into about 1.4
  // about x and 1.4 about y.
  const Eigen::Matrix3d tilt = AngleAxisd(2 * kDegree, Vector3d(1, 1, 0).normalized()).matrix();
  const std::vector<PoseNode> poses = posesOf(scene, {.turn = tilt});
  PoseGraphOpt graph = liveGraph();
  graph.pushSynchData(imuOf(scene), {}, poses);
  graph.optimize();
  std::vector<PoseNode> result;
  std::vector<GNSSNode> unused;
  SLAM::Rigid3<double> transform;
  graph.getOptimizedData(result, unused, transform);

  double worst = 0;
  for (const PoseNode& node : result) {
    // Heading is left out of the comparison, since gravity says nothing about it.
    worst = std::max(worst,
                     tiltOf(node.pose.rotation.toRotationMatrix(), scene.pose(node.time).linear()));
  }
  RecordProperty("worst_tilt", std::to_string(worst));
  EXPECT_LT(worst, 0.1);

  // Without GNSS there is no origin, and the map keeps the odometry's axes.
  std::filesystem::create_directories("/tmp/graph");
  graph.saveUTMOrign("/tmp/graph");
  // The origin is still a default node with index -1. The quaternion at the end is the identity
  // although the trajectory was levelled, so levelling does not enter it.
  EXPECT_EQ(test::read_file("/tmp/graph/utm_origin_pose.txt"),
            "-1 0.00000000 0.00000000 0.00000000 0.00000000 0.00000000 0.00000000 0.00000000 "
            "1.00000000 0.00000000 0.00000000 0.00000000\n");
  EXPECT_EQ(test::read_file("/tmp/graph/valid_gnss_enu.txt"), "");
}

}  // namespace
