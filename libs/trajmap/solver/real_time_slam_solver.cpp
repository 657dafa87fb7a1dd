#include <trajmap/solver.h>

#include <Eigen/Core>
#include <mutex>
#include <shared_mutex>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/core/solver_log.h"
#include "libs/trajmap/core/version.h"
#include "libs/trajmap/solver/control_point.h"
#include "libs/trajmap/solver/solver_run.h"

namespace SLAM {
namespace {

constexpr int kFound = 1;
constexpr int kNotFound = -1;
constexpr double kJournalColumnFactor = 10'000;

// After a stop, also one that failed, nothing more is written into the project: its journal is
// closed and the log leaves its folder until the next set-up.
class ProjectEnd {
 public:
  explicit ProjectEnd(SolverRun* run) : run_(run) {}
  ProjectEnd(const ProjectEnd&) = delete;
  ProjectEnd& operator=(const ProjectEnd&) = delete;
  ~ProjectEnd() {
    if (run_) run_->buffers().closeJournal();
    releaseSlamLog();
  }

 private:
  SolverRun* run_;
};

}  // namespace

// The current run, which the sensors' threads may be using at the moment it is replaced.
class RealTimeSlamSolver::RTSlamSolverImpl {
 public:
  RTSlamSolverImpl() { SLAM_LOG_INFO << "RTSlamSolverImpl constructed"; }
  ~RTSlamSolverImpl() { SLAM_LOG_INFO << "RTSlamSolverImpl destructed, log exit"; }

  // The old run ends here, on the calling thread.
  void replaceRun(std::unique_ptr<SolverRun> run) {
    {
      const std::lock_guard lock(mutex_);
      run_.swap(run);
    }
    run.reset();
  }

  // From any thread: uses the run briefly, if there is one.
  template <typename Use>
  void withRun(Use use) {
    const std::shared_lock lock(mutex_);
    if (run_) use(*run_);
  }

  void journal(MsgType type, double dataTime = 0, double value = 0) {
    withRun([&](SolverRun& run) { run.buffers().logMessage(type, dataTime, value); });
  }

  // Only for the thread that also replaces it.
  SolverRun* run() { return run_.get(); }

  SolverCallbacks callbacks;

 private:
  std::shared_mutex mutex_;
  std::unique_ptr<SolverRun> run_;
};

RealTimeSlamSolver::RealTimeSlamSolver() : impl_(std::make_unique<RTSlamSolverImpl>()) {
  SLAM_LOG_INFO << "RealTimeSlamSolver constructed";
}

// The run ends first, because its last callbacks may still ask for a control point.
RealTimeSlamSolver::~RealTimeSlamSolver() {
  impl_->replaceRun(nullptr);
  impl_.reset();
  SLAM_LOG_INFO << "RealTimeSlamSolver destructed";
  closeSlamLogFileAppender();
}

std::string RealTimeSlamSolver::getVersion() {
  SLAM_LOG_INFO << "getVersion called";
  return kSolverVersion;
}

void RealTimeSlamSolver::initCallBackRT(POSMessageOut, POSProgressTime progress, void* user) {
  impl_->callbacks.progress = progress;
  impl_->callbacks.progressUser = user;
  SLAM_LOG_INFO << "initCallBack called";
}

void RealTimeSlamSolver::outputCallBack(LocatOut, LocatOut pose, CloudOut cloud, SkyrInfoOut,
                                        StateOut state, void* user) {
  impl_->callbacks.locatOut = pose;
  impl_->callbacks.cloudOut = cloud;
  impl_->callbacks.stateOut = state;
  impl_->callbacks.outputUser = user;
  SLAM_LOG_INFO << "outputCallBack called";
}

void RealTimeSlamSolver::setSolverData(const SolverParams& params) {
  SLAM_LOG_INFO << "setSolverData called";
  impl_->replaceRun(nullptr);
  openSlamLog(params.strOutFolder);
  SLAM_LOG_INFO << "---------------- SLAM-LOG-START ----------------";
  SLAM_LOG_INFO << "---------------- VERSION: " << kSolverVersion;
  SLAM_LOG_INFO << "RTSlamSolverImpl setSolverData Start";
  impl_->replaceRun(std::make_unique<SolverRun>(params, impl_->callbacks));
}

void RealTimeSlamSolver::pushLiDARFrame(pcl::PointCloud<PointXYZIRT>::Ptr frame) {
  impl_->withRun([&](SolverRun& run) { run.buffers().pushLiDARData(frame); });
}

void RealTimeSlamSolver::pushImuData(std::vector<IMUData> samples) {
  impl_->withRun([&](SolverRun& run) {
    for (const IMUData& sample : samples) run.buffers().pushIMUData(sample);
  });
}

void RealTimeSlamSolver::pushImage(IMGData image) {
  impl_->withRun([&](SolverRun& run) { run.buffers().pushIMGData(image); });
}

void RealTimeSlamSolver::pushRTKMsg(std::vector<unsigned char>) {}
void RealTimeSlamSolver::pushRTKMsg(RTKPoseData) {}
void RealTimeSlamSolver::pushTimeDiff(unsigned int, float, unsigned int, float) {}
void RealTimeSlamSolver::pushSkrData(const SkyrInfo&) {}

int RealTimeSlamSolver::detectGroundControlPoint(double, double, double, SLAMPoseData& pose) {
  impl_->journal(MsgType::GROUND_CONTROL_POINT);
  SLAM_LOG_INFO << "detectGroundControlPoint called";
  std::optional<PoseNode> node;
  impl_->withRun([&](const SolverRun& run) { node = run.latestPose(); });
  if (!node) return kNotFound;
  locateControlPoint(*node, pose);
  return kFound;
}

int RealTimeSlamSolver::detectRayPoint(double time, float ux, float vy, SLAMPoseData&) {
  impl_->journal(MsgType::RAY_POINT, time, std::trunc(ux) * kJournalColumnFactor + std::trunc(vy));
  SLAM_LOG_INFO << "detectRayPoint called"
                << "timestamp: " << time << ", ux: " << ux << ", vy: " << vy;
  return kNotFound;
}

void RealTimeSlamSolver::setProjectCoordinateSystem(double (*matrix)[4]) {
  impl_->journal(MsgType::PROJECT_COORDINATE_SYSTEM);
  Eigen::Matrix4d rows;
  for (int row = 0; row < 4; ++row) rows.row(row) = Eigen::Vector4d(matrix[row]);
  SLAM_LOG_INFO << "Project Coordinate\n" << rows;
}

void RealTimeSlamSolver::stopSolver() {
  const ProjectEnd end(impl_->run());
  if (impl_->run()) {
    impl_->run()->stopSolver();
  } else {
    impl_->callbacks.publishStatus(SlamPhase::SolverStopped);
  }
  SLAM_LOG_INFO << "stopSolver called";
}

void RealTimeSlamSolver::stopSolverAndGenerateMap() {
  const ProjectEnd end(impl_->run());
  if (impl_->run()) {
    impl_->run()->stopSolverAndGenerateMap();
  } else {
    impl_->callbacks.publishStatus(SlamPhase::SolverStopped);
  }
  impl_->callbacks.reportFinalProgress();
  SLAM_LOG_INFO << "stopSolverAndGenerateMap called";
}

}  // namespace SLAM
