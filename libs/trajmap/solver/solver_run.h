#pragma once

#include <optional>

#include "libs/trajmap/solver/frame_pipeline.h"
#include "libs/trajmap/solver/processing_thread.h"
#include "libs/trajmap/solver/project_files.h"

namespace SLAM {

// One run, from its set-up to its map. buffers() and latestPose() are for any thread; the rest is
// for the one that controls the solver.
class SolverRun {
 public:
  // Sets the parameter server up and starts processing, unless the calibration is unreadable. The
  // callbacks must outlive the run.
  SolverRun(const SolverParams& params, const SolverCallbacks& callbacks);

  DataBufferManager& buffers() { return buffers_; }
  std::optional<PoseNode> latestPose() const { return frameTrajectory_.last(); }

  void stopSolver();
  void stopSolverAndGenerateMap();

 private:
  bool isScanMode() const { return slamOpt_.upperMode == 1; }
  void createComponents();
  void drainBuffers();
  void finishTracking(std::vector<PoseNode> poses);
  void generateMap();
  std::vector<PoseNode> optimise(const std::vector<PoseNode>& tracked,
                                 const std::vector<IMUData>& imu);
  SystemStatus saveMap(const std::vector<PoseNode>& optimised, const std::vector<IMUData>& imu);

  const SolverCallbacks& callbacks_;
  const SolverParams slamOpt_;
  const ProjectFiles files_;
  SensorExt sensorExt_;
  bool odometrySkipped_ = false;  // the map is to be made from an earlier run's frames

  DataBufferManager buffers_;
  RunComponents components_;
  FrameTrajectory frameTrajectory_;
  FramePipeline pipeline_;
  std::optional<ProcessingThread> mainThread_;  // uses all of the above
};

}  // namespace SLAM
