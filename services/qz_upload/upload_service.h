#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/bus/bus.h"
#include "messages/upload.h"
#include "services/qz_upload/engine/s3_uploader.h"
#include "services/qz_upload/network/modem_link.h"
#include "services/qz_upload/network/wifi_routes.h"

namespace qz {

// Carries out qz_ux's upload commands and reports once a second. The uploader exists exactly while
// the device is in upload mode. Lives as long as the process.
class UploadService {
 public:
  explicit UploadService(const NetworkSettings& settings)
      : modem_(settings), routes_(settings.route_probe_address) {}

  // The main thread.
  Result qz_upload_init();
  void qz_upload_main_task();

  // The message thread.
  void upload_process_shutdown(const qz_platform_sal_message& message);
  void upload_process_project_cmd(const qz_platform_sal_message& message);
  void upload_net_mode(const qz_platform_sal_message& message);
  void upload_mode_status(const qz_platform_sal_message& message);

 private:
  using S3Uploader = vlx::zk3::S3Uploader;

  void usb_net_check_task();
  bool link_online() const { return modem_.online() || wifi_online_; }
  bool in_wifi_mode() const { return net_mode_ == UploadNetMode::kWifiStation; }

  std::shared_ptr<S3Uploader> upload_get_uploader();
  void enter_upload_mode();
  void leave_upload_mode();
  bool upload_prepare_network_routes(std::string_view command_json);
  void start_upload(S3Uploader& uploader, const UPLOAD_PROJECT_CMD_STRUCT& command);

  std::atomic<UploadNetMode> net_mode_ = UploadNetMode::kModem;
  std::atomic<bool> wifi_online_ = false;  // for good, once Wi-Fi was chosen
  ModemLink modem_;

  std::mutex mutex_;
  std::shared_ptr<S3Uploader> uploader_;  // guarded by mutex_

  // The message thread's own.
  WifiRoutes routes_;
  std::optional<UPLOAD_PROJECT_CMD_STRUCT> kept_command_;  // came before upload mode did
};

}  // namespace qz
