#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "framework/util/guarded.h"
#include "framework/util/pipe.h"
#include "messages/pipes.h"
#include "services/qz_ux/project/control_points.h"
#include "services/qz_ux/project/dvn_file.h"
#include "services/qz_ux/project/md5_queue.h"
#include "services/qz_ux/project/project_info.h"

namespace qz::ux {

// What the app shows of the running project. It outlasts the project until the next one.
struct project_basic_info {
  std::string name;
  laserSlamUxOutData pose;
  std::uint32_t work_time_s = 0;
  project_scene scene{};
  project_color color;
};

// This service's share of a project on the card, from its folder to its closing figures. The state
// machine says when. Belongs to the main thread, except where noted.
class ProjectRecorder {
 public:
  ProjectRecorder(Settings& settings, const LogArchiver& archiver, std::string dvn_public_key)
      : settings_(settings), archiver_(archiver), dvn_file_(std::move(dvn_public_key)) {}

  Result ux_slam_out_fifo_init();
  void count_projects();

  // The result is that of project_info_init, or kErrFailed.
  Result open(const project_info& info, std::int64_t start_time);
  void ux_refresh_slam_out_param_from_fifo();
  void set_work_time(std::uint32_t seconds);
  // Brings the information file up to date when the monitor has measured the folder.
  void save_progress();
  // Comes before the stop is announced: the SLAM service then reads the control points, and all
  // services report their digests.
  void prepare_for_stop();
  // `duration_s` is added to the device's counters. Does nothing once close_on_exit() has run.
  void close(std::uint32_t duration_s);
  // For the thread that ends the service, at any moment: an open project is left as a stop leaves
  // it (control points, digests, closing values of the information file and the logs), but for the
  // device's counters; the digests that have arrived reach their file in any case.
  void close_on_exit();

  // For the project monitor's thread: measures the folder after every 30 s of capture.
  void monitor_tick(bool capturing, std::chrono::milliseconds now);

  // For any thread.
  project_basic_info ux_current_project_basic_info_get() const { return current_.get(); }
  std::uint32_t ux_total_proj_num_get() const { return project_count_; }
  ControlPoints& control_points() { return control_points_; }
  DvnFile& dvn_file() { return dvn_file_; }
  Md5Queue& md5_queue() { return md5_queue_; }

 private:
  std::optional<laserSlamUxOutData> newest_pose();

  Settings& settings_;
  const LogArchiver& archiver_;
  ControlPoints control_points_;
  DvnFile dvn_file_;
  Md5Queue md5_queue_;
  ipc_channel pose_pipe_;
  Guarded<project_basic_info> current_;
  std::atomic<std::uint32_t> project_count_ = 0;
  Guarded<std::optional<std::uint64_t>> measured_size_;
  std::chrono::milliseconds last_measurement_{};
  // Held while the open project's information file is written, so that the end of the service
  // and the main thread do not both close it.
  std::mutex closing_;
  bool open_ = false;  // from a successful open() to the close
};

}  // namespace qz::ux
