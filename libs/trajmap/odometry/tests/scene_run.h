#pragma once

#include <optional>
#include <string>
#include <vector>

#include "libs/trajmap/odometry/lidar_odometry.h"
#include "sim/scene/scene.h"

namespace test {

// Feeds a scene to an odometry frame by frame, as the solver does, and compares the poses with the
// truth. The two are aligned once, at the start pose; the tilt error is against the true vertical.
class SceneRun {
 public:
  struct Frame {
    SLAM::LidarCloud::Ptr cloud;
    std::vector<SLAM::IMUData> imu;
  };

  struct Step {
    LidarOdometry::Result code;
    std::string status;
    SLAM::LidarCloud::Ptr cloud;
    Eigen::Isometry3d pose;
    Eigen::Vector3d velocity = Eigen::Vector3d::Zero();
    Eigen::Vector3d quality = Eigen::Vector3d::Zero();
    double end_time = 0.0;
    double seconds = 0.0;  // that the odometry took

    // For a tracked frame.
    double position_error_m = 0.0;
    double attitude_error_deg = 0.0;
    double tilt_error_deg = 0.0;
    double velocity_error_mps = 0.0;
  };

  struct Errors {
    int untracked = 0;
    double position_rms_m = 0.0;
    double position_max_m = 0.0;
    double attitude_max_deg = 0.0;
  };

  // Without parameters the odometry is not configured. `mount` turns the scanner in the hand.
  explicit SceneRun(
      sim::Scene scene,
      const std::optional<SLAM::LaserOdometryParams>& params = SLAM::LaserOdometryParams{},
      const Eigen::Matrix3d& mount = Eigen::Matrix3d::Identity());

  // About 10,000 points, the first and the last of them zero. A stride above 1 casts only that
  // share of the beams (see sim::lidar_frame), which is cheaper; 6 leaves about 10,000 points
  // unthinned.
  void setStride(int stride) { stride_ = stride; }
  Frame nextFrame();
  Step process(const Frame& frame);
  Step step() { return process(nextFrame()); }

  // Runs until the start is done, and returns the number of frames; nothing after `max_frames`.
  std::optional<int> start(int max_frames = 100);
  Errors track(int frames);

  LidarOdometry& odometry() { return odometry_; }
  const sim::Scene& scene() const { return scene_; }
  // The scanner's true pose in the scene.
  Eigen::Isometry3d truePose(double time) const { return scene_.pose(time) * mount_; }

 private:
  void align(double time);
  void compare(Step& step) const;

  sim::Scene scene_;
  Eigen::Isometry3d mount_;
  LidarOdometry odometry_;
  int frames_ = 0;
  int stride_ = 1;
  double start_end_time_ = 0.0;
  std::optional<Eigen::Isometry3d> odometry_to_scene_;
};

}  // namespace test
