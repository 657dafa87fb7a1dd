#pragma once

#include <trajmap/point_types.h>
#include <trajmap/sensor_types.h>

#include <Eigen/Core>
#include <memory>
#include <string>
#include <vector>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/core/parameters.h"

// The lidar-inertial odometry: a pose of the IMU for every lidar frame, in a world frame that is
// level and has its origin where the odometry started.
//
// Call setOutputPath and initOdom once; then, per frame, setImuData, processLiDARFrame and
// getIMUPoses. One thread at a time. The same input gives the same output, whatever the number of
// OpenMP workers. A new start needs a new object.
class LidarOdometry {
 public:
  // The results of processLiDARFrame, with their status texts.
  enum Result : int {
    kOk = 0,           // "OK"
    kWaitInitial = 1,  // "WAIT_INITIAL"
    kInitialDone = 2,  // "INITIAL_DONE"; tracking begins with the next frame
    kUnsyncData = -1,  // "UNSYNC_DATA": no points or no IMU samples were given
    kPointsLess = -2,  // "POINTS_LESS": too few points, or no IMU sample lies within the frame
    // After these two the filter is back at the last accepted state and the map is unchanged.
    kSpeedOut = -3,       // "SPEED_OUT_FAILURED"
    kUpdateRejected = -4  // "ENV_OUT_FAILURED", or "ACCELERATE_OUT_FAILURED" for a velocity jump
  };

  // The appender, if any, is attached to the library's log. Until initOdom the odometry has the
  // default parameters and a kd-tree as its map.
  explicit LidarOdometry(SLAM::IAppender* appender = nullptr);
  // Writes the diagnostic files that are enabled.
  ~LidarOdometry();

  // The folder of the diagnostic files.
  void setOutputPath(const std::string& folder);
  // Applies the parameters and selects the voxel map. Before the first frame only.
  void initOdom(const SLAM::LaserOdometryParams& params);

  // The scene detector's verdict. It is only kept: the presets are chosen by initOdom.
  void setScene(int scene) { scene_ = scene; }
  int scene() const { return scene_; }

  // Replaces the buffered samples by those around the next frame, in time order.
  void setImuData(const std::vector<SLAM::IMUData>& samples);

  // `cloud` holds one frame in the IMU frame, in time order and with absolute times. With kOk it is
  // replaced by about 10,000 points at most, at least 1 m away, in the IMU frame at `end_time`.
  //
  // The other outputs are written for a frame that was matched, even if the result is then refused;
  // with kPointsLess only `pose` is, as predicted. The bottom row of `pose` is never written.
  // quality[0] is 2 for a bad map, 1 for a bad frame and otherwise 0; quality[1] is the mean
  // point-to-plane distance.
  Result processLiDARFrame(const SLAM::LidarCloud::Ptr& cloud, Eigen::Matrix4d& pose,
                           Eigen::Vector3d& velocity, Eigen::Vector3d& quality, double& end_time,
                           std::string& status);

  // The poses at the IMU's rate within the last propagated frame; see ImuPropagator.
  void getIMUPoses(std::vector<std::vector<double>>& rows) const;

 private:
  class Pipeline;

  std::unique_ptr<Pipeline> pipeline_;
  int scene_ = SLAM::LaserOdometryParams{}.scene_mode;
};
