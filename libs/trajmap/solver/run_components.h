#pragma once

#include <memory>

#include "libs/trajmap/color/color_interface.h"
#include "libs/trajmap/loop/loop_solver.h"
#include "libs/trajmap/solver/imu_pose_log.h"
#include "libs/trajmap/solver/map_interface.h"
#include "libs/trajmap/solver/odometry_interface.h"
#include "libs/trajmap/solver/pgo_interface.h"
#include "libs/trajmap/solver/viewer_cloud_factor.h"

namespace SLAM {

// What a run consists of. It belongs to the processing thread while that runs, then to the stopping
// thread, which releases the parts as it is done with them. A run that only locates has nothing but
// the odometry.
struct RunComponents {
  std::unique_ptr<OdometryInterface> odometryInterface;
  std::unique_ptr<ColorInterface> colorInterface;
  std::unique_ptr<LoopSolver> loopSolver;
  std::unique_ptr<ViewerCloudFactor> liveCloud;
  std::unique_ptr<PGOInterface> pgoInterface;
  std::unique_ptr<MapInterface> mapInterface;
  ImuPoseLog imuPoses;
};

}  // namespace SLAM
