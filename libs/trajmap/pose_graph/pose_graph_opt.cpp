/*
 * Runs the whole pose graph optimisation. The push methods store loops, poses, and the IMU and
 * GNSS data matched to them; optimize() then fuses odometry, checked loops and GNSS, levels the
 * result by gravity, and finally turns and shifts it into the east-north-up frame of the first key
 * fix. The steps hand on their results through members, so data and weights must be set before
 * optimize(), and saveUTMOrign is meaningful only after it.
 */
#include "libs/trajmap/pose_graph/pose_graph_opt.h"

#include <cmath>
#include <iostream>

#include "libs/trajmap/core/geodesy.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/pose_graph/enu_alignment.h"
#include "libs/trajmap/pose_graph/graph_problem.h"
#include "libs/trajmap/pose_graph/gravity_levelling.h"
#include "libs/trajmap/pose_graph/loop_validation.h"
#include "libs/trajmap/pose_graph/result_files.h"
#include "libs/trajmap/pose_graph/time_pairing.h"

using SLAM::GNSSNode;
using SLAM::PoseNode;
using SLAM::RelaTrans;

namespace {

constexpr double kEccentricitySquared = 0.006694379989313028;

PoseGraphSettings::Weights weightsAt(double level, double first, double second) {
  constexpr double kOffLevel = 1, kNormalLevel = 3;
  // Each level is a factor of ten around level 3: setIMUWeight(4) gives 1000 and 10000, level 2
  // gives 10 and 100. Level 1 switches the constraint off with zero instead of giving 0.01.
  const double scale = level == kOffLevel ? 0 : std::pow(10, level - kNormalLevel);
  return {first * scale, second * scale};
}

void filterValidGNSSPoints(std::vector<GNSSNode>& nodes) {
  std::erase_if(nodes, [](const GNSSNode& node) { return node.solutionType != SLAM::kRtkFixed; });
}

void announce(const std::string& line) {
  SLAM_LOG_INFO << line;
  std::cout << line << std::endl;
}

}  // namespace

void PoseGraphOpt::setIMUWeight(double level) { settings_.imuWeights = weightsAt(level, 1e2, 1e3); }

void PoseGraphOpt::setLoopWeight(double level) {
  settings_.loopWeights = weightsAt(level, 1e2, 1e3);
}

void PoseGraphOpt::setGnssWeight(double level) {
  settings_.gnssWeights = weightsAt(level, 1e5, 1e5);
}

void PoseGraphOpt::setControlWeight(double level) {
  settings_.controlWeights = weightsAt(level, 1, 1);
}

void PoseGraphOpt::pushLoopData(const std::vector<RelaTrans>& loops) {
  loopPairs_ = loops;
  std::erase_if(loopPairs_, [](const RelaTrans& loop) { return loop.valid != 1; });
}

void PoseGraphOpt::pushSynchData(const std::vector<SLAM::IMUData>& imu,
                                 const std::vector<GNSSNode>& gnss,
                                 const std::vector<PoseNode>& poses) {
  slamPoses_ = poses;
  // Reduced to one reading per pose, which is what the levelling works on.
  imuData_ = pose_graph::imuAtPoses(imu, poses);
  keyGnssNodes_ =
      pose_graph::dataPairSync(pose_graph::dataSynch(gnss, poses), settings_.keyGnssInterval);
}

void PoseGraphOpt::optimize() {
  optimizeTransAndPoses();
  SLAM_LOG_INFO << "OptimizeTransAndPoses Done";
  pose_graph::optimizeGravity(optimizedPoses_, imuData_, settings_);
  // Has to follow the levelling, which turns the trajectory and so outdates any earlier rotation
  // to the antenna's frame.
  reCalculateTrans();
  SLAM_LOG_INFO << "OptimizeGravity Done";
}

void PoseGraphOpt::optimizeTransAndPoses() {
  // The key nodes have no east-north-up positions yet, so loops are judged in the odometry's axes.
  const std::vector<RelaTrans> loops =
      pose_graph::filterValidLoopClosure(loopPairs_, slamPoses_, calculateInitTrans(), settings_);
  announce("LOOP SIZE: " + std::to_string(loopPairs_.size()) +
           " FILTER To: " + std::to_string(loops.size()));

  // Must come before the positions are computed, so that the origin is a fixed solution and not a
  // node removed afterwards.
  filterValidGNSSPoints(keyGnssNodes_);
  announce("Filter Valid Gnss Keys Num: " + std::to_string(keyGnssNodes_.size()));
  updateKeyGnssEnuPosition();

  // Calls calculateInitTrans again, now that the key nodes have positions, so the states start
  // close to the antenna's axes. The graph refers to slamPoses_ and settings_, which must not
  // change while it lives.
  pose_graph::GraphProblem graph(slamPoses_, calculateInitTrans(), settings_);
  graph.addSlamConstraints();
  for (const RelaTrans& loop : loops) graph.addLoopConstraints(loop, /*robust=*/true);
  validGnssNodes_ = graph.addGnssConstraints(keyGnssNodes_);
  graph.solveOptimization(settings_.maxIterations, pose_graph::GraphProblem::kSpareThreads);
  optimizedPoses_ = graph.saveOptimizedResults();

  if (!outputDir_.empty() && !optimizedPoses_.empty()) {
    pose_graph::saveLoopPairFiles(outputDir_, loopPairs_, loops, optimizedPoses_);
  }
}

void PoseGraphOpt::updateKeyGnssEnuPosition() {
  if (keyGnssNodes_.empty()) return;
  const SLAM::EnuFrame frame(keyGnssNodes_.front().pos_llh, kEccentricitySquared);
  for (GNSSNode& node : keyGnssNodes_) node.pos_enu = frame.toEnu(node.pos_llh);
  // Copied after the loop so that the origin carries its own east-north-up position too. With no
  // key nodes the previous origin stays.
  originGnss_ = keyGnssNodes_.front();
}

SLAM::Rigid3<double> PoseGraphOpt::calculateInitTrans() const {
  // With GNSS switched off the empty list yields no alignment, and the identity is returned.
  const auto keys = settings_.gnssEnabled ? keyGnssNodes_ : std::vector<GNSSNode>();
  return pose_graph::alignWithGnss(slamPoses_, keys, pose_graph::Alignment::First, settings_)
      .value_or(SLAM::Rigid3<double>());
}

// Without enough fixes for the rotation the trajectory keeps the odometry's axes, but it is still
// moved so that the origin fix's antenna lies at the origin, which is where the origin file puts
// it.
void PoseGraphOpt::reCalculateTrans() {
  if (keyGnssNodes_.empty() || optimizedPoses_.empty()) return;
  const auto enuToSlam = pose_graph::alignWithGnss(optimizedPoses_, keyGnssNodes_,
                                                   pose_graph::Alignment::Final, settings_);
  if (enuToSlam) slamToEnu_ = enuToSlam->inverse();
  const SLAM::Rigid3<double> turn = enuToSlam ? slamToEnu_ : SLAM::Rigid3<double>();
  // The antenna's position at the origin fix, after the turn. Subtracting it from each translation
  // puts that antenna at zero, and a translation in `turn` would cancel, being part of both.
  const Eigen::Vector3d origin =
      turn * (optimizedPoses_[originGnss_.pose_index].pose * settings_.antennaLever);
  for (PoseNode& node : optimizedPoses_) {
    node.pose = turn * node.pose;
    node.pose.translation -= origin;
  }
}

void PoseGraphOpt::saveUTMOrign(const std::string& folder) const {
  pose_graph::saveOriginFiles(folder, originGnss_, slamToEnu_.rotation, validGnssNodes_);
}
