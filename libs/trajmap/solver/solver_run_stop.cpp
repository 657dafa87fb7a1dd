/*
 * Ends a run and, in scan mode, turns its trajectory into a map. The processing thread goes first,
 * which hands the components to the caller's thread; then the buffers are emptied and the tracked
 * poses saved. Map making passes the poses through the pose graph and on to the map, and releases
 * each part once its result has been taken. frameTrajectory_ carries the poses from the stop to
 * the map.
 */
#include "libs/trajmap/core/lidar_frame_trace.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/core/wall_clock.h"
#include "libs/trajmap/solver/solver_run.h"

namespace SLAM {
namespace {

constexpr std::size_t kMinPoses = 10;

// Discards what is left, with one log line for each element.
template <typename T>
void drain(DataBuffer<T>& buffer, const char* name) {
  while (buffer.pop()) SLAM_LOG_INFO << "Pop " << name << " Data, Current Size: " << buffer.size();
}

}  // namespace

void SolverRun::stopSolver() {
  LiDARFrameTrace::printSummary();
  // Nothing below may move above this: the thread's callback uses the buffers, the trajectory and
  // the components.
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
  // Poses of time 0 at the end have been cut off, so the file and the kept trajectory agree.
  files_.saveTrajectory(poses);
  frameTrajectory_.assign(std::move(poses));

  // There is no loop solver in a run that only locates, with laser odometry off, or at a second
  // stop.
  if (components_.loopSolver) components_.loopSolver->stopSolver();
  components_.loopSolver.reset();
  components_.odometryInterface.reset();
  components_.colorInterface.reset();
  SLAM_LOG_INFO << "RTSlamSolverImpl stopSolver End";
}

// There is no pose graph in a run that only locates, or once the map has been made.
void SolverRun::stopSolverAndGenerateMap() {
  stopSolver();
  // The size is tested again because finishTracking() may have shortened the trajectory: of 12
  // poses with three of time 0 at the end, 9 remain and no map is made.
  if (components_.pgoInterface &&
      (frameTrajectory_.nodes().size() >= kMinPoses || odometrySkipped_)) {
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

  const std::vector<PoseNode> tracked = frameTrajectory_.nodes();
  // An earlier trajectory may turn out empty; the current time then takes the place of the first
  // pose's.
  const std::vector<IMUData> imu =
      files_.loadImuSamples(tracked.empty() ? start : tracked.front().time);
  const std::vector<PoseNode> optimised = optimise(tracked, imu);
  components_.pgoInterface.reset();
  // With no poses left, a later stop does not write the trajectory again.
  frameTrajectory_.assign({});

  callbacks_.publishStatus(saveMap(optimised, imu));
  components_.mapInterface.reset();
  SLAM_LOG_INFO << "stopSolverAndGenerateMap End";
}

// Also writes everything that follows from the optimised trajectory, except the map.
std::vector<PoseNode> SolverRun::optimise(const std::vector<PoseNode>& tracked,
                                          const std::vector<IMUData>& imu) {
  ParameterServer& server = ParameterServer::getInstance();
  // Must come before the GNSS nodes are loaded, as their paths are taken from these parameters.
  server.loadPPInputPathParams();
  std::vector<GNSSNode> gnss = loadGnssNodes(server.getPPInputPathParams());

  SLAM_LOG_INFO << "Push Data To PGO";
  const double start = wallSeconds();
  components_.pgoInterface->pushDataToPGO(imu, std::move(gnss), tracked);
  std::vector<PoseNode> optimised = components_.pgoInterface->getOptimizedData();
  SLAM_LOG_INFO << "pgoSolver Done";
  SLAM_LOG_INFO << "PGO time consumption: " << wallSeconds() - start << "s.";

  files_.saveOptimisedTrajectories(optimised, tracked);
  files_.copyTempFilesToOutFolder();
  files_.pairControlPoints(optimised);
  return optimised;
}

SystemStatus SolverRun::saveMap(const std::vector<PoseNode>& optimised,
                                const std::vector<IMUData>& imu) {
  // Exists whenever the pose graph does, since createComponents() makes both or neither.
  MapInterface& map = *components_.mapInterface;
  map.setPosesVector(optimised);
  map.setIMUDataVector(imu);
  for (int camera = 0; camera < SensorExt::kCameras; ++camera) {
    // Neither setter is told the camera's number, so keep the two calls paired and in ascending
    // order.
    map.setCAMDataVector(files_.loadImageIndex(camera));
    map.setCamExtrinsic(sensorExt_.extrinsic[camera]);
  }
  // An exception ends here, so that generateMap() still publishes a final status and releases the
  // map.
  try {
    const SystemStatus status = map.saveMap();
    SLAM_LOG_INFO << "mapInterface->saveMap Done";
    return status;
  } catch (const std::exception& error) {
    SLAM_LOG_ERROR << "Exception in mapInterface->saveMap(): " << error.what();
  } catch (...) {
    SLAM_LOG_ERROR << "Unknown exception in mapInterface->saveMap()";
  }
  return SystemStatus::of(SlamPhase::MapAborted);
}

}  // namespace SLAM
