/*
 * Tests loop closures one by one by closing each in a graph of its own and comparing the
 * trajectory before and after the solve. A loop is refused if it bends a single step too much or,
 * indoors, turns a level stretch into a slope. Two workers share the loops and only read the
 * common input, each writing its own entry of the verdicts.
 */
#include "libs/trajmap/pose_graph/loop_validation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "libs/trajmap/pose_graph/graph_problem.h"

namespace pose_graph {
namespace {

using Trajectory = std::vector<SLAM::Rigid3<double>>;

constexpr int kWorkers = 2;
constexpr int kMaxIterations = 50;
constexpr double kMaxScore = 1.0;

constexpr double kStandingStep = 0.001;  // a shorter step counts as this long
constexpr double kMaxStepChange = 0.3;   // of the step's length
// About 1.15 degrees.
constexpr double kMaxTurnChange = 0.01;  // the sine of half the angle

constexpr std::size_t kPosesBetweenStretches = 20;
constexpr std::size_t kPosesBetweenSamples = 10;
constexpr double kStretchLength = 10.0;
constexpr double kLevelRise = 0.25;
constexpr double kMaxGradient = 0.03;
constexpr double kMinSampledRise = 0.001;
constexpr double kSteadyShare = 0.5;  // of the sampled rises that the whole rise must reach
constexpr double kStairRise = 0.35;
constexpr double kJumpShare = 0.45;  // of the whole rise, made in one step

Trajectory trajectoryOf(const GraphProblem& graph) {
  Trajectory trajectory;
  trajectory.reserve(graph.states().size());
  for (const SLAM::StateData& state : graph.states()) trajectory.push_back(state.rigid());
  return trajectory;
}

bool deformsAStep(const Trajectory& before, const Trajectory& after) {
  for (std::size_t i = 0; i + 1 < before.size(); ++i) {
    const SLAM::Rigid3<double> was = before[i].inverse() * before[i + 1];
    const SLAM::Rigid3<double> is = after[i].inverse() * after[i + 1];
    const double length = std::max(was.translation.norm(), kStandingStep);
    // A step of 0.5 m may change by up to 0.15 m. Dividing by the raw length would blow up at
    // standstill, hence the minimum above.
    if ((is.translation - was.translation).norm() / length > kMaxStepChange ||
        (was.rotation.conjugate() * is.rotation).normalized().vec().norm() > kMaxTurnChange) {
      return true;
    }
  }
  return false;
}

double rise(const Trajectory& trajectory, std::size_t from, std::size_t to) {
  return std::abs(trajectory[to].translation.z() - trajectory[from].translation.z());
}

// Whether the 10 m from `start`, if they end by `last`, were level and now climb or sink steadily.
bool tiltsStretch(const Trajectory& before, const Trajectory& after, std::size_t start,
                  std::size_t last) {
  double maxStep = 0;
  double sumStep = 0;
  // Samples the rise of one single step in every ten, while the total below spans the whole
  // stretch.
  for (std::size_t end = start + 1; end <= last; end += kPosesBetweenSamples) {
    const double step = rise(after, end - 1, end);
    maxStep = std::max(maxStep, step);
    sumStep += step;
    const double distance = (after[end].translation - after[start].translation).head<2>().norm();
    if (distance < kStretchLength) continue;
    const double total = rise(after, start, end);
    // The order matters: a total above the gradient limit is positive, and sumStep has a minimum,
    // so neither division meets zero. With poses 0.1 m apart the test falls at 10.1 m and needs a
    // rise above 0.303 m. A smooth 0.4 m, with 11 sampled steps of 4 mm, gives 0.4 / 0.044, about
    // 9, and 0.004 / 0.4 = 0.01, so it counts as a tilt.
    return rise(before, start, end) <= kLevelRise && total > kMaxGradient * distance &&
           sumStep >= kMinSampledRise && total / sumStep > kSteadyShare && maxStep < kStairRise &&
           maxStep / total < kJumpShare;
  }
  return false;
}

bool tiltsAFloor(const Trajectory& before, const Trajectory& after, const SLAM::RelaTrans& loop) {
  const auto [first, last] = std::minmax(loop.frame_index_cur, loop.frame_index_match);
  // Stretches overlap: a loop between poses 100 and 160 is tested from 100, 120 and 140.
  for (std::size_t start = first; start < last; start += kPosesBetweenStretches) {
    if (tiltsStretch(before, after, start, last)) return true;
  }
  return false;
}

// A value that is no number would stop the solver at once and so seem to bend nothing.
bool canBeTried(const SLAM::RelaTrans& loop, std::size_t poseCount) {
  return loop.score <= kMaxScore && loop.frame_index_cur < poseCount &&
         loop.frame_index_match < poseCount && loop.relative_pose.matrix().allFinite();
}

bool isPlausible(const SLAM::RelaTrans& loop, std::span<const SLAM::PoseNode> poses,
                 const SLAM::Rigid3<double>& initTrans, const PoseGraphSettings& settings) {
  if (!canBeTried(loop, poses.size())) return false;
  GraphProblem graph(poses, initTrans, settings);
  // Copied now because the solve overwrites the states.
  const Trajectory before = trajectoryOf(graph);
  // Steps and loop are both relative, so without a fixed pose the whole trajectory could turn
  // freely and heights before and after would not be comparable.
  graph.holdFirstPose();
  graph.addSlamConstraints();
  // No robust loss, so that a bad loop shows its full pull instead of being played down.
  graph.addLoopConstraints(loop, /*robust=*/false);
  graph.solveOptimization(kMaxIterations, /*threads=*/1);
  const Trajectory after = trajectoryOf(graph);
  return !deformsAStep(before, after) && !(loop.indoor && tiltsAFloor(before, after, loop));
}

}  // namespace

std::vector<SLAM::RelaTrans> filterValidLoopClosure(std::span<const SLAM::RelaTrans> loops,
                                                    std::span<const SLAM::PoseNode> poses,
                                                    const SLAM::Rigid3<double>& initTrans,
                                                    const PoseGraphSettings& settings) {
  // Bytes rather than vector<bool>, whose packed bits would make the two workers write to the same
  // memory.
  std::vector<std::uint8_t> verdicts(loops.size());
#pragma omp parallel for num_threads(kWorkers) schedule(dynamic, 1)
  for (std::size_t i = 0; i < loops.size(); ++i) {
    verdicts[i] = isPlausible(loops[i], poses, initTrans, settings);
  }
  std::vector<SLAM::RelaTrans> accepted;
  // Collected after the parallel part, which keeps the loops in their input order.
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (verdicts[i]) accepted.push_back(loops[i]);
  }
  return accepted;
}

}  // namespace pose_graph
