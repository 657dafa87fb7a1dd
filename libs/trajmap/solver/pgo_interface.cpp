#include "libs/trajmap/solver/pgo_interface.h"

#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/io/ctrl_file_io.h"
#include "libs/trajmap/loop/loop_result_file.h"

namespace SLAM {

PGOInterface::PGOInterface(const ParameterServer& server)
    : folder_(server.getSolverParams().strTempFolder) {
  SLAM_LOG_INFO << "PGOInterface constructed";
  const PgoParams& levels = server.getPgoParams();
  backEnd_.setGnssWeight(levels.gnss_weight);
  backEnd_.setLoopWeight(levels.loop_weight);
  backEnd_.setIMUWeight(levels.imu_weight);
  backEnd_.setControlWeight(levels.control_weight);
  backEnd_.setOutputDir(folder_);
}

PGOInterface::~PGOInterface() { SLAM_LOG_INFO << "PGOInterface destructed"; }

void PGOInterface::pushDataToPGO(const std::vector<IMUData>& imu, const PoseNode& pose) {
  imu_.insert(imu_.end(), imu.begin(), imu.end());
  poses_.push_back(pose);
}

void PGOInterface::pushDataToPGO(const std::vector<IMUData>& imu, const GNSSNode& gnss,
                                 const PoseNode& pose) {
  pushDataToPGO(imu, pose);
  gnss_.push_back(gnss);
}

void PGOInterface::pushDataToPGO(std::vector<IMUData> imu, std::vector<PoseNode> poses) {
  imu_ = std::move(imu);
  poses_ = std::move(poses);
}

void PGOInterface::pushDataToPGO(std::vector<IMUData> imu, std::vector<GNSSNode> gnss,
                                 std::vector<PoseNode> poses) {
  pushDataToPGO(std::move(imu), std::move(poses));
  gnss_ = std::move(gnss);
}

void PGOInterface::getLoopDataFromFile() {
  backEnd_.pushLoopData(LoopResultFile::getLoopSearchResultFromFile(folder_));
}

void PGOInterface::getControlPointsDataFromFile() {
  backEnd_.pushControlPointsData(CtrlFileIO::getPostControlPointsFromFile(
      getFileInDict(folder_, ".ctrl", "", /*newest=*/false)));
}

std::vector<PoseNode> PGOInterface::getOptimizedData() {
  getLoopDataFromFile();
  backEnd_.pushSynchData(imu_, gnss_, poses_);
  backEnd_.optimize();

  std::vector<PoseNode> optimised;
  std::vector<GNSSNode> unusedGnss;
  Rigid3<double> unusedTransform;
  backEnd_.getOptimizedData(optimised, unusedGnss, unusedTransform);
  backEnd_.saveUTMOrign(folder_);
  return optimised;
}

}  // namespace SLAM
