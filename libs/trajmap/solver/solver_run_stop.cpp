#include "libs/trajmap/core/lidar_frame_trace.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/core/wall_clock.h"
#include "libs/trajmap/solver/solver_run.h"

namespace SLAM {
namespace {

constexpr std::size_t kMinPoses = 10;

template <typename T>
void drain(DataBuffer<T>& buffer, const char* name) {
  while (buffer.pop()) SLAM_LOG_INFO << "Pop " << name << " Data, Current Size: " << buffer.size();
}

}  // namespace

void SolverRun::stopSolver() {
  LiDARFrameTrace::printSummary();
  mainThread_.reset();
  callbacks_.publishStatus(SlamPhase::SolverStopped);
  SLAM_LOG_INFO << "RTSlamSolverImpl stopSolver Start";
  drainBuffers();

  if (std::vector<PoseNode> poses = frameTrajectory_.nodes(); poses.size() >= kMinPoses) {
    finishTracking(std::move(poses));
  } else if (odometrySkipped_) {
    poses = files_.loadEarlierTrajectory();
    SLAM_LOG_INFO << "Load " << poses.size() << " poses from TEMP_Folder";
    frameTrajectory_.assign(std::move(poses));
  } else {
    SLAM_LOG_WARNING << "stopSolver non poses, jump save poses";
  }
}

void SolverRun::drainBuffers() {
  buffers_.logMessage(MsgType::STOP_SOLVER);
  SLAM_LOG_INFO << "RTSlamSolverImpl stopSolver bufferManager->logMessage(MsgType::STOP_SOLVER);";
  drain(buffers_.lidarBuffer, "LiDAR");
  drain(buffers_.imgBuffer[0], "IMG0");
  drain(buffers_.imgBuffer[1], "IMG1");
  SLAM_LOG_INFO << "RTSlamSolverImpl stopSolver bufferManager.reset();";
}

// The live cloud stays until the run is destroyed, or a slow receiver would hold up the stop.
void SolverRun::finishTracking(std::vector<PoseNode> poses) {
  while (!poses.empty() && poses.back().time == 0) poses.pop_back();
  files_.saveTrajectory(poses);
  frameTrajectory_.assign(std::move(poses));

  if (components_.loopSolver) components_.loopSolver->stopSolver();
  components_.loopSolver.reset();
  components_.odometryInterface.reset();
  components_.colorInterface.reset();
  SLAM_LOG_INFO << "RTSlamSolverImpl stopSolver End";
}

// There is no pose graph in a run that only locates, or once the map has been made.
void SolverRun::stopSolverAndGenerateMap() {
  stopSolver();
  if (isScanMode() && (frameTrajectory_.nodes().size() >= kMinPoses || odometrySkipped_)) {
    generateMap();
  } else if (isScanMode()) {
    SLAM_LOG_WARNING << "stopSolverAndGenerateMap non poses, jump save Map";
  }
}

void SolverRun::generateMap() {
  callbacks_.publishStatus(SlamPhase::MapStarted);
  SLAM_LOG_INFO << "stopSolverAndGenerateMap Start";

  const double start = wallSeconds();
  components_.imuPoses.save(files_.inOutFolder("imu_pre_poses.txt"));
  components_.imuPoses = {};
  SLAM_LOG_INFO << "SaveTxt time consumption: " << wallSeconds() - start << "s.";

  callbacks_.publishStatus(SlamPhase::MapAborted);
  SLAM_LOG_INFO << "stopSolverAndGenerateMap End";
}

}  // namespace SLAM
