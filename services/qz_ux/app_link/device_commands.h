#pragma once

#include <atomic>

#include "services/qz_ux/app_link/link.h"
#include "services/qz_ux/app_link/system_monitor.h"
#include "services/qz_ux/core/core.h"

namespace qz::ux {

// The main link's commands about the device as a whole. Must outlive a log export.
class DeviceCommands {
 public:
  DeviceCommands(Core& core, AppSender& app, const SystemMonitor& monitor)
      : core_(core), app_(app), monitor_(monitor) {}

  CommandTable table();

  // Whether the app has asked for a restart of the services. Never cleared.
  bool restart_requested() const { return restart_requested_; }

 private:
  void pad_server_slam_msg_handler(slam_msg_request request);
  void pad_server_req_system_info_handler(slam_system_info request);
  void pad_server_req_storage_info_handler(slam_storage_info request);
  void pad_server_tfcard_empty_handler(slam_tfcard_empty request);
  void pad_server_request_path_handler(slam_request_path request);
  void pad_server_request_reboot_handler(slam_request_reboot request);
  void pad_server_request_shutdown_handler(slam_request_shutdown request);
  void pad_server_reset_app_handler(slam_reset_app request);
  void pad_server_log_ctrl_handler(slam_log_ctrl request);
  void pad_server_ex_cam_info_handler(slam_ex_cam_info request);
  void pad_server_set_host_utc_time_handler(slam_set_host_utc_time request);

  void log_ctrl_task(const slam_log_ctrl& request);
  std::optional<std::filesystem::path> export_logs(const slam_log_ctrl& request) const;

  Core& core_;
  AppSender& app_;
  const SystemMonitor& monitor_;
  std::atomic<bool> restart_requested_ = false;
  std::atomic<bool> exporting_ = false;
};

}  // namespace qz::ux
