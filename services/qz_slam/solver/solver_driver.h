#pragma once

#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/lidar_decoder/lidar_decoder.h"
#include "services/qz_slam/inputs/sensor_inputs.h"
#include "services/qz_slam/solver/dirt_monitor.h"
#include "services/qz_slam/solver/solver_status.h"
#include "services/qz_slam/stream/cloud_preview.h"

namespace qz::laser {

// Gives each project a decoder and a solver of its own, feeds them, streams what they give and
// stops them. Publishes MSG_ID_LSLAM_PROJECT_READY and MSG_ID_LSLAM_PROJECT_STOP.
class SolverDriver {
 public:
  // Lidar frames are passed on only while `frames_wanted` holds.
  SolverDriver(SolverFactory make_solver, std::function<bool()> frames_wanted);

  // These belong to the main thread. A start waits for the previous project's map and up to 5 s
  // for the navigation service's folders, a wait that it gives up, failing, once `abort` is
  // requested. A stop waits up to 10 s for the inputs, but not for the map.
  [[nodiscard]] bool laser_slam_init();
  [[nodiscard]] bool laser_slam_start(const SLAM::SolverParams& params, project_color options,
                                      const std::stop_token& abort = {});
  [[nodiscard]] bool laser_slam_stop(project_stop_reason reason);
  // Adds what the status record says about the solver, the window and the preview.
  void report(LSLAM_NOTIFY_STRUCT& record);

  // Every 100 ms from one thread, once laser_slam_init has succeeded.
  void step();

  // From any thread at any time.
  void set_real_time() { inputs_.set_real_time(); }
  // Nothing (logged) until the solver has initialised and has a pose.
  std::optional<laserSlamPosData> control_point(const Vector3& lever_arm);
  bool preview(const std::string& path, CloudPreviewAction action);

 private:
  void start_decoder();
  void stop_decoder();
  SolverCallbacks callbacks();
  void laser_slam_pcl_callback(const hld::Frame& frame);
  void close_gate();
  bool wait_until_quiet() const;
  bool is_quiet() const;
  bool start_map_thread();
  void stop_solver(const char* name, void (Solver::*stop)());

  const SolverFactory make_solver_;
  const std::function<bool()> frames_wanted_;
  std::atomic<bool> initialised_ = false;
  std::filesystem::path project_;
  std::uint64_t frames_ = 0;
  int steps_ = 0;
  SolverStatus status_;
  DirtMonitor dirt_;
  std::optional<LiveStream> stream_;
  std::optional<CloudPreview> preview_;
  SolverGate gate_;
  // Of the running or the last project. Only the main thread changes them, under the mutex.
  std::mutex mutex_;
  std::shared_ptr<Solver> solver_;
  std::unique_ptr<hld::HesaiLidarDecoder> decoder_;
  SensorInputs inputs_{gate_};
  std::jthread map_thread_;
};

}  // namespace qz::laser
