#pragma once

#include <trajmap/sensor_types.h>

#include <vector>

#include "libs/trajmap/solver/data_buffer.h"

namespace SLAM {

// Cuts the IMU stream into one batch per lidar frame. Neighbouring batches overlap.
class ImuWindow {
 public:
  // How far a frame's window reaches beyond its first and last point.
  static constexpr double kMarginSeconds = 0.01;

  // The samples from `begin` up to and including the first at or after `end`, as far as they have
  // arrived. If they start only within the frame, the last one before the window comes first.
  std::vector<IMUData> getIMUDataForSync(DataBuffer<IMUData>& buffer, double begin, double end);

 private:
  std::vector<IMUData> pendingImu_;  // the previous batch
};

}  // namespace SLAM
