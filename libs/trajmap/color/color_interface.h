#pragma once

#include "libs/trajmap/color/point_cloud_coloring.h"
#include "libs/trajmap/core/parameter_server.h"

namespace SLAM {

// The colouring, set up from the parameters and the device's calibration.
class ColorInterface {
 public:
  ColorInterface(const ParameterServer& server, const SensorExt& ext);

  void pushImage(const IMGData& image) { coloring_.pushOneImage(image); }

  ColorCloud processLiDARFrame(const LidarCloud& frame, const PoseNode& pose,
                               std::span<const IMUData> imu) {
    return coloring_.pushOneScan(frame, pose, imu);
  }

 private:
  PointCloudColoring coloring_;
};

}  // namespace SLAM
