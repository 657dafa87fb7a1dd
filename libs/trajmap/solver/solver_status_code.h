// The status of a live frame. `warning1` carries the odometry's code, `warning2` the lidar's and
// `warning4` the IMU's; the app shows their union.
#pragma once

#include <trajmap/run_types.h>

namespace SLAM::SolverStatusCode {

// The status for a result of LidarOdometry::processLiDARFrame, which is the `outputCount`th.
SystemStatus ofOdometryResult(int result, int outputCount, double frameEndTime);

// Mark a frame that fails an input check. `started` is whether any frame has reached the odometry.
void markTooFewImuSamples(SystemStatus& status, bool started);
void markTooFewPoints(SystemStatus& status, bool started);

// Whether the frame has a pose that can be used.
bool isNormalState(const SystemStatus& status);

}  // namespace SLAM::SolverStatusCode
