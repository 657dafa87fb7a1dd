#pragma once

#include <trajmap/pose_types.h>
#include <trajmap/sensor_types.h>

#include <memory>
#include <vector>

#include "libs/trajmap/core/parameter_server.h"
#include "libs/trajmap/solver/frame_filter.h"
#include "libs/trajmap/solver/scence_detector.h"

class LidarOdometry;

namespace SLAM {

// The odometry as the solver uses it: raw lidar frames in, poses and status codes out. For one
// thread.
class OdometryInterface {
 public:
  struct Output {
    SystemStatus status;
    PoseNode node;                              // usable only in the normal state
    std::vector<std::vector<double>> imuPoses;  // one row per IMU sample
  };

  OdometryInterface(const ParameterServer& server, const SensorExt& ext);
  ~OdometryInterface();

  // A frame that was tracked comes back filtered and undistorted, in the IMU frame at its end.
  Output processLiDARFrame(const LidarCloud::Ptr& frame, const std::vector<IMUData>& imu);

  // Scene detection and its effect on the odometry. The frame pipeline calls neither.
  void scenceDetect(const LidarCloud& frame, const PoseNode& node, double width);
  void scenceSetting();

 private:
  // False when the frame is of no use; `status` then says why.
  bool checkInputs(const LidarCloud& frame, std::size_t imuSamples, SystemStatus& status) const;
  Output runOdometry(const LidarCloud::Ptr& frame, const std::vector<IMUData>& imu);

  std::unique_ptr<LidarOdometry> odometry_;
  FrameFilter filter_;
  ScenceDetector scenceDetector_;
  int sceneMode_;
  int outputCount_ = 0;
  double mileage_ = 0;
};

}  // namespace SLAM
