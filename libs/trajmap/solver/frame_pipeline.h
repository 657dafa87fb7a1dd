#pragma once

#include "libs/trajmap/solver/data_buffer_manager.h"
#include "libs/trajmap/solver/frame_trajectory.h"
#include "libs/trajmap/solver/imu_window.h"
#include "libs/trajmap/solver/run_components.h"
#include "libs/trajmap/solver/solver_callbacks.h"

namespace SLAM {

// What happens to each lidar frame, on the processing thread. The trajectory, the map frames and
// the loop solver's frame numbers stay in step: they are later paired by position alone.
class FramePipeline {
 public:
  FramePipeline(DataBufferManager& buffers, RunComponents& components, FrameTrajectory& trajectory,
                const SolverCallbacks& callbacks)
      : buffers_(buffers), run_(components), trajectory_(trajectory), callbacks_(callbacks) {}

  // Drops a frame whose start the IMU does not cover; every other one gets a status.
  void syncAndProcessData(const LidarCloud::Ptr& frame);

 private:
  void getIMGDataForSync();
  void processSyncedData(const LidarCloud::Ptr& frame, const std::vector<IMUData>& imu);
  void mapFrame(const LidarCloud& frame, const PoseNode& node, const std::vector<IMUData>& imu);
  void searchLoops(const LidarCloud& frame, const PoseNode& node);

  DataBufferManager& buffers_;
  RunComponents& run_;
  FrameTrajectory& trajectory_;
  const SolverCallbacks& callbacks_;
  ImuWindow imuWindow_;
  bool colorActive_ = false;  // from the first image on
};

}  // namespace SLAM
