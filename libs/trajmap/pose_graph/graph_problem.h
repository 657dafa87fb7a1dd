#pragma once

#include <ceres/problem.h>

#include <span>
#include <vector>

#include "libs/trajmap/core/constraints.h"
#include "libs/trajmap/init/imu_factors/imu_preintegrator.h"
#include "libs/trajmap/pose_graph/settings.h"
#include "libs/trajmap/pose_graph/state_data.h"

namespace pose_graph {

// A least-squares problem with one state for each pose of a trajectory. The poses and the settings
// must outlive it.
class GraphProblem {
 public:
  // As a thread count: all but two of the machine's.
  static constexpr int kSpareThreads = 0;

  // The states start at the poses moved by the inverse of `initTrans`.
  GraphProblem(std::span<const SLAM::PoseNode> poses, const SLAM::Rigid3<double>& initTrans,
               const PoseGraphSettings& settings);

  void holdFirstPose();
  // The odometry's steps from each pose to the next.
  void addSlamConstraints();
  // Both ends must be poses. A loop from a pose to itself says nothing and is left out.
  void addLoopConstraints(const SLAM::RelaTrans& loop, bool robust);
  // Ties each key node of good quality to the first, and returns those.
  std::vector<SLAM::GNSSNode> addGnssConstraints(std::span<const SLAM::GNSSNode> keyNodes);
  // Entry i leads from pose i to pose i + 1. The list must outlive the problem.
  void addImuConstraints(std::span<const ImuPreintegrator> imuIntegrations);
  // Holds the first state's biases near zero.
  void addPriorConstraints();

  // Leaves the states wherever the solver ends.
  void solveOptimization(int maxIterations, int threads);

  const std::vector<SLAM::StateData>& states() const { return states_; }
  // The trajectory with the states' poses.
  std::vector<SLAM::PoseNode> saveOptimizedResults() const;

 private:
  void addSlamNodesWithInitTrans(const SLAM::Rigid3<double>& initTrans);

  std::span<const SLAM::PoseNode> poses_;
  const PoseGraphSettings& settings_;
  std::vector<SLAM::StateData> states_;  // never resized: the problem points into it
  ceres::Problem problem_;
};

}  // namespace pose_graph
