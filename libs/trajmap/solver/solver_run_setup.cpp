/*
 * Builds a run in the order that its parts depend on each other: parameters first, then the
 * journal and the calibration, then the components, and the processing thread last. The parameter
 * server is global, so the paths and settings read here are those that applyParams() has just
 * stored. Which components exist afterwards tells the stopping code what there is to finish.
 */
#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/io/get_config_file.h"
#include "libs/trajmap/solver/solver_run.h"

namespace SLAM {
namespace {

// Gives the parameters the project's scene, and hands them to the parameter server.
SolverParams applyParams(SolverParams params) {
  // The caller's scene is discarded; 0 stands when the lookup stores nothing.
  params.scenceMode = 0;
  GetConfigFile().getPlaceModeConfig(
      getFileInDict(params.strProjectFolder, ".json", "info", /*newest=*/false), params.scenceMode);
  SLAM_LOG_INFO << "Get PlaceMode from info file: " << params.scenceMode;
  ParameterServer::getInstance().setSolverParams(params);
  return params;
}

// Reads the parameter server, so applyParams() must have run.
std::string journalPath(bool scanMode) {
  return ParameterServer::getInstance().getPPInputPathParams().syncEventsPath +
         (scanMode ? ".txt" : "");
}

void printSolver(const SolverParams& params, const SensorExt& ext) {
  constexpr char kRule[] = "--------- RealTimeSlamSolver printSolver --------";
  SLAM_LOG_INFO << kRule;
  SLAM_LOG_INFO << "slamOpt.upperMode: " << params.upperMode;
  SLAM_LOG_INFO << "slamOpt.scenceMode: " << params.scenceMode;
  SLAM_LOG_INFO << "slamOpt.testMode: " << params.testMode;
  SLAM_LOG_INFO << "slamOpt.config_file: " << params.config_file;
  SLAM_LOG_INFO << "slamOpt.strTempFolder: " << params.strTempFolder;
  SLAM_LOG_INFO << "slamOpt.strOutFolder" << params.strOutFolder;
  SLAM_LOG_INFO << "slamOpt.quality_mode: " << params.quality_mode;
  SLAM_LOG_INFO << "sensorExt.numScanLines: " << ext.numScanLines;
  SLAM_LOG_INFO << "sensorExt.phase_bias: " << ext.phase_bias;
  // The loop below reads three doubles from each of these arrays.
  const std::pair<const char*, const double*> vectors[] = {
      {"ant_xyz", ext.ant_xyz},           {"imu_bias_gyr", ext.imu_bias_gyr},
      {"imu_bias_acc", ext.imu_bias_acc}, {"lid2imu_rxyz", ext.lid2imu_rxyz},
      {"lid2imu_txyz", ext.lid2imu_txyz}, {"bod2IMU_rxyz", ext.bod2IMU_rxyz},
      {"bod2IMU_txyz", ext.bod2IMU_txyz}};
  for (const auto& [name, v] : vectors) {
    SLAM_LOG_INFO << "sensorExt." << name << ": " << v[0] << ", " << v[1] << ", " << v[2];
  }
  SLAM_LOG_INFO << kRule;
}

}  // namespace

// Members are initialised in the order of their declaration, not of this list. slamOpt_ must stay
// declared ahead of files_ and buffers_: isScanMode() reads it, and its initialiser fills the
// server that journalPath() asks.
SolverRun::SolverRun(const SolverParams& params, const SolverCallbacks& callbacks)
    : callbacks_(callbacks),
      slamOpt_(applyParams(params)),
      files_(slamOpt_),
      buffers_(journalPath(isScanMode())),
      pipeline_(buffers_, components_, frameTrajectory_, callbacks_) {
  buffers_.logMessage(MsgType::START_SOLVER);
  // On failure the run stays without components or thread. It can still be stopped: there are then
  // no poses to save and no pose graph to make a map from.
  if (!GetConfigFile().getExtParam(slamOpt_.config_file, sensorExt_)) {
    SLAM_LOG_ERROR << "RealTimeSlamSolver readConfig Failed:" << slamOpt_.config_file;
    return;
  }
  printSolver(slamOpt_, sensorExt_);
  createComponents();
  // Starts last, because frames may be processed from here on and the pipeline uses the
  // components. The lambda keeps `this`, so the run must not change its address.
  mainThread_.emplace(
      buffers_, [this](const LidarCloud::Ptr& frame) { pipeline_.syncAndProcessData(frame); });
  SLAM_LOG_INFO << "RTSlamSolverImpl setSolverData End";
}

void SolverRun::createComponents() {
  const ParameterServer& server = ParameterServer::getInstance();
  components_.odometryInterface = std::make_unique<OdometryInterface>(server, sensorExt_);
  if (!isScanMode()) return;

  components_.pgoInterface = std::make_unique<PGOInterface>(server);
  components_.mapInterface = std::make_unique<MapInterface>(server, sensorExt_, callbacks_.progress,
                                                            callbacks_.progressUser);
  // Without a receiver there is no live cloud at all.
  if (callbacks_.cloudOut) {
    components_.liveCloud =
        std::make_unique<ViewerCloudFactor>(callbacks_.cloudOut, callbacks_.outputUser);
  }
  // With laser odometry off, neither loops nor colours are computed. If the temporary folder holds
  // complete odometry data, the flag lets the stop load that trajectory and make a map although
  // this run has tracked nothing.
  if (server.getEnableParams().laserOdometryEnableFlag) {
    components_.loopSolver = std::make_unique<LoopSolver>(slamOpt_.strTempFolder);
    components_.colorInterface = std::make_unique<ColorInterface>(server, sensorExt_);
  } else if (components_.mapInterface->checkOdometryData(slamOpt_.strTempFolder) ==
             MapInterface::kComplete) {
    SLAM_LOG_INFO << "Laser Odometry Data Has Processed Before, Skip SetOdometry";
    odometrySkipped_ = true;
  }
}

}  // namespace SLAM
