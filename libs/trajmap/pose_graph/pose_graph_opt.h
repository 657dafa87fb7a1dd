#pragma once

#include <string>
#include <vector>

#include "libs/trajmap/core/constraints.h"
#include "libs/trajmap/pose_graph/settings.h"

// Corrects a finished run's trajectory with its loops and RTK positions, levels it, and places it
// in an east-north-up frame whose origin is a GNSS fix (docs/map.md).
//
// Push the loops and the sensor data, then optimize. Nothing fails: with too little GNSS the result
// keeps the odometry's axes (still placed at its first fix, if it had one), and with too few IMU
// samples it is not levelled. For one thread.
class PoseGraphOpt {
 public:
  explicit PoseGraphOpt(const PoseGraphSettings& settings = {}) : settings_(settings) {}

  // Level 3 is normal and each level a factor of ten; exactly 1 gives zero weights.
  void setIMUWeight(double level);
  void setLoopWeight(double level);
  void setGnssWeight(double level);
  void setControlWeight(double level);
  void setAntLever(const Eigen::Vector3d& lever) { settings_.antennaLever = lever; }
  const PoseGraphSettings& settings() const { return settings_; }

  // The run's temporary folder, for the loop-pair files. Without it they are not written.
  void setOutputDir(const std::string& folder) { outputDir_ = folder; }

  // Each replaces what was pushed before. Lists are in time order and may be empty.
  void pushLoopData(const std::vector<SLAM::RelaTrans>& loops);
  void pushSynchData(const std::vector<SLAM::IMUData>& imu, const std::vector<SLAM::GNSSNode>& gnss,
                     const std::vector<SLAM::PoseNode>& poses);
  void pushControlPointsData(const std::vector<SLAM::ControlPoseNode>& points) {
    controlPoints_ = points;
  }

  void optimize();

  // One node for each one pushed, with only `pose` changed; none before optimize. The other two
  // arguments are left as they are.
  void getOptimizedData(std::vector<SLAM::PoseNode>& poses, std::vector<SLAM::GNSSNode>& /*gnss*/,
                        SLAM::Rigid3<double>& /*trans*/) const {
    poses = optimizedPoses_;
  }

  // Writes "utm_origin_pose.txt" and "valid_gnss_enu.txt".
  void saveUTMOrign(const std::string& folder) const;

 private:
  void optimizeTransAndPoses();
  void updateKeyGnssEnuPosition();
  // Turns east-north-up into the odometry's axes; the identity when that cannot be told.
  SLAM::Rigid3<double> calculateInitTrans() const;
  void reCalculateTrans();

  PoseGraphSettings settings_;
  std::string outputDir_;

  std::vector<SLAM::PoseNode> slamPoses_;
  std::vector<SLAM::IMUData> imuData_;  // one per pose
  std::vector<SLAM::GNSSNode> keyGnssNodes_;
  std::vector<SLAM::RelaTrans> loopPairs_;
  std::vector<SLAM::ControlPoseNode> controlPoints_;

  std::vector<SLAM::PoseNode> optimizedPoses_;
  std::vector<SLAM::GNSSNode> validGnssNodes_;  // those that became constraints
  SLAM::GNSSNode originGnss_;
  SLAM::Rigid3<double> slamToEnu_;
};
