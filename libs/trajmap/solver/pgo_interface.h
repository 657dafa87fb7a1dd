#pragma once

#include <string>
#include <vector>

#include "libs/trajmap/core/parameter_server.h"
#include "libs/trajmap/pose_graph/pose_graph_opt.h"

namespace SLAM {

// The pose graph as the solver uses it: weighted by the parameters, and with the loops that the
// loop search has left in the temporary folder. For one thread.
class PGOInterface {
 public:
  explicit PGOInterface(const ParameterServer& server);
  ~PGOInterface();

  // These add one frame's data.
  void pushDataToPGO(const std::vector<IMUData>& imu, const PoseNode& pose);
  void pushDataToPGO(const std::vector<IMUData>& imu, const GNSSNode& gnss, const PoseNode& pose);
  // These replace the lists that they name.
  void pushDataToPGO(std::vector<IMUData> imu, std::vector<PoseNode> poses);
  void pushDataToPGO(std::vector<IMUData> imu, std::vector<GNSSNode> gnss,
                     std::vector<PoseNode> poses);

  // Hands the pose graph the points of the temporary folder's ".ctrl" file, if it has one.
  void getControlPointsDataFromFile();

  // Optimises, writes the origin files into the temporary folder, and returns one pose for each one
  // pushed.
  std::vector<PoseNode> getOptimizedData();

 private:
  void getLoopDataFromFile();

  PoseGraphOpt backEnd_;
  std::string folder_;
  std::vector<IMUData> imu_;
  std::vector<GNSSNode> gnss_;
  std::vector<PoseNode> poses_;
};

}  // namespace SLAM
