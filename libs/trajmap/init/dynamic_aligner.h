#pragma once

#include <trajmap/pose_types.h>

#include <array>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "libs/trajmap/init/imu_factors/imu_preintegrator.h"
#include "libs/trajmap/init/imu_factors/prior_term.h"
#include "libs/trajmap/init/window_frame.h"

namespace odom_init {

struct SystemState {
  double time = -1.0;
  Eigen::Vector3d position = Eigen::Vector3d::Zero();
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();
  Eigen::Quaterniond attitude = Eigen::Quaterniond::Identity();
  ImuBias bias;
  Eigen::Vector3d gravity = Eigen::Vector3d::Zero();  // pointing up
};

// Optimises the poses, velocities and biases of a moving start's window together, against the
// lidar's relative poses and the pre-integrated IMU. One thread at a time.
class DynamicAligner {
 public:
  explicit DynamicAligner(const ImuBias& prior = {}) : prior_(prior) {}
  void setBias(const ImuBias& prior) { prior_ = prior; }

  // The attitude of `state` levels the frames' poses. True if the last frame's attitude is then
  // known to 0.3 degree in tilt and 1 degree in yaw.
  bool solveDynamicAlignment(const SystemState& state, std::span<const data_msg> frames);

  // After a solution: the last frame's state, and the pose and velocity of every frame.
  void updatePoseSeries(SystemState& state, std::vector<SLAM::PoseNode>& poses) const;

 private:
  // The parameter blocks of one frame.
  struct OptimizingValues {
    std::array<double, 7> pose;
    std::array<double, 9> speed_bias;
  };

  void buildPoseNodes(std::span<const data_msg> frames);
  void addPriorConstraint();
  void buildLidarFactors(std::span<const data_msg> frames);
  void buildImuFactors(std::span<const data_msg> frames);
  void addTerm(std::shared_ptr<ceres::CostFunction> cost, std::vector<double*> blocks);
  bool fineOptimization();
  Eigen::MatrixXd hessian();
  bool evaluateCovariance();

  ImuBias prior_;
  SystemState state_;
  std::vector<OptimizingValues> nodes_;
  std::deque<ImuPreintegrator> integrations_;  // the IMU terms point into it
  std::vector<PriorTerm> residual_infos_;
};

}  // namespace odom_init
