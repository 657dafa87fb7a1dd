#pragma once

#include <thread>

#include "framework/util/pipe.h"
#include "services/qz_ux/app_link/bluetooth_links.h"
#include "services/qz_ux/app_link/cloud_preview.h"
#include "services/qz_ux/app_link/device_commands.h"
#include "services/qz_ux/app_link/project_commands.h"
#include "services/qz_ux/app_link/status_sender.h"
#include "services/qz_ux/app_link/tcp_links.h"
#include "services/qz_ux/app_link/upload_commands.h"

namespace qz::ux {

// The app link server (docs/app_link.md): joins the links to their commands and runs the two
// periodic threads. Lives as long as the process.
class PadServer {
 public:
  // The core already sends through the main link of `tcp`. When the app has asked for a restart,
  // `restart_services` is called with the server closed, and is not expected to return.
  PadServer(Core& core, TcpLinks& tcp, std::function<void()> restart_services);

  // Goes on without Bluetooth if need be. May be tried again after a failure.
  Result pad_server_init();

  StatusSender& status() { return status_; }

 private:
  CommandTable main_commands();
  void pad_server_rtcm_handler(GPS_RTCM_DATA message);
  void pad_server_monitor_task(const std::stop_token& stop);
  void pad_server_system_monitor_task(const std::stop_token& stop);
  void pad_server_deinit();

  Core& core_;
  TcpLinks& tcp_;
  const std::function<void()> restart_services_;
  BluetoothLinks bluetooth_;
  ipc_channel rtcm_pipe_;

  SystemMonitor monitor_;
  StatusSender status_;
  CloudPreview preview_;
  ProjectCommands project_commands_;
  DeviceCommands device_commands_;
  Guarded<CredentialAssembler> credential_;
  UploadCommands tcp_upload_commands_;
  UploadCommands bluetooth_commands_;

  std::jthread sender_thread_;
  std::jthread monitor_thread_;
};

}  // namespace qz::ux
