// Plays the SLAM service for the exported solver. Of the library it knows only the public header.
#pragma once

#include <trajmap/solver.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "sim/scene/calibration.h"
#include "sim/scene/slam/feed.h"
#include "tests/support/files.h"

namespace test {

// A new project in the folder, with its temporary folder and the scanner's calibration.
inline SLAM::SolverParams newProject(const std::string& folder) {
  // The output folder lies inside the project folder, whereas the temporary folder and the
  // calibration lie beside it. Tests can therefore remove or limit one without the other.
  const SLAM::SolverParams params{.upperMode = 1,
                                  .testMode = 1,
                                  .config_file = folder + "/calibration.json",
                                  .strTempFolder = folder + "/temp",
                                  .strProjectFolder = folder + "/project",
                                  .strOutFolder = folder + "/project/SLAM_DATA"};
  write_file(params.config_file, sim::calibration_json());
  std::filesystem::create_directories(params.strTempFolder);
  std::filesystem::create_directories(params.strOutFolder);
  std::filesystem::create_directories(params.strProjectFolder + "/GPS/Time");
  return params;
}

// What the callbacks were given, in order.
struct SolverOutput {
  std::vector<SLAM::SLAMPoseData> poses;
  std::vector<int> states;
  std::vector<int> progress;
  SLAM::ColorCloud::Ptr lastCloud;
  int clouds = 0;
};

// Feeds a simulated scene to the solver and collects what its callbacks report. The callbacks may
// come on other threads, so they all go through record(), which changes output_ under the mutex
// and wakes walk(). The solver holds a pointer to this object, which therefore has to stay where
// it was built.
class SimulatedScan {
 public:
  SimulatedScan(sim::Scene scene, const SLAM::SolverParams& params) : scene_(std::move(scene)) {
    // The callbacks are registered before setSolverData(), so nothing reported during the set-up
    // is missed.
    solver.initCallBackRT(nullptr, onProgress, this);
    solver.outputCallBack(nullptr, onPose, onCloud, nullptr, onState, this);
    solver.setSolverData(params);
  }

  // Pushes the scene's next frames as fast as the solver takes them.
  void walk(double seconds) {
    // frames_ lives on between calls, so a second walk continues where the first ended. Rounding
    // keeps a quotient just below a whole number from costing a frame.
    for (const int last = frames_ + static_cast<int>(std::lround(seconds / sim::kFramePeriod));
         frames_ < last; ++frames_) {
      const double start = scene_.start_time() + frames_ * sim::kFramePeriod;
      const double end = start + sim::kFramePeriod;
      // The IMU samples go first, so the motion during a frame is known to the solver when the
      // frame arrives.
      solver.pushImuData(sim::imu_samples(scene_, start, end));
      solver.pushLiDARFrame(sim::lidar_cloud(scene_, start, stride));
      // With framesPerPhoto at 5, frames 0, 5 and 10 get a photo from each of the two cameras. The
      // test for zero has to come first, because it guards the remainder.
      for (int camera = 0; framesPerPhoto > 0 && frames_ % framesPerPhoto == 0 && camera < 2;
           ++camera) {
        solver.pushImage(sim::camera_image(scene_, camera, start + 0.03, kPhotoBlock));
      }
      // Counts one reported state per frame and holds back while forty or more are outstanding.
      // The condition runs with mutex_ held, so it reads output_ directly; calling output() here
      // would lock the mutex twice.
      waitUntil([this] { return frames_ - std::ssize(output_.states) < kMaxBacklog; });
    }
  }

  // Returns a copy, so the caller can read it while callbacks go on. The points of lastCloud are
  // shared, not copied.
  SolverOutput output() {
    const std::lock_guard lock(mutex_);
    return output_;
  }

  // The odometry's frame is the scanner's at the start, where it stands level.
  Eigen::Vector3d toWorld(const Eigen::Vector3d& point) const {
    return scene_.pose(scene_.start_time()) * point;
  }

  int stride = 1;
  int framesPerPhoto = 0;
  std::function<void()> duringCloudCallback;

 private:
  static constexpr int kMaxBacklog = 40;
  static constexpr int kPhotoBlock = 8;

  void waitUntil(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(2), condition)) {
      throw std::runtime_error("the solver has stalled");
    }
  }

  static void record(void* user, const std::function<void(SolverOutput&)>& change) {
    auto& scan = *static_cast<SimulatedScan*>(user);
    const std::lock_guard lock(scan.mutex_);
    change(scan.output_);
    scan.changed_.notify_all();
  }
  static void onProgress(const int& percent, const int&, void* user) {
    record(user, [&](SolverOutput& output) { output.progress.push_back(percent); });
  }
  static void onPose(const SLAM::SLAMPoseData& pose, void* user) {
    record(user, [&](SolverOutput& output) { output.poses.push_back(pose); });
  }
  static void onState(const int& state, const int&, const int&, void* user) {
    record(user, [&](SolverOutput& output) { output.states.push_back(state); });
  }
  static void onCloud(SLAM::ColorCloud::Ptr cloud, void* user) {
    // Runs before record() takes the mutex. A hook that blocks while holding it would also stop
    // the poses and states, and with them walk().
    if (const auto& during = static_cast<SimulatedScan*>(user)->duringCloudCallback) during();
    record(user, [&](SolverOutput& output) {
      output.lastCloud = cloud;
      ++output.clouds;
    });
  }

  sim::Scene scene_;
  int frames_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  SolverOutput output_;

 public:
  SLAM::RealTimeSlamSolver solver;  // last, because its callbacks use the rest
};

}  // namespace test
